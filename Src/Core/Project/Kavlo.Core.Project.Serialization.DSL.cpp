/*
 * Turns a project into its text form and back. For writing, WriteToBytes collects the whole text
 * in FText through the recursive WriteObject, then encodes it; the file and stream methods only
 * pass those bytes on. Each property goes through the private WriteProperty, which chooses between
 * a bare value, a quoted value and a script block. FText, FIndent and FObjectDepth belong to the
 * write in progress, so one writer cannot serve two writes at once. For reading, a TDSLParser does
 * the work, and its collected errors become one exception while its warnings are kept for the
 * caller.
 */
#include "Core/Project/Kavlo.Core.Project.Serialization.DSL.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextReader.h"
#include "Core/Project/Kavlo.Core.Project.DSL.Parser.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.StoredText.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <array>

namespace Kavlo {

namespace {

// The escapes in the order they are applied.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> Escapes{{
  {"\\", "\\\\"},
  {"\"", "\\\""},
  {"+", "\\+"},
  {"=", "\\="},
  {">", "\\>"},
}};

// Every occurrence of from, left to right without overlaps.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
  // The search resumes behind the match in the source text, so inserted text is never searched
  // again. from must not be empty, or start would never advance.
  std::string result;
  std::size_t start = 0;
  for (std::size_t found = text.find(from); found != std::string_view::npos; found = text.find(from, start)) {
    result.append(text, start, found - start);
    result += to;
    start = found + from.size();
  }
  // A match moves start past at least one character, so zero means nothing was found.
  if (start == 0)
    return std::string(text);
  result.append(text, start);
  return result;
}

bool NeedsNoEscape(std::string_view text)
{
  // These characters must stay the same as those in Escapes; one added only there would go
  // unescaped in a text holding none of the others.
  return text.find_first_of("\\\"+=>") == std::string_view::npos;
}

// The reader takes a script block up to the first word "endscript" in it,
// so a script holding that word is written as a quoted value instead.
bool HoldsScriptEnd(std::string_view text)
{
  // Compares whole words between blanks and line breaks: "x = 1\r\nendscript" ends with the word
  // itself and is caught, while "myendscript" is a different word.
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of(" \t\r\n", start);
    const std::string_view word = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (GetKeyword(word, false) == TDSLTokenKind::tkEndScript)
      return true;
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return false;
}

// Removes every blank, tab, line end and other control character from both ends.
std::string_view TrimControls(std::string_view text)
{
  // Without the cast, the bytes of non-ASCII UTF-8 characters would be negative where char is
  // signed, and would be trimmed as controls.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
    text.remove_suffix(1);
  return text;
}

void RefuseNul(const std::string& name, std::string_view value)
{
  if (value.find('\0') != std::string_view::npos)
    throw Exception("The value of \"" + name + "\" holds a NUL character, which a text project cannot store");
}

class TDSLTextReader final : public TWeakReferencedObject, public IDSLReader
{
public:
  IZBProjectPtr LoadFromStream(Platform::TStream& stream) override
  {
    // Cleared before parsing, so a load that fails does not leave the warnings of an earlier one.
    FWarnings.clear();
    TDSLParser parser;
    const auto parseData = parser.Parse(std::make_shared<TTextReader>(stream));
    const auto errors = parseData->GetErrors();
    if (errors->GetCount() > 0) {
      std::string lines;
      for (int index = 0; index < errors->GetCount(); ++index) {
        const auto error = errors->GetItem(index);
        const auto start = error->GetTextPositionRange()->GetStartPosition();
        // Numbers errors from 1 and gives line, then character: "Error 1 [12],[5] ...".
        lines += "Error " + std::to_string(index + 1) + " [" + std::to_string(start->GetLine()) + "],[" +
          std::to_string(start->GetCharacter()) + "] " + error->GetErrorDescription() + "\r\n";
      }
      throw Exception("Error parsing project. Errors Reported: " + lines);
    }
    FWarnings = parser.Warnings();
    const auto node = std::dynamic_pointer_cast<IProjectASTNode>(parseData->GetAST());
    // The result is null when the parse reports no error but its tree is not a project node.
    return node ? node->GetProject() : nullptr;
  }

  IZBProjectPtr LoadFromFile(const std::string& fileName) override
  {
    Platform::TFileStream stream(fileName, Platform::fmOpenRead | Platform::fmShareDenyWrite);
    return LoadFromStream(stream);
  }

  std::vector<std::string> GetWarnings() override { return FWarnings; }

private:
  std::vector<std::string> FWarnings;
};

} // namespace

