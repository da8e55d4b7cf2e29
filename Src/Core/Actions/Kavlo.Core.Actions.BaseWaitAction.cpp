/*
 * Runs an action that polls a condition until it holds, a time-out passes, or the action is
 * stopped or terminated. Execute resets the flags and brackets the wait with the initialise and
 * finalise hooks, while Wait alternates WaitFunction with Pause and reports progress. Optional
 * scripts run on success and on time-out, and the time-out script can override the outcome. Stop
 * and terminate requests wake a sleeping Pause through an event shared under FPollLock.
 */
#include "Core/Actions/Kavlo.Core.Actions.BaseWaitAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>

namespace Kavlo {

namespace {

// A null script and one holding only whitespace both count as absent, so callers may dereference
// the script once this returns true.
bool HasText(const IZBActionScriptPtr& script)
{
  return script && !Platform::Trim(script->GetScript()).empty();
}

void SetParam(const IZBActionScriptPtr& script, const char* name, const Platform::Variant& value)
{
  // A parameter the script doesn't declare is skipped without error.
  if (const IZBActionScriptParameterPtr param = script->GetParams()->GetParamByName(name))
    param->SetValue(value);
}

} // namespace

TBaseWaitAction::TBaseWaitAction()
{
  SetCanTerminate(true);
}

const TClassMeta& TBaseWaitAction::ClassMeta()
{
  using A = TBaseWaitAction;
  // Built and registered on the first call only; later calls return the same metadata.
  static const TClassMeta& meta = TClassBuilder<A>("TBaseWaitAction", &TZBAction::ClassMeta())
                                    .Property("PollInterval", &A::GetPollFreq, &A::SetPollFreq)
                                    .Default(2)
                                    .Property("EnableTimeout", &A::GetEnableTimeout, &A::SetEnableTimeout)
                                    .Default(0)
                                    .Property("Timeout", &A::GetTimeout, &A::SetTimeout)
                                    .Default(90)
                                    .Property("FailIfTimedOut", &A::GetFailTimeout, &A::SetFailTimeout)
                                    .Default(1)
                                    .Register();
  return meta;
}

void TBaseWaitAction::AddActionScripts()
{
  TZBAction::AddActionScripts();
  for (const char* name : {"OnSucceeded", "OnTimedOut"})
    InitialiseScriptParams(AddScript(name));
}

// The names tested here must match those added in AddActionScripts, or the script gets no
// parameters beyond the base ones. Fail is the only ptVar because TimedOutResult reads it back
// after the script has run.
void TBaseWaitAction::InitialiseScriptParams(const IZBActionScriptPtr& script)
{
  TZBAction::InitialiseScriptParams(script);
  const std::string name = script->GetName();
  if (name == "OnSucceeded")
    DeclareScriptParams(script, {{"Action", TScriptParamType::ptConst}, {"Seconds", TScriptParamType::ptConst}});
  else if (name == "OnTimedOut")
    DeclareScriptParams(script,
                        {{"Action", TScriptParamType::ptConst},
                         {"Seconds", TScriptParamType::ptConst},
                         {"Fail", TScriptParamType::ptVar}});
}

void TBaseWaitAction::StopSignalled()
{
  TZBAction::StopSignalled();
  // Set before taking the lock: if no event is published yet, Pause will see this flag after
  // publishing one and skip its sleep.
  FStopped = true;
  std::lock_guard lock(FPollLock);
  if (FPollEvent)
    FPollEvent->SetEvent();
}

void TBaseWaitAction::TerminateAction()
{
  TZBAction::TerminateAction();
  std::lock_guard lock(FPollLock);
  if (FPollEvent)
    FPollEvent->SetEvent();
}

void TBaseWaitAction::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  TZBAction::GetNextActionSource(state, next);
  // A timed-out wait that still succeeded hands control back to the parent, which is how the child
  // actions are skipped.
  if (FEnableTimeout && FTimedOut)
    next = TZBNextAction::naDelegateToParent;
}

bool TBaseWaitAction::Validate(const IZBActionValidationErrorPtr& /*errors*/)
{
  return true;
}

