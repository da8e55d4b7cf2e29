#include "Core/Project/Kavlo.Core.DSL.Lexer.h"

#include "Platform/Kavlo.Platform.Utf8.h"

#include <array>
#include <string_view>

namespace Kavlo {

namespace {

using K = TDSLTokenKind;

// A text run reaches up to "project"'s length from the start of the text
// when the reader's offset after it is at most this.
constexpr int ProjectKeywordEnd = 8;

// The bytes that end a text run: NUL, blanks and line ends.
constexpr std::array<bool, 256> TextRunEnds = [] {
  std::array<bool, 256> ends{};
  for (const unsigned char byte : {'\0', ' ', '\t', '\r', '\n'})
    ends[byte] = true;
  return ends;
}();

bool IsBlank(char byte)
{
  return byte == ' ' || byte == '\t';
}

// Moves the reader forward from the byte index start, where it stands, to
// the byte index end, which starts a character. highBits: the bytes between
// ORed together, which tells whether they are all ASCII.
void MoveTo(ITextReader& reader, std::string_view text, std::size_t start, std::size_t end, unsigned char highBits)
{
  if (end <= start)
    return;
  const std::size_t characters =
    highBits < 0x80 ? end - start : Platform::Utf8Length(text.substr(start, end - start));
  reader.SetOffset(reader.GetOffset() + static_cast<int>(characters));
}

} // namespace

ITokenPtr<TDSLTokenKind> TDSLLexer::Next()
{
  ITextReader& reader = *Reader();
  // The lexer's reader never stands before the text, so its byte index is
  // where the next character starts.
  const std::string_view text = reader.GetContent();
  const std::size_t start = reader.GetByteOffset();
  // A NUL ends the text like its end does: it is never read, so every later
  // call meets it again.
  if (start >= text.size() || text[start] == '\0')
    return CreateToken(K::tkEOF, false);
  std::size_t end = start + 1;
  switch (text[start]) {
  case ' ':
  case '\t':
    while (end < text.size() && IsBlank(text[end]))
      ++end;
    MoveTo(reader, text, start, end, 0);
    return CreateToken(K::tkWhiteSpace, false, "White Space");
  case '\r':
    // Read so that the reader counts the line.
    reader.Read();
    if (end < text.size() && text[end] == '\n')
      reader.Read();
    return CreateToken(K::tkLineEnd, true, "CRLF");
  case '\n':
    reader.Read();
    return CreateToken(K::tkLineEnd, true, "CRLF");
  case '"':
    if (!FReadingScript) {
      reader.Read();
      return QuotedText();
    }
    break;
  case '+':
    reader.Read();
    return CreateToken(K::tkPlus, false, "+");
  case '=':
    reader.Read();
    return CreateToken(K::tkEquals, false, "=");
  case '>':
    reader.Read();
    return CreateToken(K::tkGreaterThan, false, ">");
  default:
    break;
  }
  unsigned char highBits = static_cast<unsigned char>(text[start]);
  for (; end < text.size() && !TextRunEnds[static_cast<unsigned char>(text[end])]; ++end)
    highBits |= static_cast<unsigned char>(text[end]);
  MoveTo(reader, text, start, end, highBits);
  const K kind = GetKeyword(text.substr(start, end - start), reader.GetOffset() <= ProjectKeywordEnd);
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
  std::size_t lineStart = byte;
  unsigned char highBits = 0;
  int backslashes = 0;
  for (; byte < text.size(); ++byte) {
    const char c = text[byte];
    highBits |= static_cast<unsigned char>(c);
    if (c == '"' && backslashes % 2 == 0)
      break;
    backslashes = c == '\\' ? backslashes + 1 : 0;
    const bool lineEnds = c == '\n' || (c == '\r' && (byte + 1 >= text.size() || text[byte + 1] != '\n'));
    if (lineEnds) {
      MoveTo(reader, text, lineStart, byte + 1, highBits);
      IncLine();
      lineStart = byte + 1;
      highBits = 0;
    }
  }
  MoveTo(reader, text, lineStart, byte, highBits);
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
