#include "Core/Project/Kavlo.Core.Project.DSL.Lexer.h"

#include "Core/Project/Kavlo.Core.Project.DSL.Words.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

namespace Kavlo {

namespace {

using K = TDSLTokenKind;
using namespace DSLWords;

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

// The end of the blanks from byte on.
std::size_t BlankRunEnd(std::string_view text, std::size_t byte)
{
  while (byte + WordSize <= text.size() && WordAt(text, byte) == EachByte(' '))
    byte += WordSize;
  while (byte < text.size() && IsBlank(text[byte]))
    ++byte;
  return byte;
}

// The end of the text run from byte on. highBits: the bytes of the run ORed
// together into it, as far as their top bit goes.
std::size_t TextRunEnd(std::string_view text, std::size_t byte, unsigned char& highBits)
{
  // Every byte that ends a run is below '!'.
  std::uint64_t words = 0;
  for (; byte + WordSize <= text.size(); byte += WordSize) {
    const std::uint64_t word = WordAt(text, byte);
    if (HasByteBelow(word, '!'))
      break;
    words |= word;
  }
  if ((words & EachByte(0x80)) != 0)
    highBits |= 0x80;
  for (; byte < text.size() && !TextRunEnds[static_cast<unsigned char>(text[byte])]; ++byte)
    highBits |= static_cast<unsigned char>(text[byte]);
  return byte;
}

// Whether a word of quoted text holds no byte the scan of quoted text stops at.
bool IsPlainQuotedWord(std::uint64_t word)
{
  return !HasByte(word, '"') && !HasByte(word, '\\') && !HasByte(word, '\r') && !HasByte(word, '\n');
}

// The characters from the byte index start to end, which starts a character.
// highBits: the bytes between ORed together, which tells whether they are all ASCII.
int Characters(std::string_view text, std::size_t start, std::size_t end, unsigned char highBits)
{
  return static_cast<int>(highBits < 0x80 ? end - start : Platform::Utf8Length(text.substr(start, end - start)));
}

} // namespace

ITokenPtr<TDSLTokenKind> TDSLLexer::Next()
{
  TDSLToken token;
  Scan(token);
  return ObjectOf(token);
}

ITokenPtr<TDSLTokenKind> TDSLLexer::ObjectOf(const TDSLToken& token)
{
  return TokenObject(token.Index, token.Span, token.Kind, token.DisplayString);
}

std::string_view TDSLLexer::TextOf(const TDSLToken& token)
{
  const std::string_view text = Reader()->GetContent();
  const TTokenSpan& span = token.Span;
  if (span.EndByte <= span.StartByte || span.StartByte >= text.size())
    return {};
  return text.substr(span.StartByte, span.EndByte - span.StartByte);
}

void TDSLLexer::Scan(TDSLToken& token)
{
  ITextReader& reader = *Reader();
  // The lexer's reader never stands before the text, so its byte index is
  // where the next character starts.
  const std::string_view text = reader.GetContent();
  const std::size_t start = reader.GetByteOffset();
  const int offset = reader.GetOffset();
  // A NUL ends the text like its end does: it is never read, so every later
  // call meets it again.
  if (start >= text.size() || text[start] == '\0')
    return Close(token, K::tkEOF, offset, start);
  switch (text[start]) {
  case ' ':
  case '\t': {
    const std::size_t end = BlankRunEnd(text, start + 1);
    const int endOffset = offset + static_cast<int>(end - start);
    reader.MoveTo(endOffset, end);
    return Close(token, K::tkWhiteSpace, endOffset, end, false, "White Space");
  }
  case '\r': {
    // Read so that the reader counts the line.
    reader.Read();
    std::size_t end = start + 1;
    if (end < text.size() && text[end] == '\n') {
      ++end;
      reader.MoveTo(offset + 2, end);
    }
    return Close(token, K::tkLineEnd, offset + static_cast<int>(end - start), end, true, "CRLF");
  }
  case '\n':
    reader.MoveTo(offset + 1, start + 1);
    return Close(token, K::tkLineEnd, offset + 1, start + 1, true, "CRLF");
  case '"':
    if (!FReadingScript)
      return QuotedText(token, offset, start);
    break;
  case '+':
    reader.MoveTo(offset + 1, start + 1);
    return Close(token, K::tkPlus, offset + 1, start + 1, false, "+");
  case '=':
    reader.MoveTo(offset + 1, start + 1);
    return Close(token, K::tkEquals, offset + 1, start + 1, false, "=");
  case '>':
    reader.MoveTo(offset + 1, start + 1);
    return Close(token, K::tkGreaterThan, offset + 1, start + 1, false, ">");
  default:
    break;
  }
  unsigned char highBits = static_cast<unsigned char>(text[start]);
  const std::size_t end = TextRunEnd(text, start + 1, highBits);
  const int endOffset = offset + Characters(text, start, end, highBits);
  reader.MoveTo(endOffset, end);
  const K kind = GetKeyword(text.substr(start, end - start), endOffset <= ProjectKeywordEnd);
  if (kind == K::tkBeginScript)
    FReadingScript = true;
  else if (kind == K::tkEndScript)
    FReadingScript = false;
  Close(token, kind, endOffset, end);
}

// The token holds what stands between the quotes. A quote ends it unless an
// odd number of backslashes stands right before it; line ends inside count
// as lines. The closing quote belongs to no token.
void TDSLLexer::QuotedText(TDSLToken& token, int offset, std::size_t byte)
{
  ITextReader& reader = *Reader();
  const std::string_view text = reader.GetContent();
  IncTokenStart();
  ++offset;
  ++byte;
  std::size_t lineStart = byte;
  unsigned char highBits = 0;
  int backslashes = 0;
  bool closed = false;
  while (!closed && byte < text.size()) {
    if (byte + WordSize <= text.size()) {
      const std::uint64_t word = WordAt(text, byte);
      if (IsPlainQuotedWord(word)) {
        if ((word & EachByte(0x80)) != 0)
          highBits |= 0x80;
        backslashes = 0;
        byte += WordSize;
        continue;
      }
    }
    // The bytes of a word that holds a stop, one at a time.
    const std::size_t wordEnd = std::min(byte + WordSize, text.size());
    for (; byte < wordEnd; ++byte) {
      const char c = text[byte];
      highBits |= static_cast<unsigned char>(c);
      if (c == '"' && backslashes % 2 == 0) {
        closed = true;
        break;
      }
      backslashes = c == '\\' ? backslashes + 1 : 0;
      const bool lineEnds = c == '\n' || (c == '\r' && (byte + 1 >= text.size() || text[byte + 1] != '\n'));
      if (lineEnds) {
        offset += Characters(text, lineStart, byte + 1, highBits);
        reader.SetOffset(offset);
        IncLine();
        lineStart = byte + 1;
        highBits = 0;
      }
    }
  }
  offset += Characters(text, lineStart, byte, highBits);
  Close(token, K::tkQuotedText, offset, byte);
  if (byte < text.size()) {
    ++offset;
    IncTokenStart();
  }
  reader.SetOffset(offset);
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

IDSLLexerPtr NewDSLLexer(std::string text)
{
  return std::make_shared<TDSLLexer>(std::move(text));
}

} // namespace Kavlo
