/*
 * Turns the tokens of a text project into live objects in one forward pass by recursive descent.
 * DoParse clears the state of the last parse and MatchProject finds the project keyword; from
 * there MatchObject reads a body entry by entry, and MatchProperty looks at the token after a name
 * to choose a value, a script or a child object, which leads back to MatchObject. A false result
 * means a syntax error already reported; it travels up through all open bodies and ends the parse.
 * Problems with single values or unknown names only add to FWarnings, and reading goes on. The
 * methods share a window of two tokens, so whatever is needed from a token must be taken before
 * Advance has moved past it.
 */
#include "Core/Project/Kavlo.Core.Project.DSL.Parser.h"

#include "Core/Project/Kavlo.Core.Project.DSL.Lexer.h"
#include "Core/Project/Kavlo.Core.Project.DSL.Words.h"
#include "Core/Project/Kavlo.Core.Project.Serialization.DSL.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.Internal.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Core/Serialization/Kavlo.Core.Serialization.StoredText.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace Kavlo {

namespace {

// Compared with names already folded, so it has to stay in lower case.
constexpr std::string_view CustomPropertyPrefix = "as.";

// Whether FoldName would give text back as it is: plain ASCII without
// capitals, as the writer spells property names. Eight bytes at a time:
// with no top bit set, adding to a byte carries into no other byte, and
// the top bit then tells whether the byte reached 'A' and passed 'Z'.
bool IsFoldedAscii(std::string_view text)
{
  using namespace DSLWords;
  std::size_t byte = 0;
  for (; byte + WordSize <= text.size(); byte += WordSize) {
    const std::uint64_t word = WordAt(text, byte);
    // Worked through: 'M' is 0x4D, plus 0x3F gives 0x8C (top bit set, so it reached 'A'), plus
    // 0x25 gives 0x72 (top bit clear, so it did not pass 'Z'), hence a capital. For 'a', 0x61,
    // both sums have the top bit set and cancel out.
    const std::uint64_t fromA = word + EachByte(0x80 - 'A');
    const std::uint64_t pastZ = word + EachByte(0x80 - 'Z' - 1);
    // The word itself is part of the test: a byte of 0x80 or more may carry into its neighbour and
    // spoil the sums, but its own top bit already makes the answer false.
    if (((word | (fromA & ~pastZ)) & EachByte(0x80)) != 0)
      return false;
  }
  // The tail shorter than a word is tested byte by byte with the same two conditions.
  for (; byte < text.size(); ++byte)
    if (static_cast<unsigned char>(text[byte]) >= 0x80 || (text[byte] >= 'A' && text[byte] <= 'Z'))
      return false;
  // Empty text counts as folded.
  return true;
}

} // namespace

ILexerPtr<TDSLTokenKind> TDSLParser::CreateLexer(const ITextReaderPtr& reader)
{
  // The raw pointer gives the parser access to Scan, ObjectOf and TextOf, which are members of the
  // concrete lexer; it does not keep the lexer alive, the returned pointer does.
  auto lexer = std::make_shared<TDSLLexer>(reader);
  FDSLLexer = lexer.get();
  return lexer;
}

void TDSLParser::Advance()
{
  // The first call fills slot 0 without a swap, as there is no token yet to become the previous
  // one. From then on FCurrent alternates between 0 and 1, and Scan overwrites the older token, so
  // a reference to a token holds its content for one further step only.
  if (FHasToken) {
    FCurrent ^= 1;
    FHasPrevToken = true;
  }
  FDSLLexer->Scan(FTokens[FCurrent]);
  FHasToken = true;
}

bool TDSLParser::AdvanceIf(K kind)
{
  if (Current() != kind)
    return false;
  Advance();
  return true;
}

// Token objects are made here on demand, while the parse itself works on plain values. Before the
// first Advance both are null, and after it the previous one still is.
void TDSLParser::PublishTokens()
{
  SetTokens(FHasToken ? FDSLLexer->ObjectOf(Token()) : nullptr,
            FHasPrevToken ? FDSLLexer->ObjectOf(PrevToken()) : nullptr);
}

void TDSLParser::ForgetPassedText()
{
  // The previous token has to stay readable, because PublishTokens and the script reader still ask
  // for it after an Advance. After the very first token there is no previous one, and the current
  // token marks the limit.
  const TTokenSpan& earliest = (FHasPrevToken ? PrevToken() : Token()).Span;
  FDSLLexer->Reader()->ForgetBefore(earliest.StartOffset, earliest.StartByte);
}

