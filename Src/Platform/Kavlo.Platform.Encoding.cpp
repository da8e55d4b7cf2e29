/*
 * Converts between UTF-8 text in memory and the byte encodings of files, and finds out which
 * encoding some bytes are in. TEncoding holds just a kind, and its methods switch on that kind to
 * reach the helpers: iconv for ANSI, hand-written loops for ASCII, UTF-8 and UTF-16. DecodeText
 * ties the parts together: it looks for a byte-order mark, then for the NUL pattern of UTF-16,
 * then checks for valid UTF-8, and decodes with the result. The iconv converters are kept one per
 * thread, since a handle carries conversion state.
 */
#include "Platform/Kavlo.Platform.Encoding.h"

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace Kavlo::Platform {

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeBom = "\xFF\xFE";
constexpr std::string_view Utf16BeBom = "\xFE\xFF";
constexpr const char* Windows1252 = "WINDOWS-1252";

// Owns one iconv handle. Copying is deleted because two owners would close the same handle twice.
// When opening fails the constructor raises, so the destructor does not run on the invalid handle.
class TIconv
{
public:
  TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from))
  {
    if (FHandle == reinterpret_cast<iconv_t>(-1))
      RaiseLastOSError(std::string("opening the conversion from ") + from + " to " + to);
  }
  ~TIconv() { iconv_close(FHandle); }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;

  // Converts input; at a sequence it cannot convert, onInvalid appends the
  // replacement and returns how many input bytes it stands for.
  template <class OnInvalid>
  std::string Convert(std::string_view input, std::size_t growth, OnInvalid onInvalid)
  {
    iconv(FHandle, nullptr, nullptr, nullptr, nullptr); // back to the initial state
    std::string output;
    // growth is the caller's estimate of output bytes per input byte; a low one costs only a
    // resize, as E2BIG doubles the buffer below.
    output.resize(input.size() * growth + 16);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    std::size_t used = 0;
    while (inLeft > 0) {
      char* out = output.data() + used;
      std::size_t outLeft = output.size() - used;
      const std::size_t result = iconv(FHandle, &in, &inLeft, &out, &outLeft);
      // iconv moves in, inLeft, out and outLeft even when it fails, so the output written before
      // the stop is counted here and the next round resumes after it. out is computed afresh each
      // round because a resize may move the buffer.
      used = output.size() - outLeft;
      if (result != static_cast<std::size_t>(-1))
        break;
      if (errno == E2BIG) {
        output.resize(output.size() * 2);
        continue;
      }
      // What remains is a sequence that is invalid, not representable in the target, or cut off at
      // the end of input. onInvalid must return at least 1, or the loop would meet the same bytes
      // again.
      std::string replacement;
      const std::size_t skipped = std::min(onInvalid(std::string_view(in, inLeft), replacement), inLeft);
      if (used + replacement.size() > output.size())
        output.resize(used + replacement.size() + output.size());
      // Overwrites as many bytes as it inserts, so the buffer keeps its size and only used moves
      // on.
      output.replace(used, replacement.size(), replacement);
      used += replacement.size();
      in += skipped;
      inLeft -= skipped;
    }
    output.resize(used);
    return output;
  }

private:
  iconv_t FHandle;
};

// UTF-8 with each invalid sequence replaced by one U+FFFD: a lead byte
// together with the trail bytes it announces, so that a sequence cut short or
// an encoded UTF-16 surrogate (ED A0..BF xx) gives one replacement.
void AppendSanitizedUtf8(std::string_view bytes, std::string& text)
{
  if (IsValidUtf8(bytes)) {
    text += bytes;
    return;
  }
  text.reserve(text.size() + bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    const char32_t c = DecodeUtf8(bytes, pos);
    const unsigned char lead = static_cast<unsigned char>(bytes[start]);
    // A U+FFFD really present in the text takes three bytes (EF BF BD), so one that consumed a
    // single byte marks a failed decode. Only leads C2 to F4 announce trail bytes.
    if (c == ReplacementCharacter && pos - start == 1 && lead >= 0xC2 && lead <= 0xF4) {
      const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      // ED A0 80 is taken whole and gives one U+FFFD. In E2 82 41 the loop stops at 41, which is
      // no trail byte, so the "A" survives.
      while (pos < bytes.size() && pos - start < announced && (static_cast<unsigned char>(bytes[pos]) & 0xC0) == 0x80)
        ++pos;
    }
    AppendUtf8(text, c);
  }
}

