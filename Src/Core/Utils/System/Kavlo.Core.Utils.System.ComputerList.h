#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Kavlo {

class TNetworkItem;

enum class TServerTypes : std::uint8_t {
  stWorkstation,
  stServer,
  stSQLServer,
  stDomainCtrl,
  stDomainBakCtrl,
  stTimeSource,
  stAFP,
  stNovell,
  stDomainMember,
  stPrintQServer,
  stDialinServer,
  stUnixServer,
  stNT,
  stWFW,
  stMFPN,
  stNTServer,
  stPotentialBrowser,
  stBackupBrowser,
  stMasterBrowser,
  stDomainMaster,
  stOSFServer,
  stVMSServer,
  stWindows,
  stDFS,
  stAlternateXport,
  stLocalListOnly,
  stDomainEnum
};
// Set of server types: bit n is member n.
using TServerTypeSet = std::uint32_t;

constexpr TServerTypeSet ServerTypeBit(TServerTypes type)
{
  return TServerTypeSet{1} << static_cast<unsigned>(type);
}

// The set of server types a platform server-type mask stands for: bits 0 to
// 23 are the members of the same number, bits 29 to 31 the last three; bits
// 24 to 28 are not kept.
TServerTypeSet ServerTypesFromBits(std::uint32_t bits);

// One server found on the network.
struct TServerData
{
  std::string Name;
  std::string Comment;
  std::uint32_t VerMajor = 0;
  std::uint32_t VerMinor = 0;
  TServerTypeSet ServerType = 0;
  bool Connected = false;
};

// Sender, the server's data, var Stop.
using TNewServerEvent = std::function<void(void* sender, const TServerData& data, bool& stop)>;

// Fills data from the server's information; false when the facility is
// missing and the server is skipped. A refused request still lists the
// server by name, connected unless its network path was not found.
bool GetServerInfo(const std::string& remoteName, TServerData& data);

// The servers of the network with their information, collected by walking
// the whole network tree.
class TSPComputerList
{
public:
  // Walks the network anew (on the caller's thread).
  void Read();
  int GetCount() const;
  TServerData GetItem(int index) const;

  TNewServerEvent OnNewServer;

private:
  void NewItem(TNetworkItem& item, bool& success);

  std::vector<TServerData> FList;
  bool FStopped = false;
};

} // namespace Kavlo