void TDSLParser::ReportSyntaxError(TDSLParserErrorType errorType)
{
  // The base does not follow Advance, so it must be given the tokens of this place before the
  // error is raised.
  PublishTokens();
  ReportError(errorType);
}

std::string TDSLParser::GetErrorString(TDSLParserErrorType errorType, const std::string& tokenText,
                                       const std::string& additional)
{
  // Gives, for example: Expected begin but got "end".
  const auto expected = [&](const char* what) {
    return std::string("Expected ") + what + " but got \"" + tokenText + "\".";
  };
  switch (errorType) {
  case TDSLParserErrorType::ExpectedProject:
    return expected("project");
  case TDSLParserErrorType::ExpectedBegin:
    return expected("begin");
  case TDSLParserErrorType::ExpectedScriptBegin:
    return expected("beginscript");
  case TDSLParserErrorType::ExpectedEnd:
    return expected("end");
  case TDSLParserErrorType::ExpectedScriptEnd:
    return expected("endscript");
  case TDSLParserErrorType::ExpectedEquals:
    return expected("=");
  case TDSLParserErrorType::ExpectedLineEnd:
    return expected("CRLF");
  case TDSLParserErrorType::ExpectedEqualsOrGreaterThanOrLineEnd:
    return expected("= or > or CRLF");
  case TDSLParserErrorType::ExpectedText:
    return expected("Text");
  case TDSLParserErrorType::ExpectedPropertyName:
    return expected("Object Property Name");
  case TDSLParserErrorType::ProjectClassNotFound:
    return "Could not load the project seralization class.";
  case TDSLParserErrorType::ObjectsNestTooDeep:
    return "Objects may nest at most " + std::to_string(MaxObjectNesting) + " levels deep.";
  case TDSLParserErrorType::ObjectNotClosed:
    // The whole message was already put together by ReportObjectNotClosed, which knows the
    // object's name and lines.
    return additional;
  }
  return "TDSLParser - Unhandled error has occurred.";
}

void TDSLParser::DoParse(const TDSLParseDataPtr& parseData)
{
  // Everything one parse leaves behind is reset here, so a parser can be used again. FValue and
  // FPropertyLine are not, since each property sets them before they are read.
  FParseData = parseData;
  FProjectNode.reset();
  FProject.reset();
  FLookups.clear();
  FClassNames.clear();
  FWarnings.clear();
  FSkippedDepth = 0;
  FObjectDepth = 0;
  FTokens = {};
  FCurrent = 0;
  FHasToken = false;
  FHasPrevToken = false;
  MatchProject();
  PublishTokens();
}

void TDSLParser::MatchProject()
{
  Advance();
  // Whatever stands before the project keyword is passed over without an error; only a text
  // without the keyword is refused.
  if (!SkipToToken({K::tkProject})) {
    ReportSyntaxError(TDSLParserErrorType::ExpectedProject);
    return;
  }
  const TClassMeta* meta = TSerializationRegistry::FindClass("project");
  // A missing class, one that cannot be created and one that lacks either interface all end in a
  // null pointer below, so a single test covers them.
  const IInterfacePtr created = meta && meta->CanCreate() ? meta->Create() : nullptr;
  const auto project = std::dynamic_pointer_cast<ISerializable>(created);
  FProject = std::dynamic_pointer_cast<IZBProject>(created);
  if (!project || !FProject) {
    ReportSyntaxError(TDSLParserErrorType::ProjectClassNotFound);
    return;
  }
  FProjectNode = std::make_shared<TProjectASTNode>(FProject);
  FProjectNode->SetStartTextPosition(FDSLLexer->ObjectOf(Token())->GetStartPosition());
  // The node is handed over before the body is read, so the parse data has it even when the body
  // fails.
  FParseData->SetAST(FProjectNode);
  try {
    Advance();
    // The project is its own root. The result can be dropped because a failure has been reported
    // by then, and the end position is set on each way out, an exception included.
    MatchObject(project, *meta, project, "project");
  } catch (...) {
    FProjectNode->SetEndTextPosition(FDSLLexer->ObjectOf(Token())->GetEndPosition());
    throw;
  }
  FProjectNode->SetEndTextPosition(FDSLLexer->ObjectOf(Token())->GetEndPosition());
}

