#include "YAML/Kavlo.YAML.Classes.Document.h"
#include "YAML/Kavlo.YAML.IO.h"
#include "YAML/Kavlo.YAML.Lexer.h"
#include "YAML/Kavlo.YAML.Parser.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Kavlo::YAML;

namespace {

constexpr std::size_t TargetSize = 1024 * 1024;

// A list of records with strings, numbers, booleans, dates, nested lists and comments.
std::string MakeYAML()
{
  std::string text = "# inventory\nitems:\n";
  for (int i = 0; text.size() < TargetSize; ++i) {
    const std::string n = std::to_string(i);
    text += "  - id: " + n + "\n"
            "    name: \"Item number " + n + "\"\n"
            "    price: " + n + ".25\n"
            "    active: yes  # flag\n"
            "    created: 2024-01-15T10:20:30Z\n"
            "    tags: [alpha, beta, \"gamma " + n + "\"]\n"
            "    notes: |\n"
            "      first line\n"
            "      second line\n";
  }
  return text;
}

std::string MakeJSON()
{
  std::string text = "{\n  \"items\": [\n";
  for (int i = 0; text.size() < TargetSize; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0)
      text += ",\n";
    text += "    {\"id\": " + n + ", \"name\": \"Item number " + n + "\", \"price\": " + n +
            ".25, \"active\": true, \"parent\": null, \"tags\": [\"alpha\", \"beta\", \"gamma\\t" + n + "\"]}";
  }
  text += "\n  ]\n}\n";
  return text;
}

void ParseBenchmark(benchmark::State& state, const std::string& text, bool json)
{
  auto options = std::make_shared<TYAMLParserOptions>();
  options->SetJSONMode(json);
  for (auto _ : state) {
    TYAMLLexer lexer(TInputReaderFactory::CreateFromString(text), options);
    TYAMLParser parser(lexer, options);
    benchmark::DoNotOptimize(parser.Parse());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void ParseYAML1MB(benchmark::State& state)
{
  static const std::string text = MakeYAML();
  ParseBenchmark(state, text, false);
}

void ParseJSON1MB(benchmark::State& state)
{
  static const std::string text = MakeJSON();
  ParseBenchmark(state, text, true);
}

} // namespace

BENCHMARK(ParseYAML1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseJSON1MB)->Unit(benchmark::kMillisecond);
