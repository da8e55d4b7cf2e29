#include "YAML/Kavlo.YAML.Writer.h"

#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "YAML/Kavlo.YAML.Classes.Value.h"
#include "YAML/Kavlo.YAML.Numbers.h"
#include "YAML/Kavlo.YAML.ScalarTyping.h"
#include "YAML/Kavlo.YAML.StreamWriter.h"

#include <algorithm>

namespace Kavlo::YAML {

namespace {

using VT = TYAMLValueType;

bool IsFlowScalarType(VT type)
{
  return type == VT::vtNull || type == VT::vtBoolean || type == VT::vtInteger || type == VT::vtFloat ||
    type == VT::vtString;
}

// Characters that a plain scalar may not hold (beside the control characters).
bool IsIndicator(unsigned char c)
{
  return std::string_view("!\"#%&'*,:>@[\\]`{|}").find(static_cast<char>(c)) != std::string_view::npos;
}

// U+0085, U+00A0, U+2028 or U+2029 starting at byte i.
bool IsUnicodeBreakOrSpace(std::string_view text, std::size_t i)
{
  const unsigned char c = static_cast<unsigned char>(text[i]);
  if (c == 0xC2 && i + 1 < text.size())
    return text[i + 1] == '\x85' || text[i + 1] == '\xA0';
  if (c == 0xE2 && i + 2 < text.size())
    return text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9');
  return false;
}

// Text the lexer would read as an item, a set entry or a document marker.
bool LooksLikeStructure(std::string_view text)
{
  if ((text[0] == '-' || text[0] == '?') && (text.size() == 1 || text[1] == ' '))
    return true;
  return text.starts_with("---") || text.starts_with("...");
}

// Whether the text, written without quotes, reads back as the same text.
bool ReadsBackPlain(std::string_view text)
{
  if (text.empty() || text.front() == ' ' || text.back() == ' ')
    return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || IsIndicator(c) || IsUnicodeBreakOrSpace(text, i))
      return false;
  }
  return !TYAMLScalarTyping::HasTooManySpecialChars(text) && !LooksLikeStructure(text);
}

// Timestamps hold ":" and blanks; they must not hold what ends a plain
// scalar in flow or block context.
bool TimestampReadsBackPlain(std::string_view text)
{
  if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.back() == ':' ||
      text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos)
    return false;
  for (const char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view(",[]{}#").find(c) != std::string_view::npos)
      return false;
  return TYAMLScalarTyping::IsScalarValueYAML(text) == VT::vtTimestamp;
}

// The text of a float: as it was read when that reads back as the same
// float (out-of-range numbers keep their digits), else the number's own.
std::string FloatText(std::string_view raw)
{
  const std::string_view trimmed = Platform::Trim(raw);
  if (TYAMLScalarTyping::IsScalarValueYAML(trimmed.empty() ? "x" : trimmed) == VT::vtFloat)
    return std::string(trimmed);
  return FloatToYAMLScalar(TYAMLValue::FloatOf(raw));
}

std::string IntegerText(std::string_view raw)
{
  try {
    return TYAMLValue::IntegerOf(raw).ToString();
  } catch (const Exception&) {
    // Text that reads as an integer without converting (0xZZ) keeps its form.
    return std::string(raw);
  }
}

void AppendHexEscape(std::string& out, unsigned char c)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  out += "\\x";
  out += Hex[c >> 4];
  out += Hex[c & 0xF];
}

} // namespace

// Holds the sink for one output operation, which starts at the left margin
// even after an earlier one failed half-way.
class TYAMLWriterImpl::TSinkScope
{
public:
  TSinkScope(TYAMLWriterImpl& owner, TYAMLWriter& sink) : FOwner(owner)
  {
    FOwner.FWriter = &sink;
    FOwner.FIndentLevel = 0;
  }
  ~TSinkScope() { FOwner.FWriter = nullptr; }

private:
  TYAMLWriterImpl& FOwner;
};

// Marks a collection as being written while it lasts (see OpenCollection).
class TYAMLWriterImpl::TCollectionScope
{
public:
  TCollectionScope(TYAMLWriterImpl& owner, const IYAMLValue& collection) : FOwner(owner)
  {
    FOwner.OpenCollection(collection);
  }
  ~TCollectionScope() { FOwner.CloseCollection(); }

private:
  TYAMLWriterImpl& FOwner;
};

