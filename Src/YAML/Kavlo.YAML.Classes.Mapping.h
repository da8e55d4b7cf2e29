#pragma once

#include "YAML/Kavlo.YAML.Classes.Collection.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

// Nodes under case-sensitive string keys, kept in the order keys were first added.
namespace Kavlo::YAML {

class TYAMLMapping : public TYAMLCollection, public virtual IYAMLMapping, public virtual IYAMLMappingPrivate
{
public:
  TYAMLMapping(TYAMLValue* parent, std::string_view tag);
  TYAMLMapping(TYAMLValue* parent, const IYAMLTagInfoPtr& tagInfo);
  ~TYAMLMapping() override;

  using IYAMLMapping::AddOrSetValue;

  int GetCount() const override { return static_cast<int>(FEntries.size()); }
  // Without the run-time cast the base class needs.
  IYAMLMappingPtr AsMapping() override;
  IYAMLValuePtr GetNodes(int index) override;
  // The stored node, or a new null node parented here for a missing key.
  IYAMLValuePtr GetValue(const std::string& key) override;
  bool TryGetValue(const std::string& key, IYAMLValuePtr& value) override;
  void Clear() override;
  void VisitChildNodes(const std::function<void(const IYAMLValuePtr&)>& visit) const override;

  const std::string& GetKey(int index) const override;

  std::string GetObjectString(const std::string& key) override;
  std::int32_t GetObjectInt(const std::string& key) override;
  std::int64_t GetObjectLong(const std::string& key) override;
  std::uint64_t GetObjectULong(const std::string& key) override;
  double GetObjectFloat(const std::string& key) override;
  TCurrency GetObjectCurrency(const std::string& key) override;
  TDateTime GetObjectDateTime(const std::string& key) override;
  TDateTime GetObjectUtcDateTime(const std::string& key) override;
  bool GetObjectBool(const std::string& key) override;
  IYAMLSequencePtr GetArray(const std::string& key) override;
  IYAMLMappingPtr GetObj(const std::string& key) override;

  void SetObjectString(const std::string& key, const std::string& value) override;
  void SetObjectInt(const std::string& key, std::int32_t value) override;
  void SetObjectLong(const std::string& key, std::int64_t value) override;
  void SetObjectULong(const std::string& key, std::uint64_t value) override;
  void SetObjectFloat(const std::string& key, double value) override;
  void SetObjectCurrency(const std::string& key, TCurrency value) override;
  void SetObjectDateTime(const std::string& key, TDateTime value) override;
  void SetObjectUtcDateTime(const std::string& key, TDateTime value) override;
  void SetObjectBool(const std::string& key, bool value) override;
  void SetArray(const std::string& key, const IYAMLSequencePtr& value) override;
  void SetObject(const std::string& key, const IYAMLMappingPtr& value) override;

