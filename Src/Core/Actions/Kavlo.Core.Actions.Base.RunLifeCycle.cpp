// The base action's run life cycle: start, execution with retries and
// pauses, termination, and the output monitors.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Stepping.h"
#include "Core/Actions/Kavlo.Core.Actions.RunningScript.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.BugReport.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace Kavlo {

bool TZBAction::GetIsPausingAfterRun()
{
  return FPausingAfterRun;
}

bool TZBAction::CanSkipPause()
{
  return FPausingAfterRun;
}

void TZBAction::SkipPause()
{
  // The pause event exists only while PauseAfterRun is waiting, so a call at another time does
  // nothing. The lock keeps the event from being removed between the test and the signal.
  std::lock_guard lock(FStateLock);
  if (FRun && FRun->PauseEvent)
    FRun->PauseEvent->SetEvent();
}

// Opens a run that EndAction closes. DoExecute depends on the context stored here and on the flags
// cleared here, so this call has to come first.
void TZBAction::StartAction(const IZBActionContextPtr& context)
{
  if (!context)
    throw Exception("StartAction needs a context");
  // A run state that is still there is used again. A new one is built before the lock is taken, so
  // the lock covers only the change of pointer that other threads can see.
  if (!FRun) {
    auto run = std::make_unique<TRunState>();
    std::lock_guard lock(FStateLock);
    FRun = std::move(run);
  }
  FRun->StatusMessageScriptFailed = false;
  FContext.store(context);
  // A stop or terminate from here on belongs to this run of the action.
  FStopSignalled = false;
  FTerminated = false;
  SetActionStatus(TZBActionStatus::bsReady);
  SetRunCount(FRunCount + 1);
  ResetOutputMonitors();
  FRun->Acquisitions = ProjectObjectAcquisitions();
  // Marks how many project objects are held already. With 2 held here, EndAction asks for the
  // release of what was acquired after those 2.
  FRun->HeldMark = FRun->Acquisitions ? FRun->Acquisitions->GetHeldCount() : 0;
}

std::shared_ptr<IZBProjectObjectAcquisitions> TZBAction::ProjectObjectAcquisitions()
{
  // Without a living project reference the project comes from the context, so StartAction stores
  // the context before it calls this method.
  const auto project =
    FProject.IsAlive() ? FProjectObjects.Data() : Supports<IGetProjectObjListPriv>(FContext.load()->GetProject());
  return project ? Supports<IZBProjectObjectAcquisitions>(project->GetProjObjListPriv()) : nullptr;
}

void TZBAction::EndAction(bool /*ActionResult*/)
{
  // Notices go out while the context is still there, since SendMessage drops a message without
  // one.
  SendDueNotices();
  if (FRun && FRun->Acquisitions)
    FRun->Acquisitions->ReleaseHeldSince(FRun->HeldMark);
  DropLogBuffer();
  FContext.store(nullptr);
  std::unique_ptr<TRunState> ended; // freed after the lock is left
  {
    std::lock_guard lock(FStateLock);
    // Moved out under the lock, so a thread that posts a notice or sets an event finds either the
    // whole run state or none.
    ended = std::move(FRun);
  }
}

void TZBAction::DropLogBuffer()
{
  // Only the run thread starts or drops the buffer: it reads whether there is
  // one without the lock, which other threads take to append to it.
  TSeldomState* seldom = Seldom();
  if (!seldom || !seldom->LogBuffer)
    return;
  std::lock_guard lock(FStateLock);
  seldom->LogBuffer.reset();
}

void TZBAction::ResetOutputMonitors()
{
  for (const IZBActionOutputMonitorPtr& monitor : OutputMonitors())
    monitor->Reset();
}