TYAMLWriterImpl::TYAMLWriterImpl(const IYAMLEmitOptionsPtr& options) : TWriterImplBase(options)
{
  FLine.reserve(16384);
}

// Output operations

void TYAMLWriterImpl::WriteValueTo(const IYAMLValuePtr& value, TYAMLWriter& sink)
{
  const TSinkScope scope(*this, sink);
  WriteValue(value);
}

void TYAMLWriterImpl::WriteDocument(const IYAMLDocumentPtr& document, TYAMLWriter& sink)
{
  const TSinkScope scope(*this, sink);
  const bool yamlDirective = FOptions->GetEmitYAMLDirective();
  const bool tagDirectives = FOptions->GetEmitTagDirectives();
  if (yamlDirective) {
    const IYAMLVersionDirectivePtr version = document->GetVersion();
    FWriter->WriteLine("%YAML " + std::to_string(version->GetMajor()) + "." + std::to_string(version->GetMinor()));
  }
  if (tagDirectives)
    for (const IYAMLTagDirectivePtr& directive : document->GetTagDirectives()) {
      // The two defaults every document has go without saying.
      const bool primary = directive->GetHandle() == "!" && directive->GetPrefix() == "!";
      const bool secondary = directive->GetHandle() == "!!" && directive->GetPrefix() == "tag:yaml.org,2002:";
      if (!primary && !secondary)
        FWriter->WriteLine("%TAG " + directive->ToString());
    }
  if (FOptions->GetEmitDocumentMarkers() || tagDirectives || yamlDirective)
    FWriter->WriteLine("---");
  WriteValue(document->GetRoot());
  if (FOptions->GetEmitDocumentMarkers())
    FWriter->WriteLine("...");
}

// Structure

void TYAMLWriterImpl::WriteValue(const IYAMLValuePtr& value)
{
  switch (value->GetValueType()) {
  case VT::vtSequence:
    WriteSequence(SequenceOf(*value));
    break;
  case VT::vtMapping:
    WriteMapping(MappingOf(*value));
    break;
  case VT::vtSet:
    WriteSet(*value->AsSet());
    break;
  default:
    WriteScalar(*value);
  }
}

void TYAMLWriterImpl::WriteScalar(const IYAMLValue& value)
{
  WriteScalarAfter({}, {}, TWrittenScalar::Of(value), 0, false);
}

// prefix, tag and scalar on one line, or a block scalar whose lines go levels deeper.
void TYAMLWriterImpl::WriteScalarAfter(std::string_view prefix, std::string_view tag, const TWrittenScalar& scalar,
                                       int levels, bool allowBlockScalar)
{
  if (allowBlockScalar && ShouldUseBlockScalar(scalar)) {
    WriteBlockScalar(std::string(prefix) + std::string(tag) + BlockScalarIndicators(), scalar.Text, levels);
    return;
  }
  StartLine(prefix);
  FLine += tag;
  FLine += FormatScalar(scalar);
  AppendComment(FLine, scalar.Comment);
  AddLine();
}

bool TYAMLWriterImpl::ShouldUseFlowStyle(IYAMLValue& value) const
{
  // Deep nesting goes on in flow style, which the reader takes far deeper
  // than indentation.
  if (FIndentLevel >= MaxBlockLevels)
    return true;
  switch (FOptions->GetFormat()) {
  case TYAMLOutputFormat::yofBlock:
    return false;
  case TYAMLOutputFormat::yofFlow:
    return true;
  case TYAMLOutputFormat::yofMixed:
    break;
  }
  const int count = value.GetCount();
  if (count >= (value.IsMapping() ? 4 : 6))
    return false;
  TWrittenItems items = value.IsMapping() ? TWrittenItems(MappingOf(value)) : TWrittenItems(SequenceOf(value));
  for (int i = 0; i < count; ++i)
    if (!IsFlowScalarType(TypeOf(items, i)))
      return false;
  return true;
}

TYAMLValueType TYAMLWriterImpl::TypeOf(TWrittenItems& items, int index)
{
  const IYAMLValuePtr* node = items.Read(index);
  return node ? (*node)->GetValueType() : items.Scalar().Type;
}

