/*
 * Implements regular expressions with PCRE2 over UTF-8 text. An expression compiles its pattern
 * when first needed, wraps the input in a shared subject and runs searches that yield immutable
 * match data: the pattern, the subject and the byte offsets of the groups. Matches, groups and
 * collections are thin objects over that data, so they stay usable after the expression is gone.
 * PCRE2 works in 0-based byte offsets while callers see 1-based character positions, and the
 * subject converts between the two. Replacing and splitting walk from match to match and copy the
 * text in between.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Utf8.h"

// Must come before the include: pcre2.h uses it to map its generic names to the 8-bit library, in
// which all offsets count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <limits>
#include <map>

namespace Kavlo {

namespace {

// Bounds for one search, so that a pattern with runaway backtracking fails
// with an error instead of stalling the run.
constexpr std::uint32_t MatchLimit = 10'000'000;
// PCRE2 ignores the depth limit while it runs JIT code; the match limit and the maximum JIT stack
// then bound the search.
constexpr std::uint32_t DepthLimit = 1'000'000;
// Machine-code compilation costs more than a short search saves; a pattern
// gets it once it has searched this much text, or at once when Compiled.
constexpr std::size_t JitThreshold = 64 * 1024;
// The JIT stack starts at 32 KB and grows on demand. A search that needs more than the maximum
// fails with a PCRE2 error, which TCompiledPattern::Search raises as an exception.
constexpr std::size_t JitStackStart = 32 * 1024;
constexpr std::size_t JitStackMaximum = 4 * 1024 * 1024;

constexpr std::size_t Unset = PCRE2_UNSET;

std::string PcreMessage(int errorCode)
{
  PCRE2_UCHAR buffer[256];
  // A negative result means that PCRE2 does not know the code or that its text did not fit the
  // buffer; the bare number is reported then.
  if (pcre2_get_error_message(errorCode, buffer, sizeof buffer) < 0)
    return "error " + std::to_string(errorCode);
  return reinterpret_cast<const char*>(buffer);
}

// Bytes after the first of a UTF-8 character have the form 10xxxxxx. For é, stored as C3 A9, the
// test is false for C3 and true for A9.
bool IsTrailByte(char c)
{
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The subject of a search, shared by the matches found in it. Maps byte
// offsets to code point indexes (both 0-based) through a cache of known
// pairs, so that walking through the matches of a long text stays linear.
class TSubject
{
public:
  explicit TSubject(std::string_view text) : FText(text)
  {
    // In pure ASCII text byte offsets and character indexes are equal, so both conversions return
    // at once and the maps stay empty.
    FAscii = std::all_of(FText.begin(), FText.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    FValidUtf8 = FAscii || Platform::IsValidUtf8(FText);
  }

  const std::string& Text() const { return FText; }
  bool IsValidUtf8() const { return FValidUtf8; }

  // Counts characters from the nearest remembered position at or before the offset. In "aéb" the
  // letter b starts at byte 3: the walk goes through bytes 0, 1 and 3 and returns index 2.
  std::size_t CodePointIndex(std::size_t byteOffset)
  {
    if (FAscii)
      return byteOffset;
    // upper_bound finds the first entry behind the offset, so the one before it, if there is one,
    // is the closest starting point that does not overshoot.
    auto known = FByteToCodePoint.upper_bound(byteOffset);
    std::size_t byte = 0;
    std::size_t codePoint = 0;
    if (known != FByteToCodePoint.begin()) {
      --known;
      byte = known->first;
      codePoint = known->second;
    }
    for (; byte < byteOffset && byte < FText.size(); ++codePoint)
      Step(byte);
    Remember(byte, codePoint);
    return codePoint;
  }

  // The byte offset of a code point index; the text's size beyond the end.
  std::size_t ByteOffset(std::size_t codePointIndex)
  {
    if (FAscii)
      return std::min(codePointIndex, FText.size());
    // The same walk as in CodePointIndex with the roles swapped; it stops at the end of the text,
    // so an index that is too large yields the text's size.
    auto known = FCodePointToByte.upper_bound(codePointIndex);
    std::size_t byte = 0;
    std::size_t codePoint = 0;
    if (known != FCodePointToByte.begin()) {
      --known;
      codePoint = known->first;
      byte = known->second;
    }
    for (; codePoint < codePointIndex && byte < FText.size(); ++codePoint)
      Step(byte);
    Remember(byte, codePoint);
    return byte;
  }

private:
  // Moves past one code point, counting an invalid byte as one as the
  // shared UTF-8 helpers do.
  void Step(std::size_t& byte) const
  {
    if (!FValidUtf8) {
      Platform::DecodeUtf8(FText, byte);
      return;
    }
    // In valid text a character is its first byte and the trail bytes that follow, so no decoding
    // is needed.
    ++byte;
    while (byte < FText.size() && IsTrailByte(FText[byte]))
      ++byte;
  }

  // Both maps get the pair, so a conversion in one direction also shortens later walks in the
  // other. emplace leaves a known pair as it is.
  void Remember(std::size_t byte, std::size_t codePoint)
  {
    FByteToCodePoint.emplace(byte, codePoint);
    FCodePointToByte.emplace(codePoint, byte);
  }

  std::string FText;
  bool FAscii;
  bool FValidUtf8;
  std::map<std::size_t, std::size_t> FByteToCodePoint;
  std::map<std::size_t, std::size_t> FCodePointToByte;
};

using TSubjectPtr = std::shared_ptr<TSubject>;

// A compiled pattern with the settings every search uses.
class TCompiledPattern
{
public:
  TCompiledPattern(std::string_view pattern, RegExOptions options);
  ~TCompiledPattern();
  // The destructor frees raw PCRE2 handles, so a copy would free them a second time.
  TCompiledPattern(const TCompiledPattern&) = delete;
  TCompiledPattern& operator=(const TCompiledPattern&) = delete;

  const std::string& Pattern() const { return FPattern; }
  int CaptureCount() const { return FCaptureCount; }
  // The number of the named group; -1 when there is none.
  int GroupNumber(std::string_view name) const;

  // Searches the subject's text[0, limit) from start. Fills ovector (one
  // pair per group, Unset for a group that did not take part) and tells
  // whether it matched.
  bool Search(const TSubject& subject, std::size_t start, std::size_t limit, std::vector<std::size_t>& ovector);

private:
  pcre2_code* Compile(std::uint32_t flags) const;
  void CompileToMachineCode();

  std::string FPattern;
  // Kept after construction because the variant for invalid text is compiled later and must have
  // the same options.
  std::uint32_t FFlags = 0;
  pcre2_code* FCode = nullptr;
  pcre2_code* FInvalidUtfCode = nullptr; // made on first need, never JIT-compiled
  pcre2_match_context* FContext = nullptr;
  pcre2_jit_stack* FJitStack = nullptr;
  pcre2_match_data* FMatchData = nullptr;
  int FCaptureCount = 0;
  // The transparent comparison lets GroupNumber look up a string_view without building a string.
  std::map<std::string, int, std::less<>> FGroupNames;
  std::size_t FSearchedBytes = 0;
  bool FJitTried = false;
};

TCompiledPattern::TCompiledPattern(std::string_view pattern, RegExOptions options) : FPattern(pattern)
{
  if (pattern.empty())
    throw ERegularExpressionError("A regular expression specified in RegEx is required");

  // With PCRE2_UTF the pattern and the text are taken as characters, so a dot matches a whole é
  // and not one of its bytes.
  FFlags = PCRE2_UTF;
  if (options.Contains(RegExOption::IgnoreCase))
    FFlags |= PCRE2_CASELESS;
  if (options.Contains(RegExOption::MultiLine))
    FFlags |= PCRE2_MULTILINE;
  if (options.Contains(RegExOption::SingleLine))
    FFlags |= PCRE2_DOTALL;
  if (options.Contains(RegExOption::IgnorePatternSpace))
    FFlags |= PCRE2_EXTENDED;
  if (options.Contains(RegExOption::ExplicitCapture))
    FFlags |= PCRE2_NO_AUTO_CAPTURE;
  // Compiling comes before the other PCRE2 objects are made: when it throws, the destructor does
  // not run, and nothing is held yet that it would have to free.
  FCode = Compile(FFlags);

  FContext = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(FContext, MatchLimit);
  pcre2_set_depth_limit(FContext, DepthLimit);
  if (options.Contains(RegExOption::Compiled))
    CompileToMachineCode();
  // Sized for the groups of this pattern. The variant for invalid text is compiled from the same
  // pattern, so its results fit in here too.
  FMatchData = pcre2_match_data_create_from_pattern(FCode, nullptr);

  std::uint32_t captureCount = 0;
  pcre2_pattern_info(FCode, PCRE2_INFO_CAPTURECOUNT, &captureCount);
  FCaptureCount = static_cast<int>(captureCount);

  std::uint32_t nameCount = 0;
  std::uint32_t entrySize = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(FCode, PCRE2_INFO_NAMECOUNT, &nameCount);
  pcre2_pattern_info(FCode, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
  pcre2_pattern_info(FCode, PCRE2_INFO_NAMETABLE, &table);
  for (std::uint32_t i = 0; i < nameCount; ++i) {
    // Entries of the name table have a fixed size: two bytes of group number, high byte first,
    // then the zero-terminated name. The bytes 0 and 3 give group 3, and 1 and 2 give 258. When a
    // name occurs twice, emplace keeps the first number.
    const PCRE2_SPTR entry = table + i * entrySize;
    const int number = entry[0] << 8 | entry[1];
    FGroupNames.emplace(reinterpret_cast<const char*>(entry + 2), number);
  }
}

void TCompiledPattern::CompileToMachineCode()
{
  // Set before the attempt, so that a failed compilation is not tried again on later searches.
  FJitTried = true;
  if (pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE) != 0)
    return; // no JIT on this machine: the interpreter does the work
  FJitStack = pcre2_jit_stack_create(JitStackStart, JitStackMaximum, nullptr);
  // With a null callback PCRE2 takes the last argument as the stack itself. The context then
  // refers to FJitStack, which must live as long as searches use that context.
  pcre2_jit_stack_assign(FContext, nullptr, FJitStack);
}

pcre2_code* TCompiledPattern::Compile(std::uint32_t flags) const
{
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(FPattern.data()), FPattern.size(), flags, &errorCode,
                                   &errorOffset, nullptr);
  if (!code) {
    const std::string_view pattern = FPattern;
    // PCRE2 reports the error position in bytes, while the message counts characters. An error at
    // the end of the pattern é( lies at byte 3 and is reported at offset 2.
    const std::size_t offset = Platform::Utf8Length(pattern.substr(0, std::min(errorOffset, pattern.size())));
    throw ERegularExpressionError("Error in regular expression at offset " + std::to_string(offset) + ": " +
                                  PcreMessage(errorCode));
  }
  return code;
}

TCompiledPattern::~TCompiledPattern()
{
  // The PCRE2 free functions accept null, so parts that were not needed, such as the JIT stack,
  // take no check.
  pcre2_match_data_free(FMatchData);
  pcre2_jit_stack_free(FJitStack);
  pcre2_match_context_free(FContext);
  pcre2_code_free(FInvalidUtfCode);
  pcre2_code_free(FCode);
}

int TCompiledPattern::GroupNumber(std::string_view name) const
{
  const auto found = FGroupNames.find(name);
  return found == FGroupNames.end() ? -1 : found->second;
}

bool TCompiledPattern::Search(const TSubject& subject, std::size_t start, std::size_t limit,
                              std::vector<std::size_t>& ovector)
{
  // This happens after an empty match at the end of the text, where ContinueAfter returns a
  // position one past the limit; it ends loops over matches.
  if (start > limit)
    return false;
  // Counts the span offered to the search, not the part really read. With searches over 10 KB
  // each, the seventh passes the 64 KB threshold and triggers the machine-code compilation.
  FSearchedBytes += limit - start;
  if (!FJitTried && FSearchedBytes >= JitThreshold)
    CompileToMachineCode();
  // Valid text was checked once when the subject was made; text with invalid
  // bytes goes to a variant of the pattern that steps over them.
  pcre2_code* code = FCode;
  // Skipping PCRE2's own check requires start to lie on a character boundary. ByteOffset yields
  // such positions, and ContinueAfter steps over trail bytes.
  std::uint32_t matchFlags = PCRE2_NO_UTF_CHECK;
  if (!subject.IsValidUtf8()) {
    if (!FInvalidUtfCode)
      FInvalidUtfCode = Compile(FFlags | PCRE2_MATCH_INVALID_UTF);
    code = FInvalidUtfCode;
    matchFlags = 0;
  }
  // The limit is passed as the subject's length, so the pattern sees the end of the text there.
  // The start is passed as an offset instead of a shortened text, so lookbehinds and ^ still take
  // account of what precedes it.
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.Text().data()), limit, start, matchFlags,
                             FMatchData, FContext);
  if (rc == PCRE2_ERROR_NOMATCH)
    return false;
  if (rc < 0)
    throw ERegularExpressionError("Error while matching the regular expression \"" + FPattern +
                                  "\": " + PcreMessage(rc));
  const PCRE2_SIZE* pairs = pcre2_get_ovector_pointer(FMatchData);
  // Group 0, the whole match, comes on top of the captures. A pattern with one group gives four
  // values: start and end of the match, then start and end of the group.
  const std::size_t count = 2 * static_cast<std::size_t>(FCaptureCount + 1);
  // Copied because FMatchData is reused, and the next search overwrites the pairs.
  ovector.assign(pairs, pairs + count);
  return true;
}

using TCompiledPatternPtr = std::shared_ptr<TCompiledPattern>;

// What a match knows: the pattern, the subject and where each group lies.
struct TMatchData
{
  TCompiledPatternPtr Pattern;
  TSubjectPtr Subject;
  std::size_t Limit = 0;            // searches stop at this byte offset
  std::vector<std::size_t> Ovector; // empty for a failed match

  bool Success() const { return !Ovector.empty(); }
  // The range test comes before the access to Ovector, so callers may pass a number straight from
  // a replacement text, or the -1 that stands for an unknown name.
  bool GroupSet(int group) const
  {
    return Success() && group >= 0 && group <= Pattern->CaptureCount() &&
      Ovector[2 * static_cast<std::size_t>(group)] != Unset;
  }
  // Empty for a group that took no part. The view points into the subject and is valid as long as
  // the subject lives.
  std::string_view GroupText(int group) const
  {
    if (!GroupSet(group))
      return {};
    const std::size_t start = Ovector[2 * static_cast<std::size_t>(group)];
    const std::size_t end = Ovector[2 * static_cast<std::size_t>(group) + 1];
    return std::string_view(Subject->Text()).substr(start, end - start);
  }
};

using TMatchDataPtr = std::shared_ptr<const TMatchData>;

// One group of a match, with 0 for the whole match. It shares ownership of the match data, so it
// can outlive the match it came from.
class TGroup : public TWeakReferencedObject, public virtual IGroup
{
public:
  TGroup(TMatchDataPtr data, int number) : FData(std::move(data)), FNumber(number) {}

  // The position counts characters from 1, which leaves 0 free for a group that took no part. For
  // b in "aéb" the byte offset 3 becomes index 2 and the result is 3.
  int Index() override
  {
    if (!FData->GroupSet(FNumber))
      return 0;
    return static_cast<int>(FData->Subject->CodePointIndex(StartByte())) + 1;
  }

  // The difference of two character indexes, not of bytes: é in "aéb" covers bytes 1 to 3, which
  // gives 2 - 1 = 1.
  int Length() override
  {
    if (!FData->GroupSet(FNumber))
      return 0;
    TSubject& subject = *FData->Subject;
    return static_cast<int>(subject.CodePointIndex(EndByte()) - subject.CodePointIndex(StartByte()));
  }

  std::string Value() override { return std::string(FData->GroupText(FNumber)); }
  bool Success() override { return FData->GroupSet(FNumber); }

protected:
  // This and EndByte index Ovector unchecked, so GroupSet must have returned true for the group
  // first.
  std::size_t StartByte() const { return FData->Ovector[2 * static_cast<std::size_t>(FNumber)]; }
  std::size_t EndByte() const { return FData->Ovector[2 * static_cast<std::size_t>(FNumber) + 1]; }

  TMatchDataPtr FData;
  int FNumber;
};

// Starts before the first item, so MoveNext has to be called before Current yields one. With two
// items it returns true, true and then false; the index stays at the count from there, and Current
// returns null until Reset and another MoveNext.
template <class T>
class TCollectionEnumerator : public TWeakReferencedObject, public ICollectionEnumerator<T>
{
public:
  using TGetItem = std::function<std::shared_ptr<T>(int)>;
  TCollectionEnumerator(int count, TGetItem getItem) : FCount(count), FGetItem(std::move(getItem)) {}

  std::shared_ptr<T> Current() override { return FIndex >= 0 && FIndex < FCount ? FGetItem(FIndex) : nullptr; }
  bool MoveNext() override
  {
    if (FIndex < FCount)
      ++FIndex;
    return FIndex < FCount;
  }
  void Reset() override { FIndex = -1; }

private:
  int FCount;
  TGetItem FGetItem;
  int FIndex = -1;
};

class TGroupCollection : public TWeakReferencedObject, public IGroupCollection
{
public:
  explicit TGroupCollection(TMatchDataPtr data) : FData(std::move(data))
  {
    // A failed match has no groups at all, not even group 0; a successful one has its captures
    // plus the whole match.
    FGroups.resize(FData->Success() ? static_cast<std::size_t>(FData->Pattern->CaptureCount() + 1) : 0);
  }

  std::shared_ptr<ICollectionEnumerator<IGroup>> GetEnumerator() override
  {
    // The enumerator holds this pointer and so keeps the collection alive. shared_from_this
    // requires that a shared_ptr already owns the collection.
    auto self = std::static_pointer_cast<TGroupCollection>(shared_from_this());
    return std::make_shared<TCollectionEnumerator<IGroup>>(Count(), [self](int index) { return self->Item(index); });
  }

  int Count() override { return static_cast<int>(FGroups.size()); }

  IGroupPtr Item(int index) override
  {
    if (index < 0 || index >= Count())
      return nullptr;
    IGroupPtr& group = FGroups[static_cast<std::size_t>(index)];
    // Groups are made on first request and kept, so asking twice for an index returns the same
    // object.
    if (!group)
      group = std::make_shared<TGroup>(FData, index);
    return group;
  }

  // An unknown name becomes -1, for which the other overload returns null.
  IGroupPtr Item(std::string_view name) override { return Item(FData->Pattern->GroupNumber(name)); }

private:
  TMatchDataPtr FData;
  std::vector<IGroupPtr> FGroups;
};

// Writes the replacement text with its references resolved against a match.
class TReplacementExpander
{
public:
  TReplacementExpander(const TMatchData& match, std::string& out) : FMatch(match), FOut(out) {}

  void Expand(std::string_view replacement);

private:
  static constexpr std::size_t NoReference = std::string_view::npos;

  // Each expands the reference that starts at pos and returns where it
  // ends; NoReference when no reference starts there.
  std::size_t ExpandShared(std::string_view text, std::size_t pos); // $ or \ with n & ` ' +
  std::size_t ExpandDollar(std::string_view text, std::size_t pos);
  std::size_t ExpandBackslash(std::string_view text, std::size_t pos);
  // The group a ${...} reference names, by number or name; -1 for none.
  int GroupReference(std::string_view reference) const;
  // Reads a group number (one digit, two when that group exists) at pos.
  bool ReadGroupNumber(std::string_view text, std::size_t& pos, int& group) const;
  void AppendGroup(int group) { FOut.append(FMatch.GroupText(group)); }
  bool AppendSpecial(char marker);
  void AppendCased(char mode, int group);

  const TMatchData& FMatch;
  std::string& FOut;
};

// Moves pos only past digits it has used. With 12 groups the digits 12 mean group 12; with 3
// groups they mean group 1, and the 2 remains as ordinary text. A single digit is accepted even
// when no such group exists, and then expands to nothing.
bool TReplacementExpander::ReadGroupNumber(std::string_view text, std::size_t& pos, int& group) const
{
  if (pos >= text.size() || text[pos] < '0' || text[pos] > '9')
    return false;
  group = text[pos] - '0';
  ++pos;
  if (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    const int twoDigits = group * 10 + (text[pos] - '0');
    if (twoDigits <= FMatch.Pattern->CaptureCount()) {
      group = twoDigits;
      ++pos;
    }
  }
  return true;
}

// Needs a successful match, since it reads Ovector directly. For + it takes the group with the
// highest number, which is empty if that group took no part and is the whole match if the pattern
// has no groups.
bool TReplacementExpander::AppendSpecial(char marker)
{
  const std::string_view subject = FMatch.Subject->Text();
  switch (marker) {
  case '&':
    AppendGroup(0);
    return true;
  case '`':
    FOut.append(subject.substr(0, FMatch.Ovector[0]));
    return true;
  case '\'':
    FOut.append(subject.substr(FMatch.Ovector[1]));
    return true;
  case '+':
    AppendGroup(FMatch.Pattern->CaptureCount());
    return true;
  default:
    return false;
  }
}

bool IsWordDelimiter(char32_t c)
{
  return c <= 38 || c == 40 || (c >= 42 && c <= 46) || c == 60 || c == 63 || c == 91 || c == 123 || c == 183;
}

void TReplacementExpander::AppendCased(char mode, int group)
{
  const std::string lower = Platform::Utf8LowerCase(FMatch.GroupText(group));
  switch (mode) {
  case 'U':
    FOut.append(Platform::Utf8UpperCase(FMatch.GroupText(group)));
    return;
  case 'L':
    FOut.append(lower);
    return;
  default: // 'F': the first character upper-cased; 'I': the first of each word
    break;
  }
  bool wordStart = true;
  std::size_t pos = 0;
  while (pos < lower.size()) {
    const std::size_t start = pos;
    const char32_t c = Platform::DecodeUtf8(lower, pos);
    const std::string_view character = std::string_view(lower).substr(start, pos - start);
    if (wordStart)
      FOut.append(Platform::Utf8UpperCase(character));
    else
      FOut.append(character);
    wordStart = mode == 'I' && IsWordDelimiter(c);
  }
}

void TReplacementExpander::Expand(std::string_view text)
{
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    std::size_t end = NoReference;
    if (c == '$')
      end = ExpandDollar(text, pos);
    else if (c == '\\')
      end = ExpandBackslash(text, pos);
    // What is not a reference stays in the output as written: the marker is copied alone and
    // scanning goes on behind it, so $x remains $x. Copying byte by byte keeps multi-byte
    // characters whole, since their bytes never equal $ or the backslash.
    if (end == NoReference) {
      FOut.push_back(c);
      end = pos + 1;
    }
    pos = end;
  }
}

std::size_t TReplacementExpander::ExpandShared(std::string_view text, std::size_t pos)
{
  std::size_t end = pos + 1;
  int group = 0;
  if (ReadGroupNumber(text, end, group)) {
    AppendGroup(group);
    return end;
  }
  // AppendSpecial writes nothing when it returns false, so the caller can still try its own forms
  // at the same position.
  return end < text.size() && AppendSpecial(text[end]) ? end + 1 : NoReference;
}

std::size_t TReplacementExpander::ExpandDollar(std::string_view text, std::size_t pos)
{
  const std::size_t end = ExpandShared(text, pos);
  // A marker that is the last character has nothing to refer to and is left to Expand as plain
  // text.
  if (end != NoReference || pos + 1 >= text.size())
    return end;
  switch (text[pos + 1]) {
  case '_':
    FOut.append(FMatch.Subject->Text());
    return pos + 2;
  // Both dollar signs are consumed, so $$1 yields the text $1 and not the first group.
  case '$':
    FOut.push_back('$');
    return pos + 2;
  case '{': {
    // Braces separate the number from following digits: ${2}0 is group 2 and then a 0. Without a
    // closing brace the text stays as it is; an unknown group is consumed and leaves nothing.
    const std::size_t close = text.find('}', pos + 2);
    if (close == std::string_view::npos)
      return NoReference;
    AppendGroup(GroupReference(text.substr(pos + 2, close - pos - 2)));
    return close + 1;
  }
  default:
    return NoReference;
  }
}

std::size_t TReplacementExpander::ExpandBackslash(std::string_view text, std::size_t pos)
{
  std::size_t end = ExpandShared(text, pos);
  if (end != NoReference || pos + 1 >= text.size())
    return end;
  const char next = text[pos + 1];
  if (next == '$' || next == '\\') {
    FOut.push_back(next);
    return pos + 2;
  }
  if (next == 'g' && pos + 2 < text.size() && text[pos + 2] == '<') {
    const std::size_t close = text.find('>', pos + 3);
    if (close == std::string_view::npos)
      return NoReference;
    // Unlike in ${...}, the text between the angle brackets is looked up as a name alone.
    AppendGroup(FMatch.Pattern->GroupNumber(text.substr(pos + 3, close - pos - 3)));
    return close + 1;
  }
  const char mode = static_cast<char>(next >= 'a' && next <= 'z' ? next - 32 : next);
  int group = 0;
  end = pos + 2;
  if ((mode == 'U' || mode == 'L' || mode == 'F' || mode == 'I') && ReadGroupNumber(text, end, group)) {
    AppendCased(mode, group);
    return end;
  }
  return NoReference;
}

int TReplacementExpander::GroupReference(std::string_view reference) const
{
  // Nine digits at most keep std::stoi within the range of int. A longer run of digits is looked
  // up as a name instead.
  const bool number = !reference.empty() && reference.size() <= 9 &&
    std::all_of(reference.begin(), reference.end(), [](char c) { return c >= '0' && c <= '9'; });
  return number ? std::stoi(std::string(reference)) : FMatch.Pattern->GroupNumber(reference);
}

std::string ExpandReplacement(const TMatchData& match, std::string_view replacement)
{
  std::string result;
  TReplacementExpander(match, result).Expand(replacement);
  return result;
}

TMatchDataPtr Search(const TCompiledPatternPtr& pattern, const TSubjectPtr& subject, std::size_t start,
                     std::size_t limit)
{
  auto data = std::make_shared<TMatchData>();
  data->Pattern = pattern;
  data->Subject = subject;
  data->Limit = limit;
  // The result can be ignored: without a match Ovector stays empty, and that is what Success
  // tests. Callers therefore get an object, not null, for a failed search.
  pattern->Search(*subject, start, limit, data->Ovector);
  return data;
}

// Where the search after a match starts: behind it, or one code point further
// after an empty match so that the same empty match is not found again.
std::size_t ContinueAfter(const TMatchData& match)
{
  // Needs a successful match. With x* on "ab" the empty matches lie at 0, 1 and 2; the start after
  // the last one is 3, behind the limit, and the search fails there.
  const std::size_t end = match.Ovector[1];
  if (end != match.Ovector[0])
    return end;
  const std::string& text = match.Subject->Text();
  std::size_t next = end + 1;
  while (next < text.size() && IsTrailByte(text[next]))
    ++next;
  return next;
}

class TMatch : public TGroup, public virtual IMatch
{
public:
  explicit TMatch(TMatchDataPtr data) : TGroup(std::move(data), 0) {}

  std::shared_ptr<IGroupCollection> Groups() override
  {
    // Built on first call and kept, so later calls return the same collection with the groups it
    // has already made.
    if (!FGroups)
      FGroups = std::make_shared<TGroupCollection>(FData);
    return FGroups;
  }

  IMatchPtr NextMatch() override
  {
    // Going on from a failed match gives another failed match, so a caller's loop can rely on
    // Success instead of testing for null.
    if (!FData->Success())
      return std::make_shared<TMatch>(FData);
    // Passing the limit on keeps the following matches inside the range that the first search was
    // given.
    return std::make_shared<TMatch>(Search(FData->Pattern, FData->Subject, ContinueAfter(*FData), FData->Limit));
  }

  std::string Result(std::string_view replacement) override
  {
    if (!FData->Success())
      throw ERegularExpressionError("Successful match required");
    return ExpandReplacement(*FData, replacement);
  }

  const TMatchData& Data() const { return *FData; }

private:
  std::shared_ptr<IGroupCollection> FGroups;
};

class TMatchCollection : public TWeakReferencedObject, public IMatchCollection
{
public:
  explicit TMatchCollection(std::vector<IMatchPtr> matches) : FMatches(std::move(matches)) {}

  std::shared_ptr<ICollectionEnumerator<IMatch>> GetEnumerator() override
  {
    auto self = std::static_pointer_cast<TMatchCollection>(shared_from_this());
    return std::make_shared<TCollectionEnumerator<IMatch>>(Count(), [self](int index) { return self->Item(index); });
  }

  int Count() override { return static_cast<int>(FMatches.size()); }

  IMatchPtr Item(int index) override
  {
    return index >= 0 && index < Count() ? FMatches[static_cast<std::size_t>(index)] : nullptr;
  }

private:
  std::vector<IMatchPtr> FMatches;
};

class TRegularExpression : public TWeakReferencedObject, public IRegularExpression
{
public:
  TRegularExpression(std::string_view pattern, RegExOptions options) : FPattern(pattern), FOptions(options)
  {
    // With this option a faulty pattern raises here, in the constructor; otherwise it raises at
    // the first search.
    if (options.Contains(RegExOption::Compiled))
      Compiled();
  }

  IMatchPtr Match(std::string_view input) override { return Match(input, 1); }

  IMatchPtr Match(std::string_view input, int startat) override
  {
    // The subject holds its own copy of the input, so matches do not depend on the caller's
    // string.
    auto subject = std::make_shared<TSubject>(input);
    return std::make_shared<TMatch>(Search(Compiled(), subject, StartByte(*subject, startat), input.size()));
  }

  IMatchPtr Match(std::string_view input, int beginning, int length) override
  {
    auto subject = std::make_shared<TSubject>(input);
    const std::size_t start = StartByte(*subject, beginning);
    const std::size_t first = static_cast<std::size_t>(std::max(beginning, 1) - 1);
    // The range counts characters: beginning 2 and length 3 on "abcdef" give start 1 and limit 4,
    // so "bcd" is searched. A length of 0 or less leaves an empty range, in which just an empty
    // match can succeed.
    const std::size_t limit = length <= 0 ? start : subject->ByteOffset(first + static_cast<std::size_t>(length));
    return std::make_shared<TMatch>(Search(Compiled(), subject, start, limit));
  }

  bool IsMatch(std::string_view input) override { return IsMatch(input, 1); }

  bool IsMatch(std::string_view input, int startat) override { return Match(input, startat)->Success(); }

  std::string Replace(std::string_view input, std::string_view replacement) override
  {
    return Replace(input, replacement, -1);
  }

  std::string Replace(std::string_view input, const MatchEvaluator& evaluator) override
  {
    return Replace(input, evaluator, -1);
  }

  std::string Replace(std::string_view input, std::string_view replacement, int count) override
  {
    return ReplaceMatches(input, count, [replacement](const std::shared_ptr<TMatch>& match) {
      return ExpandReplacement(match->Data(), replacement);
    });
  }

  std::string Replace(std::string_view input, const MatchEvaluator& evaluator, int count) override
  {
    // Capturing the evaluator by reference is enough, because ReplaceMatches calls it before it
    // returns and does not store it.
    return ReplaceMatches(input, count,
                          [&evaluator](const std::shared_ptr<TMatch>& match) { return evaluator(match); });
  }

  std::shared_ptr<IMatchCollection> Matches(std::string_view input) override { return Matches(input, 1); }

  std::shared_ptr<IMatchCollection> Matches(std::string_view input, int startat) override
  {
    std::vector<IMatchPtr> matches;
    // Searches the whole input at once, so the collection is complete and its count fixed when it
    // is returned.
    for (IMatchPtr match = Match(input, startat); match->Success(); match = match->NextMatch())
      matches.push_back(match);
    return std::make_shared<TMatchCollection>(std::move(matches));
  }

  TStringArray Split(std::string_view input) override { return Split(input, 100); }

  TStringArray Split(std::string_view input, int count) override { return Split(input, count, 1); }

  TStringArray Split(std::string_view input, int count, int startat) override;

private:
  const TCompiledPatternPtr& Compiled()
  {
    if (!FCompiled)
      FCompiled = std::make_shared<TCompiledPattern>(FPattern, FOptions);
    return FCompiled;
  }

  static std::size_t StartByte(TSubject& subject, int position)
  {
    // Positions count from 1; zero and negative ones are treated as the start of the text.
    return subject.ByteOffset(static_cast<std::size_t>(std::max(position, 1) - 1));
  }

  template <class Insert>
  std::string ReplaceMatches(std::string_view input, int count, Insert insert);

  std::string FPattern;
  RegExOptions FOptions;
  TCompiledPatternPtr FCompiled;
};

template <class Insert>
std::string TRegularExpression::ReplaceMatches(std::string_view input, int count, Insert insert)
{
  // A count of 0 or less, such as the -1 of the shorter overloads, means that all matches are
  // replaced.
  const std::size_t limit = count <= 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(count);
  auto subject = std::make_shared<TSubject>(input);
  std::string result;
  std::size_t copied = 0;
  std::size_t replaced = 0;
  // The next search starts from the old match data, before replaced is raised. Replacing \d+ by #
  // in "a1b22" copies "a", adds #, copies "b", adds # and ends with an empty rest: "a#b#".
  for (TMatchDataPtr data = Search(Compiled(), subject, 0, input.size()); data->Success() && replaced < limit;
       data = Search(data->Pattern, subject, ContinueAfter(*data), input.size()), ++replaced) {
    auto match = std::make_shared<TMatch>(data);
    // Offsets found in the subject fit the input as well, since both hold the same bytes.
    result.append(input.substr(copied, data->Ovector[0] - copied));
    result.append(insert(match));
    copied = data->Ovector[1];
  }
  if (replaced == 0)
    return std::string(input);
  result.append(input.substr(copied));
  return result;
}

TStringArray TRegularExpression::Split(std::string_view input, int count, int startat)
{
  if (count == 1)
    return {std::string(input)};
  // Each split adds one piece and the rest forms the last, so count pieces take count - 1 splits.
  const std::size_t limit = count <= 0 ? std::numeric_limits<std::size_t>::max() : static_cast<std::size_t>(count - 1);
  auto subject = std::make_shared<TSubject>(input);
  const TCompiledPatternPtr& pattern = Compiled();
  const int lastGroup = pattern->CaptureCount();
  TStringArray pieces;
  std::size_t copied = 0;
  std::size_t used = 0;
  // copied begins at 0 whatever startat is, so the text before the starting position stays part of
  // the first piece.
  for (TMatchDataPtr data = Search(pattern, subject, StartByte(*subject, startat), input.size());
       data->Success() && used < limit; data = Search(pattern, subject, ContinueAfter(*data), input.size()), ++used) {
    pieces.emplace_back(input.substr(copied, data->Ovector[0] - copied));
    // The last group's text follows its piece and is not counted towards the limit. Splitting
    // "a,b,c" at (,) with count 2 returns "a", "," and "b,c".
    if (lastGroup > 0)
      pieces.emplace_back(data->GroupText(lastGroup));
    copied = data->Ovector[1];
  }
  pieces.emplace_back(input.substr(copied));
  return pieces;
}

} // namespace

IRegularExpressionPtr RegEx::NewRegularExpression(std::string_view pattern, RegExOptions options)
{
  // The static functions below go through here and so compile the pattern anew on each call;
  // keeping the returned object avoids that for repeated use.
  return std::make_shared<TRegularExpression>(pattern, options);
}

bool RegEx::IsMatch(std::string_view input, std::string_view pattern, RegExOptions options)
{
  return NewRegularExpression(pattern, options)->IsMatch(input);
}

IMatchPtr RegEx::Match(std::string_view input, std::string_view pattern, RegExOptions options)
{
  // The temporary expression may go away here, because the match shares ownership of the compiled
  // pattern and the subject and can still find the next match.
  return NewRegularExpression(pattern, options)->Match(input);
}

std::shared_ptr<IMatchCollection> RegEx::Matches(std::string_view input, std::string_view pattern, RegExOptions options)
{
  return NewRegularExpression(pattern, options)->Matches(input);
}

std::string RegEx::Replace(std::string_view input, std::string_view pattern, std::string_view replacement,
                           RegExOptions options)
{
  return NewRegularExpression(pattern, options)->Replace(input, replacement);
}

std::string RegEx::Replace(std::string_view input, std::string_view pattern, const MatchEvaluator& evaluator,
                           RegExOptions options)
{
  return NewRegularExpression(pattern, options)->Replace(input, evaluator);
}

TStringArray RegEx::Split(std::string_view input, std::string_view pattern, RegExOptions options)
{
  return NewRegularExpression(pattern, options)->Split(input);
}

std::string RegEx::Escape(std::string_view str, bool useWildCards)
{
  static constexpr std::string_view Special = "\\[]^$.|?*+(){}";
  std::string result;
  result.reserve(str.size() + str.size() / 4);
  for (std::size_t i = 0; i < str.size(); ++i) {
    const char c = str[i];
    // Wildcards are tested before the special characters, which also contain * and ?. With
    // wildcards a*.txt becomes a(.*)\.txt, otherwise a\*\.txt; the parentheses make the text a
    // wildcard matched available as a group.
    if (useWildCards && c == '*')
      result += "(.*)";
    else if (useWildCards && c == '?')
      result += "(.)";
    else if (c == '\r' && i + 1 < str.size() && str[i + 1] == '\n') {
      // A CR LF pair is written as the four characters \r\n and both bytes are consumed; a CR or
      // LF on its own is copied unchanged.
      result += "\\r\\n";
      ++i;
    } else {
      if (Special.find(c) != std::string_view::npos)
        result.push_back('\\');
      result.push_back(c);
    }
  }
  return result;
}

} // namespace Kavlo
