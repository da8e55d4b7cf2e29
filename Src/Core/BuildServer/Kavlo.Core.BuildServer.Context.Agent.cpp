#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Agent.h"

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Node.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <unordered_map>

namespace Kavlo {

using namespace Platform;

namespace {

constexpr TDispMemberKind Property = TDispMemberKind::dmkProperty;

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
  std::unordered_map<std::string, int, TNameHash, TNameEqual> FIndex;
};

class TZBPontivarContextAgentProperty : public TFPontivarContextBase, public IPontivarContextAgentProperty
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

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
  const std::string& NameForIndex() const { return FPropertyName; }

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (dispID) {
    case 201:
      result = Variant(FPropertyName);
      return true;
    case 202:
      result = Variant(FNamespace);
      return true;
    case 203:
      result = Variant(FValue);
      return true;
    case 204:
      result = Variant(FIsUserSupplied);
      return true;
    default:
      return false;
    }
  }

protected:
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {{"propertyname", 201, Property},
                                                {"namespace", 202, Property},
                                                {"value", 203, Property},
                                                {"isusersupplied", 204, Property}};
    return members;
  }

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
    const DISPID id = TNamedList::GetIDOfName(name);
    if (id != DISPID_UNKNOWN)
      return id;
    const int position = PositionOf(name);
    return position < 0 ? DISPID_UNKNOWN : ContextFirstItemID + position;
  }
};

class TZBPontivarContextVariable : public TFPontivarContextBase, public IPontivarContextVariable
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

  bool LoadFromElement(const TXmlNode& element) override
  {
    if (!element)
      return false;
    const std::optional<std::string> name = element.GetAttribute("name");
    if (!name)
      throw EArgumentOutOfRangeException("name attribute missing from variable");
    FName = *name;
    FValue = DecodeContextVariableText(element.Text());
    return true;
  }
  std::string GetName() override { return FName; }
  std::string GetValue() override { return FValue; }
  const std::string& NameForIndex() const { return FName; }

  bool InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant>) override
  {
    switch (dispID) {
    case 201:
      result = Variant(FName);
      return true;
    case 202:
      result = Variant(FValue);
      return true;
    default:
      return false;
    }
  }

protected:
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {{"name", 201, Property}, {"value", 202, Property}};
    return members;
  }

private:
  std::string FName, FValue;
};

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
  std::span<const TScriptMember> Members() const override
  {
    static constexpr TScriptMember members[] = {{"count", 201, Property},
                                                {"getvariablebyname", 202, TDispMemberKind::dmkMethod}};
    return members;
  }
  // getvariablebyname(name): the variable, or Nothing (also without a name).
  bool InvokeListMember(DISPID dispID, Variant& result, std::span<const Variant> params) override
  {
    if (dispID != 202)
      return false;
    const IPontivarContextVariablePtr found = params.empty() ? nullptr : ItemNamed(params[0].AsString());
    result = NodeVariant(found);
    return true;
  }
};

} // namespace

std::string DecodeContextVariableText(std::string text)
{
  ReplaceAll(text, "@@SEMICOLON@@", ";");
  ReplaceAll(text, "!!@ZB@CRLF@!!", "\r\n");
  ReplaceAll(text, "@@DQ@@", "\"");
  return text;
}

IPontivarContextAgentPropertiesPtr NewPontivarContextAgentProperties(ContextMinorVersion minorVersion)
{
  return std::make_shared<TZBPontivarContextAgentProperties>(minorVersion);
}

IPontivarContextVariablesPtr NewPontivarContextVariables(ContextMinorVersion minorVersion)
{
  return std::make_shared<TZBPontivarContextVariables>(minorVersion);
}

} // namespace Kavlo
