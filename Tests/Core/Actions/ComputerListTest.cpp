/*
 * Runs the network browser and the computer list against an in-memory network, so that results do
 * not depend on the machine. The fixture installs the fake as the process-wide neighbourhood; a
 * test fills its levels and server answers, then opens or reads, and compares the resulting items
 * and, in places, the logged requests. The fake looks a level up when it is opened, so levels must
 * be filled before that. The last test needs no network and checks the mapping of server type bits
 * alone.
 */
#include "Core/Actions/Kavlo.Core.Actions.ListComputers.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.ComputerList.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.NetworkBrowser.h"
#include "Platform/Kavlo.Platform.NetworkNeighbourhood.h"

#include <gtest/gtest.h>

#include <map>

using namespace Kavlo;
using namespace Kavlo::Platform;

namespace {

namespace NR = NetResource;

// One level of the fake network: its batches and the code that ends it.
struct TFakeLevel
{
  // Each successful Next call hands out one batch, in this order.
  std::vector<std::vector<TNetResourceRecord>> Batches;
  // Returned by every call after the last batch, so a level without batches ends on its first
  // request.
  std::uint32_t EndCode = NetErrorNoMoreItems;
};

// A scripted network neighbourhood: levels by parent remote name ("" is the
// root), server answers by name, and a log of every request.
class TFakeNeighbourhood : public INetworkNeighbourhood
{
public:
  std::map<std::string, TFakeLevel> Levels;
  std::map<std::string, std::pair<std::uint32_t, TServerInfoRecord>> Servers;
  // False makes GetServerInfo return no value at all, which is a different answer from returning
  // an error code.
  bool HasServerInfo = true;
  std::vector<std::string> Log;

  std::unique_ptr<INetworkEnumeration> Open(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                                            const TNetResourceRecord* parent) override
  {
    // A null parent stands for the root and is logged as an empty name, which is why root entries
    // have two spaces after "open".
    const std::string name = parent ? parent->RemoteName : "";
    Log.push_back("open " + name + " " + std::to_string(scope) + "/" + std::to_string(type) + "/" +
                  std::to_string(usage));
    const auto level = Levels.find(name);
    if (level == Levels.end())
      return nullptr;
    // The enumeration keeps references to the fake and to the map element, so that level must not
    // be erased while it is being read.
    return std::make_unique<TEnumeration>(*this, level->second);
  }

  std::optional<std::uint32_t> GetServerInfo(const std::string& serverName, TServerInfoRecord& info) override
  {
    if (!HasServerInfo)
      return std::nullopt;
    // An unknown server yields an error code and leaves info untouched. A known one fills info
    // even when its stored code is an error.
    const auto server = Servers.find(serverName);
    if (server == Servers.end())
      return 2114u; // the server service is not started
    info = server->second.second;
    return server->second.first;
  }

private:
  class TEnumeration : public INetworkEnumeration
  {
  public:
    TEnumeration(TFakeNeighbourhood& owner, const TFakeLevel& level) : FOwner(owner), FLevel(level) {}
    std::uint32_t Next(std::uint32_t requested, std::vector<TNetResourceRecord>& entries) override
    {
      // The requested count is only logged. The batch is returned whole, whatever number was asked
      // for.
      FOwner.Log.push_back("next " + (requested == AsManyAsFit ? std::string("all") : std::to_string(requested)));
      entries.clear();
      if (FNext >= FLevel.Batches.size())
        return FLevel.EndCode;
      // An empty batch still returns NetNoError, so success without entries can be scripted too.
      entries = FLevel.Batches[FNext++];
      return NetNoError;
    }