  IYAMLValuePtr AddOrSetValue(const std::string& key, bool item, const std::string& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, bool item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::int32_t item, const std::string& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::int32_t item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::uint32_t item, const std::string& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::uint32_t item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::int64_t item, const std::string& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::int64_t item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::uint64_t item, const std::string& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::uint64_t item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, float item, const std::string& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, float item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, double item, const std::string& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, double item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddOrSetCurrencyValue(const std::string& key, TCurrency value, const std::string& tag) override;
  IYAMLValuePtr AddOrSetCurrencyValue(const std::string& key, TCurrency value, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, const std::string& text, const std::string& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, const std::string& text, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, TDateTime value, bool isUTC, const std::string& tag) override;
  IYAMLValuePtr AddOrSetValue(const std::string& key, TDateTime value, bool isUTC, const IYAMLTagInfoPtr& tag) override;
  IYAMLSequencePtr AddOrSetSequence(const std::string& key, const std::string& tag) override;
  IYAMLSequencePtr AddOrSetSequence(const std::string& key, const IYAMLTagInfoPtr& tag) override;
  IYAMLMappingPtr AddOrSetMapping(const std::string& key, const std::string& tag) override;
  IYAMLMappingPtr AddOrSetMapping(const std::string& key, const IYAMLTagInfoPtr& tag) override;
  IYAMLSetPtr AddOrSetSet(const std::string& key, const std::string& tag) override;
  IYAMLSetPtr AddOrSetSet(const std::string& key, const IYAMLTagInfoPtr& tag) override;

  bool ContainsKey(const std::string& key) const override { return IndexOf(key) >= 0; }
  bool Contains(const std::string& key) const override { return IndexOf(key) >= 0; }

  // Stores the node itself under key (its parent link is left as it is).
  void AddOrSetValue(const std::string& key, const IYAMLValuePtr& value) override;
  // Adds the source's keys this mapping lacks, in the source's order.
  void MergeMapping(const IYAMLMappingPtr& mapping) override;

  // Tag-less adders.
  IYAMLValuePtr AddOrSetValue(const std::string& key, bool item) { return AddOrSetValue(key, item, std::string()); }
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::int32_t item)
  {
    return AddOrSetValue(key, item, std::string());
  }
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::uint32_t item)
  {
    return AddOrSetValue(key, item, std::string());
  }
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::int64_t item)
  {
    return AddOrSetValue(key, item, std::string());
  }
  IYAMLValuePtr AddOrSetValue(const std::string& key, std::uint64_t item)
  {
    return AddOrSetValue(key, item, std::string());
  }
  IYAMLValuePtr AddOrSetValue(const std::string& key, float item) { return AddOrSetValue(key, item, std::string()); }
  IYAMLValuePtr AddOrSetValue(const std::string& key, double item) { return AddOrSetValue(key, item, std::string()); }
  IYAMLValuePtr AddOrSetValue(const std::string& key, TCurrency item)
  {
    return AddOrSetCurrencyValue(key, item, std::string());
  }
  // Always a string node, also for an empty text.
  IYAMLValuePtr AddOrSetValue(const std::string& key, const std::string& text);
  IYAMLValuePtr AddOrSetValue(const std::string& key, const char* text)
  {
    return AddOrSetValue(key, std::string(text));
  }
  // Tagged "!!timestamp". Only a real bool selects it, so (key, number, "tag") never lands here.
  template <class TBool>
  requires std::same_as<TBool, bool> IYAMLValuePtr AddOrSetValue(const std::string& key, TDateTime value, TBool isUTC)
  {
    return AddOrSetValue(key, value, isUTC, std::string("!!timestamp"));
  }

  // A key and the member stored under it.
  struct TEntry
  {
    TEntry(std::string&& key, TYAMLMember&& value) : Key(std::move(key)), Value(std::move(value)) {}
    TEntry(std::string_view key, TYAMLMember&& value) : Key(key), Value(std::move(value)) {}

    std::string Key;
    TYAMLMember Value;
  };

  // Stores a member known not to hold this mapping (the parser's road).
  void StoreValue(std::string key, TYAMLMember value);
  // Gives back the room kept for entries not stored, once no more will be.
  void FitToEntries() { FEntries.shrink_to_fit(); }
  // The member of the entry at an index below GetCount, for readers that
  // take a scalar held as text without its node.
  const TYAMLMember& EntryMember(int index) const { return FEntries[static_cast<std::size_t>(index)].Value; }
  // An entry as a reader gathers it: the key lies in the reader's text.
  struct TReadEntry
  {
    std::string_view Key;
    TYAMLMember Value;
  };

  // Stores the entries (TReadEntry or TEntry) in their order, moving them
  // out, as StoreValue would one by one, with room made for all at once (see
  // MakeRoomFor). Unless repeats are overwritten, stops at the first key
  // already stored and returns false.
  template <class TGatheredEntry>
  bool StoreEntries(std::span<TGatheredEntry> entries, bool overwriteRepeats);

private:
  template <class Tag>
  IYAMLValuePtr StoreScalar(const std::string& key, TYAMLValueType valueType, std::string raw, const Tag& tag);
  template <class Collection, class Tag>
  std::shared_ptr<Collection> StoreCollection(const std::string& key, const Tag& tag);
  int IndexOf(std::string_view key) const;
  // The node stored at an index found by IndexOf.
  const IYAMLValuePtr& EntryNode(int index) { return FEntries[static_cast<std::size_t>(index)].Value.Node(this); }
  // Stores value under key (a string or a view); a key already stored takes
  // the new value when repeats are overwritten, else nothing is stored and
  // the result is false.
  template <class TKey>
  bool StoreEntry(TKey&& key, TYAMLMember&& value, bool overwriteRepeats);
  // The node under key, storing the default first when the key is missing.
  IYAMLValuePtr ValueOrDefault(const std::string& key, TYAMLValueType valueType, std::string raw);
  // The integer under key, storing 0 first when the key is missing.
  TYAMLInteger IntegerOrDefault(const std::string& key);

  // Entry positions hashed by their keys, which stay in the entries alone.
  class TKeyIndex;

  static constexpr std::size_t IndexThreshold = 8;
  std::vector<TEntry> FEntries;
  // Built once the mapping outgrows a linear search.
  std::unique_ptr<TKeyIndex> FIndex;
};

} // namespace Kavlo::YAML
