/*
 * Keeps the key and value pairs of a YAML mapping in a vector, in the order in which keys were
 * first stored. A lookup scans the vector while it is short and asks a hash index of positions
 * once it has grown past IndexThreshold. Writes by key come together in StoreEntry, which replaces
 * the value of a known key in place or appends a new entry, and keeps the index in step. The typed
 * setters turn their value into YAML text and store a new scalar node, while the typed getters
 * store a default under a missing key before they read it. Code that removes or reorders entries
 * must also drop or rebuild the index, as Clear does.
 */
#include "YAML/Kavlo.YAML.Classes.Mapping.h"

#include "Platform/Kavlo.Platform.StringList.h"
#include "YAML/Kavlo.YAML.Numbers.h"
#include "YAML/Kavlo.YAML.Utils.h"

#include <cmath>
#include <functional>
#include <unordered_set>

namespace Kavlo::YAML {

namespace {

// The smallest date-time: midnight of 1 January of the year 100.
constexpr TDateTime MinDateTime = -657434.0;

} // namespace

// A hash set of entry positions that stands in for a map from key to position. It points to the
// vector object and not to its elements, so the vector may reallocate as it grows, but the index
// must not outlive it. A key must not change while its position is in the set, or its hash would
// no longer match its bucket.
class TYAMLMapping::TKeyIndex
{
public:
  // The hash and the comparison both get the address of the same vector; 16 is the least number of
  // buckets to start with.
  explicit TKeyIndex(const std::vector<TEntry>& entries) : FPositions(16, THash{&entries}, TEqual{&entries}) {}

  // The insert hashes the key found at this position, so the entry must be in the vector before
  // the call.
  void Add(std::size_t position) { FPositions.insert(static_cast<std::uint32_t>(position)); }
  // Searches with the text itself, with no entry made for it, and gives -1 when no entry has the
  // key.
  int Find(std::string_view key) const
  {
    const auto found = FPositions.find(key);
    return found == FPositions.end() ? -1 : static_cast<int>(*found);
  }
  void Clear() { FPositions.clear(); }

private:
  // Hashes and compares a position by the key of its entry, so a key can be
  // looked up without a copy of it in the index.
  struct THash
  {
    using is_transparent = void;
    const std::vector<TEntry>* Entries;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    // Goes through the text overload, because a position and its key must give the same hash for
    // Find to reach the right bucket.
    std::size_t operator()(std::uint32_t position) const { return (*this)((*Entries)[position].Key); }
  };
  struct TEqual
  {
    using is_transparent = void;
    const std::vector<TEntry>* Entries;
    std::string_view KeyOf(std::string_view key) const { return key; }
    std::string_view KeyOf(std::uint32_t position) const { return (*Entries)[position].Key; }
    // The set compares two positions on an insert and a key with a position on a lookup; the KeyOf
    // overloads bring either kind down to text.
    template <class A, class B>
    bool operator()(const A& a, const B& b) const
    {
      return KeyOf(a) == KeyOf(b);
    }
  };

