#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Set.h"

#include <atomic>
#include <functional>

namespace Kavlo::Platform {
class TEncoding;
}
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kavlo {

enum class TObjectState { osReading, osWriting, osDestroying };
using TObjectStates = Platform::TSet<TObjectState>;

// The type name of script text properties: the text format writes them as
// script blocks, the XML format as CDATA sections.
inline constexpr const char* ScriptPropertyTypeName = "TScriptProperty";

class ISerializable;
class TSerializableObject;
using ISerializablePtr = std::shared_ptr<ISerializable>;

using TSerializeChildProc = std::function<void(const ISerializablePtr& child)>;

// A node of a persistent object tree: readers and writers of every project
// format walk the tree through these operations.
class KAVLO_API ISerializable : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{8BEAA198-A97D-45BB-8E3C-FE8B2DB00BDB}");

  // Calls proc for each child in persisted order.
  virtual void GetChildren(const TSerializeChildProc& proc) = 0;
  // Called by a reader for each child read; the base ignores it.
  virtual void AddChildObject(const ISerializablePtr& child) = 0;
  // The engine's own object behind the interface.
  virtual TSerializableObject* GetImplementation() = 0;
  // The root of the object's tree (the project); nullptr when none is set.
  virtual ISerializablePtr GetRootObject() = 0;
  virtual void SetRootObject(const ISerializablePtr& root) = 0;
  // A GUID text, made on first use unless set before.
  virtual std::string GetObjectID() = 0;
  virtual void SetObjectID(const std::string& id) = 0;
  // Whether the object is being read, written or destroyed.
  virtual void SetObjectStates(TObjectStates states) = 0;
  virtual TObjectStates GetObjectStates() = 0;
  // Called by a reader when the object's properties and children are read.
  virtual void Loaded() = 0;
  // New IDs for the object and its subtree (ResetID and ResetAllIDs), or
  // the IDs kept from before a reset (RestoreID; the base has none to
  // restore). None raises.
  virtual void ResetID() = 0;
  virtual void RestoreID() = 0;
  virtual void ResetAllIDs() = 0;
  // The current name of a property stored under an older name.
  virtual std::string GetRenamedProperty(const std::string& name) = 0;
};

// Implemented by an object that chooses its serialize name itself.
class KAVLO_API ISerializeAs : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{CF8342D8-6E07-4495-BBF3-9E86A8CEFB2A}");

  // The name the writers store the object's class under.
  virtual std::string GetSerializeAs() = 0;
};

enum class TCustomPropType { ptString, ptInteger, ptBoolean, ptDouble, ptDateTime, ptStrings };

// Implemented by the writers of the project formats.
class KAVLO_API ICustomPropertyWriter : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{00131901-0EC2-4EAE-A5D7-5353A5033DC0}");

  // Writes one property in the writer's format.
  virtual void WriteProperty(const std::string& name, TCustomPropType type, const std::string& value) = 0;
};

// An object whose properties are a list of its own rather than class
// properties; it reads and writes them itself.
class KAVLO_API ICustomPropertyObject : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{A5988986-651E-4ABB-95BB-90F5E1BBC3DA}");

  // Sets a property read from a file. Answers what the reader warns about
  // when the value was not read as written (empty otherwise); raises when
  // the value cannot be set.
  virtual std::string UpdateProperty(const std::string& name, const std::string& value) = 0;
  // The same, for readers whose format stores each value's type.
  virtual std::string UpdatePropertyOfType(const std::string& name, TCustomPropType /*type*/, const std::string& value)
  {
    return UpdateProperty(name, value);
  }
  // Whether the object has the property, and writes every one.
  virtual bool HasProperty(const std::string& name) = 0;
  virtual void WriteProperties(const std::shared_ptr<ICustomPropertyWriter>& writer) = 0;
};

