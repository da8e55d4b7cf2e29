#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ParallelActionGroupAction.h"
#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Core/Stepping/ProjectRunSupport.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ProjectRunTest;

// Where the endless script of a case runs.
enum class TSpinIn : std::uint8_t {
  Before,    // the action's before script
  Condition, // its condition (VBScript has no endless expression: skipped)
  Global,    // the project's global script, as it opens with the before script
  Catching,  // the before script, looping over a handler that catches everything
};

// How a case stops the run.
enum class TStopBy : std::uint8_t {
  RunnerStop,       // the project runner's Stop
  Terminate,        // the project runner's terminate of the running action
  RunnerStopBranch, // the project runner's Stop, the script in a parallel branch
  TerminateBranch,  // the project runner's terminate, the script in a parallel branch
  StopRunBranch,    // the project runner's Stop once a succeeding Stop Run in another branch has run
  FailingStopBranch // the same after a failing Stop Run
};

struct TLanguage
{
  const char* Name;
  const char* Spin;          // a script that never ends
  const char* SpinCondition; // an expression that never ends; nullptr: none
  const char* Trivial;       // a script that ends at once
  const char* SpinCatching;  // a loop that catches every error it can
};

const TLanguage Languages[] = {
  {"JavaScript", "while (true) {}", "(function () { while (true) {} })()", "var x = 1;",
   "while (true) {\n  try {\n    while (true) {}\n  } catch (e) {}\n}"},
  {"VBScript", "Do\nLoop", nullptr, "x = 1", "On Error Resume Next\nDo\n  x = 1\nLoop"},
  {"Python", "while True:\n    pass", "[0 for _ in iter(int, 1)]", "x = 1",
   "while True:\n    try:\n        while True:\n            pass\n    except BaseException:\n        pass"},
};

// A project whose action "spinner" runs a script that never ends, stopped
// from the host's side once the script runs.
class ScriptStopTest : public ProjectHostFixture<>
{
protected:
  std::shared_ptr<TAppendToVariableAction> Spinner(const IZBActionPtr& parent, const TLanguage& language, TSpinIn where)
  {
    auto action = Add<TAppendToVariableAction>(parent, "spinner");
    action->VariableName = "ORDER";
    action->NewValue = "spinner ";
    Project()->GetProjectGlobalScript(language.Name)->SetScript(where == TSpinIn::Global ? language.Spin : "");
    if (where == TSpinIn::Condition)
      SetScript(action->GetScriptByName("Condition"), language.Name, language.SpinCondition);
    else
      SetScript(action->GetScriptByName("BeforeAction"), language.Name, BeforeScript(language, where));
    return action;
  }
  static const char* BeforeScript(const TLanguage& language, TSpinIn where)
  {
    switch (where) {
    case TSpinIn::Before:
      return language.Spin;
    case TSpinIn::Catching:
      return language.SpinCatching;
    default:
      return language.Trivial;
    }
  }
  static void SetScript(const IZBActionScriptPtr& script, const std::string& language, const std::string& text)
  {
    script->SetScriptLanguage(language);
    script->SetScript(text);
  }
  // Builds the project of the case: the spinner alone, or in a parallel
  // group beside another branch; an action after it either way.
  void Build(const TLanguage& language, TSpinIn where, TStopBy stop)
  {
    const IZBActionPtr root = Lists()->GetStartActionList()->GetRootAction();
    if (stop == TStopBy::RunnerStop || stop == TStopBy::Terminate) {
      Spinning = Spinner(root, language, where);
    } else {
      const auto group = Add<TZBParallelGroupAction>(root, "group");
      Spinning = Spinner(group, language, where);
      Append(group, "beside ");
      if (stop == TStopBy::StopRunBranch || stop == TStopBy::FailingStopBranch)
        Add<TZBStopBuildAction>(group, "stop run")->SetBuildResult(stop == TStopBy::StopRunBranch);
    }
    Append(root, "after ");
  }
  bool ScriptRuns()
  {
    const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetEngineForAction(Spinning);
    return engine && engine->IsRunning();
  }
  // Pumps until the condition holds; false after a generous while (a hang
  // guard, not a timing).
  bool PumpWithin(const std::function<bool()>& condition)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      Runner.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The action log, for failure messages.
  std::string Log()
  {
    std::string log;
    for (const std::string& line : ActionLines())
      log += line + "\n";
    return log;
  }
  const TCoreBuildEndMessage* BuildEnd()
  {
    const auto ends = Channel->Of<TCoreBuildEndMessage>();
    return ends.empty() ? nullptr : ends.back();
  }

