/*
 * Hands a fixed list of variants to VBScript as a read-only object. CollectionMemberTable gives
 * each member name its number, and CallMember answers by that number, with IndexOf turning the key
 * of an Item call into a place in FItems. The contents are set in the constructor and not changed
 * afterwards, so calls may come in any order.
 */
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Collection.h"

#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"

#include <span>

namespace Kavlo {

using namespace Platform;

namespace {

enum class TCollectionMember : DISPID { Item = DISPID_VALUE, Count = 1, NewEnum = DISPID_NEWENUM };

constexpr TScriptMember CollectionMembers[] = {
  ScriptIndexedProperty("item", TCollectionMember::Item),
  ScriptProperty("count", TCollectionMember::Count),
  ScriptMethod("_newenum", TCollectionMember::NewEnum),
};
const TScriptMemberTable CollectionMemberTable("collection", CollectionMembers);

// A read-only collection: items by position or by name, Count, For Each.
class TCollection : public VBScript::TAutomationObject
{
public:
  TCollection(std::string typeName, std::vector<Variant> items, std::vector<std::string> names)
    : FTypeName(std::move(typeName)), FItems(std::move(items)), FNames(std::move(names))
  {}
  std::string TypeName() const override { return FTypeName; }

protected:
  const TScriptMemberTable& MemberTable() const override { return CollectionMemberTable; }

  Variant CallMember(DISPID member, TDispatchFlags flags, std::span<Variant> args) override
  {
    // Assignments are refused before the member is looked at, which keeps the items read-only.
    if (VBScript::IsPut(flags))
      VBScript::RaiseRuntimeError(VBScript::reNoSuchMember);
    switch (static_cast<TCollectionMember>(member)) {
    case TCollectionMember::NewEnum:
      return Variant(IInterfacePtr(std::make_shared<VBScript::TSnapshotEnumerator>(FItems)));
    case TCollectionMember::Count:
      VBScript::CheckArgCount(args, 0, 0);
      return Variant(static_cast<std::int32_t>(FItems.size()));
    // Item has the number DISPID_VALUE and shares its branch with any number that has no case of
    // its own.
    case TCollectionMember::Item:
    default:
      VBScript::CheckArgCount(args, 1, 1);
      return FItems[IndexOf(args[0])];
    }
  }

private:
  // Finds the place of a key by name or by position, not by both: once there are names, a number
  // is compared as text. With the names {"/"}, key "/" gives 0, while key 0 becomes "0" and raises
  // an error.
  std::size_t IndexOf(const Variant& key) const
  {
    if (!FNames.empty()) {
      const std::string name = VBScript::ToText(key);
      // Names compare exactly, case included, and the first of two equal names wins.
      for (std::size_t i = 0; i < FNames.size(); ++i)
        if (FNames[i] == name)
          return i;
    } else if (const std::int32_t index = VBScript::ToLong(key);
               index >= 0 && static_cast<std::size_t>(index) < FItems.size()) {
      return static_cast<std::size_t>(index);
    }
    // Reached when no name matched or the position is out of range: with 3 items, 2 is found while
    // 3 and -1 end here. The call must not return, as no value follows it.
    VBScript::RaiseRuntimeError(VBScript::reInvalidCall);
  }

  std::string FTypeName;
  std::vector<Variant> FItems;
  // Runs parallel to FItems: the name at i belongs to the item at i, so there must not be more
  // names than items. Empty for a collection found by position.
  std::vector<std::string> FNames;
};

} // namespace

IDispatchPtr NewVBScriptCollection(std::string typeName, std::vector<Variant> items, std::vector<std::string> names)
{
  return std::make_shared<TCollection>(std::move(typeName), std::move(items), std::move(names));
}

} // namespace Kavlo
