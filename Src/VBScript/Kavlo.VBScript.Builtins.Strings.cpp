// The built-in functions over texts. Positions and lengths count UTF-16
// code units, as the language's texts do; the "B" forms count two bytes
// per code unit.
#include "VBScript/Kavlo.VBScript.BuiltinSupport.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <algorithm>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

using TArgs = TBuiltinArgs;
using TText = std::u16string;

// A count argument: a whole number not below 0 (error 5).
std::size_t CountArg(const Variant& value)
{
  const std::int32_t count = IntArg(value);
  if (count < 0)
    RaiseRuntimeError(reInvalidCall);
  return static_cast<std::size_t>(count);
}

// A 1-based start position argument: at least 1 (error 5).
std::size_t StartArg(const Variant& value)
{
  const std::int32_t start = IntArg(value);
  if (start < 1)
    RaiseRuntimeError(reInvalidCall);
  return static_cast<std::size_t>(start);
}

// Where `sought` first occurs in `text` from 0-based `from`; npos when not.
std::size_t Find(const TText& text, const TText& sought, std::size_t from, bool textCompare)
{
  if (!textCompare)
    return text.find(sought, from);
  // Callers use the result as a position in the unfolded text, so this relies on FoldCase16
  // keeping the number of code units.
  return FoldCase16(text).find(FoldCase16(sought), from);
}

// The last occurrence that begins at or before the 0-based `from`. It may reach beyond `from`, so
// a caller that limits where a match ends must subtract the length of `sought` first.
std::size_t FindLast(const TText& text, const TText& sought, std::size_t from, bool textCompare)
{
  if (!textCompare)
    return text.rfind(sought, from);
  return FoldCase16(text).rfind(FoldCase16(sought), from);
}

Variant FnLen(TRuntime&, TArgs a)
{
  if (a[0].IsNull())
    return a[0];
  return Variant(static_cast<std::int32_t>(ToText16(a[0]).size()));
}

Variant FnLenB(TRuntime& runtime, TArgs a)
{
  const Variant length = FnLen(runtime, a);
  return length.IsNull() ? length : Variant(2 * length.AsInteger());
}

// Takes a 0-based start. A count past the end is cut to what is there, and npos means the rest of
// the text.
Variant Substring(const Variant& text, std::size_t start, std::size_t count)
{
  const TText value = ToText16(text);
  // substr throws when its start is past the end, so that case is answered with an empty text. A
  // start equal to the size is allowed and gives an empty text too.
  if (start > value.size())
    return Variant(std::string());
  return FromText16(std::u16string_view(value).substr(start, count));
}

Variant FnLeft(TRuntime&, TArgs a)
{
  // The count is checked before Null, so a negative count is an error even for a Null text. Right,
  // Mid and the "B" forms keep this order.
  const std::size_t count = CountArg(a[1]);
  return a[0].IsNull() ? a[0] : Substring(a[0], 0, count);
}

Variant FnRight(TRuntime&, TArgs a)
{
  const std::size_t count = CountArg(a[1]);
  if (a[0].IsNull())
    return a[0];
  const TText value = ToText16(a[0]);
  // The count is cut to the size first, otherwise the unsigned subtraction would wrap. A count of
  // 10 on "abc" starts at 0 and gives the whole text.
  return FromText16(std::u16string_view(value).substr(value.size() - std::min(count, value.size())));
}

