#include "YAML/Kavlo.YAML.Lexer.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "YAML/Kavlo.YAML.Utils.h"

namespace Kavlo::YAML {

namespace {

using TK = TYAMLTokenKind;

bool IsBreak(char32_t c)
{
  return c == '\n' || c == '\r';
}

bool IsFlowIndicator(char32_t c)
{
  return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

int HexValue(char32_t c)
{
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// "1_000" reads as "1000": underscores may group the digits of a plain
// decimal number before its point.
bool IsUnderscoredNumber(std::string_view text)
{
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9')
    return false;
  bool underscore = false;
  for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '_'); ++i)
    underscore = underscore || text[i] == '_';
  if (!underscore)
    return false;
  // Steps over a run of digits; false when there is none.
  const auto skipDigits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      ++i;
    return i > start;
  };
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!skipDigits())
      return false;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      ++i;
    if (!skipDigits())
      return false;
  }
  return i == text.size();
}

void TrimTrailing(std::string& text)
{
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.pop_back();
}

} // namespace

std::string_view TokenKindName(TYAMLTokenKind kind)
{
  static constexpr std::string_view Names[] = {
    "EOF", "NewLine", "Indent", "Key", "Value", "SequenceItem", "Colon", "Comma", "LBracket", "RBracket",
    "LBrace", "RBrace", "QuotedString", "Literal", "Folded", "Directive", "DocStart", "DocEnd", "Anchor",
    "Alias", "Tag", "Comment", "SetItem"};
  return Names[static_cast<std::size_t>(kind)];
}

TYAMLLexer::TYAMLLexer(std::shared_ptr<IInputReader> reader, IYAMLParserOptionsPtr options)
  : FReaderRef(std::move(reader)), FReader(FReaderRef.get()), FOptions(std::move(options)),
    FJSONMode(FOptions && FOptions->GetJSONMode())
{
  FIndentStack.reserve(16);
  FIndentStack.push_back(0);
  FStringBuilder.reserve(1024);
}

TYAMLLexer::~TYAMLLexer() = default;

int TYAMLLexer::GetLine() const
{
  return FReader->GetLine();
}

int TYAMLLexer::GetColumn() const
{
  return FReader->GetColumn();
}

bool TYAMLLexer::IsAtEnd() const
{
  return FReader->IsAtEnd();
}

void TYAMLLexer::RaiseError(std::string_view message) const
{
  throw EYAMLParseException(message, FReader->GetLine(), FReader->GetColumn());
}

void TYAMLLexer::AppendNonASCII(char32_t c)
{
  Platform::AppendUtf8(FStringBuilder, c);
}

void TYAMLLexer::PushIndentLevel(int value)
{
  if (FIndentStack.size() >= MaxIndentLevels)
    RaiseError("Maximum nesting depth exceeded");
  FIndentStack.push_back(value);
}

int TYAMLLexer::PopIndentLevel()
{
  if (FIndentStack.size() <= 1)
    RaiseError("Cannot pop base indent level");
  const int top = FIndentStack.back();
  FIndentStack.pop_back();
  return top;
}

const TYAMLToken& TYAMLLexer::PeekToken()
{
  if (!FHasPeekedToken) {
    FPeekedToken = NextToken();
    FHasPeekedToken = true;
  }
  return FPeekedToken;
}

int TYAMLLexer::SkipWhitespaceAndCalculateIndent(bool& blankLine)
{
  int count = 0;
  int tabLine = 0;
  int tabColumn = 0;
  for (char32_t c = Current(); IsWhitespace(c); c = Current()) {
    if (c == ' ') {
      ++count;
    } else if (FJSONMode) {
      count += 2;
    } else if (tabLine == 0) {
      tabLine = FReader->GetLine();
      tabColumn = FReader->GetColumn();
    }
    Advance();
  }
  const char32_t c = Current();
  // Lines holding nothing or only a comment have no indentation of their own.
  blankLine = AtEnd() || IsBreak(c) || c == '#';
  if (tabLine != 0 && !blankLine)
    throw EYAMLParseException("Tabs are not allowed for indentation in YAML", tabLine, tabColumn);
  return count;
}

