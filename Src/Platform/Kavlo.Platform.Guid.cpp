#include "Platform/Kavlo.Platform.Guid.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <cerrno>
#include <cstdio>
#include <functional>
#include <random>
#include <sys/random.h>

namespace Kavlo::Platform {

namespace {

void FillRandom(std::uint8_t* bytes, std::size_t count)
{
  std::size_t filled = 0;
  while (filled < count) {
    const ssize_t got = getrandom(bytes + filled, count - filled, 0);
    if (got > 0)
      filled += static_cast<std::size_t>(got);
    else if (got < 0 && errno != EINTR)
      break;
  }
  if (filled < count) {
    // getrandom is missing only on very old kernels; fall back to the C++ source.
    std::random_device device;
    for (std::size_t i = filled; i < count; ++i)
      bytes[i] = static_cast<std::uint8_t>(device());
  }
}

} // namespace

std::optional<TGUID> TGUID::TryParse(std::string_view text)
{
  return ParseText(text);
}

TGUID TGUID::Parse(std::string_view text)
{
  if (std::optional<TGUID> guid = ParseText(text))
    return *guid;
  throw EConvertError("'" + std::string(text) + "' is not a valid GUID value");
}

TGUID TGUID::NewGuid()
{
  std::uint8_t bytes[16];
  FillRandom(bytes, sizeof bytes);
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  TGUID guid;
  guid.D1 = static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
            static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
  guid.D2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.D3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i)
    guid.D4[i] = bytes[8 + i];
  return guid;
}

std::string TGUID::ToString() const
{
  char text[39];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", D1, D2, D3,
                D4[0], D4[1], D4[2], D4[3], D4[4], D4[5], D4[6], D4[7]);
  return text;
}

std::string NewGUIDString()
{
  return TGUID::NewGuid().ToString();
}

std::size_t TGUIDHash::operator()(const TGUID& guid) const noexcept
{
  std::uint64_t high = static_cast<std::uint64_t>(guid.D1) << 32 |
                       static_cast<std::uint64_t>(guid.D2) << 16 | guid.D3;
  std::uint64_t low = 0;
  for (std::uint8_t byte : guid.D4)
    low = low << 8 | byte;
  return std::hash<std::uint64_t>{}(high ^ (low * 0x9E3779B97F4A7C15ULL));
}

} // namespace Kavlo::Platform
