#include "Core/Actions/Kavlo.Core.Actions.RunningScript.h"

#include "Core/Kavlo.Core.ScriptInterrupt.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <chrono>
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
  CurrentScope = FOuter;
}

const TRunningScriptScope* TRunningScriptScope::Current()
{
  return CurrentScope;
}

void SleepInScript(std::uint32_t milliseconds)
{
  const TRunningScriptScope* scope = TRunningScriptScope::Current();
  if (!scope || !scope->Interrupt())
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  else if (scope->Interrupt()->WaitFor(milliseconds) == Platform::TWaitResult::wrSignaled)
    throw EScriptCallInterrupted();
}

} // namespace Kavlo