// Reads "begin", the entries of the body and "end" into an object that already exists. The result
// is true only when the end was matched; callers hand the object to its parent on that condition.
bool TDSLParser::MatchObject(const ISerializablePtr& obj, const TClassMeta& meta, const ISerializablePtr& root,
                             std::string_view name)
{
  SkipWhiteSpaceAndNewLines();
  if (Current() != K::tkBegin) {
    ReportSyntaxError(TDSLParserErrorType::ExpectedBegin);
    return false;
  }
  // Tested before this body is counted, so exactly MaxObjectNesting bodies can be open at once,
  // the project's being the first.
  if (FObjectDepth == MaxObjectNesting) {
    ReportSyntaxError(TDSLParserErrorType::ObjectsNestTooDeep);
    return false;
  }
  const TObjectNestingLevel level(FObjectDepth);
  // Kept as a number because the token's slot is reused long before the message for an unclosed
  // object may need it.
  const int beginLine = Token().Span.StartLine;
  Advance();
  // The reference stays good while nested objects add lookups of their own: an unordered_map does
  // not move its elements when it grows.
  const TPropertyLookup& lookup = GeneratePropertyLookupFor(meta);
  bool result = false;
  try {
    for (;;) {
      SkipWhiteSpaceAndNewLines();
      if (Current() == K::tkEOF) {
        ReportObjectNotClosed(name, beginLine);
        break;
      }
      if (Current() == K::tkText) {
        if (!MatchProperty(obj, root, lookup))
          break;
      } else if (Current() == K::tkEnd) {
        result = MatchObjectEnd();
        break;
      } else {
        ReportSyntaxError(TDSLParserErrorType::ExpectedEnd);
        break;
      }
    }
  } catch (...) {
    // An exception clears the states but skips Loaded, as the object was not read to an end.
    obj->SetObjectStates({});
    throw;
  }
  // Loaded comes before the states are cleared, so the object still carries them during the call.
  // It also runs when the body broke off at a syntax error.
  obj->Loaded();
  obj->SetObjectStates({});
  ForgetPassedText();
  return result;
}

void TDSLParser::ReportObjectNotClosed(std::string_view name, int beginLine)
{
  PublishTokens();
  ReportError(TDSLParserErrorType::ObjectNotClosed,
              "The file ends at line " + std::to_string(Token().Span.StartLine) + " before the end of the object \"" +
                std::string(name) + "\" begun at line " + std::to_string(beginLine) + ".");
}

bool TDSLParser::MatchObjectEnd()
{
  if (!AdvanceIf(K::tkEnd)) {
    ReportSyntaxError(TDSLParserErrorType::ExpectedEnd);
    return false;
  }
  SkipWhiteSpace();
  // The last "end" of a file needs no line end after it.
  if (Current() == K::tkEOF)
    return true;
  if (AdvanceIf(K::tkLineEnd))
    return true;
  ReportSyntaxError(TDSLParserErrorType::ExpectedLineEnd);
  return false;
}

bool TDSLParser::MatchProperty(const ISerializablePtr& obj, const ISerializablePtr& root, const TPropertyLookup& lookup)
{
  if (Current() != K::tkText) {
    ReportSyntaxError(TDSLParserErrorType::ExpectedPropertyName);
    return false;
  }
  // The token's text stays in the reader's content while the parse runs.
  const std::string_view text = CurrentText();
  std::string folded;
  // An empty folded string means that the name was folded already and the reader's text serves
  // directly; "Name" goes through the string, "name" does not.
  if (!IsFoldedAscii(text))
    folded = Platform::FoldName(text);
  const std::string_view name = folded.empty() ? text : std::string_view(folded);
  // Taken before Advance, since a value or script can run over several lines and its warnings
  // should point to the line of the name.
  FPropertyLine = Token().Span.StartLine;
  Advance();
  SkipWhiteSpace();
  switch (Current()) {
  case K::tkEquals:
    return MatchPropertyValue(obj, name, lookup);
  case K::tkLineEnd:
    // The spelling of the file is passed on here, not the folded name, because the object is
    // created under it.
    return MatchObjectWithRecovery(obj, root, ClassNameOf(text));
  case K::tkGreaterThan:
    return MatchScriptProperty(obj, name, lookup);
  default:
    ReportSyntaxError(TDSLParserErrorType::ExpectedEqualsOrGreaterThanOrLineEnd);
    return false;
  }
}

