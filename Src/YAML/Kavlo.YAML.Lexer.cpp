/*
 * Splits the reader's characters into tokens, one for each call, held in two slots that swap
 * between current and peeked. ReadTokenText measures the indentation at a line start, then picks a
 * reading method by the first character; NoteToken afterwards records what the line holds, and the
 * next token depends on that. Scalars are taken straight from the reader's bytes where possible
 * and otherwise built character by character in FStringBuilder, and both ways must give the same
 * text. The indent stack, FFlowDepth and FSequenceItemIndent tie a scalar's further lines to the
 * block it belongs to.
 */
#include "YAML/Kavlo.YAML.Lexer.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "YAML/Kavlo.YAML.ScalarTyping.h"
#include "YAML/Kavlo.YAML.Utils.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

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

// The bytes at which a run of a plain scalar's ordinary characters stops:
// the characters that its reader must look at, and the first bytes of
// characters beyond ASCII.
constexpr auto PlainRunStops = [] {
  std::array<bool, 256> table{};
  for (int i = 0; i <= ' '; ++i)
    table[static_cast<std::size_t>(i)] = true;
  for (const char special : std::string_view("#:,[]{}\""))
    table[static_cast<unsigned char>(special)] = true;
  for (std::size_t i = 0x80; i < table.size(); ++i)
    table[i] = true;
  return table;
}();

// Characters that a plain scalar's reader must look at; all others are
// simply taken.
bool MayEndPlain(char32_t c)
{
  // The range test must come first, as a code point can be far beyond the table. Characters from
  // 0x80 up are ordinary here; the table stops at their bytes just because a byte scan cannot
  // decode them.
  return c < 0x80 && PlainRunStops[c];
}

// Characters that end an anchor or alias name, and a tag.
bool EndsName(char32_t c)
{
  // NUL counts as an end, so loops that test this also stop at the end of the input.
  return c == 0 || c == ' ' || c == '\t' || IsBreak(c) || IsFlowIndicator(c);
}

bool IsTagChar(char32_t c)
{
  static constexpr std::string_view Marks = "-#;/?:@&=+$_.~*'()%";
  // The flow indicators are not among the marks, so in "[!a, b]" the tag ends before the comma.
  // The test against 0x80 keeps the cast to char from folding a larger code point onto a mark.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
    (c < 0x80 && c != 0 && Marks.find(static_cast<char>(c)) != std::string_view::npos);
}

