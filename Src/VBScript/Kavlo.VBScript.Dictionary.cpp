/*
 * Keeps the entries of a script dictionary in a list, in the order they were added, with a hash
 * index from each key's identity text to its list position. Script calls arrive at CallMember,
 * which checks the argument counts of most members and passes the work on. List and index must
 * change together: each entry has exactly one index record, under the identity its key has in the
 * current compare mode.
 */
#include "VBScript/Kavlo.VBScript.Dictionary.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "VBScript/Kavlo.VBScript.BuiltinSupport.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <bit>
#include <cstdio>
#include <new>
#include <vector>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

// DISPID_VALUE makes Item the default member, so a script can write d(key) without naming it.
enum class TMember : DISPID {
  Item = DISPID_VALUE,
  Add = 1,
  Count,
  Exists,
  Items,
  Keys,
  Remove,
  RemoveAll,
  Key,
  CompareMode,
  NewEnum = DISPID_NEWENUM,
};

constexpr TAutomationMember Members[] = {
  ScriptIndexedProperty("item", TMember::Item), ScriptMethod("add", TMember::Add),
  ScriptProperty("count", TMember::Count),      ScriptMethod("exists", TMember::Exists),
  ScriptMethod("items", TMember::Items),        ScriptMethod("keys", TMember::Keys),
  ScriptMethod("remove", TMember::Remove),      ScriptMethod("removeall", TMember::RemoveAll),
  ScriptIndexedProperty("key", TMember::Key),   ScriptProperty("comparemode", TMember::CompareMode),
  ScriptMethod("_newenum", TMember::NewEnum),
};
const TScriptMemberTable MemberTableOfDictionary("Scripting.Dictionary", Members);

} // namespace

TDictionary::~TDictionary()
{
  // The index holds iterators into FEntries, so it goes before the entries do.
  FIndex.clear();
  std::vector<Variant> values;
  // An exception leaving a destructor would end the program, so the one allocation is made and
  // caught here; the moves below then fit the reserved space.
  try {
    values.reserve(2 * FEntries.size());
  } catch (const std::bad_alloc&) {
    return; // No room for the queue: the entries go one level deeper.
  }
  for (TEntry& entry : FEntries) {
    values.push_back(std::move(entry.Key));
    values.push_back(std::move(entry.Item));
  }
  FEntries.clear();
  ReleaseNested(values);
}

const TScriptMemberTable& TDictionary::MemberTable() const
{
  return MemberTableOfDictionary;
}

// The first letter keeps the kinds apart, so the text "1" and the number 1 are different keys.
std::string TDictionary::Identity(const Variant& key) const
{
  if (key.IsArray())
    RaiseRuntimeError(reTypeMismatch);
  if (VarIsStr(key))
    return "s" + (FCompareMode == 0 ? *key.TextData() : Utf16ToUtf8(FoldCase16(ToText16(key))));
  if (IsObject(key)) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "o%p", static_cast<const void*>(key.AsInterface().get()));
    return buffer;
  }
  if (key.IsEmpty() || key.IsNull())
    return key.IsEmpty() ? "e" : "z";
  // All number kinds go through double, so an integer 1 and a double 1.0 are one key. Adding 0.0
  // turns -0.0 into 0.0, whose bits would otherwise differ.
  return "n" + std::to_string(std::bit_cast<std::uint64_t>(ToDouble(key) + 0.0));
}

TDictionary::TEntries::iterator TDictionary::Find(const Variant& key)
{
  const auto found = FIndex.find(Identity(key));
  return found == FIndex.end() ? FEntries.end() : found->second;
}

TDictionary::TEntries::iterator TDictionary::Add(const Variant& key, Variant item)
{
  const std::string identity = Identity(key);
  // Raised before anything changes, so a duplicate leaves the dictionary as it was.
  if (FIndex.count(identity))
    RaiseRuntimeError(reDuplicateKey);
  FEntries.push_back({key, std::move(item)});
  // Iterators of a std::list stay valid while other entries come and go, which lets the index keep
  // them.
  const auto entry = std::prev(FEntries.end());
  FIndex.emplace(identity, entry);
  return entry;
}

