/*
 * Runs the write operations common to the YAML and JSON writers and guards them against endless or
 * too deep structures. Each public method wraps a virtual write call in a lambda and passes it to
 * a helper that creates the sink, so the derived writers see only a TYAMLWriter. While they
 * descend, they bracket each collection with OpenCollection and CloseCollection and fetch its
 * members through TWrittenItems.
 */
#include "YAML/Kavlo.YAML.Writer.Base.h"

#include "YAML/Kavlo.YAML.Classes.Collection.h"
#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.StreamWriter.h"

#include <algorithm>

namespace Kavlo::YAML {

// Every sequence, set and mapping is one of the library's own collections.
TWrittenItems::TWrittenItems(IYAMLSequence& items) : FSequence(&dynamic_cast<const TYAMLSequence&>(items)) {}

// Exactly one of the two pointers is set, and Read chooses by it. The reference cast throws
// std::bad_cast for a foreign implementation.
TWrittenItems::TWrittenItems(IYAMLMapping& entries) : FMapping(&dynamic_cast<const TYAMLMapping&>(entries)) {}

const IYAMLValuePtr* TWrittenItems::Read(int index)
{
  const TYAMLMember& member = FSequence ? FSequence->Member(index) : FMapping->EntryMember(index);
  // On success FType and FText hold the scalar. The next such read overwrites FText, so a view
  // from Scalar() must be used before then.
  if (member.CopyText(FType, FText))
    return nullptr;
  return member.HeldNode();
}

IYAMLSequence& TWriterImplBase::SequenceOf(IYAMLValue& value)
{
  if (value.IsSet())
    return *value.AsSet();
  return *value.AsSequence();
}

TWriterImplBase::TWriterImplBase(const IYAMLEmitOptionsPtr& options) : FOptions(options->Clone()) {}

// Both checks come before the push, so a call that throws adds nothing and must not be paired with
// CloseCollection.
void TWriterImplBase::OpenCollection(const IYAMLValue& collection)
{
  if (FOpenCollections.size() >= static_cast<std::size_t>(TYAMLValue::MaxNestingDepth))
    throw Exception("Cannot write collections nested deeper than " + std::to_string(TYAMLValue::MaxNestingDepth) +
                    " levels");
  // Compares addresses among the open collections only, so one collection may appear twice side by
  // side, just not inside itself.
  if (std::find(FOpenCollections.begin(), FOpenCollections.end(), &collection) != FOpenCollections.end())
    throw Exception("Cannot write a collection that contains itself");
  FOpenCollections.push_back(&collection);
}

template <class TWrite>
std::string TWriterImplBase::ToString(const TWrite& write)
{
  TYAMLStringWriter sink;
  write(sink);
  return sink.TakeString();
}

// The target is a stream or a file name.
template <class TWrite, class TTarget>
void TWriterImplBase::ToTarget(TTarget& target, const TWrite& write)
{
  TYAMLStreamWriter sink(target, TYAMLStreamWriter::DefaultBufferSize, FOptions->GetEncoding(),
                         FOptions->GetWriteBOM());
  write(sink);
  // Reached only when the write succeeded; an exception leaves through the sink's destructor
  // instead.
  sink.Close();
}

std::string TWriterImplBase::WriteToString(const IYAMLValuePtr& value)
{
  return ToString([&](TYAMLWriter& sink) { WriteValueTo(value, sink); });
}

void TWriterImplBase::WriteToStream(const IYAMLValuePtr& value, std::ostream& stream)
{
  ToTarget(stream, [&](TYAMLWriter& sink) { WriteValueTo(value, sink); });
}

void TWriterImplBase::WriteToFile(const IYAMLValuePtr& value, const std::string& fileName)
{
  ToTarget(fileName, [&](TYAMLWriter& sink) { WriteValueTo(value, sink); });
}

std::string TWriterImplBase::WriteToString(const IYAMLDocumentPtr& document)
{
  return ToString([&](TYAMLWriter& sink) { WriteDocument(document, sink); });
}

void TWriterImplBase::WriteToStream(const IYAMLDocumentPtr& document, std::ostream& stream)
{
  ToTarget(stream, [&](TYAMLWriter& sink) { WriteDocument(document, sink); });
}

void TWriterImplBase::WriteToFile(const IYAMLDocumentPtr& document, const std::string& fileName)
{
  ToTarget(fileName, [&](TYAMLWriter& sink) { WriteDocument(document, sink); });
}

} // namespace Kavlo::YAML
