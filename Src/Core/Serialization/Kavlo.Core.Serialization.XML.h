#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Filers.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"

#include <functional>
#include <string>
#include <vector>

// The XML object format: one element per object named by its serialize
// name, one child element per stored property, under the element "quenvale".
namespace Kavlo {

// What the XML and KVXML readers and writers share: the file name, the
// document and the element being read or written.
class TXMLFilerBase : public TWeakReferencedObject, public virtual IXMLFiler
{
public:
  std::string GetFileName() override { return FFileName; }
  TXmlDocumentPtr GetXMLDocument() override { return FDocument; }
  TXmlNode GetCurrentElement() override { return FCurrentElement; }
  // Why the last load or write failed.
  const std::string& LastError() const { return FErrorString; }

protected:
  // A new document without white-space preservation, parsed from the file,
  // the stream's whole content or the text; false with the error text set
  // when it does not parse or raises. A file load keeps the file name.
  bool LoadDocumentFile(const std::string& fileName);
  bool LoadDocumentStream(Platform::TStream& stream);
  bool LoadDocumentText(const std::string& text);
  // Reads the given document from its start.
  void UseDocument(const TXmlDocumentPtr& document);
  // Works inside a document made elsewhere, with parentElement current.
  // Raises Exception "<filerName>.Create - AParentElement is not an element
  // of ADocument" when it is not.
  void UseParentElement(const TXmlDocumentPtr& document, const TXmlNode& parentElement, const char* filerName);
  // The same with the first child element of parentElement current; raises
  // Exception "<filerName>.Create - AParentElement has zero child nodes!"
  // when it has none.
  void UseFirstChildOf(const TXmlDocumentPtr& document, const TXmlNode& parentElement, const char* filerName);
  // A new document with the declaration naming the default file encoding
  // and the document element, which is current while fill writes into it;
  // false with the error text set when fill raises.
  bool BuildDocument(const std::string& documentElement, const std::function<void()>& fill);
  // The document written to a file through a temporary file, or to a
  // stream; false without a document, or with the reason in the error text.
  bool SaveDocument(const std::string& fileName, bool prettyFormat);
  bool SaveDocument(Platform::TStream& stream, bool prettyFormat);
  // The document's text; empty without a document or when it cannot be made.
  std::string DocumentText(bool prettyFormat);

  // Makes an element the current one until the scope ends, then the one before.
  class TElementScope
  {
  public:
    TElementScope(TXMLFilerBase& filer, const TXmlNode& element) : FFiler(filer), FPrevious(filer.FCurrentElement)
    {
      FFiler.FCurrentElement = element;
    }
    ~TElementScope() { FFiler.FCurrentElement = FPrevious; }
    TElementScope(const TElementScope&) = delete;
    TElementScope& operator=(const TElementScope&) = delete;

  private:
    TXMLFilerBase& FFiler;
    TXmlNode FPrevious;
  };

  std::string FFileName;
  TXmlDocumentPtr FDocument;
  TXmlNode FCurrentElement;
  std::string FErrorString;
  // How many objects deep the read or write is.
  int FObjectDepth = 0;

private:
  bool LoadDocument(const std::function<bool(TXmlDocument&)>& load);
  bool SaveBytes(bool prettyFormat, const std::function<void(const std::string&)>& save);
  void PrettyFormat(bool prettyFormat);
};

// Marks an object as being read or written until the scope ends.
class TObjectStateScope
{
public:
  TObjectStateScope(const ISerializablePtr& object, TObjectState state) : FObject(object)
  {
    FObject->SetObjectStates({state});
  }
  ~TObjectStateScope() { FObject->SetObjectStates({}); }
  TObjectStateScope(const TObjectStateScope&) = delete;
  TObjectStateScope& operator=(const TObjectStateScope&) = delete;

private:
  ISerializablePtr FObject;
};

// The name of the object's declared class.
std::string ClassNameOf(IInterface& object);
// A blank, tab or line break in the text: the value needs a CDATA section.
bool HoldsBlankOrBreak(std::string_view text);

// The value text of a property element: its first child's CDATA data or
// text, un-escaped; empty without a child.
std::string ReadXMLValueText(const TXmlNode& element);
// Appends a property element's value, escaped, as a CDATA section or a text node.
void AppendXMLValue(TXmlNode element, const std::string& value, bool cdata);

// Writes an object tree as an XML object document.
class TXMLWriter final : public TXMLFilerBase, public virtual IXMLWriter, public ICustomPropertyWriter
{
public:
  TXMLWriter() = default;
  // Writes objects into document under parentElement; raises as
  // UseParentElement.
  TXMLWriter(const TXmlDocumentPtr& document, const TXmlNode& parentElement);

  // IXMLWriter, documented there.
  bool GetPrettyFormat() override { return FPrettyFormat; }
  void SetPrettyFormat(bool value) override { FPrettyFormat = value; }
  void WriteObject(const ISerializablePtr& object) override;
  bool WriteRootObject(const ISerializablePtr& object) override;
  bool WriteProject(const IZBProjectPtr& project) override;
  void SetFileName(const std::string& fileName) override { FFileName = fileName; }
  bool WriteToFile(const std::string& fileName) override;
  bool WriteToStream(Platform::TStream& stream) override;
  std::string SaveAsXMLString() override;
  void WriteProperty(const std::string& name, TCustomPropType type, const std::string& value) override;

private:
  void WriteProperties(TSerializableObject& object);

  bool FPrettyFormat = false;
  TCryptoAlgorithm FCryptoAlgorithm = TCryptoAlgorithm::Blowfish;
};

// Reads an object tree from an XML object document. A property that cannot
// be set is skipped with a warning; the others are still read.
class TXMLReader final : public TXMLFilerBase, public virtual IXMLReader
{
public:
  TXMLReader() = default;
  // Reads objects from document, starting at the first child element of
  // parentElement; raises as UseFirstChildOf.
  TXMLReader(const TXmlDocumentPtr& document, const TXmlNode& parentElement);

  // IXMLReader, documented there.
  std::string GetErrorString() override { return FErrorString; }
  ISerializablePtr Deserialize(const ISerializablePtr& root) override;
  bool LoadFile(const std::string& fileName) override;
  bool LoadFromStream(Platform::TStream& stream) override;
  bool LoadFromXMLString(const std::string& text) override;
  bool LoadFromXMLDoc(const TXmlDocumentPtr& document) override;
  void ReadObject(const ISerializablePtr& object, const ISerializablePtr& root) override;
  std::vector<std::string> GetWarnings() override { return FWarnings; }
  // The same without a copy.
  const std::vector<std::string>& Warnings() const { return FWarnings; }

private:
  // The property, custom-property and child elements of the current element.
  void ReadChildren(const ISerializablePtr& object, const ISerializablePtr& root);
  // An element of an unregistered class read into its stand-in; nullptr
  // when nothing stands for it.
  ISerializablePtr ReadStandIn(const TXmlNode& element, const ISerializablePtr& parent, const ISerializablePtr& root);
  void Warn(TSerializableObject& object, const TXmlNode& node, const std::string& text);

  IZBProjectPtr FProject;
  std::vector<std::string> FWarnings;
  // How many stand-ins the read is inside; their contents warn no more.
  int FStandInDepth = 0;
};

// A deep copy of source through the XML object format, with root as the
// root object of the copy.
ISerializablePtr CopyXMLObject(const ISerializablePtr& source, const ISerializablePtr& root);

} // namespace Kavlo