// Writes UTF-16 code units byte by byte, so the result does not depend on the host's byte order.
// No byte-order mark is added.
std::string Utf16Bytes(std::string_view text, bool bigEndian)
{
  std::string bytes;
  bytes.reserve(text.size() * 2);
  const auto appendUnit = [&](char32_t unit) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes.push_back(bigEndian ? high : low);
    bytes.push_back(bigEndian ? low : high);
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    const char32_t codePoint = byte < 0x80 ? (++pos, byte) : DecodeUtf8(text, pos);
    if (codePoint < 0x10000) {
      appendUnit(codePoint);
    } else {
      // Above U+FFFF the 20 bits left after subtracting 0x10000 are split in two halves. U+1F600
      // leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give DE00.
      appendUnit(0xD800 + ((codePoint - 0x10000) >> 10));
      appendUnit(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

// Alternates between runs of ASCII units, copied in bulk, and single characters decoded one at a
// time. i stays even throughout, so it is at the start of a unit.
void AppendUtf16Text(std::string_view bytes, bool bigEndian, std::string& text)
{
  const auto unitAt = [&](std::size_t i) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  };
  // A unit is ASCII when its high byte is 0 and its low byte below 0x80:
  // these bits of eight bytes are clear when they hold four ASCII units.
  constexpr unsigned char littleEndianBits[8] = {0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF};
  constexpr unsigned char bigEndianBits[8] = {0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80, 0xFF, 0x80};
  std::uint64_t nonAscii;
  // The mask is loaded from memory the same way as the text words, so its bytes line up with
  // theirs on a host of either byte order.
  std::memcpy(&nonAscii, bigEndian ? bigEndianBits : littleEndianBits, sizeof nonAscii);
  text.reserve(text.size() + bytes.size() / 2);
  std::size_t i = 0;
  while (i + 1 < bytes.size()) {
    // A run of ASCII units becomes one byte each, copied in one go.
    std::size_t asciiEnd = i;
    // Four words at a time while they hold nothing else, then word by word.
    for (std::uint64_t words[4]; asciiEnd + sizeof words <= bytes.size(); asciiEnd += sizeof words) {
      std::memcpy(words, bytes.data() + asciiEnd, sizeof words);
      // OR-ing the words tests 16 units at once. On a hit asciiEnd stays at the start of the
      // block, and the narrower loops below find the exact end of the run.
      if ((words[0] | words[1] | words[2] | words[3]) & nonAscii)
        break;
    }
    for (std::uint64_t word; asciiEnd + sizeof word <= bytes.size(); asciiEnd += sizeof word) {
      std::memcpy(&word, bytes.data() + asciiEnd, sizeof word);
      if (word & nonAscii)
        break;
    }
    while (asciiEnd + 1 < bytes.size() && unitAt(asciiEnd) < 0x80)
      asciiEnd += 2;
    if (asciiEnd > i) {
      const std::size_t start = text.size();
      text.resize(start + (asciiEnd - i) / 2);
      char* out = text.data() + start;
      // Copies the low byte of each unit, which comes first in little-endian and second in
      // big-endian.
      for (std::size_t low = i + (bigEndian ? 1 : 0); low < asciiEnd; low += 2)
        *out++ = bytes[low];
      i = asciiEnd;
      continue;
    }
    const char16_t unit = unitAt(i);
    // i + 3 must be inside the bytes before the second unit may be read. D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = U+1F600.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size() && unitAt(i + 2) >= 0xDC00 &&
        unitAt(i + 2) <= 0xDFFF) {
      AppendUtf8(text, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00));
      i += 4;
    } else {
      AppendUtf8(text, unit); // a lone surrogate becomes U+FFFD
      i += 2;
    }
  }
  // The loop reads whole units, so an odd last byte is still left here and becomes one U+FFFD.
  if (bytes.size() % 2 != 0)
    AppendUtf8(text, ReplacementCharacter);
}

std::string AnsiText(std::string_view bytes)
{
  // Windows maps the five bytes that Windows-1252 leaves undefined to the C1
  // controls of the same number; iconv rejects them.
  thread_local TIconv decoder("UTF-8", Windows1252);
  // A growth of 3 suffices because a Windows-1252 character takes at most three UTF-8 bytes, as
  // the euro sign does (80 becomes E2 82 AC). A rejected byte such as 81 becomes U+0081 and is
  // skipped alone.
  return decoder.Convert(bytes, 3, [](std::string_view rest, std::string& replacement) {
    AppendUtf8(replacement, static_cast<unsigned char>(rest[0]));
    return std::size_t{1};
  });
}