void TYAMLLexer::SkipWhitespace()
{
  while (IsWhitespace(Current()))
    Advance();
}

TYAMLToken TYAMLLexer::NextToken()
{
  if (FHasPeekedToken) {
    FHasPeekedToken = false;
    return std::move(FPeekedToken);
  }
  TYAMLToken token;
  token.Line = FReader->GetLine();
  token.Column = FReader->GetColumn();
  if (FReader->GetColumn() == 1 && FFlowDepth == 0) {
    bool blankLine = false;
    const int count = SkipWhitespaceAndCalculateIndent(blankLine);
    token.IndentLevel = blankLine ? CurrentIndentLevel() : count;
    if (!blankLine) {
      if (count > CurrentIndentLevel()) {
        PushIndentLevel(count);
        token.TokenKind = TK::tkIndent;
        return token;
      }
      while (FIndentStack.size() > 1 && count < CurrentIndentLevel())
        PopIndentLevel();
    }
  } else {
    token.IndentLevel = FSequenceItemIndent >= 0 ? FSequenceItemIndent : CurrentIndentLevel();
    SkipWhitespace();
  }
  if (AtEnd())
    return token;

  token.Line = FReader->GetLine();
  token.Column = FReader->GetColumn();
  const bool lineStart = token.Column == 1;
  const char32_t c = Current();
  const auto single = [&](TK kind) {
    token.TokenKind = kind;
    Advance();
  };
  const auto endsToken = [&](char32_t next) { return next == 0 || IsWhitespace(next) || IsBreak(next); };

  switch (c) {
  case '\n':
  case '\r':
    single(TK::tkNewLine);
    if (c == '\r' && Current() == '\n')
      Advance();
    FSequenceItemIndent = -1;
    FInValueContext = false;
    break;
  case '!':
    ReadTag(token);
    break;
  case '"':
    ReadDoubleQuotedString(token);
    break;
  case '#':
    ReadComment(token);
    break;
  case '%':
    ReadDirective(token);
    break;
  case '&':
  case '*':
    Advance();
    ReadAnchorOrAlias(token);
    if (token.Value.empty())
      RaiseError(c == '&' ? "Invalid anchor name" : "Invalid alias name");
    token.TokenKind = c == '&' ? TK::tkAnchor : TK::tkAlias;
    break;
  case '\'':
    if (FJSONMode)
      RaiseError("Single-quoted strings are not valid in JSON");
    ReadSingleQuotedString(token);
    break;
  case ',':
    single(TK::tkComma);
    FInValueContext = false;
    break;
  case '-':
    if (endsToken(FReader->Peek())) {
      token.TokenKind = TK::tkSequenceItem;
      token.IndentLevel = token.Column - 1;
      FSequenceItemIndent = token.IndentLevel;
      Advance();
    } else if (lineStart && FReader->PeekAt(1) == '-' && FReader->PeekAt(2) == '-' &&
               endsToken(FReader->PeekAt(3))) {
      token.TokenKind = TK::tkDocStart;
      FReader->Skip(3);
    } else {
      ReadPlainScalar(token);
    }
    break;
  case '.':
    if (lineStart && FReader->PeekAt(1) == '.' && FReader->PeekAt(2) == '.' && endsToken(FReader->PeekAt(3))) {
      token.TokenKind = TK::tkDocEnd;
      FReader->Skip(3);
    } else if (FJSONMode && TCharClassHelper::IsDigit(FReader->Peek())) {
      RaiseError("Decimal numbers must have a leading digit before the dot in JSON");
    } else {
      ReadPlainScalar(token);
    }
    break;
  case ':':
    single(TK::tkColon);
    FInValueContext = true;
    break;
  case '>':
  case '|':
    ReadBlockScalar(token, c == '>');
    break;
  case '?':
    if (endsToken(FReader->Peek())) {
      single(TK::tkSetItem);
    } else {
      ReadPlainScalar(token);
    }
    break;
  case '[':
  case '{':
    single(c == '[' ? TK::tkLBracket : TK::tkLBrace);
    ++FFlowDepth;
    FInValueContext = false;
    break;
  case ']':
    single(TK::tkRBracket);
    if (FFlowDepth > 0)
      --FFlowDepth;
    FInValueContext = false;
    break;
  case '}':
    single(TK::tkRBrace);
    if (FFlowDepth > 0)
      --FFlowDepth;
    break;
  default:
    ReadPlainScalar(token);
    break;
  }
  return token;
}