bool TDSLParser::MatchObjectWithRecovery(const ISerializablePtr& parent, const ISerializablePtr& root,
                                         TClassNames::value_type& className)
{
  // Both references point into FClassNames, whose elements stay in place while the child's body
  // adds further names. They also do not depend on the reader's text, which may be forgotten when
  // a nested object ends.
  const std::string& serializeName = className.first;
  const std::string& foldedName = className.second.Folded;
  const TClassMeta* meta = FindClass(className.second);
  if (!meta) {
    // The registry's hook decides: true ends the whole parse with an exception, false lets the
    // object be read as an unregistered one.
    if (TSerializationRegistryInternal::ClassNotFound(foldedName))
      throw ESerializableClassNotFound("class : " + foldedName + " not registered", foldedName);
    return MatchUnregisteredObject(parent, root, serializeName);
  }
  const auto child = Supports<ISerializable>(meta->Create());
  if (!child)
    throw Exception("Invalid Implememtation Class : " + meta->Name());
  child->GetImplementation()->CreateEx(parent, serializeName);
  child->SetObjectStates({TObjectState::osReading});
  child->SetRootObject(root);
  if (!MatchObject(child, *meta, root, serializeName)) {
    // MatchObject returns early, without touching the states, when "begin" is missing or the
    // nesting is too deep; the reading state is taken back here for those cases.
    child->SetObjectStates({});
    return false;
  }
  // The parent gets the child only after its body was read to the end, so a child that broke off
  // is not added.
  parent->AddChildObject(child);
  return true;
}

bool TDSLParser::MatchUnregisteredObject(const ISerializablePtr& parent, const ISerializablePtr& root,
                                         const std::string& serializeName)
{
  // The current token is the line end after the class name, so this is still the name's line;
  // reading the body moves past it.
  const int line = Token().Span.StartLine;
  const std::shared_ptr<IClassStandIns> standIns =
    FSkippedDepth == 0 ? TSerializationRegistryInternal::ClassStandIns() : nullptr;
  const ISerializablePtr standIn = standIns ? standIns->Create(serializeName) : nullptr;
  // Without a stand-in the body is read into a plain object that nobody keeps.
  const ISerializablePtr object = standIn ? standIn : std::make_shared<TSerializableObject>();
  object->GetImplementation()->CreateEx(parent, standIn ? serializeName : std::string());
  object->SetObjectStates({TObjectState::osReading});
  object->SetRootObject(root);
  ++FSkippedDepth;
  bool result = false;
  try {
    const TClassMeta* meta = standIn ? ClassMetaOf(*standIn) : nullptr;
    result = MatchObject(object, meta ? *meta : TSerializableObject::ClassMeta(), root, serializeName);
    // Lowered before the tests below, so that zero there means the outermost object. With an
    // unregistered B inside an unregistered A, B finishes at depth 1 and stays silent, and A
    // finishes at 0 and gives the one warning for both if it is not kept.
    --FSkippedDepth;
  } catch (...) {
    --FSkippedDepth;
    throw;
  }
  if (standIn && standIns->Keeps(*standIn)) {
    if (result) {
      parent->AddChildObject(standIn);
      if (const std::string warning = standIns->KeptWarning(*standIn); !warning.empty())
        Warn(parent, line, warning);
    }
    return result;
  }
  if (FSkippedDepth == 0)
    Warn(parent, line,
         "An object of the unregistered class \"" + Platform::FoldName(serializeName) +
           "\" was skipped with its contents.");
  return result;
}

bool TDSLParser::MatchPropertyValue(const ISerializablePtr& obj, std::string_view name, const TPropertyLookup& lookup)
{
  std::string& value = FValue;
  // The value is read before the name is looked up, so an unknown property is still consumed and
  // the next entry starts at the right token.
  if (!ReadPropertyValue(value))
    return false; // reported
  std::string_view propertyName = name;
  if (propertyName.starts_with(CustomPropertyPrefix)) {
    propertyName.remove_prefix(CustomPropertyPrefix.size());
    // An object with custom properties settles a prefixed name here, whether or not it has it. For
    // other objects the name goes on to the published properties without its prefix, so "as.delay"
    // sets "delay".
    if (const auto custom = Supports<ICustomPropertyObject>(obj)) {
      const std::string customName(propertyName);
      try {
        if (!custom->HasProperty(customName))
          WarnUnknownProperty(obj, name);
        else if (const std::string warning = custom->UpdateProperty(customName, value); !warning.empty())
          WarnAboutProperty(obj, warning);
      } catch (const std::exception& error) {
        WarnAboutProperty(obj, "The property \"" + customName + "\" could not be set: " + error.what());
      }
      return true;
    }
  }
  const auto found = lookup.find(propertyName);
  if (found == lookup.end()) {
    WarnUnknownProperty(obj, name);
    return true;
  }
  const TPropertyMeta& property = *found->second;
  if (property.Kind == TPropertyKind::pkString && property.EncryptionKey)
    value = DecryptValue(obj, property, value);
  SetProperty(obj, property, value);
  return true;
}