  IZBActionPtr Spinning;
};

// An action that offers termination as it executes, waits until it is
// terminated and only then runs its script "Late": a terminate accepted
// before a script of its execution starts.
class TTerminatedFirstAction : public TAppendToVariableAction
{
public:
  bool Execute() override
  {
    SetCanTerminate(true);
    // A hang guard, not a timing: the test terminates the action at once.
    Terminated.WaitFor(20000);
    Platform::Variant result;
    return ExecuteScript("Late", result);
  }
  void TerminateAction() override
  {
    TAppendToVariableAction::TerminateAction();
    Terminated.SetEvent();
  }

  Platform::TEvent Terminated{true, false};
};

struct TStopCase
{
  const char* Name;
  TSpinIn Where;
  TStopBy Stop;
};

const TStopCase StopCases[] = {
  {"before script, runner stop", TSpinIn::Before, TStopBy::RunnerStop},
  {"before script, terminate", TSpinIn::Before, TStopBy::Terminate},
  {"before script catching everything, runner stop", TSpinIn::Catching, TStopBy::RunnerStop},
  {"before script catching everything, terminate", TSpinIn::Catching, TStopBy::Terminate},
  {"condition, runner stop", TSpinIn::Condition, TStopBy::RunnerStop},
  {"condition, terminate", TSpinIn::Condition, TStopBy::Terminate},
  {"before script in a branch, runner stop", TSpinIn::Before, TStopBy::RunnerStopBranch},
  {"condition in a branch, runner stop", TSpinIn::Condition, TStopBy::RunnerStopBranch},
  {"global script, runner stop", TSpinIn::Global, TStopBy::RunnerStop},
  {"global script, terminate", TSpinIn::Global, TStopBy::Terminate},
  {"global script in a branch, terminate", TSpinIn::Global, TStopBy::TerminateBranch},
  {"before script in a branch, stop run in another", TSpinIn::Before, TStopBy::StopRunBranch},
  {"condition in a branch, failing stop run in another", TSpinIn::Condition, TStopBy::FailingStopBranch},
  {"global script in a branch, failing stop run in another", TSpinIn::Global, TStopBy::FailingStopBranch},
  {"catching before script in a branch, stop run in another", TSpinIn::Catching, TStopBy::StopRunBranch},
};

class ScriptStopCases : public ScriptStopTest, public testing::WithParamInterface<TLanguage>
{};

