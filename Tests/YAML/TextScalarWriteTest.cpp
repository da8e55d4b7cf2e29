/*
 * Compares two ways of writing the same document: once while its scalars are still held as text,
 * and once after every scalar has been turned into a node. Each input is parsed afresh for each
 * set of options, written, walked by MakeEveryNode and written again. The order matters, because
 * asking for a value makes its node and the text state cannot be tested afterwards. The last test
 * runs the write and the walk at the same time on two threads.
 */
#include "YAMLTestSupport.h"

#include "YAML/Kavlo.YAML.Classes.Collection.h"
#include "YAML/Kavlo.YAML.Classes.Document.h"
#include "YAML/Kavlo.YAML.Writer.JSON.h"
#include "YAML/Kavlo.YAML.Writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

// The writers read a scalar that a read document holds as text straight from
// its collection. The text must come out exactly as the scalar's node would,
// and writing must not make the nodes.
using namespace Kavlo::YAML;
using Kavlo::YAML::Testing::MakeOptions;

namespace {

// Scalars of every type, plain and quoted, as sequence items, mapping values,
// values under a sequence's "- key", flow items and set entries.
const char* const YAMLInput = R"(nulls: [~, null, Null]
empty:
flags: [true, False, yes, Off]
integers: [0, -12, +7, 0x1F, 0o17, 0b101, 12345678901234567890, 0xZZ]
floats: [1.5, -0.25, 1e3, 2.5E-3, .inf, -.Inf, .NaN, 1_000.5, 1.]
strings: [plain words, 'single ''quoted''', "double \"quoted\"", "123", "true", "~", "a: b", "tab\there", "caf\xE9"]
timestamps: [2001-12-14t21:59:43.10-05:00, 2002-12-14, "2024-01-15"]
block: |
  first line
  second line
folded: >
  folded
  text
list:
  - plain
  - 'quoted # hash'
  - "line\nbreak"
  - "  lead"
  - 42
  - 
records:
  - name: one
    code: "007"
    price: 1.25
    when: 2024-01-15 10:20:30
    note: "multi\nline"
    none:
  - name: two
    nested: {a: 1, b: "x, y", c: ~}
set: !!set
  ? alpha
  ? "it's"
"<<": merge key text
)";

// The root needs a "strings" sequence, as in the YAML input, because FirstStringHeldAsText looks
// for it. The raw literal leaves the escapes for the parser to decode.
const char* const JSONInput = R"({"nulls": [null, null], "flags": [true, false],
 "integers": [0, -12, 12345678901234567890], "floats": [1.5, -0.25, 1e3, 2.5E-3, 1e999, -0.0],
 "strings": ["plain", "with \"quotes\"", "tab\tand\nbreak", "123", "true", "", "\u00e9\u2028"],
 "records": [{"name": "one", "price": 1.25, "none": null}, {"nested": {"a": [1, "x"]}}]})";

// Asks every scalar of the tree for its node.
void MakeEveryNode(const IYAMLValuePtr& value)
{
  // Walks the tree by recursion. A scalar matches neither branch and ends it, since the parent's
  // GetValue or GetItem call has already made its node.
  if (value->IsMapping()) {
    const IYAMLMappingPtr mapping = value->AsMapping();
    for (int i = 0; i < mapping->GetCount(); ++i)
      MakeEveryNode(mapping->GetValue(mapping->GetKey(i)));
  } else if (value->IsSequence() || value->IsSet()) {
    // A set answers to the sequence interface but refuses AsSequence, so it has to be fetched
    // through AsSet.
    const IYAMLSequencePtr sequence = value->IsSet() ? value->AsSet() : value->AsSequence();
    for (int i = 0; i < sequence->GetCount(); ++i)
      MakeEveryNode(sequence->GetItem(i));
  }
}

// Starts from default options and lets the callback change only what its case is about.
IYAMLEmitOptionsPtr EmitOptions(const std::function<void(IYAMLEmitOptions&)>& set)
{
  auto options = std::make_shared<TYAMLEmitOptions>();
  set(*options);
  return options;
}

// One way of writing: the label shown on failure, the writer to use, and the changes to the
// default options.
struct TWriteCase
{
  const char* Name;
  bool JSONOutput;
  std::function<void(IYAMLEmitOptions&)> Set;
};

