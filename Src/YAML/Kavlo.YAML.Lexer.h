#pragma once

#include "YAML/Kavlo.YAML.IO.h"
#include "YAML/Kavlo.YAML.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Splits YAML or JSON text into tokens: a hand-written scanner over one input
// reader with one token of look-ahead and a stack of block indentation levels.
namespace Kavlo::YAML {

enum class TYAMLTokenKind : std::uint8_t {
  tkEOF,
  tkNewLine,
  tkIndent,
  tkKey,
  tkValue,
  tkSequenceItem,
  tkColon,
  tkComma,
  tkLBracket,
  tkRBracket,
  tkLBrace,
  tkRBrace,
  tkQuotedString,
  tkLiteral,
  tkFolded,
  tkDirective,
  tkDocStart,
  tkDocEnd,
  tkAnchor,
  tkAlias,
  tkTag,
  tkComment,
  tkSetItem
};

// The kind's name as messages show it ("EOF", "NewLine", "Value"...).
std::string_view TokenKindName(TYAMLTokenKind kind);

struct TYAMLToken
{
  TYAMLTokenKind TokenKind = TYAMLTokenKind::tkEOF;
  // The name of a named tag handle ("e" of "!e!foo").
  std::string Prefix;
  // The token's text: decoded for quoted and block scalars, the whole tag as
  // written for tags.
  std::string Value;
  int Line = 0;
  int Column = 0;
  // The indentation the token belongs to: the line's indentation, or the
  // column (0-based) of the last "-" item marker on the line.
  int IndentLevel = 0;
  // No other token but an indentation came before this one on its line.
  bool FirstOnLine = false;
};

class TYAMLLexer
{
public:
  static constexpr std::size_t MaxIndentLevels = 100;

  TYAMLLexer(std::shared_ptr<IInputReader> reader, IYAMLParserOptionsPtr options);
  ~TYAMLLexer();

  TYAMLToken NextToken() { return Next(); }
  // The next token, in a slot of the lexer's own that the caller may change
  // and that holds it until the next call; its strings keep their room for
  // later texts.
  TYAMLToken& Next();
  const TYAMLToken& PeekToken();
  TYAMLTokenKind PeekTokenKind() { return PeekToken().TokenKind; }

  int GetLine() const;
  int GetColumn() const;
  bool IsAtEnd() const;

private:
  [[noreturn]] void RaiseError(std::string_view message) const;
  // Calls call with the reader; a reader over a string is passed as its own
  // class, so that its stepping calls are direct and inline.
  template <class TCall>
  decltype(auto) WithReader(TCall call) const
  {
    return FStringReader ? call(*FStringReader) : call(*FReader);
  }
  bool AtEnd() const
  {
    return WithReader([](auto& reader) { return reader.IsAtEnd(); });
  }
  char32_t Current() const
  {
    return WithReader([](auto& reader) { return reader.GetCurrent(); });
  }
  char32_t Previous() const
  {
    return WithReader([](auto& reader) { return reader.GetPrevious(); });
  }
  // The character after the current one; from the bytes ahead where they
  // hold it as ASCII.
  char32_t Peek() const
  {
    const std::string_view ahead = BytesAhead();
    if (ahead.size() >= 2 && static_cast<unsigned char>(ahead[1]) < 0x80)
      return static_cast<unsigned char>(ahead[1]);
    return WithReader([](auto& reader) { return reader.Peek(); });
  }
  int Line() const
  {
    return WithReader([](auto& reader) { return reader.GetLine(); });
  }
  int Column() const
  {
    return WithReader([](auto& reader) { return reader.GetColumn(); });
  }
  void Advance()
  {
    WithReader([](auto& reader) { reader.Read(); });
  }
  std::string_view BytesAhead() const
  {
    return WithReader([](auto& reader) { return reader.GetBytesAhead(); });
  }
  void SkipASCII(std::size_t count)
  {
    WithReader([count](auto& reader) { reader.SkipASCII(count); });
  }
  void Append(char32_t c)
  {
    if (c < 0x80)
      FStringBuilder.push_back(static_cast<char>(c));
    else
      AppendNonASCII(c);
  }
  void AppendNonASCII(char32_t c);
  // Appends the ASCII characters ahead for which take(byte) holds (never a
  // line break or NUL) and moves past them; false when there were none.
  template <class TTake>
  bool TakeASCIIRun(TTake take)
  {
    const std::string_view ahead = BytesAhead();
    const std::size_t count = CountASCIIRun(ahead, take);
    if (count == 0)
      return false;
    FStringBuilder.append(ahead.data(), count);
    SkipASCII(count);
    return true;
  }
  // Moves past the blanks (" ") ahead at once, at most limit of them; how
  // many there were. Zero also where the reader does not hold its bytes: the
  // caller goes on one character at a time.
  int SkipSpaceRun(int limit = std::numeric_limits<int>::max())
  {
    const std::size_t count = std::min(CountASCIIRun(BytesAhead(), [](unsigned char byte) { return byte == ' '; }),
                                       static_cast<std::size_t>(limit));
    SkipASCII(count);
    return static_cast<int>(count);
  }
  template <class TTake>
  static std::size_t CountASCIIRun(std::string_view ahead, TTake take)
  {
    std::size_t count = 0;
    while (count < ahead.size() && take(static_cast<unsigned char>(ahead[count])))
      ++count;
    return count;
  }

