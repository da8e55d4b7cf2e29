#include "ProjectFormatsSupport.h"

#include "Core/Project/Kavlo.Core.Project.DSL.Lexer.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <map>

using namespace ProjectFormats;

namespace {

// Groups of ten actions under a parent action, each with a description and
// a few stored properties, as projects hold them: the file's bytes of a
// project of actionCount actions.
const std::string& ProjectBytes(std::int64_t actionCount)
{
  static std::map<std::int64_t, std::string> projects;
  auto [entry, added] = projects.try_emplace(actionCount);
  if (!added)
    return entry->second;
  const auto project = NewProject();
  const IZBActionPtr root = MainRoot(project);
  IZBActionPtr group;
  for (std::int64_t index = 0; index < actionCount; ++index) {
    const auto action = std::make_shared<TZBAction>();
    action->SetDescription("Step " + std::to_string(index) + " of the build");
    action->SetIgnoreFailure(index % 3 == 0);
    action->SetActionComment(index % 5 == 0 ? "checks the output" : "");
    action->SetParent(index % 10 == 0 ? root : group);
    if (index % 10 == 0)
      group = action;
  }
  entry->second = Save(project, Platform::TEncoding::Unicode());
  return entry->second;
}

// The floor: the file's text decoded and cut into tokens as the reader's
// parser reads them, nothing built.
void BM_LexProjectText(benchmark::State& state)
{
  const std::string& bytes = ProjectBytes(state.range(0));
  for (auto _ : state) {
    Platform::TEncodingPtr encoding = nullptr;
    bool mark = false;
    TDSLLexer lexer(TFileReader::Decode(bytes, encoding, mark));
    std::int64_t tokens = 0;
    TDSLToken token;
    for (lexer.Scan(token); token.Kind != TDSLTokenKind::tkEOF; lexer.Scan(token))
      ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LexProjectText)->Arg(10000)->Unit(benchmark::kMillisecond);

// The heap a project loaded from bytes holds, per action: one load outside
// any timing, as asking the heap walks it.
double HeldBytesPerAction(const std::string& bytes, std::int64_t actionCount)
{
  const double before = static_cast<double>(mallinfo2().uordblks);
  const IZBProjectPtr project = Load(bytes);
  return (static_cast<double>(mallinfo2().uordblks) - before) / static_cast<double>(actionCount);
}

// Loading only, as from a file already open: the stream is filled and the
// project destroyed outside the timed part (BM_DestroyProjectText times that).
void BM_LoadProjectText(benchmark::State& state)
{
  const std::string& bytes = ProjectBytes(state.range(0));
  state.counters["BytesPerAction"] = HeldBytesPerAction(bytes, state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const auto stream = Testing::MemoryStreamOf(bytes);
    state.ResumeTiming();
    IZBProjectPtr project = TDSLReaderFactory::CreateReader()->LoadFromStream(*stream);
    benchmark::DoNotOptimize(project);
    state.PauseTiming();
    project.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadProjectText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Closing a loaded project: the last reference goes and the tree is freed.
void BM_DestroyProjectText(benchmark::State& state)
{
  const std::string& bytes = ProjectBytes(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    IZBProjectPtr project = Load(bytes);
    state.ResumeTiming();
    project.reset();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DestroyProjectText)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveProjectText(benchmark::State& state)
{
  const IZBProjectPtr project = Load(ProjectBytes(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(Save(project, Platform::TEncoding::Unicode()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveProjectText)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
