#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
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

// One message as a receiver gets it.
struct TInstanceMessage
{
  std::string Name;         // one of the message names above
  std::uint32_t WParam = 0; // the sender's instance ID
  std::uint32_t LParam = 0; // the hash of the file's lower-cased full path
  std::string Path;         // the full path of the file
};

// Asks every instance to close the file: the force close message when force
// is set, else the quiet one. Receivers that stay busy for the time-out are
// skipped; sockets left by ended instances are removed. Raises Exception
// only when no socket can be made to send with.
KAVLO_API void ZBSendBroadcastCloseRequest(const std::string& fileName, bool force, std::uint32_t senderID);
// 0 when the message is no close request, is the instance's own (same ID) or
// names another file (full paths compare exactly: names that differ in case
// are two files); 2 for a force close, 1 for a quiet close. Never raises.
KAVLO_API std::uint8_t ZBCheckForCloseZarnbuildRequest(const TInstanceMessage& message, const std::string& fileName,
                                                       std::uint32_t ownID);
KAVLO_API bool ZBMessageIsPackageReloadRequest(const TInstanceMessage& message);
// Asks every instance, this one's receivers included, to reload the module
// packages. Raises as ZBSendBroadcastCloseRequest does.
KAVLO_API void ZBSendReloadPackagesMessage();

// The listening end of one instance, for the host's thread. Its socket goes
// with it.
class IInstanceMessageReceiver
{
public:
  virtual ~IInstanceMessageReceiver() = default;

  // For the host's poll loop: readable when a message waits.
  virtual int Handle() const = 0;
  // The next message, waiting at most timeoutMs (negative: no limit);
  // nothing when the time is up. Datagrams that are no message are dropped.
  // Raises Exception when the socket fails.
  virtual std::optional<TInstanceMessage> Receive(int timeoutMs) = 0;
};

using IInstanceMessageReceiverPtr = std::shared_ptr<IInstanceMessageReceiver>;

// Starts listening. Creates the socket folder (mode 0700) when needed;
// raises Exception naming the folder when it cannot, when another user could
// reach it, or when the socket cannot be bound.
KAVLO_API IInstanceMessageReceiverPtr CreateInstanceMessageReceiver();

} // namespace Kavlo
