/*
 * Supplies the default behaviour of serializable objects, the process-wide file encoding and
 * helpers for kept property values. An object gets its ID on first request, under a shared lock,
 * or has one stored by SetObjectID and the reset methods. Resets walk the tree through
 * GetChildren, which yields nothing here, so a class with children must override it for them to be
 * reached. Class names are shared through one table, and objects hold just a pointer into it.
 */
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace Kavlo {

namespace {

// Serializes storing IDs made on first use: two threads may ask a new object
// for its ID at once. A leaf lock: nothing else is taken under it.
std::mutex& IdLock()
{
  static std::mutex lock;
  return lock;
}

// The one copy of a class name objects were read under. Names are never
// dropped: a project names few classes. A leaf lock guards the table.
const std::string* SharedClassName(const std::string& name)
{
  static std::mutex lock;
  static auto& names = *new std::unordered_set<std::string>; // outlives every object
  std::lock_guard guard(lock);
  // Inserting a name already there yields the existing entry. The address stays valid when the
  // table grows, because an unordered_set never moves its elements.
  return &*names.insert(name).first;
}

} // namespace

TObjectNestingLevel::TObjectNestingLevel(int& depth) : FDepth(depth)
{
  // Checked before counting, so a refused level leaves the depth as it was: a constructor that
  // throws gets no destructor call to undo it.
  if (FDepth >= MaxObjectNesting)
    throw Exception("The objects nest more than " + std::to_string(MaxObjectNesting) +
                    " levels deep, deeper than a project file can hold");
  ++FDepth;
}

TSerializableObject::TSerializableObject() = default;

const TClassMeta& TSerializableObject::ClassMeta()
{
  // Registered once, on the first call. The language makes that initialization thread-safe.
  static const TClassMeta& meta = TClassBuilder<TSerializableObject>("TSerializableObject", nullptr).Register();
  return meta;
}

void TSerializableObject::CreateEx(const ISerializablePtr& /*parentObject*/, const std::string& originalClass)
{
  // An empty name is kept as null, which OriginalClass turns back into an empty string.
  FOriginalClass = originalClass.empty() ? nullptr : SharedClassName(originalClass);
}

const std::string& TSerializableObject::OriginalClass() const
{
  static const std::string none;
  return FOriginalClass ? *FOriginalClass : none;
}

void TSerializableObject::GetChildren(const TSerializeChildProc& /*proc*/) {}

void TSerializableObject::AddChildObject(const ISerializablePtr& /*child*/) {}

TSerializableObject* TSerializableObject::GetImplementation()
{
  return this;
}

ISerializablePtr TSerializableObject::GetRootObject()
{
  return FRootObject.Data();
}

void TSerializableObject::SetRootObject(const ISerializablePtr& root)
{
  FRootObject = root ? TWeakReference<ISerializable>(root) : TWeakReference<ISerializable>();
}

std::string TSerializableObject::GetObjectID()
{
  return ObjectID();
}

const std::string& TSerializableObject::ObjectID() const
{
  // Once the ID is made, callers skip the lock. The GUID is made before locking to keep IdLock a
  // leaf. If two threads get here together, the second finds the flag set and drops its own GUID,
  // so both return the same ID.
  if (!HasObjectID()) {
    std::string made = Platform::NewGUIDString();
    const std::lock_guard lock(IdLock());
    if (!FIdMade.load(std::memory_order_relaxed)) {
      FId = std::move(made);
      // Set after FId with release order, so a thread that sees the flag through an acquiring load
      // also sees the whole string.
      FIdMade.store(true, std::memory_order_release);
    }
  }
  return FId;
}

// Replaces the ID whether or not one was made. It takes no lock, so callers must keep other
// threads from reading the ID meanwhile.
void TSerializableObject::StoreObjectID(std::string id)
{
  // Changing the ID is no more safe beside readers than it ever was.
  FId = std::move(id);
  FIdMade.store(true, std::memory_order_release);
}

void TSerializableObject::SetObjectID(const std::string& id)
{
  StoreObjectID(id);
}

void TSerializableObject::SetObjectStates(TObjectStates states)
{
  FObjectStates = states;
}

TObjectStates TSerializableObject::GetObjectStates()
{
  return FObjectStates;
}

void TSerializableObject::Loaded() {}

// Gives this object a new ID, then asks each child to do the same through the interface, so a
// child's class may answer in its own way.
void TSerializableObject::ResetID()
{
  StoreObjectID(Platform::NewGUIDString());
  GetChildren([](const ISerializablePtr& child) { child->ResetID(); });
}

// Leaves this object's own ID alone and only passes the request on to the children.
void TSerializableObject::RestoreID()
{
  GetChildren([](const ISerializablePtr& child) { child->RestoreID(); });
}

void TSerializableObject::ResetAllIDs()
{
  StoreObjectID(Platform::NewGUIDString());
  GetChildren([](const ISerializablePtr& child) { child->ResetAllIDs(); });
}

// The hook for properties that were renamed. By default a name stands for itself.
std::string TSerializableObject::GetRenamedProperty(const std::string& name)
{
  return name;
}

namespace {

struct TFileEncodingSetting
{
  std::mutex Lock;
  std::string Name = "UTF-16";
};

TFileEncodingSetting& FileEncodingSetting()
{
  static TFileEncodingSetting setting;
  return setting;
}

} // namespace

std::string FileEncoding()
{
  TFileEncodingSetting& setting = FileEncodingSetting();
  std::lock_guard lock(setting.Lock);
  // Returned as a copy made under the lock; a reference could be read while SetFileEncoding
  // changes the name.
  return setting.Name;
}

void SetFileEncoding(const std::string& encoding)
{
  TFileEncodingSetting& setting = FileEncodingSetting();
  std::lock_guard lock(setting.Lock);
  setting.Name = encoding;
}

const Platform::TEncoding* GetDefaultFileEncoding()
{
  // Only the exact name "UTF-8" selects UTF-8. Any other name, "utf-8" included, gives the Unicode
  // encoding.
  return FileEncoding() == "UTF-8" ? Platform::TEncoding::UTF8() : Platform::TEncoding::Unicode();
}

// Keeps one value per name, as SameName compares names. A later value replaces the earlier one in
// its old place, so the order stays that of first appearance, and WriteKeptPropertyValues writes
// in that order.
void KeepPropertyValue(std::vector<TKeptPropertyValue>& kept, const TKeptPropertyValue& value)
{
  const auto same = std::ranges::find_if(
    kept, [&](const TKeptPropertyValue& candidate) { return Platform::SameName(candidate.Name, value.Name); });
  if (same != kept.end())
    *same = value;
  else
    kept.push_back(value);
}

void WriteKeptPropertyValues(const std::vector<TKeptPropertyValue>& kept, ICustomPropertyWriter& writer)
{
  for (const TKeptPropertyValue& value : kept)
    writer.WriteProperty(value.Name, value.Type, value.Text);
}

} // namespace Kavlo