  private:
    TFakeNeighbourhood& FOwner;
    const TFakeLevel& FLevel;
    std::size_t FNext = 0;
  };
};

TNetResourceRecord Resource(std::uint32_t display, const std::string& remoteName, bool container,
                            const std::string& provider = "Microsoft Windows Network")
{
  TNetResourceRecord record;
  record.Scope = NR::ScopeGlobalNet;
  record.DisplayType = display;
  // Container entries are the ones the browser may descend into; the others are leaves. Type keeps
  // its default here.
  record.Usage = container ? NR::UsageContainer : NR::UsageConnectable;
  record.RemoteName = remoteName;
  record.Provider = provider;
  return record;
}

constexpr std::uint32_t Domain = 1;
constexpr std::uint32_t Server = 2;
constexpr std::uint32_t Share = 3;

class NetworkTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Fake = std::make_shared<TFakeNeighbourhood>();
    SetNetworkNeighbourhood(Fake);
  }
  // The neighbourhood is global, so it is reset here to keep one test's fake from reaching the
  // next.
  void TearDown() override { SetNetworkNeighbourhood(nullptr); }

  // A domain with two servers (one reported twice), each with a share.
  void SmallNetwork()
  {
    Fake->Levels[""] = {{{Resource(Domain, "WORKGROUP", true)}}};
    // The repeated server arrives in a later batch than the first, so finding it takes a
    // comparison with items already kept from earlier batches.
    Fake->Levels["WORKGROUP"] = {{{Resource(Server, "\\\\ALPHA", true)},
                                  {Resource(Server, "\\\\ALPHA", true), Resource(Server, "\\\\BETA", true)}}};
    Fake->Levels["\\\\ALPHA"] = {{{Resource(Share, "\\\\ALPHA\\docs", false)}}};
    Fake->Levels["\\\\BETA"] = {{{Resource(Share, "\\\\BETA\\print", false)}}};
    TServerInfoRecord alpha{"ALPHA", "first", 10, 0, 0x1003};
    TServerInfoRecord beta{"BETA", "", 6, 1, 0x1};
    Fake->Servers["\\\\ALPHA"] = {NetNoError, alpha};
    Fake->Servers["\\\\BETA"] = {NetNoError, beta};
  }

  std::shared_ptr<TFakeNeighbourhood> Fake;
};

TEST_F(NetworkTest, BrowserBuildsTheTreeAndSendsDuplicatesToItsErrorEvent)
{
  SmallNetwork();
  TSPNetworkBrowser browser;
  std::vector<std::string> errors, added;
  // Both handlers leave the bool as they get it, so the counts below show the defaults: a
  // duplicate is dropped and a new item is kept.
  browser.OnItemError = [&](void*, TNetworkItem& item, bool&) { errors.push_back(item.RemoteName()); };
  browser.OnNewItem = [&](void*, TNetworkItem& item, bool&) { added.push_back(item.RemoteName()); };
  browser.Open();

  ASSERT_EQ(browser.Items().GetCount(), 1);
  TNetworkItem& domain = *browser.Items().GetItem(0);
  EXPECT_EQ(domain.Display(), TNetDisplay::ndDomain);
  EXPECT_EQ(domain.Usage(), nuContainer);
  ASSERT_EQ(domain.SubItems().GetCount(), 2);
  EXPECT_EQ(domain.SubItems().GetItem(1)->RemoteName(), "\\\\BETA");
  EXPECT_EQ(domain.SubItems().GetItem(0)->SubItems().GetItem(0)->Display(), TNetDisplay::ndShare);
  EXPECT_EQ(errors, std::vector<std::string>{"\\\\ALPHA"});
  // The order is depth first: the share of ALPHA is reported before BETA, its sibling.
  EXPECT_EQ(added,
            (std::vector<std::string>{"WORKGROUP", "\\\\ALPHA", "\\\\ALPHA\\docs", "\\\\BETA", "\\\\BETA\\print"}));
  // Later batches ask for as many entries as the previous batch gave.
  const std::vector<std::string> workgroup(Fake->Log.begin() + 2, Fake->Log.begin() + 8);
  // Entries 0 and 1 are the root's own open and first request, so the slice starts at 2. The first
  // "next 1" ends the level of ALPHA; the second fetches the next batch of WORKGROUP, which waited
  // while ALPHA was read.
  EXPECT_EQ(workgroup,
            (std::vector<std::string>{"open WORKGROUP 2/0/0", "next all", "open \\\\ALPHA 2/0/0", "next all", "next 1",
                                      "next 1"}));
}