bool TZBAction::DoExecute()
{
  // A stop that came before the execution ends it here, with nothing set up and the status
  // unchanged.
  if (FStopSignalled)
    return false;
  {
    // The run event is made by the first wait on it (RunEvent): most
    // executions never wait. A terminate that came before this execution
    // still wakes a wait.
    std::lock_guard lock(FStateLock);
    FExecuting = true;
    if (FTerminated && FRun && FRun->RunEventObject)
      FRun->RunEventObject->SetEvent();
  }
  // Cleans up on every way out from here, including the throw just below. Once FExecuting is
  // false, RunEvent gives null and TerminateAction leaves the run event alone.
  struct TExecutionScope
  {
    TZBAction& Action;
    ~TExecutionScope()
    {
      Action.DropLogBuffer();
      std::lock_guard lock(Action.FStateLock);
      if (Action.FTerminated && Action.FRun && Action.FRun->RunEventObject)
        Action.FRun->RunEventObject->ResetEvent();
      Action.FExecuting = false;
    }
  } scope{*this};

  if (!FContext.load())
    throw Exception("FContext is nil in DoExecute");
  SetActionStatus(TZBActionStatus::bsRunning);
  // Only the run thread opens or closes message groups: it reads whether one
  // is open without the lock, which other threads' messages take.
  if (std::vector<TStatusTag>* const stack = StatusStack(); stack && !stack->empty()) {
    std::lock_guard lock(FStateLock);
    // Groups left open by an earlier execution are dropped, so their levels do not carry over into
    // this one.
    stack->clear();
  }
  // A LogToVariable lives in the seldom state, which holds the buffer.
  if (TSeldomState* const seldom = Seldom(); seldom && !seldom->LogToVariable.empty() && !FSuppressStatusMessages &&
      IsVariableDefined(seldom->LogToVariable)) {
    std::lock_guard lock(FStateLock);
    // From here ProcessStatusMessage adds the lines to this buffer, until the swap after the last
    // attempt takes them out.
    seldom->LogBuffer.emplace();
  }
  if (FExpandActionLogTitle) {
    try {
      ExpandExpression(GetActionLogTitle(), true);
    } catch (const std::exception& e) {
      // A title that cannot be expanded costs a warning only; the action still runs.
      SendMessage(std::string("Expanding log title failed : ") + e.what(), TStatusTag::Warning);
    }
  }
  if (FLogActionProperties)
    LogActionProperties();

  bool result = false;
  try {
    // A try block's retries are counted by the runner, which runs the Try
    // again: its count must survive into the execution.
    const bool tryBlock = GetActionType() == TZBActionType::atTryAction;
    if (!tryBlock)
      FRetryCount = 0;
    result = InternalExecute();
    if (!result && !tryBlock) {
      // The flags are tested before RetryAllowed, which may run a script. With FMaxRetryAttempts
      // at 2, an action that keeps failing is tried three times: once with FRetryCount 0, then
      // with 1 and 2.
      while (!result && !FStopSignalled && !FTerminated && RetryAllowed()) {
        ++FRetryCount;
        SendMessage("Retrying action (" + std::to_string(FRetryCount) + " of " + std::to_string(FMaxRetryAttempts) +
                      ")...",
                    TStatusTag::Warning);
        // The pause between attempts waits on the run event, so a terminate cuts it short. A wait
        // that runs its full time returns false and the next attempt follows.
        if (WaitForRunEvent(FRetryPauseInterval) || FTerminated)
          break; // terminated while waiting: no further attempt
        ResetOutputMonitors();
        {
          std::lock_guard lock(FStateLock);
          // The event is reset only if no terminate has come since the test above; otherwise its
          // signal has to stay for a wait in the next attempt.
          if (!FTerminated && FRun && FRun->RunEventObject)
            FRun->RunEventObject->ResetEvent();
        }
        result = InternalExecute();
      }
    }
    // Notices posted during the execution are sent before the buffer is taken, so they can still
    // become part of the variable's text.
    SendDueNotices();

    std::optional<std::string> logged;
    TSeldomState* const seldom = Seldom();
    if (seldom && seldom->LogBuffer) {
      std::lock_guard lock(FStateLock);
      // The swap leaves the action without a buffer, so messages sent from here on are not
      // collected.
      logged.swap(seldom->LogBuffer);
    }
    if (logged && !seldom->LogToVariable.empty() && !FSuppressStatusMessages) {
      try {
        SetVariable(seldom->LogToVariable, Platform::Variant(*logged));
      } catch (const std::exception& e) {
        // A log that cannot be stored makes the execution fail even if the action succeeded. The
        // retry loop is over by now, so no further attempt follows.
        SendMessage(std::string("Log to Variable failed : ") + e.what(), TStatusTag::Error);
        result = false;
      }
    }

    // A stop that arrived during the execution turns success into failure.
    if (FStopSignalled)
      result = false;
    if (result) {
      // A skipped status that was set during the execution is kept and not overwritten with
      // completed.
      if (FStatus != TZBActionStatus::bsSkipped && FStatus != TZBActionStatus::bsCompletedSkipped)
        SetActionStatus(TZBActionStatus::bsCompleted);
    } else {
      // FIgnoreFailure changes only the status; the method still returns false.
      SetActionStatus(FIgnoreFailure ? TZBActionStatus::bsErrorIgnored : TZBActionStatus::bsError);
    }
    // An ignored error is followed by the pause like a success, and bsError is not.
    if (FStatus != TZBActionStatus::bsError && FPauseInterval > 0)
      PauseAfterRun(result);
  } catch (const std::exception& e) {
    ReportUnhandledException(e.what());
  } catch (...) {
    ReportUnhandledException("Unknown exception");
  }
  return result;
}

