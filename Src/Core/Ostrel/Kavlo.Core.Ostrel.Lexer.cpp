#include "Core/Ostrel/Kavlo.Core.Ostrel.Lexer.h"

#include "Platform/Kavlo.Platform.Utf8.h"

#include <string_view>

namespace Kavlo {

namespace {

TTokenKind StartKind(char32_t ch)
{
  return ch < OstrelStartKinds.size() ? OstrelStartKinds[ch] : TTokenKind::tkText;
}

constexpr bool EndsWhiteSpace(unsigned char byte)
{
  return byte != ' ' && byte != '\t';
}

// The index of the first byte from start that ends the run, or the size of
// the text.
template <class EndsRun>
std::size_t RunEnd(std::string_view text, std::size_t start, EndsRun endsRun)
{
  std::size_t end = start;
  while (end < text.size() && !endsRun(static_cast<unsigned char>(text[end])))
    ++end;
  return end;
}

// Moves the reader up to the first byte that ends the run (or the end of the
// text). The bytes that end a run are ASCII, so they always start a character
// and the run is counted in code points only when it holds other bytes.
template <class EndsRun>
void ReadRun(ITextReader& reader, EndsRun endsRun)
{
  const std::string_view text = reader.GetContent();
  const std::size_t start = reader.GetByteOffset();
  const std::size_t end = RunEnd(text, start, endsRun);
  unsigned char allBits = 0;
  for (std::size_t byte = start; byte < end; ++byte)
    allBits |= static_cast<unsigned char>(text[byte]);
  if (end == start)
    return;
  const std::size_t characters = allBits < 0x80 ? end - start : Platform::Utf8Length(text.substr(start, end - start));
  reader.SetOffset(reader.GetOffset() + static_cast<int>(characters));
}

} // namespace

bool TOstrelLexer::IsNewLineToken(TTokenKind kind)
{
  return kind == TTokenKind::tkLineEnd;
}

TTokenKind TOstrelLexer::GetEndTokenID()
{
  return TTokenKind::tkEOF;
}

TTokenKind TOstrelLexer::PeekNextID()
{
  return StartKind(Reader()->Peek());
}

TTokenKind TOstrelLexer::PeekSecondID()
{
  ITextReader& reader = *Reader();
  if (reader.GetIsAtEnd() || reader.GetOffset() < 1)
    return TTokenKind::tkEOF; // the end token reads nothing, so the end token follows it
  // Where the next token ends, by the rules of Lex. The bytes that end a run
  // are ASCII, so the byte after a token's first one never breaks a character.
  const std::string_view text = reader.GetContent();
  std::size_t byte = reader.GetByteOffset();
  const auto first = static_cast<unsigned char>(text[byte++]);
  switch (OstrelTokenKindOf(first)) {
  case TTokenKind::tkText:
    byte = RunEnd(text, byte, EndsOstrelText);
    break;
  case TTokenKind::tkWhiteSpace:
    byte = RunEnd(text, byte, EndsWhiteSpace);
    break;
  case TTokenKind::tkLineEnd:
    if (first == '\r' && byte < text.size() && text[byte] == '\n')
      ++byte;
    break;
  default:
    break;
  }
  if (byte >= text.size())
    return TTokenKind::tkEOF;
  const auto second = static_cast<unsigned char>(text[byte]);
  return OstrelTokenKindOf(second);
}

ITokenPtr<TTokenKind> TOstrelLexer::Next()
{
  const TLexed lexed = Lex();
  return CreateToken(lexed.Kind, lexed.IsLineEnd, lexed.DisplayString);
}

void TOstrelLexer::SkipNext()
{
  const TLexed lexed = Lex();
  TTokenSpan span;
  CloseToken(lexed.IsLineEnd, span);
}

TOstrelLexer::TLexed TOstrelLexer::Lex()
{
  ITextReader& reader = *Reader();
  const char32_t ch = reader.Read();
  const TTokenKind kind = StartKind(ch);
  switch (kind) {
  case TTokenKind::tkEOF:
    return {kind, false, "EOF"};
  case TTokenKind::tkWhiteSpace:
    ReadRun(reader, EndsWhiteSpace);
    return {kind, false, " "};
  case TTokenKind::tkLineEnd:
    if (ch == U'\r' && reader.Peek() == U'\n')
      reader.Read();
    return {kind, true, "CRLF"};
  case TTokenKind::tkText:
    ReadRun(reader, EndsOstrelText);
    return {kind, false, nullptr};
  default:
    return {kind, false, nullptr};
  }
}

} // namespace Kavlo
