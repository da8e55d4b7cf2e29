#pragma once

#include <cstdint>
#include <memory>

namespace Kavlo::Platform {
class TEvent;
}

// What the global script functions and the action's script members know
// of the script that calls them. The
// engine framework opens a scope on the thread that runs a script, naming
// the action the script runs for (whose log takes the functions' messages)
// and the event its interrupt sets (which ends a child process a function
// waits for). Scopes nest; each thread has its own.
namespace Kavlo {

class IZBAction;

class TRunningScriptScope
{
public:
  TRunningScriptScope(std::shared_ptr<IZBAction> action, Platform::TEvent* interrupt);
  ~TRunningScriptScope();
  TRunningScriptScope(const TRunningScriptScope&) = delete;
  TRunningScriptScope& operator=(const TRunningScriptScope&) = delete;

  // The innermost scope of the calling thread; nullptr outside any script.
  static const TRunningScriptScope* Current();
  // The interrupt of the innermost scope of the calling thread; nullptr
  // outside any script or in one that cannot be interrupted.
  static Platform::TEvent* CurrentInterrupt();

  const std::shared_ptr<IZBAction>& Action() const { return FAction; }
  // nullptr when the script cannot be interrupted.
  Platform::TEvent* Interrupt() const { return FInterrupt; }

private:
  const std::shared_ptr<IZBAction> FAction;
  Platform::TEvent* const FInterrupt;
  const TRunningScriptScope* const FOuter;
};

// Raises Exception for a time a script's sleep does not take (a negative
// one), naming it.
void CheckSleepTime(std::int32_t milliseconds);

// Whether the interrupt of the innermost script of the calling thread has
// come (a stop, a terminate). A member whose wait it ended (a program it
// killed) raises the script's interrupt then, so that no statement after
// the call runs. Never raises.
bool ScriptInterruptCame();

// Sleeps that long on the calling thread; an interrupt of the script that
// runs there (a stop, a terminate) ends the sleep early and raises
// EScriptCallInterrupted, so that the script stops at the sleep.
void SleepInScript(std::uint32_t milliseconds);

} // namespace Kavlo
