#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

#include <cstdint>
#include <string>
#include <string_view>

// Splits VBScript text into tokens: keywords, names, literals, operators and
// statement ends. Line continuations and comments never reach the parser.
namespace Kavlo::VBScript {

enum class TToken : std::uint8_t {
  tkEnd,     // end of the text
  tkNewLine, // end of a line
  tkColon,   // ":" between statements
  tkName,    // a name (also a keyword used after ".")
  tkLiteral, // a number, string or date
  // Operators and punctuation.
  tkLParen,
  tkRParen,
  tkComma,
  tkDot,
  tkPlus,
  tkMinus,
  tkStar,
  tkSlash,
  tkBackslash,
  tkCaret,
  tkAmpersand,
  tkEqual,
  tkNotEqual,
  tkLess,
  tkGreater,
  tkLessEqual,
  tkGreaterEqual,
  // Keywords.
  kwAnd,
  kwByRef,
  kwByVal,
  kwCall,
  kwCase,
  kwClass,
  kwConst,
  kwDim,
  kwDo,
  kwEach,
  kwElse,
  kwElseIf,
  kwEmpty,
  kwEnd,
  kwEqv,
  kwErase,
  kwExit,
  kwFalse,
  kwFor,
  kwFunction,
  kwGoTo,
  kwIf,
  kwImp,
  kwIn,
  kwIs,
  kwLoop,
  kwMe,
  kwMod,
  kwNew,
  kwNext,
  kwNot,
  kwNothing,
  kwNull,
  kwOn,
  kwOption,
  kwOr,
  kwPreserve,
  kwPrivate,
  kwPublic,
  kwReDim,
  kwResume,
  kwSelect,
  kwSet,
  kwStop,
  kwSub,
  kwThen,
  kwTo,
  kwTrue,
  kwUntil,
  kwWend,
  kwWhile,
  kwWith,
  kwXor,
};

class TLexer
{
public:
  explicit TLexer(std::string_view text);

  // Moves to the next token; raises a compilation error for text that
  // forms no token.
  void Next();

  TToken Token() const { return FToken; }
  // The name as written (names and keywords).
  const std::string& Name() const { return FName; }
  const Platform::Variant& Literal() const { return FLiteral; }
  int Line() const { return FLine; }
  int Column() const { return FColumn; }
  // Whether blanks came before the token (tells "f (x)" from "f(x)").
  bool SpaceBefore() const { return FSpaceBefore; }

  struct TState
  {
    std::size_t Pos;
    int Line;
    std::size_t LineStart;
  };
  // Saves and restores the position before the current token, so a parser
  // can look ahead.
  TState Save() const { return {FTokenPos, FLine, FTokenLineStart}; }
  void Restore(const TState& state);

private:
  void SkipBlanks();
  void ReadNumber();
  void ReadHex(int base, std::size_t digitsStart);
  void ReadString();
  void ReadDate();
  void ReadName();
  [[noreturn]] void Fail(int number) const;

  std::string_view FText;
  std::size_t FPos = 0;
  std::size_t FLineStart = 0;
  int FLineNo = 1;
  std::size_t FTokenPos = 0;
  std::size_t FTokenLineStart = 0;
  TToken FToken = TToken::tkEnd;
  std::string FName;
  Platform::Variant FLiteral;
  int FLine = 1;
  int FColumn = 0;
  bool FSpaceBefore = false;
};

} // namespace Kavlo::VBScript
