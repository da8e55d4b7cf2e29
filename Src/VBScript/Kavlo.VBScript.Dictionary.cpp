#include "VBScript/Kavlo.VBScript.Dictionary.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "VBScript/Kavlo.VBScript.BuiltinSupport.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <bit>
#include <cstdio>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

enum : DISPID {
  idItem = DISPID_VALUE,
  idAdd = 1,
  idCount,
  idExists,
  idItems,
  idKeys,
  idRemove,
  idRemoveAll,
  idKey,
  idCompareMode,
  idNewEnum = DISPID_NEWENUM,
};

constexpr TAutomationMember DictionaryMembers[] = {
  {"Item", idItem, TDispMemberKind::dmkProperty},      {"Add", idAdd, TDispMemberKind::dmkMethod},
  {"Count", idCount, TDispMemberKind::dmkProperty},    {"Exists", idExists, TDispMemberKind::dmkMethod},
  {"Items", idItems, TDispMemberKind::dmkMethod},      {"Keys", idKeys, TDispMemberKind::dmkMethod},
  {"Remove", idRemove, TDispMemberKind::dmkMethod},    {"RemoveAll", idRemoveAll, TDispMemberKind::dmkMethod},
  {"Key", idKey, TDispMemberKind::dmkProperty},        {"CompareMode", idCompareMode, TDispMemberKind::dmkProperty},
  {"_NewEnum", idNewEnum, TDispMemberKind::dmkMethod},
};

} // namespace

std::span<const TAutomationMember> TDictionary::Members() const
{
  return DictionaryMembers;
}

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
  if (FIndex.count(identity))
    RaiseRuntimeError(reDuplicateKey);
  FEntries.push_back({key, std::move(item)});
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
  if (FIndex.count(identity))
    RaiseRuntimeError(reDuplicateKey);
  FIndex.erase(Identity(args[0]));
  entry->Key = args[1];
  FIndex.emplace(identity, entry);
}

void TDictionary::Remove(const Variant& key)
{
  const auto entry = Find(key);
  if (entry == FEntries.end())
    RaiseRuntimeError(reElementNotFound);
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

Variant TDictionary::Enumerator()
{
  std::vector<Variant> keys;
  for (const TEntry& entry : FEntries)
    keys.push_back(entry.Key);
  return Variant(IInterfacePtr(std::make_shared<TSnapshotEnumerator>(std::move(keys))));
}

Variant TDictionary::CallMember(DISPID member, TDispatchFlags flags, std::span<Variant> args)
{
  switch (member) {
  case idItem:
    return Item(args, flags);
  case idAdd:
    CheckArgCount(args, 2, 2);
    Add(args[0], args[1]);
    return Variant();
  case idCount:
    CheckArgCount(args, 0, 0);
    return Variant(static_cast<std::int32_t>(FEntries.size()));
  case idExists:
    CheckArgCount(args, 1, 1);
    return Variant(Find(args[0]) != FEntries.end());
  case idItems:
  case idKeys:
    CheckArgCount(args, 0, 0);
    return Column(member == idKeys);
  case idRemove:
    CheckArgCount(args, 1, 1);
    Remove(args[0]);
    return Variant();
  case idRemoveAll:
    CheckArgCount(args, 0, 0);
    FEntries.clear();
    FIndex.clear();
    return Variant();
  case idKey:
    if (!IsPut(flags))
      RaiseRuntimeError(reNoSuchMember);
    RenameKey(args);
    return Variant();
  case idCompareMode:
    if (!IsPut(flags))
      return Variant(FCompareMode);
    CheckArgCount(args, 1, 1);
    if (!FEntries.empty())
      RaiseRuntimeError(reInvalidCall);
    FCompareMode = IntArg(args[0]);
    return Variant();
  case idNewEnum:
    return Enumerator();
  default:
    RaiseRuntimeError(reNoSuchMember);
  }
}

} // namespace Kavlo::VBScript
