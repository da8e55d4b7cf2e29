#pragma once

#include "Core/Kavlo.Core.Color.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Interface.h"

#include <cstdint>
#include <string>

// Identity of the machine, the user and the system, and a few low-level
// conveniences. Facts come from their Linux sources (uname, the account
// databases, /proc); facts that only Windows has give the answer a Linux
// process has (no WOW64, no service packs).
namespace Kavlo {

// The host is the interactive designer: set by the host, never cleared.
KAVLO_API void SetIsIDE();
KAVLO_API bool _ISIDE();

class KAVLO_API TSystemUtils
{
public:
  TSystemUtils() = delete;

  // A new GUID as its 38-character text in braces.
  static std::string NewGUIDString();
  // The machine's host name (up to its first ".").
  static std::string GetComputerName();
  // The first IPv4 address of the host name in dotted form; "Unable to
  // detect." when there is none.
  static std::string GetIPAddress();
  // One bit for each processor the system has (the first 64); 0 on failure.
  static std::uint64_t GetSystemProcessorAffinity();
  // Masks every floating-point exception and rounds to nearest.
  static void TurnOffFloatingPointExceptions();
  // A reference to the interface held through an opaque pointer, for code
  // that can carry only a pointer; ReleaseIUnknown drops it again.
  static void* ReferenceIUnknown(const Platform::IInterfacePtr& intf);
  static void ReleaseIUnknown(void* reference);
  // The colour as 0x00BBGGRR: ColorNone gives 0xFFFFFFFF, ColorDefault
  // 0xFF000000, any other colour its low three bytes (this platform has no
  // system colours to look up). Never raises.
  static std::uint32_t GetRGBColor(TColor colour);
};

class KAVLO_API TWindowsUtils
{
public:
  TWindowsUtils() = delete;

  static std::string MachineName();
  // The name of the user the process runs as (its effective user).
  static std::string WindowsUserID();
  // The effective user is root or belongs to a group of administrators
  // ("sudo", "wheel", "admin"). Linux has no power users.
  static bool IsAdministrator();
  static bool IsPowerUser();
  static bool IsAdminOrPowerUser();
  // The process runs with root's rights.
  static bool IsElevated();
  // A 32-bit process on 64-bit Windows: never.
  static bool IsWin64();
  // A system of the generation that has user account control: always.
  static bool IsVista();
  // The process runs in a session reached over SSH.
  static bool IsRemoteSession();
  // The system's millisecond tick counter, which wraps after 2^32 ms.
  static std::uint32_t GetTickCount();
  // Milliseconds since LastTick, counting one wrap-around of the counter.
  static std::uint32_t GetElapsedTime(std::uint32_t LastTick);
  static std::uint32_t GetElapsedTime(std::uint32_t LastTick, std::uint32_t CurrentTick);
};

enum class TOSProduct { osUnknown, osWin95, osWin98, osWinMe, osWinNT4, osWin2000, osWinXP, osWinServer2003 };
enum class TOSProductType { ptNA, ptUnknown, ptNTWorkstation, ptNTServer, ptNTDomainController, ptNTAdvancedServer };

// Classic Windows version facts. On Linux the product is unknown and not
// of the NT or 9x families; the edition names the kernel.
class KAVLO_API TOSInfo
{
public:
  TOSInfo() = delete;

  static bool IsWOW64();
  static TOSProduct Product();
  static TOSProductType ProductType();
  static TOSProductType GetNT4ProductType();
  // The kernel's name and release, as "Linux 6.1.0-18-amd64".
  static std::string Edition();
  static std::string ServicePack();
  static int ServicePackMajor();
  static int ServicePackMinor();
  // The kernel release's third number ("6.1.76" gives 76).
  static int BuildNumber();
  static bool IsServer();
  static bool IsWin9x();
  static bool IsWinNT();
  static bool IsMediaCenter();
  static bool IsTablet();
  static bool IsNT4SP6a();
  static bool CheckSuite(std::uint32_t suite);
};

} // namespace Kavlo