// A custom property value read for an object whose definition is missing
// (its package is not loaded), kept as it was stored so that saving writes it
// back unchanged. Encrypted says whether Text is encrypted when the
// definition that stored it is known (a value taken from a bound store); a
// value read from a file leaves it to the definition that binds next.
struct TKeptPropertyValue
{
  std::string Name;
  TCustomPropType Type = TCustomPropType::ptString;
  std::string Text;
  std::optional<bool> Encrypted;
};

// Keeps value, in place of a kept value of the same name (any letter case).
// Never raises but for memory.
KAVLO_API void KeepPropertyValue(std::vector<TKeptPropertyValue>& kept, const TKeptPropertyValue& value);
// Writes every kept value as it was stored, in the order kept.
KAVLO_API void WriteKeptPropertyValues(const std::vector<TKeptPropertyValue>& kept, ICustomPropertyWriter& writer);

// Base of every persistent object: a GUID object ID (made on first use unless
// set before), a weak link to the root of its tree and the
// reading/writing/destroying states.
class KAVLO_API TSerializableObject : public TWeakReferencedObject, public virtual ISerializable
{
public:
  // An object without ID (made on first use), root or states, and the
  // class's persistence description.
  TSerializableObject();
  static const TClassMeta& ClassMeta();

  // Called by readers right after creating the object in place of a parent's
  // child; the base keeps the class name the object was read under, and
  // descendants attach themselves to parentObject.
  virtual void CreateEx(const ISerializablePtr& parentObject, const std::string& originalClass);
  // The class name the object was read under; "" when it was not read.
  const std::string& OriginalClass() const;

  // ISerializable, documented there; the base has no children.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  TSerializableObject* GetImplementation() override;
  ISerializablePtr GetRootObject() override;
  void SetRootObject(const ISerializablePtr& root) override;
  std::string GetObjectID() override;
  void SetObjectID(const std::string& id) override;
  void SetObjectStates(TObjectStates states) override;
  TObjectStates GetObjectStates() override;
  void Loaded() override;
  void ResetID() override;
  void RestoreID() override;
  void ResetAllIDs() override;
  std::string GetRenamedProperty(const std::string& name) override;

protected:
  // The object ID without a copy.
  const std::string& ObjectID() const;
  // Whether the ID has been made or set: until then it is made on first use,
  // so that an object read from a file never makes one it replaces.
  bool HasObjectID() const { return FIdMade.load(std::memory_order_acquire); }

private:
  // Sets the ID in place of any made or set before.
  void StoreObjectID(std::string id);

  TWeakReference<ISerializable> FRootObject;
  mutable std::string FId;
  // Shared by every object read under the same name: a project's many
  // objects carry a pointer, not a copy. nullptr: read under no name.
  const std::string* FOriginalClass = nullptr;
  TObjectStates FObjectStates;
  mutable std::atomic<bool> FIdMade = false;
};

// How deep objects may nest in a project file, the project counting as the
// first level. libxml2 reads elements up to 256 levels below the document
// element, and an XML project puts an element per property inside each
// object's element, so this is the deepest tree every format holds. Readers
// refuse deeper trees and writers refuse to write them, which also bounds
// how deep either recurses.
inline constexpr int MaxObjectNesting = 255;

// One level of an object tree being read or written, counted in depth while
// it lasts. Entering a level beyond MaxObjectNesting raises an error naming
// the limit (Exception), and depth stays as it was.
class KAVLO_API TObjectNestingLevel
{
public:
  explicit TObjectNestingLevel(int& depth);
  ~TObjectNestingLevel() { --FDepth; }
  TObjectNestingLevel(const TObjectNestingLevel&) = delete;
  TObjectNestingLevel& operator=(const TObjectNestingLevel&) = delete;

private:
  int& FDepth;
};

// The encoding project files and side files are written in: "UTF-16" after
// start-up; hosts may set "UTF-8".
KAVLO_API std::string FileEncoding();
KAVLO_API void SetFileEncoding(const std::string& encoding);
// UTF-8 when FileEncoding is exactly "UTF-8", else UTF-16 little-endian.
KAVLO_API const Platform::TEncoding* GetDefaultFileEncoding();

} // namespace Kavlo