void TYAMLWriterImpl::WriteCollectionComments(IYAMLCollection& collection)
{
  if (!collection.GetHasComments())
    return;
  const Platform::TStringList& comments = collection.GetComments();
  for (int i = 0; i < comments.Count(); ++i) {
    // A comment holding line breaks becomes several comment lines.
    const std::string& comment = comments.Strings(i);
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = comment.find_first_of("\r\n", start);
      StartLine("# ");
      FLine.append(comment, start, end == std::string::npos ? std::string::npos : end - start);
      AddLine();
      if (end == std::string::npos)
        break;
      start = end + (comment.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
  }
}

void TYAMLWriterImpl::WriteMapping(IYAMLMapping& mapping)
{
  const TCollectionScope guard(*this, mapping);
  WriteCollectionComments(mapping);
  if (mapping.GetCount() == 0) {
    StartLine("{}");
    AddLine();
    return;
  }
  if (ShouldUseFlowStyle(mapping)) {
    WriteMappingFlow(mapping, {});
    return;
  }
  const bool emitTags = FOptions->GetEmitTags();
  TWrittenItems values(mapping);
  for (int i = 0; i < mapping.GetCount(); ++i) {
    const std::string formattedKey = FormatKey(mapping.GetKey(i));
    const IYAMLValuePtr* node = values.Read(i);
    if (!node) {
      WriteScalarAfter(formattedKey + ": ", {}, values.Scalar(), 1, true);
      continue;
    }
    const IYAMLValuePtr& value = *node;
    // A set in flow form carries "!!set" in place of its own tag.
    const bool flowSet = value->IsSet() && SetNeedsFlowForm(SequenceOf(*value));
    const std::string tag = emitTags && !flowSet ? GetFormattedTag(*value) : std::string();
    if (TYAMLValue::IsCollection(value->GetValueType())) {
      if (ShouldUseFlowStyle(*value)) {
        const TCollectionScope nested(*this, *value);
        const std::string prefix = formattedKey + ": ";
        if (value->IsMapping())
          WriteMappingFlow(MappingOf(*value), prefix);
        else
          WriteSequenceFlow(SequenceOf(*value), prefix);
        continue;
      }
      StartLine(formattedKey);
      FLine += ':';
      if (!tag.empty()) {
        // "key: !tag"; without the blank the colon would not end the key.
        FLine += ' ';
        FLine.append(tag, 0, tag.size() - 1);
      }
      AddLine();
      IncIndent();
      WriteValue(value);
      DecIndent();
    } else {
      WriteScalarAfter(formattedKey + ": ", tag, TWrittenScalar::Of(*value), 1, true);
    }
  }
}

void TYAMLWriterImpl::WriteSequence(IYAMLSequence& sequence)
{
  WriteItems(sequence, "-", true);
}

bool TYAMLWriterImpl::SetNeedsFlowForm(IYAMLSequence& set)
{
  TWrittenItems items(set);
  for (int i = 0; i < set.GetCount(); ++i) {
    const TYAMLValueType type = TypeOf(items, i);
    if (type == VT::vtNull || TYAMLValue::IsCollection(type))
      return true;
  }
  return false;
}

void TYAMLWriterImpl::WriteSet(IYAMLSet& set)
{
  // "?" lines hold scalars only; any other set is written tagged, in flow style.
  if (SetNeedsFlowForm(set)) {
    const TCollectionScope guard(*this, set);
    WriteCollectionComments(set);
    WriteSequenceFlow(set, {});
    return;
  }
  WriteItems(set, "?", false);
}

// The items of a sequence ("-") or a set ("?") in block layout.
void TYAMLWriterImpl::WriteItems(IYAMLSequence& items, std::string_view marker, bool allowBlockScalars)
{
  const TCollectionScope guard(*this, items);
  WriteCollectionComments(items);
  if (items.GetCount() == 0) {
    StartLine("[]");
    AddLine();
    return;
  }
  if (ShouldUseFlowStyle(items)) {
    WriteSequenceFlow(items, {});
    return;
  }
  const std::string markerAndBlank = std::string(marker) + " ";
  TWrittenItems written(items);
  for (int i = 0; i < items.GetCount(); ++i) {
    const IYAMLValuePtr* node = written.Read(i);
    if (!node) {
      WriteScalarAfter(markerAndBlank, {}, written.Scalar(), 1, allowBlockScalars);
      continue;
    }
    const IYAMLValuePtr& item = *node;
    switch (item->GetValueType()) {
    case VT::vtSequence:
    case VT::vtSet:
      StartLine(marker);
      AddLine();
      IncIndent();
      WriteValue(item);
      DecIndent();
      break;
    case VT::vtMapping:
      WriteSequenceMapping(MappingOf(*item));
      break;
    default:
      WriteScalarAfter(markerAndBlank, {}, TWrittenScalar::Of(*item), 1, allowBlockScalars);
    }
  }
}

void TYAMLWriterImpl::WriteSequenceMapping(IYAMLMapping& mapping)
{
  const TCollectionScope guard(*this, mapping);
  if (mapping.GetCount() == 0) {
    StartLine("- {}");
    AddLine();
    return;
  }
  TWrittenItems values(mapping);
  for (int i = 0; i < mapping.GetCount(); ++i) {
    const std::string prefix = (i == 0 ? "- " : "  ") + FormatKey(mapping.GetKey(i));
    // The key stands two columns in, after "- ": a sequence below it may
    // start at that column, a mapping, set or block text only right of it.
    const int nestedLevels = LevelsReaching(2, 3);
    const IYAMLValuePtr* node = values.Read(i);
    if (!node) {
      WriteScalarAfter(prefix + ": ", {}, values.Scalar(), nestedLevels, true);
      continue;
    }
    const IYAMLValuePtr& value = *node;
    const int sequenceLevels = value->IsSet() ? nestedLevels : LevelsReaching(i == 0 ? 1 : 2, 2);
    switch (value->GetValueType()) {
    case VT::vtSequence:
    case VT::vtSet:
      // A sequence in flow style (empty, or too deep for block style) would
      // stand at the key's column, where it reads as a key.
      if (ShouldUseFlowStyle(*value) || value->GetCount() == 0 || FIndentLevel + sequenceLevels >= MaxBlockLevels) {
        const TCollectionScope nested(*this, *value);
        StartLine(prefix);
        FLine += ": ";
        AppendNestedSequenceFlow(SequenceOf(*value));
        AppendComment(FLine, value->GetComment());
        AddLine();
      } else {
        StartLine(prefix);
        FLine += ':';
        AddLine();
        IncIndent(sequenceLevels);
        WriteValue(value);
        DecIndent(sequenceLevels);
      }
      break;
    case VT::vtMapping:
      StartLine(prefix);
      FLine += ':';
      AddLine();
      IncIndent(nestedLevels);
      WriteValue(value);
      DecIndent(nestedLevels);
      break;
    default:
      WriteScalarAfter(prefix + ": ", {}, TWrittenScalar::Of(*value), nestedLevels, true);
    }
  }
}

// Flow forms

void TYAMLWriterImpl::WriteMappingFlow(IYAMLMapping& mapping, std::string_view prefix)
{
  StartLine(prefix);
  AppendNestedMappingFlow(mapping);
  AppendComment(FLine, mapping.GetComment());
  AddLine();
}

void TYAMLWriterImpl::WriteSequenceFlow(IYAMLSequence& sequence, std::string_view prefix)
{
  StartLine(prefix);
  AppendNestedSequenceFlow(sequence);
  AppendComment(FLine, sequence.GetComment());
  AddLine();
}

void TYAMLWriterImpl::AppendNestedMappingFlow(IYAMLMapping& mapping)
{
  FLine += '{';
  TWrittenItems values(mapping);
  for (int i = 0; i < mapping.GetCount(); ++i) {
    if (i > 0)
      FLine += ", ";
    FLine += FormatKey(mapping.GetKey(i));
    FLine += ": ";
    AppendFlowItem(values, i);
  }
  FLine += '}';
}

void TYAMLWriterImpl::AppendNestedSequenceFlow(IYAMLSequence& sequence)
{
  // Without its tag a bracketed set would read back as a sequence.
  if (sequence.IsSet())
    FLine += "!!set ";
  FLine += '[';
  TWrittenItems items(sequence);
  for (int i = 0; i < sequence.GetCount(); ++i) {
    if (i > 0)
      FLine += ", ";
    AppendFlowItem(items, i);
  }
  FLine += ']';
}

void TYAMLWriterImpl::AppendFlowItem(TWrittenItems& items, int index)
{
  const IYAMLValuePtr* node = items.Read(index);
  if (node)
    AppendFlowValue(*node);
  else
    AppendFlowScalar(items.Scalar());
}

void TYAMLWriterImpl::AppendFlowScalar(const TWrittenScalar& scalar)
{
  // A flow collection cannot leave an entry empty.
  FLine += scalar.Type == VT::vtNull ? "null" : FormatScalar(scalar);
}

void TYAMLWriterImpl::AppendFlowValue(const IYAMLValuePtr& value)
{
  if (!TYAMLValue::IsCollection(value->GetValueType())) {
    AppendFlowScalar(TWrittenScalar::Of(*value));
    return;
  }
  const TCollectionScope guard(*this, *value);
  if (value->IsMapping())
    AppendNestedMappingFlow(MappingOf(*value));
  else
    AppendNestedSequenceFlow(SequenceOf(*value));
}

// Block scalars

bool TYAMLWriterImpl::ShouldUseBlockScalar(const TWrittenScalar& scalar) const
{
  if (scalar.Type != VT::vtString || FOptions->GetBlockScalarStyle() == TYAMLBlockScalarStyle::bssNone)
    return false;
  const std::string_view text = scalar.Text;
  if (text.find_first_of("\r\n") == std::string::npos)
    return false;
  // The blanks that start the first text line would read back as the
  // scalar's indentation.
  const std::size_t firstText = text.find_first_not_of("\r\n");
  return firstText == std::string::npos || text[firstText] != ' ';
}

std::string TYAMLWriterImpl::BlockScalarIndicators() const
{
  std::string indicators = FOptions->GetBlockScalarStyle() == TYAMLBlockScalarStyle::bssFolded ? ">" : "|";
  switch (FOptions->GetBlockChompingIndicator()) {
  case TYAMLBlockChompingIndicator::bciStrip:
    indicators += '-';
    break;
  case TYAMLBlockChompingIndicator::bciKeep:
    indicators += '+';
    break;
  case TYAMLBlockChompingIndicator::bciClip:
    break;
  }
  return indicators;
}

void TYAMLWriterImpl::WriteBlockScalar(std::string_view header, std::string_view text, int levels)
{
  StartLine(header);
  AddLine();
  IncIndent(levels);
  // Folding joins two text lines that start with no blank, even across
  // empty lines, which then stand for the breaks: one more empty line
  // between such lines keeps the break that folding takes.
  const bool folded = FOptions->GetBlockScalarStyle() == TYAMLBlockScalarStyle::bssFolded;
  bool previousTextFolds = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos)
      end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (!line.empty()) {
      const bool folds = folded && line.front() != ' ' && line.front() != '\t';
      if (folds && previousTextFolds) {
        StartLine();
        AddLine();
      }
      previousTextFolds = folds;
    }
    StartLine(line);
    AddLine();
    start = end;
    if (start < text.size())
      start += text.compare(start, 2, "\r\n") == 0 ? 2 : 1;
  }
  DecIndent(levels);
}

