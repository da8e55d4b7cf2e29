#include "Core/Ostrel/Kavlo.Core.Ostrel.Lexer.h"

#include <benchmark/benchmark.h>

using namespace Kavlo;

namespace {

// A property text with a few references and one member function with quoted parameters.
const std::string PropertyText =
  "--output \"%OUTPUT_DIR%/bin\" --version $(VERSION.Replace('.', '_')) --config %CONFIG% $(PROJECTDIR)/src";
// The same size of text without any reference.
const std::string PlainText =
  "--output \"/var/tmp/build/bin\" --version 4.2.0-release --config Release --jobs 4 /home/build/src";

// Texts per second and tokens per second.
void LexAll(benchmark::State& state, const std::string& text)
{
  std::int64_t tokens = 0;
  for (auto _ : state) {
    TOstrelLexer lexer(text);
    for (ITokenPtr<TTokenKind> token = lexer.Next(); !token->IsKind(TTokenKind::tkEOF); token = lexer.Next())
      ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.counters["texts"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetItemsProcessed(tokens);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LexPropertyText(benchmark::State& state)
{
  LexAll(state, PropertyText);
}
BENCHMARK(BM_LexPropertyText);

void BM_LexTextWithoutReferences(benchmark::State& state)
{
  LexAll(state, PlainText);
}
BENCHMARK(BM_LexTextWithoutReferences);

} // namespace