void TZBAction::ReportUnhandledException(const std::string& message)
{
  SendMessage("An Unhandled Exception occured in Action : " + GetDescription(), TStatusTag::Error);
  SendMessage(message, TStatusTag::Error);
  SendMessage(SupportRequestText(), TStatusTag::Error);
  if (const std::string trace = GetStackTrace(false, false, false); !trace.empty())
    SendMessage(trace, TStatusTag::Error);
  // Set directly to bsError: FIgnoreFailure has no say over an unhandled exception.
  SetActionStatus(TZBActionStatus::bsError);
}

bool TZBAction::InternalExecute()
{
  // Each attempt starts with no errors, so GetErrors does not mix those of an earlier attempt with
  // the current ones.
  ClearErrors();
  bool result = false;
  try {
    BeforeActionExecute();
    try {
      result = Execute();
    } catch (...) {
      // AfterExecute also runs when Execute throws, but not when BeforeActionExecute does, because
      // that call lies outside the inner try.
      AfterExecute(false);
      throw;
    }
    AfterExecute(result);
  } catch (const EFailAction& e) {
    // EFailAction becomes an ordinary failure, which may be retried. Other exceptions go on to
    // DoExecute and end the execution without a retry.
    SendMessage(e.Message(), TStatusTag::Error);
    result = false;
  }
  if (OutputMonitors().empty())
    return result;
  const IZBActionPtr self = Self();
  // The monitors form a chain: each one gets the result that the one before it returned, and the
  // last has the final say.
  for (const IZBActionOutputMonitorPtr& monitor : OutputMonitors())
    result = monitor->GetResult(result, self);
  return result;
}

std::string TZBAction::CurrentActionListID()
{
  const IZBActionContextPtr context = FContext.load();
  return context ? context->GetCurrentActionListID() : std::string();
}

bool TZBAction::RunCancelled()
{
  const IZBActionContextPtr context = FContext.load();
  const IStepperPtr stepper = context ? context->GetStepper() : nullptr;
  const IRunCancellationTokenPtr token = stepper ? stepper->GetCancellationToken() : nullptr;
  // A missing context, stepper or token counts as not cancelled.
  return token && token->IsSignalled();
}