std::string AnsiBytes(std::string_view text)
{
  // The C1 controls that AnsiText gives for the undefined bytes go back to
  // those bytes, so that such a text survives a round trip.
  thread_local TIconv encoder(Windows1252, "UTF-8");
  return encoder.Convert(text, 1, [](std::string_view rest, std::string& replacement) {
    std::size_t pos = 0;
    const char32_t c = DecodeUtf8(rest, pos);
    const bool undefinedByte = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
    replacement = undefinedByte ? std::string(1, static_cast<char>(c)) : "?";
    // Skipping everything the decoder consumed gives one "?" per character rather than one per
    // byte.
    return pos;
  });
}

// Keeps bytes below 0x80 and puts one "?" for whatever map steps over. map gets the position of a
// byte of 0x80 or more and returns where to go on, which must lie further ahead.
template <class Map>
std::string MapAscii(std::string_view input, Map map)
{
  std::string output;
  output.reserve(input.size());
  std::size_t pos = 0;
  while (pos < input.size()) {
    const unsigned char byte = static_cast<unsigned char>(input[pos]);
    if (byte < 0x80) {
      output.push_back(static_cast<char>(byte));
      ++pos;
    } else {
      output.push_back('?');
      pos = map(input, pos);
    }
  }
  return output;
}

} // namespace

// Like the four functions after it, returns the address of a static constant: the pointer stays
// valid, nobody frees it, and repeated calls give the same one, so encodings can be compared by
// pointer.
const TEncoding* TEncoding::ASCII()
{
  static constexpr TEncoding encoding(TKind::ASCII);
  return &encoding;
}

const TEncoding* TEncoding::ANSI()
{
  static constexpr TEncoding encoding(TKind::ANSI);
  return &encoding;
}

const TEncoding* TEncoding::UTF8()
{
  static constexpr TEncoding encoding(TKind::UTF8);
  return &encoding;
}

const TEncoding* TEncoding::Unicode()
{
  static constexpr TEncoding encoding(TKind::Unicode);
  return &encoding;
}

const TEncoding* TEncoding::BigEndianUnicode()
{
  static constexpr TEncoding encoding(TKind::BigEndianUnicode);
  return &encoding;
}

const char* TEncoding::Name() const
{
  switch (FKind) {
  case TKind::ASCII:
    return "US-ASCII";
  case TKind::ANSI:
    return "Windows-1252";
  case TKind::UTF8:
    return "UTF-8";
  case TKind::Unicode:
    return "UTF-16";
  case TKind::BigEndianUnicode:
    return "UTF-16BE";
  }
  return "";
}

// The view refers to a string literal and so stays valid after the call.
std::string_view TEncoding::Preamble() const
{
  switch (FKind) {
  case TKind::UTF8:
    return Utf8Bom;
  case TKind::Unicode:
    return Utf16LeBom;
  case TKind::BigEndianUnicode:
    return Utf16BeBom;
  default:
    return {};
  }
}

std::size_t TEncoding::MaxBytesPerChar() const
{
  switch (FKind) {
  case TKind::UTF8:
  case TKind::Unicode:
  case TKind::BigEndianUnicode:
    // UTF-16 needs four bytes for a surrogate pair, UTF-8 for a code point above U+FFFF.
    return 4;
  default:
    return 1;
  }
}

std::string TEncoding::GetBytes(std::string_view text) const
{
  switch (FKind) {
  case TKind::ASCII:
    // pos is the lambda's own copy; DecodeUtf8 moves it past the whole character, so a two-byte
    // "é" becomes a single "?".
    return MapAscii(text, [](std::string_view input, std::size_t pos) {
      DecodeUtf8(input, pos);
      return pos;
    });
  case TKind::ANSI:
    return AnsiBytes(text);
  case TKind::UTF8:
    return std::string(text);
  case TKind::Unicode:
    return Utf16Bytes(text, false);
  case TKind::BigEndianUnicode:
    return Utf16Bytes(text, true);
  }
  return {};
}

// ASCII and ANSI are decoded here and the others in AppendString, while AppendString sends ASCII
// and ANSI back here. A kind must be handled directly in one of the two, or they would call each
// other without end.
std::string TEncoding::GetString(std::string_view bytes) const
{
  switch (FKind) {
  case TKind::ASCII:
    // Here each byte of 0x80 or more counts as a character of its own, unlike in GetBytes, where
    // the input is UTF-8.
    return MapAscii(bytes, [](std::string_view, std::size_t pos) { return pos + 1; });
  case TKind::ANSI:
    return AnsiText(bytes);
  case TKind::UTF8:
  case TKind::Unicode:
  case TKind::BigEndianUnicode:
    break;
  }
  std::string text;
  AppendString(bytes, text);
  return text;
}

