#include "FileSetTestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

using namespace Kavlo;
using namespace Kavlo::Testing;

extern char** environ;

namespace {

// 100,000 files: 100 folders of 10 subfolders of 100 files each, half of
// them "*.txt", made once per run.
const TTempFolder& Tree()
{
  static const TTempFolder folder;
  static const bool filled = [] {
    for (int top = 0; top < 100; ++top)
      for (int sub = 0; sub < 10; ++sub) {
        const std::string directory = folder.Path() + "/d" + std::to_string(top) + "/s" + std::to_string(sub);
        std::filesystem::create_directories(directory);
        for (int file = 0; file < 100; ++file) {
          const std::string name = directory + "/f" + std::to_string(file) + (file % 2 == 0 ? ".txt" : ".dat");
          ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        }
      }
    return true;
  }();
  (void)filled;
  return folder;
}

void BM_FileSetScan(benchmark::State& state)
{
  RegisterFileSetTypes();
  const std::string base = Tree().Path();
  std::size_t found = 0;
  for (auto _ : state) {
    TZBFileSetObject fileSet;
    fileSet.SetBaseDirectory(base);
    const IZBFileSetPatternPtr pattern = fileSet.GetPatternList()->AddFileSetPattern();
    pattern->SetItem("*.txt");
    pattern->SetRecurse(true);
    fileSet.Prepare(nullptr);
    fileSet.Refresh();
    found = static_cast<std::size_t>(fileSet.GetCount());
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_FileSetScan)->Unit(benchmark::kMillisecond);

// Runs find over the tree with further arguments, its output thrown away.
void RunFind(benchmark::State& state, std::vector<const char*> arguments)
{
  const std::string base = Tree().Path();
  std::vector<const char*> argv = {"find", base.c_str()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back(nullptr);
  for (auto _ : state) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = ::posix_spawnp(&child, "find", &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
      state.SkipWithError("find cannot be started");
      break;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
  }
}

// The peer: find listing the same files by name alone, reading no inode.
void BM_FindScan(benchmark::State& state)
{
  RunFind(state, {"-name", "*.txt"});
}
BENCHMARK(BM_FindScan)->Unit(benchmark::kMillisecond);

// find doing the file set's work: each match's size and last-write time.
void BM_FindScanWithSizeAndTime(benchmark::State& state)
{
  RunFind(state, {"-name", "*.txt", "-printf", "%s %T@\\n"});
}
BENCHMARK(BM_FindScanWithSizeAndTime)->Unit(benchmark::kMillisecond);

} // namespace
