#include "YAML/Kavlo.YAML.Classes.Document.h"
#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.Writer.JSON.h"
#include "YAML/Kavlo.YAML.Writer.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Kavlo::YAML;

namespace {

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
    size += 200;
  }
  return root;
}

const IYAMLValuePtr& Document()
{
  static const IYAMLValuePtr document = MakeDocument();
  return document;
}

template <class Writer>
void WriteBenchmark(benchmark::State& state, TYAMLOutputFormat format, bool prettyPrint)
{
  auto options = std::make_shared<TYAMLEmitOptions>();
  options->SetFormat(format);
  options->SetPrettyPrint(prettyPrint);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = Writer(options).WriteToString(Document());
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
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

} // namespace

BENCHMARK(WriteYAMLBlock1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteYAMLMixed1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteJSONCompact1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteJSONPretty1MB)->Unit(benchmark::kMillisecond);
