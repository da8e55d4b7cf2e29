#include "YAML/Kavlo.YAML.Writer.JSON.h"

#include "Platform/Kavlo.Platform.Text.h"
#include "YAML/Kavlo.YAML.Classes.Value.h"
#include "YAML/Kavlo.YAML.Numbers.h"
#include "YAML/Kavlo.YAML.ScalarTyping.h"
#include "YAML/Kavlo.YAML.StreamWriter.h"
#include "YAML/Kavlo.YAML.Utils.h"

#include <charconv>
#include <cmath>

namespace Kavlo::YAML {

namespace {

using VT = TYAMLValueType;

// Text waiting in the builder goes to the sink in pieces of about this size.
constexpr std::size_t FlushThreshold = 8192;

void AppendQuoted(std::string& out, std::string_view text)
{
  out += '"';
  TYAMLCharUtils::EscapeStringForJSON(text, out);
  out += '"';
}

// The shortest text that reads back as exactly this float, with a point or
// an exponent so that it stays a float.
std::string ExactFloatText(double value)
{
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".e") == std::string::npos)
    text += ".0";
  return text;
}

// JSON's number syntax: no "+", no leading zeros, digits around the point.
bool IsJSONNumber(std::string_view text)
{
  bool isFloat = false;
  if (text.empty() || text.front() == '+' || !TYAMLScalarTyping::FastIsNumber(text, isFloat))
    return false;
  const std::size_t first = text.front() == '-' ? 1 : 0;
  return !(text.size() > first + 1 && text[first] == '0' && text[first + 1] >= '0' && text[first + 1] <= '9');
}

} // namespace

// Holds the sink for one output operation and hands it the rest at the end.
class TJSONWriterImpl::TSinkScope
{
public:
  TSinkScope(TJSONWriterImpl& owner, TYAMLWriter& sink) : FOwner(owner)
  {
    FOwner.FWriter = &sink;
    FOwner.FIndentLevel = 0;
    FOwner.FStringBuilder.clear();
    FOwner.FOpenCollections.clear();
  }
  ~TSinkScope() { FOwner.FWriter = nullptr; }

private:
  TJSONWriterImpl& FOwner;
};

TJSONWriterImpl::TJSONWriterImpl(const IYAMLEmitOptionsPtr& options)
  : TWriterImplBase(options), FPrettyPrint(FOptions->GetPrettyPrint())
{
  FStringBuilder.reserve(FlushThreshold * 2);
}

void TJSONWriterImpl::WriteValueTo(const IYAMLValuePtr& value, TYAMLWriter& sink)
{
  const TSinkScope scope(*this, sink);
  WriteValue(value);
  Flush();
}

void TJSONWriterImpl::WriteDocument(const IYAMLDocumentPtr& document, TYAMLWriter& sink)
{
  WriteValueTo(document->GetRoot(), sink);
}

void TJSONWriterImpl::WriteValue(const IYAMLValuePtr& value)
{
  if (!TYAMLValue::IsCollection(value->GetValueType())) {
    WriteScalar(value->GetValueType(), value->GetRawValue());
    return;
  }
  OpenCollection(*value);
  if (value->IsMapping())
    WriteMapping(MappingOf(*value));
  else
    WriteSequence(SequenceOf(*value));
  CloseCollection();
  if (FStringBuilder.size() >= FlushThreshold)
    Flush();
}

template <class TWriteItem>
void TJSONWriterImpl::WriteItems(char open, char close, int count, const TWriteItem& writeItem)
{
  FStringBuilder += open;
  if (count > 0) {
    ++FIndentLevel;
    for (int i = 0; i < count; ++i) {
      if (i > 0)
        FStringBuilder += ',';
      WriteLineBreak();
      writeItem(i);
    }
    --FIndentLevel;
    WriteLineBreak();
  }
  FStringBuilder += close;
}

void TJSONWriterImpl::WriteMapping(IYAMLMapping& mapping)
{
  TWrittenItems values(mapping);
  WriteItems('{', '}', mapping.GetCount(), [&](int i) {
    AppendQuoted(FStringBuilder, mapping.GetKey(i));
    FStringBuilder += FPrettyPrint ? ": " : ":";
    WriteItem(values, i);
  });
}

void TJSONWriterImpl::WriteSequence(IYAMLSequence& sequence)
{
  TWrittenItems items(sequence);
  WriteItems('[', ']', sequence.GetCount(), [&](int i) { WriteItem(items, i); });
}

void TJSONWriterImpl::WriteItem(TWrittenItems& items, int index)
{
  if (const IYAMLValuePtr* node = items.Read(index))
    WriteValue(*node);
  else
    WriteScalar(items.Scalar().Type, items.Scalar().Text);
}

void TJSONWriterImpl::WriteScalar(TYAMLValueType type, std::string_view raw)
{
  switch (type) {
  case VT::vtNull:
    FStringBuilder += "null";
    break;
  case VT::vtBoolean:
    FStringBuilder += TYAMLValue::BooleanOf(raw) ? "true" : "false";
    break;
  case VT::vtInteger:
    FStringBuilder += TYAMLValue::IntegerOf(raw).ToString();
    break;
  case VT::vtFloat: {
    // A number as it was read keeps its digits (out-of-range ones too);
    // infinities are written as numbers that read back as infinities, and
    // NaN, which JSON has no form for, as null.
    const std::string_view trimmed = Platform::Trim(raw);
    if (IsJSONNumber(trimmed)) {
      FStringBuilder += trimmed;
      break;
    }
    const double number = TYAMLValue::FloatOf(raw);
    if (std::isinf(number))
      FStringBuilder += number < 0 ? "-1e999" : "1e999";
    else
      FStringBuilder += std::isnan(number) ? "null" : ExactFloatText(number);
    break;
  }
  default:
    AppendQuoted(FStringBuilder, raw);
  }
}

void TJSONWriterImpl::WriteLineBreak()
{
  if (!FPrettyPrint)
    return;
  FStringBuilder += "\r\n";
  FStringBuilder.append(static_cast<std::size_t>(FIndentLevel) * FOptions->GetIndentSize(), ' ');
}

void TJSONWriterImpl::Flush()
{
  FWriter->Write(FStringBuilder);
  FStringBuilder.clear();
}

} // namespace Kavlo::YAML
