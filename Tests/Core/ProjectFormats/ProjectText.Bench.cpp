#include "ProjectFormatsSupport.h"

#include "Core/Project/Kavlo.Core.Project.DSL.Lexer.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"

#include <benchmark/benchmark.h>

using namespace ProjectFormats;

namespace {

constexpr int ActionCount = 10000;

// Groups of ten actions under a parent action, each with a description and
// a few stored properties, as projects hold them.
const std::string& ProjectBytes()
{
  static const std::string bytes = [] {
    const auto project = NewProject();
    const IZBActionPtr root = MainRoot(project);
    IZBActionPtr group;
    for (int index = 0; index < ActionCount; ++index) {
      const auto action = std::make_shared<TZBAction>();
      action->SetDescription("Step " + std::to_string(index) + " of the build");
      action->SetIgnoreFailure(index % 3 == 0);
      action->SetActionComment(index % 5 == 0 ? "checks the output" : "");
      action->SetParent(index % 10 == 0 ? root : group);
      if (index % 10 == 0)
        group = action;
    }
    return Save(project, Platform::TEncoding::Unicode());
  }();
  return bytes;
}

// The floor: the file's text decoded and cut into tokens as the reader's
// parser reads them, nothing built.
void BM_LexProjectText(benchmark::State& state)
{
  ProjectBytes();
  for (auto _ : state) {
    Platform::TEncodingPtr encoding = nullptr;
    bool mark = false;
    TDSLLexer lexer(TFileReader::Decode(ProjectBytes(), encoding, mark));
    std::int64_t tokens = 0;
    TDSLToken token;
    for (lexer.Scan(token); token.Kind != TDSLTokenKind::tkEOF; lexer.Scan(token))
      ++tokens;
    benchmark::DoNotOptimize(tokens);
  }
  state.SetItemsProcessed(state.iterations() * ActionCount);
}
BENCHMARK(BM_LexProjectText)->Unit(benchmark::kMillisecond);

void BM_LoadProjectText(benchmark::State& state)
{
  const std::string& bytes = ProjectBytes();
  for (auto _ : state)
    benchmark::DoNotOptimize(Load(bytes));
  state.SetItemsProcessed(state.iterations() * ActionCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_LoadProjectText)->Unit(benchmark::kMillisecond);

void BM_SaveProjectText(benchmark::State& state)
{
  const IZBProjectPtr project = Load(ProjectBytes());
  for (auto _ : state)
    benchmark::DoNotOptimize(Save(project, Platform::TEncoding::Unicode()));
  state.SetItemsProcessed(state.iterations() * ActionCount);
}
BENCHMARK(BM_SaveProjectText)->Unit(benchmark::kMillisecond);

} // namespace
