/*
 * Searches, replaces, cuts, splits, quotes and pads UTF-8 text. The work is done on byte offsets,
 * and the position functions convert to and from 1-based code point positions through ByteOf and
 * PositionOf. Searches that ignore case look for the upper-cased pattern in the upper-cased text;
 * where a byte offset of the original is needed, TUpperText maps the hit back, since upper-casing
 * can change a character's byte length. Helpers in the unnamed namespace hold the logic shared by
 * several public functions, which then mostly check arguments and shape results. Nothing is
 * remembered between calls; functions taking std::string& change the caller's text in place.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"

#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <vector>

namespace Kavlo {

using Platform::AppendUtf8;
using Platform::DecodeUtf8;
using Platform::Utf8ByteOffset;
using Platform::Utf8Length;

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::string CharText(char32_t c)
{
  std::string text;
  AppendUtf8(text, c);
  return text;
}

// The 1-based code point position of a byte offset.
int PositionOf(std::string_view S, std::size_t byteOffset)
{
  // Counts the code points before the offset, which must lie on a character boundary. In "é=1" the
  // '=' is at byte 2 with one code point before it, so its position is 2.
  return static_cast<int>(Utf8Length(S.substr(0, byteOffset))) + 1;
}

// The byte offset of a 1-based position; positions below 1 count as 1.
std::size_t ByteOf(std::string_view S, int position)
{
  return Utf8ByteOffset(S, static_cast<std::size_t>(std::max(position, 1) - 1));
}

// A text upper-cased code point by code point, with the way back to the
// byte offsets of the original (upper-casing keeps the number of code
// points but not always the number of bytes).
class TUpperText
{
public:
  explicit TUpperText(std::string_view text) : FUpper(Platform::Utf8UpperCase(text))
  {
    // Walk both texts together and note where their offsets start to differ.
    std::size_t pos = 0;
    std::size_t upperPos = 0;
    while (pos < text.size()) {
      const std::size_t start = pos;
      const std::size_t upperStart = upperPos;
      DecodeUtf8(text, pos);
      DecodeUtf8(FUpper, upperPos);
      // Positive when the original character is longer than its upper-case form. A two-byte
      // character that becomes a one-byte one gives 2 - 1 = 1.
      const std::ptrdiff_t shift =
        static_cast<std::ptrdiff_t>(pos - start) - static_cast<std::ptrdiff_t>(upperPos - upperStart);
      // Each entry holds the running total, not the single difference, so a lookup needs just one
      // entry. It takes effect behind the character that caused it, and the offsets rise strictly,
      // which the binary search in OriginalOffset relies on.
      if (shift != 0)
        FShifts.emplace_back(upperPos, (FShifts.empty() ? 0 : FShifts.back().second) + shift);
    }
  }

  const std::string& Text() const { return FUpper; }

  // The original offset of an offset at a code point boundary of the upper text.
  std::size_t OriginalOffset(std::size_t upperOffset) const
  {
    // Finds the first entry beyond the offset; the one before it applies. If a two-byte character
    // at the start upper-cases to one byte, the table holds (1, +1): upper offset 0 lies before
    // the entry and stays 0, upper offset 1 maps to 2.
    auto after = std::upper_bound(FShifts.begin(), FShifts.end(), upperOffset,
                                  [](std::size_t offset, const auto& shift) { return offset < shift.first; });
    if (after == FShifts.begin())
      return upperOffset;
    return static_cast<std::size_t>(static_cast<std::ptrdiff_t>(upperOffset) + std::prev(after)->second);
  }

private:
  std::string FUpper;
  // (offset in the upper text, original minus upper offset from there on)
  std::vector<std::pair<std::size_t, std::ptrdiff_t>> FShifts;
};

std::string UpperCase(std::string_view text)
{
  return Platform::Utf8UpperCase(text);
}

// The byte offset of Sub in S at or after from, ignoring case; npos if absent.
std::size_t FindNoCase(std::string_view S, std::string_view Sub, std::size_t from)
{
  // Only the part from the start offset on is upper-cased, so the hit is relative to it and from
  // is added back after the mapping. Each call builds a new upper-cased copy and offset table,
  // which costs time proportional to the rest of S.
  const TUpperText upper(S.substr(from));
  const std::size_t found = upper.Text().find(UpperCase(Sub));
  return found == npos ? npos : from + upper.OriginalOffset(found);
}

// Byte offsets of the n-th occurrence of C, ignoring one on the last character.
std::size_t FindCharOccurrence(std::string_view S, char32_t C, int occurrence)
{
  const std::string needle = CharText(C);
  std::size_t found = npos;
  // The next search starts behind the previous hit. from is computed in the loop's step, after
  // found has been set.
  for (std::size_t from = 0; occurrence > 0; --occurrence, from = found + needle.size()) {
    found = S.find(needle, from);
    if (found == npos)
      return npos;
  }
  // A hit that ends exactly at the end of S is refused. In "a,b," the second comma is at 3, and 3
  // + 1 is not below 4, so the result is npos.
  return found + needle.size() < S.size() ? found : npos;
}

std::size_t FindLastCharNotAtEnd(std::string_view S, char32_t C)
{
  const std::string needle = CharText(C);
  // Also keeps the unsigned subtraction below from wrapping round on a short S.
  if (S.size() <= needle.size())
    return npos;
  // The last start allowed leaves at least one byte behind the match. In "a.b." the search starts
  // at 4 - 1 - 1 = 2, passes over the final dot and finds the one at 1.
  return S.rfind(needle, S.size() - needle.size() - 1);
}

// Turns a broken precondition into an Exception carrying the message, so callers can list their
// argument rules at the top.
void Check(bool condition, const char* message)
{
  if (!condition)
    throw Exception(message);
}

bool StartsWithNoCase(std::string_view S, std::string_view Prefix)
{
  // Cuts S by the prefix's number of code points rather than its bytes, because the same letters
  // in another case may take a different number of bytes. An empty prefix matches any text.
  const std::size_t length = Utf8ByteOffset(S, Utf8Length(Prefix));
  return UpperCase(S.substr(0, length)) == UpperCase(Prefix);
}

bool EndsWithNoCase(std::string_view S, std::string_view Suffix)
{
  const std::size_t sLength = Utf8Length(S);
  const std::size_t suffixLength = Utf8Length(Suffix);
  // Without this test the unsigned difference below would wrap round for a suffix longer than S.
  if (suffixLength > sLength)
    return false;
  return UpperCase(S.substr(Utf8ByteOffset(S, sLength - suffixLength))) == UpperCase(Suffix);
}

// The text between the first Before at or after from and the first After
// behind it, with the search done by find.
template <class Find>
std::string Between(std::string_view S, std::string_view Before, std::string_view After, Find find)
{
  const std::size_t before = find(S, Before, 0);
  if (before == npos)
    return {};
  const std::size_t start = before + Before.size();
  const std::size_t after = find(S, After, start);
  return after == npos ? std::string() : std::string(S.substr(start, after - start));
}

std::size_t FindExact(std::string_view S, std::string_view Sub, std::size_t from)
{
  return S.find(Sub, from);
}

// Shared by StrBetween and StrBetweenChar once the arguments are checked.
std::string BetweenOccurrences(std::string_view S, std::string_view Before, std::string_view After,
                               int beforeOccurrence, int afterOccurrence)
{
  // The result is "" even when Before does not occur, so this comes ahead of the search.
  if (afterOccurrence == 0)
    return {};
  std::size_t start = 0;
  // With an occurrence of 0 the text starts at offset 0, unless S opens with Before; then that one
  // is stepped over as if occurrence 1 had been asked for.
  if (beforeOccurrence == 0 && S.starts_with(Before))
    beforeOccurrence = 1;
  for (int i = 0; i < beforeOccurrence; ++i) {
    const std::size_t found = S.find(Before, start);
    if (found == npos)
      return {};
    start = found + Before.size();
  }
  std::size_t end = start;
  std::size_t from = start;
  // Only the last After found ends the text, so earlier ones stay inside it. For "a=1;b=2;" with
  // "=" and ";", occurrences 1 and 1 give "1", while 1 and 2 start at 2, end at 7 and give
  // "1;b=2".
  for (int i = 0; i < afterOccurrence; ++i) {
    end = S.find(After, from);
    if (end == npos)
      return {};
    from = end + After.size();
  }
  return std::string(S.substr(start, end - start));
}

// The lines of a text as SplitStr delivers them.
std::vector<std::string_view> Lines(std::string_view S)
{
  // The lines returned are views into S, so the caller's text must stay alive and unchanged while
  // they are in use.
  const std::size_t nul = S.find('\0');
  if (nul != npos)
    S = S.substr(0, nul);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t pos = 0;
  while (pos < S.size()) {
    if (S[pos] != '\r' && S[pos] != '\n') {
      ++pos;
      continue;
    }
    lines.push_back(S.substr(start, pos - start));
    // A CR directly followed by LF is one line end and is stepped over as a pair; otherwise it
    // would produce an extra empty line.
    const bool crlf = S[pos] == '\r' && pos + 1 < S.size() && S[pos + 1] == '\n';
    pos += crlf ? 2 : 1;
    start = pos;
    // Only a closing CR LF adds an empty last line: "a\r\n" gives "a" and "", while "a\n" gives
    // just "a".
    if (pos == S.size() && crlf)
      lines.emplace_back();
  }
  // Adds the text behind the last line end. The second condition makes an empty text yield one
  // empty line, so the result is never empty.
  if (start < S.size() || lines.empty())
    lines.push_back(S.substr(start));
  return lines;
}

// Existing outer quotes are removed first, so quoting twice does not nest them and one kind can be
// exchanged for the other. With onlyIfSpaces a text without a space comes back bare, even if it
// arrived quoted.
std::string Quote(std::string_view S, bool onlyIfSpaces, char quote)
{
  std::string text = StripQuotes(S);
  if (onlyIfSpaces && text.find(' ') == npos)
    return text;
  return quote + text + quote;
}

} // namespace

// Works in two passes: it first collects the hits as ranges of the original S, then builds the
// result from them. The hits are in rising order and do not overlap, and inserted text is never
// searched again.
std::string SuperFastStringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                                   TReplaceFlags Flags)
{
  if (S.empty())
    return {};
  const bool all = Flags.Contains(TReplaceFlag::rfReplaceAll);

  // Occurrences as (offset, length) in S.
  std::vector<std::pair<std::size_t, std::size_t>> found;
  found.reserve(32);
  if (!OldPattern.empty()) {
    // A pattern whose upper and lower case are equal, such as digits or punctuation, gains nothing
    // from folding, so it takes the exact search and saves the upper-cased copy and its offset
    // table.
    const bool foldCase = Flags.Contains(TReplaceFlag::rfIgnoreCase) &&
      Platform::Utf8UpperCase(OldPattern) != Platform::Utf8LowerCase(OldPattern);
    if (foldCase) {
      const TUpperText upper(S);
      const std::string pattern = UpperCase(OldPattern);
      const std::string& text = upper.Text();
      for (std::size_t at = text.find(pattern); at != npos; at = text.find(pattern, at + pattern.size())) {
        const std::size_t start = upper.OriginalOffset(at);
        // The length is measured in the original by mapping both ends of the hit, as it can differ
        // from the pattern's length in bytes.
        found.emplace_back(start, upper.OriginalOffset(at + pattern.size()) - start);
        if (!all)
          break;
      }
    } else {
      for (std::size_t at = S.find(OldPattern); at != npos; at = S.find(OldPattern, at + OldPattern.size())) {
        found.emplace_back(at, OldPattern.size());
        if (!all)
          break;
      }
    }
  }
  if (found.empty())
    return std::string(S);

  // When each hit is as long as NewPattern, replacing one does not move the others, so their
  // offsets stay valid while a copy is overwritten in place.
  const bool sameLength =
    std::all_of(found.begin(), found.end(), [&NewPattern](const auto& hit) { return hit.second == NewPattern.size(); });
  if (sameLength) {
    std::string result(S);
    for (const auto& [offset, length] : found)
      result.replace(offset, length, NewPattern);
    return result;
  }
  std::size_t resultSize = S.size();
  // Computes the exact final size so that the result is allocated once. Replacing "-" by "--" in
  // "a-b-c" goes from 5 to 6 to 7.
  for (const auto& hit : found)
    resultSize = resultSize - hit.second + NewPattern.size();
  std::string result;
  result.reserve(resultSize);
  // End of the part of S already dealt with; the text between it and the next hit is copied
  // unchanged.
  std::size_t copied = 0;
  for (const auto& [offset, length] : found) {
    result.append(S.substr(copied, offset - copied));
    result.append(NewPattern);
    copied = offset + length;
  }
  result.append(S.substr(copied));
  return result;
}

std::string FastReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                        bool CaseSensitive)
{
  TReplaceFlags flags{TReplaceFlag::rfReplaceAll};
  if (!CaseSensitive)
    flags.Include(TReplaceFlag::rfIgnoreCase);
  return SuperFastStringReplace(S, OldPattern, NewPattern, flags);
}

void FastReplaceChar(std::string& S, char32_t OldChar, char32_t NewChar)
{
  // Bytes below 0x80 never occur inside a multi-byte UTF-8 character, so two ASCII characters can
  // be exchanged byte by byte without changing the length. Otherwise the lengths may differ and
  // the general replacement is needed.
  if (OldChar < 0x80 && NewChar < 0x80)
    std::replace(S.begin(), S.end(), static_cast<char>(OldChar), static_cast<char>(NewChar));
  else
    S = SuperFastStringReplace(S, CharText(OldChar), CharText(NewChar), {TReplaceFlag::rfReplaceAll});
}

int FastPos(std::string_view S, std::string_view SubStr, int StartPos)
{
  // std::string_view::find would report an empty text as found at the start offset; here it counts
  // as not found.
  if (SubStr.empty())
    return 0;
  const std::size_t found = S.find(SubStr, ByteOf(S, StartPos));
  return found == npos ? 0 : PositionOf(S, found);
}

int FastPosNoCase(std::string_view S, std::string_view SubStr, int StartPos)
{
  if (SubStr.empty())
    return 0;
  const std::size_t found = FindNoCase(S, SubStr, ByteOf(S, StartPos));
  return found == npos ? 0 : PositionOf(S, found);
}

int FastPosBack(std::string_view S, std::string_view SubStr, int StartPos)
{
  if (SubStr.empty())
    return 0;
  // One search from the end is enough: if the last occurrence lies before StartPos, there is none
  // at or after it.
  const std::size_t found = S.rfind(SubStr);
  return found == npos || found < ByteOf(S, StartPos) ? 0 : PositionOf(S, found);
}

// The searched-for text comes first here, while the functions it calls take it second.
int SmartPos(std::string_view SearchStr, std::string_view SourceStr, bool CaseSensitive, int StartPos,
             bool ForwardSearch)
{
  if (ForwardSearch)
    return CaseSensitive ? FastPos(SourceStr, SearchStr, StartPos) : FastPosNoCase(SourceStr, SearchStr, StartPos);
  if (CaseSensitive)
    return FastPosBack(SourceStr, SearchStr, StartPos);
  // Upper-casing keeps the positions.
  return FastPosBack(UpperCase(SourceStr), UpperCase(SearchStr), StartPos);
}

int FastCharPos3(std::string_view S, char32_t C1, char32_t C2, char32_t C3, int StartPos)
{
  std::size_t pos = ByteOf(S, StartPos);
  // Counted from the real offset rather than copied from StartPos, so a start below 1 still
  // reports positions from 1.
  int position = PositionOf(S, pos);
  for (; pos < S.size(); ++position) {
    // Moves pos to the next character, while position is raised only by the loop's step and so
    // still belongs to the character just read.
    const char32_t c = DecodeUtf8(S, pos);
    if (c == C1 || c == C2 || c == C3)
      return position;
  }
  return 0;
}

int StrCountSubStr(std::string_view S, std::string_view SubStr)
{
  if (S.empty() || SubStr.empty())
    return 0;
  int count = 0;
  // Goes on behind each hit, so "aaaa" holds "aa" twice, not three times.
  for (std::size_t at = S.find(SubStr); at != npos; at = S.find(SubStr, at + SubStr.size()))
    ++count;
  return count;
}

int StrOccurencesChar(std::string_view S, char32_t C)
{
  return StrCountSubStr(S, CharText(C));
}

int StrPosChar(std::string_view S, char32_t C, int Occurrence)
{
  Check(Occurrence >= 1, "Occurance for StrOccurancePos can not be less than 1");
  Check(C != 0, "Char for StrOccurance can not be blank");
  const std::string needle = CharText(C);
  std::size_t found = npos;
  for (std::size_t from = 0; Occurrence > 0; --Occurrence, from = found + needle.size()) {
    found = S.find(needle, from);
    if (found == npos)
      return -1;
  }
  // PositionOf gives the character itself and the extra 1 steps behind it: in "a,b,c" the second
  // comma is at position 4 and the result is 5. Unlike the extraction functions, this counts an
  // occurrence on the last character.
  return PositionOf(S, found) + 1;
}

// A single pass from left to right. With tags "<" and ">", "a<b>c" hands "b" to Callback; if that
// leaves "X", the result is "aXc". Empty tags return S unchanged, but a missing Callback raises an
// Exception even then.
std::string FastTagReplace(std::string_view S, std::string_view StartTag, std::string_view EndTag,
                           const TTagReplaceProc& Callback)
{
  Check(static_cast<bool>(Callback), "FastTagReplace needs a callback");
  if (S.empty() || StartTag.empty() || EndTag.empty())
    return std::string(S);
  std::string result;
  result.reserve(S.size());
  std::string inner;
  std::size_t copied = 0;
  while (true) {
    const std::size_t start = S.find(StartTag, copied);
    // Stops as soon as the rest is too short to hold an end tag. A start tag without an end tag is
    // kept as plain text by the final append.
    if (start == npos || start + StartTag.size() + EndTag.size() > S.size())
      break;
    const std::size_t innerStart = start + StartTag.size();
    const std::size_t end = S.find(EndTag, innerStart);
    if (end == npos)
      break;
    result.append(S.substr(copied, start - copied));
    inner.assign(S.substr(innerStart, end - innerStart));
    Callback(inner);
    result.append(inner);
    // The search resumes behind the end tag in S, so tags that Callback writes into its text are
    // not expanded.
    copied = end + EndTag.size();
  }
  result.append(S.substr(copied));
  return result;
}

std::string StrBeforeChar(std::string_view S, char32_t C, int Occurrence)
{
  Check(Occurrence >= 1, "Occurance for StrBefore can not be less than 1");
  Check(C != 0, "Before for StrBefore can not be blank");
  const std::size_t found = FindCharOccurrence(S, C, Occurrence);
  return found == npos ? std::string() : std::string(S.substr(0, found));
}

std::string StrAfterChar(std::string_view S, char32_t C, int Occurrence)
{
  Check(Occurrence >= 1, "Occurance for StrAfter can not be less than 1");
  Check(C != 0, "After for StrAfter can not be blank");
  const std::size_t found = FindCharOccurrence(S, C, Occurrence);
  return found == npos ? std::string() : std::string(S.substr(found + CharText(C).size()));
}

std::string StrBeforeLastChar(std::string_view S, char32_t C)
{
  const std::size_t found = FindLastCharNotAtEnd(S, C);
  return found == npos ? std::string() : std::string(S.substr(0, found));
}

std::string StrAfterLastChar(std::string_view S, char32_t C)
{
  const std::size_t found = FindLastCharNotAtEnd(S, C);
  return found == npos ? std::string() : std::string(S.substr(found + CharText(C).size()));
}

std::string StrBetween(std::string_view S, std::string_view Before, std::string_view After, bool CaseInsensitive)
{
  // This overload answers an empty delimiter with "", whereas the one taking occurrence numbers
  // raises an Exception.
  if (Before.empty() || After.empty())
    return {};
  return CaseInsensitive ? Between(S, Before, After, FindNoCase) : Between(S, Before, After, FindExact);
}

std::string StrBetween(std::string_view S, std::string_view Before, std::string_view After, int BeforeOccurrence,
                       int AfterOccurrence)
{
  Check(BeforeOccurrence >= 0, "BeforeOccurance for StrBetween can not be less than 0");
  Check(!Before.empty(), "Before for StrBetween can not be blank");
  Check(AfterOccurrence >= 0, "AfterOccurance for StrBetween can not be less than 0");
  Check(!After.empty(), "After for StrBetween can not be blank");
  return BetweenOccurrences(S, Before, After, BeforeOccurrence, AfterOccurrence);
}

std::string StrBetweenChar(std::string_view S, char32_t Before, int BeforeOccurrence, char32_t After,
                           int AfterOccurrence)
{
  Check(BeforeOccurrence >= 0, "BeforeOccurance for StrBetweenChar can not be less than 0");
  Check(Before != 0, "Before for StrBetweenChar can not be blank");
  Check(AfterOccurrence >= 0, "AfterOccurance for StrBetweenChar can not be less than 0");
  Check(After != 0, "After for StrBetweenChar can not be blank");
  return BetweenOccurrences(S, CharText(Before), CharText(After), BeforeOccurrence, AfterOccurrence);
}

// Empty fields are kept: "a;;b" gives "a", "" and "b", and an empty S gives one empty field.
std::vector<std::string> SplitAt(std::string_view S, char Separator)
{
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t at = S.find(Separator); at != std::string_view::npos; at = S.find(Separator, start)) {
    fields.emplace_back(S.substr(start, at - start));
    start = at + 1;
  }
  fields.emplace_back(S.substr(start));
  return fields;
}

std::string SplitLongString(std::string& S, char32_t C, int MaxLength)
{
  // MaxLength counts code points, so the cut never falls inside a character. At 0 or below the
  // head is empty and S keeps its text, so a caller looping until S is empty must pass at least 1.
  const std::size_t headEnd = Utf8ByteOffset(S, static_cast<std::size_t>(std::max(MaxLength, 0)));
  const std::string needle = CharText(C);
  const std::size_t last = std::string_view(S).substr(0, headEnd).rfind(needle);
  // For "one two three", a space and 9, the limit covers "one two t"; its last space is at 7, so
  // the cut is at 8, giving "one two " and leaving "three". Without a separator the text is cut at
  // the limit itself.
  const std::size_t cut = last == npos ? headEnd : last + needle.size();
  std::string head = S.substr(0, cut);
  S.erase(0, cut);
  return head;
}

void SplitStr(std::string_view S, const TSplitStrProc& Proc)
{
  // The lines are all found before the first call, and Proc receives views into S, so it must not
  // change the text behind S.
  for (std::string_view line : Lines(S))
    Proc(line);
}

void SplitStr(std::string_view S, const TSplitStrLastProc& Proc)
{
  const std::vector<std::string_view> lines = Lines(S);
  for (std::size_t i = 0; i < lines.size(); ++i)
    Proc(lines[i], i + 1 == lines.size());
}

void SplitStr(std::string_view S, const TSplitStrCountProc& Proc)
{
  const std::vector<std::string_view> lines = Lines(S);
  const int count = static_cast<int>(lines.size());
  // Line numbers passed to Proc start at 1, so the last call has lineNumber equal to lineCount.
  for (int i = 0; i < count; ++i)
    Proc(lines[static_cast<std::size_t>(i)], i + 1, count);
}

std::string StripQuotes(std::string_view S)
{
  // The minimum of 3 means that a bare pair of quotes is returned as it stands.
  if (S.size() >= 3 && (S.front() == '\'' || S.front() == '"') && S.back() == S.front())
    return std::string(S.substr(1, S.size() - 2));
  return std::string(S);
}

std::string QuoteString(std::string_view S, bool OnlyIfSpaces)
{
  return Quote(S, OnlyIfSpaces, '\'');
}

std::string DoubleQuoteString(std::string_view S, bool OnlyIfSpaces)
{
  return Quote(S, OnlyIfSpaces, '"');
}

std::string PadString(std::string_view S, int Length, bool Left, char32_t PadChar)
{
  // Measured in code points, so multi-byte characters count once. A text already long enough is
  // returned whole, never shortened.
  const int missing = Length - static_cast<int>(Utf8Length(S));
  if (missing <= 0)
    return std::string(S);
  const std::string one = CharText(PadChar);
  std::string padding;
  padding.reserve(one.size() * static_cast<std::size_t>(missing));
  for (int i = 0; i < missing; ++i)
    padding += one;
  return Left ? padding + std::string(S) : std::string(S) + padding;
}

std::string SpaceString(int Count)
{
  // A negative Count must become 0 before the cast, which would otherwise turn it into a huge
  // length.
  return std::string(static_cast<std::size_t>(std::max(Count, 0)), ' ');
}

std::string StrEnsureLast(std::string_view S, std::string_view Suffix)
{
  // A suffix present in another case is left as written: "a.TXT" with ".txt" stays "a.TXT".
  return EndsWithNoCase(S, Suffix) ? std::string(S) : std::string(S) + std::string(Suffix);
}

std::string StrEnsureLastIsnt(std::string_view S, std::string_view Suffix)
{
  if (Suffix.empty() || !EndsWithNoCase(S, Suffix))
    return std::string(S);
  // Removes one suffix only, so "a.txt.txt" becomes "a.txt". The cut is found by code points
  // because the ending in S may differ from Suffix in byte length.
  return std::string(S.substr(0, Utf8ByteOffset(S, Utf8Length(S) - Utf8Length(Suffix))));
}

std::string StrEnsureFirst(std::string_view S, std::string_view Prefix)
{
  return StartsWithNoCase(S, Prefix) ? std::string(S) : std::string(Prefix) + std::string(S);
}

void EnsureLastChar(std::string& S, char32_t C)
{
  const std::string one = CharText(C);
  // An empty text stays empty instead of becoming a lone C.
  if (!S.empty() && !S.ends_with(one))
    S += one;
}

void EnsureFirstChar(std::string& S, char32_t C)
{
  const std::string one = CharText(C);
  if (!S.empty() && !S.starts_with(one))
    S.insert(0, one);
}

void EnsureLastCharNot(std::string& S, char32_t C)
{
  const std::string one = CharText(C);
  // Removes the whole run at the end, so a text made only of C becomes empty, unlike in
  // EnsureFirstCharNot.
  while (S.ends_with(one))
    S.resize(S.size() - one.size());
}

void EnsureFirstCharNot(std::string& S, char32_t C)
{
  const std::string one = CharText(C);
  std::size_t start = 0;
  // The second condition stops before the last character is passed: "///a" becomes "a" and "///"
  // becomes "/". The run is then erased in one step.
  while (S.compare(start, one.size(), one) == 0 && start + one.size() < S.size())
    start += one.size();
  S.erase(0, start);
}

bool DoesStringHaveWhitespace(std::string_view S)
{
  return S.find_first_of("\t\n\r ") != npos;
}

bool IsStringMultiline(std::string_view S)
{
  const std::size_t lineFeed = S.find('\n');
  // Checking the first line feed is enough, since one on the last byte cannot have another behind
  // it. A lone CR does not count, and "a\n" is still a single line.
  return lineFeed != npos && lineFeed + 1 < S.size();
}

bool StrIsBool(std::string_view S)
{
  bool value;
  return Platform::TryStrToBool(S, value);
}

bool StrIsFloat(std::string_view S)
{
  double value;
  return Platform::TryStrToFloat(S, value);
}

bool StrIsInt(std::string_view S)
{
  std::int32_t value;
  return Platform::TryStrToInt(S, value);
}

bool StrIsChr(std::string_view S)
{
  // Counts code points, so a single multi-byte character such as "é" passes.
  return !S.empty() && Utf8Length(S) == 1;
}

bool Contains(const Platform::TStringList& List, std::string_view S)
{
  // Compares item by item with ==, so case matters here whatever comparison the list itself uses.
  for (int i = 0; i < List.Count(); ++i)
    if (List.Strings(i) == S)
      return true;
  return false;
}

bool ContainsName(const Platform::TStringList& List, std::string_view Name)
{
  return List.IndexOfName(Name) >= 0;
}

void EnsureInList(Platform::TStringList& List, std::string_view S)
{
  if (!Contains(List, S))
    List.Add(std::string(S));
}

void FreeObjectsAndNil(std::unique_ptr<Platform::TStringList>& List)
{
  // Accepts a pointer that is already null, and List is null afterwards in either case.
  if (List)
    List->Clear();
  List.reset();
}

std::unique_ptr<Platform::TStringList> CreateSorted()
{
  auto list = std::make_unique<Platform::TStringList>();
  // Set while the list is still empty, before the caller, who owns it, adds items.
  list->SetSorted(true);
  return list;
}

} // namespace Kavlo
