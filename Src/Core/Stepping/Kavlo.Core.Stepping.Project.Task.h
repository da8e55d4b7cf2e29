#pragma once

#include "Core/Kavlo.Core.ProjectRunnerMessageService.h"
#include "Core/Stepping/Kavlo.Core.Stepping.StepperTarget.Nested.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.DateTime.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace Kavlo {

class TTaskChannel;
using TTaskChannelPtr = std::shared_ptr<TTaskChannel>;
class ITargetDependencyRunner;
using ITargetDependencyRunnerPtr = std::shared_ptr<ITargetDependencyRunner>;
class TTargetDependencyRunner;

// The stepper target of a whole project run: chooses what a run starts
// with, runs it on a task of its own ("CentralProcessing"), posts the
// build start and end, tells the project-runner subscribers, and reports
// the end of the run and any exception to the host. TProjectRunner makes
// one per project (CreateProjectRunnerTask, which a host's runner may
// override to keep the task or set it up, its breakpoints for one).
//
// Threads: setups on the host's thread before a run; commands and the end
// of the run task on the stepper's task thread; the run on the run task's
// thread. FRunning and FSetupDone are the only fields written while
// another thread may read them: the end of a run puts the real project
// back (after a run selection) and clears the setup before it replies 20,
// so the host sees both.
class KAVLO_API TProjectTask : public TDebugTargetNested
{
public:
  TProjectTask(const IStepperPtr& AStepper, TTaskChannelPtr AThreadReplyChannel,
               IRunCancellationTokenPtr ACancellationToken);
  ~TProjectTask() override;

  void SetProject(const IZBApplicationInstancePtr& AAppInstance, const IZBProjectPtr& AProject);
  // Error counters to 0, actions back to not run; the next run needs a setup.
  void Reset();

  void SetupForRun();
  // The lists run one after the other as one build.
  void SetupForRunTargets(const std::vector<ITargetPtr>& ATargetsToRun);
  void SetupForStepInto();
  void SetupForStepOver();
  void SetupForRunFrom(const ITargetPtr& AActionList, const IZBActionPtr& AAction);
  void SetupForRunActionList(const ITargetPtr& AActionList);
  void SetupForRunRestart(const ITargetPtr& AActionList, const IZBActionPtr& AAction);
  // Runs copies of the actions (and of a Try's Catch, Finally and End) in a
  // list of their own, through a project proxy, in place of AActionList;
  // the real project comes back when the run ends. A selection with
  // nothing to run changes nothing and leaves the setup not done.
  void SetupForRunSelected(const ITargetPtr& AActionList, const std::vector<IZBActionPtr>& ASelectedActions,
                           bool IncludeChildren);
  bool SetupDone();

  // Whether the runs stop at their actions' breakpoints; off at creation.
  void SetEnableBreakPoints(bool value);
  bool GetEnableBreakPoints();
  void SetEnableScriptDebugger(bool value);
  void SetIsAutoBuild(bool value);
  bool GetIsAutoBuild();

  // False also when an earlier list of a several-list run failed, or the
  // run ended with an exception.
  bool GetRunResult() override;
  ITargetParamValueListPtr GetParamValues() override;
  void SetParamValues(const ITargetParamValueListPtr& params) override;
  bool TrySetNextActionToFirstAction() override;
  // Start a run task when none runs; otherwise go to the running list.
  void SendRunCommand() override;
  void SendStepOverCommand() override;
  void SendStepIntoCommand() override;
  IStepperTargetPtr NestedDebugTarget() override;

  void InternalSync(const std::function<void()>& AMethod);

protected:
  void DoOnProcessCommandsComplete(const IStepperTargetPtr& ATarget, const ISteppingTargetStatePtr& AState) override;
  void HandleCommandRunFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) override;
  void HandleCommandRun(const IStepperPtr& AStepper) override;
  void HandleCommandStepOverFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) override;
  void HandleCommandStepIntoFrom(const IStepperPtr& AStepper, const IZBActionPtr& AAction) override;
  void HandleCommandStepOver(const IStepperPtr& AStepper) override;
  void HandleCommandStepInto(const IStepperPtr& AStepper) override;

private:
  // Sets up a run of the list from the action when the runner's state is
  // stopped (or paused, when allowed).
  void Setup(const ITargetPtr& list, const IZBActionPtr& action, TProjectStartMode mode, bool pausedToo);
  void EnsureCommandProcessorUp(TSteppingMode ASteppingMode);
  void CommandProcessingCompleted(std::exception_ptr error);
  // Ends a run selection: the temporary list leaves the collection and the
  // real project comes back; the next run needs a new setup. After a run
  // (ARunEnded), the selected actions reload their dynamic properties.
  void RestoreOriginalProject(bool ARunEnded);
  void RunTarget(const IStepperPtr& AStepper, const ITargetPtr& AList, bool AIsFirst, const IZBActionPtr& AAction);
  void RunTargets(const IStepperPtr& AStepper);
  void Step(const IStepperPtr& AStepper, TSteppingMode mode);
  void SendStartMessage(bool AIsRestart, const std::string& AStartedBy, bool AIsAutoBuild);
  void SendEndMessage(bool ARunResult, bool ABuildStopped, const std::string& AErrorActionID,
                      std::uint32_t AErrorActionInstance, const ISteppingTargetStatePtr& AState);
  void HandleRunnerFinish(const ISteppingTargetStatePtr& AState);
  // Remembers the first failing action of a several-list run.
  void NoteListResult();
  // A new build (from stopped) has not failed yet.
  void StartBuild();

  std::atomic<bool> FSetupDone = false;
  // A build's start was sent and its end not yet: a run that started
  // nothing sends no end either.
  std::atomic<bool> FBuildOpen = false;
  bool FEnableBreakPoints = false;
  bool FEnableScriptDebugger = false;
  std::atomic<bool> FRunning = false; // a run task runs
  const TTaskChannelPtr FThreadReplyChannel;
  const IRunCancellationTokenPtr FCancellationToken;
  IZBApplicationInstancePtr FApplication;
  std::shared_ptr<TTargetDependencyRunner> FTargetRunner;
  IZBActionPtr FRunFromAction;
  ITargetPtr FRunFromActionList;
  std::vector<ITargetPtr> FTargetsToRun;
  std::vector<IZBActionPtr> FSelectedActions;
  bool FIncludeChildren = false;
  IZBProjectPtr FProject;
  TProjectStartMode FStartMode = TProjectStartMode::smRun;
  bool FIsAutoBuild = false;
  Platform::TDateTime FBuildStartTime = 0;
  std::weak_ptr<IStepper> FStepper;
  // The build failed apart from what the runner's state says now: an
  // earlier list of a several-list run, or an exception.
  std::atomic<bool> FBuildFailed = false;
  std::string FFirstErrorActionID;
  std::uint32_t FFirstErrorActionInstance = 0;
  // The real project while a run selection runs through a proxy, and the
  // temporary list pushed in place of the selection's list.
  IZBProjectPtr FOriginalProject;
  ITargetPtr FSelectionList;
};

} // namespace Kavlo