std::string EscapeString(std::string_view text)
{
  if (NeedsNoEscape(text))
    return std::string(text);
  std::string result(text);
  // The backslash has to come first: later passes add backslashes of their own, which would
  // otherwise be doubled. a\+b becomes a\\+b, then a\\\+b.
  for (const auto& [from, to] : Escapes)
    result = ReplaceAll(result, from, to);
  return result;
}

std::vector<std::string_view> SplitTextLines(std::string_view text)
{
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n')
      continue;
    lines.push_back(text.substr(start, i - start));
    // Steps over the LF of a CR LF pair, so the pair counts as one break: "a\r\nb\n" gives "a",
    // "b" and an empty line. The views point into text, which must outlive them.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    start = i + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

std::string UnEscapeString(std::string text)
{
  // A text without escapes is handed back as it is.
  if (text.find('\\') == std::string::npos)
    return text;
  // The same order also undoes the escapes, because in escaped text each special character has its
  // own backslash. a\\\+b first becomes a\\+b, then a\+b, which is the original.
  for (const auto& [character, escape] : Escapes)
    text = ReplaceAll(text, escape, character);
  return text;
}

// TDSLWriter

std::string TDSLWriter::WriteToBytes(const IZBProjectPtr& project, const Platform::TEncoding* encoding)
{
  if (!encoding)
    encoding = GetDefaultFileEncoding();
  // Kept for the whole write, since encrypted properties at any depth use the project's algorithm.
  FCryptoAlgorithm = project->GetCryptoAlgorithm();
  FText.clear();
  FIndent = 0;
  WriteObject(InterfaceCast<ISerializable>(project), true);
  std::string bytes(encoding->Preamble());
  bytes += encoding->GetBytes(FText);
  const auto kind = encoding->Kind();
  const bool holdsAnyText = kind == Platform::TEncoding::TKind::UTF8 || kind == Platform::TEncoding::TKind::Unicode ||
    kind == Platform::TEncoding::TKind::BigEndianUnicode;
  // Other encodings may replace characters they lack, so the bytes are decoded again, without the
  // preamble, and compared with the text. Any difference stops the write before bytes are
  // returned.
  if (!holdsAnyText && encoding->GetString(std::string_view(bytes).substr(encoding->Preamble().size())) != FText)
    throw Exception(std::string("The project holds characters that the ") + encoding->Name() +
                    " encoding cannot store");
  FText.clear();
  return bytes;
}

void TDSLWriter::WriteToFile(const IZBProjectPtr& project, const std::string& fileName,
                             const Platform::TEncoding* encoding)
{
  Platform::WriteFileAtomically(fileName, WriteToBytes(project, encoding));
}

void TDSLWriter::WriteToStream(const IZBProjectPtr& project, Platform::TStream& stream,
                               const Platform::TEncoding* encoding)
{
  stream.WriteBuffer(WriteToBytes(project, encoding));
}

void TDSLWriter::Indent()
{
  FText.append(static_cast<std::size_t>(FIndent), ' ');
}

void TDSLWriter::Line(std::string_view text)
{
  Indent();
  FText += text;
  FText += "\r\n";
}

void TDSLWriter::WriteObject(const ISerializablePtr& obj, bool isRoot)
{
  // Counts this object for as long as the call runs, exceptions included, so the depth falls back
  // as the recursion unwinds.
  const TObjectNestingLevel level(FObjectDepth);
  TSerializableObject& implementation = *obj->GetImplementation();
  obj->SetObjectStates({TObjectState::osWriting});
  const TRttiCacheItem& typeInfo = GetObjectTypeInfo(implementation);
  const std::string& name = typeInfo.typeName;
  try {
    if (name.empty()) {
      const TClassMeta* meta = ClassMetaOf(implementation);
      throw Exception("No serializationType for " +
                      (meta ? meta->Name() : Platform::TypeShortName(typeid(implementation))));
    }
    const int indent = FIndent;
    try {
      Line(name);
      Line("begin");
      FIndent += 2;
      WriteStoredProperties(implementation, typeInfo.props);
      // Custom properties come back through the public WriteProperty of this writer, so they land
      // inside the current block, before the children.
      if (const auto custom = std::dynamic_pointer_cast<ICustomPropertyObject>(obj))
        custom->WriteProperties(AsInterface<ICustomPropertyWriter>());
      obj->GetChildren([&](const ISerializablePtr& child) { WriteObject(child, false); });
    } catch (...) {
      FIndent = indent;
      throw;
    }
    FIndent = indent;
    if (isRoot) {
      // The root's "end" closes the text without a line break.
      Indent();
      FText += "end";
    } else {
      Line("end");
    }
  } catch (const std::exception& error) {
    obj->SetObjectStates({});
    // Each enclosing object puts its own name in front as the error passes up, so the message
    // reads as a path from the root: "outer: inner: reason".
    throw Exception((name.empty() ? std::string() : name + ": ") + error.what());
  }
  obj->SetObjectStates({});
}

void TDSLWriter::WriteStoredProperties(TSerializableObject& obj, const std::vector<const TPropertyMeta*>& properties)
{
  for (const TPropertyMeta* property : properties) {
    if (property->Visibility != TMemberVisibility::mvPublished || property->IsReadOnly() || !property->IsStored(obj))
      continue;
    std::string value = GetPersistentText(obj, *property);
    // An empty value leaves no line, so in the text it looks the same as a property that is not
    // stored.
    if (value.empty())
      continue;
    const bool isScript = property->Kind == TPropertyKind::pkString && property->TypeName == ScriptPropertyTypeName;
    if (property->Kind == TPropertyKind::pkString && property->EncryptionKey) {
      // Checked on the plain value, because WriteProperty sees only the encrypted text.
      RefuseNul(property->Name, value);
      const std::string key = EncryptionKeyOf(*property);
      value = key.empty() ? TCryptoUtils::EncryptString(FCryptoAlgorithm, value)
                          : TCryptoUtils::EncryptStringWithKey(FCryptoAlgorithm, value, key);
    }
    WriteProperty(property->Name, value, isScript);
  }
}

void TDSLWriter::WriteProperty(const std::string& name, TCustomPropType /*propType*/, const std::string& value)
{
  // The length 5 makes the NUL part of the set; a view built from the literal alone would end
  // before it.
  if (name.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string::npos || name.empty())
    throw Exception("The custom property name \"" + name +
                    "\" is empty or holds a blank, a tab, a line break or a NUL character, which a text project "
                    "cannot store");
  // The prefix marks custom properties in the text: "size" is written as "as.size".
  WriteProperty("as." + name, value, false);
}

void TDSLWriter::WriteProperty(const std::string& name, const std::string& value, bool isScript)
{
  if (value.empty())
    return;
  RefuseNul(name, value);
  const std::string lowerName = Platform::Utf8LowerCase(name);
  if (isScript && !HoldsScriptEnd(value)) {
    WriteScript(lowerName, value);
    return;
  }
  const std::string escaped = EscapeString(value);
  // A value stays bare only if it has no blank or line break and is not read as a word of the
  // format. a=b is written as a\=b without quotes, while "my file" needs them.
  if (escaped.find_first_of(" \t\r\n") == std::string::npos && GetKeyword(escaped, true) == TDSLTokenKind::tkText) {
    Indent();
    FText += lowerName;
    FText += " = ";
    FText += escaped;
    FText += "\r\n";
    return;
  }
  WriteQuoted(lowerName, escaped);
}

void TDSLWriter::WriteScript(const std::string& name, std::string_view value)
{
  Line(name + " >");
  Line("beginscript");
  FIndent += 2;
  // Trimming drops blank lines at both ends and the first line's own indentation; later lines keep
  // theirs behind the added one. A script of blanks alone gives one line holding just the
  // indentation.
  for (std::string_view line : SplitTextLines(TrimControls(value)))
    Line(line);
  FIndent -= 2;
  Line("endscript");
}

void TDSLWriter::WriteQuoted(const std::string& name, const std::string& escaped)
{
  Indent();
  FText += name;
  FText += " = ";
  const int indent = FIndent;
  // Lines up the continuation quotes under the first one, 3 being the width of " = ". The name is
  // measured in characters, not bytes: a name of 5 at indentation 4 puts the next quote after 12
  // blanks.
  FIndent += static_cast<int>(Platform::Utf8Length(name)) + 3;
  const std::vector<std::string_view> lines = SplitTextLines(escaped);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    if (index > 0)
      Indent();
    FText += '"';
    FText += lines[index];
    // Each line but the last ends in a plus that joins it to the next. The kind of break is not
    // kept: CR LF, CR and LF are written alike.
    FText += index + 1 < lines.size() ? "\" +\r\n" : "\"\r\n";
  }
  FIndent = indent;
}

// Factories

IDSLWriterPtr TDSLWriterFactory::CreateWriter()
{
  return std::make_shared<TDSLWriter>();
}

IDSLReaderPtr TDSLReaderFactory::CreateReader()
{
  return std::make_shared<TDSLTextReader>();
}

} // namespace Kavlo