bool TBaseWaitAction::GetTimedOut()
{
  return FTimedOut;
}

void TBaseWaitAction::FinalizeWaitFunction() {}

void TBaseWaitAction::InitialiseWaitFunction() {}

std::uint64_t TBaseWaitAction::ElapsedSeconds() const
{
  return static_cast<std::uint64_t>(
    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - FStart).count());
}

// Moves to a larger unit only from two minutes or two hours up, and truncates: 119 gives "119
// seconds", 120 gives "2 minutes", 7200 gives "2 hours". Days start at 24 hours, so 90000 seconds
// (25 hours) gives "1 day".
std::string TBaseWaitAction::ElapsedTimeText(std::uint64_t seconds)
{
  std::uint64_t count = seconds;
  const char* unit = " second";
  if (seconds >= 120) {
    const std::uint64_t minutes = seconds / 60;
    count = minutes;
    unit = " minute";
    if (minutes >= 120) {
      const std::uint64_t hours = minutes / 60;
      count = hours;
      unit = " hour";
      if (hours > 23) {
        count = hours / 24;
        unit = " day";
      }
    }
  }
  return std::to_string(count) + unit + (count == 1 ? "" : "s");
}

bool TBaseWaitAction::Execute()
{
  FStopped = false;
  FTimedOut = false;
  try {
    // If this throws, FinalizeWaitFunction isn't called, so an override must release whatever it
    // had acquired before failing.
    InitialiseWaitFunction();
  } catch (const EWaitException& e) {
    if (*e.what())
      SendMessage(e.what(), TStatusTag::Error);
    return false;
  } catch (const std::exception& e) {
    SendMessage("An error occured while preparing to wait : ", TStatusTag::Error);
    SendMessage(e.what(), TStatusTag::Error);
    return false;
  }
  bool result = false;
  try {
    result = Wait();
  } catch (...) {
    // Keeps the finalise hook paired with a successful initialise even for exceptions that Wait
    // doesn't catch.
    FinalizeWaitFunction();
    throw;
  }
  FinalizeWaitFunction();
  return result;
}

bool TBaseWaitAction::Wait()
{
  FStart = std::chrono::steady_clock::now();
  SendProgress("Waiting...", 0);
  bool result = false;
  try {
    // Checked once before any pause, so a condition that already holds succeeds without delay.
    result = WaitFunction();
    std::uint64_t elapsed = 0;
    bool timedOut = false;
    int dots = 0;
    while (!GetTerminated() && !FStopped && !timedOut && !result) {
      Pause(elapsed);
      elapsed = ElapsedSeconds();
      int progress = 0;
      if (FEnableTimeout) {
        timedOut = elapsed >= FTimeout;
        // With a time-out of 90, 45 elapsed seconds give 50. The zero case avoids a division by
        // zero, and the cap covers polls that overrun the limit.
        progress = FTimeout == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(elapsed * 100 / FTimeout, 100));
      }
      SendProgress("Waiting" + std::string(static_cast<std::size_t>(dots), '.'), progress);
      dots = (dots + 1) % 4;
      // Polled again even when the time-out has just been reached, so a condition met during the
      // last pause counts as success.
      result = WaitFunction();
    }
    if (timedOut && !result)
      result = TimedOutResult(elapsed);
    if (GetTerminated()) {
      SendMessage("Terminated after " + ElapsedTime(), TStatusTag::Information);
      SendProgress("Terminated", 0);
    }
    if (FStopped) {
      SendMessage("Stopped after " + ElapsedTime(), TStatusTag::Information);
      SendProgress("Stopped", 0);
    }
    // FTimedOut separates a condition that was met from a time-out that TimedOutResult turned into
    // success; only the former runs OnSucceeded.
    if (result && !FTimedOut) {
      SendMessage("Continuing after " + ElapsedTime(), TStatusTag::Information);
      if (HasText(GetScriptByName("OnSucceeded")) && !RunWaitScript("OnSucceeded", ElapsedSeconds(), nullptr)) {
        SendMessage("A script error occured executing OnSucceeded", TStatusTag::Error);
        result = false;
      }
    }
  } catch (const EWaitException& e) {
    if (*e.what())
      SendMessage(e.what(), TStatusTag::Error);
  } catch (const std::exception& e) {
    SendMessage("An error occured while waiting : ", TStatusTag::Error);
    SendMessage(e.what(), TStatusTag::Error);
    SendProgress("Error", 0);
  }
  return result;
}

