#include "StartUpSupport.h"

#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

std::vector<std::string> FilesIn(const std::string& folder)
{
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    files.push_back(std::filesystem::relative(entry.path(), folder).string());
  return files;
}

// What a host does: start the engine, load a project, run its start list
// to the end, shut the engine down. The ORDER variable of the run.
std::string RunAsHost(const std::string& projectFile)
{
  InitCore();
  std::string order;
  {
    const auto app = std::make_shared<TZBApplication>(false);
    EXPECT_TRUE(app->LoadProject(projectFile, TProjectLogMode::DontLoad, nullptr, false, nullptr));
    TProjectRunner runner;
    bool completed = false;
    runner.OnCompleted = [&](TProjectRunner&) { completed = true; };
    runner.Init(std::make_shared<TStepper>());
    runner.SetProject(app, app->GetProject());
    runner.SetTargetsToRun(app, {app->GetProject()->GetActionLists()->GetStartActionList()->GetTargetID()});
    runner.Run();
    while (!completed) {
      runner.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(runner.GetRunResult());
    order = app->GetProject()->GetVariables()->GetVariableValue("ORDER").AsString();
    runner.Shutdown();
  }
  ShutDownCore();
  return order;
}

// The sample project languages.qvp5 runs one list whose actions each append
// to ORDER: "js " under a JavaScript condition, "skipped " under one that
// fails, "vb " after a VBScript before-script has appended "VB:", and "py "
// followed by a Python after-script appending the length ORDER had then.
TEST(Host, RunsAProjectInEveryScriptLanguageAndLeavesNothingBehind)
{
  TTempFolder temporary;
  TTempFolder home;
  TScopedEnvironment environment;
  environment.Set("TMPDIR", temporary.Path());
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
    environment.Set(name, home.Path());
  const std::string project = home.File("languages.qvp5");
  std::filesystem::copy_file(Kavlo::Testing::FixturePath("Projects/languages.qvp5"), project);
  const std::size_t threads = BaselineThreadCount();

  for (int round = 1; round <= 2; ++round) {
    EXPECT_EQ(RunAsHost(project), "js VB:vb py 12") << "round " << round;
    EXPECT_TRUE(ThreadCountSettlesAt(threads))
      << "round " << round << ": " << ThreadCount() << " threads, not " << threads;
    EXPECT_EQ(FilledTables(), std::vector<std::string>()) << "round " << round;
    EXPECT_EQ(FilesIn(temporary.Path()), std::vector<std::string>()) << "round " << round;
  }
}

} // namespace
