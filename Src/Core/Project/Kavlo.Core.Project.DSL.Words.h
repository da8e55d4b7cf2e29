#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Reading the project text eight bytes at a time: a word is tested for
// bytes that end a run before the run is walked byte by byte.
namespace Kavlo::DSLWords {

constexpr std::size_t WordSize = sizeof(std::uint64_t);

// A word with value in each of its bytes.
constexpr std::uint64_t EachByte(unsigned char value)
{
  return 0x0101010101010101ULL * value;
}

// The eight bytes of text from byte on; byte + WordSize is at most its size.
inline std::uint64_t WordAt(std::string_view text, std::size_t byte)
{
  std::uint64_t word;
  std::memcpy(&word, text.data() + byte, WordSize);
  return word;
}

// Whether a byte of word is below limit, which is at most 0x80.
constexpr bool HasByteBelow(std::uint64_t word, unsigned char limit)
{
  return ((word - EachByte(limit)) & ~word & EachByte(0x80)) != 0;
}

// Whether a byte of word is value.
constexpr bool HasByte(std::uint64_t word, unsigned char value)
{
  return HasByteBelow(word ^ EachByte(value), 1);
}

} // namespace Kavlo::DSLWords