std::string TDSLParser::DecryptValue(const ISerializablePtr& obj, const TPropertyMeta& property,
                                     const std::string& value)
{
  // Asked anew for each value while the project is still being read, so the answer is what the
  // project holds at this point of the file.
  const TCryptoAlgorithm algorithm = FProject->GetCryptoAlgorithm();
  try {
    const std::string key = EncryptionKeyOf(property);
    if (key.empty())
      return TCryptoUtils::DecryptString(algorithm, value);
    try {
      return TCryptoUtils::DecryptStringWithKey(algorithm, value, key);
    } catch (const ECryptoError&) {
      // A value that fails under the project's algorithm gets a second try with Blowfish and the
      // same key. If that fails as well, the outer catch warns and the property is set to an empty
      // text.
      return TCryptoUtils::DecryptStringWithKey(TCryptoAlgorithm::Blowfish, value, key);
    }
  } catch (const std::exception&) {
    WarnAboutProperty(
      obj, "The encrypted value of the property \"" + property.Name + "\" could not be decrypted; it was left empty.");
    return {};
  }
}

void TDSLParser::SetProperty(const ISerializablePtr& obj, const TPropertyMeta& property, const std::string& text)
{
  TSerializableObject& instance = *obj->GetImplementation();
  try {
    // A returned problem and a thrown exception both become warnings, so one bad value does not
    // stop the parse.
    if (const std::string problem = SetPersistentTextChecked(instance, property, text); !problem.empty())
      WarnAboutProperty(obj, problem);
  } catch (const std::exception& error) {
    WarnAboutProperty(obj, "The property \"" + property.Name + "\" could not be set: " + error.what());
  }
}

void TDSLParser::Warn(const ISerializablePtr& obj, int line, const std::string& text)
{
  const std::string owner = GetSerializeName(*obj->GetImplementation());
  FWarnings.push_back("line " + std::to_string(line) + ": " + (owner.empty() ? text : owner + ": " + text));
}

void TDSLParser::WarnAboutProperty(const ISerializablePtr& obj, const std::string& text)
{
  Warn(obj, FPropertyLine, text);
}

void TDSLParser::WarnUnknownProperty(const ISerializablePtr& obj, std::string_view name)
{
  // What a skipped object holds is unknown as a whole.
  if (FSkippedDepth == 0)
    WarnAboutProperty(obj, "The object has no property \"" + std::string(name) + "\"; it was ignored.");
}

bool TDSLParser::MatchScriptProperty(const ISerializablePtr& obj, std::string_view name, const TPropertyLookup& lookup)
{
  // Steps over the ">". Unlike a plain value, a script is looked up under its full name, with no
  // prefix removed and no decryption.
  Advance();
  std::string text;
  if (!ReadScriptProperty(text))
    return false;
  if (const auto found = lookup.find(name); found != lookup.end())
    SetProperty(obj, *found->second, text);
  else
    WarnUnknownProperty(obj, name);
  return true;
}

bool TDSLParser::ReadScriptProperty(std::string& text)
{
  SkipWhiteSpaceAndNewLines();
  if (Current() != K::tkBeginScript) {
    ReportSyntaxError(TDSLParserErrorType::ExpectedScriptBegin);
    return false;
  }
  // With cut - 1 as the limit below, a line loses at most StartCharacter + 1 leading spaces. At
  // StartCharacter 4, cut is 6 and up to 5 go: a line indented by 8 keeps 3, one indented by 2
  // loses both.
  const std::size_t cut = static_cast<std::size_t>(Token().Span.StartCharacter) + 2;
  Advance();
  SkipWhiteSpace();
  SkipNewLine();
  std::string collected;
  bool lineStart = FHasPrevToken && PrevToken().Kind == K::tkLineEnd;
  while (Current() != K::tkEndScript && Current() != K::tkEOF) {
    // Advancing first gives one token of lookahead: blanks are added to the script only once it is
    // known that "endscript" does not follow them at the start of a line.
    Advance();
    // The indentation of the "endscript" line is not part of the script.
    if (lineStart && PrevToken().Kind == K::tkWhiteSpace && Current() == K::tkEndScript)
      break;
    collected += FDSLLexer->TextOf(PrevToken());
    lineStart = PrevToken().Kind == K::tkLineEnd;
  }
  // The loop also stops at the end of the text, which is an error here; text is untouched in that
  // case.
  if (!AdvanceIf(K::tkEndScript)) {
    ReportSyntaxError(TDSLParserErrorType::ExpectedScriptEnd);
    return false;
  }
  text.clear();
  bool first = true;
  for (std::string_view line : SplitTextLines(collected)) {
    std::size_t blanks = 0;
    while (blanks < line.size() && blanks < cut - 1 && line[blanks] == ' ')
      ++blanks;
    // The break goes in front of each line but the first, so none follows the last.
    if (!first)
      text += "\r\n";
    text += line.substr(blanks);
    first = false;
  }
  return true;
}