// Item(key): reading a missing key adds it with an Empty item; a put sets
// or adds.
Variant TDictionary::Item(std::span<Variant> args, TDispatchFlags flags)
{
  if (IsPut(flags)) {
    CheckArgCount(args, 2, 2);
    auto entry = Find(args[0]);
    if (entry == FEntries.end())
      Add(args[0], args[1]);
    else
      entry->Item = args[1];
    return Variant();
  }
  CheckArgCount(args, 1, 1);
  auto entry = Find(args[0]);
  if (entry == FEntries.end())
    entry = Add(args[0], Variant());
  return entry->Item;
}

// Key(old) = new: renames a key (32811 when old is missing, 457 when new
// is taken).
void TDictionary::RenameKey(std::span<Variant> args)
{
  CheckArgCount(args, 2, 2);
  const auto entry = Find(args[0]);
  if (entry == FEntries.end())
    RaiseRuntimeError(reElementNotFound);
  const std::string identity = Identity(args[1]);
  // The old key is still indexed here, so a new key with the same identity as the old one raises
  // 457 as well.
  if (FIndex.count(identity))
    RaiseRuntimeError(reDuplicateKey);
  // Only the index record is replaced; the entry stays in the list with its item and its place in
  // the order.
  FIndex.erase(Identity(args[0]));
  entry->Key = args[1];
  FIndex.emplace(identity, entry);
}

void TDictionary::Remove(const Variant& key)
{
  const auto entry = Find(key);
  if (entry == FEntries.end())
    RaiseRuntimeError(reElementNotFound);
  // The index record goes first, so it never refers to an erased entry.
  FIndex.erase(Identity(key));
  FEntries.erase(entry);
}

Variant TDictionary::Column(bool keys) const
{
  std::vector<Variant> values;
  values.reserve(FEntries.size());
  for (const TEntry& entry : FEntries)
    values.push_back(keys ? entry.Key : entry.Item);
  return Variant::Array(0, std::move(values));
}

// The enumerator walks its own list of keys, so a script may add or remove entries inside For Each
// without disturbing the loop.
Variant TDictionary::Enumerator()
{
  std::vector<Variant> keys;
  for (const TEntry& entry : FEntries)
    keys.push_back(entry.Key);
  return Variant(IInterfacePtr(std::make_shared<TSnapshotEnumerator>(std::move(keys))));
}

Variant TDictionary::CallMember(DISPID member, TDispatchFlags flags, std::span<Variant> args)
{
  switch (static_cast<TMember>(member)) {
  case TMember::Item:
    return Item(args, flags);
  case TMember::Add:
    CheckArgCount(args, 2, 2);
    Add(args[0], args[1]);
    return Variant();
  case TMember::Count:
    CheckArgCount(args, 0, 0);
    return Variant(static_cast<std::int32_t>(FEntries.size()));
  case TMember::Exists:
    CheckArgCount(args, 1, 1);
    return Variant(Find(args[0]) != FEntries.end());
  case TMember::Items:
  case TMember::Keys:
    CheckArgCount(args, 0, 0);
    return Column(static_cast<TMember>(member) == TMember::Keys);
  case TMember::Remove:
    CheckArgCount(args, 1, 1);
    Remove(args[0]);
    return Variant();
  case TMember::RemoveAll:
    CheckArgCount(args, 0, 0);
    FEntries.clear();
    FIndex.clear();
    return Variant();
  case TMember::Key:
    // Key can only be assigned; reading it raises an error.
    if (!IsPut(flags))
      RaiseRuntimeError(reNoSuchMember);
    RenameKey(args);
    return Variant();
  case TMember::CompareMode:
    if (!IsPut(flags))
      return Variant(FCompareMode);
    CheckArgCount(args, 1, 1);
    // Existing index records were built under the old mode and could no longer be found after a
    // change, so the mode is fixed once there are entries.
    if (!FEntries.empty())
      RaiseRuntimeError(reInvalidCall);
    FCompareMode = IntArg(args[0]);
    return Variant();
  case TMember::NewEnum:
    return Enumerator();
  default:
    RaiseRuntimeError(reNoSuchMember);
  }
}

} // namespace Kavlo::VBScript
