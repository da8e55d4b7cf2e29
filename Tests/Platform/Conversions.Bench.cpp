/*
 * Times one conversion per benchmark between text and numbers, dates or a variant, using Google
 * Benchmark. Inputs that need building are made before the timed loop, so only the conversion
 * itself is measured. Passing the result to DoNotOptimize keeps the compiler from dropping a call
 * whose value nobody reads. The functions share no state, and each must be registered with
 * BENCHMARK to run.
 */
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.FloatFormat.h"
#include "Platform/Kavlo.Platform.Format.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <benchmark/benchmark.h>

using namespace Kavlo::Platform;

namespace {

void BM_FloatToStr(benchmark::State& state)
{
  // Mixes short values with long ones, as 0.1 + 0.2 needs 17 digits to round-trip; the index wraps
  // after eight.
  const double values[] = {1.5, 0.1, 1234.5678, 1e-7, 2.0 / 3, 123456789.0, 0.1 + 0.2, 3e100};
  std::size_t index = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(FloatToStr(values[index++ % std::size(values)]));
}
BENCHMARK(BM_FloatToStr);

void BM_FormatMixed(benchmark::State& state)
{
  for (auto _ : state)
    benchmark::DoNotOptimize(Format("%s: %5d items, %.2f%% done (%x)", {"Build", 1234, 56.789, 0xBEEF}));
}
BENCHMARK(BM_FormatMixed);

void BM_StrToInt64(benchmark::State& state)
{
  for (auto _ : state)
    benchmark::DoNotOptimize(StrToInt64("-1234567890123"));
}
BENCHMARK(BM_StrToInt64);

void BM_StrToFloat(benchmark::State& state)
{
  for (auto _ : state)
    benchmark::DoNotOptimize(StrToFloat("-12345.6789e-3"));
}
BENCHMARK(BM_StrToFloat);

void BM_FormatDateTime(benchmark::State& state)
{
  const TDateTime value = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
  for (auto _ : state)
    benchmark::DoNotOptimize(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", value));
}
BENCHMARK(BM_FormatDateTime);

void BM_VariantTextToInteger(benchmark::State& state)
{
  const Variant value("12345");
  for (auto _ : state)
    benchmark::DoNotOptimize(value.AsInt64());
}
BENCHMARK(BM_VariantTextToInteger);

} // namespace
