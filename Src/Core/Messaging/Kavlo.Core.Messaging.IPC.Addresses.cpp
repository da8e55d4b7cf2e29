/*
 * Derives the rendezvous folder and the file identity that sender and receiver must each compute
 * alike, since nothing else tells them where to meet.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.IPC.Addresses.h"

#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.SpecialFolders.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <unistd.h>

namespace Kavlo {

namespace {

// Folds four bits per unit and keeps the sum below 2^28 by mixing the top bits back in: "ab" gives
// 0x61, then 0x610 + 0x62 = 0x672.
std::uint32_t ElfHash(std::u16string_view units)
{
  std::uint32_t h = 0;
  for (const char16_t c : units) {
    h = (h << 4) + c;
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0)
      h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

} // namespace

std::string InstanceMessageFolder()
{
  if (const std::string runtime = Platform::TSpecialFolders::Runtime(); !runtime.empty())
    return Platform::ExpandFileName(runtime + "/Quenvale5");
  return Platform::ExpandFileName(Platform::TSpecialFolders::Temporary() + "/Quenvale5-" + std::to_string(::getuid()));
}

std::string ZBClosePath(std::string_view fileName)
{
  return Platform::ExpandFileName(fileName);
}

std::uint32_t ZBFilePathHash(std::string_view fileName)
{
  // Lower-casing makes names that differ only in case share a hash; the exact path has to tell
  // them apart.
  return ElfHash(Platform::Utf8ToUtf16(Platform::Utf8LowerCase(ZBClosePath(fileName))));
}

} // namespace Kavlo
