#pragma once

#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Interfaces.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What every node of the build-server context shares: the minor version it
// was read under, the reading of values from its element, and the script
// numbering of members (from 201) and of list items (500 + position).
namespace Kavlo {

inline constexpr Platform::DISPID ContextFirstMemberID = 201;
inline constexpr Platform::DISPID ContextFirstItemID = 500;

// The member every list node has, before those of its own.
enum class TContextListMember : Platform::DISPID { Count = ContextFirstMemberID };
inline constexpr Platform::TScriptMember ContextListMembers[] = {
  Platform::ScriptProperty("count", TContextListMember::Count)};
inline const Platform::TScriptMemberTable ContextListMemberTable("build-server context list", ContextListMembers);

// Base of the context's nodes. Scripts only read: every write fails.
class TFPontivarContextBase : public TZBInterfacedDispatchWrapper
{
public:
  explicit TFPontivarContextBase(ContextMinorVersion minorVersion) : FMinorVersion(minorVersion) {}

  ContextMinorVersion GetMinorVersion() const { return FMinorVersion; }

protected:
  const ContextMinorVersion FMinorVersion;
};

// A node as the value scripts receive; Nothing for none.
template <class T>
Platform::Variant NodeVariant(const std::shared_ptr<T>& node)
{
  return Platform::Variant(std::static_pointer_cast<Platform::IDispatch>(node));
}

// Values of an element's children: the text of its first child element of
// that name, empty when there is none.
Platform::TXmlNode ChildElement(const Platform::TXmlNode& element, std::string_view name);
std::string ChildText(const Platform::TXmlNode& element, std::string_view name);
// The text read as an integer; defaultValue for text that is no integer.
std::int32_t ChildInteger(const Platform::TXmlNode& element, std::string_view name, std::int32_t defaultValue);
// "True", "False" or a number; false for anything else.
bool ChildBoolean(const Platform::TXmlNode& element, std::string_view name);
// "yyyy-mm-dd hh:nn:ss" (or a date alone); 0 for anything else.
Platform::TDateTime ChildDate(const Platform::TXmlNode& element, std::string_view name);
// The texts directly inside the element (not those of its child
// elements), trimmed.
std::string OwnText(const Platform::TXmlNode& element);

// The index a script wrote as a member name (as JavaScript does for
// list[2]): an integer from 0 up to a bound no list reaches; -1 for any
// other name.
std::int64_t ContextItemIndexOfName(const std::string& name);

// A list node: its items in file order, "count" and the items by number
// for scripts. TItem is built with the list's minor version.
template <class IItem, class TItem>
class TPontivarContextList : public TFPontivarContextBase
{
public:
  using TFPontivarContextBase::TFPontivarContextBase;

  int ItemCount() const { return static_cast<int>(FItems.size()); }
  std::shared_ptr<IItem> ItemAt(int index) const
  {
    return index >= 0 && index < ItemCount() ? FItems[static_cast<std::size_t>(index)] : nullptr;
  }

  Platform::DISPID GetIDOfName(const std::string& name) override
  {
    const Platform::DISPID id = TFPontivarContextBase::GetIDOfName(name);
    if (id != Platform::DISPID_UNKNOWN)
      return id;
    const std::int64_t index = ContextItemIndexOfName(name);
    return index == -1 ? Platform::DISPID_UNKNOWN : static_cast<Platform::DISPID>(ContextFirstItemID + index);
  }
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override
  {
    return member >= ContextFirstItemID ? Platform::TDispMemberKind::dmkProperty
                                        : TFPontivarContextBase::GetMemberKind(member);
  }
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override
  {
    if (static_cast<TContextListMember>(dispID) == TContextListMember::Count) {
      result = Platform::Variant(static_cast<std::int32_t>(ItemCount()));
      return true;
    }
    if (dispID < ContextFirstItemID)
      return InvokeListMember(dispID, result, params);
    const std::shared_ptr<IItem> item = ItemAt(dispID - ContextFirstItemID);
    if (!item)
      return false;
    result = NodeVariant(item);
    return true;
  }

protected:
  // Appends a new item for every child element of that name, in order.
  // Returns the items appended.
  std::vector<std::shared_ptr<TItem>> LoadItems(const Platform::TXmlNode& element, std::string_view itemName);
  const Platform::TScriptMemberTable& MemberTable() const override { return ContextListMemberTable; }
  // Members of a list beyond "count" and its items.
  virtual bool InvokeListMember(Platform::DISPID /*dispID*/, Platform::Variant& /*result*/,
                                std::span<const Platform::Variant> /*params*/)
  {
    return false;
  }

  std::vector<std::shared_ptr<IItem>> FItems;
};

template <class IItem, class TItem>
std::vector<std::shared_ptr<TItem>> TPontivarContextList<IItem, TItem>::LoadItems(const Platform::TXmlNode& element,
                                                                                  std::string_view itemName)
{
  std::vector<std::shared_ptr<TItem>> added;
  for (const Platform::TXmlNode& child : element.ChildNodes()) {
    if (child.NodeType() != Platform::TXmlNodeType::Element || child.NodeName() != itemName)
      continue;
    auto item = std::make_shared<TItem>(FMinorVersion);
    item->LoadFromElement(child);
    FItems.push_back(item);
    added.push_back(std::move(item));
  }
  return added;
}

} // namespace Kavlo
