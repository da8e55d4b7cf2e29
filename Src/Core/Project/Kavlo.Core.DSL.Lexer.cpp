#include "Core/Project/Kavlo.Core.DSL.Lexer.h"

#include "Platform/Kavlo.Platform.Utf8.h"

#include <string_view>

namespace Kavlo {

namespace {

using K = TDSLTokenKind;

// A text run reaches up to "project"'s length from the start of the text
// when the reader's offset after it is at most this.
constexpr int ProjectKeywordEnd = 8;

bool EndsTextRun(unsigned char byte)
{
  return byte == 0 || byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// Moves the reader forward to the byte index end, which starts a character.
void MoveTo(ITextReader& reader, std::size_t end)
{
  const std::string_view text = reader.GetContent();
  const std::size_t start = reader.GetByteOffset();
  if (end <= start)
    return;
  bool ascii = true;
  for (std::size_t byte = start; byte < end && ascii; ++byte)
    ascii = static_cast<unsigned char>(text[byte]) < 0x80;
  const std::size_t characters = ascii ? end - start : Platform::Utf8Length(text.substr(start, end - start));
  reader.SetOffset(reader.GetOffset() + static_cast<int>(characters));
}

} // namespace

ITokenPtr<TDSLTokenKind> TDSLLexer::Next()
{
  ITextReader& reader = *Reader();
  // A NUL ends the text like its end does: it is never read, so every later
  // call meets it again.
  if (reader.Peek() == 0)
    return CreateToken(K::tkEOF, false);
  const char32_t ch = reader.Read();
  const std::string_view text = reader.GetContent();
  switch (ch) {
  case U' ':
  case U'\t': {
    std::size_t end = reader.GetByteOffset();
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t'))
      ++end;
    MoveTo(reader, end);
    return CreateToken(K::tkWhiteSpace, false, "White Space");
  }
  case U'\r':
    if (reader.Peek() == U'\n')
      reader.Read();
    return CreateToken(K::tkLineEnd, true, "CRLF");
  case U'\n':
    return CreateToken(K::tkLineEnd, true, "CRLF");
  case U'"':
    if (!FReadingScript)
      return QuotedText();
    break;
  case U'+':
    return CreateToken(K::tkPlus, false, "+");
  case U'=':
    return CreateToken(K::tkEquals, false, "=");
  case U'>':
    return CreateToken(K::tkGreaterThan, false, ">");
  default:
    break;
  }
  std::size_t end = reader.GetByteOffset();
  while (end < text.size() && !EndsTextRun(static_cast<unsigned char>(text[end])))
    ++end;
  MoveTo(reader, end);
  const std::string_view run = text.substr(State().TokenStartByte, end - State().TokenStartByte);
  const K kind = GetKeyword(run, reader.GetOffset() <= ProjectKeywordEnd);
  if (kind == K::tkBeginScript)
    FReadingScript = true;
  else if (kind == K::tkEndScript)
    FReadingScript = false;
  return CreateToken(kind, false);
}

// The token holds what stands between the quotes. A quote ends it unless an
// odd number of backslashes stands right before it; line ends inside count
// as lines. The closing quote belongs to no token.
ITokenPtr<TDSLTokenKind> TDSLLexer::QuotedText()
{
  ITextReader& reader = *Reader();
  IncTokenStart();
  const std::string_view text = reader.GetContent();
  std::size_t byte = reader.GetByteOffset();
  int backslashes = 0;
  for (; byte < text.size(); ++byte) {
    const char c = text[byte];
    if (c == '"' && backslashes % 2 == 0)
      break;
    backslashes = c == '\\' ? backslashes + 1 : 0;
    const bool lineEnds = c == '\n' || (c == '\r' && (byte + 1 >= text.size() || text[byte + 1] != '\n'));
    if (lineEnds) {
      MoveTo(reader, byte + 1);
      IncLine();
    }
  }
  MoveTo(reader, byte);
  ITokenPtr<TDSLTokenKind> token = CreateToken(K::tkQuotedText, false);
  if (byte < text.size()) {
    reader.Read();
    IncTokenStart();
  }
  return token;
}

std::string TDSLLexer::ReadLine(int& lineStart)
{
  ITextReader& reader = *Reader();
  lineStart = reader.GetOffset();
  std::string line;
  for (;;) {
    const char32_t ch = reader.Peek();
    if (ch == 0)
      break;
    reader.Read();
    if (ch == U'\r' || ch == U'\n') {
      if (ch == U'\r' && reader.Peek() == U'\n')
        reader.Read();
      IncLine();
      break;
    }
    Platform::AppendUtf8(line, ch);
  }
  StartTokenAtReader();
  return line;
}

std::string TDSLLexer::ReadScript(int indent)
{
  const std::string prefix(indent > 1 ? static_cast<std::size_t>(indent - 1) : 0, ' ');
  std::string result;
  while (Reader()->Peek() != 0) {
    Push();
    int lineStart = 0;
    std::string line = ReadLine(lineStart);
    if (line.starts_with(prefix))
      line.erase(0, prefix.size());
    const std::size_t firstWord = line.find_first_not_of(' ');
    if (firstWord != std::string::npos && line.size() - firstWord >= 9 &&
        GetKeyword(std::string_view(line).substr(firstWord, 9), false) == K::tkEndScript) {
      Pop();
      StartTokenAtReader();
      break;
    }
    Drop();
    if (result.empty() && line.empty())
      continue;
    if (!result.empty())
      result += "\r\n";
    result += line;
  }
  return result;
}

void TDSLLexer::Push()
{
  FReadingScriptStack.push_back(FReadingScript);
  TBaseLexer::Push();
}

void TDSLLexer::Pop()
{
  if (FReadingScriptStack.empty())
    return;
  FReadingScript = FReadingScriptStack.back();
  FReadingScriptStack.pop_back();
  TBaseLexer::Pop();
}

void TDSLLexer::Drop()
{
  if (FReadingScriptStack.empty())
    return;
  FReadingScriptStack.pop_back();
  TBaseLexer::Drop();
}

void TDSLLexer::Reset()
{
  FReadingScript = false;
  FReadingScriptStack.clear();
  TBaseLexer::Reset();
}

} // namespace Kavlo