void TBaseWaitAction::Pause(std::uint64_t elapsed)
{
  // Seconds to milliseconds, shortened when the time-out falls before the next poll: interval 60,
  // time-out 90 and 60 elapsed leave 30, so the pause is 30000.
  std::uint64_t pause = static_cast<std::uint64_t>(FPollInterval) * 1000;
  const std::int64_t left = static_cast<std::int64_t>(FTimeout) - static_cast<std::int64_t>(elapsed);
  if (left > 0 && static_cast<std::uint64_t>(left) < FPollInterval)
    pause = static_cast<std::uint64_t>(left) * 1000;
  else if (FEnableTimeout && left <= 0)
    return; // a time-out of 0: timed out at once
  // Stops a poll interval of 0 from turning the loop into a busy spin.
  pause = std::max<std::uint64_t>(pause, MinPollPauseMs);
  const auto event = std::make_shared<Platform::TEvent>(false, false);
  {
    std::lock_guard lock(FPollLock);
    FPollEvent = event;
  }
  // A request that came before the event existed has signalled nothing.
  if (!GetTerminated() && !FStopped)
    event->WaitFor(static_cast<std::uint32_t>(std::min<std::uint64_t>(pause, Platform::INFINITE - 1)));
  std::lock_guard lock(FPollLock);
  FPollEvent.reset();
}

bool TBaseWaitAction::TimedOutResult(std::uint64_t elapsed)
{
  SendMessage("Timed out after " + std::to_string(elapsed) + " seconds.", TStatusTag::Information);
  SendProgress("Timed out", 0);
  bool result = !FFailIfTimedOut;
  // Set before the script runs, and read later by Wait and GetNextActionSource.
  FTimedOut = true;
  if (const IZBActionScriptPtr script = GetScriptByName("OnTimedOut"); HasText(script)) {
    // Fail starts as the configured outcome, so a script that leaves it alone changes nothing.
    // With FFailIfTimedOut true, a script setting Fail to false makes the action succeed.
    const Platform::Variant fail(!result);
    if (RunWaitScript("OnTimedOut", elapsed, &fail)) {
      const IZBActionScriptParameterPtr param = script->GetParams()->GetParamByName("Fail");
      const Platform::Variant value = param ? param->GetValue() : Platform::Variant();
      // The exception is caught in Wait, where the result is still false, so the action fails with
      // this message.
      if (value.VarType() != Platform::varBoolean)
        throw EWaitException("Fail parameter must be set to a boolean value");
      result = !value.AsBoolean();
    } else {
      SendMessage("A script error occured executing OnTimedOut", TStatusTag::Error);
      result = false;
    }
  }
  if (result)
    SendMessage("(Skipping child actions.)", TStatusTag::Information);
  else
    SendMessage("(Failing.)", TStatusTag::Error);
  return result;
}

// Expects a script that exists, which both callers ensure through HasText. Parameters are filled
// in before execution, and a null fail leaves the Fail parameter untouched, as for OnSucceeded.
bool TBaseWaitAction::RunWaitScript(const std::string& name, std::uint64_t elapsed, const Platform::Variant* fail)
{
  const IZBActionScriptPtr script = GetScriptByName(name);
  SetParam(script, "Seconds", Platform::Variant(static_cast<std::int32_t>(elapsed)));
  if (fail)
    SetParam(script, "Fail", *fail);
  // A named local, so it stays alive until ExecuteScript has returned.
  const TScriptRunObjects runObjects(*script->GetParams(), {{"Action", Self()}});
  Platform::Variant ignored;
  return ExecuteScript(name, ignored);
}

} // namespace Kavlo
