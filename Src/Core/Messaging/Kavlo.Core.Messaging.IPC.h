#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Messages between the instances of the engine run by one user: close a
// project file that another instance is about to change, reload the module
// packages. Each listening instance binds a datagram socket of its own in
// the user's runtime folder; a sender sends to every socket there.
namespace Kavlo {

inline constexpr std::string_view QuietCloseMessageName = "Quenvale5 Quiet Close Message";
inline constexpr std::string_view ForceCloseMessageName = "Quenvale5 Force Close Message";
inline constexpr std::string_view ReloadPackagesMessageName = "Quenvale5 Reload Packages Message";

// How long a sender waits for each receiver that cannot take a message yet.
inline constexpr int CloseMessageTimeoutMs = 5000;
inline constexpr int ReloadPackagesTimeoutMs = 1500;

struct TInstanceMessage
{
  std::string Name;         // one of the message names above
  std::uint32_t WParam = 0; // the sender's instance ID
  std::uint32_t LParam = 0; // ZBFilePathHash of the file
  std::string Path;         // the lower-cased full path of the file
};

// The folder of the sockets: "Quenvale5" in XDG_RUNTIME_DIR, else
// "Quenvale5-<uid>" in TMPDIR or /tmp.
std::string InstanceMessageFolder();

// The lower-cased full path of a file (relative names count from the
// current folder), as close requests carry it.
std::string ZBClosePath(std::string_view fileName);
// The ELF hash of the UTF-16 code units of ZBClosePath.
std::uint32_t ZBFilePathHash(std::string_view fileName);

// Asks every instance to close the file: the force close message when force
// is set, else the quiet one. Receivers that stay busy for the time-out are
// skipped; sockets left by ended instances are removed.
void ZBSendBroadcastCloseRequest(const std::string& fileName, bool force, std::uint32_t senderID);
// 0 when the message is no close request, is the instance's own (same ID) or
// names another file; 2 for a force close, 1 for a quiet close.
std::uint8_t ZBCheckForCloseZarnbuildRequest(const TInstanceMessage& message, const std::string& fileName,
                                             std::uint32_t ownID);
bool ZBMessageIsPackageReloadRequest(const TInstanceMessage& message);
void ZBSendReloadPackagesMessage();

// The listening end of one instance. Creates the folder (mode 0700) when
// needed and refuses one that another user could reach.
class TInstanceMessageReceiver
{
public:
  TInstanceMessageReceiver();
  ~TInstanceMessageReceiver();
  TInstanceMessageReceiver(const TInstanceMessageReceiver&) = delete;
  TInstanceMessageReceiver& operator=(const TInstanceMessageReceiver&) = delete;

  // For the host's poll loop: readable when a message waits.
  int Handle() const { return FSocket; }
  const std::string& SocketPath() const { return FSocketPath; }

  // The next message, waiting at most timeoutMs (negative: no limit);
  // nothing when the time is up. Datagrams that are no message are dropped.
  std::optional<TInstanceMessage> Receive(int timeoutMs);

private:
  int FSocket = -1;
  std::string FSocketPath;
};

} // namespace Kavlo
