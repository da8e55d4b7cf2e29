#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.Interfaces.h"

#include <cstddef>

namespace Kavlo {

// Where a token lies: the offset, line and character of both ends as the
// lexer counted them, and the matching byte range of the source text.
struct TTokenSpan
{
  int StartOffset = -1;
  int StartLine = -1;
  int StartCharacter = -1;
  int EndOffset = -1;
  int EndLine = -1;
  int EndCharacter = -1;
  std::size_t StartByte = 0;
  std::size_t EndByte = 0;
};

// The half of a token that does not depend on its kind. A token shares its
// source text and copies none of it until its text is asked for. A display
// string is a text that lives as long as the program, such as a literal.
class TTokenBase
{
protected:
  TTokenBase(int tokenIndex, const TTokenSpan& span, std::shared_ptr<const std::string> source,
             const char* displayString);

  // Turns this token into another one of the reader's current text.
  void Reset(int tokenIndex, const TTokenSpan& span, ITextReader& reader, const char* displayString);

  std::string Text() const;
  std::string DisplayText() const;
  ITextRangePtr TextRange() const;
  ITextPositionRangePtr PositionRange() const;
  ITextPositionPtr StartPosition() const;
  ITextPositionPtr EndPosition() const;

  int FTokenIndex;
  TTokenSpan FSpan;
  std::shared_ptr<const std::string> FString;
  const char* FDisplayString;
};

// A token of kind T. Range and position objects are made anew on each request.
template <class T>
class TToken final : public IToken<T>, private TTokenBase
{
public:
  TToken(int tokenIndex, const TTokenSpan& span, T tokenKind, std::shared_ptr<const std::string> source,
         const char* displayString = nullptr)
    : TTokenBase(tokenIndex, span, std::move(source), displayString), FTokenKind(tokenKind)
  {}

  // For a lexer that reuses a token nobody else holds any more.
  void Reset(int tokenIndex, const TTokenSpan& span, T tokenKind, ITextReader& reader, const char* displayString)
  {
    TTokenBase::Reset(tokenIndex, span, reader, displayString);
    FTokenKind = tokenKind;
  }

  int GetStartOffset() override { return FSpan.StartOffset; }
  int GetEndOffset() override { return FSpan.EndOffset; }
  int GetLength() override { return FSpan.EndOffset - FSpan.StartOffset; }
  T GetTokenKind() override { return FTokenKind; }
  std::string GetTokenText() override { return Text(); }
  int GetTokenIndex() override { return FTokenIndex; }
  int GetLine() override { return FSpan.StartLine; }
  int GetCharacter() override { return FSpan.StartCharacter; }
  ITextRangePtr GetTextRange() override { return TextRange(); }
  ITextPositionRangePtr GetTextPositionRange() override { return PositionRange(); }
  std::string ToString() override { return Text(); }
  // The display string given at creation, else the token's text.
  std::string ToDisplayString() override { return DisplayText(); }
  bool IsKind(T kind) override { return FTokenKind == kind; }
  ITextPositionPtr GetStartPosition() override { return StartPosition(); }
  ITextPositionPtr GetEndPosition() override { return EndPosition(); }

private:
  T FTokenKind;
};

} // namespace Kavlo