  std::unordered_set<std::uint32_t, THash, TEqual> FPositions;
};

TYAMLMapping::TYAMLMapping(TYAMLValue* parent, std::string_view tag)
  : TYAMLCollection(parent, TYAMLValueType::vtMapping, std::string(), tag)
{}

TYAMLMapping::TYAMLMapping(TYAMLValue* parent, const IYAMLTagInfoPtr& tagInfo)
  : TYAMLCollection(parent, TYAMLValueType::vtMapping, std::string(), tagInfo)
{}

// Callers can hold shared pointers to the child nodes, which may then outlive this mapping. Each
// value therefore goes through LetGo while the mapping still exists.
TYAMLMapping::~TYAMLMapping()
{
  for (TEntry& entry : FEntries)
    LetGo(entry.Value);
}

// Gives the position of the key, or -1. Once the index exists it alone answers, so a position left
// out of it would make a stored key look missing.
int TYAMLMapping::IndexOf(std::string_view key) const
{
  if (FIndex)
    return FIndex->Find(key);
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    if (FEntries[i].Key == key)
      return static_cast<int>(i);
  return -1;
}

void TYAMLMapping::StoreValue(std::string key, TYAMLMember value)
{
  // With overwriting on, StoreEntry has no path that returns false, so its result needs no check.
  StoreEntry(std::move(key), std::move(value), true);
}

// Stores one entry and keeps keys unique. A repeated key keeps its place: storing "b" again in a,
// b, c changes the value at position 1 and leaves the order alone. With overwriteRepeats false, a
// repeat returns false and changes nothing.
template <class TKey>
bool TYAMLMapping::StoreEntry(TKey&& key, TYAMLMember&& value, bool overwriteRepeats)
{
  const int index = IndexOf(key);
  if (index >= 0) {
    if (!overwriteRepeats)
      return false;
    Replace(FEntries[static_cast<std::size_t>(index)].Value, std::move(value));
    return true;
  }
  // The key is moved only here, after the lookup that still had to read it.
  FEntries.emplace_back(std::forward<TKey>(key), std::move(value));
  if (FEntries.size() <= IndexThreshold)
    return true;
  // Runs when the count first passes the threshold. With a threshold of N, the new entry is number
  // N + 1: the loop adds positions 0 to N - 1, and the line after this block adds position N, as
  // it does for each later entry.
  if (!FIndex) {
    FIndex = std::make_unique<TKeyIndex>(FEntries);
    for (std::size_t i = 0; i + 1 < FEntries.size(); ++i)
      FIndex->Add(i);
  }
  FIndex->Add(FEntries.size() - 1);
  return true;
}

// Stores the entries in order by moving their keys and values out of the span. With
// overwriteRepeats false it stops at the first repeated key; the entries before it stay stored, so
// a false result does not mean an unchanged mapping.
template <class TGatheredEntry>
bool TYAMLMapping::StoreEntries(std::span<TGatheredEntry> entries, bool overwriteRepeats)
{
  MakeRoomFor(FEntries, entries.size());
  for (TGatheredEntry& entry : entries) {
    if (!StoreEntry(std::move(entry.Key), std::move(entry.Value), overwriteRepeats))
      return false;
  }
  return true;
}

// The template's body is in this source file, so the entry kinds that other source files use must
// be instantiated here.
template bool TYAMLMapping::StoreEntries(std::span<TReadEntry> entries, bool overwriteRepeats);
template bool TYAMLMapping::StoreEntries(std::span<TEntry> entries, bool overwriteRepeats);

void TYAMLMapping::AddOrSetValue(const std::string& key, const IYAMLValuePtr& value)
{
  // Checked before the store, so an exception from the check leaves the entries as they were.
  CheckNotContained(value, this);
  StoreValue(key, value);
}

IYAMLMappingPtr TYAMLMapping::AsMapping()
{
  if (!IsMapping())
    return TYAMLValue::AsMapping();
  // Shares ownership with SelfPtr but points to the mapping interface, so the result keeps this
  // node alive without a second reference count.
  return IYAMLMappingPtr(SelfPtr(), this);
}

// Throws for any index, as entries are reached by key here.
IYAMLValuePtr TYAMLMapping::GetNodes(int)
{
  throw Exception("Cannot access Nodes on mapping type. Use Values[\"key\"] instead.");
}

// A missing key gives a null node that is not stored, so this read leaves the entries alone,
// unlike the GetObject getters.
IYAMLValuePtr TYAMLMapping::GetValue(const std::string& key)
{
  const int index = IndexOf(key);
  if (index >= 0)
    return EntryNode(index);
  return MakeLooseNull();
}

// Sets value in both cases: to the entry's node with true, or to a new null node with false. The
// result is what tells a missing key from a stored null.
bool TYAMLMapping::TryGetValue(const std::string& key, IYAMLValuePtr& value)
{
  const int index = IndexOf(key);
  if (index >= 0) {
    value = EntryNode(index);
    return true;
  }
  value = TYAMLValue::CreateNull();
  return false;
}

// Lets go of the child nodes, then drops entries, index and comments. Callers may still hold the
// nodes, so LetGo has to see each value before the vector is emptied.
void TYAMLMapping::Clear()
{
  for (TEntry& entry : FEntries)
    LetGo(entry.Value);
  FEntries.clear();
  // The old positions refer to entries that are gone. Without an index, lookups scan again until
  // the count next passes the threshold.
  FIndex.reset();
  if (FComments)
    FComments->Clear();
  ClearComment();
}

// Visits in entry order, but passes over entries whose HeldNode gives null, so the number of
// visits can be less than the number of entries.
void TYAMLMapping::VisitChildNodes(const std::function<void(const IYAMLValuePtr&)>& visit) const
{
  for (const TEntry& entry : FEntries)
    if (const IYAMLValuePtr* node = entry.Value.HeldNode())
      visit(*node);
}

// The reference points into the entry, so it is good only until the entries are changed. A
// negative index is refused before the cast, which would turn it into a huge position.
const std::string& TYAMLMapping::GetKey(int index) const
{
  if (index < 0 || index >= GetCount())
    throw Platform::EArgumentOutOfRangeException("Argument out of range");
  return FEntries[static_cast<std::size_t>(index)].Key;
}

// Reading a missing key changes the mapping: the default is stored and its node returned. On an
// empty mapping, GetObjectInt("port") gives 0 and leaves an integer entry "port" with the text
// "0". An existing entry is returned whatever its type, and valueType and raw are then ignored.
IYAMLValuePtr TYAMLMapping::ValueOrDefault(const std::string& key, TYAMLValueType valueType, std::string raw)
{
  const int index = IndexOf(key);
  if (index >= 0)
    return EntryNode(index);
  return StoreScalar(key, valueType, std::move(raw), std::string());
}

// Fetches the number in its wide form, so the three integer getters share one default and differ
// only in the final conversion.
TYAMLInteger TYAMLMapping::IntegerOrDefault(const std::string& key)
{
  return TYAMLValue::IntegerOf(*ValueOrDefault(key, TYAMLValueType::vtInteger, "0"));
}

std::string TYAMLMapping::GetObjectString(const std::string& key)
{
  // A missing key is stored as an empty string, not as a null.
  return ValueOrDefault(key, TYAMLValueType::vtString, "")->AsString();
}

std::int32_t TYAMLMapping::GetObjectInt(const std::string& key)
{
  return IntegerOrDefault(key).ToInt32();
}

std::int64_t TYAMLMapping::GetObjectLong(const std::string& key)
{
  return IntegerOrDefault(key).ToInt64();
}

std::uint64_t TYAMLMapping::GetObjectULong(const std::string& key)
{
  return IntegerOrDefault(key).ToUInt64();
}

double TYAMLMapping::GetObjectFloat(const std::string& key)
{
  return ValueOrDefault(key, TYAMLValueType::vtFloat, "0")->AsFloat();
}

TCurrency TYAMLMapping::GetObjectCurrency(const std::string& key)
{
  const double value = ValueOrDefault(key, TYAMLValueType::vtFloat, "0")->AsFloat();
  // Scales to ten-thousandths and rounds to a whole number: 1.23456 becomes 12345.6, then 12346,
  // which stands for 1.2346. Rounding also absorbs the small errors of a double, which a plain
  // cast would cut down to the next lower unit.
  return TCurrency::FromScaled(static_cast<std::int64_t>(std::nearbyint(value * 10000.0)));
}

TDateTime TYAMLMapping::GetObjectDateTime(const std::string& key)
{
  // The default is written as local time because it is read back as local time; the UTC getter
  // pairs the UTC forms in the same way. The default text is built on each call, even when the key
  // exists.
  return ValueOrDefault(key, TYAMLValueType::vtTimestamp, TYAMLDateUtils::LocalDateToISO8601Str(MinDateTime))
    ->AsLocalDateTime();
}

TDateTime TYAMLMapping::GetObjectUtcDateTime(const std::string& key)
{
  return ValueOrDefault(key, TYAMLValueType::vtTimestamp, TYAMLDateUtils::UTCDateToISO8601Str(MinDateTime))
    ->AsUTCDateTime();
}

bool TYAMLMapping::GetObjectBool(const std::string& key)
{
  return ValueOrDefault(key, TYAMLValueType::vtBoolean, "false")->AsBoolean();
}

// A missing key gets a new empty sequence that is already stored, so items added to the result
// land in this mapping. For an existing entry, its node's own AsSequence decides what a value of
// another type gives.
IYAMLSequencePtr TYAMLMapping::GetArray(const std::string& key)
{
  const int index = IndexOf(key);
  if (index >= 0)
    return EntryNode(index)->AsSequence();
  return StoreCollection<TYAMLSequence>(key, std::string());
}

// Adds missing levels on the way, so GetObj("a")->GetObj("b") on an empty mapping leaves "a"
// holding a mapping with an empty mapping "b".
IYAMLMappingPtr TYAMLMapping::GetObj(const std::string& key)
{
  const int index = IndexOf(key);
  if (index >= 0)
    return EntryNode(index)->AsMapping();
  return StoreCollection<TYAMLMapping>(key, std::string());
}

// Like the other scalar setters, this stores a new node with an empty tag. A node fetched earlier
// for the key is replaced, not updated.
void TYAMLMapping::SetObjectString(const std::string& key, const std::string& value)
{
  StoreScalar(key, TYAMLValueType::vtString, value, std::string());
}

void TYAMLMapping::SetObjectInt(const std::string& key, std::int32_t value)
{
  StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(value), std::string());
}

