/*
 * Starts and stops the engine with InitCore and ShutDownCore and checks what each leaves in the
 * process-wide tables. Two probes from the support header carry most tests: FilledTables names the
 * tables that hold something, and RegisteredActionClasses counts the registrations of each action
 * class, so a start-up that ran twice shows as a count of 2. The tests cover repeated, failing and
 * concurrent starts, then what a host adds after InitCore: a further action class and the general
 * options. The engine is one per process, so the fixture stops it after each test.
 */
#include "StartUpSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.SetMetricsAction.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Kavlo.Core.AntiRecursionStack.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Core/Scripting/Kavlo.Core.Scripting.GlobalFunctions.h"
#include "Core/Scripting/Kavlo.Core.Scripting.OptionsAPI.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/Concurrently.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// The built-in action classes, each registered once.
std::map<std::string, int> BuiltInActionClasses()
{
  // Compared as a whole with the registered classes, so a missing class, an extra one and one
  // registered twice all fail. The order of the names below does not matter, since the map sorts
  // them, but a new built-in action needs its class name added here.
  std::map<std::string, int> classes;
  for (const char* name : {"TCommentAction",
                           "TGroupAction",
                           "TZBParallelGroupAction",
                           "TWhileAction",
                           "TExitLoopAction",
                           "TIncludeProjectAction",
                           "TRunActionListAction",
                           "TZBExitActionListAction",
                           "TZBStopBuildAction",
                           "TExportLogAction",
                           "TZBTryAction",
                           "TZBExceptAction",
                           "TZBFinallyAction",
                           "TZBEndBlockAction",
                           "TZBRaiseExceptionAction",
                           "TZBIfThenAction",
                           "TZBElseAction",
                           "TZBIfPrevFailedAction",
                           "TZBSwitchAction",
                           "TZBCaseAction",
                           "TZBDelayAction",
                           "TAppendToVariableAction",
                           "TSetVariableAction",
                           "TZBPropertySetDefineAction",
                           "TZBPropertySetLoadFromINIAction",
                           "TZBPropertySetLoadFromRegAction",
                           "TZBPropertySetLoadFromZBDAction",
                           "TZBPropertySetSaveToINIAction",
                           "TZBPropertySetSaveToRegAction",
                           "TZBPropertySetSaveToZBDAction",
                           "TZBPropertySetIncAction",
                           "TZBPropertySetLogAction",
                           "TZBPropertySetSetValuesAction",
                           "TZBPropertySetToVariableAction",
                           "TZBForLoop",
                           "TZBIfVariableDefined",
                           "TZBResetVariableAction",
                           "TZBDefineVariableAction",
                           "TZBSaveProjectAction",
                           "TZBFileSetDefineAction",
                           "TZBFileSetToVariableAction",
                           "TZBFileSetLogFilesAction",
                           "TZBFileSetRefreshAction",
                           "TZBFileSetDeleteAction",
                           "TZBSetEstimatedProgressTotalAction",
                           "TZBSetBuildStatusMessage",
                           "TZBListDefineAction",
                           "TZBListLogItemsAction",
                           "TZBListPushAction",
                           "TZBListPopAction",
                           "TZBListPeekAction",
                           "TZBListGetCountAction",
                           "TZBListInsertAction",
                           "TZBListIsEmptyAction",
                           "TZBListClearAction",
                           "TZBListContainsAction",
                           "TStackQueueIteratorAction",
                           "TWindowsCredentialReadAction",
                           "TWindowsCredentialWriteAction",
                           "TWindowsCredentialDeleteAction"})
    classes[name] = 1;
  return classes;
}

// Must list the names in the order in which FilledTables appends them, because the vectors are
// compared element by element.
const std::vector<std::string> EveryTable{"service container", "serialization registry", "global wrappers",
                                          "global objects",    "script constants",       "script items",
                                          "script backends"};

// Looks for the address of the class's meta object, so it tells apart classes and not names. A
// wrapper registered twice gives a count of 2 and fails like a missing one.
bool IsGlobalWrapper(const TClassMeta& cls)
{
  const auto wrappers = TDispatchWrapperData::GlobalWrappers();
  return std::ranges::count(wrappers, &cls) == 1;
}

// Each test starts and ends with the engine shut down.
class StartUp : public testing::Test
{
protected:
  // Also runs when an assertion ends a test early, so a started engine does not reach the next
  // test. Stopping an engine that is already down does nothing, so tests may call ShutDownCore
  // themselves.
  void TearDown() override { ShutDownCore(); }
};

