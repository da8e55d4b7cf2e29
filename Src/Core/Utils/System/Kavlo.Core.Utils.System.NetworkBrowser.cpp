/*
 * Reads the network into a tree of owned items, level by level and depth first. Changing a
 * property or the active state ends in Refresh, which empties the tree and, if the browser is
 * active and not in design mode, starts EnumerateNet at the root. EnumerateNet turns platform
 * records into items, puts them to the event handlers and calls itself for containers. The small
 * mapping functions translate between platform numbers and the enums in both directions.
 */
#include "Core/Utils/System/Kavlo.Core.Utils.System.NetworkBrowser.h"

#include "Platform/Kavlo.Platform.NetworkNeighbourhood.h"

namespace Kavlo {

namespace NR = Platform::NetResource;

TNetworkItems::TNetworkItems() = default;
// Defined here because the header only declares TNetworkItem at that point, and destroying the
// owned pointers needs the complete type.
TNetworkItems::~TNetworkItems() = default;

void TNetworkItems::Add(std::unique_ptr<TNetworkItem> item)
{
  FList.push_back(std::move(item));
}

TNetworkItem* TNetworkItems::GetItem(int index) const
{
  return FList.at(static_cast<std::size_t>(index)).get();
}

void TNetworkItems::SetItem(int index, std::unique_ptr<TNetworkItem> item)
{
  std::unique_ptr<TNetworkItem>& slot = FList.at(static_cast<std::size_t>(index));
  // The slot already owns this object, so the second owner lets go of it. Otherwise the item would
  // be deleted at the end of the call while the slot still pointed to it.
  if (slot.get() == item.get())
    (void)item.release();
  else
    slot = std::move(item);
}

void TNetworkItems::Delete(int index)
{
  (void)FList.at(static_cast<std::size_t>(index));
  // A bad index has already thrown std::out_of_range in the at call; erase does no such check.
  FList.erase(FList.begin() + index);
}

void TNetworkItems::Clear()
{
  while (!FList.empty())
    Delete(0);
}

int TNetworkItems::GetCount() const
{
  return static_cast<int>(FList.size());
}

TNetworkItem::TNetworkItem() = default;
TNetworkItem::~TNetworkItem() = default;

namespace {

std::uint32_t ScopeNumber(TNetScope scope)
{
  switch (scope) {
  case TNetScope::nsConnected:
    return NR::ScopeConnected;
  case TNetScope::nsRemembered:
    return NR::ScopeRemembered;
  case TNetScope::nsContext:
    return NR::ScopeContext;
  default:
    return NR::ScopeGlobalNet;
  }
}

std::uint32_t TypeNumber(TNetResourceType type)
{
  switch (type) {
  case TNetResourceType::nrDisk:
    return NR::TypeDisk;
  case TNetResourceType::nrPrint:
    return NR::TypePrint;
  default:
    return NR::TypeAny;
  }
}

TNetScope ScopeOf(std::uint32_t number)
{
  switch (number) {
  case NR::ScopeConnected:
    return TNetScope::nsConnected;
  case NR::ScopeRemembered:
    return TNetScope::nsRemembered;
  case NR::ScopeContext:
    return TNetScope::nsContext;
  default:
    return TNetScope::nsGlobal;
  }
}

TNetResourceType TypeOf(std::uint32_t number)
{
  switch (number) {
  case NR::TypeDisk:
    return TNetResourceType::nrDisk;
  case NR::TypePrint:
    return TNetResourceType::nrPrint;
  default:
    return TNetResourceType::nrAny;
  }
}

TNetDisplay DisplayOf(std::uint32_t number)
{
  // Platform numbers 1 to 11, in order.
  static constexpr TNetDisplay displays[] = {
    TNetDisplay::ndDomain,    TNetDisplay::ndServer,  TNetDisplay::ndShare,       TNetDisplay::ndFile,
    TNetDisplay::ndGroup,     TNetDisplay::ndNetwork, TNetDisplay::ndRoot,        TNetDisplay::ndShareAdmin,
    TNetDisplay::ndDirectory, TNetDisplay::ndTree,    TNetDisplay::ndNDSContainer};
  // A plain cast would not do, as the enum has ndGeneric in second place: number 1 is ndDomain,
  // whose enum value is 0. Number 0 and those above 11 become ndGeneric.
  if (number >= 1 && number <= std::size(displays))
    return displays[number - 1];
  return TNetDisplay::ndGeneric;
}

std::unique_ptr<TNetworkItem> MakeItem(const Platform::TNetResourceRecord& record)
{
  auto item = std::make_unique<TNetworkItem>();
  item->FScope = ScopeOf(record.Scope);
  item->FResourceType = TypeOf(record.Type);
  item->FDisplay = DisplayOf(record.DisplayType);
  // Only these two usage bits are carried over; others in the record are dropped.
  item->FUsage = static_cast<TNetUsages>(((record.Usage & NR::UsageConnectable) ? nuConnectable : 0) |
                                         ((record.Usage & NR::UsageContainer) ? nuContainer : 0));
  item->FLocalName = record.LocalName;
  item->FRemoteName = record.RemoteName;
  item->FComment = record.Comment;
  item->FProvider = record.Provider;
  return item;
}

bool IsDuplicate(const TNetworkItems& list, const TNetworkItem& item)
{
  for (int i = 0; i < list.GetCount(); ++i) {
    const TNetworkItem& other = *list.GetItem(i);
    // Only siblings in the same list are compared. Scope, type, usage and comment do not count, so
    // two entries that differ just in their comment are duplicates.
    if (other.FDisplay == item.FDisplay && other.FLocalName == item.FLocalName &&
        other.FRemoteName == item.FRemoteName && other.FProvider == item.FProvider)
      return true;
  }
  return false;
}

} // namespace

TSPNetworkBrowser::TSPNetworkBrowser() = default;
TSPNetworkBrowser::~TSPNetworkBrowser() = default;

void TSPNetworkBrowser::SetScope(TNetScope value)
{
  // While the browser is active, a change reads the whole tree again at once, so setting the
  // properties before Open saves repeated walks.
  if (value != FScope) {
    FScope = value;
    Refresh();
  }
}

void TSPNetworkBrowser::SetResourceType(TNetResourceType value)
{
  if (value != FResourceType) {
    FResourceType = value;
    Refresh();
  }
}

void TSPNetworkBrowser::SetUsage(TNetUsages value)
{
  if (value != FUsage) {
    FUsage = value;
    Refresh();
  }
}

void TSPNetworkBrowser::SetActive(bool value)
{
  // Opening a browser that is already active does nothing; call Refresh to read the network again.
  if (value != FActive) {
    FActive = value;
    Refresh();
  }
}

void TSPNetworkBrowser::Open()
{
  SetActive(true);
}

void TSPNetworkBrowser::Close()
{
  SetActive(false);
}

void TSPNetworkBrowser::Refresh()
{
  // Frees the items, so pointers taken from the tree earlier are invalid from here on.
  FItems.Clear();
  if (FActive && !FDesigning)
    EnumerateNet(FItems, nullptr);
}

// Fills list with the level below parent, or with the top level when parent is null. An item's
// whole subtree is read before its next sibling is handled.
void TSPNetworkBrowser::EnumerateNet(TNetworkItems& list, const Platform::TNetResourceRecord* parent)
{
  const std::uint32_t usage =
    ((FUsage & nuConnectable) ? NR::UsageConnectable : 0) | ((FUsage & nuContainer) ? NR::UsageContainer : 0);
  std::unique_ptr<Platform::INetworkEnumeration> enumeration =
    Platform::NetworkNeighbourhood()->Open(ScopeNumber(FScope), TypeNumber(FResourceType), usage, parent);
  if (!enumeration)
    return;
  std::uint32_t requested = Platform::INetworkEnumeration::AsManyAsFit;
  std::vector<Platform::TNetResourceRecord> entries;
  for (;;) {
    // Any error, including an entry too large for the buffer, ends the level:
    // asking again with the same buffer cannot succeed.
    if (enumeration->Next(requested, entries) != Platform::NetNoError || entries.empty())
      break;
    // Later calls ask for as many entries as the last one delivered: after a batch of 40, the next
    // request is for 40.
    requested = static_cast<std::uint32_t>(entries.size());
    for (const Platform::TNetResourceRecord& entry : entries) {
      std::unique_ptr<TNetworkItem> item = MakeItem(entry);
      bool success = true;
      // A duplicate starts out refused, but OnItemError can set success back to true. The item
      // then still passes through OnNewItem, which has the last word.
      if (IsDuplicate(list, *item)) {
        success = false;
        if (OnItemError)
          OnItemError(this, *item, success);
      }
      if (success && OnNewItem)
        OnNewItem(this, *item, success);
      if (!success)
        continue;
      // The reference stays valid after the move, since only the pointer changes owner and the
      // item itself stays where it is on the heap.
      TNetworkItem& added = *item;
      list.Add(std::move(item));
      // A context scope is read one level deep only. The entry can serve as parent because the
      // nested call fills its own vector, and this one is not refilled until the loop over it
      // ends.
      if ((added.FUsage & nuContainer) && FScope != TNetScope::nsContext)
        EnumerateNet(added.FSubItems, &entry);
    }
  }
}

} // namespace Kavlo
