#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"

#include <list>
#include <string>
#include <unordered_map>

// Scripting.Dictionary: items under unique keys, kept in the order they
// were added. Keys compare as texts (binary or ignoring case, by
// CompareMode), numbers (by value) or objects (by identity). For Each walks
// the keys. Used by one thread at a time, like the engine that calls it.
namespace Kavlo::VBScript {

class KAVLO_API TDictionary : public TAutomationObject
{
public:
  // Lets go of its keys and items without recursion, however long a chain
  // of dictionaries holding dictionaries (see ReleaseNested).
  ~TDictionary() override;

  // TAutomationObject, documented there. The members raise the language's
  // runtime errors (457 for a key added twice, 32811 for a missing one).
  std::string TypeName() const override { return "Dictionary"; }

protected:
  const Platform::TScriptMemberTable& MemberTable() const override;
  Platform::Variant CallMember(Platform::DISPID member, Platform::TDispatchFlags flags,
                               std::span<Platform::Variant> args) override;

private:
  struct TEntry
  {
    Platform::Variant Key;
    Platform::Variant Item;
  };
  using TEntries = std::list<TEntry>;

  // The identity of a key under the compare mode (13 for arrays).
  std::string Identity(const Platform::Variant& key) const;
  TEntries::iterator Find(const Platform::Variant& key);
  TEntries::iterator Add(const Platform::Variant& key, Platform::Variant item);
  Platform::Variant Item(std::span<Platform::Variant> args, Platform::TDispatchFlags flags);
  void RenameKey(std::span<Platform::Variant> args);
  void Remove(const Platform::Variant& key);
  Platform::Variant Column(bool keys) const;
  Platform::Variant Enumerator();

  TEntries FEntries;
  std::unordered_map<std::string, TEntries::iterator> FIndex;
  std::int32_t FCompareMode = 0;
};

} // namespace Kavlo::VBScript