TEST_P(ScriptStopCases, EveryStopInterruptsTheRunningScriptAndEndsTheRunAsStopped)
{
  const TLanguage& language = GetParam();
  for (const TStopCase& c : StopCases) {
    if (c.Where == TSpinIn::Condition && !language.SpinCondition)
      continue;
    SCOPED_TRACE(c.Name);
    Lists()->GetStartActionList()->GetRootAction()->RemoveChildren();
    Channel->Clear();
    Completed = 0;
    Build(language, c.Where, c.Stop);

    Runner.Run();
    const bool terminate = c.Stop == TStopBy::Terminate || c.Stop == TStopBy::TerminateBranch;
    const bool afterStopRun = c.Stop == TStopBy::StopRunBranch || c.Stop == TStopBy::FailingStopBranch;
    if (afterStopRun) {
      // A Stop Run in another branch ends that branch only: the script
      // still runs after it, until the runner's stop.
      ASSERT_TRUE(PumpWithin([&] { return HasActionLine("Run Stopped") && ScriptRuns(); })) << Log();
      Runner.Stop();
    } else if (terminate) {
      // The action offers termination while its script runs.
      ASSERT_TRUE(PumpWithin([&] { return ScriptRuns() && Runner.GetState().CanTerminateAction(); })) << Log();
      Runner.TerminateAction();
    } else {
      ASSERT_TRUE(PumpWithin([&] { return ScriptRuns(); })) << Log();
      Runner.Stop();
    }
    ASSERT_TRUE(PumpWithin([&] { return Completed > 0; })) << "the script was not interrupted";

    EXPECT_FALSE(Runner.GetRunResult()) << Log();
    EXPECT_EQ(Order().find("spinner"), std::string::npos);
    EXPECT_EQ(Order().find("after"), std::string::npos);
    const TCoreBuildEndMessage* end = BuildEnd();
    ASSERT_NE(end, nullptr);
    EXPECT_FALSE(end->BuildResult);
    if (!terminate) {
      EXPECT_TRUE(end->BuildStopped);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, ScriptStopCases, testing::ValuesIn(Languages),
                         [](const testing::TestParamInfo<TLanguage>& language) {
                           return std::string(language.param.Name);
                         });

// A stop the host gives right after Run, before the run's first summary
// has come, stops that run: the script never finishes. A stop on an idle
// runner, or after a step the stepper does not take, leaves the next run
// alone.
TEST_F(ScriptStopTest, AStopRightAfterRunStopsThatRunAndAnIdleStopNoLaterOne)
{
  const IZBActionPtr root = Lists()->GetStartActionList()->GetRootAction();
  for (const TLanguage& language : Languages) {
    SCOPED_TRACE(language.Name);
    root->RemoveChildren();
    Build(language, TSpinIn::Before, TStopBy::RunnerStop);
    for (int round = 1; round <= 50; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      Channel->Clear();
      Completed = 0;
      Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
      Runner.Run();
      Runner.Stop();
      const bool ended = PumpWithin([&] { return Completed > 0; });
      // A lost stop leaves the script spinning: end it for the next round.
      while (Completed == 0) {
        if (const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetEngineForAction(Spinning))
          engine->InterruptScript();
        Runner.Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(ended) << "the stop was lost: " << Log();
      EXPECT_FALSE(Runner.GetRunResult()) << Log();
      EXPECT_EQ(Order(), "") << Log();
      const TCoreBuildEndMessage* end = BuildEnd();
      ASSERT_NE(end, nullptr) << Log();
      EXPECT_TRUE(end->BuildStopped) << Log();
    }
  }

  // Idle: a stop, and a step into an action that has no children to step
  // into (the stepper drops it), cancel nothing.
  root->RemoveChildren();
  Append(root, "plain ");
  Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
  Completed = 0;
  Runner.Stop();
  Runner.StepInto();
  Runner.Stop();
  RunToEnd();
  EXPECT_EQ(Order(), "plain ");
  EXPECT_TRUE(Runner.GetRunResult()) << Log();
}

TEST_F(ScriptStopTest, AScriptStartingAfterItsActionWasTerminatedStopsAsItStarts)
{
  const IZBActionPtr root = Lists()->GetStartActionList()->GetRootAction();
  for (const TLanguage& language : Languages) {
    SCOPED_TRACE(language.Name);
    root->RemoveChildren();
    Channel->Clear();
    Completed = 0;
    const auto action = Add<TTerminatedFirstAction>(root, "terminated first");
    SetScript(action->AddScript("Late"), language.Name, language.Spin);
    Spinning = action;
    Append(root, "after ");

    Runner.Run();
    ASSERT_TRUE(PumpWithin([&] { return Runner.GetState().CanTerminateAction(); })) << Log();
    Runner.TerminateAction();
    const bool ended = PumpWithin([&] { return Completed > 0; });
    // A lost terminate leaves the script spinning: end it for the next case.
    while (Completed == 0) {
      if (const IZBActionScriptEnginePtr engine = TCoreScripting::Provider()->GetEngineForAction(action))
        engine->InterruptScript();
      Runner.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ended) << "the script ran on after the terminate";
    EXPECT_FALSE(Runner.GetRunResult()) << Log();
    EXPECT_EQ(Order().find("after"), std::string::npos);
  }
}

TEST_F(ScriptStopTest, AScriptThatStartsAfterAStopOfItsThreadStopsAsItStarts)
{
  for (const TLanguage& language : Languages) {
    SCOPED_TRACE(language.Name);
    Spinning = Spinner(Lists()->GetStartActionList()->GetRootAction(), language, TSpinIn::Before);
    const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
    const IZBActionScriptEnginePtr engine = provider->GetScriptEngine(language.Name, false);
    engine->SetAction(Spinning);
    std::atomic<bool> stop = true;
    // A lost stop would leave the script spinning: the guard ends it after
    // a generous while, and the test then fails.
    std::atomic<bool> done = false;
    std::atomic<bool> guarded = false;
    std::thread guard([&] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      while (!done) {
        guarded = true;
        engine->InterruptScript();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    Platform::Variant result;
    std::string errorText;
    {
      const TScriptStopScope stopScope(stop);
      EXPECT_FALSE(engine->ExecuteScript("BeforeAction", result, "", errorText));
    }
    done = true;
    guard.join();
    EXPECT_FALSE(guarded);
    EXPECT_NE(errorText.find("Script execution interrupted."), std::string::npos) << errorText;
    // Without a stop the same engine runs the next script; an interrupt
    // while nothing runs changes nothing.
    SetScript(Spinning->GetScriptByName("BeforeAction"), language.Name, language.Trivial);
    engine->InterruptScript();
    stop = false;
    {
      const TScriptStopScope stopScope(stop);
      EXPECT_TRUE(engine->ExecuteScript("BeforeAction", result, "", errorText)) << errorText;
    }
    engine->SetAction(nullptr);
    provider->ReleaseScriptEngine(engine, true);
    Lists()->GetStartActionList()->GetRootAction()->RemoveChildren();
  }
}

TEST_F(ScriptStopTest, AStopEndsASleepAndNoStatementAfterItRuns)
{
  const TTempFolder folder;
  const std::string written = folder.File("written.ini");
  // Each script marks that it sleeps, sleeps, then would write the file,
  // even past an error (JavaScript's catch, VBScript's On Error Resume Next).
  const std::pair<std::string, std::string> scripts[] = {
    {"JavaScript",
     "ZBVariables.STAGE = 'sleeping';\ntry {\n  Sleep(60000);\n} catch (e) {}\nSetValueInIniFile('" + written +
       "', 's', 'k', 'v');"},
    {"VBScript",
     "On Error Resume Next\nZBVariables.STAGE = \"sleeping\"\nWScript.Sleep 60000\nSetValueInIniFile \"" + written +
       "\", \"s\", \"k\", \"v\""},
    // Python's own sleep, in steps the interrupt comes between.
    {"Python",
     "import time\nZBVariables.STAGE = 'sleeping'\nfor _ in range(6000):\n    time.sleep(0.01)\nopen(r'" + written +
       "', 'w').close()"},
  };
  Project()->GetVariables()->AddVariable("STAGE", "", TVariableType::btString, "", "", false, false, false, "", "");
  for (const auto& [language, text] : scripts) {
    SCOPED_TRACE(language);
    std::filesystem::remove(written);
    Lists()->GetStartActionList()->GetRootAction()->RemoveChildren();
    Project()->GetVariables()->SetVariableValue("STAGE", Platform::Variant(""));
    Spinning = Add<TAppendToVariableAction>(Lists()->GetStartActionList()->GetRootAction(), "sleeper");
    SetScript(Spinning->GetScriptByName("BeforeAction"), language, text);

    Runner.Run();
    ASSERT_TRUE(PumpWithin([&] { return Variable("STAGE") == "sleeping"; })) << Log();
    Runner.Stop();
    ASSERT_TRUE(PumpWithin([&] { return Completed > 0; })) << "the sleep was not ended";

    EXPECT_FALSE(std::filesystem::exists(written)) << Log();
    EXPECT_FALSE(Runner.GetRunResult()) << Log();
    Completed = 0;
  }
}

} // namespace
