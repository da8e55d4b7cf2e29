#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "ScriptLanguagesTestSupport.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

// Code a script leaves behind (a JavaScript finalizer, a VBScript
// Class_Terminate, a Python __del__) runs when the engine drops what the
// script held, and a stop ends it as it ends the script; a closed engine
// runs none of it.
namespace Kavlo::Testing {

namespace {

// Each leftover first creates the marker file, then never returns.
struct TLeftoverCase
{
  const char* Language;
  std::string (*Script)(const std::string& marker);
};

const TLeftoverCase LeftoverCases[] = {
  {"JavaScript",
   [](const std::string& marker) {
     return "leftover = {};\nDuktape.fin(leftover, function () {\n"
            "  new ActiveXObject(\"Scripting.FileSystemObject\").CreateTextFile(\"" +
       marker + "\").Close();\n  while (true) {}\n});\n";
   }},
  {"VBScript",
   [](const std::string& marker) {
     return "ExecuteGlobal \"Class Stuck : Sub Class_Terminate : "
            "CreateObject(\"\"Scripting.FileSystemObject\"\").CreateTextFile(\"\"" +
       marker +
       "\"\").Close : Do : Loop : End Sub : End Class\"\nExecuteGlobal \"Dim leftover : Set leftover = New Stuck\"\n";
   }},
  {"Python",
   [](const std::string& marker) {
     return "class Stuck:\n    def __del__(self):\n        open('" + marker +
       "', 'w').close()\n        while True:\n            pass\nleftover = Stuck()\n";
   }},
};

// Stops the action's step as the runner does, once the file exists (or a
// minute has passed, so that a leftover that never starts fails the test
// instead of hanging it): sets the step's flag, then interrupts the engine
// that serves the action, if one does.
std::thread StopWhenMade(std::atomic<bool>& stop, const IZBActionPtr& action, const std::string& file)
{
  return std::thread([&stop, action, file] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    if (const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetEngineForAction(action))
      engine->InterruptScript();
  });
}

} // namespace

TEST(ScriptLeftovers, AStopEndsWhatAScriptLeftWhenItsEngineDropsIt)
{
  for (const TLeftoverCase& leftover : LeftoverCases) {
    SCOPED_TRACE(leftover.Language);
    TTempFolder folder;
    const std::string marker = folder.Path() + "/leftover ran";
    {
      std::atomic<bool> stop = false;
      const TScriptStopScope scope(stop);
      std::optional<TLanguageRun> run(std::in_place, leftover.Language);
      std::thread stopper = StopWhenMade(stop, run->Action, marker);
      run->Run(leftover.Script(marker)); // Python drops the leftover as the script ends
      run.reset();                       // the others as the engine is given back
      stopper.join();
    }
    EXPECT_TRUE(std::filesystem::exists(marker));
    // The engine serves the next script as ever.
    TLanguageRun next(leftover.Language);
    EXPECT_TRUE(next.Run("x = 1")) << next.ErrorText;
  }
}

TEST(ScriptLeftovers, AClosedHostRunsNothingTheScriptLeft)
{
  InitCore();
  const std::pair<const char*, const char*> cases[] = {
    // An object in a cycle: only the heap's end would finalize it.
    {"JavaScript",
     "var leftover = {};\nleftover.self = leftover;\nDuktape.fin(leftover, function () {\n"
     "  new ActiveXObject(\"Scripting.FileSystemObject\").CreateTextFile(MARKER).Close();\n"
     "  while (true) {}\n});\n"},
    {"VBScript",
     "Class Stuck\n Sub Class_Terminate\n"
     "  CreateObject(\"Scripting.FileSystemObject\").CreateTextFile(MARKER).Close\n  Do\n  Loop\n"
     " End Sub\nEnd Class\nDim leftover\nSet leftover = New Stuck\n"},
  };
  for (const auto& [language, body] : cases) {
    SCOPED_TRACE(language);
    TTempFolder folder;
    const std::string marker = folder.Path() + "/leftover ran";
    const std::string quote = std::string(language) == "VBScript" ? "\"" : "'";
    const std::string declaration = std::string(language) == "VBScript" ? "Const MARKER = " : "var MARKER = ";
    {
      TScriptHost host(nullptr);
      host.SetLanguage(language);
      host.SetScriptText(declaration + quote + marker + quote + "\n" + body);
      host.Run();
      ASSERT_FALSE(host.GetRunFailed());
      host.SetActive(false);
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
  }
}

} // namespace Kavlo::Testing