TEST_F(StartUp, ShutDownReturnsTheProcessToItsStateBeforeStartUp)
{
  // Has to be taken before the first InitCore, or threads of the engine would count as part of the
  // baseline and one left behind would go unnoticed.
  const std::size_t threads = BaselineThreadCount();
  EXPECT_EQ(FilledTables(), std::vector<std::string>());
  ShutDownCore(); // before InitCore: nothing to do

  // The second round shows that a shutdown leaves the process fit for another start: a leftover
  // registration would raise a count or make InitCore fail.
  for (int round = 1; round <= 2; ++round) {
    InitCore();
    EXPECT_EQ(FilledTables(), EveryTable) << "round " << round;
    EXPECT_EQ(RegisteredActionClasses(), BuiltInActionClasses()) << "round " << round;
    EXPECT_TRUE(IsGlobalWrapper(TGlobalScriptFunctionsWrapper::ClassMeta()));
    EXPECT_TRUE(IsGlobalWrapper(TOptionsAPIGlobalWrapper::ClassMeta()));
    // A second start that registered again would turn the counts of 1 into 2.
    InitCore(); // started: nothing to do
    EXPECT_EQ(RegisteredActionClasses(), BuiltInActionClasses()) << "round " << round;

    ShutDownCore();
    EXPECT_EQ(FilledTables(), std::vector<std::string>()) << "round " << round;
    EXPECT_TRUE(ThreadCountSettlesAt(threads))
      << "round " << round << ": " << ThreadCount() << " threads, not " << threads;
  }
}

// Occupies one service beforehand, so that InitCore raises part of the way through, after it has
// filled other tables. The error text must name that service, which shows that the failure came
// from the intended step.
TEST_F(StartUp, AStepThatRaisesUndoesTheStepsBeforeIt)
{
  // Start-up registers the stack itself, later than most services.
  TCoreIoCRegister::RegisterType<IZBAntiRecursionStack, TZBAntiRecursionStack>(false);
  try {
    InitCore();
    FAIL() << "InitCore did not raise";
  } catch (const EIoCException& e) {
    EXPECT_NE(std::string(e.what()).find("IZBAntiRecursionStack"), std::string::npos) << e.what();
  }
  // Undoing the steps also clears the registration made by the test itself; otherwise the InitCore
  // below would raise on it again.
  EXPECT_EQ(FilledTables(), std::vector<std::string>());

  InitCore();
  EXPECT_EQ(RegisteredActionClasses(), BuiltInActionClasses());
}

TEST_F(StartUp, ConcurrentCallsStartAndStopTheEngineOnce)
{
  // Gives a list with the same task repeated, one entry for each concurrent call.
  const auto times = [](int count, const std::function<void()>& task) {
    return std::vector<std::function<void()>>(static_cast<std::size_t>(count), task);
  };
  RunConcurrently(times(6, InitCore));
  EXPECT_EQ(RegisteredActionClasses(), BuiltInActionClasses());
  EXPECT_TRUE(IsGlobalWrapper(TGlobalScriptFunctionsWrapper::ClassMeta()));

  RunConcurrently(times(6, ShutDownCore));
  EXPECT_EQ(FilledTables(), std::vector<std::string>());

  // Four starts and four stops compete, so whether the engine is up afterwards depends on timing.
  // Nothing is checked at that point; the InitCore after them brings a known state, whichever call
  // came last.
  std::vector<std::function<void()>> mixed;
  for (int i = 0; i < 4; ++i) {
    mixed.emplace_back(InitCore);
    mixed.emplace_back(ShutDownCore);
  }
  RunConcurrently(mixed);
  InitCore();
  EXPECT_EQ(RegisteredActionClasses(), BuiltInActionClasses());
  ShutDownCore();
  EXPECT_EQ(FilledTables(), std::vector<std::string>());
}

TEST_F(StartUp, HostsAddTheSetMetricsActionToTheBuiltInOnes)
{
  InitCore();
  // Comes after InitCore, because the action is added to the registry that start-up fills.
  // InitCore alone does not register this class, so the expected map is the built-in one with a
  // single entry more.
  TZBSetMetricsAction::RegisterActions();
  std::map<std::string, int> expected = BuiltInActionClasses();
  expected["TZBSetMetricsAction"] = 1;
  EXPECT_EQ(RegisteredActionClasses(), expected);
  EXPECT_EQ(TSerializationRegistry::FindClass("action.metrics.record"), &TZBSetMetricsAction::ClassMeta());
}

TEST_F(StartUp, ScriptsFindOptionObjectsByScriptName)
{
  TTempFolder config;
  TScopedEnvironment environment;
  // Both variables are set before the engine starts and the options are registered, so that
  // configuration is looked up in an empty folder and the user's own settings stay out of the
  // test.
  environment.Set("XDG_CONFIG_HOME", config.Path());
  environment.Set("XDG_CONFIG_DIRS", config.Path());
  InitCore();
  RegisterGeneralOptions();

  TOptionsAPIGlobalWrapper api;
  const IInterfacePtr variables = OptionsService()->FindOptionsByScriptName("Variables");
  // Stops here if the object is missing, since the comparisons below could otherwise match null
  // with null. They compare identity: each spelling must lead to the very object that the options
  // service holds.
  ASSERT_NE(variables, nullptr);
  for (const char* name : {"Variables", "variables", "VARIABLES"})
    EXPECT_EQ(CoreScriptingService()->ObjectFromVar(api.GetOptionsObject(name)), variables) << name;
  EXPECT_TRUE(api.GetOptionsObject("No such options").IsNull());
}

} // namespace
