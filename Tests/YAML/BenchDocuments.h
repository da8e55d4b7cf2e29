#pragma once

#include <malloc.h>

#include <benchmark/benchmark.h>

#include <cstddef>
#include <limits>
#include <string>

// Config-like documents for the benchmarks, and the heap a parsed document
// holds. Sizes are benchmark arguments in MB, so a quick run can filter for /1.
namespace Kavlo::YAML::Bench {

inline std::size_t MegaBytes(const benchmark::State& state)
{
  return static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
}

// A list of records with strings, numbers, Booleans, dates, nested lists,
// block scalars and comments.
inline std::string MakeYAML(std::size_t size)
{
  std::string text = "# inventory\nitems:\n";
  text.reserve(size + 512);
  for (int i = 0; text.size() < size; ++i) {
    const std::string n = std::to_string(i);
    text += "  - id: " + n +
      "\n"
      "    name: \"Item number " +
      n +
      "\"\n"
      "    price: " +
      n +
      ".25\n"
      "    active: yes  # flag\n"
      "    created: 2024-01-15T10:20:30Z\n"
      "    tags: [alpha, beta, \"gamma " +
      n +
      "\"]\n"
      "    notes: |\n"
      "      first line\n"
      "      second line\n";
  }
  return text;
}

// The same kind of records as JSON.
inline std::string MakeJSON(std::size_t size)
{
  std::string text = "{\n  \"items\": [\n";
  text.reserve(size + 512);
  for (int i = 0; text.size() < size; ++i) {
    const std::string n = std::to_string(i);
    if (i > 0)
      text += ",\n";
    text += "    {\"id\": " + n + ", \"name\": \"Item number " + n + "\", \"price\": " + n +
      ".25, \"active\": true, \"parent\": null, \"tags\": [\"alpha\", \"beta\", \"gamma\\t" + n + "\"]}";
  }
  text += "\n  ]\n}\n";
  return text;
}

// One generated text per kind and size, made on first use.
template <std::string (*Make)(std::size_t)>
const std::string& Text(std::size_t size)
{
  static std::size_t madeSize = 0;
  static std::string text;
  if (madeSize != size) {
    text = Make(size);
    madeSize = size;
  }
  return text;
}

// The run keeps the heap a document frees for the next one: the C library
// would hand the top of its heap back to the system once a large document is
// freed, and each parse would then pay the system's page faults again, by
// where its last allocation happened to land. Every parser in the run has the
// same setting.
inline const bool KeepsFreedHeap = [] {
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  return true;
}();

inline std::size_t HeapInUse()
{
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Reports as counter "memory_x" the heap a document made by parse() holds,
// as a multiple of the input size.
template <class TParse>
void ReportDocumentMemory(benchmark::State& state, std::size_t inputSize, TParse parse)
{
  const std::size_t before = HeapInUse();
  auto document = parse();
  const std::size_t after = HeapInUse();
  benchmark::DoNotOptimize(document);
  state.counters["memory_x"] = static_cast<double>(after - before) / static_cast<double>(inputSize);
}

} // namespace Kavlo::YAML::Bench
