#include "YAML/BenchDocuments.h"
#include "YAML/Kavlo.YAML.Classes.Document.h"
#include "YAML/Kavlo.YAML.IO.h"
#include "YAML/Kavlo.YAML.Lexer.h"
#include "YAML/Kavlo.YAML.Parser.h"

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <yaml-cpp/yaml.h>
#include <yaml.h>

#include <stdexcept>
#include <string>

// Parsing the generated documents, side by side with other parsers in the
// same process. Arguments are the input size in MB.
using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Bench;

namespace {

IYAMLDocumentPtr ParseKavlo(const std::string& text, bool json)
{
  auto options = std::make_shared<TYAMLParserOptions>();
  options->SetJSONMode(json);
  TYAMLLexer lexer(TInputReaderFactory::CreateFromBorrowedString(text), options);
  TYAMLParser parser(lexer, options, text);
  return parser.Parse();
}

void SetBytes(benchmark::State& state, const std::string& text)
{
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

// Times parse() on text. One untimed call goes first, so that every size is
// timed on the heap an earlier document gave back: a document of 20 or 100 MB
// takes too long for more than one timed call, which alone would otherwise
// pay the system's first touch of fresh memory.
template <class TParse>
void TimeParses(benchmark::State& state, const std::string& text, TParse parse)
{
  benchmark::DoNotOptimize(parse());
  for (auto _ : state)
    benchmark::DoNotOptimize(parse());
  SetBytes(state, text);
}

// As TimeParses, and reports the heap a document holds.
template <class TParse>
void TimeDocuments(benchmark::State& state, const std::string& text, TParse parse)
{
  TimeParses(state, text, parse);
  ReportDocumentMemory(state, text.size(), parse);
}

void ParseYAML(benchmark::State& state)
{
  const std::string& text = Text<MakeYAML>(MegaBytes(state));
  TimeDocuments(state, text, [&] { return ParseKavlo(text, false); });
}

void ParseJSON(benchmark::State& state)
{
  const std::string& text = Text<MakeJSON>(MegaBytes(state));
  TimeDocuments(state, text, [&] { return ParseKavlo(text, true); });
}

// The event parser alone: no document is built.
std::size_t CountEvents(const std::string& text)
{
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::size_t events = 0;
  for (bool done = false; !done; ++events) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event))
      throw std::runtime_error("event parse failed");
    done = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  return events;
}

void PeerLibyamlEvents(benchmark::State& state)
{
  const std::string& text = Text<MakeYAML>(MegaBytes(state));
  TimeParses(state, text, [&] { return CountEvents(text); });
}

void PeerYamlCpp(benchmark::State& state)
{
  const std::string& text = Text<MakeYAML>(MegaBytes(state));
  TimeDocuments(state, text, [&] { return YAML::Load(text); });
}

void PeerNlohmann(benchmark::State& state)
{
  const std::string& text = Text<MakeJSON>(MegaBytes(state));
  TimeDocuments(state, text, [&] { return nlohmann::json::parse(text); });
}

rapidjson::Document ParseDOM(const std::string& text)
{
  rapidjson::Document document;
  document.Parse(text.data(), text.size());
  if (document.HasParseError())
    throw std::runtime_error("DOM parse failed");
  return document;
}

void PeerRapidJSON(benchmark::State& state)
{
  const std::string& text = Text<MakeJSON>(MegaBytes(state));
  TimeDocuments(state, text, [&] { return ParseDOM(text); });
}

void Sizes(benchmark::internal::Benchmark* benchmark)
{
  benchmark->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(ParseYAML)->Apply(Sizes);
BENCHMARK(PeerLibyamlEvents)->Apply(Sizes);
BENCHMARK(PeerYamlCpp)->Apply(Sizes);
BENCHMARK(ParseJSON)->Apply(Sizes);
BENCHMARK(PeerNlohmann)->Apply(Sizes);
BENCHMARK(PeerRapidJSON)->Apply(Sizes);
