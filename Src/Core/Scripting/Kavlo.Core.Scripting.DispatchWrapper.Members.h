#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kavlo::Platform {
class Variant;
}

// What scripts see of a class: its script-visible members under their
// script names, numbered for late-bound calls.
namespace Kavlo {

// Which members a class level shows when its own declarations say nothing.
struct TMemberListFilter
{
  TMemberVisibilities Methods;
  TMemberVisibilities Properties{TMemberVisibility::mvPublished};
};

// How a script calls a method: as declared, or as a script routine that
// receives the whole argument array (a procedure or a function).
enum class TMemberType { mtRttiMember, mtScriptProc, mtScriptFunc };

// One member scripts see: a declared property, a declared method, or an
// indexed property served by an accessor, under its script name.
struct TMemberData
{
  const TPropertyMeta* Property = nullptr;
  const TMethodMeta* Method = nullptr;
  TIndexedPropertyAccessorPtr Accessor;
  std::string Alias;
  TMemberType MemberType = TMemberType::mtRttiMember;
  // A method whose parameters editors list instead of the member's own.
  const TMethodMeta* CodeCompletion = nullptr;

  static TMemberData ForProperty(const TPropertyMeta& property, std::string alias);
  static TMemberData ForMethod(const TMethodMeta& method, std::string alias,
                               TMemberType memberType = TMemberType::mtRttiMember);
  static TMemberData ForIndexedProperty(std::string name, TIndexedPropertyAccessorPtr accessor);

  Platform::TDispMemberKind Kind() const;
  // The parameters editors list for the member.
  const std::vector<TParameterMeta>& CodeCompletionParams() const;
};

// The script-visible members of a class in the order they were collected,
// keyed by script name without regard to case. Once sealed, the list is
// numbered and never changes, so wrappers of any thread share it.
class TMemberList
{
public:
  TMemberList() = default;
  TMemberList(const TMemberList&) = delete;
  TMemberList& operator=(const TMemberList&) = delete;

  // Adds unless the script name is taken; true when added. Before Seal only.
  bool Add(TMemberData member);
  bool Contains(std::string_view name) const { return FIndex.contains(name); }
  const TMemberData* Find(std::string_view name) const;
  const std::vector<TMemberData>& Members() const { return FMembers; }

  // Numbers the members: the first default indexed property gets 0, every
  // other member taken the next number from 1 in list order. Methods are
  // taken by kind: procedures and functions (but never the destruction
  // methods named "Free" and alike) for an instance wrapper, constructors
  // and class methods for a class wrapper.
  void Seal(bool classWrapper);
  // The number of the member of that name; -1 when none.
  Platform::DISPID IDOfName(std::string_view name) const;
  // The member with that number; nullptr when none.
  const TMemberData* MemberOf(Platform::DISPID id) const
  {
    return id >= 0 && static_cast<std::size_t>(id) < FByID.size() ? FByID[static_cast<std::size_t>(id)] : nullptr;
  }
  // The first number after the members.
  Platform::DISPID NextID() const { return static_cast<Platform::DISPID>(FByID.size()); }
  // The properties' typed reads by number, empty for the other members:
  // one look-up from a number to the read.
  std::span<const TScriptValueRead> ScriptValueReads() const { return FReads; }

private:
  std::vector<TMemberData> FMembers;
  std::unordered_map<std::string, std::size_t, Platform::TNameHash, Platform::TNameEqual> FIndex;
  std::vector<const TMemberData*> FByID; // by number; 0 is the default member or nullptr
  std::vector<TScriptValueRead> FReads;  // by number
  std::unordered_map<std::string, Platform::DISPID, Platform::TNameHash, Platform::TNameEqual> FIDs;
};

using TMemberListPtr = std::shared_ptr<const TMemberList>;

} // namespace Kavlo
