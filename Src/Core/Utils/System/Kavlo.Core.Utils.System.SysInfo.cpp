/*
 * Answers questions about the host, the user and the kernel by asking the operating system again
 * on each call; the one piece of state kept here is the IDE flag. Computer name, machine name and
 * IP lookup share one host name helper, and the account lookups share one way of sizing their
 * buffers. Failures come back as ordinary values such as an empty string, 0 or a fixed text, so
 * callers must check for those. Questions with no Linux counterpart return constants.
 */
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"

#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Guid.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cfenv>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <grp.h>
#include <netdb.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace Kavlo {

namespace {

// Atomic, so threads may read the flag while the host sets it, without a lock.
std::atomic<bool> IsIDE{false};

std::string HostName()
{
  utsname names{};
  if (::uname(&names) != 0)
    return {};
  const std::string name = names.nodename;
  // "node7.lan" gives "node7"; a name without a dot comes back whole, because find then returns
  // npos and substr takes everything.
  return name.substr(0, name.find('.'));
}

// sysconf returns -1 when the system names no limit, and a cast of that to size_t would be
// enormous, so 16384 bytes stand in.
std::vector<char> AccountBuffer(int which)
{
  const long size = ::sysconf(which);
  return std::vector<char>(size > 0 ? static_cast<std::size_t>(size) : 16384);
}

std::string GroupName(gid_t gid)
{
  std::vector<char> buffer = AccountBuffer(_SC_GETGR_R_SIZE_MAX);
  group entry{};
  group* found = nullptr;
  // A zero result with a null found means the group has no entry, so both must be tested. The name
  // points into buffer and is copied into the returned string before buffer goes away.
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
    return {};
  return found->gr_name;
}

bool InAdministratorsGroup()
{
  // The first call only asks for the number of groups. The extra element keeps the vector
  // non-empty, and the max turns a failure of -1 into 0.
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)) + 1);
  const int count = ::getgroups(static_cast<int>(groups.size() - 1), groups.data());
  groups.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
  // The list from getgroups need not contain the effective group, so it is added by hand; a
  // duplicate only costs a second lookup.
  groups.push_back(::getegid());
  for (const gid_t gid : groups) {
    const std::string name = GroupName(gid);
    if (name == "sudo" || name == "wheel" || name == "admin")
      return true;
  }
  return false;
}

} // namespace

void SetIsIDE()
{
  IsIDE = true;
}

bool _ISIDE()
{
  return IsIDE;
}

std::string TSystemUtils::NewGUIDString()
{
  return Platform::NewGUIDString();
}

std::string TSystemUtils::GetComputerName()
{
  return HostName();
}

std::string TSystemUtils::GetIPAddress()
{
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* addresses = nullptr;
  const std::string host = HostName();
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &addresses) != 0 || !addresses)
    return "Unable to detect.";
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(addresses->ai_addr);
  // The text is produced before the list is freed, because address points into that list.
  const bool converted = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  ::freeaddrinfo(addresses);
  return converted ? std::string(text) : "Unable to detect.";
}

