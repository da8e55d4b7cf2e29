/*
 * Keeps a lexer's token, line and character counts in step with its reader. Closing a token takes
 * the reader's place as its end and as the next token's start, so the reader must move first.
 * Saved states pair the record here with the reader's own saved position.
 */
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.BaseLexer.h"

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextPosition.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextReader.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>

namespace Kavlo {

// FReader is declared before the start fields, so it is already set when they read from it.
TLexerCore::TLexerCore(ITextReaderPtr reader)
  : FReader(std::move(reader)), FStartOffset(std::max(1, FReader->GetOffset())), FStartLine(FReader->GetLine())
{
  ResetState();
}

ITextReaderPtr TLexerCore::NewReader(std::string text)
{
  return std::make_shared<TTextReader>(std::move(text));
}

void TLexerCore::IncTokenStart()
{
  const std::string& source = FReader->GetContent();
  // Decoding moves the byte index past one character; at the end of the text only the offset
  // grows.
  if (FState.TokenStartByte < source.size())
    Platform::DecodeUtf8(source, FState.TokenStartByte);
  ++FState.TokenStartOffset_1B;
}

void TLexerCore::IncLine()
{
  ++FState.CurrentLine;
  FState.CurrentLineStartOffset_1B = FReader->GetOffset();
}

void TLexerCore::StartTokenAtReader()
{
  FState.TokenStartOffset_1B = FReader->GetOffset();
  FState.TokenStartByte = FReader->GetByteOffset();
  // Line breaks in the skipped text must be counted with IncLine before this call.
  FState.TokenLine = FState.CurrentLine;
  FState.TokenLineStartOffest_1B = FState.CurrentLineStartOffset_1B;
}

void TLexerCore::ResetState()
{
  FReader->SetOffset(FStartOffset);
  FReader->SetLine(FStartLine);
  FState = TLexerState{};
  // One before the start, as no token has ended yet.
  FState.TokenEndOffset_1B = FStartOffset - 1;
  FState.TokenStartOffset_1B = FStartOffset;
  FState.TokenLine = FStartLine;
  FState.TokenLineStartOffest_1B = FStartOffset;
  FState.CurrentLine = FStartLine;
  FState.CurrentLineStartOffset_1B = FStartOffset;
  // Read after SetOffset, so that byte and offset name the same character.
  FState.TokenStartByte = FReader->GetByteOffset();
}

void TLexerCore::PushState()
{
  FStack.push_back(FState);
  FReader->Push();
}

void TLexerCore::PopState()
{
  if (FStack.empty())
    return;
  FState = FStack.back();
  FStack.pop_back();
  FReader->Pop();
}

void TLexerCore::DropState()
{
  if (FStack.empty())
    return;
  FStack.pop_back();
  FReader->Drop(); // keeps the reader's saved positions paired with the lexer's
}

int TLexerCore::CloseToken(bool isLineEnd, TTokenSpan& span)
{
  return CloseTokenAt(FReader->GetOffset(), FReader->GetByteOffset(), isLineEnd, span);
}

ITextPositionPtr TLexerCore::CurrentPosition() const
{
  const int offset = FReader->GetOffset();
  // The character counts from 0 here: offset 14 on a line starting at 11 gives 3.
  return std::make_shared<TTextPosition>(offset, FState.CurrentLine, offset - FState.CurrentLineStartOffset_1B);
}

} // namespace Kavlo