// Scalars

std::string TYAMLWriterImpl::FormatScalar(const TWrittenScalar& scalar) const
{
  switch (scalar.Type) {
  case VT::vtNull:
    return FOptions->GetEmitExplicitNull() ? "null" : std::string();
  case VT::vtBoolean:
    return TYAMLValue::BooleanOf(scalar.Text) ? "true" : "false";
  case VT::vtInteger:
    return IntegerText(scalar.Text);
  case VT::vtFloat:
    return FloatText(scalar.Text);
  case VT::vtString:
    return FormatString(scalar.Text);
  case VT::vtTimestamp:
    // A timestamp text that plain would not read back keeps its type by its tag.
    if (TimestampReadsBackPlain(scalar.Text))
      return std::string(scalar.Text);
    return "!!timestamp " + FormatString(scalar.Text, true);
  default:
    return std::string(scalar.Text);
  }
}

std::string TYAMLWriterImpl::FormatKey(std::string_view key) const
{
  // A plain "<<" key would merge a mapping instead.
  return FormatString(key, key == "<<");
}

std::string TYAMLWriterImpl::FormatString(std::string_view text, bool quote) const
{
  if (!quote && !NeedsQuoting(text))
    return std::string(text);
  if (ShouldUseDoubleQuotes(text))
    return '"' + EscapeString(text) + '"';
  return '\'' + EscapeForSingleQuotes(text) + '\'';
}

