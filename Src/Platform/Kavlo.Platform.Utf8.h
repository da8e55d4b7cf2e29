#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 text measured in code points. Positions are 1-based, as the engine's
// string routines count them; 0 means "not found". A byte that does not start
// a valid sequence counts as one code point and decodes to U+FFFD.
namespace Kavlo::Platform {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// Decodes the code point at byte offset pos and advances pos past it.
// An invalid sequence gives ReplacementCharacter. Never raises.
KAVLO_API char32_t DecodeUtf8(std::string_view text, std::size_t& pos);
// Appends the UTF-8 form of a code point (surrogates and values beyond
// U+10FFFF become U+FFFD).
KAVLO_API void AppendUtf8(std::string& text, char32_t codePoint);

// Whether the text is well-formed UTF-8, and its length in code points.
KAVLO_API bool IsValidUtf8(std::string_view text);

KAVLO_API std::size_t Utf8Length(std::string_view text);
// Byte offset of the code point with the given 0-based index; text.size()
// when the index lies at or beyond the end.
KAVLO_API std::size_t Utf8ByteOffset(std::string_view text, std::size_t codePointIndex);
// count code points from the 1-based position index; an index below 1 reads
// from the start, one past the end gives "".
KAVLO_API std::string Utf8Copy(std::string_view text, std::ptrdiff_t index, std::ptrdiff_t count);
// 1-based code point position of the first sub at or after the 1-based
// position from; 0 when absent or when sub is empty.
KAVLO_API std::size_t Utf8Pos(std::string_view sub, std::string_view text, std::size_t from = 1);

// Simple (one to one) Unicode case mapping, so lengths never change.
KAVLO_API std::string Utf8UpperCase(std::string_view text);
KAVLO_API std::string Utf8LowerCase(std::string_view text);

// UTF-16 conversions; a lone surrogate becomes U+FFFD.
KAVLO_API std::u16string Utf8ToUtf16(std::string_view text);
KAVLO_API std::string Utf16ToUtf8(std::u16string_view text);

} // namespace Kavlo::Platform
