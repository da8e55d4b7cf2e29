#pragma once

#include "YAML/Kavlo.YAML.Classes.Member.h"
#include "YAML/Kavlo.YAML.Classes.Value.h"

#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

// The collection base with its comment lines, the sequence and the set.
namespace Kavlo::YAML {

class TYAMLCollection : public TYAMLValue,
                        public virtual IYAMLCollection,
                        public std::enable_shared_from_this<TYAMLCollection>
{
public:
  TYAMLCollection(TYAMLValue* parent, TYAMLValueType valueType, std::string&& rawValue, std::string_view tag);
  TYAMLCollection(TYAMLValue* parent, TYAMLValueType valueType, std::string&& rawValue, const IYAMLTagInfoPtr& tagInfo);
  ~TYAMLCollection() override;

  bool GetHasComments() const override;
  Platform::TStringList& GetComments() override;
  void SetComments(const Platform::TStringList* strings) override;
  void AddComment(const std::string& text) override;
  void ClearComments() override;
  IYAMLSequencePtr Query(const std::string& path) override;
  bool QuerySingle(const std::string& path, IYAMLValuePtr& match) override;

protected:
  IYAMLValuePtr LockSelf() override { return weak_from_this().lock(); }
  // Puts value where held was, unlinking a node it lets go of.
  void Replace(TYAMLMember& held, TYAMLMember value) const;
  // Unlinks the node member holds, if any, and lets go of it.
  void LetGo(TYAMLMember& member) const;

  std::unique_ptr<Platform::TStringList> FComments;
};

// Makes room in items for count more: exactly for the first ones, else at
// least doubling, so that adding in batches stays linear.
template <class T>
void MakeRoomFor(std::vector<T>& items, std::size_t count)
{
  const std::size_t needed = items.size() + count;
  if (needed > items.capacity())
    items.reserve(std::max(needed, items.size() * 2));
}

// A reader gathers the items of the collections it has open in one vector,
// innermost last, and hands them over in batches: a small collection sizes
// its vector once, a large one grows by MakeRoomFor.
// The most items of one collection that wait before the collection takes them.
constexpr std::size_t MaxGathered = 32;

// Hands the items gathered from first on to take, and drops them.
template <class TItem, class TTake>
void TakeGathered(std::vector<TItem>& gathered, std::size_t first, const TTake& take)
{
  take(std::span(gathered).subspan(first));
  gathered.erase(gathered.begin() + static_cast<std::ptrdiff_t>(first), gathered.end());
}

// Called after each item gathered from first on: hands them over once a batch is full.
template <class TItem, class TTake>
void TakeWhenFull(std::vector<TItem>& gathered, std::size_t first, const TTake& take)
{
  if (gathered.size() - first == MaxGathered)
    TakeGathered(gathered, first, take);
}

// The text of a scalar made from a native value.
std::string BoolToYAMLStr(bool value);

class TYAMLSequence : public TYAMLCollection, public virtual IYAMLSequence
{
public:
  TYAMLSequence(TYAMLValue* parent, std::string_view tag);
  TYAMLSequence(TYAMLValue* parent, const IYAMLTagInfoPtr& tagInfo);
  ~TYAMLSequence() override;

  using IYAMLSequence::AddValue;

  int GetCount() const override { return static_cast<int>(FItems.size()); }
  IYAMLValuePtr GetNodes(int index) override { return GetItem(index); }
  IYAMLValuePtr GetValue(const std::string& key) override;
  void Clear() override;
  void VisitChildNodes(const std::function<void(const IYAMLValuePtr&)>& visit) const override;

  // Without the run-time cast the base class needs.
  IYAMLSequencePtr AsSequence() override;

  IYAMLValuePtr GetItem(int index) override;
  std::string GetString(int index) override;
  std::int32_t GetInt(int index) override;
  std::int64_t GetLong(int index) override;
  std::uint64_t GetULong(int index) override;
  double GetFloat(int index) override;
  TCurrency GetCurrency(int index) override;
  TDateTime GetDateTime(int index) override;
  TDateTime GetUtcDateTime(int index) override;
  bool GetBool(int index) override;
  IYAMLSequencePtr GetArray(int index) override;
  IYAMLMappingPtr GetObj(int index) override;