std::uint64_t TSystemUtils::GetSystemProcessorAffinity()
{
  const long count = ::sysconf(_SC_NPROCESSORS_CONF);
  if (count <= 0)
    return 0;
  // Four processors give (1 << 4) - 1 = 0xF. From 64 on the mask is written out, since shifting a
  // 64-bit value by 64 is undefined.
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

void TSystemUtils::TurnOffFloatingPointExceptions()
{
  ::fedisableexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
}

// Allocates a copy of the smart pointer on the heap, which keeps its reference until
// ReleaseIUnknown deletes it. Each returned pointer must be released exactly once.
void* TSystemUtils::ReferenceIUnknown(const Platform::IInterfacePtr& intf)
{
  return new Platform::IInterfacePtr(intf);
}

void TSystemUtils::ReleaseIUnknown(void* reference)
{
  delete static_cast<Platform::IInterfacePtr*>(reference);
}

std::uint32_t TSystemUtils::GetRGBColor(TColor colour)
{
  switch (colour) {
  case ColorNone:
    return 0xFFFFFFFF;
  case ColorDefault:
    return 0xFF000000;
  default:
    // Drops the top byte: 0x12345678 becomes 0x00345678.
    return static_cast<std::uint32_t>(colour) & 0x00FFFFFF;
  }
}

std::string TWindowsUtils::MachineName()
{
  return HostName();
}

std::string TWindowsUtils::WindowsUserID()
{
  const uid_t uid = ::geteuid();
  std::vector<char> buffer = AccountBuffer(_SC_GETPW_R_SIZE_MAX);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->pw_name;
  // A user without an account entry, as can happen in containers, is reported by number, so the
  // result is not empty.
  return std::to_string(uid);
}

bool TWindowsUtils::IsAdministrator()
{
  return ::geteuid() == 0 || InAdministratorsGroup();
}

bool TWindowsUtils::IsPowerUser()
{
  return false;
}

bool TWindowsUtils::IsAdminOrPowerUser()
{
  return IsAdministrator() || IsPowerUser();
}

// Narrower than IsAdministrator: a member of "sudo" running as an ordinary user is an
// administrator but not elevated.
bool TWindowsUtils::IsElevated()
{
  return ::geteuid() == 0;
}

bool TWindowsUtils::IsWin64()
{
  return false;
}

bool TWindowsUtils::IsVista()
{
  return true;
}

bool TWindowsUtils::IsRemoteSession()
{
  // Only the presence of one of the variables counts; the value read is discarded.
  std::string value;
  return Platform::TEnvironment::TryGetVariable("SSH_CONNECTION", value) ||
    Platform::TEnvironment::TryGetVariable("SSH_CLIENT", value) ||
    Platform::TEnvironment::TryGetVariable("SSH_TTY", value);
}

std::uint32_t TWindowsUtils::GetTickCount()
{
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // The monotonic clock does not jump when the wall clock is set. The sum is made in 64 bits and
  // then cut to its low 32, which produces the wrap: 4294967301 ms becomes 5.
  const auto msecs = static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
  return static_cast<std::uint32_t>(msecs);
}

std::uint32_t TWindowsUtils::GetElapsedTime(std::uint32_t LastTick)
{
  return GetElapsedTime(LastTick, GetTickCount());
}

// With LastTick 4294967290 and CurrentTick 5 the result is 11. Spans of 2^32 ms or more lose their
// full turns.
std::uint32_t TWindowsUtils::GetElapsedTime(std::uint32_t LastTick, std::uint32_t CurrentTick)
{
  // Unsigned arithmetic is modulo 2^32: one wrap-around counts by itself.
  return CurrentTick - LastTick;
}

bool TOSInfo::IsWOW64()
{
  return false;
}

TOSProduct TOSInfo::Product()
{
  return TOSProduct::osUnknown;
}

TOSProductType TOSInfo::ProductType()
{
  return TOSProductType::ptNA;
}

TOSProductType TOSInfo::GetNT4ProductType()
{
  return TOSProductType::ptUnknown;
}

std::string TOSInfo::Edition()
{
  utsname names{};
  if (::uname(&names) != 0)
    return {};
  return std::string(names.sysname) + " " + names.release;
}

std::string TOSInfo::ServicePack()
{
  return {};
}

int TOSInfo::ServicePackMajor()
{
  return 0;
}

int TOSInfo::ServicePackMinor()
{
  return 0;
}

int TOSInfo::BuildNumber()
{
  utsname names{};
  if (::uname(&names) != 0)
    return 0;
  int major = 0, minor = 0, patch = 0;
  // Scanning stops after the third number, so "6.1.0-18-amd64" gives 0. A release with only two
  // numbers also gives 0, the same as a failed uname.
  return std::sscanf(names.release, "%d.%d.%d", &major, &minor, &patch) == 3 ? patch : 0;
}

bool TOSInfo::IsServer()
{
  return false;
}

bool TOSInfo::IsWin9x()
{
  return false;
}

bool TOSInfo::IsWinNT()
{
  return false;
}

bool TOSInfo::IsMediaCenter()
{
  return false;
}

bool TOSInfo::IsTablet()
{
  return false;
}

bool TOSInfo::IsNT4SP6a()
{
  return false;
}

bool TOSInfo::CheckSuite(std::uint32_t)
{
  return false;
}

} // namespace Kavlo
