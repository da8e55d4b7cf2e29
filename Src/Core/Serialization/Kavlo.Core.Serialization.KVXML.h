#pragma once

#include "Core/Serialization/Kavlo.Core.Serialization.XML.h"

// The KVXML object format of the older project generations: "Object"
// elements named by class with their object IDs, and "Property" elements
// that record each value's type beside it.
namespace Kavlo {

// Writes an object tree as a KVXML document. The format stores no value
// encrypted: values marked encrypted are written masked, for an export,
// unless the writer is told to write them as they are.
class TKVXMLWriter final : public TXMLFilerBase, public virtual IKVXMLWriter, public ICustomPropertyWriter
{
public:
  explicit TKVXMLWriter(bool force = false) : FForce(force) {}
  // Writes objects into document under parentElement; raises as
  // UseParentElement.
  TKVXMLWriter(const TXmlDocumentPtr& document, const TXmlNode& parentElement);

  // IKVXMLWriter, documented there.
  bool GetPrettyFormat() override { return FPrettyFormat; }
  void SetPrettyFormat(bool value) override { FPrettyFormat = value; }
  void WriteObject(const ISerializablePtr& object) override;
  bool WriteRootObject(const ISerializablePtr& object) override;
  void SetFileName(const std::string& fileName) override { FFileName = fileName; }
  bool SaveFile(const std::string& fileName) override;
  bool SaveToStream(Platform::TStream& stream) override;
  std::string SaveAsXMLString() override;
  void WriteProperty(const std::string& name, TCustomPropType type, const std::string& value) override;

  // The text that stands for a value marked encrypted.
  static constexpr std::string_view MaskedValue = "*****";
  // Whether values marked encrypted are written as MaskedValue (the
  // default, for exports) or in clear (a saved project, a copy).
  void SetMaskEncrypted(bool value) { FMaskEncrypted = value; }

private:
  void WriteProperties(TSerializableObject& object);

  bool FPrettyFormat = false;
  bool FForce;
  bool FMaskEncrypted = true;
};

// Reads object trees from KVXML documents, converting values stored under
// an older property type through the registered conversions.
class TKVXMLReader final : public TXMLFilerBase, public virtual IKVXMLReader
{
public:
  TKVXMLReader() = default;
  // Reads objects from document: the first ReadObject reads the first child
  // element of parentElement, each later one the element after the one
  // read before. Raises as UseFirstChildOf.
  TKVXMLReader(const TXmlDocumentPtr& document, const TXmlNode& parentElement);

  // IKVXMLReader, documented there.
  std::string GetErrorString() override { return FErrorString; }
  ISerializablePtr ReadRootObject(const ISerializablePtr& object, const ISerializablePtr& root) override;
  ISerializablePtr ReadObject(const ISerializablePtr& object, const ISerializablePtr& root) override;
  bool LoadFile(const std::string& fileName) override;
  bool LoadFromStream(Platform::TStream& stream) override;
  bool LoadFromXMLString(const std::string& text) override;
  bool LoadFromXMLDoc(const TXmlDocumentPtr& document) override;

  // Reads one "CustomProperty" element into target.
  static void DoReadCustomProp(const TXmlNode& element, ICustomPropertyObject& target);

private:
  // Forgets the root read and the position, for a new document.
  void StartAnew();
  // The object of the current element: into object when its class matches,
  // else a new one of the element's class under parent.
  ISerializablePtr ReadElement(const ISerializablePtr& object, const ISerializablePtr& parent,
                               const ISerializablePtr& root);
  void ReadData(const ISerializablePtr& object, const ISerializablePtr& root);
  void ReadProperty(const TXmlNode& element, TSerializableObject& object);

  ISerializablePtr FRoot;
  // Made inside a document: the first object is the current element's.
  bool FPositioned = false;
};

// A deep copy of source, object IDs included, whose root object is root.
ISerializablePtr CopyKVXMLObject(const ISerializablePtr& source, const ISerializablePtr& root);

} // namespace Kavlo