bool TDSLParser::ReadPropertyValue(std::string& text)
{
  text.clear();
  if (!AdvanceIf(K::tkEquals)) {
    ReportSyntaxError(TDSLParserErrorType::ExpectedEquals);
    return false;
  }
  SkipWhiteSpace();
  bool ok;
  if (Current() == K::tkText) {
    ok = ReadPropertyValueText(text);
  } else if (Current() == K::tkQuotedText) {
    ok = ReadPropertyValueQuotedText(text);
  } else {
    // Nothing after the "=" is an error too; an empty value has to be written in quotes.
    ReportSyntaxError(TDSLParserErrorType::ExpectedText);
    return false;
  }
  SkipNewLine();
  return ok;
}

bool TDSLParser::ReadPropertyValueText(std::string& text)
{
  AssignUnescaped(text);
  Advance();
  SkipNewLine();
  return true;
}

// Joins quoted pieces linked by "+", each plus standing for a line break in the value: "one" +
// "two" gives one, CRLF, two.
bool TDSLParser::ReadPropertyValueQuotedText(std::string& text)
{
  AssignUnescaped(text);
  for (;;) {
    Advance();
    SkipWhiteSpace();
    if (Current() != K::tkPlus) {
      SkipNewLine();
      return true;
    }
    Advance();
    // The next piece may stand on the same line or, indented, on a later one. A plus without a
    // quoted text after it ends the value with what was collected.
    SkipWhiteSpace();
    SkipNewLine();
    SkipWhiteSpace();
    if (Current() != K::tkQuotedText)
      return true;
    text += "\r\n";
    text += UnEscapeString(std::string(CurrentText()));
  }
}

void TDSLParser::AssignUnescaped(std::string& text)
{
  text.assign(CurrentText());
  text = UnEscapeString(std::move(text));
}

bool TDSLParser::SkipToToken(TDSLTokenKinds kinds)
{
  // The token found stays current and is not consumed.
  while (!Expect(kinds) && Current() != K::tkEOF)
    Advance();
  return Current() != K::tkEOF;
}

void TDSLParser::SkipWhiteSpace()
{
  while (Current() == K::tkWhiteSpace)
    Advance();
}

void TDSLParser::SkipNewLine()
{
  while (Current() == K::tkLineEnd)
    Advance();
}

// Takes blanks and line ends in any mixture, which calling the two separate methods once each
// would not.
void TDSLParser::SkipWhiteSpaceAndNewLines()
{
  while (Current() == K::tkWhiteSpace || Current() == K::tkLineEnd)
    Advance();
}

TDSLParser::TClassNames::value_type& TDSLParser::ClassNameOf(std::string_view spelled)
{
  // Keyed by exact spelling: "Action" and "action" are two entries with the same folded name. The
  // search works on the view, so a string is built only for a new spelling.
  if (const auto known = FClassNames.find(spelled); known != FClassNames.end())
    return *known;
  std::string folded = IsFoldedAscii(spelled) ? std::string(spelled) : Platform::FoldName(spelled);
  return *FClassNames.emplace(std::string(spelled), TClassName{std::move(folded)}).first;
}

const TClassMeta* TDSLParser::FindClass(TClassName& name)
{
  // Only a class found is remembered: a name without one asks the registry
  // again, which may have registered it meanwhile.
  if (!name.Meta)
    name.Meta = TSerializationRegistry::FindClass(name.Folded);
  return name.Meta;
}

const TDSLParser::TPropertyLookup& TDSLParser::GeneratePropertyLookupFor(const TClassMeta& meta)
{
  const auto [entry, added] = FLookups.try_emplace(&meta);
  if (added)
    for (const TPropertyMeta* property : GetPropertyList(meta, false))
      if (!property->IsReadOnly())
        entry->second.emplace(Platform::FoldName(property->Name), property);
  return entry->second;
}

} // namespace Kavlo
