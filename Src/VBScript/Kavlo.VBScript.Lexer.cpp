/*
 * Turns script text into tokens, one for each call of Next, which skips blanks and comments, notes
 * where the token starts and picks a reader by its first character. The kind is left in FToken,
 * and a name or literal value in FName or FLiteral. FPos runs ahead to the text after the token
 * while FLine and FColumn stay at its start, which is the place a failure reports. The constructor
 * reads the first token, so bad text at the start raises from there.
 */
#include "VBScript/Kavlo.VBScript.Lexer.h"

#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace Kavlo::VBScript {

using Platform::Variant;

namespace {

// KeywordOf searches the table by halves, so a new entry has to keep the order and be in lower
// case.
struct TKeyword
{
  std::string_view Text;
  TToken Token;
};

// Sorted by lower-case text.
constexpr TKeyword Keywords[] = {
  {"and", TToken::kwAnd},
  {"byref", TToken::kwByRef},
  {"byval", TToken::kwByVal},
  {"call", TToken::kwCall},
  {"case", TToken::kwCase},
  {"class", TToken::kwClass},
  {"const", TToken::kwConst},
  {"dim", TToken::kwDim},
  {"do", TToken::kwDo},
  {"each", TToken::kwEach},
  {"else", TToken::kwElse},
  {"elseif", TToken::kwElseIf},
  {"empty", TToken::kwEmpty},
  {"end", TToken::kwEnd},
  {"eqv", TToken::kwEqv},
  {"erase", TToken::kwErase},
  {"exit", TToken::kwExit},
  {"false", TToken::kwFalse},
  {"for", TToken::kwFor},
  {"function", TToken::kwFunction},
  {"goto", TToken::kwGoTo},
  {"if", TToken::kwIf},
  {"imp", TToken::kwImp},
  {"in", TToken::kwIn},
  {"is", TToken::kwIs},
  {"loop", TToken::kwLoop},
  {"me", TToken::kwMe},
  {"mod", TToken::kwMod},
  {"new", TToken::kwNew},
  {"next", TToken::kwNext},
  {"not", TToken::kwNot},
  {"nothing", TToken::kwNothing},
  {"null", TToken::kwNull},
  {"on", TToken::kwOn},
  {"option", TToken::kwOption},
  {"or", TToken::kwOr},
  {"preserve", TToken::kwPreserve},
  {"private", TToken::kwPrivate},
  {"public", TToken::kwPublic},
  {"redim", TToken::kwReDim},
  {"resume", TToken::kwResume},
  {"select", TToken::kwSelect},
  {"set", TToken::kwSet},
  {"stop", TToken::kwStop},
  {"sub", TToken::kwSub},
  {"then", TToken::kwThen},
  {"to", TToken::kwTo},
  {"true", TToken::kwTrue},
  {"until", TToken::kwUntil},
  {"wend", TToken::kwWend},
  {"while", TToken::kwWhile},
  {"with", TToken::kwWith},
  {"xor", TToken::kwXor},
};

bool IsNameStart(char c)
{
  // Bytes from 0x80 up count as letters, which keeps UTF-8 names whole; the cast is needed because
  // char may be signed.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

bool IsNameChar(char c)
{
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '_';
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

char Lower(char c)
{
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

TToken KeywordOf(std::string_view name)
{
  // The longest keywords, such as "function" and "preserve", have 8 letters. This test also keeps
  // the loop below inside its buffer, so a longer keyword would need both sizes raised.
  if (name.size() > 8)
    return TToken::tkName;
  char lower[8];
  for (std::size_t i = 0; i < name.size(); ++i)
    lower[i] = Lower(name[i]);
  const std::string_view key(lower, name.size());
  const auto found = std::lower_bound(std::begin(Keywords), std::end(Keywords), key,
                                      [](const TKeyword& entry, std::string_view k) { return entry.Text < k; });
  // The search gives the first entry not below the key, which need not be equal: "dog" lands on
  // "each" and is therefore a plain name.
  return found != std::end(Keywords) && found->Text == key ? found->Token : TToken::tkName;
}

} // namespace

TLexer::TLexer(std::string_view text) : FText(text)
{
  Next();
}

void TLexer::Fail(int number) const
{
  RaiseCompileError(number, FLine, FColumn);
}

// Goes back to a saved place and reads the token there again, so its kind and its name or value
// come from the text and not from the state.
void TLexer::Restore(const TState& state)
{
  FPos = state.Pos;
  FLineNo = state.Line;
  FLineStart = state.LineStart;
  Next();
}

void TLexer::SkipBlanks()
{
  FSpaceBefore = false;
  while (FPos < FText.size()) {
    const char c = FText[FPos];
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
      ++FPos;
      FSpaceBefore = true;
    } else if (c == '_') {
      // A line continuation: "_" then blanks up to the line end.
      std::size_t p = FPos + 1;
      while (p < FText.size() && (FText[p] == ' ' || FText[p] == '\t'))
        ++p;
      if (p < FText.size() && FText[p] == '\r')
        ++p;
      if (p < FText.size() && FText[p] == '\n') {
        FPos = p + 1;
        ++FLineNo;
        FLineStart = FPos;
        // The line count moves on without a tkNewLine, so the statement continues. Blanks before
        // the underscore are forgotten: FSpaceBefore now depends on how the next line begins.
        FSpaceBefore = false;
      } else if (p >= FText.size()) {
        FPos = p;
      } else {
        // The underscore is left in place, and Next fails on it as an invalid character because no
        // name starts with one.
        return;
      }
    } else if (c == '\'') {
      // Stops before the line end, so that the statement still gets its tkNewLine.
      while (FPos < FText.size() && FText[FPos] != '\n' && FText[FPos] != '\r')
        ++FPos;
    } else {
      return;
    }
  }
}

void TLexer::Next()
{
  SkipBlanks();
  // Noted after the blanks and before any reader moves FPos; the readers rely on this when they
  // fail. The column counts bytes, not characters.
  FTokenPos = FPos;
  FTokenLineStart = FLineStart;
  FLine = FLineNo;
  FColumn = static_cast<int>(FPos - FLineStart);
  if (FPos >= FText.size()) {
    FToken = TToken::tkEnd;
    return;
  }
  const char c = FText[FPos];
  switch (c) {
  case '\r':
  case '\n':
    // CR LF is one line break; a CR or LF alone is one as well.
    if (c == '\r' && FPos + 1 < FText.size() && FText[FPos + 1] == '\n')
      ++FPos;
    ++FPos;
    ++FLineNo;
    FLineStart = FPos;
    FToken = TToken::tkNewLine;
    return;
  case ':':
    ++FPos;
    FToken = TToken::tkColon;
    return;
  case '"':
    ReadString();
    return;
  case '#':
    ReadDate();
    return;
  case '[': {
    const std::size_t close = FText.find(']', FPos);
    const std::size_t eol = FText.find_first_of("\r\n", FPos);
    // With no line break left, eol is npos, the largest value, so a bracket on the last line still
    // passes. The name skips the keyword lookup: [Next] is a tkName.
    if (close == std::string_view::npos || close > eol)
      Fail(ceExpectedIdentifier);
    FName.assign(FText.substr(FPos + 1, close - FPos - 1));
    FPos = close + 1;
    FToken = TToken::tkName;
    return;
  }
  case '&':
    // Tells a number from the operator by what follows: &HFF is hexadecimal, &O17 and &17 are
    // octal. For h a hexadecimal digit must come next, so &host is an ampersand and a name; an o
    // settles for octal at once.
    if (FPos + 1 < FText.size()) {
      const char n = Lower(FText[FPos + 1]);
      if (n == 'h' && FPos + 2 < FText.size() && std::isxdigit(static_cast<unsigned char>(FText[FPos + 2]))) {
        ReadHex(16, FPos + 2);
        return;
      }
      if (n == 'o') {
        ReadHex(8, FPos + 2);
        return;
      }
      if (IsDigit(n)) {
        ReadHex(8, FPos + 1);
        return;
      }
    }
    ++FPos;
    FToken = TToken::tkAmpersand;
    return;
  case '(':
    ++FPos;
    FToken = TToken::tkLParen;
    return;
  case ')':
    ++FPos;
    FToken = TToken::tkRParen;
    return;
  case ',':
    ++FPos;
    FToken = TToken::tkComma;
    return;
  case '+':
    ++FPos;
    FToken = TToken::tkPlus;
    return;
  case '-':
    ++FPos;
    FToken = TToken::tkMinus;
    return;
  case '*':
    ++FPos;
    FToken = TToken::tkStar;
    return;
  case '/':
    ++FPos;
    FToken = TToken::tkSlash;
    return;
  case '\\':
    ++FPos;
    FToken = TToken::tkBackslash;
    return;
  case '^':
    ++FPos;
    FToken = TToken::tkCaret;
    return;
  case '=':
    ++FPos;
    FToken = TToken::tkEqual;
    // Either order of the two characters is taken: => equals >=, =< equals <=, and further down ><
    // equals <>.
    if (FPos < FText.size() && FText[FPos] == '>') {
      ++FPos;
      FToken = TToken::tkGreaterEqual;
    } else if (FPos < FText.size() && FText[FPos] == '<') {
      ++FPos;
      FToken = TToken::tkLessEqual;
    }
    return;
  case '<':
    ++FPos;
    FToken = TToken::tkLess;
    if (FPos < FText.size() && FText[FPos] == '>') {
      ++FPos;
      FToken = TToken::tkNotEqual;
    } else if (FPos < FText.size() && FText[FPos] == '=') {
      ++FPos;
      FToken = TToken::tkLessEqual;
    }
    return;
  case '>':
    ++FPos;
    FToken = TToken::tkGreater;
    if (FPos < FText.size() && FText[FPos] == '=') {
      ++FPos;
      FToken = TToken::tkGreaterEqual;
    } else if (FPos < FText.size() && FText[FPos] == '<') {
      ++FPos;
      FToken = TToken::tkNotEqual;
    }
    return;
  case '.':
    if (FPos + 1 < FText.size() && IsDigit(FText[FPos + 1])) {
      ReadNumber();
      return;
    }
    ++FPos;
    FToken = TToken::tkDot;
    return;
  default:
    break;
  }
  if (IsDigit(c)) {
    ReadNumber();
    return;
  }
  if (IsNameStart(c)) {
    ReadName();
    return;
  }
  Fail(ceInvalidCharacter);
}

void TLexer::ReadName()
{
  const std::size_t start = FPos;
  while (FPos < FText.size() && IsNameChar(FText[FPos]))
    ++FPos;
  const std::string_view name = FText.substr(start, FPos - start);
  FName.assign(name);
  // FToken still holds the previous token here. After a dot, Rem is a member name and not a
  // comment.
  if (FToken != TToken::tkDot && name.size() == 3 && Lower(name[0]) == 'r' && Lower(name[1]) == 'e' &&
      Lower(name[2]) == 'm') {
    // "Rem" comments out the rest of the line.
    while (FPos < FText.size() && FText[FPos] != '\n' && FText[FPos] != '\r')
      ++FPos;
    // FPos is at a line end or the end of the text, so this nested call gives tkNewLine or tkEnd
    // and goes no deeper.
    Next();
    return;
  }
  FToken = KeywordOf(name);
}

void TLexer::ReadNumber()
{
  const std::size_t start = FPos;
  bool isFloat = false;
  while (FPos < FText.size() && IsDigit(FText[FPos]))
    ++FPos;
  if (FPos < FText.size() && FText[FPos] == '.') {
    isFloat = true;
    ++FPos;
    while (FPos < FText.size() && IsDigit(FText[FPos]))
      ++FPos;
  }
  if (FPos < FText.size() && Lower(FText[FPos]) == 'e') {
    std::size_t p = FPos + 1;
    if (p < FText.size() && (FText[p] == '+' || FText[p] == '-'))
      ++p;
    // The exponent is taken when a digit follows; otherwise FPos stays before the e, so 2else
    // reads as 2 and then the keyword Else.
    if (p < FText.size() && IsDigit(FText[p])) {
      isFloat = true;
      FPos = p;
      while (FPos < FText.size() && IsDigit(FText[FPos]))
        ++FPos;
    }
  }
  const std::string digits(FText.substr(start, FPos - start));
  FToken = TToken::tkLiteral;
  bool longSuffix = false;
  if (!isFloat && FPos < FText.size() && FText[FPos] == '&') {
    longSuffix = true;
    ++FPos;
  }
  // The smallest fitting type is chosen: 100 is a 16-bit integer, 40000 a 32-bit one and
  // 3000000000 a Double. The suffix rules out 16 bits, so 100& has 32, and a point or exponent
  // makes a Double even of 1.0.
  const double value = std::strtod(digits.c_str(), nullptr);
  if (isFloat) {
    // strtod answers infinity for a number beyond the range of a Double, such as 1e999.
    if (!std::isfinite(value))
      Fail(ceInvalidNumber);
    FLiteral = Variant(value);
  } else if (!longSuffix && value <= 32767)
    FLiteral = Variant(static_cast<std::int16_t>(value));
  else if (value <= 2147483647.0)
    FLiteral = Variant(static_cast<std::int32_t>(value));
  else
    FLiteral = Variant(value);
}

void TLexer::ReadHex(int base, std::size_t digitsStart)
{
  std::size_t p = digitsStart;
  std::uint64_t value = 0;
  bool any = false;
  while (p < FText.size()) {
    const char c = Lower(FText[p]);
    int digit;
    if (IsDigit(c))
      digit = c - '0';
    else if (c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else
      break;
    if (digit >= base) {
      // An octal number does not end quietly at a wrong digit: &18 is a syntax error, not 1
      // followed by 8.
      if (base == 8)
        Fail(ceSyntax);
      break;
    }
    value = value * base + static_cast<unsigned>(digit);
    // Tested after each digit, so the 64-bit value cannot wrap however many digits follow; leading
    // zeros do no harm.
    if (value > 0xFFFFFFFFull)
      Fail(ceInvalidNumber);
    any = true;
    ++p;
  }
  if (!any)
    Fail(ceSyntax);
  bool longSuffix = false;
  if (p < FText.size() && FText[p] == '&') {
    longSuffix = true;
    ++p;
  }
  FPos = p;
  FToken = TToken::tkLiteral;
  // Up to four hexadecimal digits' worth is read as a signed 16-bit pattern: &H7FFF is 32767 and
  // &HFFFF is -1. &H8000 is -32768 too, but held in 32 bits.
  if (!longSuffix && value <= 0xFFFF && value != 0x8000)
    FLiteral = Variant(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
  else if (!longSuffix && value == 0x8000)
    FLiteral = Variant(std::int32_t{-32768});
  else {
    // Here the value is a signed 32-bit pattern: &HFFFF& is 65535, &H8000& is 32768, and
    // &HFFFFFFFF is -1, which then fits 16 bits.
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    if (number >= -32768 && number <= 32767 && !(!longSuffix && value == 0x8000))
      FLiteral = Variant(static_cast<std::int16_t>(number));
    else
      FLiteral = Variant(number);
  }
}

void TLexer::ReadString()
{
  std::string text;
  ++FPos;
  for (;;) {
    if (FPos >= FText.size() || FText[FPos] == '\n' || FText[FPos] == '\r')
      Fail(ceUnterminatedString);
    const char c = FText[FPos++];
    if (c == '"') {
      // A doubled quote stands for one quote and the string goes on: "a""b" holds a, a quote and
      // b.
      if (FPos < FText.size() && FText[FPos] == '"') {
        text += '"';
        ++FPos;
        continue;
      }
      break;
    }
    text += c;
  }
  FToken = TToken::tkLiteral;
  FLiteral = Variant(std::move(text));
}

void TLexer::ReadDate()
{
  const std::size_t close = FText.find('#', FPos + 1);
  const std::size_t eol = FText.find_first_of("\r\n", FPos);
  // As with bracketed names, the closing mark has to come before the line end.
  if (close == std::string_view::npos || close > eol)
    Fail(ceSyntax);
  Platform::TDateTime date;
  if (!TryTextToDate(FText.substr(FPos + 1, close - FPos - 1), date))
    Fail(ceSyntax);
  FPos = close + 1;
  FToken = TToken::tkLiteral;
  FLiteral = Variant::FromDate(date);
}

} // namespace Kavlo::VBScript
