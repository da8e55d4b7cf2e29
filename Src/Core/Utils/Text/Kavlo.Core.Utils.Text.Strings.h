#pragma once

#include "Platform/Kavlo.Platform.Set.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// String routines shared by the whole engine. Texts are UTF-8; a "character"
// is one code point and positions are 1-based code point positions, 0 when
// nothing is found.
namespace Kavlo {

enum class TReplaceFlag : std::uint8_t { rfReplaceAll, rfIgnoreCase };
using TReplaceFlags = Platform::TSet<TReplaceFlag>;

// Replacement and searching

// The engine's one string replacement: S with the first (or, with
// rfReplaceAll, every) occurrence of OldPattern replaced by NewPattern.
// rfIgnoreCase compares upper-cased texts. An empty OldPattern finds nothing.
std::string SuperFastStringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                                   TReplaceFlags Flags);
std::string FastReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                        bool CaseSensitive);
void FastReplaceChar(std::string& S, char32_t OldChar, char32_t NewChar);

int FastPos(std::string_view S, std::string_view SubStr, int StartPos = 1);
int FastPosNoCase(std::string_view S, std::string_view SubStr, int StartPos = 1);
// The last occurrence at or after StartPos (below 1 counts as 1).
int FastPosBack(std::string_view S, std::string_view SubStr, int StartPos = 1);
int SmartPos(std::string_view SearchStr, std::string_view SourceStr, bool CaseSensitive = true, int StartPos = 1,
             bool ForwardSearch = true);
// The first position of any of the three characters from StartPos.
int FastCharPos3(std::string_view S, char32_t C1, char32_t C2, char32_t C3, int StartPos = 1);
// Non-overlapping occurrences; 0 for an empty S or SubStr.
int StrCountSubStr(std::string_view S, std::string_view SubStr);
int StrOccurencesChar(std::string_view S, char32_t C);
// The position just behind the n-th occurrence of C; -1 when there are fewer.
int StrPosChar(std::string_view S, char32_t C, int Occurrence);

// Hands the text between each StartTag and the next EndTag to Callback, which
// may change it; the span, tags included, is replaced by what it leaves.
using TTagReplaceProc = std::function<void(std::string& text)>;
std::string FastTagReplace(std::string_view S, std::string_view StartTag, std::string_view EndTag,
                           const TTagReplaceProc& Callback);

// Extraction. An occurrence on the last character of S does not count.

std::string StrBeforeChar(std::string_view S, char32_t C, int Occurrence = 1);
std::string StrAfterChar(std::string_view S, char32_t C, int Occurrence = 1);
std::string StrBeforeLastChar(std::string_view S, char32_t C);
std::string StrAfterLastChar(std::string_view S, char32_t C);
// The text between the first Before and the first After behind it.
std::string StrBetween(std::string_view S, std::string_view Before, std::string_view After,
                       bool CaseInsensitive = false);
// The text between the n-th Before and the m-th After behind it. A
// BeforeOccurrence of 0 starts at the beginning of S (behind a Before that S
// begins with); an AfterOccurrence of 0 gives "".
std::string StrBetween(std::string_view S, std::string_view Before, std::string_view After, int BeforeOccurrence,
                       int AfterOccurrence);
std::string StrBetweenChar(std::string_view S, char32_t Before, int BeforeOccurrence, char32_t After,
                           int AfterOccurrence);
// Takes up to MaxLength characters from the front of S: up to and including
// the last C among them when there is one. S keeps the rest.
std::string SplitLongString(std::string& S, char32_t C, int MaxLength);
// The fields of S between every separator: n separators give n + 1 fields.
std::vector<std::string> SplitAt(std::string_view S, char Separator);

// Line splitting at CR, LF and CR LF; the text ends at its first NUL. An empty
// text gives one empty line, a text ending in CR LF a last empty line.
using TSplitStrProc = std::function<void(std::string_view line)>;
using TSplitStrLastProc = std::function<void(std::string_view line, bool isLast)>;
using TSplitStrCountProc = std::function<void(std::string_view line, int lineNumber, int lineCount)>;
void SplitStr(std::string_view S, const TSplitStrProc& Proc);
void SplitStr(std::string_view S, const TSplitStrLastProc& Proc);
// lineCount is the number of lines delivered.
void SplitStr(std::string_view S, const TSplitStrCountProc& Proc);

// Quoting, padding and tests

// S without its quotes when it has at least 3 characters and begins and ends
// with the same quote (' or ").
std::string StripQuotes(std::string_view S);
std::string QuoteString(std::string_view S, bool OnlyIfSpaces = false);
std::string DoubleQuoteString(std::string_view S, bool OnlyIfSpaces = false);
std::string PadString(std::string_view S, int Length, bool Left, char32_t PadChar = U' ');
std::string SpaceString(int Count);
// Suffix and prefix tests compare without regard to case.
std::string StrEnsureLast(std::string_view S, std::string_view Suffix);
std::string StrEnsureLastIsnt(std::string_view S, std::string_view Suffix);
std::string StrEnsureFirst(std::string_view S, std::string_view Prefix);
void EnsureLastChar(std::string& S, char32_t C);
void EnsureFirstChar(std::string& S, char32_t C);
void EnsureLastCharNot(std::string& S, char32_t C);
// A text made only of C keeps one.
void EnsureFirstCharNot(std::string& S, char32_t C);
bool DoesStringHaveWhitespace(std::string_view S);
bool IsStringMultiline(std::string_view S);
// True when the runtime's conversion to a Boolean, a floating-point number or
// a 32-bit integer accepts S.
bool StrIsBool(std::string_view S);
bool StrIsFloat(std::string_view S);
bool StrIsInt(std::string_view S);
bool StrIsChr(std::string_view S);

// String-list extensions

// The exact string (case-sensitive) is an item of the list.
bool Contains(const Platform::TStringList& List, std::string_view S);
bool ContainsName(const Platform::TStringList& List, std::string_view Name);
void EnsureInList(Platform::TStringList& List, std::string_view S);
// Clears the list, releasing its objects, and frees it.
void FreeObjectsAndNil(std::unique_ptr<Platform::TStringList>& List);
std::unique_ptr<Platform::TStringList> CreateSorted();

// A string list that compares its items without regard to case: the
// platform's list already does unless told to be case-sensitive.
using TZBStringListFastCompare = Platform::TStringList;

} // namespace Kavlo