void TYAMLLexer::ReadPlainScalar(TYAMLToken& token)
{
  FStringBuilder.clear();
  const bool inFlow = FFlowDepth > 0;
  char32_t c = Current();
  bool afterBlank = false;
  for (;;) {
    Append(c);
    afterBlank = IsWhitespace(c);
    Advance();
    c = Current();
    if (AtEnd() || IsBreak(c) || (c == '#' && afterBlank))
      break;
    if (c == ':') {
      const char32_t next = FReader->Peek();
      const bool separated = next == 0 || IsWhitespace(next) || IsBreak(next);
      if (inFlow ? separated || IsFlowIndicator(next) : separated && !FInValueContext)
        break;
    }
    if (inFlow && IsFlowIndicator(c))
      break;
  }
  TrimTrailing(FStringBuilder);
  token.TokenKind = TK::tkValue;
  if (FJSONMode) {
    token.Value = FStringBuilder;
    CheckJSONNumber(token);
    return;
  }
  if (IsUnderscoredNumber(FStringBuilder)) {
    token.Value.clear();
    for (const char ch : FStringBuilder)
      if (ch != '_')
        token.Value.push_back(ch);
    return;
  }
  token.Value = FStringBuilder;
}

void TYAMLLexer::CheckJSONNumber(const TYAMLToken& token) const
{
  const std::string& text = token.Value;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    ++i;
  if (i >= text.size() || text[i] < '0' || text[i] > '9')
    return;
  const auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  if (text[i] == '0' && isDigit(i + 1))
    throw EYAMLParseException("Numbers with leading zeros are not valid in JSON", token.Line, token.Column);
  while (isDigit(i))
    ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (isDigit(i))
      ++i;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
      ++i;
    if (!isDigit(i))
      throw EYAMLParseException("Invalid number format in JSON: exponent must have at least one digit after e/E",
                                token.Line, token.Column);
  }
}

void TYAMLLexer::ReadComment(TYAMLToken& token)
{
  Advance();
  SkipWhitespace();
  ReadRestOfLine();
  token.TokenKind = TK::tkComment;
  token.Value = FStringBuilder;
}

void TYAMLLexer::ReadDirective(TYAMLToken& token)
{
  ReadRestOfLine();
  token.TokenKind = TK::tkDirective;
  token.Value = FStringBuilder;
}

void TYAMLLexer::ReadIdentifier()
{
  while (TCharClassHelper::IsIdentifierChar(Current())) {
    Append(Current());
    Advance();
  }
}

void TYAMLLexer::ReadRestOfLine()
{
  FStringBuilder.clear();
  while (!AtEnd() && !IsBreak(Current())) {
    Append(Current());
    Advance();
  }
}

void TYAMLLexer::ReadAnchorOrAlias(TYAMLToken& token)
{
  FStringBuilder.clear();
  ReadIdentifier();
  token.Value = FStringBuilder;
}

void TYAMLLexer::ReadTag(TYAMLToken& token)
{
  FStringBuilder.assign("!");
  Advance();
  std::size_t nameStart = 1;
  if (Current() == '<') {
    while (!AtEnd() && !IsBreak(Current())) {
      const char32_t c = Current();
      Append(c);
      Advance();
      if (c == '>')
        break;
    }
  } else if (Current() == '!') {
    Append('!');
    Advance();
    nameStart = 2;
    ReadIdentifier();
  } else {
    ReadIdentifier();
    if (Current() == '!') {
      token.Prefix = FStringBuilder.substr(1);
      Append('!');
      Advance();
      nameStart = FStringBuilder.size();
      ReadIdentifier();
    }
  }
  if (FStringBuilder.size() <= nameStart)
    RaiseError("Invalid tag name");
  token.TokenKind = TK::tkTag;
  token.Value = FStringBuilder;
}

