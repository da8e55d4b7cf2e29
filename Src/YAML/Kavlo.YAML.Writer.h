#pragma once

#include "YAML/Kavlo.YAML.Writer.Base.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Turns values and documents into YAML text, line by line, in block, flow or
// mixed layout. Strings are quoted wherever their plain reading would change
// their type or text, so what is written reads back as it was.
namespace Kavlo::YAML {

class TYAMLWriterImpl : public TWriterImplBase
{
public:
  explicit TYAMLWriterImpl(const IYAMLEmitOptionsPtr& options);

  // A whole document: directives, markers and root.
  void WriteDocument(const IYAMLDocumentPtr& document, TYAMLWriter& sink) override;

private:
  class TSinkScope;
  class TCollectionScope;

  void WriteValueTo(const IYAMLValuePtr& value, TYAMLWriter& sink) override;

  void WriteValue(const IYAMLValuePtr& value);
  void WriteMapping(IYAMLMapping& mapping);
  void WriteSequence(IYAMLSequence& sequence);
  void WriteSet(IYAMLSet& set);
  void WriteItems(IYAMLSequence& items, std::string_view marker, bool allowBlockScalars);
  void WriteScalar(const IYAMLValue& value);
  // prefix, tag and scalar on one line, or a block scalar (where allowed)
  // whose lines stand levels deeper.
  void WriteScalarAfter(std::string_view prefix, std::string_view tag, const TWrittenScalar& scalar, int levels,
                        bool allowBlockScalar);
  void WriteMappingFlow(IYAMLMapping& mapping, std::string_view prefix);
  void WriteSequenceFlow(IYAMLSequence& sequence, std::string_view prefix);
  void AppendFlowValue(const IYAMLValuePtr& value);
  void AppendFlowItem(TWrittenItems& items, int index);
  void AppendFlowScalar(const TWrittenScalar& scalar);
  void AppendNestedMappingFlow(IYAMLMapping& mapping);
  void AppendNestedSequenceFlow(IYAMLSequence& sequence);
  void WriteSequenceMapping(IYAMLMapping& mapping);
  void WriteBlockScalar(std::string_view header, std::string_view text, int levels);
  void WriteCollectionComments(IYAMLCollection& collection);

  std::string FormatScalar(const TWrittenScalar& scalar) const;
  // Whether a string must be quoted to read back as the same string.
  bool NeedsQuoting(std::string_view text) const;
  std::string FormatString(std::string_view text, bool quote = false) const;
  std::string FormatKey(std::string_view key) const;
  static bool ShouldUseDoubleQuotes(std::string_view text);
  static std::string EscapeString(std::string_view text);
  static std::string EscapeForSingleQuotes(std::string_view text);
  static std::string GetFormattedTag(const IYAMLValue& value);
  bool ShouldUseBlockScalar(const TWrittenScalar& scalar) const;
  std::string BlockScalarIndicators() const;
  bool ShouldUseFlowStyle(IYAMLValue& value) const;
  // A set holding a null or a collection, which "?" lines cannot write.
  static bool SetNeedsFlowForm(IYAMLSequence& set);
  static TYAMLValueType TypeOf(TWrittenItems& items, int index);

  // The comment of a scalar or flow line, with its separator.
  static void AppendComment(std::string& line, std::string_view comment);
  void StartLine(std::string_view prefix = {});
  void AddLine();
  void IncIndent(int levels = 1);
  void DecIndent(int levels = 1);
  // At least levels, and enough levels to indent by columns.
  int LevelsReaching(int levels, std::uint32_t columns) const;
  const std::string& GetIndent(int level);

  TYAMLWriter* FWriter = nullptr;
  int FIndentLevel = 0;
  // Block indentation levels before nested collections go on in flow style.
  static constexpr int MaxBlockLevels = 40;
  std::vector<std::string> FIndentCache;
  std::string FLine;
};

} // namespace Kavlo::YAML
