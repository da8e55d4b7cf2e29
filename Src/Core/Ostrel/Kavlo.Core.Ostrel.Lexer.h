#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.BaseLexer.h"
#include "Platform/Kavlo.Platform.Set.h"

#include <array>
#include <cstdint>

namespace Kavlo {

// The tokens of the reference language (‹%NAME%›, ‹$(NAME.Member('x'))›).
enum class TTokenKind : std::uint8_t {
  tkText,             // a run of ordinary characters
  tkSingleQuote,      // '
  tkDoubleQuote,      // "
  tkPercent,          // %
  tkDollar,           // $
  tkOpenBracket,      // [
  tkCloseBracket,     // ]
  tkOpenParenthesis,  // (
  tkCloseParenthesis, // )
  tkDot,              // .
  tkComma,            // ,
  tkExclamation,      // ! where a token begins; inside a text run it is text
  tkEscape,           // backslash
  tkWhiteSpace,       // a run of spaces and tabs
  tkLineEnd,          // CR, LF or CR LF
  tkEOF,              // the end of the text, or a NUL character
};

using TTokenKinds = Platform::TSet<TTokenKind>;

// The kind of token each ASCII character starts; every other character starts text.
inline constexpr std::array<TTokenKind, 128> OstrelStartKinds = [] {
  std::array<TTokenKind, 128> kinds{};
  kinds.fill(TTokenKind::tkText);
  kinds[0] = TTokenKind::tkEOF;
  kinds['\t'] = TTokenKind::tkWhiteSpace;
  kinds[' '] = TTokenKind::tkWhiteSpace;
  kinds['\n'] = TTokenKind::tkLineEnd;
  kinds['\r'] = TTokenKind::tkLineEnd;
  kinds['!'] = TTokenKind::tkExclamation;
  kinds['\''] = TTokenKind::tkSingleQuote;
  kinds['"'] = TTokenKind::tkDoubleQuote;
  kinds['$'] = TTokenKind::tkDollar;
  kinds['%'] = TTokenKind::tkPercent;
  kinds['('] = TTokenKind::tkOpenParenthesis;
  kinds[')'] = TTokenKind::tkCloseParenthesis;
  kinds[','] = TTokenKind::tkComma;
  kinds['.'] = TTokenKind::tkDot;
  kinds['['] = TTokenKind::tkOpenBracket;
  kinds['\\'] = TTokenKind::tkEscape;
  kinds[']'] = TTokenKind::tkCloseBracket;
  return kinds;
}();

// The kind of token a byte starts.
constexpr TTokenKind OstrelTokenKindOf(unsigned char byte)
{
  return byte < OstrelStartKinds.size() ? OstrelStartKinds[byte] : TTokenKind::tkText;
}

// Whether a byte ends a text run: every byte that starts a token of its own
// except "!", which is text inside a run.
constexpr bool EndsOstrelText(unsigned char byte)
{
  const TTokenKind kind = OstrelTokenKindOf(byte);
  return kind != TTokenKind::tkText && kind != TTokenKind::tkExclamation;
}

// Splits a text into the tokens above. A text run ends before any character
// that makes a token of its own (the exclamation mark excepted), and runs
// are scanned over the bytes of the text, so ordinary text costs one pass and
// one token. End of text shows as "EOF", a line end as "CRLF" and whitespace
// as one space; every other token shows its own text.
class TOstrelLexer final : public TBaseLexer<TTokenKind>
{
public:
  using TBaseLexer::TBaseLexer;

  bool IsNewLineToken(TTokenKind kind) override;
  TTokenKind GetEndTokenID() override;
  ITokenPtr<TTokenKind> Next() override;
  // A token's kind follows from its first character, so peeking at it makes
  // no token.
  TTokenKind PeekNextID() override;
  // The kind of the token after the next one, read off the text.
  TTokenKind PeekSecondID();
  // Moves past the next token as Next does, without making it.
  void SkipNext();

private:
  // Reads the next token's characters; its kind, whether it ends a line and
  // its display string (nullptr for its own text).
  struct TLexed
  {
    TTokenKind Kind;
    bool IsLineEnd;
    const char* DisplayString;
  };
  TLexed Lex();
};

} // namespace Kavlo
