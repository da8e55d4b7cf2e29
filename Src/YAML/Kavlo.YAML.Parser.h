#pragma once

#include "YAML/Kavlo.YAML.Classes.Member.h"
#include "YAML/Kavlo.YAML.Classes.Value.h"
#include "YAML/Kavlo.YAML.Lexer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Builds documents from the tokens of a lexer: a recursive-descent parser with
// one token of look-ahead.
namespace Kavlo::YAML {

class TYAMLValue;

class TYAMLNodeArena;

class TYAMLParser
{
public:
  // Collections and tagged or anchored values nest at most this deep.
  static constexpr int MaxNestingDepth = TYAMLValue::MaxNestingDepth;
  // The most nodes that the aliases of one document may stand for in all.
  static constexpr std::uint64_t MaxAliasExpansion = 1000000;

  // The lexer stays the caller's and must outlive the parser; empty options
  // read as the defaults. Reads the first token. text, when given, is the
  // whole input the lexer reads, held by the caller while Parse runs: a JSON
  // document is then read straight from its bytes where it can be.
  TYAMLParser(TYAMLLexer& lexer, IYAMLParserOptionsPtr options, std::string_view text = {});
  ~TYAMLParser();

  // The first document. Text after its root raises, unless a "---" line
  // starts a further document, which is then not read.
  IYAMLDocumentPtr Parse();
  // Every document of the stream; never empty. After a flow collection
  // root, a flow collection opening a later line starts a further document
  // without "---", so "[1]" and "[2]" on two lines, or JSON lines, are two
  // documents; any other text after a root raises.
  std::vector<IYAMLDocumentPtr> ParseAll();

private:
  friend struct TNestingGuard;

  [[noreturn]] void RaiseParseError(std::string_view message) const;

  // An untagged scalar is held as text; a tagged one is a node.
  TYAMLMember MakeScalar(TYAMLValue* parent, TYAMLValueType valueType, std::string text, const std::string& tag);
  void NextToken();
  void ExpectToken(TYAMLTokenKind kind);
  bool At(TYAMLTokenKind kind) const { return FCurrentToken->TokenKind == kind; }
  bool AtScalarKey();
  void SkipNewlines();
  void SkipNewlinesAndIndent();

  IYAMLValuePtr ParseDocument();
  // The anchor and tag written before a node, and the column of the first.
  struct TNodeProperties
  {
    std::string Anchor;
    std::string Tag;
    int Column = 0;
  };

  TYAMLMember ParseValue(TYAMLValue* parent, const std::string& tag);
  TYAMLMember ParseContent(TYAMLValue* parent, const std::string& tag);
  TNodeProperties ReadProperties();
  bool AtDocumentBoundary() const
  {
    return At(TYAMLTokenKind::tkEOF) || At(TYAMLTokenKind::tkDocStart) || At(TYAMLTokenKind::tkDocEnd);
  }
  bool AtKeyStart();
  void CheckDocumentEnd();
  // The root node of a document whose "---" stands on startLine (0: none);
  // what follows on later lines is left to the caller.
  IYAMLValuePtr ParseRoot(int startLine);
  void StepOverDocumentEnd();
  TYAMLMember ParseScalar(TYAMLValue* parent, const std::string& tag);
  IYAMLValuePtr ParseMapping(TYAMLValue* parent, const std::string& tag, const TNodeProperties* firstKey = nullptr);
  // The value of a block mapping entry whose keys stand at indent, from
  // the cursor on the ":" after its key.
  TYAMLMember ParseEntryValue(TYAMLValue* mapping, int indent);
  IYAMLValuePtr ParseSequence(TYAMLValue* parent, const std::string& tag, bool isSet);
  IYAMLValuePtr ParseMappingOrSet(TYAMLValue* parent, const std::string& tag);
  IYAMLValuePtr ParseFlowSequence(TYAMLValue* parent, const std::string& tag);
  IYAMLValuePtr ParseFlowMapping(TYAMLValue* parent, const std::string& tag);
  void CheckAfterRootFlow(bool isSequence);
  std::string ParseFlowKey(const TNodeProperties& properties);
  TYAMLMember ParseFlowEntryValue(TYAMLValue* mapping);
  // A single "key: value" pair inside a flow sequence.
  IYAMLValuePtr ParseFlowPair(TYAMLValue* parent, const std::string& tag, const TNodeProperties& keyProperties);
  IYAMLValuePtr ParseAlias();
  IYAMLValuePtr MakeSet(const IYAMLValuePtr& value, TYAMLValue* parent, const std::string& tag);
  void CheckPlainScalar(const std::string& text, TYAMLValueType valueType) const;

  void RegisterAnchor(const std::string& name, const IYAMLValuePtr& value);
  IYAMLValuePtr ResolveAlias(const std::string& name);
  std::uint64_t ExpandedSize(const IYAMLValuePtr& value);
  std::string ResolveTag(const std::string& text) const;

  void ProcessComment();
  void AssignPendingCommentsToCollection(IYAMLCollection& collection, TYAMLValue* parent);
  // The text of a comment on the line of the token before, stepped over;
  // empty when there is none.
  std::string TakeSameLineComment();

  void InitializeDirectiveDefaults();
  void ProcessDirective(const std::string& text);
  void ParseYAMLDirective(std::string_view args);
  void ParseTAGDirective(std::string_view args);
  IYAMLDocumentPtr MakeDocument(IYAMLValuePtr root) const;
  IYAMLDocumentPtr ParseGuarded(const std::function<IYAMLDocumentPtr()>& parse);
  // The root read from the text by the JSON reader, or null where the
  // general path must read it.
  IYAMLValuePtr ReadJSONText();

  // Gives back the parser's reference to its node store; each node holds
  // one of its own.
  struct TArenaRelease
  {
    void operator()(TYAMLNodeArena* arena) const noexcept;
  };

  // The items and entries read of the collections open, innermost last,
  // that the collections have not taken yet (see TakeWhenFull).
  struct TGathered;

  TYAMLLexer& FLexer;
  // The input given for the JSON reader; emptied once it was tried.
  std::string_view FText;
  std::unique_ptr<TYAMLNodeArena, TArenaRelease> FArena;
  std::unique_ptr<TGathered> FGathered;
  IYAMLParserOptionsPtr FOptions;
  bool FJSONMode;
  TYAMLDuplicateKeyBehavior FDuplicateKeyBehavior;
  // The lexer's current token.
  TYAMLToken* FCurrentToken = nullptr;
  int FPreviousTokenLine = 0;
  std::unordered_map<std::string, IYAMLValuePtr> FAnchorMap;
  std::unordered_map<const IYAMLValue*, std::uint64_t> FExpandedSizes;
  std::uint64_t FAliasExpansion = 0;
  std::vector<std::string> FPendingComments;
  bool FIsDocumentLevel = true;
  int FDepth = 0;
  // The column of the block collection being read (-1 at document level),
  // and the line of the ":" whose value is being read.
  int FBlockIndent = -1;
  int FValueLine = 0;
  // Open flow collections.
  int FFlowLevel = 0;
  // The root just read is a flow collection that ended its line.
  bool FRootWasFlow = false;
  IYAMLVersionDirectivePtr FYAMLVersion;
  bool FHasYAMLDirective = false;
  TYAMLTagDirectives FTagDirectives;
};

} // namespace Kavlo::YAML
