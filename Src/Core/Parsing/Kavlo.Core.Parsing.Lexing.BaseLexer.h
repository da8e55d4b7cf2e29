#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.Interfaces.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.Token.h"

#include <array>
#include <atomic>
#include <vector>

namespace Kavlo {

// Where the lexer stands. The "_1B" fields are 1-based offsets into the text;
// TokenStartByte is the byte index of TokenStartOffset_1B. A plain record,
// so saving and restoring the lexer is a copy.
struct TLexerState
{
  int TokenIndex = 1;
  int TokenEndOffset_1B = 0;
  int TokenStartOffset_1B = 1;
  int TokenLine = 1;
  int TokenLineStartOffest_1B = 1;
  int CurrentLine = 1;
  int CurrentLineStartOffset_1B = 1;
  std::size_t TokenStartByte = 0;
};

// The half of the lexer that does not depend on token kinds: the reader, the
// counting of tokens, lines and characters, and the saved states.
//
// The lexer starts where its reader stands when it is made (offset 1 at the
// latest, on the reader's line) and Reset returns there. A token covers the
// characters from the end of the token before it to the reader's offset.
class TLexerCore
{
public:
  TLexerCore(const TLexerCore&) = delete;
  TLexerCore& operator=(const TLexerCore&) = delete;

  const ITextReaderPtr& Reader() const { return FReader; }
  // The next token starts one character later.
  void IncTokenStart();
  // A new line starts at the reader's offset.
  void IncLine();
  // The next token starts at the reader's offset, for lexers that move the
  // reader past text that makes no token.
  void StartTokenAtReader();

protected:
  explicit TLexerCore(ITextReaderPtr reader);
  ~TLexerCore() = default;

  static ITextReaderPtr NewReader(std::string text);

  const TLexerState& State() const { return FState; }
  void ResetState();
  void PushState();
  void PopState();
  void DropState();
  // Ends the current token at the reader's offset: fills its span and returns
  // its index. A line-end token moves the counting to the next line.
  int CloseToken(bool isLineEnd, TTokenSpan& span);
  // The same for a lexer that knows where the reader stands: offset and byte
  // are the reader's offset and byte index.
  int CloseTokenAt(int offset, std::size_t byte, bool isLineEnd, TTokenSpan& span)
  {
    FState.TokenEndOffset_1B = offset;
    const int startCharacter = FState.TokenStartOffset_1B - FState.TokenLineStartOffest_1B + 1;
    int endCharacter = offset - FState.CurrentLineStartOffset_1B;
    if (isLineEnd) {
      ++FState.CurrentLine;
      FState.TokenLineStartOffest_1B = offset;
      FState.CurrentLineStartOffset_1B = offset; // characters count from the new line's start
      endCharacter = 1;
    }
    span = TTokenSpan{FState.TokenStartOffset_1B, FState.TokenLine, startCharacter,        offset,
                      FState.CurrentLine,         endCharacter,     FState.TokenStartByte, byte};
    const int index = FState.TokenIndex++;
    FState.TokenLineStartOffest_1B = FState.CurrentLineStartOffset_1B; // after a token that IncLine spread over lines
    FState.TokenStartOffset_1B = offset;
    FState.TokenStartByte = span.EndByte;
    FState.TokenLine = FState.CurrentLine;
    return index;
  }
  ITextPositionPtr CurrentPosition() const;

private:
  std::vector<TLexerState> FStack;
  TLexerState FState;
  ITextReaderPtr FReader;
  int FStartOffset;
  int FStartLine;
};

// Base of a language's lexer over the token kinds T. The language supplies
// IsNewLineToken, GetEndTokenID and Next; Next reads a token's characters
// from Reader() and returns CreateToken.
template <class T>
class TBaseLexer : public ILexer<T>, public TLexerCore
{
public:
  explicit TBaseLexer(ITextReaderPtr reader) : TLexerCore(std::move(reader)) {}
  explicit TBaseLexer(std::string text) : TBaseLexer(NewReader(std::move(text))) {}

  virtual bool IsNewLineToken(T kind) = 0;

  // The token from the end of the previous one to the reader's offset. The
  // display string must live as long as the program (a literal).
  ITokenPtr<T> CreateToken(T kind, bool isLineEnd, const char* displayString = nullptr)
  {
    TTokenSpan span;
    const int index = CloseToken(isLineEnd, span);
    return TokenObject(index, span, kind, displayString);
  }

  // The object of a token closed before, for lexers that close tokens
  // themselves.
  ITokenPtr<T> TokenObject(int index, const TTokenSpan& span, T kind, const char* displayString)
  {
    for (std::shared_ptr<TToken<T>>& token : FTokens) {
      if (!token) {
        token = std::make_shared<TToken<T>>(index, span, kind, Reader()->GetOrigin(), displayString);
        return token;
      }
      if (HeldOnlyHere(token)) {
        token->Reset(index, span, kind, *Reader(), displayString);
        return token;
      }
    }
    return std::make_shared<TToken<T>>(index, span, kind, Reader()->GetOrigin(), displayString);
  }

  int GetCurrentLine() override { return State().CurrentLine; }
  int GetCurrentChar() override { return Reader()->GetOffset() - State().CurrentLineStartOffset_1B; }
  int GetOffset() override { return Reader()->GetOffset(); }

  // The next token without consuming it.
  ITokenPtr<T> PeekNext() override
  {
    Push();
    try {
      ITokenPtr<T> token = this->Next();
      Pop();
      return token;
    } catch (...) {
      Pop();
      throw;
    }
  }

  // The kind of the next token; the first kind when there is none.
  T PeekNextID() override
  {
    const ITokenPtr<T> token = PeekNext();
    return token ? token->GetTokenKind() : T{};
  }

  bool IsAtEnd() override { return Reader()->GetIsAtEnd(); }
  bool IsAtStart() override { return Reader()->GetIsAtStart(); }
  ITextPositionPtr TextPosition() override { return CurrentPosition(); }
  std::string SubString(int index, int count) override { return Reader()->SubString(index, count); }
  void Push() override { PushState(); }
  void Pop() override { PopState(); }
  void Drop() override { DropState(); }
  void Reset() override { ResetState(); }

private:
  // Nobody but the lexer holds the token any more, so it may be reused.
  static bool HeldOnlyHere(const std::shared_ptr<TToken<T>>& token)
  {
    if (token.use_count() != 1)
      return false;
    // Pairs with the release of the last other holder: its reads are over.
    std::atomic_thread_fence(std::memory_order_acquire);
    return true;
  }

  // Tokens handed out before, reused once their holders let them go: a
  // parser holds only a few at a time, and a token made afresh for each
  // step would cost more than the rest of the lexing.
  std::array<std::shared_ptr<TToken<T>>, 4> FTokens;
};

} // namespace Kavlo
