/*
 * Checks the system queries against what the operating system itself reports, and the small
 * helpers against fixed values. Host name, account and system name are read again through uname
 * and getpwuid and compared, while GUIDs are matched against their text form. Tick differences and
 * colours run through tables of cases. The IDE flag is state of the whole process, so its test
 * depends on nothing having set it earlier.
 */
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Platform/Kavlo.Platform.Guid.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <regex>
#include <set>
#include <sys/utsname.h>
#include <unistd.h>

using namespace Kavlo;

TEST(SysInfo, GUIDTextsAreNewBracedUpperCaseGUIDs)
{
  // The fixed 4 and the digit 8, 9, A or B after it mark a random GUID of version 4.
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    // Odd rounds ask one source and even rounds the other, and a single set collects both, so a
    // clash between them would show too.
    const std::string text = i % 2 ? TSystemUtils::NewGUIDString() : Platform::NewGUIDString();
    EXPECT_TRUE(std::regex_match(text, form)) << text;
    EXPECT_EQ(Platform::TGUID::Parse(text).ToString(), text);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(SysInfo, HostAndUserNamesComeFromTheSystem)
{
  utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  const std::string node = names.nodename;
  // A full name such as host.example is cut to host. Without a dot, find gives npos and substr
  // keeps the whole name.
  EXPECT_EQ(TSystemUtils::GetComputerName(), node.substr(0, node.find('.')));
  EXPECT_EQ(TWindowsUtils::MachineName(), TSystemUtils::GetComputerName());
  EXPECT_FALSE(TSystemUtils::GetComputerName().empty());

  const passwd* account = ::getpwuid(::geteuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(TWindowsUtils::WindowsUserID(), account->pw_name);
  EXPECT_EQ(TWindowsUtils::IsElevated(), ::geteuid() == 0);
  // Nothing is expected of other accounts, since they may or may not have administrator rights.
  if (::geteuid() == 0) {
    EXPECT_TRUE(TWindowsUtils::IsAdministrator());
  }

  const std::string address = TSystemUtils::GetIPAddress();
  // A machine without a usable network gives the fixed text, which is as valid here as an address.
  EXPECT_TRUE(address == "Unable to detect." || std::regex_match(address, std::regex(R"(\d+\.\d+\.\d+\.\d+)")))
    << address;
  EXPECT_EQ(TOSInfo::Edition().rfind(std::string(names.sysname) + " " + names.release, 0), 0u);
}

TEST(SysInfo, ElapsedTimeCountsAWrapAround)
{
  struct TCase
  {
    std::uint32_t Last;
    std::uint32_t Now;
    std::uint32_t Elapsed;
  };
  // The difference is taken modulo 2^32: from 4294967290 it is 6 ticks to the wrap and 5 more
  // after it, 11 in all.
  const TCase cases[] = {
    {100, 250, 150}, {7, 7, 0}, {4294967290u, 5, 11}, {4294967295u, 0, 1}, {0, 4294967295u, 4294967295u},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TWindowsUtils::GetElapsedTime(c.Last, c.Now), c.Elapsed) << c.Last << " -> " << c.Now;
  EXPECT_LT(TWindowsUtils::GetElapsedTime(TWindowsUtils::GetTickCount()), 60000u);
}

TEST(SysInfo, IDEFlagIsSetOnlyByTheHost)
{
  // This holds only while nothing in the process has set the flag, and the test leaves it set
  // afterwards.
  EXPECT_FALSE(_ISIDE());
  SetIsIDE();
  EXPECT_TRUE(_ISIDE());
}

TEST(SysInfo, InterfaceReferenceKeepsTheObjectAlive)
{
  auto object = std::make_shared<Platform::IInterface>();
  std::weak_ptr<Platform::IInterface> watch = object;
  // The raw pointer stands for a strong reference of its own, so the object outlives the reset
  // below until the pointer is handed to ReleaseIUnknown.
  void* reference = TSystemUtils::ReferenceIUnknown(object);
  object.reset();
  EXPECT_FALSE(watch.expired());
  TSystemUtils::ReleaseIUnknown(reference);
  EXPECT_TRUE(watch.expired());
}

TEST(SysInfo, ColoursGiveTheirRGBValueAndTheTwoMarksTheirOwn)
{
  struct TCase
  {
    TColor Colour;
    std::uint32_t RGB;
  };
  const TCase cases[] = {
    {ColorNone, 0xFFFFFFFF},
    {ColorDefault, 0xFF000000},
    {0x000000FF, 0x000000FF},
    {0x00FFFFFF, 0x00FFFFFF},
    {0, 0},
    // Neighbours of the marks are colours like any other.
    {ColorNone - 1, 0x00FFFFFE},
    {ColorDefault + 1, 0x00000001},
    // A high byte, as a system colour of another platform had, is dropped.
    {static_cast<TColor>(0x80000005), 0x00000005},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(TSystemUtils::GetRGBColor(c.Colour), c.RGB) << std::hex << c.Colour;
}