// Bytes that stand for themselves inside double quotes.
bool IsPlainQuotedByte(unsigned char byte)
{
  return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

int HexValue(char32_t c)
{
  if (c >= '0' && c <= '9')
    return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f')
    return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F')
    return static_cast<int>(c - 'A' + 10);
  return -1;
}

std::string_view WithoutTrailingBlanks(std::string_view text)
{
  // The cast matters where char is signed: the bytes of UTF-8 characters would be negative there
  // and be stripped as blanks.
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

} // namespace

std::string_view TokenKindName(TYAMLTokenKind kind)
{
  // The names are indexed by the enumerator's value, so they must stay in the order of
  // TYAMLTokenKind when a kind is added.
  static constexpr std::string_view Names[] = {
    "EOF",      "NewLine",  "Indent", "Key",    "Value",        "SequenceItem", "Colon",  "Comma",
    "LBracket", "RBracket", "LBrace", "RBrace", "QuotedString", "Literal",      "Folded", "Directive",
    "DocStart", "DocEnd",   "Anchor", "Alias",  "Tag",          "Comment",      "SetItem"};
  return Names[static_cast<std::size_t>(kind)];
}

TYAMLLexer::TYAMLLexer(std::shared_ptr<IInputReader> reader, IYAMLParserOptionsPtr options)
  : FReaderRef(std::move(reader)),
    FReader(FReaderRef.get()),
    FStringReader(dynamic_cast<TStringInputReader*>(FReader)),
    FOptions(std::move(options)),
    FJSONMode(FOptions && FOptions->GetJSONMode())
{
  FIndentStack.reserve(16);
  // Level 0 is the base. PopIndentLevel refuses to remove it, so the stack does not run empty.
  FIndentStack.push_back(0);
  FStringBuilder.reserve(1024);
}

TYAMLLexer::~TYAMLLexer() = default;

int TYAMLLexer::GetLine() const
{
  return Line();
}

int TYAMLLexer::GetColumn() const
{
  return Column();
}

bool TYAMLLexer::IsAtEnd() const
{
  return AtEnd();
}

void TYAMLLexer::RaiseError(std::string_view message) const
{
  throw EYAMLParseException(message, Line(), Column());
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

// Reads into the slot that Next does not hold, so the reference Next returned stays good while
// peeking. The reader and the line state have then already moved past the peeked token, and the
// position the lexer reports is behind that token.
const TYAMLToken& TYAMLLexer::PeekToken()
{
  TYAMLToken& peeked = FTokens[FCurrentSlot ^ 1];
  if (!FHasPeekedToken) {
    ReadToken(peeked);
    FHasPeekedToken = true;
  }
  return peeked;
}

int TYAMLLexer::SkipWhitespaceAndCalculateIndent(bool& blankLine)
{
  // Mostly spaces alone come before the line's first character: they are
  // counted in the bytes ahead. A tab among them needs the steps below.
  if (const std::string_view ahead = BytesAhead(); !ahead.empty()) {
    const std::size_t spaces = CountASCIIRun(ahead, [](unsigned char byte) { return byte == ' '; });
    // If the spaces reach the end of the bytes there is no first character to judge, so the loop
    // below decides.
    if (spaces < ahead.size() && ahead[spaces] != '\t') {
      const unsigned char first = static_cast<unsigned char>(ahead[spaces]);
      SkipASCII(spaces);
      blankLine = IsBreak(first) || first == '#';
      return static_cast<int>(spaces);
    }
  }
  int count = 0;
  int tabLine = 0;
  int tabColumn = 0;
  for (char32_t c = Current(); IsWhitespace(c); c = Current()) {
    if (c == ' ') {
      if (const int run = SkipSpaceRun()) {
        count += run;
        continue;
      }
      ++count;
    } else if (FJSONMode) {
      // In JSON mode a tab counts as two columns: a tab and a space give 3.
      count += 2;
    } else if (tabLine == 0) {
      // The first tab is just remembered. Whether it is an error is known once the line proves to
      // hold content, as tabs before a comment or on an empty line are allowed.
      tabLine = Line();
      tabColumn = Column();
    }
    Advance();
  }
  const char32_t c = Current();
  // Lines holding nothing or only a comment have no indentation of their own.
  blankLine = AtEnd() || IsBreak(c) || c == '#';
  if (tabLine != 0 && !blankLine)
    RaiseTabIndent(tabLine, tabColumn);
  return count;
}

// Skips at most limit spaces and returns how many, so that spaces beyond a block scalar's
// indentation remain as its text.
int TYAMLLexer::SkipSpaces(int limit)
{
  int count = 0;
  while (count < limit && Current() == ' ') {
    if (const int run = SkipSpaceRun(limit - count)) {
      count += run;
      continue;
    }
    ++count;
    Advance();
  }
  return count;
}

// The first step is taken without a test, so the caller must stand on a blank.
void TYAMLLexer::SkipWhitespaceRun()
{
  // Blanks between tokens come one or two at a time: stepping is cheaper
  // than scanning the bytes ahead.
  do
    Advance();
  while (IsWhitespace(Current()));
}

// Returns the column of the first tab, or 0 for none, which is free to use because columns start
// at 1.
int TYAMLLexer::SkipWhitespaceFindingTab()
{
  int tabColumn = 0;
  for (char32_t c = Current(); IsWhitespace(c); c = Current()) {
    if (c == '\t' && tabColumn == 0)
      tabColumn = Column();
    Advance();
  }
  return tabColumn;
}

void TYAMLLexer::RaiseTabIndent(int line, int column)
{
  throw EYAMLParseException("Tabs are not allowed for indentation in YAML", line, column);
}

// In "-<tab>- a" the tab after the first dash would indent the inner sequence, so the second dash
// raises an error at column 2. A plain "-<tab>a" passes, as no nested collection starts there.
void TYAMLLexer::CheckNoTabBeforeCompactCollection() const
{
  if (FItemTabColumn > 0)
    RaiseTabIndent(Line(), FItemTabColumn);
}

TYAMLToken& TYAMLLexer::Next()
{
  // A peeked token becomes the current one by swapping slots, which frees the old slot for the
  // next peek. Without a peek the same slot is overwritten, so a caller must be done with a token
  // before asking for another.
  if (FHasPeekedToken) {
    FHasPeekedToken = false;
    FCurrentSlot ^= 1;
  } else {
    ReadToken(FTokens[FCurrentSlot]);
  }
  return FTokens[FCurrentSlot];
}

void TYAMLLexer::NoteToken(TYAMLToken& token)
{
  const TK kind = token.TokenKind;
  switch (kind) {
  case TK::tkNewLine:
    FLineHasContent = false;
    FLineKeyColumn = -1;
    FLastScalarColumn = -1;
    FInValueContext = false;
    break;
  case TK::tkEOF:
  case TK::tkIndent:
  case TK::tkComment:
    break;
  case TK::tkValue:
  case TK::tkQuotedString:
  case TK::tkAlias:
  case TK::tkAnchor:
  case TK::tkTag:
    // A key's column is where its first property starts.
    if (FPreviousKind != TK::tkAnchor && FPreviousKind != TK::tkTag)
      FLastScalarColumn = token.Column - 1;
    token.FirstOnLine = !FLineHasContent;
    FLineHasContent = true;
    break;
  case TK::tkColon:
    FLineKeyColumn = FLastScalarColumn;
    // In a block value a further ":" before a blank no longer ends a plain scalar, so the value in
    // "a: b: c" is read as "b: c".
    FInValueContext = FFlowDepth == 0;
    token.FirstOnLine = !FLineHasContent;
    FLineHasContent = true;
    break;
  case TK::tkLiteral:
  case TK::tkFolded:
    // The reader stands at the start of the line after the scalar.
    token.FirstOnLine = !FLineHasContent;
    FLineHasContent = false;
    FLineKeyColumn = -1;
    FInValueContext = false;
    break;
  default:
    token.FirstOnLine = !FLineHasContent;
    FLineHasContent = true;
    break;
  }
  FPreviousKind = kind;
  // Inside flow collections line breaks and comments do not clear the flag, so a ":" on the line
  // after a quoted key is still an indicator.
  if (FFlowDepth == 0 || (kind != TK::tkNewLine && kind != TK::tkComment))
    FAfterJSONLikeNode = kind == TK::tkQuotedString || kind == TK::tkRBracket || kind == TK::tkRBrace;
}

void TYAMLLexer::ReadToken(TYAMLToken& token)
{
  // The order matters: while the text is read, FPreviousKind and the line state still describe the
  // token before; NoteToken then replaces them.
  ReadTokenText(token);
  NoteToken(token);
}

void TYAMLLexer::ReadTokenText(TYAMLToken& token)
{
  // The slot is used again and again, so each field is reset. The kind starts as EOF, which is
  // what remains when the input ends below.
  token.TokenKind = TK::tkEOF;
  token.Prefix.clear();
  token.Value.clear();
  token.IndentLevel = 0;
  token.FirstOnLine = false;
  token.Line = Line();
  token.Column = Column();
  // Checks the indentation of a further line in a flow collection. For "a: [1," the parent is 0,
  // so "2]" at the line start fails and " 2]" passes; for a collection at the root the parent is
  // -1 and column 1 will do. Just spaces count, though tabs are looked past to find the content.
  if (Column() == 1 && FFlowDepth > 0 && !FJSONMode) {
    int count = 0;
    while (FReader->PeekAt(count) == ' ')
      ++count;
    int blanks = count;
    while (IsWhitespace(FReader->PeekAt(blanks)))
      ++blanks;
    const char32_t first = FReader->PeekAt(blanks);
    if (count <= FFlowParentIndent && first != 0 && !IsBreak(first) && first != '#') {
      // Moves onto the offending character so that the error carries its column.
      FReader->Skip(count);
      RaiseError("Flow content must be indented more than the block it belongs to");
    }
  }
  if (Column() == 1 && FFlowDepth == 0) {
    bool blankLine = false;
    const int count = SkipWhitespaceAndCalculateIndent(blankLine);
    // A line without content takes the current level, so that it neither opens nor closes a block.
    token.IndentLevel = blankLine ? CurrentIndentLevel() : count;
    if (!blankLine) {
      if (count > CurrentIndentLevel()) {
        // A deeper line yields an indent token first, with its first character unread. The next
        // call finds the column past 1, skips this branch and reads that character.
        PushIndentLevel(count);
        token.TokenKind = TK::tkIndent;
        return;
      }
      // Closing levels produces no token of its own: with levels 0, 2, 4 and a count of 2, level 4
      // is popped and the IndentLevel of the token that follows tells the parser.
      while (FIndentStack.size() > 1 && count < CurrentIndentLevel())
        PopIndentLevel();
    }
  } else {
    // Behind a "- " or "? " the tokens carry the column of that indicator instead of the line's
    // indentation.
    token.IndentLevel = FSequenceItemIndent >= 0 ? FSequenceItemIndent : CurrentIndentLevel();
    if (FPreviousKind == TK::tkSequenceItem || FPreviousKind == TK::tkSetItem)
      FItemTabColumn = SkipWhitespaceFindingTab();
    else
      SkipWhitespace();
  }
  if (AtEnd())
    return;

  // Taken again, because blanks may have been skipped since the first assignment.
  token.Line = Line();
  token.Column = Column();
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
    // CR LF makes one token, not two.
    if (c == '\r' && Current() == '\n')
      Advance();
    FSequenceItemIndent = -1;
    FItemTabColumn = 0;
    break;
  case '!':
    ReadTag(token);
    break;
  case '"':
    ReadDoubleQuotedString(token);
    break;
  case '#':
    // Reached in text such as "x"#c in which the quoted string ends right before the sign. Within
    // a plain scalar like a#b the sign is simply taken as text.
    if (!lineStart && !IsWhitespace(Previous()))
      RaiseError("A comment must be separated from what precedes it by a blank");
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
    break;
  case '-':
    if (FFlowDepth > 0 && (endsToken(Peek()) || IsFlowIndicator(Peek()))) {
      RaiseError("Block sequence items are not allowed in flow collections");
    } else if (endsToken(Peek())) {
      CheckNoTabBeforeCompactCollection();
      token.TokenKind = TK::tkSequenceItem;
      // The column of the dash, counted from 0: in "- - a" the second dash has level 2.
      token.IndentLevel = token.Column - 1;
      FSequenceItemIndent = token.IndentLevel;
      // A document marker needs column 1 and a blank, a line break or the end behind it, so "---a"
      // goes on to be a plain scalar.
      Advance();
    } else if (lineStart && FReader->PeekAt(1) == '-' && FReader->PeekAt(2) == '-' && endsToken(FReader->PeekAt(3))) {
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
    } else if (FJSONMode && TCharClassHelper::IsDigit(Peek())) {
      RaiseError("Decimal numbers must have a leading digit before the dot in JSON");
    } else {
      ReadPlainScalar(token);
    }
    break;
  case ':': {
    // A ":" not followed by a blank starts a plain scalar (":y", "::x"),
    // unless it follows a quoted key or a closing bracket in flow.
    const char32_t next = Peek();
    const bool indicator =
      FJSONMode || endsToken(next) || (FFlowDepth > 0 && (IsFlowIndicator(next) || FAfterJSONLikeNode));
    if (!indicator) {
      ReadPlainScalar(token);
      break;
    }
    if (FFlowDepth == 0)
      CheckNoTabBeforeCompactCollection();
    single(TK::tkColon);
    break;
  }
  case '>':
  case '|':
    ReadBlockScalar(token, c == '>');
    break;
  case '?':
    if (endsToken(Peek())) {
      CheckNoTabBeforeCompactCollection();
      FSequenceItemIndent = token.Column - 1;
      single(TK::tkSetItem);
    } else {
      ReadPlainScalar(token);
    }
    break;
  case '[':
  case '{':
    // Nested brackets keep the parent of the outermost one, since the block around them is the
    // same.
    if (FFlowDepth == 0)
      FFlowParentIndent = ParentIndent();
    single(c == '[' ? TK::tkLBracket : TK::tkLBrace);
    ++FFlowDepth;
    break;
  case ']':
    single(TK::tkRBracket);
    // A closing bracket without an opening one leaves the depth at 0 and still yields its token.
    if (FFlowDepth > 0)
      --FFlowDepth;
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
}

bool TYAMLLexer::AtDocumentMarker() const
{
  const char32_t c = Current();
  if (Column() != 1 || (c != '-' && c != '.') || Peek() != c || FReader->PeekAt(2) != c)
    return false;
  const char32_t after = FReader->PeekAt(3);
  return after == 0 || IsWhitespace(after) || IsBreak(after);
}

// Returns the indentation that the further lines of a scalar or flow collection must exceed. The
// innermost owner wins: "- a: |" gives 2, the key's column, and "- |" gives 0, the dash's. Without
// either it is the level below the current one, or -1 at the root, where text may start in column
// 1.
int TYAMLLexer::ParentIndent() const
{
  if (FLineKeyColumn >= 0)
    return FLineKeyColumn;
  if (FSequenceItemIndent >= 0)
    return FSequenceItemIndent;
  return FIndentStack.size() >= 2 ? FIndentStack[FIndentStack.size() - 2] : -1;
}

// Counts the bytes that surely belong to a plain scalar on this line. On entry afterBlank tells
// whether the character before ahead was a blank, which decides whether a leading "#" starts a
// comment. The count may include trailing blanks, which the callers strip.
std::size_t TYAMLLexer::PlainRunLength(std::string_view ahead, bool inFlow, bool& afterBlank) const
{
  const auto byteAt = [ahead](std::size_t at) { return static_cast<unsigned char>(ahead[at]); };
  std::size_t i = 0;
  for (;;) {
    const std::size_t start = i;
    while (i < ahead.size() && !PlainRunStops[byteAt(i)])
      ++i;
    if (i > start)
      afterBlank = false;
    // JSON ends a plain scalar at every special character.
    if (i == ahead.size() || byteAt(i) >= 0x80 || FJSONMode)
      return i;
    const unsigned char b = byteAt(i);
    if (b == ' ' || b == '\t') {
      afterBlank = true;
      ++i;
      continue;
    }
    if (b == '#' && afterBlank)
      return i;
    if (b == ':') {
      // The end of the bytes counts as NUL, so a ":" in last place is treated like one before a
      // blank.
      const char32_t next = i + 1 < ahead.size() ? byteAt(i + 1) : 0;
      if ((inFlow || !FInValueContext) &&
          (next == 0 || IsWhitespace(next) || IsBreak(next) || (inFlow && IsFlowIndicator(next))))
        return i;
    } else if (b < 0x20 || (inFlow && IsFlowIndicator(b))) {
      return i;
    }
    afterBlank = false;
    ++i;
  }
}

// Appends one line of a plain scalar to FStringBuilder and returns true if a line break stopped
// it, so that a continuation may follow. The caller has already settled that the first character
// belongs to the scalar, as with the dash in "-1".
bool TYAMLLexer::ReadPlainLine(bool inFlow)
{
  char32_t c = Current();
  bool afterBlank = false;
  for (;;) {
    // The character here belongs to the scalar whatever it is; over bytes
    // held by the reader, the run behind it is taken along at once.
    afterBlank = IsWhitespace(c);
    if (const std::string_view ahead = BytesAhead(); !ahead.empty()) {
      // The 1 is the current character, taken unseen; the run is counted from the one behind it.
      const std::size_t count = 1 + PlainRunLength(ahead.substr(1), inFlow, afterBlank);
      FStringBuilder.append(ahead.data(), count);
      SkipASCII(count);
    } else {
      Append(c);
      Advance();
    }
    c = Current();
    if (!MayEndPlain(c))
      continue;
    if (AtEnd() || IsBreak(c) || (c == '#' && afterBlank))
      break;
    if (FJSONMode && (IsWhitespace(c) || c == ':' || c == '"' || IsFlowIndicator(c)))
      break;
    if (c < 0x20 && c != '\t')
      RaiseError("Control characters are not allowed in unquoted text");
    if (c == ':' && (inFlow || !FInValueContext)) {
      const char32_t next = Peek();
      const bool separated = next == 0 || IsWhitespace(next) || IsBreak(next);
      if (separated || (inFlow && IsFlowIndicator(next)))
        break;
    }
    if (inFlow && IsFlowIndicator(c))
      break;
  }
  FStringBuilder.resize(WithoutTrailingBlanks(FStringBuilder).size());
  return !AtEnd() && IsBreak(c);
}

// Tells from the bytes alone whether the scalar surely ends at this line break. False means
// undecided: an empty line, for one, needs the lines behind it, and then ReadPlainContinuation
// steps through them.
bool TYAMLLexer::NextLineEndsPlain(std::string_view ahead, int parent, bool inFlow)
{
  if (ahead.empty() || !IsBreak(static_cast<unsigned char>(ahead[0])))
    return false;
  const std::size_t lineStart = ahead.starts_with("\r\n") ? 2 : 1;
  std::size_t i = lineStart;
  while (i < ahead.size() && ahead[i] == ' ')
    ++i;
  // After "a: b" the parent is 0, so a line starting with "c" has 0 spaces, is not indented and
  // ends the scalar.
  const bool indented = static_cast<int>(i - lineStart) > parent;
  while (i < ahead.size() && IsWhitespace(static_cast<unsigned char>(ahead[i])))
    ++i;
  if (i == ahead.size())
    return true;
  const unsigned char first = static_cast<unsigned char>(ahead[i]);
  if (IsBreak(first))
    return false;
  return first == '#' || !indented || (inFlow && (IsFlowIndicator(first) || first == ':'));
}

void TYAMLLexer::ReadPlainContinuation(bool inFlow)
{
  // In flow any indentation will do here, as ReadTokenText and the brackets set the limits.
  const int parent = inFlow ? -1 : ParentIndent();
  // A ":" on a further line is a mapping value indicator again.
  FInValueContext = false;
  for (;;) {
    if (NextLineEndsPlain(BytesAhead(), parent, inFlow))
      return;
    // The line break is tried out, not taken: if no text follows, the reader returns to it and it
    // becomes a newline token of its own.
    FReader->SavePosition();
    int emptyLines = 0;
    bool found = false;
    // Each pass steps over one line break and stands on the first character of the next line that
    // is not a blank.
    while (!AtEnd()) {
      const char32_t c = Current();
      Advance();
      if (c == '\r' && Current() == '\n')
        Advance();
      const int spaces = SkipSpaces(std::numeric_limits<int>::max());
      const bool indented = spaces > parent;
      SkipWhitespace();
      if (AtEnd())
        break;
      const char32_t first = Current();
      if (IsBreak(first)) {
        ++emptyLines;
        continue;
      }
      if (first == '#' || !indented)
        break;
      if (inFlow && (IsFlowIndicator(first) || first == ':'))
        break;
      // At the root the parent is -1, so the indentation test above would let "---" through as
      // text.
      if (AtDocumentMarker())
        break;
      found = true;
      break;
    }
    if (!found) {
      FReader->RestorePosition();
      return;
    }
    const std::size_t kept = FStringBuilder.size();
    // Folding: one line break becomes a blank, and n empty lines become n line feeds. Text a, two
    // empty lines and b give a, two line feeds, b.
    if (emptyLines == 0)
      FStringBuilder.push_back(' ');
    else
      FStringBuilder.append(static_cast<std::size_t>(emptyLines), '\n');
    const bool endedAtBreak = ReadPlainLine(inFlow);
    // At the root, "a" followed by "b: c" first reads b as a continuation; the ":" shows it to be
    // a key, so both the reader and the text go back to the end of a.
    if (!inFlow && Current() == ':') {
      // A line holding a key ends the scalar before it; the parser finds
      // the mapping the key belongs to.
      FReader->RestorePosition();
      FStringBuilder.resize(kept);
      return;
    }
    // Cleared before the next pass, as there is room for one saved position.
    FReader->ClearSavedPosition();
    if (!endedAtBreak)
      return;
  }
}

// Returns the length of a plain scalar that can be taken from the bytes as it stands, or 0 where
// ReadPlainLine must do it: in JSON mode, at characters beyond ASCII, at control characters, which
// raise an error there, and where the next line may continue the text.
std::size_t TYAMLLexer::PlainScalarInBytes(std::string_view ahead, bool inFlow) const
{
  if (ahead.empty() || FJSONMode)
    return 0;
  bool afterBlank = false;
  const std::size_t count = 1 + PlainRunLength(ahead.substr(1), inFlow, afterBlank);
  if (count == ahead.size())
    return count;
  const unsigned char stop = static_cast<unsigned char>(ahead[count]);
  if (stop >= 0x80 || (stop < 0x20 && !IsBreak(stop)))
    return 0;
  if (IsBreak(stop) && !NextLineEndsPlain(ahead.substr(count), inFlow ? -1 : ParentIndent(), inFlow))
    return 0;
  return count;
}

void TYAMLLexer::ReadPlainScalar(TYAMLToken& token)
{
  token.TokenKind = TK::tkValue;
  const bool inFlow = FFlowDepth > 0;
  const std::string_view ahead = BytesAhead();
  if (const std::size_t count = PlainScalarInBytes(ahead, inFlow)) {
    SetPlainText(token, WithoutTrailingBlanks(ahead.substr(0, count)));
    // The count still includes the trailing blanks that the value has lost, so they are passed
    // over here.
    SkipASCII(count);
    return;
  }
  FStringBuilder.clear();
  if (ReadPlainLine(inFlow) && !FJSONMode)
    ReadPlainContinuation(inFlow);
  if (FJSONMode) {
    SetValue(token, FStringBuilder);
    CheckJSONNumber(token);
    return;
  }
  SetPlainText(token, FStringBuilder);
}

// Keeps the slot's storage when the text fits into it; a longer text gets a new string.
void TYAMLLexer::SetValue(TYAMLToken& token, std::string_view text)
{
  if (text.size() <= token.Value.capacity())
    token.Value.assign(text);
  else
    token.Value = std::string(text);
}

void TYAMLLexer::SetPlainText(TYAMLToken& token, std::string_view text)
{
  if (!TYAMLScalarTyping::IsUnderscoredNumber(text)) {
    SetValue(token, text);
    return;
  }
  token.Value.clear();
  // A text accepted as an underscored number loses its underscores, so 1_000 becomes 1000.
  for (const char ch : text)
    if (ch != '_')
      token.Value.push_back(ch);
}

void TYAMLLexer::CheckJSONNumber(const TYAMLToken& token) const
{
  const std::string& text = token.Value;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    ++i;
  // Words such as true do not start with a digit and pass unchecked.
  if (i >= text.size() || text[i] < '0' || text[i] > '9')
    return;
  const auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  // Catches 01 and -07, while 0 and 0.5 pass. The position comes from the token because the reader
  // is already behind the number.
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
  // The sign and the blanks after it are not part of the value: "#  x" gives "x".
  Advance();
  SkipWhitespace();
  FStringBuilder.clear();
  AppendRestOfLine();
  token.TokenKind = TK::tkComment;
  SetValue(token, FStringBuilder);
}

void TYAMLLexer::ReadDirective(TYAMLToken& token)
{
  FStringBuilder.clear();
  AppendRestOfLine();
  // A tag prefix holding a control character could not be written back.
  const auto control = std::find_if(FStringBuilder.begin(), FStringBuilder.end(),
                                    [](char ch) { return static_cast<unsigned char>(ch) < 0x20 && ch != '\t'; });
  if (control != FStringBuilder.end()) {
    const std::string_view before(FStringBuilder.data(), static_cast<std::size_t>(control - FStringBuilder.begin()));
    // The reader already stands at the line's end, so the column is worked out from the token's
    // start and the text before the control character.
    throw EYAMLParseException("Control characters are not allowed in directives", token.Line,
                              token.Column + static_cast<int>(Platform::Utf8Length(before)));
  }
  token.TokenKind = TK::tkDirective;
  SetValue(token, FStringBuilder);
}

void TYAMLLexer::ReadIdentifier()
{
  while (TCharClassHelper::IsIdentifierChar(Current())) {
    Append(Current());
    Advance();
  }
}

void TYAMLLexer::AppendRestOfLine()
{
  while (!AtEnd() && !IsBreak(Current())) {
    // Characters beyond ASCII and a NUL inside the text are not part of a run and are taken singly
    // below. The line break itself is left for the caller.
    if (TakeASCIIRun([](unsigned char b) { return b != 0 && b < 0x80 && b != '\n' && b != '\r'; }))
      continue;
    Append(Current());
    Advance();
  }
}

void TYAMLLexer::ReadAnchorOrAlias(TYAMLToken& token)
{
  FStringBuilder.clear();
  while (!AtEnd() && !EndsName(Current())) {
    Append(Current());
    Advance();
  }
  SetValue(token, FStringBuilder);
}

// Reads "!<uri>", "!name", "!!name" and "!h!name". The value keeps its exclamation marks, while
// Prefix gets the bare handle of the last form.
void TYAMLLexer::ReadTag(TYAMLToken& token)
{
  FStringBuilder.clear();
  FStringBuilder.push_back('!');
  Advance();
  token.TokenKind = TK::tkTag;
  if (Current() == '<') {
    while (!AtEnd() && Current() != '>' && !IsWhitespace(Current()) && !IsBreak(Current())) {
      Append(Current());
      Advance();
    }
    // A length of 2 means that just "!<" was read, so an empty "!<>" fails as well.
    if (Current() != '>' || FStringBuilder.size() <= 2)
      RaiseError("Unterminated verbatim tag");
    Append('>');
    Advance();
    SetValue(token, FStringBuilder);
    return;
  }
  std::size_t nameStart = 1;
  if (Current() == '!') {
    Append('!');
    Advance();
    nameStart = 2;
  } else {
    // The identifier may be a handle or the start of the name, and the character after it decides.
    // For "!e!x" the prefix is "e" and the name starts at index 3; for "!ex" the index stays 1.
    ReadIdentifier();
    if (Current() == '!') {
      token.Prefix = FStringBuilder.substr(1);
      Append('!');
      Advance();
      nameStart = FStringBuilder.size();
    }
  }
  // The suffix: URI characters, "%" escapes included.
  while (IsTagChar(Current())) {
    Append(Current());
    Advance();
  }
  // "!" alone is the non-specific tag.
  if (FStringBuilder.size() <= nameStart && !(nameStart == 1 && EndsName(Current())))
    RaiseError("Invalid tag name");
  // A tag must be set apart from what follows, so a quote directly behind it is an error.
  if (!EndsName(Current()))
    RaiseError("Invalid tag name");
  SetValue(token, FStringBuilder);
}

void TYAMLLexer::CheckQuotedLineStart() const
{
  // After the CR of a CR LF the column is not yet 1, so that call does nothing and the one after
  // the LF does the check.
  if (Column() != 1)
    return;
  if (AtDocumentMarker())
    RaiseError("A document marker cannot stand inside a quoted scalar");
  int count = 0;
  while (FReader->PeekAt(count) == ' ')
    ++count;
  const char32_t first = FReader->PeekAt(count);
  const int parent = FFlowDepth > 0 ? FFlowParentIndent : ParentIndent();
  // For a key at column 0 whose quoted value goes on in the next line, text in column 1 has a
  // count of 0 and fails. Empty lines and the end of the input pass.
  if (count <= parent && first != 0 && !IsBreak(first))
    RaiseError("The lines of a quoted scalar must be indented more than the block it belongs to");
}

void TYAMLLexer::SkipEscapedLineBreak()
{
  if (FJSONMode)
    RaiseError("Line continuation (backslash followed by newline) is not valid in JSON");
  const char32_t first = Current();
  Advance();
  if (first == '\r' && Current() == '\n')
    Advance();
  // The break and the blanks that start the next line both vanish, so a, a backslash, a line break
  // and an indented b read as ab.
  SkipWhitespace();
}

char32_t TYAMLLexer::ReadHexEscape(int digits, std::string_view message)
{
  char32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    // The end of the input counts as a bad digit. The error is raised before stepping, so it
    // points at the character that does not fit.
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
  token.TokenKind = TK::tkQuotedString;
  // A text of printable ASCII characters alone is taken from the bytes ahead at once.
  if (const std::string_view ahead = BytesAhead(); !ahead.empty()) {
    const std::size_t length = CountASCIIRun(ahead.substr(1), IsPlainQuotedByte);
    // The run must be followed by the closing quote within the bytes. An escape, a line break or a
    // character beyond ASCII leads to the loop below, with nothing taken yet.
    if (length + 1 < ahead.size() && ahead[length + 1] == '"') {
      SetValue(token, ahead.substr(1, length));
      // The 2 stands for the two quotes.
      SkipASCII(length + 2);
      return;
    }
  }
  FStringBuilder.clear();
  Advance();
  for (;;) {
    TakeASCIIRun(IsPlainQuotedByte);
    const char32_t c = Current();
    if (c >= 0x20 && c != '"' && c != '\\') {
      Append(c);
      Advance();
      continue;
    }
    // Both the end and a NUL in the text have the value 0; AtEnd tells them apart.
    if (AtEnd())
      RaiseError("Unterminated quoted string");
    if (c == '"') {
      Advance();
      break;
    }
    if (IsBreak(c) && FJSONMode)
      RaiseError("Literal line breaks are not allowed in JSON strings. Use \\n for newlines.");
    if (c < 0x20 && FJSONMode)
      RaiseError("Control characters must be escaped in JSON strings");
    if (c != '\\') {
      Append(c);
      Advance();
      if (IsBreak(c))
        CheckQuotedLineStart();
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
    // This list must match the cases below: a letter allowed here without a case would vanish from
    // the text.
    if (!isOneOf("0abtnvfre \"/\\N_LPxuU\t"))
      RaiseError("Invalid escape sequence: \\" + escape);
    Advance();
    switch (e) {
    case '0':
      Append(0);
      break;
    case 'a':
      Append(7);
      break;
    case 'b':
      Append(8);
      break;
    case 't':
    case '\t':
      Append(9);
      break;
    case 'n':
      Append(10);
      break;
    case 'v':
      Append(11);
      break;
    case 'f':
      Append(12);
      break;
    case 'r':
      Append(13);
      break;
    case 'e':
      Append(27);
      break;
    case ' ':
      Append(' ');
      break;
    case '"':
      Append('"');
      break;
    case '/':
      Append('/');
      break;
    case '\\':
      Append('\\');
      break;
    case 'N':
      Append(0x85);
      break;
    case '_':
      Append(0xA0);
      break;
    case 'L':
      Append(0x2028);
      break;
    case 'P':
      Append(0x2029);
      break;
    case 'x':
      Append(ReadHexEscape(2, "Invalid hex escape sequence: \\x requires 2 hex digits"));
      break;
    case 'u': {
      const char* message = "Invalid Unicode escape sequence: \\u requires 4 hex digits";
      char32_t unit = ReadHexEscape(4, message);
      // A high half joins the escape right behind it: D83D and DE00 give 0x10000 + 0xF400 + 0x200
      // = 0x1F600.
      if (unit >= 0xD800 && unit <= 0xDBFF && Current() == '\\' && Peek() == 'u') {
        FReader->Skip(2);
        const char32_t low = ReadHexEscape(4, message);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else {
          // The second escape is no low half, so the first becomes a replacement character and the
          // second goes on as a unit of its own, which the test below replaces too if it is a
          // surrogate.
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
  SetValue(token, FStringBuilder);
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
      // A doubled quote stands for one quote in the text; a single one ends the string.
      if (Current() != '\'')
        break;
      Append('\'');
      Advance();
    } else if (c == '\\' && IsBreak(Peek())) {
      Advance();
      SkipEscapedLineBreak();
    } else {
      Append(c);
      Advance();
      if (IsBreak(c))
        CheckQuotedLineStart();
    }
  }
  token.TokenKind = TK::tkQuotedString;
  SetValue(token, FStringBuilder);
}

// Reads the header after "|" or ">", then line after line until one belongs to something else.
// Each line starts with a saved position, which is restored to hand the line back whole or cleared
// once the line is taken.
void TYAMLLexer::ReadBlockScalar(TYAMLToken& token, bool folded)
{
  enum class TChomping { Clip, Strip, Keep };
  TChomping chomping = TChomping::Clip;
  int explicitIndent = 0;
  const int parent = ParentIndent();

  Advance();
  // The indicators may come in either order, so "|2-" and "|-2" mean the same.
  while (!AtEnd() && !IsBreak(Current())) {
    const char32_t c = Current();
    if (c == '-' || c == '+') {
      chomping = c == '-' ? TChomping::Strip : TChomping::Keep;
    } else if (c >= '1' && c <= '9') {
      explicitIndent = static_cast<int>(c - '0');
    } else if (c == '#' && IsWhitespace(Previous())) {
      while (!AtEnd() && !IsBreak(Current()))
        Advance();
      break;
    } else if (!IsWhitespace(c)) {
      RaiseError("Invalid block scalar header");
    }
    Advance();
  }
  const auto stepOverBreak = [&] {
    const char32_t c = Current();
    if (IsBreak(c)) {
      Advance();
      if (c == '\r' && Current() == '\n')
        Advance();
    }
  };
  stepOverBreak();

  // The text is built as the lines are read: empty lines are only counted
  // until the next text line or the end shows what they stand for.
  static constexpr std::string_view Break = "\r\n";
  FStringBuilder.clear();
  bool hasText = false;
  bool previousMoreIndented = false;
  std::size_t emptyLines = 0;
  // With a parent of 2, an indicator of 2 puts the text at 4; at the root the parent -1 counts as
  // 0. Without an indicator -1 means not yet known, and the first line with text sets it.
  int contentIndent = explicitIndent > 0 ? std::max(parent, 0) + explicitIndent : -1;
  int leadingSpaces = 0;
  while (!AtEnd()) {
    FReader->SavePosition();
    // Once the indentation is known, no more than that is skipped: with 2 known and 4 spaces on
    // the line, two spaces stay in the text and mark the line as more indented.
    const int count = SkipSpaces(contentIndent < 0 ? std::numeric_limits<int>::max() : contentIndent);
    if (AtDocumentMarker()) {
      FReader->RestorePosition();
      break;
    }
    // A tab where the scalar's indentation is due, on a line holding only
    // blanks: tabs never indent, so the line is neither empty nor text.
    // Any other line with a tab there ends the scalar.
    if (Current() == '\t' && count < (contentIndent < 0 ? parent + 1 : contentIndent)) {
      const int tabColumn = Column();
      SkipWhitespace();
      if (AtEnd() || IsBreak(Current())) {
        FReader->ClearSavedPosition();
        RaiseTabIndent(Line(), tabColumn);
      }
      FReader->RestorePosition();
      break;
    }
    if (AtEnd() || IsBreak(Current())) {
      FReader->ClearSavedPosition();
      // Keeps the deepest empty line before the text, to be compared with the first text line
      // below.
      if (contentIndent < 0)
        leadingSpaces = std::max(leadingSpaces, count);
      ++emptyLines;
      if (AtEnd())
        break;
      stepOverBreak();
      continue;
    }
    if (contentIndent < 0) {
      // The first line with text lies no deeper than the parent, so the scalar has no text and the
      // line belongs to what follows.
      if (count <= parent) {
        FReader->RestorePosition();
        break;
      }
      if (leadingSpaces > count) {
        FReader->ClearSavedPosition();
        RaiseError("Leading empty lines of a block scalar are more indented than its text");
      }
      contentIndent = count;
    } else if (count < contentIndent) {
      FReader->RestorePosition();
      break;
    }
    const bool moreIndented = IsWhitespace(Current());
    if (folded && explicitIndent > 0 && moreIndented) {
      FReader->ClearSavedPosition();
      SkipWhitespace();
      RaiseError("bad indentation of a mapping entry");
    }
    // Each empty line before the first text line is a line break; between
    // text lines, folding turns the break of the text line into a blank
    // unless empty lines follow it.
    if (hasText) {
      // Folding a and b gives "a b". With one empty line between them no blank is added, and the
      // loop below puts a single break there; in a literal scalar the same lines give two breaks.
      if (folded && !previousMoreIndented && !moreIndented) {
        if (emptyLines == 0)
          FStringBuilder.push_back(' ');
      } else {
        FStringBuilder += Break;
      }
    }
    for (std::size_t k = 0; k < emptyLines; ++k)
      FStringBuilder += Break;
    emptyLines = 0;
    hasText = true;
    previousMoreIndented = moreIndented;
    AppendRestOfLine();
    stepOverBreak();
    FReader->ClearSavedPosition();
  }
  // The scalar has taken its last line break itself, so what the newline token would reset is
  // reset here.
  FSequenceItemIndent = -1;
  FItemTabColumn = 0;

  // For the text a and one empty line after it, stripping gives a alone, the default gives a and
  // one break, and keeping gives a and two breaks. Without text the default adds none.
  if (chomping != TChomping::Strip && hasText)
    FStringBuilder += Break;
  if (chomping == TChomping::Keep)
    for (std::size_t k = 0; k < emptyLines; ++k)
      FStringBuilder += Break;
  token.TokenKind = folded ? TK::tkFolded : TK::tkLiteral;
  SetValue(token, FStringBuilder);
}

} // namespace Kavlo::YAML