void TYAMLMapping::SetObjectLong(const std::string& key, std::int64_t value)
{
  StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(value), std::string());
}

void TYAMLMapping::SetObjectULong(const std::string& key, std::uint64_t value)
{
  StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(value), std::string());
}

void TYAMLMapping::SetObjectFloat(const std::string& key, double value)
{
  StoreScalar(key, TYAMLValueType::vtFloat, FloatToYAMLStr(value), std::string());
}

// Stored as a float, since the value types used here have none for currency; GetObjectCurrency
// rounds it back to four decimals.
void TYAMLMapping::SetObjectCurrency(const std::string& key, TCurrency value)
{
  StoreScalar(key, TYAMLValueType::vtFloat, CurrToYAMLStr(value), std::string());
}

void TYAMLMapping::SetObjectDateTime(const std::string& key, TDateTime value)
{
  StoreScalar(key, TYAMLValueType::vtTimestamp, TYAMLDateUtils::LocalDateToISO8601Str(value), std::string());
}

void TYAMLMapping::SetObjectUtcDateTime(const std::string& key, TDateTime value)
{
  StoreScalar(key, TYAMLValueType::vtTimestamp, TYAMLDateUtils::UTCDateToISO8601Str(value), std::string());
}

void TYAMLMapping::SetObjectBool(const std::string& key, bool value)
{
  StoreScalar(key, TYAMLValueType::vtBoolean, BoolToYAMLStr(value), std::string());
}

