/*
 * Collects a class's script members and then numbers them for calls by number. Add fills the list
 * and its name index, and Seal, run once after the last Add, builds the tables that IDOfName,
 * MemberOf and ScriptValueReads answer from. Those tables hold pointers into the member vector, so
 * a later Add could move the members and leave the pointers dangling.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Members.h"

#include <algorithm>
#include <array>

namespace Kavlo {

using Platform::DISPID;
using Platform::TDispMemberKind;

namespace {

// The object-lifetime methods an instance wrapper never shows.
bool IsLifetimeMethod(std::string_view name)
{
  static constexpr std::array<std::string_view, 5> names{"AfterConstruction", "BeforeDestruction", "CleanupInstance",
                                                         "FreeInstance", "Free"};
  return std::ranges::find(names, name) != names.end();
}

bool IsTaken(const TMemberData& member, bool classWrapper)
{
  if (!member.Method)
    return true;
  if (member.Method->IsClassLevel())
    return classWrapper;
  // The declared name is tested rather than the alias, so a lifetime method stays hidden even when
  // published under another script name.
  return !IsLifetimeMethod(member.Method->Name);
}

} // namespace

TMemberData TMemberData::ForProperty(const TPropertyMeta& property, std::string alias)
{
  TMemberData member;
  member.Property = &property;
  member.Alias = std::move(alias);
  return member;
}

TMemberData TMemberData::ForMethod(const TMethodMeta& method, std::string alias, TMemberType memberType)
{
  TMemberData member;
  member.Method = &method;
  member.Alias = std::move(alias);
  member.MemberType = memberType;
  return member;
}

TMemberData TMemberData::ForIndexedProperty(std::string name, TIndexedPropertyAccessorPtr accessor)
{
  TMemberData member;
  member.Accessor = std::move(accessor);
  member.Alias = std::move(name);
  return member;
}

TDispMemberKind TMemberData::Kind() const
{
  if (Method)
    return TDispMemberKind::dmkMethod;
  return Property ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkIndexedProperty;
}

const std::vector<TParameterMeta>& TMemberData::CodeCompletionParams() const
{
  static const std::vector<TParameterMeta> none;
  if (CodeCompletion)
    return CodeCompletion->Parameters;
  return Method ? Method->Parameters : none;
}

bool TMemberList::Add(TMemberData member)
{
  if (FIndex.contains(member.Alias))
    return false;
  // Must precede the push: the current size is the position the member is about to take, and its
  // alias is still intact before the move.
  FIndex.emplace(member.Alias, FMembers.size());
  FMembers.push_back(std::move(member));
  return true;
}

const TMemberData* TMemberList::Find(std::string_view name) const
{
  const auto found = FIndex.find(name);
  return found == FIndex.end() ? nullptr : &FMembers[found->second];
}

void TMemberList::Seal(bool classWrapper)
{
  // Slot 0 is reserved for the default member, so NextID starts at 1. With property A, default
  // accessor D and procedure B in that order, A gets 1, D gets 0 and B gets 2.
  FByID.assign(1, nullptr);
  for (const TMemberData& member : FMembers) {
    // A skipped member uses up no number; Find still returns it, but IDOfName does not know it.
    if (!IsTaken(member, classWrapper))
      continue;
    DISPID id = NextID();
    // Only the first default accessor takes 0 and adds no slot; a second one is numbered like an
    // ordinary member.
    if (member.Accessor && member.Accessor->IsDefault() && !FByID[0])
      id = Platform::DISPID_VALUE;
    else
      FByID.push_back(nullptr);
    FByID[static_cast<std::size_t>(id)] = &member;
    FIDs.emplace(member.Alias, id);
  }
  FReads.resize(FByID.size());
  for (std::size_t id = 0; id < FByID.size(); ++id)
    if (FByID[id] && FByID[id]->Property)
      FReads[id] = FByID[id]->Property->ReadScriptValue;
}

DISPID TMemberList::IDOfName(std::string_view name) const
{
  const auto found = FIDs.find(name);
  return found == FIDs.end() ? Platform::DISPID_UNKNOWN : found->second;
}

} // namespace Kavlo
