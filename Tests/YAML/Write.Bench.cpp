/*
 * Times how fast built and parsed documents are turned into text, for Kavlo's YAML and JSON
 * writers and for nlohmann, RapidJSON and yaml-cpp. One group of benchmarks writes a single tree
 * built in memory; the other parses a generated text of a given size first and then times only the
 * writing. Each timed loop makes a whole std::string per iteration, so the libraries are measured
 * on the same kind of result. Trees are kept in function statics and shared between benchmarks, so
 * a benchmark must not change them.
 */
#include "YAML/BenchDocuments.h"
#include "YAML/Kavlo.YAML.Classes.Document.h"
#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.Writer.JSON.h"
#include "YAML/Kavlo.YAML.Writer.h"

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <yaml-cpp/yaml.h>

#include <map>
#include <string>

// Writing a built document, and writing the generated documents side by side
// with other libraries in the same process (arguments: input size in MB).
using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Bench;

namespace {

// Compared with a running estimate, not with the length of any written text.
constexpr std::size_t TargetSize = 1024 * 1024;

// A list of records with strings (some needing quotes), numbers, Booleans,
// nulls, timestamps and nested lists, about 1 MB as YAML.
IYAMLValuePtr MakeDocument()
{
  auto root = std::make_shared<TYAMLMapping>(nullptr, "");
  const IYAMLSequencePtr items = root->AddOrSetSequence("items", "");
  std::size_t size = 0;
  for (int i = 0; size < TargetSize; ++i) {
    const IYAMLMappingPtr item = items->AddMapping("");
    const std::string n = std::to_string(i);
    item->AddOrSetValue("id", std::int64_t{i}, "");
    item->AddOrSetValue("name", "Item number " + n, "");
    item->AddOrSetValue("code", "00" + n, "");
    item->AddOrSetValue("price", i + 0.25, "");
    item->AddOrSetValue("active", i % 2 == 0, "");
    item->AddOrSetValue("parent", std::string(), "");
    item->AddOrSetValue("created", 45306.5 + i, true, "");
    const IYAMLSequencePtr tags = item->AddOrSetSequence("tags", "");
    tags->AddValue("alpha", "");
    tags->AddValue("it's a: test", "");
    tags->AddValue("line\n" + n, "");
    // An estimate of 200 bytes a record ends the loop after 5243 records: 5242 give 1048400, still
    // below 1048576, and one more gives 1048600.
    size += 200;
  }
  return root;
}

const IYAMLValuePtr& Document()
{
  // Built on the first call and then shared, so the four 1 MB benchmarks write the same tree and
  // their byte counts can be compared.
  static const IYAMLValuePtr document = MakeDocument();
  return document;
}

// Writer is the class under test. It must be constructible from emit options and offer
// WriteToString for a value.
template <class Writer>
void WriteBenchmark(benchmark::State& state, TYAMLOutputFormat format, bool prettyPrint)
{
  auto options = std::make_shared<TYAMLEmitOptions>();
  options->SetFormat(format);
  options->SetPrettyPrint(prettyPrint);
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new writer each iteration, so its construction is part of the measured time and no state
    // carries over.
    const std::string text = Writer(options).WriteToString(Document());
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // bytes holds the length of the last text; every iteration writes the same tree, so 10
  // iterations of 1200000 bytes count as 12000000.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // The formats write the same tree at different lengths, so the size is shown beside the speed.
  state.counters["bytes"] = static_cast<double>(bytes);
}

void WriteYAMLBlock1MB(benchmark::State& state)
{
  WriteBenchmark<TYAMLWriterImpl>(state, TYAMLOutputFormat::yofBlock, false);
}

void WriteYAMLMixed1MB(benchmark::State& state)
{
  WriteBenchmark<TYAMLWriterImpl>(state, TYAMLOutputFormat::yofMixed, false);
}

void WriteJSONCompact1MB(benchmark::State& state)
{
  WriteBenchmark<TJSONWriterImpl>(state, TYAMLOutputFormat::yofBlock, false);
}

void WriteJSONPretty1MB(benchmark::State& state)
{
  WriteBenchmark<TJSONWriterImpl>(state, TYAMLOutputFormat::yofBlock, true);
}

// The document parsed from a generated text, one per size.
template <std::string (*Make)(std::size_t), bool JSON>
const IYAMLDocumentPtr& ParsedDocument(std::size_t size)
{
  // Each instantiation has its own map, so JSON and YAML trees of one size stay apart. References
  // into a std::map survive later insertions, which lets callers hold the returned one.
  static std::map<std::size_t, IYAMLDocumentPtr> documents;
  // A size asked for the first time gets a null entry here, filled below. If loading throws, the
  // entry stays null and the next call tries again.
  IYAMLDocumentPtr& document = documents[size];
  if (!document) {
    auto options = std::make_shared<TYAMLParserOptions>();
    options->SetJSONMode(JSON);
    document = TYAML::LoadFromString(Text<Make>(size), options);
  }
  return document;
}

// The write callable must return the finished text. Whatever it does, including copying out of a
// library's buffer, is timed.
template <class TWrite>
void WriteLoop(benchmark::State& state, TWrite write)
{
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = write();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void WriteJSONCompact(benchmark::State& state)
{
  // Parsing happens before the loop starts the timer, so only writing is measured.
  const IYAMLDocumentPtr& document = ParsedDocument<MakeJSON, true>(MegaBytes(state));
  auto options = std::make_shared<TYAMLEmitOptions>();
  options->SetPrettyPrint(false);
  WriteLoop(state, [&] { return TJSONWriterImpl(options).WriteToString(document); });
}

void PeerNlohmannDump(benchmark::State& state)
{
  const nlohmann::json document = nlohmann::json::parse(Text<MakeJSON>(MegaBytes(state)));
  WriteLoop(state, [&] { return document.dump(); });
}

void PeerRapidJSONWrite(benchmark::State& state)
{
  rapidjson::Document document;
  document.Parse(Text<MakeJSON>(MegaBytes(state)).c_str());
  WriteLoop(state, [&] {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    // The copy gives this peer the same end product as the others, an owned string.
    return std::string(buffer.GetString(), buffer.GetSize());
  });
}

void WriteYAML(benchmark::State& state)
{
  const IYAMLDocumentPtr& document = ParsedDocument<MakeYAML, false>(MegaBytes(state));
  auto options = std::make_shared<TYAMLEmitOptions>();
  WriteLoop(state, [&] { return TYAMLWriterImpl(options).WriteToString(document); });
}

void PeerYamlCppEmit(benchmark::State& state)
{
  // YAML:: is yaml-cpp's namespace here: the using directives open the contents of Kavlo::YAML but
  // do not make its last name visible.
  const YAML::Node document = YAML::Load(Text<MakeYAML>(MegaBytes(state)));
  WriteLoop(state, [&] {
    YAML::Emitter emitter;
    emitter << document;
    return std::string(emitter.c_str(), emitter.size());
  });
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
  // Three runs per benchmark, whose argument selects the text size.
  benchmark->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(WriteJSONCompact)->Apply(Sizes);
BENCHMARK(PeerNlohmannDump)->Apply(Sizes);
BENCHMARK(PeerRapidJSONWrite)->Apply(Sizes);
BENCHMARK(WriteYAML)->Apply(Sizes);
BENCHMARK(PeerYamlCppEmit)->Apply(Sizes);
// These take no size argument, as their document is fixed.
BENCHMARK(WriteYAMLBlock1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteYAMLMixed1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteJSONCompact1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteJSONPretty1MB)->Unit(benchmark::kMillisecond);