  // Reads the next token into token, reusing its strings, and notes what
  // later tokens of the line need to know.
  void ReadToken(TYAMLToken& token);
  void ReadTokenText(TYAMLToken& token);
  void NoteToken(TYAMLToken& token);
  int SkipWhitespaceAndCalculateIndent(bool& blankLine);
  // Moves past blanks (" " and tabs); most tokens have none before them.
  void SkipWhitespace()
  {
    if (IsWhitespace(Current()))
      SkipWhitespaceRun();
  }
  // Moves past the blanks starting at the current character.
  void SkipWhitespaceRun();
  // Moves past at most limit blanks (" "); how many there were.
  int SkipSpaces(int limit);
  // Skips blanks; the column of the first tab among them, or 0.
  int SkipWhitespaceFindingTab();
  [[noreturn]] static void RaiseTabIndent(int line, int column);
  // Refuses a "-" or "?" item or a ":" starting a block collection on a line
  // where a tab separates it from the item marker before it.
  void CheckNoTabBeforeCompactCollection() const;
  void ReadComment(TYAMLToken& token);
  void ReadDirective(TYAMLToken& token);
  void ReadDoubleQuotedString(TYAMLToken& token);
  void ReadSingleQuotedString(TYAMLToken& token);
  void SkipEscapedLineBreak();
  // At the start of a line inside a quoted scalar: refuses a document
  // marker and a line not indented beyond the enclosing block.
  void CheckQuotedLineStart() const;
  char32_t ReadHexEscape(int digits, std::string_view message);
  void ReadPlainScalar(TYAMLToken& token);
  // Reads the text of a plain scalar up to the end of its line (or where it
  // stops earlier); true when it ended at a line break.
  bool ReadPlainLine(bool inFlow);
  // How many of the bytes ahead surely belong to the plain scalar being
  // read: ordinary characters, blanks, and ":" or "#" that do not end it.
  // Stops before a byte that may end it or is not ASCII; afterBlank tells
  // whether the last byte taken was a blank.
  std::size_t PlainRunLength(std::string_view ahead, bool inFlow, bool& afterBlank) const;
  // Takes the more-indented lines that continue a plain scalar, folded.
  void ReadPlainContinuation(bool inFlow);
  // With ahead the bytes from the line break after a plain scalar's line:
  // true when they show at once that the next line does not continue it
  // (too little indentation, a comment, a flow indicator, the end); false
  // when the characters must be stepped through to tell.
  static bool NextLineEndsPlain(std::string_view ahead, int parent, bool inFlow);
  // How many of the bytes ahead make up the whole plain scalar starting
  // here, trailing blanks included; 0 when the scalar must be read
  // character by character (JSON, a character that is not ASCII, a control
  // character, a line that may continue it).
  std::size_t PlainScalarInBytes(std::string_view ahead, bool inFlow) const;
  // Sets text as the token's value. The parser moves values on into the
  // document, so a text longer than the room the value has gets a buffer of
  // its own size, not one grown to twice the last.
  static void SetValue(TYAMLToken& token, std::string_view text);
  // Sets text as a plain scalar's value, dropping the underscores of a number.
  static void SetPlainText(TYAMLToken& token, std::string_view text);
  // The indentation of the block node a scalar starting here belongs to;
  // -1 at document level.
  int ParentIndent() const;
  // "---" or "..." at the start of a line, followed by a blank or the end.
  bool AtDocumentMarker() const;
  void CheckJSONNumber(const TYAMLToken& token) const;
  void ReadAnchorOrAlias(TYAMLToken& token);
  void ReadTag(TYAMLToken& token);
  void ReadBlockScalar(TYAMLToken& token, bool folded);
  void ReadIdentifier();
  // Appends the characters up to the line break to the builder.
  void AppendRestOfLine();

  void PushIndentLevel(int value);
  int PopIndentLevel();
  int CurrentIndentLevel() const { return FIndentStack.empty() ? 0 : FIndentStack.back(); }
  static bool IsWhitespace(char32_t c) { return c == ' ' || c == '\t'; }

  std::shared_ptr<IInputReader> FReaderRef;
  IInputReader* FReader;
  // The same reader when it reads a string, else empty.
  TStringInputReader* FStringReader;
  IYAMLParserOptionsPtr FOptions;
  bool FJSONMode;
  std::vector<int> FIndentStack;
  int FSequenceItemIndent = -1;
  // The column of a tab right after a "-" or "?" item marker on the current
  // line, or 0: a collection cannot start after it, as the tab would count
  // as indentation.
  int FItemTabColumn = 0;
  // Open "[" and "{"; inside them indentation means nothing and the flow
  // indicators end plain scalars.
  int FFlowDepth = 0;
  // The indentation of the block holding the outermost open flow collection.
  int FFlowParentIndent = -1;
  // Whether a content token was read on the current line, and the 0-based
  // column of the last scalar or alias read on it (the key of a ":").
  bool FLineHasContent = false;
  int FLastScalarColumn = 0;
  int FLineKeyColumn = -1;
  // A ":" of a block mapping was read on the current line: a plain scalar
  // after it runs on over ": " ("title: Note: x" gives "Note: x").
  bool FInValueContext = false;
  // The last token ended with a quote or a closing bracket: a ":" right
  // after it is a value indicator even without a blank behind it.
  bool FAfterJSONLikeNode = false;
  TYAMLTokenKind FPreviousKind = TYAMLTokenKind::tkNewLine;
  std::string FStringBuilder;
  // The current token and the one peeked at take turns in two slots.
  TYAMLToken FTokens[2];
  std::size_t FCurrentSlot = 0;
  bool FHasPeekedToken = false;
};

} // namespace Kavlo::YAML
