/*
 * Measures how fast the regular-expression wrapper works. Three benchmarks share one large
 * generated text and make their expression object before the timed loop, while the last passes the
 * pattern as text on every iteration. DoNotOptimize keeps the compiler from dropping results that
 * nothing else reads.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Kavlo;

namespace {

// About 1 MB of log-like lines; every tenth line holds non-ASCII text so the
// position mapping is exercised too.
std::string LargeText()
{
  std::string text;
  for (int line = 0; text.size() < 1'000'000; ++line) {
    text += "2026-12-13 10:" + std::to_string(line % 60) + " INFO step " + std::to_string(line);
    // The literals are split because a hex escape takes in all hex digits behind it: joined up,
    // \x9F would swallow the "e" and \xAC the "12".
    text += line % 10 == 0 ? " Gr\xC3\xBC\xC3\x9F"
                             "e \xE2\x82\xAC"
                             "12.50\r\n"
                           : " finished in 12 ms\r\n";
  }
  return text;
}

const std::string& Text()
{
  // The local static is built on the first call; later calls return a reference to the same string
  // without a copy.
  static const std::string text = LargeText();
  return text;
}

void BM_MatchesWithPositions(benchmark::State& state)
{
  IRegularExpressionPtr re = RegEx::NewRegularExpression("step (\\d+)", {RegExOption::Compiled});
  for (auto _ : state) {
    auto matches = re->Matches(Text());
    long sum = 0;
    for (int i = 0; i < matches->Count(); ++i)
      sum += matches->Item(i)->Index();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_MatchesWithPositions);

void BM_IsMatchNoMatch(benchmark::State& state)
{
  // The generated lines contain INFO but no ERROR, so no match can end the search early.
  IRegularExpressionPtr re = RegEx::NewRegularExpression("ERROR\\s+\\w+", {RegExOption::IgnoreCase});
  for (auto _ : state)
    benchmark::DoNotOptimize(re->IsMatch(Text()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_IsMatchNoMatch);

void BM_ReplaceAll(benchmark::State& state)
{
  IRegularExpressionPtr re = RegEx::NewRegularExpression("(\\d+) ms");
  for (auto _ : state)
    benchmark::DoNotOptimize(re->Replace(Text(), "${1}ms"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}
BENCHMARK(BM_ReplaceAll);

} // namespace

namespace {

// The file-set filters test each path with a one-shot expression.
void BM_OneShotIsMatchOnAPath(benchmark::State& state)
{
  const std::string path = "/home/build/projects/quenvale/Src/Core/Utils/Kavlo.Core.Utils.RegEx.cpp";
  // The path does match, through "Utils/" and the ".cpp" at its end.
  for (auto _ : state)
    benchmark::DoNotOptimize(RegEx::IsMatch(path, "Utils/.*\\.(cpp|h)$", {RegExOption::IgnoreCase}));
}
BENCHMARK(BM_OneShotIsMatchOnAPath);

} // namespace
