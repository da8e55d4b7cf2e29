#pragma once

#include "Core/Parsing/Kavlo.Core.Parsing.Interfaces.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextReader.h"
#include "Core/Parsing/Kavlo.Core.Parsing.ParseData.h"

#include <functional>

namespace Kavlo {

// What the context window of a parse error shows: the token before the
// caret and the one after it, with where they lie.
struct TParseErrorContext
{
  std::string PrevTokenText;
  int PrevTokenStart = 1;
  std::string CurrentTokenText;
  int CurrentTokenEnd = 1;
};

// "[Expression Error]: " + errorText + " " + the context window: "[" + text
// before + previous token + "‸" + current token + text after + "]". Before and
// after are up to (50 - the two tokens' lengths) / 2 characters of the text,
// read through subString(index, count).
std::string FormatParseError(const std::string& errorText, const TParseErrorContext& context,
                             const std::function<std::string(int, int)>& subString);

// Raised when an error is reported while no parse is running.
[[noreturn]] void RaiseNoParseInProgress();

// Base of a recursive-descent parser over the token kinds T, node types N and
// error types E. The language supplies CreateLexer, DoParse (the grammar,
// which stores the tree with SetAST and reports errors) and GetErrorString.
// Grammar errors are recorded, not raised; a region of the text gets one
// error: a report that starts before the end of the last recorded one is
// dropped.
template <class T, class N, class E>
class TBaseParser : public IParser<N, E>
{
public:
  using TTokenTestProc = std::function<bool(T)>;

  // Each parse makes a new lexer and result and starts without tokens; the
  // result's range runs from the reader's offset before the parse to its
  // offset after it.
  IParseDataPtr<N, E> Parse(const ITextReaderPtr& reader) override
  {
    const auto result = std::make_shared<TParseResult<N, E>>();
    FParseData = result;
    const TParseDataScope scope(*this);
    const int startOffset = reader->GetOffset();
    FCurrentToken.reset();
    FPrevToken.reset();
    FStack.clear();
    FLexer = CreateLexer(reader);
    DoParse(result);
    result->SetRange(std::make_shared<TTextRange>(startOffset, reader->GetOffset()));
    return result;
  }

  IParseDataPtr<N, E> Parse(const ITextReaderPtr& reader, int line, int offset) override
  {
    reader->SetOffset(offset);
    reader->SetLine(line);
    return Parse(reader);
  }

  IParseDataPtr<N, E> Parse(const std::string& text) override { return Parse(std::make_shared<TTextReader>(text)); }

  const ILexerPtr<T>& GetLexer() const { return FLexer; }
  const ITokenPtr<T>& GetCurrentToken() const { return FCurrentToken; }
  const ITokenPtr<T>& GetPrevToken() const { return FPrevToken; }

  // The current token becomes the previous one and the lexer's next token the
  // current one, which is returned.
  const ITokenPtr<T>& AdvanceToNext()
  {
    ITokenPtr<T> next = FLexer->Next();
    if (FCurrentToken)
      FPrevToken = std::move(FCurrentToken);
    FCurrentToken = std::move(next);
    return FCurrentToken;
  }

  // Skips tokens until the next one is of kind, which stays unread; false
  // when the text ends first. The previous token does not change.
  bool AdvanceToNext(T kind)
  {
    while (!FLexer->IsAtEnd()) {
      if (FLexer->PeekNextID() == kind)
        return true;
      FCurrentToken = FLexer->Next();
    }
    return false;
  }

  // Advances when the current token is of kind.
  bool AdvanceToNextIf(T kind)
  {
    if (!Expect(kind))
      return false;
    AdvanceToNext();
    return true;
  }

  // Advances when predicate accepts the kind of the next token.
  bool AdvanceToNextIf(const TTokenTestProc& predicate)
  {
    if (!predicate || !predicate(FLexer->PeekNextID()))
      return false;
    AdvanceToNext();
    return true;
  }

  // The current token is of kind (false before the first advance).
  bool Expect(T kind) { return FCurrentToken && FCurrentToken->IsKind(kind); }

  ITokenPtr<T> LookAheadToken() { return FLexer->PeekNext(); }

  // The previous token's kind, or the end kind when there is none.
  T GetPrevTokenKind() { return FPrevToken ? FPrevToken->GetTokenKind() : FLexer->GetEndTokenID(); }

  // Saves the lexer and the current token (not the previous one).
  void Push()
  {
    FStack.push_back(FCurrentToken);
    FLexer->Push();
  }