void TYAMLMapping::SetArray(const std::string& key, const IYAMLSequencePtr& value)
{
  // Refused here, before the entry for the key is touched.
  if (!value)
    throw Platform::EArgumentNilException("Argument must not be nil: Value");
  // The conversion to a plain node pointer selects the overload that takes a node and runs the
  // containment check.
  AddOrSetValue(key, IYAMLValuePtr(value));
}

void TYAMLMapping::SetObject(const std::string& key, const IYAMLMappingPtr& value)
{
  if (!value)
    throw Platform::EArgumentNilException("Argument must not be nil: Value");
  AddOrSetValue(key, IYAMLValuePtr(value));
}

// Makes a scalar with this mapping as its parent and stores it over any earlier value of the key.
// Tag is either a string or a tag info pointer, so both families of overloads share this body. The
// node returned is the one just stored.
template <class Tag>
IYAMLValuePtr TYAMLMapping::StoreScalar(const std::string& key, TYAMLValueType valueType, std::string raw,
                                        const Tag& tag)
{
  IYAMLValuePtr value = std::make_shared<TYAMLValue>(this, valueType, std::move(raw), tag);
  StoreValue(key, value);
  return value;
}

// The collection counterpart of StoreScalar. It needs no containment check, because a collection
// made here is still empty and can't hold this mapping. The caller fills it through the returned
// pointer after it is stored.
template <class Collection, class Tag>
std::shared_ptr<Collection> TYAMLMapping::StoreCollection(const std::string& key, const Tag& tag)
{
  auto collection = std::make_shared<Collection>(this, tag);
  StoreValue(key, collection);
  return collection;
}

