#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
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
class TXMLFilerBase : public TWeakReferencedObject
{
public:
  std::string GetFileName() { return FFileName; }
  TXmlDocumentPtr GetXMLDocument() { return FDocument; }
  TXmlNode GetCurrentElement() { return FCurrentElement; }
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
class TXMLWriter final : public TXMLFilerBase, public ICustomPropertyWriter
{
public:
  TXMLWriter() = default;
  // Writes objects into document under parentElement; raises as
  // UseParentElement.
  TXMLWriter(const TXmlDocumentPtr& document, const TXmlNode& parentElement);

  bool GetPrettyFormat() { return FPrettyFormat; }
  void SetPrettyFormat(bool value) { FPrettyFormat = value; }
  void WriteObject(const ISerializablePtr& object);
  // False for no object or when writing failed.
  bool WriteRootObject(const ISerializablePtr& object);
  // Encrypts under the project's algorithm.
  bool WriteProject(const IZBProjectPtr& project);
  void SetFileName(const std::string& fileName) { FFileName = fileName; }
  // Written to a temporary file beside fileName, then renamed over it.
  bool WriteToFile(const std::string& fileName);
  bool WriteToStream(Platform::TStream& stream);
  std::string SaveAsXMLString();
  void WriteProperty(const std::string& name, TCustomPropType type, const std::string& value) override;

private:
  void WriteProperties(TSerializableObject& object);

  bool FPrettyFormat = false;
  TCryptoAlgorithm FCryptoAlgorithm = TCryptoAlgorithm::Blowfish;
};

// Reads an object tree from an XML object document. A property that cannot
// be set is skipped with a warning; the others are still read.
class TXMLReader final : public TXMLFilerBase
{
public:
  TXMLReader() = default;
  // Reads objects from document, starting at the first child element of
  // parentElement; raises as UseFirstChildOf.
  TXMLReader(const TXmlDocumentPtr& document, const TXmlNode& parentElement);

  std::string GetErrorString() { return FErrorString; }
  // The object the document holds; nullptr when it holds none. root, when
  // given, becomes the root of everything read.
  ISerializablePtr Deserialize(const ISerializablePtr& root);
  bool LoadFile(const std::string& fileName);
  bool LoadFromStream(Platform::TStream& stream);
  bool LoadFromXMLString(const std::string& text);
  bool LoadFromXMLDoc(const TXmlDocumentPtr& document);

  // Fills object from the current element; root is the root of what is read.
  void ReadObject(const ISerializablePtr& object, const ISerializablePtr& root);
  // What the last read could not read as written, one text each starting
  // with its line: a property that refuses its value or reads it otherwise,
  // an element that is neither a property nor a registered class.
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