  // Restores what Push saved last.
  void Pop()
  {
    FLexer->Pop();
    if (!FStack.empty()) {
      FCurrentToken = FStack.back();
      FStack.pop_back();
    }
  }

  // Forgets what Push saved last, keeping the current place.
  void Drop()
  {
    FLexer->Drop();
    if (!FStack.empty())
      FStack.pop_back();
  }

  bool IsAtEnd() { return FLexer->IsAtEnd(); }
  bool IsAtStart() { return FLexer->IsAtStart(); }

  std::string TokenString(const ITokenPtr<T>& token)
  {
    return FLexer->SubString(token->GetStartOffset(), token->GetLength());
  }

  // An error at the current token, up to the lexer's position. A language
  // that overrides the full form below brings this one back into scope with
  // a using-declaration.
  void ReportError(E errorType, const std::string& additional = {})
  {
    if (!FLexer)
      RaiseNoParseInProgress();
    const ITextPositionPtr end = FLexer->TextPosition();
    if (!FCurrentToken) {
      ReportError(errorType, end, end, {}, additional);
      return;
    }
    ReportError(errorType, FCurrentToken->GetStartPosition(), end, FCurrentToken->ToDisplayString(), additional);
  }

  virtual void ReportError(E errorType, const ITextPositionPtr& startPosition, const ITextPositionPtr& endPosition,
                           const std::string& tokenText, const std::string& additional)
  {
    if (!FParseData)
      RaiseNoParseInProgress();
    const IParseErrorsPtr<E> errors = FParseData->GetErrors();
    // Each region of the text is reported once: an error that starts before
    // the last one ended is left out. One that starts where the last ended
    // is recorded, so the end of the text, which has no width, takes every
    // report of a reference cut off there.
    if (const IParseErrorPtr<E> last = errors->GetItem(errors->GetCount() - 1))
      if (last->GetTextPositionRange()->GetEndPosition()->GetOffset() > startPosition->GetOffset())
        return;
    const std::string message =
      FormatParseError(GetErrorString(errorType, tokenText, additional), ErrorContext(),
                       [this](int index, int count) { return FLexer->SubString(index, count); });
    errors->Add(std::make_shared<TParseError<E>>(message, errorType, startPosition, endPosition));
  }

protected:
  // For a language that reads its tokens as plain values: hands over the
  // objects of its current and previous tokens, which errors and the token
  // getters then show.
  void SetTokens(ITokenPtr<T> current, ITokenPtr<T> previous)
  {
    FCurrentToken = std::move(current);
    FPrevToken = std::move(previous);
  }

  virtual ILexerPtr<T> CreateLexer(const ITextReaderPtr& reader) = 0;
  virtual void DoParse(const IParseDataPtr<N, E>& parseData) = 0;
  // The message for an error type, given the current token's display text
  // and the additional text of the report.
  virtual std::string GetErrorString(E errorType, const std::string& tokenText, const std::string& additional) = 0;

private:
  // Forgets the parse data when a parse ends, also by an exception.
  class TParseDataScope
  {
  public:
    explicit TParseDataScope(TBaseParser& parser) : FParser(parser) {}
    ~TParseDataScope() { FParser.FParseData.reset(); }
    TParseDataScope(const TParseDataScope&) = delete;
    TParseDataScope& operator=(const TParseDataScope&) = delete;

  private:
    TBaseParser& FParser;
  };

  // Without a previous token the window opens at the current token; without
  // a current token it closes at the lexer's offset.
  TParseErrorContext ErrorContext()
  {
    TParseErrorContext context;
    context.CurrentTokenEnd = FCurrentToken ? FCurrentToken->GetEndOffset() : FLexer->GetOffset();
    if (FCurrentToken)
      context.CurrentTokenText = FCurrentToken->ToString();
    if (FPrevToken) {
      context.PrevTokenText = FPrevToken->ToString();
      context.PrevTokenStart = FPrevToken->GetStartOffset();
    } else {
      context.PrevTokenStart = FCurrentToken ? FCurrentToken->GetStartOffset() : FLexer->GetOffset();
    }
    return context;
  }

  IParseDataPtr<N, E> FParseData;
  ILexerPtr<T> FLexer;
  ITokenPtr<T> FCurrentToken;
  ITokenPtr<T> FPrevToken;
  std::vector<ITokenPtr<T>> FStack;
};

} // namespace Kavlo