bool TZBAction::RetryAllowed()
{
  // The limit and a cancelled run are tested before the script, so OnRetry can refuse a retry but
  // cannot allow more than FMaxRetryAttempts.
  if (FRetryCount >= FMaxRetryAttempts || RunCancelled())
    return false;
  const IZBActionScriptPtr script = RunnableScript("OnRetry");
  if (!script)
    return true;
  const IZBActionScriptParamsPtr params = script->GetParams();
  // A parameter that the script does not declare is passed over. CurrentRetry is the attempt to
  // come, 1 for the first retry, because DoExecute raises FRetryCount only after this method has
  // agreed.
  const auto set = [&](const char* name, const Platform::Variant& value) {
    if (const IZBActionScriptParameterPtr param = params->GetParamByName(name))
      param->SetValue(value);
  };
  set("CurrentRetry", Platform::Variant(static_cast<std::int32_t>(FRetryCount + 1)));
  set("AllowRetry", Platform::Variant(true));
  RunEventScript("OnRetry", *params, {{"Action", Self()}});
  // The answer is read back after the run. AllowRetry went in as true, so a script that leaves it
  // alone allows the retry; without such a parameter the retry is refused.
  const IZBActionScriptParameterPtr allow = params->GetParamByName("AllowRetry");
  return allow && allow->GetValue().AsBoolean();
}

void TZBAction::RunEventScript(const std::string& name, IZBActionScriptParams& params,
                               std::initializer_list<std::pair<const char*, IInterfacePtr>> objects)
{
  // Lives until the method is left, also by a throw, and so covers the whole script run.
  const TScriptRunObjects runObjects(params, objects);
  const IZBActionContextPtr context = FContext.load();
  Platform::Variant result;
  std::string errorText;
  bool ran = false;
  try {
    ran = context && context->ExecuteScript(Self(), name, errorText, result);
  } catch (const std::exception& e) {
    // An exception is turned into error text, so it leads to the same throw as an error that the
    // context reports.
    errorText = e.what();
  }
  if (!ran && !errorText.empty())
    throw Exception("Could not execute " + name + " script : " + errorText);
  if (!ran)
    throw Exception(name + " script failed to compile.");
}

void TZBAction::PauseAfterRun(bool& result)
{
  const IZBActionContextPtr context = FContext.load();
  const auto pause = std::make_shared<Platform::TEvent>(false, false);
  {
    std::lock_guard lock(FStateLock);
    if (FRun)
      FRun->PauseEvent = pause;
  }
  // Turned on after the event is in place, so a caller that sees CanSkipPause return true and
  // calls SkipPause finds an event to set.
  FPausingAfterRun = true;
  // Both ways out of the pause use this, so the continuing message is also sent when the pausing
  // message or the wait throws.
  const auto endPause = [this, &context] {
    {
      std::lock_guard lock(FStateLock);
      if (FRun)
        FRun->PauseEvent.reset();
    }
    FPausingAfterRun = false;
    context->SendActionContinuingMessage(Self());
  };
  try {
    context->SendActionPausingMessage(Self());
    // Ends after FPauseInterval, or earlier when SkipPause, StopSignalled or TerminateAction sets
    // the event.
    pause->WaitFor(FPauseInterval);
  } catch (...) {
    endPause();
    throw;
  }
  endPause();
  // Only a terminate turns the finished execution into an error; a pause that was merely skipped
  // leaves the result as it was.
  if (FTerminated) {
    SendMessage("Action Terminated.", TStatusTag::Error);
    SetActionStatus(TZBActionStatus::bsError);
    result = false;
  }
}

std::shared_ptr<Platform::TEvent> TZBAction::RunEvent()
{
  std::lock_guard lock(FStateLock);
  // Outside an execution there is no event to wait on, and callers get null.
  if (!FExecuting || !FRun)
    return nullptr;
  std::shared_ptr<Platform::TEvent>& event = FRun->RunEventObject;
  if (!event) {
    event = std::make_shared<Platform::TEvent>(false, false);
    // A terminate that came before the event was made still wakes the wait.
    if (FTerminated)
      event->SetEvent();
  }
  return event;
}

