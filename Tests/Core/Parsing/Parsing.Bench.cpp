/*
 * Measures how fast the lexer and the parser get through a short expression. The two lexing runs
 * share a loop and differ in their text, which shows the cost of multi-byte characters; the others
 * parse to a tree and peek before each read.
 */
#include "Core/Parsing/CalcLanguage.h"

#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextReader.h"

#include <benchmark/benchmark.h>

using namespace CalcLanguage;

namespace {

// About the size of a property text with a few references.
const std::string AsciiText = "alpha + (beta_12 + 'release notes') + 42 + gamma_delta\r\n+ epsilon";
const std::string NonAsciiText = "\xC3\xA9t\xC3\xA9 + (b\xC3\xAAta_12 + 'r\xC3\xA9sum\xC3\xA9 \xE2\x82\xAC') + 42 + "
                                 "gamma_\xCE\xB4\r\n+ \xCE\xB5psilon";

void LexAll(benchmark::State& state, const std::string& text)
{
  // Counts over all iterations; the end token is left out.
  std::int64_t tokens = 0;
  for (auto _ : state) {
    TCalcLexer lexer(text);
    for (TCalcToken token = lexer.Next(); !token->IsKind(TKind::tkEOF); token = lexer.Next())
      ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetItemsProcessed(tokens);
  // Counts UTF-8 bytes, not characters, so the non-ASCII text has more of them for the same number
  // of tokens.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_LexAsciiText(benchmark::State& state)
{
  LexAll(state, AsciiText);
}
BENCHMARK(BM_LexAsciiText);

void BM_LexNonAsciiText(benchmark::State& state)
{
  LexAll(state, NonAsciiText);
}
BENCHMARK(BM_LexNonAsciiText);

// Parses per second, tree included.
void BM_ParseAsciiText(benchmark::State& state)
{
  // Built once outside the loop, so its construction isn't timed.
  TCalcParser parser;
  for (auto _ : state)
    benchmark::DoNotOptimize(parser.Parse(AsciiText));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseAsciiText);

// Look-ahead: every token peeked before it is read.
void BM_PeekThenNext(benchmark::State& state)
{
  for (auto _ : state) {
    TCalcLexer lexer(AsciiText);
    while (lexer.PeekNextID() != TKind::tkEOF)
      benchmark::DoNotOptimize(lexer.Next());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * AsciiText.size()));
}
BENCHMARK(BM_PeekThenNext);

} // namespace
