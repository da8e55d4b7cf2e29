/*
 * Passes short text datagrams between processes through socket files in one private folder. A
 * receiver checks the folder, binds a uniquely named socket there and then polls it in Receive. A
 * sender serializes a message once, lists the folder and tries each socket in turn, removing those
 * that nobody holds open any more. Both ends rely on the same folder, file suffix and line format,
 * so a change to one of these must reach both. Whether a close request concerns an instance is
 * decided last, by ID, hash and full path.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.IPC.h"

#include "Core/Messaging/Kavlo.Core.Messaging.IPC.Addresses.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.Diagnostics.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace Kavlo {

namespace {

using TClock = std::chrono::steady_clock;

// Receivers name their sockets with it and Broadcast finds them by it.
constexpr std::string_view SocketSuffix = ".sock";
// Large enough for any path; longer datagrams are no message of ours.
constexpr std::size_t MaxDatagram = 65536;

// Reads errno when called, so no other system call may come between the failure and this.
std::string ErrnoText()
{
  return std::strerror(errno);
}

// The address of a socket file. A path too long for an address is reached
// through a descriptor of its folder (/proc/self/fd/N/NAME), so the socket
// works in a folder of any length; the descriptor lives as long as this.
class TSocketAddress
{
public:
  explicit TSocketAddress(const std::string& path)
  {
    FAddress.sun_family = AF_UNIX;
    // On failure Fill leaves the zeroed sun_path alone, and that empty path is what Valid reports.
    if (Fill(path))
      return;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
      return;
    // O_PATH only names the folder without opening it for reading. With descriptor 7 the address
    // becomes "/proc/self/fd/7/instance-42-0.sock".
    FFolder = ::open(path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (FFolder >= 0)
      Fill("/proc/self/fd/" + std::to_string(FFolder) + path.substr(slash));
  }
  ~TSocketAddress()
  {
    if (FFolder >= 0)
      ::close(FFolder);
  }
  // A copy would close the same descriptor twice.
  TSocketAddress(const TSocketAddress&) = delete;
  TSocketAddress& operator=(const TSocketAddress&) = delete;

  // False when not even the folder's descriptor gives a short enough path.
  bool Valid() const { return FAddress.sun_path[0] != '\0'; }
  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&FAddress); }
  socklen_t Size() const { return sizeof FAddress; }

private:
  bool Fill(const std::string& path)
  {
    // One byte must remain for the closing null: where sun_path holds 108 bytes, a path of 107
    // fits and one of 108 does not.
    if (path.size() >= sizeof FAddress.sun_path)
      return false;
    std::memcpy(FAddress.sun_path, path.c_str(), path.size() + 1);
    return true;
  }

  sockaddr_un FAddress{};
  int FFolder = -1;
};

// The folder must be ours alone: a directory (not a link) of this user that
// nobody else may enter.
bool IsPrivateFolder(const std::string& folder)
{
  struct stat info;
  // lstat reports a link as itself, so S_ISDIR fails for it. Mode 0700 & 077 is 0 and passes; 0750
  // & 077 leaves 050 and is refused.
  return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
    (info.st_mode & 077) == 0;
}

void EnsurePrivateFolder(const std::string& folder)
{
  // EEXIST is accepted because another instance may have made the folder first; the check below
  // then judges whatever is there.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw Exception("The instance message folder \"" + folder + "\" cannot be created: " + ErrnoText());
  if (!IsPrivateFolder(folder))
    throw Exception("The instance message folder \"" + folder +
                    "\" is not a folder that only the current user can reach");
}

// A reload request becomes its name, "0", "0" and an empty path, with a line break after each of
// the first three. The name must hold no line break itself.
std::string Serialize(const TInstanceMessage& message)
{
  return message.Name + "\n" + std::to_string(message.WParam) + "\n" + std::to_string(message.LParam) + "\n" +
    message.Path;
}

std::optional<std::uint32_t> ParseUnsigned(std::string_view text)
{
  // Ten digits at most keep the 64-bit sum from overflowing; 4294967296 gets through here but
  // fails the UINT32_MAX test below.
  if (text.empty() || text.size() > 10)
    return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > UINT32_MAX)
    return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// Name, sender ID and hash on a line each, then the path (which may hold
// line breaks itself).
std::optional<TInstanceMessage> Deserialize(std::string_view datagram)
{
  std::string_view fields[3];
  for (std::string_view& field : fields) {
    const std::size_t end = datagram.find('\n');
    if (end == std::string_view::npos)
      return std::nullopt;
    // Each pass cuts off one line with its break, so after three passes datagram holds just the
    // path, possibly empty.
    field = datagram.substr(0, end);
    datagram.remove_prefix(end + 1);
  }
  if (fields[0] != QuietCloseMessageName && fields[0] != ForceCloseMessageName &&
      fields[0] != ReloadPackagesMessageName)
    return std::nullopt;
  const std::optional<std::uint32_t> wParam = ParseUnsigned(fields[1]);
  const std::optional<std::uint32_t> lParam = ParseUnsigned(fields[2]);
  if (!wParam || !lParam)
    return std::nullopt;
  return TInstanceMessage{std::string(fields[0]), *wParam, *lParam, std::string(datagram)};
}

class TSocket
{
public:
  explicit TSocket(int flags = 0) : FHandle(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | flags, 0))
  {
    if (FHandle < 0)
      throw Exception("An instance message socket cannot be created: " + ErrnoText());
  }
  ~TSocket()
  {
    if (FHandle >= 0)
      ::close(FHandle);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  // Hands the descriptor to the caller; the -1 left behind keeps the destructor from closing it.
  int Release() { return std::exchange(FHandle, -1); }
  int Get() const { return FHandle; }

private:
  int FHandle;
};

// Stale means that no process holds the socket, so its file may go. Skipped leaves the file in
// place, as the receiver may only be busy.
enum class TDelivery { Sent, Stale, Skipped };

// Sends to one receiver, waiting at most timeoutMs while its queue is full.
TDelivery SendTo(const std::string& path, const std::string& datagram, int timeoutMs)
{
  const TSocketAddress address(path);
  if (!address.Valid())
    return TDelivery::Skipped;
  TSocket socket;
  // A refused connection means the file exists but nobody has it bound.
  if (::connect(socket.Get(), address.Get(), address.Size()) != 0)
    return errno == ECONNREFUSED ? TDelivery::Stale : TDelivery::Skipped;
  // Fixed once, so retries share one limit. It counts per receiver: three stuck receivers can hold
  // a close request up for 15 seconds.
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // MSG_DONTWAIT turns a full queue into EAGAIN, which the deadline can bound; a blocking send
    // could wait without limit.
    if (::send(socket.Get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
      return TDelivery::Sent;
    // The receiver may have ended since the connect.
    if (errno == ECONNREFUSED)
      return TDelivery::Stale;
    if (errno != EAGAIN && errno != EINTR)
      return TDelivery::Skipped;
    // Fractions are cut off: with 0.6 ms remaining, left is 0 and the wait is over.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
    if (left <= 0)
      return TDelivery::Skipped;
    // The result of poll is not needed: the next pass tries to send again and checks the deadline.
    pollfd waiting{socket.Get(), POLLOUT, 0};
    ::poll(&waiting, 1, static_cast<int>(left));
  }
}

void Broadcast(const TInstanceMessage& message, int timeoutMs)
{
  const std::string folder = InstanceMessageFolder();
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0)
    return; // no instance listens
  if (!IsPrivateFolder(folder)) {
    TDiagnostics::Log()->Warn("Instance messages not sent: \"" + folder +
                              "\" is not a folder that only the current user can reach");
    return;
  }
  // The names are gathered and the folder closed first, since sending can take seconds and may
  // remove entries.
  std::vector<std::string> sockets;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() > SocketSuffix.size() && name.substr(name.size() - SocketSuffix.size()) == SocketSuffix)
        sockets.push_back(folder + "/" + std::string(name));
    }
    ::closedir(dir);
  }
  const std::string datagram = Serialize(message);
  for (const std::string& path : sockets) {
    // Only real sockets get past this, so the unlink below cannot remove an ordinary file or a
    // link that bears the suffix.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
      continue;
    if (SendTo(path, datagram, timeoutMs) == TDelivery::Stale)
      ::unlink(path.c_str());
  }
}

// The receiver of CreateInstanceMessageReceiver: its socket, bound under
// a name of this process in the instance message folder.
class TInstanceMessageReceiver : public IInstanceMessageReceiver
{
public:
  TInstanceMessageReceiver();
  ~TInstanceMessageReceiver() override;
  TInstanceMessageReceiver(const TInstanceMessageReceiver&) = delete;
  TInstanceMessageReceiver& operator=(const TInstanceMessageReceiver&) = delete;

  int Handle() const override { return FSocket; }
  std::optional<TInstanceMessage> Receive(int timeoutMs) override;

private:
  int FSocket = -1;
  std::string FSocketPath;
};

TInstanceMessageReceiver::TInstanceMessageReceiver()
{
  // Shared by all receivers of the process, so each gets its own name: process 42 binds
  // instance-42-0.sock, then instance-42-1.sock.
  static std::atomic<unsigned> counter{0};
  const std::string folder = InstanceMessageFolder();
  EnsurePrivateFolder(folder);
  // Non-blocking, so that recv reports an empty queue at once and the waiting is left to poll with
  // its time-out.
  TSocket socket(SOCK_NONBLOCK);
  for (;;) {
    FSocketPath =
      folder + "/instance-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + std::string(SocketSuffix);
    const TSocketAddress address(FSocketPath);
    if (!address.Valid())
      throw Exception("The instance message folder \"" + folder + "\" cannot be opened: " + ErrnoText());
    if (::bind(socket.Get(), address.Get(), address.Size()) == 0)
      break;
    // A socket file left by an ended process with the same process ID blocks the name; the loop
    // then tries the next number.
    if (errno != EADDRINUSE)
      throw Exception("The instance message socket \"" + FSocketPath + "\" cannot be bound: " + ErrnoText());
  }
  // Taken over last: if the constructor throws before this, the destructor does not run and the
  // local socket closes the descriptor.
  FSocket = socket.Release();
}

TInstanceMessageReceiver::~TInstanceMessageReceiver()
{
  ::close(FSocket);
  ::unlink(FSocketPath.c_str());
}

// Tries recv before looking at the time, so a message already queued is returned even with a
// time-out of 0. For a negative time-out the deadline is never read.
std::optional<TInstanceMessage> TInstanceMessageReceiver::Receive(int timeoutMs)
{
  const TClock::time_point deadline = TClock::now() + std::chrono::milliseconds(timeoutMs);
  std::string buffer(MaxDatagram, '\0');
  for (;;) {
    // MSG_TRUNC returns the datagram's real length even when it was cut: one of 70000 bytes
    // exceeds the buffer and is dropped whole.
    const ssize_t size = ::recv(FSocket, buffer.data(), buffer.size(), MSG_TRUNC);
    if (size >= 0) {
      if (static_cast<std::size_t>(size) > buffer.size())
        continue;
      if (auto message = Deserialize(std::string_view(buffer.data(), static_cast<std::size_t>(size))))
        return message;
      continue;
    }
    if (errno == EINTR)
      continue;
    if (errno != EAGAIN)
      throw Exception("Instance messages cannot be received: " + ErrnoText());
    int wait = -1;
    if (timeoutMs >= 0) {
      // Measured against the fixed deadline, so dropped datagrams and early wake-ups do not extend
      // the wait.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
      if (left <= 0)
        return std::nullopt;
      wait = static_cast<int>(left);
    }
    pollfd waiting{FSocket, POLLIN, 0};
    ::poll(&waiting, 1, wait);
  }
}

} // namespace

void ZBSendBroadcastCloseRequest(const std::string& fileName, bool force, std::uint32_t senderID)
{
  Broadcast({std::string(force ? ForceCloseMessageName : QuietCloseMessageName), senderID, ZBFilePathHash(fileName),
             ZBClosePath(fileName)},
            CloseMessageTimeoutMs);
}

std::uint8_t ZBCheckForCloseZarnbuildRequest(const TInstanceMessage& message, const std::string& fileName,
                                             std::uint32_t ownID)
{
  const bool force = message.Name == ForceCloseMessageName;
  if (!force && message.Name != QuietCloseMessageName)
    return 0;
  // A broadcast also reaches the sender's own sockets, hence the ID test. The hash sorts out most
  // other files before the paths are compared.
  if (message.WParam == ownID || message.LParam != ZBFilePathHash(fileName))
    return 0;
  // Equal hashes of two paths are no reason to close.
  if (message.Path != ZBClosePath(fileName))
    return 0;
  return force ? 2 : 1;
}

bool ZBMessageIsPackageReloadRequest(const TInstanceMessage& message)
{
  return message.Name == ReloadPackagesMessageName;
}

void ZBSendReloadPackagesMessage()
{
  // The zero ID and hash filter nobody out, as ZBMessageIsPackageReloadRequest looks at the name
  // alone.
  Broadcast({std::string(ReloadPackagesMessageName), 0, 0, {}}, ReloadPackagesTimeoutMs);
}

IInstanceMessageReceiverPtr CreateInstanceMessageReceiver()
{
  return std::make_shared<TInstanceMessageReceiver>();
}

} // namespace Kavlo
