/*
 * Turns bytes into Base64 text and back, each direction in a single pass. Encoding packs three
 * bytes into a 24-bit group and cuts it into four 6-bit letters; decoding gathers 6-bit values and
 * hands out a byte whenever eight bits are there. Both rest on one alphabet, from which the decode
 * table is built at compile time.
 */
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Base64.h"

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <array>

namespace Kavlo {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Characters outside the alphabet stay -1, "=" among them; "A" gives 0 and "/" gives 63.
constexpr std::array<std::int8_t, 256> MakeDecodeTable()
{
  std::array<std::int8_t, 256> table{};
  for (auto& entry : table)
    entry = -1;
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}

constexpr std::array<std::int8_t, 256> DecodeTable = MakeDecodeTable();

} // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes)
{
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    text += Alphabet[group >> 18];
    text += Alphabet[group >> 12 & 63];
    text += Alphabet[group >> 6 & 63];
    text += Alphabet[group & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero: 0x41 alone gives "QQ==", and 0x41 0x42 gives "QUI=".
    const std::uint32_t group = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    text += Alphabet[group >> 18];
    text += Alphabet[group >> 12 & 63];
    text += rest == 2 ? Alphabet[group >> 6 & 63] : '=';
    text += '=';
  }
  return text;
}

std::vector<std::uint8_t> Base64Decode(std::string_view text)
{
  std::size_t length = text.size();
  if (length % 4 != 0)
    throw Exception("Invalid Base64 text: its length " + std::to_string(length) + " is not a multiple of 4");
  std::size_t padding = 0;
  // At most two signs are stripped, so "A===" leaves "A=" and fails below at position 2.
  while (padding < 2 && length > 0 && text[length - 1] == '=') {
    --length;
    ++padding;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int bits = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::int8_t value = DecodeTable[static_cast<unsigned char>(text[i])];
    if (value < 0)
      throw Exception("Invalid Base64 text: unexpected character at position " + std::to_string(i + 1));
    group = group << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // The cast drops bits already handed out. "QUI=" brings 18 bits: two bytes come out and the
      // last 2 bits are ignored.
      bytes.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  return bytes;
}

} // namespace Kavlo
