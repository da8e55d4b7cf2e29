#pragma once

#include "YAML/Kavlo.YAML.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// The output targets shared by the YAML and JSON writers: a string, a stream
// or a file, written in the options' encoding with or without a byte-order mark.
namespace Kavlo::YAML {

class TYAMLWriter;
class TYAMLMapping;
class TYAMLSequence;

// A scalar as the writers format it: its type, its text and its comment.
struct TWrittenScalar
{
  TYAMLValueType Type;
  std::string_view Text;
  std::string_view Comment;

  static TWrittenScalar Of(const IYAMLValue& value)
  {
    return {value.GetValueType(), value.GetRawValue(), value.GetComment()};
  }
};

// Reads the items of one sequence or set, or the values of one mapping, for a
// writer: a scalar the collection holds as text is read as its type and text,
// so writing a read document makes no node for it. Lock order: each read
// takes the member lock alone, and lets go of it before returning.
class TWrittenItems
{
public:
  explicit TWrittenItems(IYAMLSequence& items);
  explicit TWrittenItems(IYAMLMapping& entries);

  // The node of the item at an index below the count, or null when the item
  // is a scalar held as text, which Scalar() then shows until the next read.
  const IYAMLValuePtr* Read(int index);
  TWrittenScalar Scalar() const { return {FType, FText, {}}; }

private:
  const TYAMLSequence* FSequence = nullptr;
  const TYAMLMapping* FMapping = nullptr;
  TYAMLValueType FType = TYAMLValueType::vtNull;
  std::string FText;
};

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

  // Marks a collection as being written. Meeting it again below itself
  // means the structure contains itself, which cannot be written; nesting
  // deeper than the reader reads is refused too.
  void OpenCollection(const IYAMLValue& collection);
  void CloseCollection() { FOpenCollections.pop_back(); }

  IYAMLEmitOptionsPtr FOptions;
  // The collections being written, outermost first.
  std::vector<const IYAMLValue*> FOpenCollections;

private:
  template <class TWrite>
  std::string ToString(const TWrite& write);
  template <class TWrite, class TTarget>
  void ToTarget(TTarget& target, const TWrite& write);
};

} // namespace Kavlo::YAML