// The first entry must stay the plain block case, because the threaded test picks it by index.
const TWriteCase WriteCases[] = {
  {"block", false, [](IYAMLEmitOptions&) {}},
  {"flow", false, [](IYAMLEmitOptions& o) { o.SetFormat(TYAMLOutputFormat::yofFlow); }},
  {"mixed", false, [](IYAMLEmitOptions& o) { o.SetFormat(TYAMLOutputFormat::yofMixed); }},
  {"quoted strings", false, [](IYAMLEmitOptions& o) { o.SetQuoteStrings(true); }},
  {"explicit nulls", false, [](IYAMLEmitOptions& o) { o.SetEmitExplicitNull(true); }},
  {"folded, kept", false,
   [](IYAMLEmitOptions& o) {
     o.SetBlockScalarStyle(TYAMLBlockScalarStyle::bssFolded);
     o.SetBlockChompingIndicator(TYAMLBlockChompingIndicator::bciKeep);
   }},
  {"no block scalars", false, [](IYAMLEmitOptions& o) { o.SetBlockScalarStyle(TYAMLBlockScalarStyle::bssNone); }},
  {"JSON compact", true, [](IYAMLEmitOptions& o) { o.SetPrettyPrint(false); }},
  {"JSON pretty", true, [](IYAMLEmitOptions& o) { o.SetPrettyPrint(true); }},
};

// Builds new options and a new writer on each call, so two writes of one document share nothing
// but the document.
std::string Write(const TWriteCase& test, const IYAMLDocumentPtr& document)
{
  const IYAMLEmitOptionsPtr options = EmitOptions(test.Set);
  if (test.JSONOutput)
    return TJSONWriterImpl(options).WriteToString(document);
  return TYAMLWriterImpl(options).WriteToString(document);
}

// Whether the first item of the root's "strings" sequence is still held as text.
bool FirstStringHeldAsText(const IYAMLDocumentPtr& document)
{
  const IYAMLSequencePtr strings = document->GetRoot()->AsMapping()->GetArray("strings");
  // Looks at the member through the concrete class, because GetItem would make the node and so
  // change the very state being asked about. A null held node means the item is still text.
  return dynamic_cast<const TYAMLSequence&>(*strings).Member(0).HeldNode() == nullptr;
}

} // namespace

TEST(YAMLTextScalarWrite, WritesTextHeldScalarsAsTheirNodesWould)
{
  const struct
  {
    const char* Name;
    const char* Text;
    bool JSON;
  } inputs[] = {{"YAML", YAMLInput, false}, {"JSON", JSONInput, true}};
  for (const auto& input : inputs) {
    for (const TWriteCase& test : WriteCases) {
      SCOPED_TRACE(std::string(input.Name) + " written as " + test.Name);
      // Loaded inside the inner loop because the previous case left its document full of nodes.
      const IYAMLDocumentPtr document = TYAML::LoadFromString(input.Text, MakeOptions(input.JSON));
      // Without this the first write might already read nodes, and the comparison below would pass
      // without testing the text path.
      ASSERT_TRUE(FirstStringHeldAsText(document));
      const std::string fromText = Write(test, document);
      EXPECT_TRUE(FirstStringHeldAsText(document)) << "writing made the nodes";
      MakeEveryNode(document->GetRoot());
      // Confirms that the walk really made the nodes, so the second write takes the other path.
      ASSERT_FALSE(FirstStringHeldAsText(document));
      EXPECT_EQ(fromText, Write(test, document));
    }
  }
}

TEST(YAMLTextScalarWrite, WritingWhileAnotherThreadMakesTheNodes)
{
  const TWriteCase& block = WriteCases[0];
  // A separate document, written on one thread only, supplies the expected text.
  const IYAMLDocumentPtr expected = TYAML::LoadFromString(YAMLInput, MakeOptions(false));
  const std::string text = Write(block, expected);
  for (int round = 0; round < 20; ++round) {
    // Each round needs a new document, since nodes are made once and a second walk would leave
    // nothing to race with.
    const IYAMLDocumentPtr document = TYAML::LoadFromString(YAMLInput, MakeOptions(false));
    std::string written;
    // The writer may meet any mix of text and nodes while the main thread walks the tree. The
    // result must be the same for every mix.
    std::thread writer([&] { written = Write(block, document); });
    MakeEveryNode(document->GetRoot());
    // The join must come before the comparison, as the other thread fills the string captured by
    // reference.
    writer.join();
    EXPECT_EQ(written, text);
  }
}
