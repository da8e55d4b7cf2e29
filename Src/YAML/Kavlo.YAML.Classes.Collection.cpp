/*
 * Stores the items of YAML sequences and sets, turns native values into YAML text and back, and
 * gives collections their comment lines and path queries. An item is a TYAMLMember: either a node,
 * or a scalar's type and text that gets a node when one is asked for. Typed setters meet in
 * SetScalar or SetCollection and end in Replace; typed adders meet in AddScalar or AddCollection
 * and end in the virtual AddValue, where a set filters out duplicates. Nodes that leave are
 * unlinked from their parent first, and destructors release them through ReleaseNode, so the depth
 * of a tree does not matter to the stack.
 */
#include "YAML/Kavlo.YAML.Classes.Collection.h"

#include "Platform/Kavlo.Platform.StringList.h"
#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.Numbers.h"
#include "YAML/Kavlo.YAML.Path.h"
#include "YAML/Kavlo.YAML.Utils.h"

#include <new>

namespace Kavlo::YAML {

std::string BoolToYAMLStr(bool value)
{
  return value ? "true" : "false";
}

namespace {

// The collections whose release waits on this thread. The last reference to
// a collection going lets go of its children from inside its destructor, so
// a deep tree would nest those calls as deep as it is; instead the outermost
// release takes such children over and lets go of them one after another,
// and freeing a tree of any depth takes the same room on the stack.
thread_local std::vector<IYAMLValuePtr>* PendingReleases = nullptr;

// Takes one of two roads, by whether a release is already under way on this thread. For A holding
// B holding C, the outermost call resets A; A's destructor comes back here with B, which is parked
// in pending instead of destroyed. Once A is gone the loop resets B, whose destructor parks C, and
// so on, never more than one collection deep.
void ReleaseNode(IYAMLValuePtr& node) noexcept
{
  if (PendingReleases) {
    // Only a collection held here alone would let go of children in turn.
    if (node.use_count() == 1 && TYAMLValue::IsCollection(node->GetValueType())) {
      // A push_back that cannot grow leaves node as it was, so the reset below still has it to
      // release. The catch is also needed because an exception leaving this noexcept function
      // would end the program.
      try {
        PendingReleases->push_back(std::move(node));
        return;
      } catch (const std::bad_alloc&) {
        // Released at once below, one level deeper.
      }
    }
    node.reset();
    return;
  }
  std::vector<IYAMLValuePtr> pending;
  PendingReleases = &pending;
  node.reset();
  // Each reset may park more nodes, so the loop goes on until none are left. The node is moved out
  // and popped before its release because those pushes can reallocate the vector.
  while (!pending.empty()) {
    IYAMLValuePtr next = std::move(pending.back());
    pending.pop_back();
    next.reset();
  }
  // Must be cleared before pending goes out of scope, else the next release on this thread would
  // push into a dead vector.
  PendingReleases = nullptr;
}

} // namespace

// TYAMLCollection

TYAMLCollection::TYAMLCollection(TYAMLValue* parent, TYAMLValueType valueType, std::string&& rawValue,
                                 std::string_view tag)
  : TYAMLValue(parent, valueType, std::move(rawValue), tag)
{}

TYAMLCollection::TYAMLCollection(TYAMLValue* parent, TYAMLValueType valueType, std::string&& rawValue,
                                 const IYAMLTagInfoPtr& tagInfo)
  : TYAMLValue(parent, valueType, std::move(rawValue), tagInfo)
{}

// Defined here, where TStringList is complete, as FComments needs to delete it.
TYAMLCollection::~TYAMLCollection() = default;

bool TYAMLCollection::GetHasComments() const
{
  // The list can exist and be empty, since merely calling GetComments creates it.
  return FComments && FComments->Count() > 0;
}

Platform::TStringList& TYAMLCollection::GetComments()
{
  if (!FComments)
    FComments = std::make_unique<Platform::TStringList>();
  return *FComments;
}

void TYAMLCollection::SetComments(const Platform::TStringList* strings)
{
  if (!strings) {
    FComments.reset();
    return;
  }
  Platform::TStringList& comments = GetComments();
  // Given the collection's own list, the Clear below would empty the source before it is copied.
  if (&comments == strings)
    return;
  comments.Clear();
  for (int i = 0; i < strings->Count(); ++i)
    comments.Add(strings->Strings(i));
}

void TYAMLCollection::AddComment(const std::string& text)
{
  GetComments().Add(text);
}

void TYAMLCollection::ClearComments()
{
  FComments.reset();
}

// A scalar kept as text has no node, so incoming is null and the old node is unlinked:
// SetString(0, "x") over a mapping cuts the mapping loose. Putting back the very node that is
// already there skips Unlink, since that node stays a child.
void TYAMLCollection::Replace(TYAMLMember& held, TYAMLMember value) const
{
  if (IYAMLValuePtr* node = held.HeldNode()) {
    const IYAMLValuePtr* incoming = value.HeldNode();
    if (!incoming || *incoming != *node)
      Unlink(*node);
  }
  held = std::move(value);
}

// Unlinks before releasing because others may still hold the node, and its parent link would
// outlive this collection. The member is left with an empty pointer, so a second call on it does
// nothing.
void TYAMLCollection::LetGo(TYAMLMember& member) const
{
  if (IYAMLValuePtr* node = member.HeldNode(); node && *node) {
    Unlink(*node);
    ReleaseNode(*node);
  }
}

IYAMLSequencePtr TYAMLCollection::Query(const std::string& path)
{
  return TYAMLPathProcessor::Query(SelfPtr(), path);
}

bool TYAMLCollection::QuerySingle(const std::string& path, IYAMLValuePtr& match)
{
  // Emptied first, so that a node from an earlier query is not mistaken for a match.
  match.reset();
  return TYAMLPathProcessor::QuerySingle(SelfPtr(), path, match);
}

// TYAMLSequence

TYAMLSequence::TYAMLSequence(TYAMLValue* parent, std::string_view tag)
  : TYAMLSequence(parent, TYAMLValueType::vtSequence, tag)
{}

TYAMLSequence::TYAMLSequence(TYAMLValue* parent, const IYAMLTagInfoPtr& tagInfo)
  : TYAMLSequence(parent, TYAMLValueType::vtSequence, tagInfo)
{}

TYAMLSequence::TYAMLSequence(TYAMLValue* parent, TYAMLValueType valueType, std::string_view tag)
  : TYAMLCollection(parent, valueType, std::string(), tag)
{}

TYAMLSequence::TYAMLSequence(TYAMLValue* parent, TYAMLValueType valueType, const IYAMLTagInfoPtr& tagInfo)
  : TYAMLCollection(parent, valueType, std::string(), tagInfo)
{}

// Throws for every key: a sequence has positions only.
IYAMLValuePtr TYAMLSequence::GetValue(const std::string&)
{
  throw Exception("Cannot access Values on sequence type. Use Nodes[index] instead.");
}

// Lets go of the items by hand; left to the vector's own destructor, nested collections would be
// destroyed inside one another.
TYAMLSequence::~TYAMLSequence()
{
  for (TYAMLMember& item : FItems)
    LetGo(item);
}

void TYAMLSequence::Clear()
{
  // LetGo only empties the members that hold nodes; the clear below then removes all members,
  // those held as text included.
  for (TYAMLMember& item : FItems)
    LetGo(item);
  FItems.clear();
  ClearComments();
}

// Scalars held as text are passed over and get no node for it, so there can be fewer visits than
// GetCount tells.
void TYAMLSequence::VisitChildNodes(const std::function<void(const IYAMLValuePtr&)>& visit) const
{
  for (const TYAMLMember& item : FItems)
    if (const IYAMLValuePtr* node = item.HeldNode())
      visit(*node);
}

IYAMLSequencePtr TYAMLSequence::AsSequence()
{
  if (!IsSequence())
    return TYAMLValue::AsSequence();
  // The pointer shares ownership with SelfPtr but points at this, so it keeps the sequence alive
  // without a cast.
  return IYAMLSequencePtr(SelfPtr(), this);
}

// Lenient where the typed getters are strict: with 3 items, GetItem(3) returns a loose null, while
// GetString(3) throws from CheckIndex.
IYAMLValuePtr TYAMLSequence::GetItem(int index)
{
  if (index < 0 || index >= GetCount())
    return MakeLooseNull();
  return FItems[static_cast<std::size_t>(index)].Node(this);
}

void TYAMLSequence::CheckIndex(int index) const
{
  if (index < 0 || index >= GetCount())
    throw Platform::EArgumentOutOfRangeException("Index > " + std::to_string(GetCount()));
}

// Use the reference at once: it leads into the item, so replacing the item or growing FItems can
// end it.
const IYAMLValuePtr& TYAMLSequence::ItemNode(int index)
{
  CheckIndex(index);
  return FItems[static_cast<std::size_t>(index)].Node(this);
}

std::string TYAMLSequence::GetString(int index)
{
  return ItemNode(index)->AsString();
}

std::int32_t TYAMLSequence::GetInt(int index)
{
  return TYAMLValue::IntegerOf(*ItemNode(index)).ToInt32();
}

std::int64_t TYAMLSequence::GetLong(int index)
{
  return ItemNode(index)->AsInteger();
}

// Goes by IntegerOf, since values from 9223372036854775808 up do not fit the signed 64 bits that
// GetLong returns.
std::uint64_t TYAMLSequence::GetULong(int index)
{
  return TYAMLValue::IntegerOf(*ItemNode(index)).ToUInt64();
}

double TYAMLSequence::GetFloat(int index)
{
  return ItemNode(index)->AsFloat();
}

TCurrency TYAMLSequence::GetCurrency(int index)
{
  return ItemNode(index)->AsCurrency();
}

TDateTime TYAMLSequence::GetDateTime(int index)
{
  return ItemNode(index)->AsLocalDateTime();
}

TDateTime TYAMLSequence::GetUtcDateTime(int index)
{
  return ItemNode(index)->AsUTCDateTime();
}

bool TYAMLSequence::GetBool(int index)
{
  return ItemNode(index)->AsBoolean();
}

IYAMLSequencePtr TYAMLSequence::GetArray(int index)
{
  return ItemNode(index)->AsSequence();
}

IYAMLMappingPtr TYAMLSequence::GetObj(int index)
{
  return ItemNode(index)->AsMapping();
}

// The item becomes plain text with a type and has no node until one is asked for. The index must
// already exist; setters never append.
void TYAMLSequence::SetScalar(int index, TYAMLValueType valueType, std::string raw)
{
  CheckIndex(index);
  Replace(FItems[static_cast<std::size_t>(index)], TYAMLMember(valueType, std::move(raw)));
}

void TYAMLSequence::SetCollection(int index, const IYAMLValuePtr& value)
{
  CheckIndex(index);
  if (!value)
    throw Platform::EArgumentNilException("Argument must not be nil: Value");
  // A sequence placed somewhere inside itself would form a ring of shared pointers that is never
  // freed. The checks come before Replace, so a refused value leaves the old item in place.
  CheckNotContained(value, this);
  Replace(FItems[static_cast<std::size_t>(index)], value);
}

void TYAMLSequence::SetString(int index, const std::string& value)
{
  SetScalar(index, TYAMLValueType::vtString, value);
}

void TYAMLSequence::SetInt(int index, std::int32_t value)
{
  SetLong(index, value);
}

void TYAMLSequence::SetLong(int index, std::int64_t value)
{
  SetScalar(index, TYAMLValueType::vtInteger, std::to_string(value));
}

void TYAMLSequence::SetULong(int index, std::uint64_t value)
{
  SetScalar(index, TYAMLValueType::vtInteger, std::to_string(value));
}

void TYAMLSequence::SetFloat(int index, double value)
{
  SetScalar(index, TYAMLValueType::vtFloat, FloatToYAMLStr(value));
}

// There is no currency type in the tree: the amount is stored as a float, and only its text is
// made differently.
void TYAMLSequence::SetCurrency(int index, TCurrency value)
{
  SetScalar(index, TYAMLValueType::vtFloat, CurrToYAMLStr(value));
}

// Takes value as local time, SetUtcDateTime as UTC; the difference lives only in the text, as both
// store a timestamp.
void TYAMLSequence::SetDateTime(int index, TDateTime value)
{
  SetScalar(index, TYAMLValueType::vtTimestamp, TYAMLDateUtils::LocalDateToISO8601Str(value));
}

void TYAMLSequence::SetUtcDateTime(int index, TDateTime value)
{
  SetScalar(index, TYAMLValueType::vtTimestamp, TYAMLDateUtils::UTCDateToISO8601Str(value));
}

void TYAMLSequence::SetBool(int index, bool value)
{
  SetScalar(index, TYAMLValueType::vtBoolean, BoolToYAMLStr(value));
}

void TYAMLSequence::SetArray(int index, const IYAMLSequencePtr& value)
{
  SetCollection(index, value);
}

void TYAMLSequence::SetObject(int index, const IYAMLMappingPtr& value)
{
  SetCollection(index, value);
}

// Makes the checks that AddChild leaves out, so outside callers come in here and only a reader
// that builds new nodes may skip to AddChild.
void TYAMLSequence::AddValue(const IYAMLValuePtr& value)
{
  if (!value)
    throw Platform::EArgumentNilException("cannot add nil to sequence");
  CheckNotContained(value, this);
  AddChild(TYAMLMember(value));
}

void TYAMLSequence::AddChild(TYAMLMember&& value)
{
  FItems.push_back(std::move(value));
}

// Room is made once for the batch: with 100 items in a full vector and 32 to add, it grows to 200,
// not 132. AddChild is virtual, so a set still drops duplicates here, and may then keep spare
// room.
void TYAMLSequence::AddChildren(std::span<TYAMLMember> values)
{
  MakeRoomFor(FItems, values.size());
  for (TYAMLMember& value : values)
    AddChild(std::move(value));
}

// The node is made with this as its parent and then goes through the virtual AddValue. In a set
// that already holds the text, the node returned is therefore not an item: adding "a" and then "A"
// gives back two nodes, but GetCount stays 1.
template <class Tag>
IYAMLValuePtr TYAMLSequence::AddScalar(TYAMLValueType valueType, std::string raw, const Tag& tag)
{
  IYAMLValuePtr value = std::make_shared<TYAMLValue>(this, valueType, std::move(raw), tag);
  AddValue(value);
  return value;
}

// Built by make_shared because a collection finds its own pointer through weak_from_this, which
// needs a shared owner. As in AddScalar, a set may decline to store what is returned.
template <class Collection, class Tag>
std::shared_ptr<Collection> TYAMLSequence::AddCollection(const Tag& tag)
{
  auto collection = std::make_shared<Collection>(this, tag);
  AddValue(collection);
  return collection;
}

IYAMLValuePtr TYAMLSequence::AddValue(bool item, const std::string& tag)
{
  return AddScalar(TYAMLValueType::vtBoolean, BoolToYAMLStr(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(bool item, const IYAMLTagInfoPtr& tag)
{
  return AddScalar(TYAMLValueType::vtBoolean, BoolToYAMLStr(item), tag);
}

// Integers are kept as decimal text, so their width is not recorded: 7 given as int32 or as uint64
// becomes the same vtInteger item "7".
IYAMLValuePtr TYAMLSequence::AddValue(std::int32_t item, const std::string& tag)
{
  return AddScalar(TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(std::int32_t item, const IYAMLTagInfoPtr& tag)
{
  return AddScalar(TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(std::uint32_t item, const std::string& tag)
{
  return AddScalar(TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(std::uint32_t item, const IYAMLTagInfoPtr& tag)
{
  return AddScalar(TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(std::int64_t item, const std::string& tag)
{
  return AddScalar(TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(std::int64_t item, const IYAMLTagInfoPtr& tag)
{
  return AddScalar(TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(std::uint64_t item, const std::string& tag)
{
  return AddScalar(TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(std::uint64_t item, const IYAMLTagInfoPtr& tag)
{
  return AddScalar(TYAMLValueType::vtInteger, std::to_string(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(float item, const std::string& tag)
{
  return AddScalar(TYAMLValueType::vtFloat, FloatToYAMLStr(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(float item, const IYAMLTagInfoPtr& tag)
{
  return AddScalar(TYAMLValueType::vtFloat, FloatToYAMLStr(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(double item, const std::string& tag)
{
  return AddScalar(TYAMLValueType::vtFloat, FloatToYAMLStr(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(double item, const IYAMLTagInfoPtr& tag)
{
  return AddScalar(TYAMLValueType::vtFloat, FloatToYAMLStr(item), tag);
}

IYAMLValuePtr TYAMLSequence::AddCurrencyValue(TCurrency value, const std::string& tag)
{
  return AddScalar(TYAMLValueType::vtFloat, CurrToYAMLStr(value), tag);
}

IYAMLValuePtr TYAMLSequence::AddCurrencyValue(TCurrency value, const IYAMLTagInfoPtr& tag)
{
  return AddScalar(TYAMLValueType::vtFloat, CurrToYAMLStr(value), tag);
}

// The type is fixed as a string whatever the text looks like, so "true" or "12" added here does
// not become a boolean or a number.
IYAMLValuePtr TYAMLSequence::AddValue(const std::string& text, const std::string& tag)
{
  return AddScalar(TYAMLValueType::vtString, text, tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(const std::string& text, const IYAMLTagInfoPtr& tag)
{
  return AddScalar(TYAMLValueType::vtString, text, tag);
}

// isUTC only chooses how the text is written; the item itself does not remember the flag.
IYAMLValuePtr TYAMLSequence::AddValue(TDateTime value, bool isUTC, const std::string& tag)
{
  return AddScalar(TYAMLValueType::vtTimestamp,
                   isUTC ? TYAMLDateUtils::UTCDateToISO8601Str(value) : TYAMLDateUtils::LocalDateToISO8601Str(value),
                   tag);
}

IYAMLValuePtr TYAMLSequence::AddValue(TDateTime value, bool isUTC, const IYAMLTagInfoPtr& tag)
{
  return AddScalar(TYAMLValueType::vtTimestamp,
                   isUTC ? TYAMLDateUtils::UTCDateToISO8601Str(value) : TYAMLDateUtils::LocalDateToISO8601Str(value),
                   tag);
}

IYAMLMappingPtr TYAMLSequence::AddMapping(const std::string& tag)
{
  return AddCollection<TYAMLMapping>(tag);
}

IYAMLMappingPtr TYAMLSequence::AddMapping(const IYAMLTagInfoPtr& tag)
{
  return AddCollection<TYAMLMapping>(tag);
}

IYAMLSequencePtr TYAMLSequence::AddSequence(const std::string& tag)
{
  return AddCollection<TYAMLSequence>(tag);
}

IYAMLSequencePtr TYAMLSequence::AddSequence(const IYAMLTagInfoPtr& tag)
{
  return AddCollection<TYAMLSequence>(tag);
}

IYAMLSetPtr TYAMLSequence::AddSet(const std::string& tag)
{
  return AddCollection<TYAMLSet>(tag);
}

IYAMLSetPtr TYAMLSequence::AddSet(const IYAMLTagInfoPtr& tag)
{
  return AddCollection<TYAMLSet>(tag);
}

// TYAMLSet

TYAMLSet::TYAMLSet(TYAMLValue* parent, std::string_view tag) : TYAMLSequence(parent, TYAMLValueType::vtSet, tag) {}

TYAMLSet::TYAMLSet(TYAMLValue* parent, const IYAMLTagInfoPtr& tagInfo)
  : TYAMLSequence(parent, TYAMLValueType::vtSet, tagInfo)
{}

// The text goes into FValues first, and whether it was new decides the rest. Collections share the
// empty text, so of two mappings added this way only the first is stored.
void TYAMLSet::AddValue(const IYAMLValuePtr& value)
{
  if (!value)
    return;
  CheckNotContained(value, this);
  // Calls the sequence's AddChild by name: the set's own would look the text up again, find it
  // just inserted and drop the value. A refused node is loosened, since it may have been made with
  // this set as its parent.
  if (FValues.insert(value->AsString()).second)
    TYAMLSequence::AddChild(TYAMLMember(value));
  else
    Loosen(value);
}

void TYAMLSet::AddChild(TYAMLMember&& value)
{
  // Read items: scalars are unique by their text; collections and nulls have
  // none to compare and are all kept.
  const IYAMLValuePtr node = value.Node(this);
  // The order of the tests matters: collections and nulls are accepted before insert is reached,
  // so they leave nothing in FValues. Reading a, A, null, null keeps a and both nulls.
  if (!node->IsScalar() || node->IsNull() || FValues.insert(node->AsString()).second)
    TYAMLSequence::AddChild(std::move(value));
  else
    Loosen(node);
}

void TYAMLSet::Clear()
{
  TYAMLSequence::Clear();
  // Without this, texts held before the Clear would still be refused afterwards.
  FValues.clear();
}

IYAMLSetPtr TYAMLSet::AsSet()
{
  if (!IsSet())
    return TYAMLValue::AsSet();
  return IYAMLSetPtr(SelfPtr(), this);
}

} // namespace Kavlo::YAML