  void SetString(int index, const std::string& value) override;
  void SetInt(int index, std::int32_t value) override;
  void SetLong(int index, std::int64_t value) override;
  void SetULong(int index, std::uint64_t value) override;
  void SetFloat(int index, double value) override;
  void SetCurrency(int index, TCurrency value) override;
  void SetDateTime(int index, TDateTime value) override;
  void SetUtcDateTime(int index, TDateTime value) override;
  void SetBool(int index, bool value) override;
  void SetArray(int index, const IYAMLSequencePtr& value) override;
  void SetObject(int index, const IYAMLMappingPtr& value) override;

  // Appends the node itself (its parent link is left as it is).
  void AddValue(const IYAMLValuePtr& value) override;
  IYAMLValuePtr AddValue(bool item, const std::string& tag) override;
  IYAMLValuePtr AddValue(bool item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddValue(std::int32_t item, const std::string& tag) override;
  IYAMLValuePtr AddValue(std::int32_t item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddValue(std::uint32_t item, const std::string& tag) override;
  IYAMLValuePtr AddValue(std::uint32_t item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddValue(std::int64_t item, const std::string& tag) override;
  IYAMLValuePtr AddValue(std::int64_t item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddValue(std::uint64_t item, const std::string& tag) override;
  IYAMLValuePtr AddValue(std::uint64_t item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddValue(float item, const std::string& tag) override;
  IYAMLValuePtr AddValue(float item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddValue(double item, const std::string& tag) override;
  IYAMLValuePtr AddValue(double item, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddCurrencyValue(TCurrency value, const std::string& tag) override;
  IYAMLValuePtr AddCurrencyValue(TCurrency value, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddValue(const std::string& text, const std::string& tag) override;
  IYAMLValuePtr AddValue(const std::string& text, const IYAMLTagInfoPtr& tag) override;
  IYAMLValuePtr AddValue(TDateTime value, bool isUTC, const std::string& tag) override;
  IYAMLValuePtr AddValue(TDateTime value, bool isUTC, const IYAMLTagInfoPtr& tag) override;
  IYAMLMappingPtr AddMapping(const std::string& tag) override;
  IYAMLMappingPtr AddMapping(const IYAMLTagInfoPtr& tag) override;
  IYAMLSequencePtr AddSequence(const std::string& tag) override;
  IYAMLSequencePtr AddSequence(const IYAMLTagInfoPtr& tag) override;
  IYAMLSetPtr AddSet(const std::string& tag) override;
  IYAMLSetPtr AddSet(const IYAMLTagInfoPtr& tag) override;

  // Appends a member known not to hold this sequence (the parser's road).
  virtual void AddChild(TYAMLMember&& value);
  // Appends the members by AddChild, moving them out, with room made for
  // all at once (see MakeRoomFor).
  void AddChildren(std::span<TYAMLMember> values);
  // Gives back the room kept for items not added, once no more will be.
  void FitToItems() { FItems.shrink_to_fit(); }
  // The member at an index below GetCount, for readers that take a scalar
  // held as text without its node.
  const TYAMLMember& Member(int index) const { return FItems[static_cast<std::size_t>(index)]; }

protected:
  TYAMLSequence(TYAMLValue* parent, TYAMLValueType valueType, std::string_view tag);
  TYAMLSequence(TYAMLValue* parent, TYAMLValueType valueType, const IYAMLTagInfoPtr& tagInfo);

private:
  template <class Tag>
  IYAMLValuePtr AddScalar(TYAMLValueType valueType, std::string raw, const Tag& tag);
  template <class Collection, class Tag>
  std::shared_ptr<Collection> AddCollection(const Tag& tag);
  void CheckIndex(int index) const;
  // The node of the item at a checked index.
  const IYAMLValuePtr& ItemNode(int index);
  void SetScalar(int index, TYAMLValueType valueType, std::string raw);
  void SetCollection(int index, const IYAMLValuePtr& value);

  std::vector<TYAMLMember> FItems;
};

// A sequence that refuses a member whose text it already holds (case ignored).
class TYAMLSet : public TYAMLSequence, public virtual IYAMLSet
{
public:
  TYAMLSet(TYAMLValue* parent, std::string_view tag);
  TYAMLSet(TYAMLValue* parent, const IYAMLTagInfoPtr& tagInfo);

  using TYAMLSequence::AddValue;

  // An empty reference is ignored; a member whose text is already held
  // (collections all have the empty text) is not stored.
  void AddValue(const IYAMLValuePtr& value) override;
  void AddChild(TYAMLMember&& value) override;
  void Clear() override;
  IYAMLSetPtr AsSet() override;

private:
  std::unordered_set<std::string, Platform::TNameHash, Platform::TNameEqual> FValues;
};

} // namespace Kavlo::YAML
