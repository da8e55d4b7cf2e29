#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Parsing/Kavlo.Core.Parsing.BaseParser.h"
#include "Core/Project/Kavlo.Core.Project.DSL.AST.h"
#include "Core/Project/Kavlo.Core.Project.DSL.Lexer.h"
#include "Core/Project/Kavlo.Core.Project.DSL.Types.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Kavlo {

struct TPropertyMeta;

using TDSLParseDataPtr = IParseDataPtr<TDSLASTNodeType, TDSLParserErrorType>;

// Reads a text project straight into its objects: each object is created by
// its serialize name, its properties are set by name and it is handed to its
// parent once its body is read. The tree is one project node. Syntax errors
// are reported in the parse result, as are objects nested deeper than
// MaxObjectNesting, so that the parse never recurses further, and a text that
// ends before every object is closed (a cut file); what the parse cannot read
// as written (objects of unregistered classes, properties the object does not
// have, values that do not decrypt, that a property refuses or reads
// otherwise) is listed in the warnings, each starting with its line and the
// object's serialize name: "line 12: action.delay: ...".
class TDSLParser final : public TBaseParser<TDSLTokenKind, TDSLASTNodeType, TDSLParserErrorType>
{
public:
  // The warnings of the last parse, in the order met.
  const std::vector<std::string>& Warnings() const { return FWarnings; }

protected:
  ILexerPtr<TDSLTokenKind> CreateLexer(const ITextReaderPtr& reader) override;
  void DoParse(const TDSLParseDataPtr& parseData) override;
  std::string GetErrorString(TDSLParserErrorType errorType, const std::string& tokenText,
                             const std::string& additional) override;

private:
  using K = TDSLTokenKind;
  // Hashes names as string views, so that a map keyed by strings is searched
  // with a view of a name.
  struct TNameHash
  {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
  };
  // Writable published properties by folded name.
  using TPropertyLookup = std::unordered_map<std::string, const TPropertyMeta*, TNameHash, std::equal_to<>>;
  // A serialize name as the file spells it, kept for the whole parse, with
  // the registered class of its folded form once found.
  struct TClassName
  {
    std::string Folded;
    const TClassMeta* Meta = nullptr;
  };
  using TClassNames = std::unordered_map<std::string, TClassName, TNameHash, std::equal_to<>>;

  void MatchProject();
  // name: the object's serialize name as the file spells it.
  bool MatchObject(const ISerializablePtr& obj, const TClassMeta& meta, const ISerializablePtr& root,
                   std::string_view name);
  // className: the name as the file spells it and its class.
  bool MatchObjectWithRecovery(const ISerializablePtr& parent, const ISerializablePtr& root,
                               TClassNames::value_type& className);
  // Reads an object of an unregistered class into its stand-in, kept when
  // it stands for the object once read; otherwise the object is skipped with
  // its contents and a warning.
  bool MatchUnregisteredObject(const ISerializablePtr& parent, const ISerializablePtr& root,
                               const std::string& serializeName);
  // The text ends inside the body of the object name, which began at
  // beginLine: the file was cut, and what was read of it is refused.
  void ReportObjectNotClosed(std::string_view name, int beginLine);
  bool MatchObjectEnd();
  bool MatchProperty(const ISerializablePtr& obj, const ISerializablePtr& root, const TPropertyLookup& lookup);
  bool MatchPropertyValue(const ISerializablePtr& obj, std::string_view name, const TPropertyLookup& lookup);
  bool MatchScriptProperty(const ISerializablePtr& obj, std::string_view name, const TPropertyLookup& lookup);
  bool ReadScriptProperty(std::string& text);
  bool ReadPropertyValue(std::string& text);
  bool ReadPropertyValueText(std::string& text);
  bool ReadPropertyValueQuotedText(std::string& text);
  // text becomes the current token's text unescaped, in text's own buffer.
  void AssignUnescaped(std::string& text);
  // Sets a property from its text; a refusal, or a text the property reads
  // otherwise, becomes a warning.
  void SetProperty(const ISerializablePtr& obj, const TPropertyMeta& property, const std::string& text);
  // The text of an encrypted value; empty, with a warning, when it does not decrypt.
  std::string DecryptValue(const ISerializablePtr& obj, const TPropertyMeta& property, const std::string& value);
  void Warn(const ISerializablePtr& obj, int line, const std::string& text);
  // The same at the line of the property being read.
  void WarnAboutProperty(const ISerializablePtr& obj, const std::string& text);
  // A property name the object does not have, unless the object is skipped.
  void WarnUnknownProperty(const ISerializablePtr& obj, std::string_view name);

  const TDSLToken& Token() const { return FTokens[FCurrent]; }
  const TDSLToken& PrevToken() const { return FTokens[FCurrent ^ 1]; }
  K Current() const { return Token().Kind; }
  // The current token becomes the previous one and the lexer's next token
  // the current one.
  void Advance();
  // Advances when the current token is of kind.
  bool AdvanceIf(K kind);
  std::string_view CurrentText() const { return FDSLLexer->TextOf(Token()); }
  // An error at the current token.
  void ReportSyntaxError(TDSLParserErrorType errorType);
  // Hands the objects of the current and previous tokens to the base.
  void PublishTokens();
  // Lets the reader forget the text before the previous token: the parse
  // reads forwards, and an object read whole needs none of its text again.
  void ForgetPassedText();
  bool SkipToToken(TDSLTokenKinds kinds);
  void SkipWhiteSpace();
  void SkipNewLine();
  void SkipWhiteSpaceAndNewLines();
  bool Expect(TDSLTokenKinds kinds) { return kinds.Contains(Current()); }
  const TPropertyLookup& GeneratePropertyLookupFor(const TClassMeta& meta);
  // The entry of a spelling, made when the parse first meets it.
  TClassNames::value_type& ClassNameOf(std::string_view spelled);
  // The registered class of the name; null when none is.
  const TClassMeta* FindClass(TClassName& name);

  // The lexer of the running parse, which the base owns.
  TDSLLexer* FDSLLexer = nullptr;
  // The current token and the one before it, once there are such: two
  // slots that swap roles at each step, so that no token is copied.
  std::array<TDSLToken, 2> FTokens;
  std::size_t FCurrent = 0;
  bool FHasToken = false;
  bool FHasPrevToken = false;
  TDSLParseDataPtr FParseData;
  std::shared_ptr<TProjectASTNode> FProjectNode;
  IZBProjectPtr FProject;
  // One lookup per class, built when the parse first meets the class.
  std::unordered_map<const TClassMeta*, TPropertyLookup> FLookups;
  // The class names met so far: a project names the same few classes over
  // and over, so that an object costs no copy of its name.
  TClassNames FClassNames;
  std::vector<std::string> FWarnings;
  // The value of the property being read: one buffer for the whole parse,
  // so that reading a value allocates nothing once it has grown.
  std::string FValue;
  // How many skipped objects the parse is inside; their contents warn no more.
  int FSkippedDepth = 0;
  // The line of the property being read.
  int FPropertyLine = 0;
  // How many object bodies the parse is inside, the project's included.
  int FObjectDepth = 0;
};

} // namespace Kavlo