// This and the overloads below turn the item into text, name its value type and leave the rest to
// StoreScalar; they come in pairs, one for a tag string and one for a tag info.
IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, bool item, const std::string& tag)
{
  return StoreScalar(key, TYAMLValueType::vtBoolean, BoolToYAMLStr(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, bool item, const IYAMLTagInfoPtr& tag)
{
  return StoreScalar(key, TYAMLValueType::vtBoolean, BoolToYAMLStr(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, std::int32_t item, const std::string& tag)
{
  return StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, std::int32_t item, const IYAMLTagInfoPtr& tag)
{
  return StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, std::uint32_t item, const std::string& tag)
{
  return StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, std::uint32_t item, const IYAMLTagInfoPtr& tag)
{
  return StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, std::int64_t item, const std::string& tag)
{
  return StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, std::int64_t item, const IYAMLTagInfoPtr& tag)
{
  return StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, std::uint64_t item, const std::string& tag)
{
  return StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, std::uint64_t item, const IYAMLTagInfoPtr& tag)
{
  return StoreScalar(key, TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, float item, const std::string& tag)
{
  return StoreScalar(key, TYAMLValueType::vtFloat, FloatToYAMLStr(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, float item, const IYAMLTagInfoPtr& tag)
{
  return StoreScalar(key, TYAMLValueType::vtFloat, FloatToYAMLStr(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, double item, const std::string& tag)
{
  return StoreScalar(key, TYAMLValueType::vtFloat, FloatToYAMLStr(item), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, double item, const IYAMLTagInfoPtr& tag)
{
  return StoreScalar(key, TYAMLValueType::vtFloat, FloatToYAMLStr(item), tag);
}

// Has a name of its own, and stores the amount as a float with the text from CurrToYAMLStr.
IYAMLValuePtr TYAMLMapping::AddOrSetCurrencyValue(const std::string& key, TCurrency value, const std::string& tag)
{
  return StoreScalar(key, TYAMLValueType::vtFloat, CurrToYAMLStr(value), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetCurrencyValue(const std::string& key, TCurrency value, const IYAMLTagInfoPtr& tag)
{
  return StoreScalar(key, TYAMLValueType::vtFloat, CurrToYAMLStr(value), tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, const std::string& text, const std::string& tag)
{
  // With a tag argument, empty text becomes a null. The overload without a tag keeps it as an
  // empty string, so adding a tag argument to a call can change the type of the stored value.
  return StoreScalar(key, text.empty() ? TYAMLValueType::vtNull : TYAMLValueType::vtString, text, tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, const std::string& text, const IYAMLTagInfoPtr& tag)
{
  return StoreScalar(key, text.empty() ? TYAMLValueType::vtNull : TYAMLValueType::vtString, text, tag);
}

// isUTC selects how the date is written; the entry is a timestamp either way, and the choice lives
// on only in its text.
IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, TDateTime value, bool isUTC, const std::string& tag)
{
  return StoreScalar(key, TYAMLValueType::vtTimestamp,
                     isUTC ? TYAMLDateUtils::UTCDateToISO8601Str(value) : TYAMLDateUtils::LocalDateToISO8601Str(value),
                     tag);
}

IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, TDateTime value, bool isUTC,
                                          const IYAMLTagInfoPtr& tag)
{
  return StoreScalar(key, TYAMLValueType::vtTimestamp,
                     isUTC ? TYAMLDateUtils::UTCDateToISO8601Str(value) : TYAMLDateUtils::LocalDateToISO8601Str(value),
                     tag);
}

// Keeps the string type even for empty text, as SetObjectString does.
IYAMLValuePtr TYAMLMapping::AddOrSetValue(const std::string& key, const std::string& text)
{
  return StoreScalar(key, TYAMLValueType::vtString, text, std::string());
}

IYAMLSequencePtr TYAMLMapping::AddOrSetSequence(const std::string& key, const std::string& tag)
{
  return StoreCollection<TYAMLSequence>(key, tag);
}

IYAMLSequencePtr TYAMLMapping::AddOrSetSequence(const std::string& key, const IYAMLTagInfoPtr& tag)
{
  return StoreCollection<TYAMLSequence>(key, tag);
}

IYAMLMappingPtr TYAMLMapping::AddOrSetMapping(const std::string& key, const std::string& tag)
{
  return StoreCollection<TYAMLMapping>(key, tag);
}

IYAMLMappingPtr TYAMLMapping::AddOrSetMapping(const std::string& key, const IYAMLTagInfoPtr& tag)
{
  return StoreCollection<TYAMLMapping>(key, tag);
}

// Replaces any earlier value of the key with an empty set, even if that value was a set already.
IYAMLSetPtr TYAMLMapping::AddOrSetSet(const std::string& key, const std::string& tag)
{
  return StoreCollection<TYAMLSet>(key, tag);
}

IYAMLSetPtr TYAMLMapping::AddOrSetSet(const std::string& key, const IYAMLTagInfoPtr& tag)
{
  return StoreCollection<TYAMLSet>(key, tag);
}

// Adds the entries of source whose keys are missing here; existing keys win. Merging a: 2, b: 3
// into a: 1 gives a: 1, b: 3. Null, boolean, integer, float and string values get new nodes owned
// by this mapping, and an empty source pointer does nothing.
void TYAMLMapping::MergeMapping(const IYAMLMappingPtr& source)
{
  if (!source)
    return;
  for (int i = 0; i < source->GetCount(); ++i) {
    const std::string& key = source->GetKey(i);
    // Also makes a merge of the mapping with itself harmless: each key is found, so nothing is
    // stored while the loop runs.
    if (IndexOf(key) >= 0)
      continue;
    const IYAMLValuePtr value = source->GetValue(key);
    // A reference into the node, which the value pointer above keeps alive until the end of this
    // round.
    const std::string& tag = value->GetTag();
    switch (value->GetValueType()) {
    case TYAMLValueType::vtNull:
      // A null is stored without the tag of its source, unlike the other scalars copied here.
      StoreScalar(key, TYAMLValueType::vtNull, std::string(), std::string());
      break;
    case TYAMLValueType::vtBoolean:
      StoreScalar(key, TYAMLValueType::vtBoolean, value->AsBoolean() ? "True" : "False", tag);
      break;
    case TYAMLValueType::vtInteger:
      // Written anew from the number, not copied from the source's text.
      StoreScalar(key, TYAMLValueType::vtInteger, TYAMLValue::IntegerOf(*value).ToString(), tag);
      break;
    case TYAMLValueType::vtFloat:
      StoreScalar(key, TYAMLValueType::vtFloat, FloatToYAMLStr(value->AsFloat()), tag);
      break;
    case TYAMLValueType::vtString:
      StoreScalar(key, TYAMLValueType::vtString, value->AsString(), tag);
      break;
    default:
      // The remaining types, such as timestamps and collections, are not rebuilt: the source's
      // node itself is passed on, after the check that it does not contain this mapping.
      AddOrSetValue(key, value);
      break;
    }
  }
}

} // namespace Kavlo::YAML