void TEncoding::AppendString(std::string_view bytes, std::string& text) const
{
  switch (FKind) {
  case TKind::ASCII:
  case TKind::ANSI:
    text += GetString(bytes);
    return;
  case TKind::UTF8:
    AppendSanitizedUtf8(bytes, text);
    return;
  case TKind::Unicode:
  case TKind::BigEndianUnicode:
    AppendUtf16Text(bytes, FKind == TKind::BigEndianUnicode, text);
    return;
  }
}

bool TEncoding::IsValidText(std::string_view bytes) const
{
  switch (FKind) {
  case TKind::ASCII:
    return ClassifyUtf8(bytes) == 0;
  case TKind::ANSI:
    // Every byte decodes to a character, as AnsiText maps even the undefined ones.
    return true;
  case TKind::UTF8:
    return IsValidUtf8(bytes);
  case TKind::Unicode:
  case TKind::BigEndianUnicode: {
    if (bytes.size() % 2 != 0)
      return false;
    bool highPending = false;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      // The high byte alone tells a surrogate: D8 to DB is a high one, DC to DF a low one. It is
      // the second byte of a little-endian unit.
      const unsigned char high = static_cast<unsigned char>(bytes[i + (FKind == TKind::Unicode ? 1 : 0)]);
      const bool isHigh = high >= 0xD8 && high <= 0xDB;
      const bool isLow = high >= 0xDC && high <= 0xDF;
      // A low surrogate must come exactly when a high one is pending. This one test rejects both a
      // low surrogate without a partner and a high one followed by something else, as in D83D
      // 0041.
      if (highPending != isLow)
        return false;
      highPending = isHigh;
    }
    // A high surrogate at the very end is still waiting and makes the text invalid.
    return !highPending;
  }
  }
  return false;
}

std::size_t TEncoding::CompleteLength(std::string_view bytes) const
{
  switch (FKind) {
  case TKind::UTF8: {
    // Step back over up to three trail bytes to the lead of the last sequence.
    std::size_t lead = bytes.size();
    for (int i = 0; i < 3 && lead > 0 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80; ++i)
      --lead;
    // Nothing but trail bytes: no lead is there to wait for, so they are passed on to be decoded
    // as invalid.
    if (lead == 0)
      return bytes.size();
    const unsigned char byte = static_cast<unsigned char>(bytes[lead - 1]);
    const std::size_t needed = byte >= 0xF0 && byte <= 0xF4 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 1;
    const std::size_t have = bytes.size() - (lead - 1);
    // For 41 E2 82 the lead E2 needs three bytes and has two, so the answer is 1 and the caller
    // keeps E2 82. Bytes that cannot start a sequence are not held back, since more input would
    // not complete them.
    return byte >= 0xC2 && byte <= 0xF4 && have < needed ? lead - 1 : bytes.size();
  }
  case TKind::Unicode:
  case TKind::BigEndianUnicode: {
    // Clearing the lowest bit leaves out half a unit at the end.
    std::size_t length = bytes.size() & ~std::size_t{1};
    if (length >= 2) {
      const unsigned char high = static_cast<unsigned char>(bytes[length - (FKind == TKind::Unicode ? 1 : 2)]);
      if (high >= 0xD8 && high <= 0xDB)
        length -= 2; // a high surrogate waits for its partner
    }
    return length;
  }
  default:
    return bytes.size();
  }
}

// The three marks start with different bytes, so at most one can match and their order does not
// matter. preambleLength is set on both paths.
TEncodingPtr EncodingOfPreamble(std::string_view bytes, std::size_t& preambleLength)
{
  for (TEncodingPtr encoding : {TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()}) {
    if (bytes.starts_with(encoding->Preamble())) {
      preambleLength = encoding->Preamble().size();
      return encoding;
    }
  }
  preambleLength = 0;
  return nullptr;
}

