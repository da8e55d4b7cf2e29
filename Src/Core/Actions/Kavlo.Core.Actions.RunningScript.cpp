/*
 * Keeps a chain of script scopes for each thread: a new scope links to the one before it, and its
 * destructor puts that one back. The sleep and the interrupt test find the running script's event
 * through the innermost scope. CheckSleepTime takes a signed time and SleepInScript an unsigned
 * one, so a caller checks the range before converting.
 */
#include "Core/Actions/Kavlo.Core.Actions.RunningScript.h"

#include "Core/Kavlo.Core.ScriptInterrupt.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <chrono>
#include <limits>
#include <string>
#include <thread>

namespace Kavlo {

namespace {

thread_local const TRunningScriptScope* CurrentScope = nullptr;

} // namespace

TRunningScriptScope::TRunningScriptScope(std::shared_ptr<IZBAction> action, Platform::TEvent* interrupt)
  : FAction(std::move(action)), FInterrupt(interrupt), FOuter(CurrentScope)
{
  CurrentScope = this;
}

TRunningScriptScope::~TRunningScriptScope()
{
  // Restores the outer scope, so scopes must end in reverse order and on the thread that opened
  // them.
  CurrentScope = FOuter;
}

const TRunningScriptScope* TRunningScriptScope::Current()
{
  return CurrentScope;
}

Platform::TEvent* TRunningScriptScope::CurrentInterrupt()
{
  return CurrentScope ? CurrentScope->FInterrupt : nullptr;
}

void CheckSleepTime(std::int32_t milliseconds)
{
  if (milliseconds < 0)
    throw Exception("Sleep takes a time from 0 to " + std::to_string(std::numeric_limits<std::int32_t>::max()) +
                    " milliseconds, not " + std::to_string(milliseconds));
}

bool ScriptInterruptCame()
{
  const Platform::TEvent* interrupt = TRunningScriptScope::CurrentInterrupt();
  return interrupt && interrupt->IsSet();
}

void SleepInScript(std::uint32_t milliseconds)
{
  Platform::TEvent* interrupt = TRunningScriptScope::CurrentInterrupt();
  // With no event there is nothing to end the sleep early.
  if (!interrupt)
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  else if (interrupt->WaitFor(milliseconds) == Platform::TWaitResult::wrSignaled)
    throw EScriptCallInterrupted();
}

} // namespace Kavlo
