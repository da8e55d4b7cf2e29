/*
 * Builds YAML documents from the lexer's tokens by recursive descent, with one current token and
 * at times a look at the kind of the next. Parse reads one document and ParseAll a whole stream;
 * both run the descent inside ParseGuarded, which makes the parser's node store current.
 * ParseValue collects anchors and tags and ParseContent picks the method for the token found.
 * Block structure is decided by comparing token columns with FBlockIndent, while FFlowLevel tells
 * whether brackets or braces are open. Anchors become known once their node is complete, and
 * aliases return that same node.
 */
#include "YAML/Kavlo.YAML.Parser.h"

#include "Platform/Kavlo.Platform.Text.h"
#include "YAML/Kavlo.YAML.Classes.Document.h"
#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.JSONReader.h"
#include "YAML/Kavlo.YAML.NodeArena.h"
#include "YAML/Kavlo.YAML.ScalarTyping.h"
#include "YAML/Kavlo.YAML.TagInfo.h"

#include <algorithm>
#include <new>
#include <utility>

namespace Kavlo::YAML {

namespace {

using Platform::Quoted;
using Platform::Trim;

using TK = TYAMLTokenKind;

// The tag of a node written without one.
const std::string NoTag;

// Items of a %TAG line: split at blanks, double-quoted items allowed.
std::vector<std::string> SplitDirectiveArgs(std::string_view args)
{
  // A quoted item keeps its blanks and loses its quotes: !e! "a b" gives the items !e! and a b. An
  // unclosed quote runs to the end of the text, and "" gives an empty item.
  std::vector<std::string> items;
  std::size_t i = 0;
  while (i < args.size()) {
    while (i < args.size() && (args[i] == ' ' || args[i] == '\t'))
      ++i;
    if (i >= args.size())
      break;
    std::string item;
    if (args[i] == '"') {
      for (++i; i < args.size() && args[i] != '"'; ++i)
        item += args[i];
      ++i;
    } else {
      for (; i < args.size() && args[i] != ' ' && args[i] != '\t'; ++i)
        item += args[i];
    }
    items.push_back(std::move(item));
  }
  return items;
}

bool IsSetTag(std::string_view tag)
{
  return tag.size() == 5 && SameTextIgnoringCase(tag, "!!set");
}

bool ParseInt(std::string_view text, int& value)
{
  // Nine digits at most, since 999999999 still fits a 32-bit int and the loop below then needs no
  // overflow check. A sign is refused as no digit.
  if (text.empty() || text.size() > 9)
    return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

// Restores a saved value when the scope ends.
class TRestore
{
public:
  // The destructor also runs when a parse error unwinds the stack, so nested collections put back
  // indent, flow level and value line in reverse order on both ways out.
  TRestore(int& field, int value) : FField(field), FSaved(field) { field = value; }
  ~TRestore() { FField = FSaved; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

private:
  int& FField;
  int FSaved;
};

} // namespace

// Limits how deeply ParseValue may recurse, so that deeply nested input ends in a parse error
// rather than in an exhausted stack. Its lifetime is one ParseValue call.
struct TNestingGuard
{
  explicit TNestingGuard(TYAMLParser& parser) : Parser(parser)
  {
    if (++Parser.FDepth > TYAMLParser::MaxNestingDepth) {
      // A constructor that throws gets no destructor call, so the count is taken back by hand
      // before raising.
      --Parser.FDepth;
      Parser.RaiseParseError("Maximum nesting depth exceeded");
    }
  }
  ~TNestingGuard() { --Parser.FDepth; }

  TYAMLParser& Parser;
};

// Buffers shared by the nested collections and used like stacks. A collection notes the size at
// its start as first, adds its own items above that mark and takes only those away, so what an
// enclosing collection has gathered stays untouched below. HasKey starts at first for the same
// reason: an outer mapping may hold the same key.
struct TYAMLParser::TGathered
{
  std::vector<TYAMLMember> Items;
  std::vector<TYAMLMapping::TEntry> Entries;

  // True when a key gathered from first on is key.
  bool HasKey(std::size_t first, std::string_view key) const
  {
    return std::any_of(Entries.begin() + static_cast<std::ptrdiff_t>(first), Entries.end(),
                       [key](const TYAMLMapping::TEntry& entry) { return entry.Key == key; });
  }
};

// Null options stand for a default TYAMLParserOptions. The JSON mode and the duplicate key
// behavior are read from FOptions, so it has to be initialized before them. The body loads the
// first token, which the parsing methods expect to find in FCurrentToken.
TYAMLParser::TYAMLParser(TYAMLLexer& lexer, IYAMLParserOptionsPtr options, std::string_view text)
  : FLexer(lexer),
    FText(text),
    FArena(TYAMLNodeArena::Create()),
    FGathered(std::make_unique<TGathered>()),
    FOptions(options ? std::move(options) : std::make_shared<TYAMLParserOptions>()),
    FJSONMode(FOptions->GetJSONMode()),
    FDuplicateKeyBehavior(FOptions->GetDuplicateKeyBehavior())
{
  InitializeDirectiveDefaults();
  FCurrentToken = &FLexer.Next();
}

// Defined here, where TGathered is a complete type, because destroying FGathered needs its full
// definition.
TYAMLParser::~TYAMLParser() = default;

// Gives up the creator's reference instead of deleting the store: nodes that outlive the parser
// keep it alive, and the last piece released frees it.
void TYAMLParser::TArenaRelease::operator()(TYAMLNodeArena* arena) const noexcept
{
  arena->Release();
}

// An untagged scalar stays a type and a text inside the member, without a node of its own; asking
// the member for its Node is what calls for one. A tag needs a node at once, and that takes a
// current store, so calls belong inside ParseGuarded.
TYAMLMember TYAMLParser::MakeScalar(TYAMLValue* parent, TYAMLValueType valueType, std::string text,
                                    const std::string& tag)
{
  if (tag.empty())
    return TYAMLMember(valueType, std::move(text));
  return MakeArenaNode<TYAMLValue>(parent, valueType, std::move(text), tag);
}

// The position reported is that of the current token, so a caller that wants to blame a token has
// to raise before moving past it.
void TYAMLParser::RaiseParseError(std::string_view message) const
{
  throw EYAMLParseException(message, FCurrentToken->Line, FCurrentToken->Column);
}

void TYAMLParser::NextToken()
{
  // Read before the lexer moves on, as TakeSameLineComment compares a comment's line with that of
  // the token just left.
  FPreviousTokenLine = FCurrentToken->Line;
  FCurrentToken = &FLexer.Next();
}

void TYAMLParser::ExpectToken(TYAMLTokenKind kind)
{
  if (!At(kind))
    RaiseParseError("Expected " + std::string(TokenKindName(kind)) + " but got " +
                    std::string(TokenKindName(FCurrentToken->TokenKind)));
  NextToken();
}

bool TYAMLParser::AtScalarKey()
{
  // Leaves out aliases, unlike AtKeyStart; it serves the JSON check for pairs inside arrays.
  return (At(TK::tkValue) || At(TK::tkQuotedString)) && FLexer.PeekTokenKind() == TK::tkColon;
}

void TYAMLParser::SkipNewlines()
{
  // Stops at an indent token, which SkipNewlinesAndIndent steps over. Comments are not dropped but
  // queued for the next collection.
  while (At(TK::tkNewLine) || At(TK::tkComment)) {
    if (At(TK::tkComment))
      ProcessComment();
    else
      NextToken();
  }
}

void TYAMLParser::SkipNewlinesAndIndent()
{
  SkipNewlines();
  if (At(TK::tkIndent))
    NextToken();
  SkipNewlines();
}

// Directives

void TYAMLParser::InitializeDirectiveDefaults()
{
  // Starts a document with version 1.2 and the handles "!" and "!!". The directive's constructor
  // takes the prefix first and the handle second. Under the default "!" prefix, ResolveTag gives
  // "!x" back unchanged.
  FYAMLVersion = TYAMLVersionDirective::YAML_1_2();
  FHasYAMLDirective = false;
  FTagDirectives.clear();
  FTagDirectives.push_back(std::make_shared<TYAMLTagDirective>("!", "!"));
  FTagDirectives.push_back(std::make_shared<TYAMLTagDirective>(std::string(StandardTagPrefix), "!!"));
}

void TYAMLParser::ProcessDirective(const std::string& text)
{
  // Drops the leading character of the directive line. A "#" opens a comment only after a blank,
  // so "TAG !e! a#b # note" keeps "a#b" and loses "# note". Names other than YAML and TAG are
  // ignored.
  std::string_view line = std::string_view(text).substr(text.empty() ? 0 : 1);
  for (std::size_t hash = line.find('#'); hash != std::string_view::npos; hash = line.find('#', hash + 1)) {
    if (hash > 0 && (line[hash - 1] == ' ' || line[hash - 1] == '\t')) {
      line = Trim(line.substr(0, hash));
      break;
    }
  }
  const std::size_t space = line.find(' ');
  const std::string_view name = line.substr(0, space);
  const std::string_view args = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space + 1));
  if (SameTextIgnoringCase(name, "YAML"))
    ParseYAMLDirective(args);
  else if (SameTextIgnoringCase(name, "TAG"))
    ParseTAGDirective(args);
}

void TYAMLParser::ParseYAMLDirective(std::string_view args)
{
  if (FHasYAMLDirective)
    RaiseParseError("Multiple YAML directives are not allowed in the same document");
  const std::size_t dot = args.find('.');
  if (dot == std::string_view::npos)
    RaiseParseError("Invalid YAML directive format, expected \"major.minor\"");
  int major = 0;
  int minor = 0;
  // ParseInt takes digits only, so "1.2.3" is refused here: its minor part would be "2.3".
  if (!ParseInt(args.substr(0, dot), major) || !ParseInt(args.substr(dot + 1), minor))
    RaiseParseError("Invalid YAML version numbers");
  auto version = std::make_shared<TYAMLVersionDirective>(major, minor);
  if (major > 1)
    RaiseParseError("Unsupported YAML version " + version->ToString() + " - major version " + std::to_string(major) +
                    " not supported");
  // A minor version above 2 under major 1 skips the compatibility test and is accepted; the
  // document then carries the version as written.
  if (!(major == 1 && minor > 2) && !version->IsCompatible(TYAMLVersionDirective::YAML_1_2()))
    RaiseParseError("Incompatible YAML version " + version->ToString());
  FYAMLVersion = version;
  FHasYAMLDirective = true;
}

void TYAMLParser::ParseTAGDirective(std::string_view args)
{
  if (args.empty())
    RaiseParseError("TAG directive requires handle and prefix");
  const std::vector<std::string> items = SplitDirectiveArgs(args);
  if (items.size() < 2)
    RaiseParseError("TAG directive requires both handle and prefix");
  const std::string& handle = items[0];
  const std::string& prefix = items[1];
  if (handle.empty() || handle.front() != '!')
    RaiseParseError("TAG handle must start with \"!\"");
  if (handle.size() > 1 && handle.back() != '!')
    RaiseParseError("Named TAG handle must end with \"!\"");
  // A handle declared again replaces its entry, the two default ones included, so a handle stands
  // in the list once and ResolveTag finds the latest prefix.
  for (IYAMLTagDirectivePtr& directive : FTagDirectives) {
    if (directive->GetHandle() == handle) {
      directive = std::make_shared<TYAMLTagDirective>(prefix, handle);
      return;
    }
  }
  FTagDirectives.push_back(std::make_shared<TYAMLTagDirective>(prefix, handle));
}

std::string TYAMLParser::ResolveTag(const std::string& text) const
{
  // Only a tag under the primary handle ("!x") takes a prefix: one under the
  // secondary ("!!x") or a named handle ("!e!x"), or a verbatim tag ("!<x>"),
  // stays as written.
  if (!text.starts_with('!') || text.starts_with("!<") || text.find('!', 1) != std::string::npos)
    return text;
  // With the prefix "tag:x:" set for "!", the tag "!a" becomes "tag:x:a". A lone "!" stays "!"
  // under the default prefix, which ParseScalar relies on to read a plain scalar as a string.
  for (const IYAMLTagDirectivePtr& directive : FTagDirectives)
    if (directive->GetHandle() == "!")
      return directive->GetPrefix() + text.substr(1);
  return text;
}

// Documents

IYAMLDocumentPtr TYAMLParser::MakeDocument(IYAMLValuePtr root) const
{
  return std::make_shared<TYAMLDocument>(std::move(root), FYAMLVersion, &FTagDirectives);
}

// Runs a parse with this parser's store current on the thread and turns other failures into parse
// errors at the current token. Running out of memory is passed on as it is; its handler has to
// stand before the one for std::exception, which would otherwise catch it and report a parsing
// error.
IYAMLDocumentPtr TYAMLParser::ParseGuarded(const std::function<IYAMLDocumentPtr()>& parse)
{
  const TYAMLNodeArena::TScope nodeStore(FArena.get());
  try {
    return parse();
  } catch (const EYAMLParseException&) {
    throw;
  } catch (const Exception& error) {
    // A value the document model refused (such as "!!int abc"), at the token after it.
    RaiseParseError(error.Message());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    RaiseParseError("Unexpected parsing error");
  }
}

IYAMLValuePtr TYAMLParser::ReadJSONText()
{
  // Taking the text out makes this a single attempt: a later call finds it empty and goes on with
  // the tokens. A null result, whether from a skipped or an abandoned attempt, sends Parse down
  // the general path.
  const std::string_view text = std::exchange(FText, std::string_view());
  if (!FJSONMode || text.empty())
    return nullptr;
  IYAMLValuePtr root = TYAMLJSONReader(text, FArena.get(), FDuplicateKeyBehavior).Read();
  // The nodes of an attempt given up are gone, but not their room: the
  // general path starts a new store.
  if (!root)
    FArena.reset(TYAMLNodeArena::Create());
  return root;
}

IYAMLDocumentPtr TYAMLParser::Parse()
{
  if (IYAMLValuePtr root = ReadJSONText())
    return MakeDocument(std::move(root));
  return ParseGuarded([this] {
    InitializeDirectiveDefaults();
    while (At(TK::tkNewLine) || At(TK::tkDirective)) {
      if (At(TK::tkDirective))
        ProcessDirective(FCurrentToken->Value);
      NextToken();
    }
    IYAMLValuePtr root = At(TK::tkEOF) ? TYAMLValue::CreateNull() : ParseDocument();
    // ParseDocument has already checked for text directly after the root and stepped over a "...".
    // This check refuses content that follows the "..." without a "---". A "---" is accepted, and
    // the document it opens is left unread.
    if (!At(TK::tkDocStart))
      CheckDocumentEnd();
    return MakeDocument(std::move(root));
  });
}

IYAMLValuePtr TYAMLParser::ParseDocument()
{
  while (At(TK::tkDirective) || At(TK::tkNewLine) || At(TK::tkComment)) {
    if (At(TK::tkDirective)) {
      ProcessDirective(FCurrentToken->Value);
      NextToken();
    } else if (At(TK::tkComment)) {
      ProcessComment();
    } else {
      NextToken();
    }
  }
  // Stays 0 without a "---"; otherwise ParseRoot bars block collections from that line, so "--- a:
  // 1" is an error while "--- [1]" is not.
  int startLine = 0;
  if (At(TK::tkDocStart)) {
    startLine = FCurrentToken->Line;
    NextToken();
  }
  SkipNewlines();
  IYAMLValuePtr root = ParseRoot(startLine);
  // One document is read whole: text after its root is refused, not dropped.
  CheckDocumentEnd();
  StepOverDocumentEnd();
  return root;
}

IYAMLValuePtr TYAMLParser::ParseRoot(int startLine)
{
  // A block collection cannot start on the line of "---".
  const TRestore valueLine(FValueLine, startLine);
  // Asking for the Node gives a root scalar held only as text a node, since a document takes its
  // root as one.
  return ParseValue(nullptr, NoTag).Node(nullptr);
}

void TYAMLParser::StepOverDocumentEnd()
{
  if (!At(TK::tkDocEnd))
    return;
  // Only a line end, a comment or the end of input may follow "..." on its line.
  NextToken();
  if (!At(TK::tkNewLine) && !At(TK::tkComment) && !At(TK::tkEOF))
    RaiseParseError("Unexpected " + std::string(TokenKindName(FCurrentToken->TokenKind)) + " after \"...\"");
}

void TYAMLParser::CheckDocumentEnd()
{
  SkipNewlines();
  if (!AtDocumentBoundary())
    RaiseParseError("Unexpected " + std::string(TokenKindName(FCurrentToken->TokenKind)) +
                    " after the end of the document's root node");
}

// Reads the stream document by document. Anchors, measured sizes, the alias budget and the
// directives start afresh after each stored document, so none of them reaches the next one. A
// failure anywhere ends the whole call with an error that carries the document's number.
std::vector<IYAMLDocumentPtr> TYAMLParser::ParseAll()
{
  std::vector<IYAMLDocumentPtr> documents;
  const auto skipBlankTokens = [this] {
    while (At(TK::tkNewLine) || At(TK::tkComment)) {
      if (At(TK::tkComment))
        ProcessComment();
      else
        NextToken();
    }
  };
  skipBlankTokens();
  while (!At(TK::tkEOF)) {
    try {
      if (!documents.empty()) {
        // The sizes are keyed by node address and have to go together with the anchors that keep
        // those nodes alive; otherwise a new node at a reused address could be given an old size.
        FAnchorMap.clear();
        FExpandedSizes.clear();
        FAliasExpansion = 0;
        InitializeDirectiveDefaults();
      }
      skipBlankTokens();
      while (At(TK::tkDirective)) {
        ProcessDirective(FCurrentToken->Value);
        NextToken();
        skipBlankTokens();
      }
      if (At(TK::tkEOF))
        break;
      bool explicitStart = false;
      int startLine = 0;
      if (At(TK::tkDocStart)) {
        explicitStart = true;
        startLine = FCurrentToken->Line;
        NextToken();
        skipBlankTokens();
      }
      // A "---" with no content before the next marker still makes a document: "---", "---", "a"
      // on three lines gives a null document and then "a". A lone "..." makes none and is just
      // stepped over.
      if (!At(TK::tkDocStart) && !At(TK::tkDocEnd) && !At(TK::tkEOF)) {
        documents.push_back(ParseGuarded([this, startLine] {
          // CheckAfterRootFlow sets this when a flow collection without a parent closes properly,
          // so it has to be cleared before each root.
          FRootWasFlow = false;
          IYAMLValuePtr root = ParseRoot(startLine);
          SkipNewlines();
          // After a flow root, a flow collection opening a line, indented
          // or not, starts a further document (JSON lines); other text
          // stays an error.
          const bool indented = At(TK::tkIndent);
          const TK opening = indented ? FLexer.PeekTokenKind() : FCurrentToken->TokenKind;
          // For {"a":1} and {"b":2} on two lines, the first root was flow and the second brace is
          // first on its line, so the end check is skipped and the next round of the loop reads
          // the second mapping.
          if (!FRootWasFlow || !(indented || FCurrentToken->FirstOnLine) ||
              !(opening == TK::tkLBracket || opening == TK::tkLBrace))
            CheckDocumentEnd();
          return MakeDocument(std::move(root));
        }));
      } else if (explicitStart) {
        documents.push_back(MakeDocument(TYAMLValue::CreateNull()));
        if (At(TK::tkEOF))
          break;
      }
      StepOverDocumentEnd();
    } catch (const EYAMLParseException& error) {
      // The new error states the position once.
      std::string_view message = error.Message();
      // This has to match the wording that EYAMLParseException adds to its message. If the two
      // differ, nothing is cut off and the position appears twice.
      const std::string position =
        " at line " + std::to_string(error.Line()) + ", column " + std::to_string(error.Column());
      if (message.ends_with(position))
        message.remove_suffix(position.size());
      throw EYAMLParseException("Error in document " + std::to_string(documents.size() + 1) + ": " +
                                  std::string(message),
                                error.Line(), error.Column());
    }
  }
  // Empty input, or input with nothing but comments, still gives one document, with a null root.
  if (documents.empty())
    documents.push_back(std::make_shared<TYAMLDocument>(TYAMLValue::CreateNull(), nullptr, nullptr));
  return documents;
}

// Values

TYAMLParser::TNodeProperties TYAMLParser::ReadProperties()
{
  TNodeProperties properties;
  // Zero-based column of the first anchor or tag. For the first key of a block mapping,
  // ParseMapping takes it as the column its keys line up at.
  properties.Column = FCurrentToken->Column - 1;
  bool hasTag = false;
  while (At(TK::tkAnchor) || At(TK::tkTag)) {
    if (At(TK::tkAnchor)) {
      if (!properties.Anchor.empty())
        RaiseParseError("A node can have only one anchor");
      properties.Anchor = std::move(FCurrentToken->Value);
    } else {
      // Tracked apart from Tag, because a tag may resolve to an empty string and a second one
      // would then go unnoticed.
      if (hasTag)
        RaiseParseError("A node can have only one tag");
      properties.Tag = ResolveTag(FCurrentToken->Value);
      hasTag = true;
    }
    NextToken();
  }
  return properties;
}

bool TYAMLParser::AtKeyStart()
{
  return (At(TK::tkValue) || At(TK::tkQuotedString) || At(TK::tkAlias)) && FLexer.PeekTokenKind() == TK::tkColon;
}

// Reads one node with its anchor and tag. Line ends, indents and comments before it are skipped,
// and a node without properties goes straight to ParseContent. The tag passed in applies only when
// the node has none of its own. An anchor is registered after its node has been read, so an alias
// inside a collection cannot refer to that collection.
TYAMLMember TYAMLParser::ParseValue(TYAMLValue* parent, const std::string& tag)
{
  const TNestingGuard guard(*this);
  while (At(TK::tkNewLine) || At(TK::tkIndent) || At(TK::tkComment)) {
    if (At(TK::tkComment))
      ProcessComment();
    else
      NextToken();
  }
  if (!At(TK::tkAnchor) && !At(TK::tkTag))
    return ParseContent(parent, tag);

  TNodeProperties properties;
  bool crossedLine = false;
  // Properties may stand on the line before their node; those on the line
  // of a key belong to the key.
  for (;;) {
    const int propertiesLine = FCurrentToken->Line;
    // Properties of the current line are kept apart from those of earlier lines until it is clear
    // whose they are. With "&m" on one line and "&k a: 1" on the next, k goes to the key and m to
    // the whole mapping.
    TNodeProperties more = ReadProperties();
    const bool lineEnds = At(TK::tkNewLine) || At(TK::tkComment);
    if (!lineEnds && FFlowLevel > 0 && (AtKeyStart() || At(TK::tkColon)) && parent && parent->IsSequence()) {
      IYAMLValuePtr pair = ParseFlowPair(parent, properties.Tag.empty() ? tag : properties.Tag, more);
      if (!properties.Anchor.empty())
        RegisterAnchor(properties.Anchor, pair);
      return pair;
    }
    if (!lineEnds && FFlowLevel == 0 && (AtKeyStart() || At(TK::tkColon))) {
      // Refuses "x: &a b: 1", where the properties share a line with the colon of the outer key.
      if (propertiesLine == FValueLine)
        RaiseParseError("A block mapping cannot start on this line");
      IYAMLValuePtr mapping = ParseMapping(parent, properties.Tag.empty() ? tag : properties.Tag, &more);
      if (!properties.Anchor.empty())
        RegisterAnchor(properties.Anchor, mapping);
      return mapping;
    }
    // Without a key on the line, both sets belong to the same node, so "&a" on one line and "&b x"
    // on the next is an error, while an anchor and a tag on separate lines combine.
    if ((!properties.Anchor.empty() && !more.Anchor.empty()) || (!properties.Tag.empty() && !more.Tag.empty()))
      RaiseParseError("A node can have only one anchor and one tag");
    if (properties.Anchor.empty())
      properties.Anchor = more.Anchor;
    if (properties.Tag.empty())
      properties.Tag = more.Tag;
    if (!lineEnds && (At(TK::tkAlias) || At(TK::tkSequenceItem)))
      RaiseParseError(At(TK::tkAlias) ? "An alias cannot have an anchor or a tag"
                                      : "A block sequence cannot start on the line of its properties");
    crossedLine = crossedLine || lineEnds;
    SkipNewlinesAndIndent();
    if (!At(TK::tkAnchor) && !At(TK::tkTag))
      break;
    // Properties on a later line that are not deeper than the enclosing block belong to its next
    // entry. With "a: &x" followed by "&y b: 1", y is the anchor of key b and the value of a is
    // empty.
    if (crossedLine && FCurrentToken->Column - 1 <= FBlockIndent)
      break;
  }
  const std::string& nodeTag = properties.Tag.empty() ? tag : properties.Tag;
  const int column = FCurrentToken->Column - 1;
  // Decides whether the properties stand alone on a null node: nothing but a separator, a closing
  // bracket or the end follows, or the next line is no deeper than the block. The exception is a
  // "-" in the column of the parent mapping's keys, which is still that key's value, as in "a: !t"
  // followed by "- 1".
  const bool empty = AtDocumentBoundary() || At(TK::tkComma) || At(TK::tkRBracket) || At(TK::tkRBrace) ||
    (crossedLine && column <= FBlockIndent &&
     !(column == FBlockIndent && At(TK::tkSequenceItem) && parent && parent->IsMapping()));
  if (!empty && At(TK::tkAlias) && !AtKeyStart())
    RaiseParseError("An alias cannot have an anchor or a tag");
  TYAMLMember value =
    empty ? MakeScalar(parent, TYAMLValueType::vtNull, std::string(), nodeTag) : ParseContent(parent, nodeTag);
  // The set replaces the mapping before the anchor is registered, so aliases see the set.
  if (IsSetTag(nodeTag))
    value = MakeSet(value.Node(parent), parent, nodeTag);
  if (!properties.Anchor.empty())
    RegisterAnchor(properties.Anchor, value.Node(parent));
  return value;
}

// Picks the parse method from the current token, without consuming it. A scalar or alias followed
// by a colon is a key: outside brackets it opens a block mapping, and directly inside a flow
// sequence it opens a pair of its own. Inside a flow mapping it is read as a plain value, and the
// caller then refuses the extra colon.
TYAMLMember TYAMLParser::ParseContent(TYAMLValue* parent, const std::string& tag)
{
  if (FCurrentToken->Line == FValueLine && (At(TK::tkSequenceItem) || AtKeyStart() || At(TK::tkColon)))
    RaiseParseError(At(TK::tkSequenceItem) ? "A block sequence cannot start on this line"
                                           : "A block mapping cannot start on this line");
  switch (FCurrentToken->TokenKind) {
  case TK::tkColon:
    if (FFlowLevel == 0)
      return ParseMapping(parent, tag);
    if (!parent || !parent->IsSequence())
      RaiseParseError("Expected key in flow mapping");
    return ParseFlowPair(parent, tag, TNodeProperties());
  // A document that ends where a value was due, as after a lone "---", has a null there.
  case TK::tkEOF:
  case TK::tkDocStart:
  case TK::tkDocEnd:
    return MakeScalar(parent, TYAMLValueType::vtNull, std::string(), tag);
  case TK::tkValue:
  case TK::tkQuotedString:
  case TK::tkAlias:
    if (FLexer.PeekTokenKind() == TK::tkColon && FFlowLevel == 0)
      return ParseMapping(parent, tag);
    if (FLexer.PeekTokenKind() == TK::tkColon && parent && parent->IsSequence())
      return ParseFlowPair(parent, tag, TNodeProperties());
    return At(TK::tkAlias) ? ParseAlias() : ParseScalar(parent, tag);
  case TK::tkSequenceItem:
    return ParseSequence(parent, tag, false);
  case TK::tkLBracket:
    return ParseFlowSequence(parent, tag);
  case TK::tkRBracket:
    RaiseParseError("Unexpected closing bracket \"]\" - no matching opening bracket");
  case TK::tkLBrace:
    return ParseFlowMapping(parent, tag);
  case TK::tkRBrace:
    RaiseParseError("Unexpected closing brace \"}\" - no matching opening brace");
  case TK::tkLiteral:
  case TK::tkFolded:
    return ParseScalar(parent, tag);
  case TK::tkAnchor:
  case TK::tkTag:
    return ParseValue(parent, tag);
  case TK::tkSetItem:
    return ParseMappingOrSet(parent, tag);
  default:
    RaiseParseError("Unexpected token in value context : " + std::string(TokenKindName(FCurrentToken->TokenKind)));
  }
}

void TYAMLParser::CheckPlainScalar(const std::string& text, TYAMLValueType valueType) const
{
  // Text recognized as a number, a boolean or null has passed the typing rules already; only what
  // was left as a string needs the checks below.
  if (valueType != TYAMLValueType::vtString)
    return;
  if (FJSONMode) {
    if (TYAMLScalarTyping::HasRadixPrefix(text))
      RaiseParseError("Invalid number format in JSON: " + Quoted(text) +
                      ". JSON does not support hex, octal, or binary number literals.");
    bool literal = text.empty();
    for (const char* word : {"yes", "no", "on", "off", "truth", "false", "True", "False", "~"})
      literal = literal || SameTextIgnoringCase(text, word);
    if (literal)
      RaiseParseError("Invalid literal value in JSON: " + Quoted(text) +
                      ". JSON only supports true, false, null, numbers, and quoted strings.");
  }
  if (!text.empty() && text.front() == '@')
    RaiseParseError("Invalid characters in unquoted string: " + Quoted(text));
  if (TYAMLScalarTyping::HasTooManySpecialChars(text))
    RaiseParseError("Invalid characters in unquoted string: " + Quoted(text));
}

TYAMLMember TYAMLParser::ParseScalar(TYAMLValue* parent, const std::string& tag)
{
  if (!At(TK::tkValue) && !At(TK::tkQuotedString) && !At(TK::tkLiteral) && !At(TK::tkFolded))
    RaiseParseError("Expected scalar value");
  // The lexer reads a plain scalar whole, blanks included.
  const bool plain = At(TK::tkValue);
  // Moves the text out of the token, so nothing may read the token's value after this.
  std::string text = std::move(FCurrentToken->Value);
  NextToken();
  // Quoted, literal and folded scalars keep this type whatever they look like: "12" in quotes is
  // text, while a plain 12 is typed below.
  TYAMLValueType valueType = TYAMLValueType::vtString;
  // The non-specific tag "!" makes a plain scalar a string.
  if (plain && tag != "!")
    valueType = TYAMLScalarTyping::IsScalarValue(text, FJSONMode);
  if (plain)
    CheckPlainScalar(text, valueType);
  TYAMLMember value = MakeScalar(parent, valueType, std::move(text), tag);
  // Only a comment makes a scalar held as text need its node.
  if (std::string comment = TakeSameLineComment(); !comment.empty())
    value.Node(parent)->SetComment(comment);
  return value;
}

// Reads a block mapping up to a line left of its keys, the end of the document or a token that
// cannot start a key. The firstKey argument carries properties ParseValue has already read for the
// first key, and is null when there are none. Entries pile up in the shared buffer and are handed
// to the mapping in batches.
IYAMLValuePtr TYAMLParser::ParseMapping(TYAMLValue* parent, const std::string& tag, const TNodeProperties* firstKey)
{
  auto mapping = MakeArenaNode<TYAMLMapping>(parent, tag);
  TYAMLValue* const self = mapping.get();
  AssignPendingCommentsToCollection(*mapping, parent);
  std::vector<TYAMLMapping::TEntry>& gathered = FGathered->Entries;
  // Nested mappings use the same buffer while a value is being read. They remove what they add, so
  // the entries above this mark are again this mapping's own when control returns.
  const std::size_t first = gathered.size();
  // Repeated keys were refused or are overwritten in their order.
  const auto take = [&mapping](std::span<TYAMLMapping::TEntry> entries) { mapping->StoreEntries(entries, true); };
  // Keys line up at the column where the first key (or its anchor or tag) starts.
  const int indent = firstKey ? firstKey->Column : FCurrentToken->Column - 1;
  const TRestore blockIndent(FBlockIndent, indent);
  for (;;) {
    TNodeProperties keyProperties;
    if (firstKey) {
      keyProperties = *firstKey;
      firstKey = nullptr;
    } else if (At(TK::tkAnchor) || At(TK::tkTag)) {
      keyProperties = ReadProperties();
    }
    if (FJSONMode && At(TK::tkValue))
      RaiseParseError("Object keys must be quoted strings in JSON");
    std::string key;
    const int keyLine = FCurrentToken->Line;
    // For ": v" the colon itself is the current token. The key is then an empty string and nothing
    // is consumed before the colon check.
    const bool emptyKey = At(TK::tkColon);
    if (At(TK::tkAlias) && (!keyProperties.Anchor.empty() || !keyProperties.Tag.empty()))
      RaiseParseError("An alias cannot have an anchor or a tag");
    // An alias key's name, for messages (names are never empty).
    std::string aliasName;
    if (At(TK::tkAlias)) {
      aliasName = FCurrentToken->Value;
      const IYAMLValuePtr aliased = ResolveAlias(aliasName);
      if (!aliased->IsScalar())
        RaiseParseError("Collections are not supported as mapping keys");
      key = aliased->AsString();
    } else if (At(TK::tkValue) || At(TK::tkQuotedString)) {
      key = std::move(FCurrentToken->Value);
    } else if (!emptyKey) {
      RaiseParseError("Expected a mapping key but got " + std::string(TokenKindName(FCurrentToken->TokenKind)));
    }
    // Only a plain "<<" merges; a quoted one is an ordinary key.
    const bool mergeKey = At(TK::tkValue) && key == "<<";
    // Both places are searched because part of this mapping's entries may have left the buffer
    // already.
    if (FDuplicateKeyBehavior == TYAMLDuplicateKeyBehavior::dkError &&
        (mapping->ContainsKey(key) || FGathered->HasKey(first, key)))
      RaiseParseError("duplicated mapping key : " + Quoted(key));
    if (!emptyKey)
      NextToken();
    if (!At(TK::tkColon))
      RaiseParseError("Missing colon after key " + Quoted(aliasName.empty() ? key : aliasName));
    if (FCurrentToken->Line != keyLine)
      RaiseParseError("A mapping key must stand on one line");
    // The mapping stores only the key's text, so an anchored key gets a separate string node
    // without a parent. It is registered before the value is read, which lets "&k a: *k" use it.
    if (!keyProperties.Anchor.empty())
      RegisterAnchor(keyProperties.Anchor,
                     MakeScalar(nullptr, TYAMLValueType::vtString, key, keyProperties.Tag).Node(nullptr));
    TYAMLMember value = ParseEntryValue(self, indent);
    // Entries gathered so far go to the mapping before a merge, so that they win over merged ones:
    // with "a: 1" followed by a merge of {a: 2, b: 3}, a stays 1 and b becomes 3. A merge value
    // that is not a mapping adds no keys.
    if (!mergeKey) {
      gathered.emplace_back(std::move(key), std::move(value));
      TakeWhenFull(gathered, first, take);
    } else {
      // Merging adds the keys the mapping lacks so far.
      TakeGathered(gathered, first, take);
      const IYAMLValuePtr& merged = value.Node(self);
      if (merged->IsMapping())
        mapping->MergeMapping(merged->AsMapping());
      // The merged node itself is not kept here, though an anchor may keep it.
      mapping->Loosen(merged);
    }

    SkipNewlinesAndIndent();
    if (AtDocumentBoundary())
      break;
    if (!FCurrentToken->FirstOnLine)
      RaiseParseError("Unexpected " + std::string(TokenKindName(FCurrentToken->TokenKind)) + " after a mapping value");
    const int column = FCurrentToken->Column - 1;
    // The token is left in place for the enclosing block, which compares it with its own column.
    if (column < indent)
      break;
    // A key right of this mapping's keys, after a value (or a nested
    // mapping that ended left of it), is one more key of this mapping.
    if (column > indent && !AtKeyStart())
      RaiseParseError("Bad indentation of a mapping entry");
    if (!AtKeyStart() && !At(TK::tkColon) && !At(TK::tkAnchor) && !At(TK::tkTag)) {
      if (At(TK::tkValue) || At(TK::tkQuotedString))
        RaiseParseError("Missing colon after key " + Quoted(FCurrentToken->Value));
      break;
    }
  }
  // The entries still in the buffer have to be handed over before the mapping is fitted to its
  // content, and before an enclosing mapping adds to the buffer again.
  TakeGathered(gathered, first, take);
  mapping->FitToEntries();
  return mapping;
}

// Expects the current token to be the key's colon and reads what follows it, on the same line or
// below.
TYAMLMember TYAMLParser::ParseEntryValue(TYAMLValue* mapping, int indent)
{
  const int colonLine = FCurrentToken->Line;
  NextToken();
  if (!At(TK::tkNewLine) && !At(TK::tkComment) && !At(TK::tkEOF)) {
    // Bars block collections from the colon's line, so "a: b: 1" and "a: - 1" are refused; a
    // collection on a later line is not affected.
    const TRestore valueLine(FValueLine, colonLine);
    return ParseValue(mapping, NoTag);
  }
  SkipNewlinesAndIndent();
  const int column = FCurrentToken->Column - 1;
  // A value on a later line has to be deeper than the key, except that a sequence may sit in the
  // key's own column. With "a:" followed by "b: 1" in the same column, a is null and b is the next
  // key.
  if (!AtDocumentBoundary() && (column > indent || (column == indent && At(TK::tkSequenceItem))))
    return ParseValue(mapping, NoTag);
  // No value: a sibling key or the end of the mapping follows.
  return MakeScalar(mapping, TYAMLValueType::vtNull, std::string(), std::string());
}

// Reads "-" items, or "?" items when isSet is true, as long as the marker stands in the column of
// the first one. A set is built for "?" items and for a sequence tagged as a set; MakeSet then
// passes the latter through unchanged.
IYAMLValuePtr TYAMLParser::ParseSequence(TYAMLValue* parent, const std::string& tag, bool isSet)
{
  std::shared_ptr<TYAMLSequence> sequence =
    isSet || IsSetTag(tag) ? MakeArenaNode<TYAMLSet>(parent, tag) : MakeArenaNode<TYAMLSequence>(parent, tag);
  TYAMLValue* const self = sequence.get();
  AssignPendingCommentsToCollection(*sequence, parent);
  const TK itemKind = isSet ? TK::tkSetItem : TK::tkSequenceItem;
  const int indent = FCurrentToken->Column - 1;
  const TRestore blockIndent(FBlockIndent, indent);
  // Lifts the bar set by an outer key or "---", so that "- a: 1" and "- - 1" may open a collection
  // on the marker's own line.
  const TRestore valueLine(FValueLine, 0);
  std::vector<TYAMLMember>& gathered = FGathered->Items;
  const std::size_t first = gathered.size();
  const auto take = [&sequence](std::span<TYAMLMember> items) { sequence->AddChildren(items); };
  while (At(itemKind)) {
    NextToken();
    TYAMLMember value;
    if (At(TK::tkNewLine) || At(TK::tkComment) || At(TK::tkEOF)) {
      // Nothing after the marker: the value is on deeper lines, or there is none.
      SkipNewlinesAndIndent();
      // With "-" alone on a line, the item is null unless the next content is deeper than the
      // marker. A following "-" in the same column is then the next item, not a nested sequence.
      if (!AtDocumentBoundary() && FCurrentToken->Column - 1 > indent)
        value = ParseValue(self, NoTag);
      else
        value = MakeScalar(self, TYAMLValueType::vtNull, std::string(), std::string());
    } else {
      value = ParseValue(self, NoTag);
    }
    gathered.push_back(std::move(value));
    TakeWhenFull(gathered, first, take);
    SkipNewlinesAndIndent();
    if (AtDocumentBoundary())
      break;
    if (!FCurrentToken->FirstOnLine)
      RaiseParseError("Unexpected " + std::string(TokenKindName(FCurrentToken->TokenKind)) + " after a sequence item");
    const int column = FCurrentToken->Column - 1;
    // The sequence ends here, and the token is left for the enclosing block. A token further right
    // has no item to belong to and is an error instead.
    if (column < indent)
      break;
    if (column > indent)
      RaiseParseError("Bad indentation of a sequence entry");
  }
  TakeGathered(gathered, first, take);
  sequence->FitToItems();
  return sequence;
}

IYAMLValuePtr TYAMLParser::ParseMappingOrSet(TYAMLValue* parent, const std::string& tag)
{
  if (FLexer.PeekTokenKind() == TK::tkNewLine)
    RaiseParseError("complex keys in non flow format are not currently supported");
  return ParseSequence(parent, tag, true);
}

IYAMLValuePtr TYAMLParser::ParseFlowSequence(TYAMLValue* parent, const std::string& tag)
{
  // A "!!set" sequence is read as a set, its items as they are.
  std::shared_ptr<TYAMLSequence> sequence =
    IsSetTag(tag) ? MakeArenaNode<TYAMLSet>(parent, tag) : MakeArenaNode<TYAMLSequence>(parent, tag);
  TYAMLValue* const self = sequence.get();
  AssignPendingCommentsToCollection(*sequence, parent);
  // A raised flow level makes ParseValue and ParseContent read "k: v" as a one-entry pair instead
  // of opening a block mapping. It drops back on return, also after an error.
  const TRestore flowLevel(FFlowLevel, FFlowLevel + 1);
  std::vector<TYAMLMember>& gathered = FGathered->Items;
  const std::size_t first = gathered.size();
  const auto take = [&sequence](std::span<TYAMLMember> items) { sequence->AddChildren(items); };
  ExpectToken(TK::tkLBracket);
  SkipNewlines();
  if (!At(TK::tkRBracket)) {
    if (FJSONMode && At(TK::tkComma))
      RaiseParseError("Missing array element: array cannot start with comma in JSON");
    for (;;) {
      // Checked before the item is read, because ParseValue would accept the key and build a pair
      // from it.
      if (FJSONMode && AtScalarKey())
        RaiseParseError("Invalid syntax: object key-value pairs are not allowed in JSON arrays");
      gathered.push_back(ParseValue(self, NoTag));
      TakeWhenFull(gathered, first, take);
      SkipNewlines();
      if (!At(TK::tkComma))
        break;
      NextToken();
      SkipNewlines();
      if (FJSONMode && At(TK::tkComma))
        RaiseParseError("Missing array element: consecutive commas are not allowed in JSON");
      if (FJSONMode && At(TK::tkRBracket))
        RaiseParseError("Missing array element: trailing comma is not allowed in JSON");
    }
    if (!At(TK::tkRBracket))
      RaiseParseError(At(TK::tkEOF) ? "Unexpected end of file in flow sequence (missing \"]\")"
                                    : "Expected \",\" or \"]\" in flow sequence");
  }
  NextToken();
  TakeGathered(gathered, first, take);
  sequence->FitToItems();
  if (std::string comment = TakeSameLineComment(); !comment.empty())
    sequence->SetComment(comment);
  // Only a root is checked for what follows it; after a nested collection, the enclosing one looks
  // at the next token.
  if (!parent)
    CheckAfterRootFlow(true);
  return sequence;
}

IYAMLValuePtr TYAMLParser::ParseFlowMapping(TYAMLValue* parent, const std::string& tag)
{
  auto mapping = MakeArenaNode<TYAMLMapping>(parent, tag);
  TYAMLValue* const self = mapping.get();
  AssignPendingCommentsToCollection(*mapping, parent);
  const TRestore flowLevel(FFlowLevel, FFlowLevel + 1);
  ExpectToken(TK::tkLBrace);
  SkipNewlines();
  if (!At(TK::tkRBrace)) {
    for (;;) {
      if (At(TK::tkIndent))
        NextToken();
      if (At(TK::tkEOF))
        RaiseParseError("Unexpected end of file in flow mapping (expected key)");
      std::string key = ParseFlowKey(ReadProperties());
      mapping->StoreValue(std::move(key), ParseFlowEntryValue(self));
      SkipNewlines();
      if (!At(TK::tkComma))
        break;
      NextToken();
      SkipNewlines();
    }
    if (!At(TK::tkRBrace))
      RaiseParseError("Expected \",\" or \"}\" in flow mapping");
  }
  NextToken();
  if (std::string comment = TakeSameLineComment(); !comment.empty())
    mapping->SetComment(comment);
  if (!parent)
    CheckAfterRootFlow(false);
  return mapping;
}

// Returns the key's text and moves to the token after it, normally the colon. For an empty key the
// colon stays current, so that ParseFlowEntryValue can expect it in both cases. The anchor of a
// key goes to a separate string node, as in a block mapping.
std::string TYAMLParser::ParseFlowKey(const TNodeProperties& properties)
{
  if (At(TK::tkColon) && !FJSONMode) {
    // An empty key.
    if (!properties.Anchor.empty())
      RegisterAnchor(properties.Anchor,
                     MakeScalar(nullptr, TYAMLValueType::vtString, std::string(), properties.Tag).Node(nullptr));
    return std::string();
  }
  if (!At(TK::tkValue) && !At(TK::tkQuotedString) && !At(TK::tkAlias))
    RaiseParseError("Expected key in flow mapping");
  if (FJSONMode && At(TK::tkValue))
    RaiseParseError("Object keys must be quoted strings in JSON");
  std::string key;
  if (At(TK::tkAlias)) {
    if (!properties.Anchor.empty() || !properties.Tag.empty())
      RaiseParseError("An alias cannot have an anchor or a tag");
    // Using an alias as a key counts toward the expansion limit like using it as a value.
    const IYAMLValuePtr aliased = ResolveAlias(FCurrentToken->Value);
    if (!aliased->IsScalar())
      RaiseParseError("Collections are not supported as mapping keys");
    key = aliased->AsString();
  } else {
    key = std::move(FCurrentToken->Value);
  }
  if (!properties.Anchor.empty())
    RegisterAnchor(properties.Anchor, MakeScalar(nullptr, TYAMLValueType::vtString, key, properties.Tag).Node(nullptr));
  NextToken();
  SkipNewlines();
  return key;
}

// The null check stands twice: before the colon for "{a}" and after it for "{a: }". JSON mode
// skips both, so a missing colon fails in ExpectToken and a missing value in ParseValue.
TYAMLMember TYAMLParser::ParseFlowEntryValue(TYAMLValue* mapping)
{
  // "{a, b: c}": a key without ":" or without a value has a null value.
  if (!FJSONMode && (At(TK::tkComma) || At(TK::tkRBrace) || At(TK::tkRBracket)))
    return MakeScalar(mapping, TYAMLValueType::vtNull, std::string(), std::string());
  ExpectToken(TK::tkColon);
  SkipNewlines();
  if (!FJSONMode && (At(TK::tkComma) || At(TK::tkRBrace) || At(TK::tkRBracket)))
    return MakeScalar(mapping, TYAMLValueType::vtNull, std::string(), std::string());
  return ParseValue(mapping, NoTag);
}

// Makes a mapping with a single entry for a pair written directly in a flow sequence, so "[a: 1,
// b: 2]" holds two mappings. The tag goes to the mapping, the key's properties to the key.
IYAMLValuePtr TYAMLParser::ParseFlowPair(TYAMLValue* parent, const std::string& tag,
                                         const TNodeProperties& keyProperties)
{
  auto mapping = MakeArenaNode<TYAMLMapping>(parent, tag);
  TYAMLValue* const self = mapping.get();
  std::string key = ParseFlowKey(keyProperties);
  mapping->StoreValue(std::move(key), ParseFlowEntryValue(self));
  return mapping;
}

void TYAMLParser::CheckAfterRootFlow(bool isSequence)
{
  // The flag lets ParseAll accept another flow collection on a following line as a further
  // document. Anything else on the line of the closing bracket or brace is an error, and the tests
  // below only choose its message.
  if (At(TK::tkEOF) || At(TK::tkNewLine) || At(TK::tkComment)) {
    FRootWasFlow = true;
    return;
  }
  const std::string closing = isSequence ? "bracket" : "brace";
  if (At(TK::tkValue) || At(TK::tkQuotedString))
    RaiseParseError("Unexpected text after closing " + closing);
  if (At(TK::tkComma))
    RaiseParseError("Unexpected comma after closing " + closing);
  if (At(TK::tkRBracket))
    RaiseParseError("Unexpected closing bracket \"]\" - no matching opening bracket");
  if (At(TK::tkRBrace))
    RaiseParseError("Unexpected closing brace \"}\" - no matching opening brace");
  RaiseParseError("Unexpected token after closing " + closing + ": " +
                  std::string(TokenKindName(FCurrentToken->TokenKind)));
}

// Anchors, aliases and tags

void TYAMLParser::RegisterAnchor(const std::string& name, const IYAMLValuePtr& value)
{
  // The first definition stays and a repeated name is an error. Callers pass nodes that are
  // complete, so no node can contain an alias to itself, and the recursion in ExpandedSize depends
  // on that.
  if (!FAnchorMap.emplace(name, value).second)
    RaiseParseError("Anchor " + Quoted(name) + " already defined");
}

IYAMLValuePtr TYAMLParser::ParseAlias()
{
  if (!At(TK::tkAlias))
    RaiseParseError("Expected alias");
  IYAMLValuePtr value = ResolveAlias(FCurrentToken->Value);
  NextToken();
  return value;
}

// Returns the anchored node itself, not a copy, and charges its full size to the document's
// budget. A few short lines of aliases to aliases can stand for a huge tree; the running sum stops
// them with an error before anything walks that tree.
IYAMLValuePtr TYAMLParser::ResolveAlias(const std::string& name)
{
  const auto found = FAnchorMap.find(name);
  if (found == FAnchorMap.end())
    RaiseParseError("Undefined alias " + Quoted(name));
  FAliasExpansion += ExpandedSize(found->second);
  if (FAliasExpansion > MaxAliasExpansion)
    RaiseParseError("Alias expansion limit exceeded");
  return found->second;
}

std::uint64_t TYAMLParser::ExpandedSize(const IYAMLValuePtr& value)
{
  // Scalars count one and are not entered in the map. A sequence of ten scalars has size 11, and
  // one of ten aliases to it has 1 + 10 + 10 * 10 = 111.
  if (!TYAMLValue::IsCollection(value->GetValueType()))
    return 1;
  const auto known = FExpandedSizes.find(value.get());
  if (known != FExpandedSizes.end())
    return known->second;
  // Each child counts one, and a child node its own size beyond that.
  std::uint64_t size = 1 + static_cast<std::uint64_t>(value->GetCount());
  if (const auto* node = dynamic_cast<const TYAMLValue*>(value.get()))
    node->VisitChildNodes([&](const IYAMLValuePtr& child) {
      // Stops adding once the limit is passed. The stored size may then be less than the true one,
      // but it is still over the limit, and the sum does not overflow.
      if (size <= MaxAliasExpansion)
        size += ExpandedSize(child) - 1;
    });
  FExpandedSizes.emplace(value.get(), size);
  return size;
}

// Turns a mapping tagged as a set into one: its keys become string items and its values are
// dropped, so "!!set {a: 1, b}" holds a and b. Sequences with that tag arrive as sets already, and
// a scalar is refused.
IYAMLValuePtr TYAMLParser::MakeSet(const IYAMLValuePtr& value, TYAMLValue* parent, const std::string& tag)
{
  if (value->IsSet())
    return value;
  auto set = MakeArenaNode<TYAMLSet>(parent, tag);
  TYAMLValue* const self = set.get();
  if (value->IsMapping()) {
    const IYAMLMappingPtr mapping = value->AsMapping();
    for (int i = 0; i < mapping->GetCount(); ++i)
      set->AddChild(MakeScalar(self, TYAMLValueType::vtString, mapping->GetKey(i), std::string()));
  } else {
    RaiseParseError("Cannot apply !!set tag to scalar value");
  }
  return set;
}

// Comments

void TYAMLParser::ProcessComment()
{
  // Comments wait in the queue until a collection starts and takes them; empty ones are dropped.
  if (!FCurrentToken->Value.empty())
    FPendingComments.push_back(std::move(FCurrentToken->Value));
  NextToken();
}

void TYAMLParser::AssignPendingCommentsToCollection(IYAMLCollection& collection, TYAMLValue* parent)
{
  // While the document-level flag is set, a root collection leaves the queue as it is. The first
  // nested collection then takes those comments and clears the flag.
  if (FIsDocumentLevel && !parent)
    return;
  for (const std::string& comment : FPendingComments)
    collection.AddComment(comment);
  FPendingComments.clear();
  FIsDocumentLevel = false;
}

// Has to be called right after the value's last token was consumed, while FPreviousTokenLine still
// holds that token's line. A comment on a later line is left alone and is queued by the next skip
// over blank lines.
std::string TYAMLParser::TakeSameLineComment()
{
  if (!At(TK::tkComment) || FCurrentToken->Line != FPreviousTokenLine)
    return std::string();
  std::string comment = std::move(FCurrentToken->Value);
  NextToken();
  return comment;
}

} // namespace Kavlo::YAML
