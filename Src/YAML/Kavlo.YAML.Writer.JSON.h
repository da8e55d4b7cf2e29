#pragma once

#include "YAML/Kavlo.YAML.h"

#include <iosfwd>
#include <string>
#include <vector>

// Writes a value, or a document's root, as JSON: compact on one line, or
// indented over CR LF lines. Tags, comments and directives have no JSON form;
// a set is an array, a timestamp a string, a non-finite float null.
namespace Kavlo::YAML {

class TYAMLWriter;

class TJSONWriterImpl
{
public:
  // Works on its own copy of the options.
  explicit TJSONWriterImpl(const IYAMLEmitOptionsPtr& options);

  std::string WriteToString(const IYAMLValuePtr& value);
  void WriteToStream(const IYAMLValuePtr& value, std::ostream& stream);
  void WriteToFile(const IYAMLValuePtr& value, const std::string& fileName);
  std::string WriteToString(const IYAMLDocumentPtr& document);
  void WriteToStream(const IYAMLDocumentPtr& document, std::ostream& stream);
  void WriteToFile(const IYAMLDocumentPtr& document, const std::string& fileName);

private:
  class TSinkScope;

  void WriteValue(const IYAMLValuePtr& value);
  void WriteMapping(IYAMLMapping& mapping);
  void WriteSequence(IYAMLSequence& sequence);
  void WriteScalar(const IYAMLValue& value);
  void WriteLineBreak();
  void Flush();

  IYAMLEmitOptionsPtr FOptions;
  bool FPrettyPrint;
  TYAMLWriter* FWriter = nullptr;
  int FIndentLevel = 0;
  // Text waiting for the sink.
  std::string FStringBuilder;
  // The collections being written, outermost first.
  std::vector<const IYAMLValue*> FOpenCollections;
};

} // namespace Kavlo::YAML