Variant FnMid(TRuntime&, TArgs a)
{
  if (a.size() > 2 && a[2].IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  const std::size_t start = StartArg(a[1]);
  const std::size_t count = a.size() > 2 ? CountArg(a[2]) : TText::npos;
  // The position becomes 0-based here: Mid("abcdef", 2, 3) takes 3 units from index 1, "bcd".
  return a[0].IsNull() ? a[0] : Substring(a[0], start - 1, count);
}

// Byte counts taken as whole characters: a byte count covers the
// characters it reaches into.
std::size_t CharsOfBytes(std::size_t bytes)
{
  // Rounds up: 3 bytes cover 2 characters, 4 bytes also 2, and 0 bytes none.
  return (bytes + 1) / 2;
}

Variant FnLeftB(TRuntime&, TArgs a)
{
  const std::size_t count = CharsOfBytes(CountArg(a[1]));
  return a[0].IsNull() ? a[0] : Substring(a[0], 0, count);
}

Variant FnRightB(TRuntime&, TArgs a)
{
  const std::size_t count = CharsOfBytes(CountArg(a[1]));
  if (a[0].IsNull())
    return a[0];
  const TText value = ToText16(a[0]);
  return FromText16(std::u16string_view(value).substr(value.size() - std::min(count, value.size())));
}

Variant FnMidB(TRuntime&, TArgs a)
{
  const std::size_t start = StartArg(a[1]);
  const std::size_t count = a.size() > 2 ? CharsOfBytes(CountArg(a[2])) : TText::npos;
  // Both bytes of a character lead to that character: start bytes 1 and 2 give index 0, 3 and 4
  // give index 1.
  return a[0].IsNull() ? a[0] : Substring(a[0], (start - 1) / 2, count);
}

// InStr([start,] text, sought[, compare]).
Variant FnInStr(TRuntime&, TArgs a)
{
  std::size_t start = 1;
  TArgs texts = a;
  bool textCompare = false;
  // With two arguments both are texts. From three on, the first is the start and the texts move up
  // by one, so a compare argument can be given only along with a start.
  if (a.size() > 2) {
    start = StartArg(a[0]);
    textCompare = TextCompareArg(a, 3);
    texts = a.subspan(1, 2);
  }
  if (texts[0].IsNull() || texts[1].IsNull())
    return Variant::Null();
  const TText text = ToText16(texts[0]);
  const TText sought = ToText16(texts[1]);
  // Must come before the search, because an empty `sought` is otherwise found right at the start:
  // InStr(2, "abc", "") is 2, but InStr(4, "abc", "") is 0. An empty text gives 0 for the same
  // reason.
  if (start > text.size())
    return Variant(std::int32_t{0});
  const std::size_t found = Find(text, sought, start - 1, textCompare);
  return Variant(static_cast<std::int32_t>(found == TText::npos ? 0 : found + 1));
}

Variant FnInStrB(TRuntime& runtime, TArgs a)
{
  const Variant position = FnInStr(runtime, a);
  // 0 means not found and has to stay 0, as the formula below would make it -1. Character 3 begins
  // at byte 5.
  if (position.IsNull() || position.AsInteger() == 0)
    return position;
  return Variant(2 * position.AsInteger() - 1);
}

// InStrRev(text, sought[, start[, compare]]).
Variant FnInStrRev(TRuntime&, TArgs a)
{
  // -1 stands for the end of the text. It is also accepted as a given start, while 0 and other
  // negative numbers are errors.
  std::int32_t start = -1;
  if (a.size() > 2) {
    start = IntArg(a[2]);
    if (start == 0 || start < -1)
      RaiseRuntimeError(reInvalidCall);
  }
  const bool textCompare = TextCompareArg(a, 3);
  if (a[0].IsNull() || a[1].IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  const TText text = ToText16(a[0]);
  const TText sought = ToText16(a[1]);
  // The number of leading code units in which a match has to lie completely.
  const std::size_t end = start == -1 ? text.size() : static_cast<std::size_t>(start);
  // Also guards the subtraction further down, which would wrap if `sought` were longer than `end`.
  if (end > text.size() || sought.size() > end)
    return Variant(std::int32_t{0});
  if (sought.empty())
    return Variant(static_cast<std::int32_t>(end));
  // InStrRev("abcabc", "bc", 5) searches back from index 3. The match at index 4 would reach past
  // position 5, so the one at index 1 is found and the result is 2.
  const std::size_t found = FindLast(text, sought, end - sought.size(), textCompare);
  return Variant(static_cast<std::int32_t>(found == TText::npos ? 0 : found + 1));
}

// Replace(text, find, with[, start[, count[, compare]]]): the text from
// start on, with up to count occurrences replaced (all when -1).
Variant FnReplace(TRuntime&, TArgs a)
{
  // Covers the optional arguments too, so a Null start, count or compare is an error and doesn't
  // count as left out.
  for (const Variant& arg : a)
    if (arg.IsNull())
      RaiseRuntimeError(reInvalidUseOfNull);
  const std::size_t start = a.size() > 3 ? StartArg(a[3]) : 1;
  std::int32_t count = -1;
  if (a.size() > 4) {
    count = IntArg(a[4]);
    if (count < -1)
      RaiseRuntimeError(reInvalidCall);
  }
  const bool textCompare = TextCompareArg(a, 5);
  const TText whole = ToText16(a[0]);
  const TText find = ToText16(a[1]);
  const TText with = ToText16(a[2]);
  if (start > whole.size())
    return Variant(std::string());
  // What stands before the start is dropped from the result: Replace("abcabc", "a", "x", 4) is
  // "xbc".
  const TText text = whole.substr(start - 1);
  // An empty `find` would match at each position without moving `pos`, and with a count of -1 the
  // loop below would not end.
  if (find.empty())
    return FromText16(text);
  TText result;
  // `pos` is the first code unit not yet copied. Each round copies up to the match, adds `with`
  // and steps over the match, so inserted text isn't searched again. A count of -1 moves away from
  // the stop at 0 and sets no limit.
  std::size_t pos = 0;
  for (std::size_t found; count != 0 && (found = Find(text, find, pos, textCompare)) != TText::npos;
       pos = found + find.size(), --count)
    result.append(text, pos, found - pos).append(with);
  result.append(text, pos);
  return FromText16(result);
}

const TVarArray& OneDimensionalArray(const Variant& value)
{
  if (value.IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  const TVarArray* array = ValueArg(value).ArrayValue();
  // Something that is no array and an array of more than one dimension give the same error. Null
  // has its own error above.
  if (!array || array->Bounds.size() > 1)
    RaiseRuntimeError(reTypeMismatch);
  return *array;
}

Variant FnJoin(TRuntime&, TArgs a)
{
  const TVarArray& array = OneDimensionalArray(a[0]);
  const std::string separator = a.size() > 1 ? ToText(a[1]) : std::string(" ");
  std::string result;
  for (std::size_t i = 0; i < array.Items.size(); ++i) {
    if (i)
      result += separator;
    // Checked per element before it is converted, so one Null or nested array makes the whole Join
    // fail. An array without elements gives an empty text.
    if (array.Items[i].IsNull() || array.Items[i].IsArray())
      RaiseRuntimeError(reTypeMismatch);
    result += ToText(array.Items[i]);
  }
  return Variant(std::move(result));
}

// Split(text[, separator[, count[, compare]]]).
Variant FnSplit(TRuntime&, TArgs a)
{
  for (const Variant& arg : a)
    if (arg.IsNull())
      RaiseRuntimeError(reInvalidUseOfNull);
  std::int32_t count = -1;
  if (a.size() > 2) {
    count = IntArg(a[2]);
    if (count < -1)
      RaiseRuntimeError(reInvalidCall);
  }
  const bool textCompare = TextCompareArg(a, 3);
  const TText text = ToText16(a[0]);
  const TText separator = a.size() > 1 ? ToText16(a[1]) : TText(u" ");
  std::vector<Variant> parts;
  // An empty text or a count of 0 gives an array without elements, not one holding an empty text.
  if (!text.empty() && count != 0) {
    std::size_t pos = 0;
    // Stops one short of the count, so that the rest of the text becomes the last part:
    // Split("a,b,c", ",", 2) gives "a" and "b,c". An empty separator skips the loop, as it would
    // match without moving on, and the whole text is the one part.
    for (std::size_t found; !separator.empty() && (count < 0 || static_cast<std::int32_t>(parts.size()) < count - 1) &&
         (found = Find(text, separator, pos, textCompare)) != TText::npos;
         pos = found + separator.size())
      parts.push_back(FromText16(std::u16string_view(text).substr(pos, found - pos)));
    // Added even when nothing is left after the last separator, so "a," gives "a" and an empty
    // text.
    parts.push_back(FromText16(std::u16string_view(text).substr(pos)));
  }
  return Variant::Array(0, std::move(parts));
}

// Filter(array, sought[, include[, compare]]).
Variant FnFilter(TRuntime&, TArgs a)
{
  const TVarArray& array = OneDimensionalArray(a[0]);
  if (a[1].IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  const TText sought = ToText16(a[1]);
  const bool include = a.size() > 2 ? ToBoolean(a[2]) : true;
  const bool textCompare = TextCompareArg(a, 3);
  std::vector<Variant> kept;
  for (const Variant& item : array.Items) {
    const TText text = ToText16(item);
    // Keeps an item when being found agrees with `include`. An empty `sought` is found in each
    // text, so it keeps everything or, with `include` false, nothing. Kept items are stored as
    // texts, whatever kind they had.
    if ((Find(text, sought, 0, textCompare) != TText::npos) == include)
      kept.push_back(FromText16(text));
  }
  return Variant::Array(0, std::move(kept));
}

Variant FnUCase(TRuntime&, TArgs a)
{
  return a[0].IsNull() ? a[0] : Variant(Utf8UpperCase(ToText(a[0])));
}

Variant FnLCase(TRuntime&, TArgs a)
{
  return a[0].IsNull() ? a[0] : Variant(Utf8LowerCase(ToText(a[0])));
}

// Removes spaces alone, not tabs or line breaks. Working on UTF-8 bytes is enough, as the space
// byte doesn't occur inside a longer sequence.
Variant Trimmed(const Variant& value, bool left, bool right)
{
  if (value.IsNull())
    return value;
  const std::string text = ToText(value);
  std::size_t begin = 0, end = text.size();
  while (left && begin < end && text[begin] == ' ')
    ++begin;
  // After the first loop `begin` may have reached `end`, as in a text of spaces. The test against
  // `begin` keeps the length below from wrapping.
  while (right && end > begin && text[end - 1] == ' ')
    --end;
  return Variant(text.substr(begin, end - begin));
}

Variant FnTrim(TRuntime&, TArgs a)
{
  return Trimmed(a[0], true, true);
}
Variant FnLTrim(TRuntime&, TArgs a)
{
  return Trimmed(a[0], true, false);
}
Variant FnRTrim(TRuntime&, TArgs a)
{
  return Trimmed(a[0], false, true);
}

// The longest text Space and String make (error 14 beyond).
constexpr std::size_t MaxMadeText = std::size_t{1} << 28;

std::size_t MadeLengthArg(const Variant& value)
{
  const std::size_t count = CountArg(value);
  // Checked before memory is asked for. The limit is 2^28 characters.
  if (count > MaxMadeText)
    RaiseRuntimeError(reOutOfStringSpace);
  return count;
}

Variant FnSpace(TRuntime&, TArgs a)
{
  return Variant(std::string(MadeLengthArg(a[0]), ' '));
}

// String(count, character): the first character of a text, or a character code.
Variant FnString(TRuntime&, TArgs a)
{
  const std::size_t count = MadeLengthArg(a[0]);
  if (a[1].IsNull())
    return a[1];
  char16_t character;
  // The kind decides, not the content: String(3, "5") gives "555", while the number 5 is taken as
  // a character code.
  if (VarIsStr(a[1])) {
    const TText text = ToText16(a[1]);
    if (text.empty())
      RaiseRuntimeError(reInvalidCall);
    character = text[0];
  } else {
    // Just the low byte of the code counts, so 321 gives 65, "A".
    character = static_cast<char16_t>(IntArg(a[1]) & 0xFF);
  }
  return FromText16(TText(count, character));
}

Variant FnStrComp(TRuntime&, TArgs a)
{
  // Null is answered before the compare argument is read.
  if (a[0].IsNull() || a[1].IsNull())
    return Variant::Null();
  const bool textCompare = TextCompareArg(a, 2);
  TText left = ToText16(a[0]);
  TText right = ToText16(a[1]);
  if (textCompare) {
    left = FoldCase16(left);
    right = FoldCase16(right);
  }
  // Compares code unit values: "a" (97) comes after "B" (66) and gives 1, but with text compare
  // both are folded first and the result is -1. compare promises no more than a sign, hence the
  // mapping to -1, 0 and 1.
  const int order = left.compare(right);
  return Variant(static_cast<std::int16_t>(order < 0 ? -1 : order > 0 ? 1 : 0));
}

Variant FnStrReverse(TRuntime&, TArgs a)
{
  // Null is an error here, whereas Left, Trim or UCase return it.
  if (a[0].IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  TText text = ToText16(a[0]);
  std::reverse(text.begin(), text.end());
  return FromText16(text);
}

// The first UTF-16 code unit of a non-empty text (5 for an empty one).
char16_t FirstUnit(const Variant& value)
{
  if (value.IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  const TText text = ToText16(value);
  if (text.empty())
    RaiseRuntimeError(reInvalidCall);
  return text[0];
}

Variant FnAsc(TRuntime&, TArgs a)
{
  // Code units from 0x8000 on come out negative, 0xFFFF as -1. ChrW accepts such values and turns
  // them back into the same unit.
  return Variant(static_cast<std::int16_t>(FirstUnit(a[0])));
}

Variant FnAscB(TRuntime&, TArgs a)
{
  return Variant(static_cast<std::uint8_t>(FirstUnit(a[0]) & 0xFF));
}

// A character of a code: Chr takes 0..255, ChrW -32768..65535.
Variant CharacterOf(const Variant& code, std::int32_t low, std::int32_t high)
{
  const std::int32_t value = IntArg(code);
  if (value < low || value > high)
    RaiseRuntimeError(reInvalidCall);
  // The mask brings negative codes to their unsigned unit: -1 and 65535 both give 0xFFFF.
  const char16_t unit = static_cast<char16_t>(value & 0xFFFF);
  return FromText16(std::u16string_view(&unit, 1));
}

Variant FnChr(TRuntime&, TArgs a)
{
  return CharacterOf(a[0], 0, 255);
}
Variant FnChrW(TRuntime&, TArgs a)
{
  return CharacterOf(a[0], -32768, 65535);
}

Variant FnChrB(TRuntime&, TArgs a)
{
  const std::int32_t value = IntArg(a[0]);
  // Tested here so that a code out of range is an overflow. CharacterOf would raise an invalid
  // call for it.
  if (value < 0 || value > 255)
    RaiseRuntimeError(reOverflow);
  return CharacterOf(a[0], 0, 255);
}

// Escape keeps letters, digits and @*_+-./; other characters become %XX
// or %uXXXX.
Variant FnEscape(TRuntime&, TArgs a)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  if (a[0].IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  std::string result;
  for (const char16_t c : ToText16(a[0])) {
    const bool kept = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
      (c != 0 && std::u16string_view(u"@*_+-./").find(c) != std::u16string_view::npos);
    // "%" isn't among the kept characters and becomes %25, which lets Unescape tell it from the
    // start of a code. A space becomes %20, and U+20AC becomes %u20AC.
    if (kept) {
      result += static_cast<char>(c);
    } else if (c < 0x100) {
      result += {'%', Hex[c >> 4], Hex[c & 0xF]};
    } else {
      result += "%u";
      for (int shift = 12; shift >= 0; shift -= 4)
        result += Hex[(c >> shift) & 0xF];
    }
  }
  return Variant(std::move(result));
}

int HexDigit(char16_t c)
{
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

// The code of `digits` hex digits at `pos`; -1 when they are not all there.
int HexAt(const TText& text, std::size_t pos, std::size_t digits)
{
  // A code cut off by the end of the text counts as missing, so callers needn't check the length.
  // With 4 digits at most, the value stays within 0xFFFF.
  if (pos + digits > text.size())
    return -1;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const int digit = HexDigit(text[pos + i]);
    if (digit < 0)
      return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Unescape reverses Escape; a % not followed by a whole code stays.
Variant FnUnescape(TRuntime&, TArgs a)
{
  if (a[0].IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  const TText text = ToText16(a[0]);
  TText result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int code = -1;
    if (text[i] == u'%') {
      if (i + 1 < text.size() && (text[i + 1] == u'u' || text[i + 1] == u'U')) {
        // The step of 5, with the loop's own, passes the six characters of %uXXXX. The short form
        // below steps 2 to pass the three of %XX.
        if ((code = HexAt(text, i + 2, 4)) >= 0)
          i += 5;
      } else if ((code = HexAt(text, i + 1, 2)) >= 0) {
        i += 2;
      }
    }
    // Without a whole code `i` hasn't moved, so the "%" itself is copied and the characters after
    // it are read as ordinary ones: "100%" and "%zz" stay as they are.
    result += code >= 0 ? static_cast<char16_t>(code) : text[i];
  }
  return FromText16(result);
}

// "asc" and "ascw" share one function, so both give the UTF-16 code unit.
constexpr TBuiltin StringBuiltinTable[] = {
  {"asc", 1, 1, FnAsc},
  {"ascb", 1, 1, FnAscB},
  {"ascw", 1, 1, FnAsc},
  {"chr", 1, 1, FnChr},
  {"chrb", 1, 1, FnChrB},
  {"chrw", 1, 1, FnChrW},
  {"escape", 1, 1, FnEscape},
  {"filter", 2, 4, FnFilter},
  {"instr", 2, 4, FnInStr},
  {"instrb", 2, 4, FnInStrB},
  {"instrrev", 2, 4, FnInStrRev},
  {"join", 1, 2, FnJoin},
  {"lcase", 1, 1, FnLCase},
  {"left", 2, 2, FnLeft},
  {"leftb", 2, 2, FnLeftB},
  {"len", 1, 1, FnLen},
  {"lenb", 1, 1, FnLenB},
  {"ltrim", 1, 1, FnLTrim},
  {"mid", 2, 3, FnMid},
  {"midb", 2, 3, FnMidB},
  {"replace", 3, 6, FnReplace},
  {"right", 2, 2, FnRight},
  {"rightb", 2, 2, FnRightB},
  {"rtrim", 1, 1, FnRTrim},
  {"space", 1, 1, FnSpace},
  {"split", 1, 4, FnSplit},
  {"strcomp", 2, 3, FnStrComp},
  {"string", 2, 2, FnString},
  {"strreverse", 1, 1, FnStrReverse},
  {"trim", 1, 1, FnTrim},
  {"ucase", 1, 1, FnUCase},
  {"unescape", 1, 1, FnUnescape},
};

} // namespace

std::span<const TBuiltin> StringBuiltins()
{
  return StringBuiltinTable;
}

} // namespace Kavlo::VBScript