bool TYAMLWriterImpl::NeedsQuoting(std::string_view text) const
{
  if (FOptions->GetQuoteStrings() || !ReadsBackPlain(text))
    return true;
  double number;
  return TYAMLScalarTyping::IsScalarValueYAML(text) != VT::vtString || TryYAMLStrToFloat(text, number) ||
    TYAMLScalarTyping::IsUnderscoredNumber(text);
}

bool TYAMLWriterImpl::ShouldUseDoubleQuotes(std::string_view text)
{
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == '\\' || c == 0x7F || IsUnicodeBreakOrSpace(text, i))
      return true;
  }
  return false;
}

std::string TYAMLWriterImpl::EscapeString(std::string_view text)
{
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
    case 0:
      out += "\\0";
      continue;
    case 7:
      out += "\\a";
      continue;
    case 8:
      out += "\\b";
      continue;
    case 9:
      out += "\\t";
      continue;
    case 10:
      out += "\\n";
      continue;
    case 11:
      out += "\\v";
      continue;
    case 12:
      out += "\\f";
      continue;
    case 13:
      out += "\\r";
      continue;
    case 27:
      out += "\\e";
      continue;
    case '"':
      out += "\\\"";
      continue;
    case '\\':
      out += "\\\\";
      continue;
    default:
      break;
    }
    if (c < 0x20 || c == 0x7F) {
      AppendHexEscape(out, c);
    } else if (IsUnicodeBreakOrSpace(text, i)) {
      const unsigned char next = static_cast<unsigned char>(text[i + 1]);
      if (c == 0xC2)
        out += next == 0x85 ? "\\N" : "\\_";
      else
        out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\L" : "\\P";
      i += c == 0xC2 ? 1 : 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string TYAMLWriterImpl::EscapeForSingleQuotes(std::string_view text)
{
  std::string out;
  out.reserve(text.size() + 2);
  for (const char c : text) {
    out += c;
    if (c == '\'')
      out += '\'';
  }
  return out;
}

std::string TYAMLWriterImpl::GetFormattedTag(const IYAMLValue& value)
{
  const std::string& tag = value.GetTag();
  if (tag.empty())
    return {};
  const IYAMLTagInfoPtr info = value.GetTagInfo();
  // A tag known by its whole URI (as a "%TAG" handle resolves it) reads back
  // only in the verbatim form.
  if (info && info->GetTagType() == TYAMLTagType::ytGlobal)
    return "!<" + info->ToString() + "> ";
  return (info && !info->IsUnresolved() ? info->ToString() : tag) + " ";
}

// Lines and indentation

void TYAMLWriterImpl::AppendComment(std::string& line, std::string_view comment)
{
  if (comment.empty())
    return;
  line += " # ";
  // The comment ends with the line: line breaks in it become blanks.
  const std::size_t start = line.size();
  line += comment;
  std::replace_if(
    line.begin() + static_cast<std::ptrdiff_t>(start), line.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
}

void TYAMLWriterImpl::StartLine(std::string_view prefix)
{
  FLine = GetIndent(FIndentLevel);
  FLine += prefix;
}

void TYAMLWriterImpl::AddLine()
{
  FWriter->WriteLine(FLine);
}

void TYAMLWriterImpl::IncIndent(int levels)
{
  FIndentLevel += levels;
}

void TYAMLWriterImpl::DecIndent(int levels)
{
  FIndentLevel -= levels;
}

int TYAMLWriterImpl::LevelsReaching(int levels, std::uint32_t columns) const
{
  const std::uint32_t size = FOptions->GetIndentSize();
  return std::max(levels, static_cast<int>((columns + size - 1) / size));
}

const std::string& TYAMLWriterImpl::GetIndent(int level)
{
  while (FIndentCache.size() <= static_cast<std::size_t>(level))
    FIndentCache.emplace_back(FIndentCache.size() * FOptions->GetIndentSize(), ' ');
  return FIndentCache[static_cast<std::size_t>(level)];
}

} // namespace Kavlo::YAML
