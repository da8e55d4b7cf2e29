#pragma once

#include "YAML/Kavlo.YAML.Writer.Base.h"

#include <string>
#include <string_view>
#include <vector>

// Writes a value, or a document's root, as JSON: compact on one line, or
// indented over CR LF lines. Tags, comments and directives have no JSON form;
// a set is an array, a timestamp a string, a non-finite float null.
namespace Kavlo::YAML {

class TJSONWriterImpl : public TWriterImplBase
{
public:
  explicit TJSONWriterImpl(const IYAMLEmitOptionsPtr& options);

  // The document's root.
  void WriteDocument(const IYAMLDocumentPtr& document, TYAMLWriter& sink) override;

private:
  class TSinkScope;

  void WriteValueTo(const IYAMLValuePtr& value, TYAMLWriter& sink) override;

  void WriteValue(const IYAMLValuePtr& value);
  void WriteMapping(IYAMLMapping& mapping);
  void WriteSequence(IYAMLSequence& sequence);
  // count items between the brackets, each on a line of its own when pretty printing.
  template <class TWriteItem>
  void WriteItems(char open, char close, int count, const TWriteItem& writeItem);
  // The item at index: a node as WriteValue writes it, a scalar held as text by its type and text.
  void WriteItem(TWrittenItems& items, int index);
  void WriteScalar(TYAMLValueType type, std::string_view raw);
  void WriteLineBreak();
  void Flush();

  bool FPrettyPrint;
  TYAMLWriter* FWriter = nullptr;
  int FIndentLevel = 0;
  // Text waiting for the sink.
  std::string FStringBuilder;
};

} // namespace Kavlo::YAML
