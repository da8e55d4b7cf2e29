#pragma once

#include "YAML/Kavlo.YAML.h"

#include <iosfwd>
#include <string>

// The output targets shared by the YAML and JSON writers: a string, a stream
// or a file, written in the options' encoding with or without a byte-order mark.
namespace Kavlo::YAML {

class TYAMLWriter;

class TWriterImplBase
{
public:
  virtual ~TWriterImplBase() = default;
  TWriterImplBase(const TWriterImplBase&) = delete;
  TWriterImplBase& operator=(const TWriterImplBase&) = delete;

  std::string WriteToString(const IYAMLValuePtr& value);
  void WriteToStream(const IYAMLValuePtr& value, std::ostream& stream);
  void WriteToFile(const IYAMLValuePtr& value, const std::string& fileName);
  std::string WriteToString(const IYAMLDocumentPtr& document);
  void WriteToStream(const IYAMLDocumentPtr& document, std::ostream& stream);
  void WriteToFile(const IYAMLDocumentPtr& document, const std::string& fileName);
  // Into a sink that the caller owns, for several documents in one output.
  virtual void WriteDocument(const IYAMLDocumentPtr& document, TYAMLWriter& sink) = 0;

protected:
  // Works on its own copy of the options.
  explicit TWriterImplBase(const IYAMLEmitOptionsPtr& options);

  virtual void WriteValueTo(const IYAMLValuePtr& value, TYAMLWriter& sink) = 0;

  // The collection interface of a mapping, or of a sequence or set, through
  // the node's own accessors: cheaper than a run-time cast across its bases.
  static IYAMLMapping& MappingOf(IYAMLValue& value) { return *value.AsMapping(); }
  static IYAMLSequence& SequenceOf(IYAMLValue& value);

  IYAMLEmitOptionsPtr FOptions;

private:
  template <class TWrite>
  std::string ToString(const TWrite& write);
  template <class TWrite, class TTarget>
  void ToTarget(TTarget& target, const TWrite& write);
};

} // namespace Kavlo::YAML
