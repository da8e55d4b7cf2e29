#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <memory>
#include <string>

// The script debugger a host may attach. A script stops at a breakpoint
// line or at its language's debugger statement only when its engine's
// debugger switch allows it and a debugger is attached; otherwise it goes
// on at once, as if a debugger had resumed it.
namespace Kavlo {

// Where a script stopped.
struct KAVLO_API TScriptBreak
{
  std::string Language;
  int Line = 0;           // 1-based, within the text the user wrote
  std::string ScriptName; // empty outside an action script
};

// The host's debugger. HandleBreakPoint is called on the script's thread
// and returns when the script may go on.
class KAVLO_API IScriptDebugger
{
public:
  virtual ~IScriptDebugger() = default;

  virtual void HandleBreakPoint(const TScriptBreak& where) = 0;
};

using IScriptDebuggerPtr = std::shared_ptr<IScriptDebugger>;

// The process-wide debugger slot.
//
// Locks: one mutex guards the slot; it is released before the debugger is
// called.
class KAVLO_API TScriptDebugging
{
public:
  // nullptr detaches.
  static void SetDebugger(IScriptDebuggerPtr debugger);
  static IScriptDebuggerPtr GetDebugger();
  // Whether scripts should watch for breaks: debugging allowed and a
  // debugger attached.
  static bool Watching(bool debuggerDisabled);
  // Stops the script in the attached debugger unless debugging is disabled
  // or none is attached.
  static void Break(bool debuggerDisabled, const TScriptBreak& where);
};

} // namespace Kavlo
