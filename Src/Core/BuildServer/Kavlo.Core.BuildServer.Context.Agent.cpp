/*
 * Turns the agent properties and variables of a build-server context from XML into objects that
 * C++ callers read through interfaces and scripts read through dispatch IDs. The two factory
 * functions at the end make empty lists, which LoadFromElement then fills with one item per
 * matching element. Each item copies its fields out of its element and gives its name to the index
 * of its list, so later lookups by name do not touch the XML. For scripts, a member table turns a
 * name into an ID, and the invoke methods turn that ID into a value.
 */
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Agent.h"

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Node.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <unordered_map>

namespace Kavlo {

using namespace Platform;

namespace {

// Changes text in place. The search resumes behind the inserted replacement, so inserted text is
// not scanned again. The token must not be empty: find would match it at every position and the
// loop would not end.
void ReplaceAll(std::string& text, std::string_view token, std::string_view replacement)
{
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + replacement.size()))
    text.replace(at, token.size(), replacement);
}

// A list whose items are also found by name (without regard to case); of
// two items of one name the later is found.
template <class IItem, class TItem>
class TNamedList : public TPontivarContextList<IItem, TItem>
{
public:
  using TPontivarContextList<IItem, TItem>::TPontivarContextList;

  std::shared_ptr<IItem> ItemNamed(const std::string& name) const
  {
    const auto found = FIndex.find(name);
    return found == FIndex.end() ? nullptr : this->ItemAt(found->second);
  }

protected:
  // Appends the items and indexes them by position. The count is taken before loading because
  // positions go on from the items already there: with 2 items in the list, 3 new ones get 2, 3
  // and 4. Assigning through the index operator overwrites an earlier entry, which is what makes
  // the later of two equal names win.
  void LoadNamedItems(const TXmlNode& element, std::string_view itemName)
  {
    const int first = this->ItemCount();
    const auto added = this->LoadItems(element, itemName);
    for (std::size_t i = 0; i < added.size(); ++i)
      FIndex[added[i]->NameForIndex()] = first + static_cast<int>(i);
  }
  // The position of the item of that name; -1 when there is none.
  int PositionOf(const std::string& name) const
  {
    const auto found = FIndex.find(name);
    return found == FIndex.end() ? -1 : found->second;
  }

private:
  // Holds positions, not pointers, so an entry is right only while the items keep their order.
  // TNameHash must give equal hashes for names that TNameEqual takes as equal, or lookups would
  // miss.
  std::unordered_map<std::string, int, TNameHash, TNameEqual> FIndex;
};

enum class TAgentPropertyMember : DISPID {
  PropertyName = 201,
  Namespace = 202,
  Value = 203,
  IsUserSupplied = 204,
};

// A new script member needs an enum value, an entry here and a case in InvokeMethodOrGet; without
// the case its name resolves but the call returns false.
constexpr TScriptMember AgentPropertyMembers[] = {
  ScriptProperty("propertyname", TAgentPropertyMember::PropertyName),
  ScriptProperty("namespace", TAgentPropertyMember::Namespace),
  ScriptProperty("value", TAgentPropertyMember::Value),
  ScriptProperty("isusersupplied", TAgentPropertyMember::IsUserSupplied),
};
const TScriptMemberTable AgentPropertyMemberTable("build-server context AgentProperty", AgentPropertyMembers);

class TZBPontivarContextAgentProperty : public TFPontivarContextBase, public IPontivarContextAgentProperty
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

  // Without an element the fields stay as they are. The name, namespace and flag are read from
  // child elements, the value from the text of the element itself.
  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    FPropertyName = ChildText(element, "name");
    FNamespace = ChildText(element, "namespace");
    FIsUserSupplied = ChildBoolean(element, "is-user-supplied");
    FValue = OwnText(element);
    return true;
  }
  std::string GetPropertyName() override { return FPropertyName; }
  std::string GetNamespace() override { return FNamespace; }
  std::string GetValue() override { return FValue; }
  bool GetIsUserSupplied() override { return FIsUserSupplied; }
  // TNamedList reads this key once the item is loaded; an item type without this method does not
  // compile there.
  const std::string& NameForIndex() const { return FPropertyName; }

  // An ID outside the enum reaches the default case, which returns false and leaves result
  // untouched. Parameters are ignored.
  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (static_cast<TAgentPropertyMember>(dispID)) {
    case TAgentPropertyMember::PropertyName:
      result = Variant(FPropertyName);
      return true;
    case TAgentPropertyMember::Namespace:
      result = Variant(FNamespace);
      return true;
    case TAgentPropertyMember::Value:
      result = Variant(FValue);
      return true;
    case TAgentPropertyMember::IsUserSupplied:
      result = Variant(FIsUserSupplied);
      return true;
    default:
      return false;
    }
  }

protected:
  const TScriptMemberTable& MemberTable() const override { return AgentPropertyMemberTable; }

private:
  std::string FPropertyName, FNamespace, FValue;
  bool FIsUserSupplied = false;
};

