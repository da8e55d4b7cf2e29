/*
 * Measures the natural string comparison in two ways: as the predicate of a whole sort over
 * generated file names, and on one pair of long names that differ only in letter case.
 */
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.NaturalSort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// File names as a build tree holds them: a few folders, numbered parts.
std::vector<std::string> MakeFileNames(std::size_t count)
{
  static const char* const Stems[] = {"Report", "image", "Chapter", "log_", "build-", "Setup"};
  static const char* const Extensions[] = {".txt", ".png", ".xml", ".dll"};
  // The fixed seed gives the same names on each run. The standard defines the numbers mt19937
  // yields, and taking remainders avoids the distributions, whose results differ between
  // libraries.
  std::mt19937 random(42);
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string name = "src/module" + std::to_string(random() % 20) + "/";
    name += Stems[random() % std::size(Stems)];
    name += std::to_string(random() % 5000);
    if (random() % 3 == 0)
      name += "_v" + std::to_string(random() % 12);
    name += Extensions[random() % std::size(Extensions)];
    names.push_back(std::move(name));
  }
  return names;
}

void BM_NaturalSortFileNames(benchmark::State& state)
{
  const std::vector<std::string> names = MakeFileNames(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // Each iteration sorts a fresh copy, since sorting an already sorted list would measure other
    // comparisons. The copy is part of the measured time.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return Kavlo::XPSortCompareStrings(a, b) < 0; });
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NaturalSortFileNames)->Arg(1000)->Arg(100000);

void BM_NaturalCompareEqualPrefix(benchmark::State& state)
{
  // The one difference is the X in the extension, which case-blind comparison ignores, so both
  // names have to be read to their ends.
  const std::string a = "C:/very/long/path/to/some/folder/file000123_part4567_final.txt";
  const std::string b = "C:/very/long/path/to/some/folder/file000123_part4567_final.tXt";
  for (auto _ : state)
    benchmark::DoNotOptimize(Kavlo::XPSortCompareStrings(a, b));
}
BENCHMARK(BM_NaturalCompareEqualPrefix);

} // namespace
