#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Hex.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kavlo::Platform {

// A 128-bit identifier laid out as the Windows GUID record. Its text form is
// 38 characters: upper-case hexadecimal in braces,
// "{3D7F9CB5-27F2-41BF-8C5F-F6195C578755}".
struct KAVLO_API TGUID
{
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::array<std::uint8_t, 8> D4{};

  // Parses the braced text at compile time; a malformed literal does not compile.
  static consteval TGUID FromLiteral(std::string_view text);

  // Parses the braced text; empty when it is not a GUID.
  static std::optional<TGUID> TryParse(std::string_view text);
  // Parses the braced text; raises EConvertError naming the text when it is not a GUID.
  static TGUID Parse(std::string_view text);
  // A new random (version 4) GUID.
  static TGUID NewGuid();

  // The 38-character text form. Never raises.
  std::string ToString() const;
  // All bits are zero.
  bool IsEmpty() const { return *this == TGUID{}; }

  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
  friend constexpr auto operator<=>(const TGUID&, const TGUID&) = default;

private:
  static constexpr std::optional<TGUID> ParseText(std::string_view text);
};

// A new GUID as its 38-character text.
KAVLO_API std::string NewGUIDString();

struct KAVLO_API TGUIDHash
{
  // A hash of the bits for unordered containers. Never raises.
  std::size_t operator()(const TGUID& guid) const noexcept;
};

constexpr std::optional<TGUID> TGUID::ParseText(std::string_view text)
{
  // Hex digit positions inside "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
  if (text.size() != 38 || text.front() != '{' || text.back() != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return std::nullopt;
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  int digits = 0;
  for (std::size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24)
      continue;
    const int value = HexDigitValue(text[i]);
    if (value < 0)
      return std::nullopt;
    std::uint64_t& half = digits < 16 ? high : low;
    half = half << 4 | static_cast<std::uint64_t>(value);
    ++digits;
  }
  TGUID guid;
  guid.D1 = static_cast<std::uint32_t>(high >> 32);
  guid.D2 = static_cast<std::uint16_t>(high >> 16);
  guid.D3 = static_cast<std::uint16_t>(high);
  for (int i = 0; i < 8; ++i)
    guid.D4[i] = static_cast<std::uint8_t>(low >> (56 - 8 * i));
  return guid;
}

consteval TGUID TGUID::FromLiteral(std::string_view text)
{
  const std::optional<TGUID> guid = ParseText(text);
  if (!guid)
    throw "malformed GUID literal";
  return *guid;
}

} // namespace Kavlo::Platform