class TZBPontivarContextAgentProperties
  : public TNamedList<IPontivarContextAgentProperty, TZBPontivarContextAgentProperty>,
    public IPontivarContextAgentProperties
{
public:
  using TNamedList::TNamedList;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    LoadNamedItems(element, "agent-property");
    return true;
  }
  int GetCount() override { return ItemCount(); }
  IPontivarContextAgentPropertyPtr GetAgentProperty(int index) override { return ItemAt(index); }
  IPontivarContextAgentPropertyPtr GetAgentPropertyByName(const std::string& name) override { return ItemNamed(name); }

  // Scripts also name a property as a member of the list.
  DISPID GetIDOfName(const std::string& name) override
  {
    // The list's own members are looked up first, so a property with the same name as one of them
    // is not reachable by this route, only by index or GetAgentPropertyByName.
    const DISPID id = TNamedList::GetIDOfName(name);
    if (id != DISPID_UNKNOWN)
      return id;
    const int position = PositionOf(name);
    // The ID carries the position: the third property, at position 2, gets ContextFirstItemID + 2.
    return position < 0 ? DISPID_UNKNOWN : ContextFirstItemID + position;
  }
};

enum class TVariableMember : DISPID {
  Name = 201,
  Value = 202,
};

constexpr TScriptMember VariableMembers[] = {
  ScriptProperty("name", TVariableMember::Name),
  ScriptProperty("value", TVariableMember::Value),
};
const TScriptMemberTable VariableMemberTable("build-server context Variable", VariableMembers);

class TZBPontivarContextVariable : public TFPontivarContextBase, public IPontivarContextVariable
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    // Only a missing attribute raises; an empty name is accepted. The check comes before either
    // field is set.
    const std::optional<std::string> name = element.GetAttribute("name");
    if (!name)
      throw EArgumentOutOfRangeException("name attribute missing from variable");
    FName = *name;
    // Decoded once here, so GetValue and scripts both see the plain text.
    FValue = DecodeContextVariableText(element.Text());
    return true;
  }
  std::string GetName() override { return FName; }
  std::string GetValue() override { return FValue; }
  const std::string& NameForIndex() const { return FName; }

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (static_cast<TVariableMember>(dispID)) {
    case TVariableMember::Name:
      result = Variant(FName);
      return true;
    case TVariableMember::Value:
      result = Variant(FValue);
      return true;
    default:
      return false;
    }
  }

protected:
  const TScriptMemberTable& MemberTable() const override { return VariableMemberTable; }

private:
  std::string FName, FValue;
};

enum class TVariablesMember : DISPID {
  Count = 201,
  GetVariableByName = 202,
};

constexpr TScriptMember VariablesMembers[] = {
  ScriptProperty("count", TVariablesMember::Count),
  ScriptMethod("getvariablebyname", TVariablesMember::GetVariableByName),
};
const TScriptMemberTable VariablesMemberTable("build-server context Variables", VariablesMembers);

class TZBPontivarContextVariables : public TNamedList<IPontivarContextVariable, TZBPontivarContextVariable>,
                                    public IPontivarContextVariables
{
public:
  using TNamedList::TNamedList;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    LoadNamedItems(element, "variable");
    return true;
  }
  int GetCount() override { return ItemCount(); }
  IPontivarContextVariablePtr GetVariable(int index) override { return ItemAt(index); }
  IPontivarContextVariablePtr GetVariableByName(const std::string& name) override { return ItemNamed(name); }

protected:
  const TScriptMemberTable& MemberTable() const override { return VariablesMemberTable; }
  // getvariablebyname(name): the variable, or Nothing (also without a name).
  bool InvokeListMember(DISPID dispID, Variant& result, std::span<const Variant> params) override
  {
    // Any other ID, Count included, gives false here with result unchanged.
    if (static_cast<TVariablesMember>(dispID) != TVariablesMember::GetVariableByName)
      return false;
    // The empty check must come before params[0] is read. Parameters after the first are ignored.
    const IPontivarContextVariablePtr found = params.empty() ? nullptr : ItemNamed(params[0].AsString());
    result = NodeVariant(found);
    return true;
  }
};

} // namespace

// Works on its own copy of the text, so "a@@SEMICOLON@@b" comes back as "a;b" and text without
// tokens comes back unchanged. The order of the steps counts where tokens share characters:
// "@@SEMICOLON@@DQ@@" becomes ";DQ@@", because the first step uses up the "@@" that the quote
// token would need.
std::string DecodeContextVariableText(std::string text)
{
  ReplaceAll(text, "@@SEMICOLON@@", ";");
  ReplaceAll(text, "!!@ZB@CRLF@!!", "\r\n");
  ReplaceAll(text, "@@DQ@@", "\"");
  return text;
}

// The list is empty until LoadFromElement is called on it.
IPontivarContextAgentPropertiesPtr NewPontivarContextAgentProperties(ContextMinorVersion minorVersion)
{
  return std::make_shared<TZBPontivarContextAgentProperties>(minorVersion);
}

IPontivarContextVariablesPtr NewPontivarContextVariables(ContextMinorVersion minorVersion)
{
  return std::make_shared<TZBPontivarContextVariables>(minorVersion);
}

} // namespace Kavlo
