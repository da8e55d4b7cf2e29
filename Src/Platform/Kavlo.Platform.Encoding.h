#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstddef>
#include <string>
#include <string_view>

// The text encodings files come in. Text in memory is UTF-8; an encoding turns
// it into bytes and back. Byte strings are std::string.
namespace Kavlo::Platform {

class KAVLO_API TEncoding
{
public:
  enum class TKind { ASCII, ANSI, UTF8, Unicode, BigEndianUnicode };

  // 7-bit ASCII (other characters become '?').
  static const TEncoding* ASCII();
  // The "ANSI code page": Windows-1252.
  static const TEncoding* ANSI();
  static const TEncoding* UTF8();
  // UTF-16 little-endian.
  static const TEncoding* Unicode();
  static const TEncoding* BigEndianUnicode();
  // The host runtime's default encoding: ANSI.
  static const TEncoding* Default() { return ANSI(); }

  // The encoding's kind and its name for messages.
  TKind Kind() const { return FKind; }
  const char* Name() const;
  // The byte-order mark; empty for ASCII and ANSI.
  std::string_view Preamble() const;
  // The most bytes one character can take.
  std::size_t MaxBytesPerChar() const;

  // The bytes of UTF-8 text; a character ASCII or ANSI cannot hold becomes
  // "?". Never raises.
  std::string GetBytes(std::string_view text) const;
  // Invalid input becomes U+FFFD (a lone UTF-16 surrogate too).
  std::string GetString(std::string_view bytes) const;
  // GetString's text appended to text, without a string of its own between.
  void AppendString(std::string_view bytes, std::string& text) const;
  // True when GetString would replace nothing: no invalid sequence, no lone
  // surrogate, no cut character.
  bool IsValidText(std::string_view bytes) const;
  // How many leading bytes form whole characters: a character cut at the
  // end of bytes is left for a later call that has the rest.
  std::size_t CompleteLength(std::string_view bytes) const;

private:
  explicit constexpr TEncoding(TKind kind) : FKind(kind) {}
  TKind FKind;
};

using TEncodingPtr = const TEncoding*;

// The known byte-order mark the bytes begin with: its encoding (empty when
// none) and length.
KAVLO_API TEncodingPtr EncodingOfPreamble(std::string_view bytes, std::size_t& preambleLength);

// 0: only 7-bit ASCII (also for no bytes); 1: valid UTF-8 with at least one
// multi-byte sequence; 2: not valid UTF-8.
KAVLO_API int ClassifyUtf8(std::string_view bytes);

// UTF-16 LE or BE recognised without a mark by the NUL bytes of mostly-ASCII
// text; nullptr when the bytes do not look like either.
KAVLO_API TEncodingPtr UnmarkedUtf16(std::string_view bytes);

// The text of a file's bytes; only the byte-order mark is removed. encoding
// in: the encoding to read with (empty: the byte-order mark's, else UTF-16 LE
// or BE by UnmarkedUtf16, else UTF-8 for valid UTF-8 and ANSI otherwise, 7-bit
// ASCII when every byte is below 0x80); out: the encoding used.
KAVLO_API std::string DecodeText(std::string_view bytes, TEncodingPtr& encoding, bool& hasByteOrderMark);

} // namespace Kavlo::Platform
