#pragma once

#include "Core/Serialization/Kavlo.Core.Serialization.XML.h"

// The KVXML object format of the older project generations: "Object"
// elements named by class with their object IDs, and "Property" elements
// that record each value's type beside it.
namespace Kavlo {

class IKVXMLReader : public virtual IXMLFiler
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{87A0E285-06E8-459C-B193-84ADA502C6EE}");

  virtual std::string GetErrorString() = 0;
  // The document's first object: read into object when given and of the
  // same class, else created by its class name; nullptr when none is read.
  virtual ISerializablePtr ReadRootObject(const ISerializablePtr& object, const ISerializablePtr& root) = 0;
  // The object after the one read last, the root object at first.
  virtual ISerializablePtr ReadObject(const ISerializablePtr& object, const ISerializablePtr& root) = 0;
  virtual bool LoadFile(const std::string& fileName) = 0;
  virtual bool LoadFromStream(Platform::TStream& stream) = 0;
  virtual bool LoadFromXMLString(const std::string& text) = 0;
  virtual bool LoadFromXMLDoc(const TXmlDocumentPtr& document) = 0;
};

class IKVXMLWriter : public virtual IXMLFiler
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{B1B17C32-6ECA-4F94-B5CE-03A22916E497}");

  virtual bool GetPrettyFormat() = 0;
  virtual void SetPrettyFormat(bool value) = 0;
  virtual void WriteObject(const ISerializablePtr& object) = 0;
  virtual bool WriteRootObject(const ISerializablePtr& object) = 0;
  virtual void SetFileName(const std::string& fileName) = 0;
  // Written to a temporary file beside fileName, then renamed over it.
  virtual bool SaveFile(const std::string& fileName) = 0;
  virtual bool SaveToStream(Platform::TStream& stream) = 0;
  virtual std::string SaveAsXMLString() = 0;
};

using IKVXMLReaderPtr = std::shared_ptr<IKVXMLReader>;
using IKVXMLWriterPtr = std::shared_ptr<IKVXMLWriter>;

// Writes an object tree as a KVXML document. Values marked encrypted are
// written masked: the format stores no value encrypted.
class TKVXMLWriter final : public TXMLFilerBase, public IKVXMLWriter, public ICustomPropertyWriter
{
public:
  explicit TKVXMLWriter(bool force = false) : FForce(force) {}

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

private:
  void WriteProperties(TSerializableObject& object);

  bool FPrettyFormat = false;
  bool FForce;
  bool FMaskEncrypted = true;
  friend ISerializablePtr CopyKVXMLObject(const ISerializablePtr& source, const ISerializablePtr& root);
};

// Reads object trees from KVXML documents, converting values stored under
// an older property type through the registered conversions.
class TKVXMLReader final : public TXMLFilerBase, public IKVXMLReader
{
public:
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
  // The object of the current element: into object when its class matches,
  // else a new one of the element's class under parent.
  ISerializablePtr ReadElement(const ISerializablePtr& object, const ISerializablePtr& parent,
                               const ISerializablePtr& root);
  void ReadData(const ISerializablePtr& object, const ISerializablePtr& root);
  void ReadProperty(const TXmlNode& element, TSerializableObject& object);

  ISerializablePtr FRoot;
};

// A deep copy of source, object IDs included, whose root object is root.
ISerializablePtr CopyKVXMLObject(const ISerializablePtr& source, const ISerializablePtr& root);

} // namespace Kavlo