void TYAMLLexer::SkipEscapedLineBreak()
{
  if (FJSONMode)
    RaiseError("Line continuation (backslash followed by newline) is not valid in JSON");
  const char32_t first = Current();
  Advance();
  if (first == '\r' && Current() == '\n')
    Advance();
  SkipWhitespace();
}

char32_t TYAMLLexer::ReadHexEscape(int digits, std::string_view message)
{
  char32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    const int digit = AtEnd() ? -1 : HexValue(Current());
    if (digit < 0)
      RaiseError(message);
    value = value * 16 + static_cast<char32_t>(digit);
    Advance();
  }
  return value;
}

void TYAMLLexer::ReadDoubleQuotedString(TYAMLToken& token)
{
  FStringBuilder.clear();
  Advance();
  for (;;) {
    if (AtEnd())
      RaiseError("Unterminated quoted string");
    const char32_t c = Current();
    if (c == '"') {
      Advance();
      break;
    }
    if (IsBreak(c) && FJSONMode)
      RaiseError("Literal line breaks are not allowed in JSON strings. Use \\n for newlines.");
    if (c != '\\') {
      Append(c);
      Advance();
      continue;
    }
    Advance();
    if (AtEnd())
      RaiseError("Unterminated quoted string");
    const char32_t e = Current();
    if (IsBreak(e)) {
      SkipEscapedLineBreak();
      continue;
    }
    std::string escape;
    Platform::AppendUtf8(escape, e);
    const auto isOneOf = [e](std::string_view letters) {
      return e < 0x80 && letters.find(static_cast<char>(e)) != std::string_view::npos;
    };
    if (FJSONMode && !isOneOf("bfnrt\"\\/u"))
      RaiseError("Invalid escape sequence in JSON: \\" + escape + " is not supported");
    if (!isOneOf("0abtnvfre \"/\\N_LPxuU"))
      RaiseError("Invalid escape sequence: \\" + escape);
    Advance();
    switch (e) {
    case '0': Append(0); break;
    case 'a': Append(7); break;
    case 'b': Append(8); break;
    case 't': Append(9); break;
    case 'n': Append(10); break;
    case 'v': Append(11); break;
    case 'f': Append(12); break;
    case 'r': Append(13); break;
    case 'e': Append(27); break;
    case ' ': Append(' '); break;
    case '"': Append('"'); break;
    case '/': Append('/'); break;
    case '\\': Append('\\'); break;
    case 'N': Append(0x85); break;
    case '_': Append(0xA0); break;
    case 'L': Append(0x2028); break;
    case 'P': Append(0x2029); break;
    case 'x':
      Append(ReadHexEscape(2, "Invalid hex escape sequence: \\x requires 2 hex digits"));
      break;
    case 'u': {
      const char* message = "Invalid Unicode escape sequence: \\u requires 4 hex digits";
      char32_t unit = ReadHexEscape(4, message);
      if (unit >= 0xD800 && unit <= 0xDBFF && Current() == '\\' && FReader->Peek() == 'u') {
        FReader->Skip(2);
        const char32_t low = ReadHexEscape(4, message);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else {
          Append(Platform::ReplacementCharacter);
          unit = low;
        }
      }
      Append(unit >= 0xD800 && unit <= 0xDFFF ? Platform::ReplacementCharacter : unit);
      break;
    }
    case 'U': {
      const char32_t value = ReadHexEscape(8, "Invalid Unicode escape sequence: \\U requires 8 hex digits");
      Append(value > 0x10FFFF ? U'?' : value);
      break;
    }
    }
  }
  token.TokenKind = TK::tkQuotedString;
  token.Value = FStringBuilder;
}

