#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

namespace Platform {
struct TNetResourceRecord;
}

enum class TNetScope : std::uint8_t { nsConnected, nsGlobal, nsRemembered, nsContext };
enum class TNetResourceType : std::uint8_t { nrAny, nrDisk, nrPrint };
enum class TNetDisplay : std::uint8_t {
  ndDomain,
  ndGeneric,
  ndServer,
  ndShare,
  ndFile,
  ndGroup,
  ndNetwork,
  ndRoot,
  ndShareAdmin,
  ndDirectory,
  ndTree,
  ndNDSContainer
};
// Set of usages: bit flags.
enum TNetUsage : std::uint8_t { nuConnectable = 1, nuContainer = 2 };
using TNetUsages = std::uint8_t;

class TNetworkItem;

// An owning list of network items.
class TNetworkItems
{
public:
  TNetworkItems();
  ~TNetworkItems();
  TNetworkItems(const TNetworkItems&) = delete;
  TNetworkItems& operator=(const TNetworkItems&) = delete;

  void Add(std::unique_ptr<TNetworkItem> item);
  TNetworkItem* GetItem(int index) const;
  // Frees the item replaced unless it is the same one.
  void SetItem(int index, std::unique_ptr<TNetworkItem> item);
  void Delete(int index);
  void Clear();
  int GetCount() const;

private:
  std::vector<std::unique_ptr<TNetworkItem>> FList;
};

// One resource of the network tree with the level below it.
class TNetworkItem
{
public:
  TNetworkItem();
  ~TNetworkItem();

  TNetScope FScope = TNetScope::nsGlobal;
  TNetResourceType FResourceType = TNetResourceType::nrAny;
  TNetDisplay FDisplay = TNetDisplay::ndGeneric;
  TNetUsages FUsage = 0;
  std::string FLocalName;
  std::string FRemoteName;
  std::string FComment;
  std::string FProvider;
  TNetworkItems FSubItems;

  TNetScope Scope() const { return FScope; }
  TNetResourceType ResourceType() const { return FResourceType; }
  TNetDisplay Display() const { return FDisplay; }
  TNetUsages Usage() const { return FUsage; }
  const std::string& LocalName() const { return FLocalName; }
  const std::string& RemoteName() const { return FRemoteName; }
  const std::string& Comment() const { return FComment; }
  const std::string& Provider() const { return FProvider; }
  TNetworkItems& SubItems() { return FSubItems; }
  const TNetworkItems& SubItems() const { return FSubItems; }
};

// Sender, item, var Success.
using TNetworkItemEvent = std::function<void(void* sender, TNetworkItem& item, bool& success)>;

// Enumerates the network neighbourhood (domains, servers, shares) into a tree
// of items through the platform seam. A level that cannot be enumerated is
// empty; nothing raises.
class TSPNetworkBrowser
{
public:
  TSPNetworkBrowser();
  ~TSPNetworkBrowser();

  TNetworkItems& Items() { return FItems; }

  TNetScope GetScope() const { return FScope; }
  void SetScope(TNetScope value);
  TNetResourceType GetResourceType() const { return FResourceType; }
  void SetResourceType(TNetResourceType value);
  TNetUsages GetUsage() const { return FUsage; }
  void SetUsage(TNetUsages value);
  bool GetActive() const { return FActive; }
  void SetActive(bool value);
  // In design mode the browser never enumerates.
  void SetDesigning(bool value) { FDesigning = value; }

  void Open();
  void Close();
  // Clears the tree and, when active, enumerates from the root.
  void Refresh();

  TNetworkItemEvent OnItemError;
  TNetworkItemEvent OnNewItem;

private:
  void EnumerateNet(TNetworkItems& list, const Platform::TNetResourceRecord* parent);

  TNetworkItems FItems;
  TNetScope FScope = TNetScope::nsGlobal;
  TNetResourceType FResourceType = TNetResourceType::nrAny;
  TNetUsages FUsage = 0;
  bool FActive = false;
  bool FDesigning = false;
};

} // namespace Kavlo
