#include "HttpClient/Kavlo.HttpClient.URI.h"

#include <benchmark/benchmark.h>

using namespace Kavlo::Http;

namespace {

void ParseUri(benchmark::State& state, const char* text)
{
  for (auto _ : state)
    benchmark::DoNotOptimize(TUriFactory::Parse(text, true));
}

void ParseAndWriteBack(benchmark::State& state)
{
  for (auto _ : state)
    benchmark::DoNotOptimize(
      TUriFactory::Parse("https://u:p@example.com:8443/a/b/c?x=1&y=2&z=3#f", true)->GetAbsoluteUri());
}

} // namespace

BENCHMARK_CAPTURE(ParseUri, Short, "http://example.com/");
BENCHMARK_CAPTURE(ParseUri, Full, "https://user:secret@example.com:8443/api/v1/items/42?sort=name&page=3&size=50#top");
BENCHMARK_CAPTURE(ParseUri, LongQuery,
                  "http://example.com/search?a=1&b=2&c=3&d=4&e=5&f=6&g=7&h=8&i=9&j=10&k=11&l=12&m=13&n=14&o=15");
BENCHMARK_CAPTURE(ParseUri, Ipv6, "http://[2001:db8::1]:8080/x");
BENCHMARK_CAPTURE(ParseUri, UncPath, "\\\\server\\share\\folder\\file.txt");
BENCHMARK(ParseAndWriteBack);