bool TZBAction::WaitForRunEvent(std::uint32_t milliseconds)
{
  const std::shared_ptr<Platform::TEvent> event = RunEvent();
  // The wait runs without the lock, which TerminateAction needs to set the event; the shared
  // pointer keeps the event alive meanwhile. Without an event the method returns false at once,
  // without waiting.
  return event && event->WaitFor(milliseconds) == Platform::TWaitResult::wrSignaled;
}

void TZBAction::Sleep(std::uint32_t milliseconds)
{
  // Blocks for the whole time: unlike WaitForRunEvent, it does not wake on a terminate.
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void TZBAction::SleepFromScript(std::int32_t milliseconds)
{
  // The check stands before the cast, because -1 as an unsigned number would be 4294967295 ms,
  // about 49 days.
  CheckSleepTime(milliseconds);
  SleepInScript(static_cast<std::uint32_t>(milliseconds));
}

IProcessPtr TZBAction::CreateProcess()
{
  return TProcess::NewProcess();
}

void TZBAction::StopSignalled()
{
  // Set before the pause is woken, so the run thread finds the flag when it goes on.
  FStopSignalled = true;
  PostNotice("Stop signalled.");
  SkipPause();
}

void TZBAction::PostNotice(std::string text)
{
  {
    std::lock_guard lock(FStateLock);
    if (!FRun)
      return; // no run to log it in
    FRun->Notices.push_back(std::move(text));
  }
  // Raised after the notice is in the list. The other way round, SendDueNotices could lower the
  // flag, find the list empty and leave the notice unsent.
  FNoticesDue = true;
}

void TZBAction::SendDueNotices()
{
  // The flag is lowered before the list is taken, so a notice posted during the sending raises it
  // again for the next call.
  if (!FNoticesDue.exchange(false))
    return;
  std::vector<std::string> notices;
  {
    std::lock_guard lock(FStateLock);
    if (FRun)
      notices.swap(FRun->Notices);
  }
  // Sent after the lock is left, because SendMessage takes the same lock to record an error.
  for (const std::string& notice : notices)
    SendMessage(notice, TStatusTag::Error);
}

void TZBAction::TerminateAction()
{
  // The flag is set before the signals so that a woken run thread sees it.
  FTerminated = true;
  {
    std::lock_guard lock(FStateLock);
    if (FRun && FRun->PauseEvent)
      FRun->PauseEvent->SetEvent();
    if (FExecuting && FRun && FRun->RunEventObject)
      FRun->RunEventObject->SetEvent();
  }
  PostNotice("Terminating...");
}

bool TZBAction::GetCanTerminate()
{
  // A pause after the run can be ended by a terminate even if the action itself does not allow
  // one.
  return FCanTerminate || FPausingAfterRun;
}

void TZBAction::SetCanTerminate(bool value)
{
  // The exchange returns the old value, so the callback runs only on a real change.
  if (FCanTerminate.exchange(value) == value)
    return;
  if (FCanTerminateChanged)
    FCanTerminateChanged(value);
}

TCanTerminateChangedCallback TZBAction::GetCanTerminateChanged()
{
  return FCanTerminateChanged;
}

void TZBAction::SetCanTerminateChanged(const TCanTerminateChangedCallback& value)
{
  FCanTerminateChanged = value;
}

void TZBAction::Synchronize(const std::function<void()>& method)
{
  // Without a context the method is not run at all.
  if (const IZBActionContextPtr context = FContext.load())
    context->Synchronize(method);
}

void TZBAction::SuspendMonitoring()
{
  // Suspensions are counted: after two of them SendMessage passes messages to the monitors again
  // only when two resumes have followed.
  ++FMonitoringSuspended;
}

void TZBAction::ResumeMonitoring()
{
  int current = FMonitoringSuspended;
  // A failed exchange loads the new count into current and the loop tries again, so no other
  // thread's change is lost. At 0 a surplus resume does nothing, and the count does not go below
  // zero.
  while (current > 0 && !FMonitoringSuspended.compare_exchange_weak(current, current - 1)) {
  }
}

} // namespace Kavlo