TEST_F(NetworkTest, DuplicateTestComparesDisplayNamesAndProvider)
{
  struct TCase
  {
    TNetResourceRecord Second;
    // Items left after both records arrive in one batch: 1 means Second was taken for a duplicate,
    // 2 that it counts as different.
    int Count;
  };
  const TNetResourceRecord first = Resource(Server, "\\\\ALPHA", false);
  TNetResourceRecord otherLocal = first;
  otherLocal.LocalName = "Z:";
  TNetResourceRecord otherComment = first;
  otherComment.Comment = "not compared";
  const TCase cases[] = {
    {first, 1},
    {otherComment, 1},
    {Resource(Server, "\\\\ALPHA", false, "Other Provider"), 2},
    {Resource(Share, "\\\\ALPHA", false), 2},
    {Resource(Server, "\\\\alpha", false), 2},
    {otherLocal, 2},
  };
  for (const TCase& test : cases) {
    Fake->Levels[""] = {{{first, test.Second}}};
    TSPNetworkBrowser browser;
    browser.Open();
    EXPECT_EQ(browser.Items().GetCount(), test.Count) << test.Second.RemoteName << " " << test.Second.Provider;
  }
  // The error handler may keep the duplicate; the new-item handler may refuse any item.
  Fake->Levels[""] = {{{first, first, Resource(Server, "\\\\GAMMA", false)}}};
  TSPNetworkBrowser browser;
  browser.OnItemError = [](void*, TNetworkItem&, bool& success) { success = true; };
  browser.OnNewItem = [](void*, TNetworkItem& item, bool& success) { success = item.RemoteName() != "\\\\GAMMA"; };
  browser.Open();
  // Of three entries the repeated ALPHA is kept by the error handler and GAMMA is refused by the
  // new-item handler, which leaves 2.
  EXPECT_EQ(browser.Items().GetCount(), 2);
}

TEST_F(NetworkTest, SettingsMapToThePlatformAndChangesRefresh)
{
  TNetResourceRecord context = Resource(Domain, "HERE", true);
  context.Scope = NR::ScopeContext;
  context.Type = NR::TypePrint;
  context.Usage = NR::UsageConnectable | NR::UsageContainer;
  // A display type without a counterpart, expected to come out as ndGeneric.
  context.DisplayType = 42;
  Fake->Levels[""] = {{{context}}};
  // This level exists only to be ignored: if the browser descended into HERE, DEEP would appear
  // among its sub-items.
  Fake->Levels["HERE"] = {{{Resource(Server, "\\\\DEEP", false)}}};

  TSPNetworkBrowser browser;
  browser.SetDesigning(true);
  browser.Open();
  // While designing, Open sends no request.
  EXPECT_TRUE(Fake->Log.empty());
  EXPECT_EQ(browser.Items().GetCount(), 0);

  browser.SetDesigning(false);
  browser.SetScope(TNetScope::nsContext);
  browser.SetResourceType(TNetResourceType::nrDisk);
  browser.SetUsage(nuConnectable | nuContainer);
  // The first request already carries scope 5, so leaving design mode did not read by itself; the
  // scope change did.
  EXPECT_EQ(Fake->Log.front(), "open  5/0/0");
  // One read logs three lines here: the open, "next all" and "next 1". The third from the end is
  // therefore the last open, with disk as 1 and both usage flags as 3.
  EXPECT_EQ(Fake->Log[Fake->Log.size() - 3], "open  5/1/3");
  // In the context scope containers are not descended into.
  ASSERT_EQ(browser.Items().GetCount(), 1);
  const TNetworkItem& item = *browser.Items().GetItem(0);
  EXPECT_EQ(item.Scope(), TNetScope::nsContext);
  // The fake does not filter, so a print resource comes back although disk was requested. The item
  // reports its own record, not the browser's setting.
  EXPECT_EQ(item.ResourceType(), TNetResourceType::nrPrint);
  EXPECT_EQ(item.Display(), TNetDisplay::ndGeneric);
  EXPECT_EQ(item.Usage(), nuConnectable | nuContainer);
  EXPECT_EQ(item.SubItems().GetCount(), 0);

  const std::size_t before = Fake->Log.size();
  browser.SetScope(TNetScope::nsContext);
  // Assigning the value already set must not trigger another read.
  EXPECT_EQ(Fake->Log.size(), before);
  browser.Close();
  EXPECT_EQ(browser.Items().GetCount(), 0);
  EXPECT_EQ(Fake->Log.size(), before);
}

TEST_F(NetworkTest, AnErrorOrAnEmptyBatchEndsTheLevel)
{
  for (const std::uint32_t code : {NetErrorNoMoreItems, 234u, 5u}) {
    Fake->Log.clear();
    Fake->Levels[""] = {{{Resource(Server, "\\\\ONE", false)}}, code};
    TSPNetworkBrowser browser;
    browser.Open();
    EXPECT_EQ(browser.Items().GetCount(), 1);
    // The open, the request that gives the batch and the request that gets the code. A fourth line
    // would mean the browser asked again after the code.
    EXPECT_EQ(Fake->Log.size(), 3u) << code;
  }
  // The empty batch comes with a success code but still ends the level, so LATE is never fetched.
  Fake->Levels[""] = {{{}, {Resource(Server, "\\\\LATE", false)}}};
  TSPNetworkBrowser browser;
  browser.Open();
  EXPECT_EQ(browser.Items().GetCount(), 0);
}