void TYAMLLexer::ReadSingleQuotedString(TYAMLToken& token)
{
  FStringBuilder.clear();
  Advance();
  for (;;) {
    if (AtEnd())
      RaiseError("Unterminated quoted string");
    const char32_t c = Current();
    if (c == '\'') {
      Advance();
      if (Current() != '\'')
        break;
      Append('\'');
      Advance();
    } else if (c == '\\' && IsBreak(FReader->Peek())) {
      Advance();
      SkipEscapedLineBreak();
    } else {
      Append(c);
      Advance();
    }
  }
  token.TokenKind = TK::tkQuotedString;
  token.Value = FStringBuilder;
}

void TYAMLLexer::ReadBlockScalar(TYAMLToken& token, bool folded)
{
  enum class TChomping { Clip, Strip, Keep };
  TChomping chomping = TChomping::Clip;
  int explicitIndent = 0;
  // Content must be indented deeper than the node the scalar belongs to; a
  // scalar at document level may start at the margin.
  const int minimumIndent = FInValueContext || FSequenceItemIndent >= 0 ? token.IndentLevel + 1 : 0;

  Advance();
  while (!AtEnd() && !IsBreak(Current())) {
    const char32_t c = Current();
    if (c == '-') {
      chomping = TChomping::Strip;
    } else if (c == '+') {
      chomping = TChomping::Keep;
    } else if (TCharClassHelper::IsDigit(c)) {
      explicitIndent = static_cast<int>(c - '0');
    } else if (c == '#') {
      while (!AtEnd() && !IsBreak(Current()))
        Advance();
      break;
    } else if (!IsWhitespace(c)) {
      RaiseError("Invalid block scalar header");
    }
    Advance();
  }
  while (IsBreak(Current()))
    Advance();

  std::vector<std::string> lines;
  std::string paragraph;
  bool hasParagraph = false;
  const auto endParagraph = [&] {
    if (hasParagraph)
      lines.push_back(std::move(paragraph));
    paragraph.clear();
    hasParagraph = false;
  };
  const auto stepOverBreak = [&] {
    const char32_t c = Current();
    if (IsBreak(c)) {
      Advance();
      if (c == '\r' && Current() == '\n')
        Advance();
    }
  };

  int contentIndent = -1;
  while (!AtEnd()) {
    FReader->SavePosition();
    int count = 0;
    while (Current() == ' ') {
      ++count;
      Advance();
    }
    if (AtEnd() || IsBreak(Current())) {
      FReader->ClearSavedPosition();
      if (AtEnd())
        break;
      stepOverBreak();
      if (folded)
        endParagraph();
      else
        lines.emplace_back();
      continue;
    }
    const int required = contentIndent >= 0 ? contentIndent : (explicitIndent > 0 ? explicitIndent : minimumIndent);
    if (count < required) {
      FReader->RestorePosition();
      break;
    }
    if (folded && explicitIndent > 0 && count != explicitIndent) {
      FReader->ClearSavedPosition();
      RaiseError("bad indentation of a mapping entry");
    }
    if (contentIndent < 0)
      contentIndent = explicitIndent > 0 ? explicitIndent : count;
    ReadRestOfLine();
    stepOverBreak();
    FReader->ClearSavedPosition();
    if (!folded) {
      lines.push_back(std::string(static_cast<std::size_t>(count - contentIndent), ' ') + FStringBuilder);
    } else if (count == contentIndent) {
      std::string_view text(FStringBuilder);
      while (!text.empty() && IsWhitespace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
      while (!text.empty() && IsWhitespace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
      if (hasParagraph)
        paragraph += ' ';
      paragraph += text;
      hasParagraph = true;
    } else {
      endParagraph();
      lines.push_back(std::string(static_cast<std::size_t>(count - contentIndent), ' ') + FStringBuilder);
    }
  }
  endParagraph();
  FInValueContext = false;
  FSequenceItemIndent = -1;

  if (chomping != TChomping::Keep) {
    while (!lines.empty() && lines.back().empty() && (chomping == TChomping::Strip || lines.size() > 1))
      lines.pop_back();
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      text += "\r\n";
    text += lines[i];
  }
  if (chomping != TChomping::Strip && !lines.empty())
    text += "\r\n";
  token.TokenKind = folded ? TK::tkFolded : TK::tkLiteral;
  token.Value = std::move(text);
}

} // namespace Kavlo::YAML
