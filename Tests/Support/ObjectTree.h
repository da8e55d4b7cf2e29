/*
 * Turns an object tree into plain records and builds a new tree from them. Writing starts at an
 * object, filters its properties and recurses into its children. Reading looks up the class by
 * serialize name, creates the object, fills it, then attaches its children. Both directions must
 * use the same algorithm for the stored text.
 */
#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Core/Serialization/Kavlo.Core.Serialization.StoredText.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"

#include <string>
#include <utility>
#include <vector>

namespace Kavlo::Testing {

// An object tree written the way the project formats write it: the
// serialize name, the properties each format stores (writable, stored by
// their own rule, not at their default, no empty texts, forced-only ones
// left out) as stored text, and the children in persisted order.
struct TObjectRecord
{
  std::string SerializeName;
  std::vector<std::pair<std::string, std::string>> Properties;
  std::vector<TObjectRecord> Children;

  // Returns the first match, or null when the property was left out on writing. The pointer leads
  // into Properties, so adding to that list can invalidate it.
  const std::string* Find(const std::string& name) const
  {
    for (const auto& [key, value] : Properties)
      if (key == name)
        return &value;
    return nullptr;
  }
};

inline TObjectRecord WriteObjectTree(const ISerializablePtr& object,
                                     TCryptoAlgorithm algorithm = TCryptoAlgorithm::Blowfish)
{
  TSerializableObject& implementation = *object->GetImplementation();
  const TRttiCacheItem& typeInfo = GetObjectTypeInfo(implementation);
  TObjectRecord record{typeInfo.typeName, {}, {}};
  for (const TPropertyMeta* property : typeInfo.props) {
    if (property->IsReadOnly() || property->NoSerialize || property->SerializeIfForced ||
        property->Kind == TPropertyKind::pkObject || !property->IsStored(implementation))
      continue;
    // Only ordinals with a declared default are compared: with a default of 5, a value of 5 is
    // skipped and 6 goes on to the next check. On reading, a skipped property keeps what the
    // created object started with.
    if (const auto* ordinal = std::get_if<TOrdinalAccessor>(&property->Accessor);
        ordinal && property->Default && ordinal->Get(implementation) == *property->Default)
      continue;
    if (GetPropAsString(implementation, property).empty())
      continue;
    record.Properties.emplace_back(property->Name, GetStoredPropAsString(implementation, property, algorithm));
  }
  object->GetChildren(
    [&](const ISerializablePtr& child) { record.Children.push_back(WriteObjectTree(child, algorithm)); });
  return record;
}

inline ISerializablePtr ReadObjectTree(const TObjectRecord& record, const ISerializablePtr& root,
                                       TCryptoAlgorithm algorithm = TCryptoAlgorithm::Blowfish)
{
  const TClassMeta* meta = TSerializationRegistry::FindClass(record.SerializeName);
  if (!meta)
    throw Exception("No class registered as " + record.SerializeName);
  const ISerializablePtr object = std::dynamic_pointer_cast<ISerializable>(meta->Create());
  // The root is set before properties and children, and descendants get this same root, not their
  // direct parent.
  object->SetRootObject(root);
  TSerializableObject& implementation = *object->GetImplementation();
  for (const auto& [name, text] : record.Properties)
    SetStoredPropAsString(implementation, meta->FindProperty(name), text, algorithm);
  for (const TObjectRecord& child : record.Children)
    object->AddChildObject(ReadObjectTree(child, root, algorithm));
  // Children are complete by now, so Loaded runs bottom up, the top object last.
  object->Loaded();
  return object;
}

// A deep copy through the written form, attached to root.
inline ISerializablePtr CopyObjectTree(const ISerializablePtr& source, const ISerializablePtr& root)
{
  // Both calls take the default algorithm, so the texts match.
  return ReadObjectTree(WriteObjectTree(source), root);
}

} // namespace Kavlo::Testing