TEST_F(NetworkTest, ComputerListCollectsServersWithTheirInformation)
{
  SmallNetwork();
  // REFUSES has no entry in Servers, so the fake answers 2114 for it. GONE gets the bad path code,
  // the case that must clear Connected.
  Fake->Levels["WORKGROUP"].Batches.push_back(
    {Resource(Server, "\\\\REFUSES", false), Resource(Server, "\\\\GONE", false)});
  Fake->Servers["\\\\GONE"] = {NetErrorBadNetPath, {}};

  const std::shared_ptr<TZBListComputers> list = CreateComputerList();
  EXPECT_EQ(list->GetCount(), 0);
  list->Refresh();
  // ALPHA, BETA, REFUSES and GONE; the second ALPHA is not counted, and the names lose their
  // leading backslashes.
  ASSERT_EQ(list->GetCount(), 4);
  EXPECT_EQ(list->GetItem(0), "ALPHA");
  EXPECT_EQ(list->GetItem(3), "GONE");

  TSPComputerList computers;
  computers.Read();
  const TServerData alpha = computers.GetItem(0);
  EXPECT_EQ(alpha.Comment, "first");
  EXPECT_EQ(alpha.VerMajor, 10u);
  // The record holds 0x1003, that is bits 0, 1 and 12, which give these three members.
  EXPECT_EQ(alpha.ServerType,
            ServerTypeBit(TServerTypes::stWorkstation) | ServerTypeBit(TServerTypes::stServer) |
              ServerTypeBit(TServerTypes::stNT));
  EXPECT_TRUE(alpha.Connected);
  const TServerData refuses = computers.GetItem(2);
  EXPECT_EQ(refuses.Name, "REFUSES");
  EXPECT_TRUE(refuses.Connected);
  EXPECT_EQ(refuses.VerMajor, 0u);
  EXPECT_FALSE(computers.GetItem(3).Connected);

  // Reading again starts from an empty list.
  computers.Read();
  EXPECT_EQ(computers.GetCount(), 4);
}

TEST_F(NetworkTest, StoppingTheListingDropsThatServerAndEverythingAfter)
{
  SmallNetwork();
  TSPComputerList computers;
  std::vector<std::string> seen;
  computers.OnNewServer = [&](void*, const TServerData& data, bool& stop) {
    seen.push_back(data.Name);
    stop = data.Name == "ALPHA";
  };
  computers.Read();
  // The server on which stop is set is not kept either, so stopping at the first one leaves
  // nothing.
  EXPECT_EQ(computers.GetCount(), 0);
  EXPECT_EQ(seen, std::vector<std::string>{"ALPHA"});
  // The stop mark is cleared by the next read.
  computers.OnNewServer = nullptr;
  computers.Read();
  EXPECT_EQ(computers.GetCount(), 2);
}

TEST_F(NetworkTest, WithoutTheServerFacilityOrANetworkTheListIsEmpty)
{
  SmallNetwork();
  // Unlike an error code, which keeps the server in the list, a missing answer leaves the list
  // empty although the servers can still be browsed.
  Fake->HasServerInfo = false;
  TSPComputerList computers;
  computers.Read();
  EXPECT_EQ(computers.GetCount(), 0);

  SetNetworkNeighbourhood(nullptr);
  const std::shared_ptr<TZBListComputers> list = CreateComputerList();
  list->Refresh();
  EXPECT_EQ(list->GetCount(), 0);
}

TEST(ServerTypes, BitsMapToTheirMembers)
{
  // Bits 24 to 28 have no member, so a full mask gives 32 - 5 = 27 members, packed without gaps
  // into the low 27 bits of the set.
  const std::pair<std::uint32_t, TServerTypeSet> cases[] = {
    {1u << 0, ServerTypeBit(TServerTypes::stWorkstation)},
    {1u << 23, ServerTypeBit(TServerTypes::stDFS)},
    {0x1Fu << 24, 0},
    {1u << 29, ServerTypeBit(TServerTypes::stAlternateXport)},
    {1u << 30, ServerTypeBit(TServerTypes::stLocalListOnly)},
    {1u << 31, ServerTypeBit(TServerTypes::stDomainEnum)},
    {0xFFFFFFFFu, (1u << 27) - 1},
  };
  for (const auto& [bits, types] : cases)
    EXPECT_EQ(ServerTypesFromBits(bits), types) << std::hex << bits;
}

} // namespace