namespace {

// A position past the end answers false, so a sequence cut short counts as invalid without a
// length check in the caller.
bool IsTrail(std::string_view bytes, std::size_t pos)
{
  return pos < bytes.size() && (static_cast<unsigned char>(bytes[pos]) & 0xC0) == 0x80;
}

bool InRange(std::string_view bytes, std::size_t pos, unsigned char low, unsigned char high)
{
  if (pos >= bytes.size())
    return false;
  const unsigned char byte = static_cast<unsigned char>(bytes[pos]);
  return byte >= low && byte <= high;
}

// The length of the UTF-8 sequence at pos, 0 when it is not a valid one:
// what the decoder reads as one code point. Encoded surrogates (ED A0..BF)
// are not valid.
std::size_t SequenceLength(std::string_view bytes, std::size_t pos)
{
  const unsigned char lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80)
    return 1;
  // The narrowed ranges of the second byte shut out overlong forms (after E0 and F0), surrogates
  // (after ED) and values above U+10FFFF (after F4). Leads 80 to C1 and F5 upwards match no
  // branch, leave second false and give 0.
  std::size_t length = 0;
  bool second = false;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, second = IsTrail(bytes, pos + 1);
  else if (lead == 0xE0)
    length = 3, second = InRange(bytes, pos + 1, 0xA0, 0xBF);
  else if (lead == 0xED)
    length = 3, second = InRange(bytes, pos + 1, 0x80, 0x9F);
  else if (lead >= 0xE1 && lead <= 0xEF)
    length = 3, second = IsTrail(bytes, pos + 1);
  else if (lead == 0xF0)
    length = 4, second = InRange(bytes, pos + 1, 0x90, 0xBF);
  else if (lead >= 0xF1 && lead <= 0xF3)
    length = 4, second = IsTrail(bytes, pos + 1);
  else if (lead == 0xF4)
    length = 4, second = InRange(bytes, pos + 1, 0x80, 0x8F);
  if (!second)
    return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (!IsTrail(bytes, pos + i))
      return 0;
  return length;
}

} // namespace

int ClassifyUtf8(std::string_view bytes)
{
  std::size_t pos = 0;
  while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80)
    ++pos;
  if (pos == bytes.size())
    return 0;
  // pos is at a byte of 0x80 or more here, so reaching the end means at least one multi-byte
  // sequence was seen.
  while (pos < bytes.size()) {
    const std::size_t length = SequenceLength(bytes, pos);
    if (length == 0)
      return 2;
    pos += length;
  }
  return 1;
}

TEncodingPtr UnmarkedUtf16(std::string_view bytes)
{
  // Mostly-ASCII UTF-16 has a NUL in the high byte of most units and almost
  // never in the low byte.
  const std::size_t units = bytes.size() / 2;
  if (units == 0 || bytes.size() % 2 != 0)
    return nullptr;
  std::size_t evenNuls = 0;
  std::size_t oddNuls = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    evenNuls += bytes[i] == '\0';
    oddNuls += bytes[i + 1] == '\0';
  }
  // NULs must fill the high byte of more than half the units, and low-byte NULs may be at most a
  // tenth of that. "Hi" as 48 00 69 00 has 2 units, 2 odd NULs and no even ones: 4 > 2 and 0 <= 2,
  // so it is little-endian.
  const auto pattern = [units](std::size_t highNuls, std::size_t lowNuls) {
    return highNuls * 2 > units && lowNuls * 10 <= highNuls;
  };
  const TEncodingPtr encoding = pattern(oddNuls, evenNuls) ? TEncoding::Unicode()
    : pattern(evenNuls, oddNuls)                           ? TEncoding::BigEndianUnicode()
                                                           : nullptr;
  // Bytes with the right NUL pattern are still refused when they hold an unpaired surrogate.
  return encoding && encoding->IsValidText(bytes) ? encoding : nullptr;
}

std::string DecodeText(std::string_view bytes, TEncodingPtr& encoding, bool& hasByteOrderMark)
{
  std::size_t preambleLength = 0;
  // Looked up even when the caller names an encoding, because the length is needed below to cut
  // the mark off.
  const TEncodingPtr marked = EncodingOfPreamble(bytes, preambleLength);
  // The UTF-16 test has to come before ClassifyUtf8: NUL is below 0x80, so 48 00 69 00 would
  // otherwise pass as ASCII.
  if (!encoding) {
    if (marked)
      encoding = marked;
    else if (TEncodingPtr unmarked = UnmarkedUtf16(bytes))
      encoding = unmarked;
    else
      switch (ClassifyUtf8(bytes)) {
      case 0:
        encoding = TEncoding::ASCII();
        break;
      case 1:
        encoding = TEncoding::UTF8();
        break;
      default:
        encoding = TEncoding::ANSI();
      }
  }
  hasByteOrderMark = preambleLength > 0;
  // Only the mark goes: a U+FEFF after it is part of the text.
  return encoding->GetString(bytes.substr(preambleLength));
}

} // namespace Kavlo::Platform
