/*
 * Holds the one attached debugger in a mutex-guarded slot and passes script stops to it. Readers
 * take a shared pointer out of the slot and work with that.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Debugging.h"

#include <mutex>

namespace Kavlo {

namespace {

struct TDebuggerSlot
{
  std::mutex Lock;
  IScriptDebuggerPtr Debugger;
};

TDebuggerSlot& Slot()
{
  static TDebuggerSlot slot;
  return slot;
}

} // namespace

void TScriptDebugging::SetDebugger(IScriptDebuggerPtr debugger)
{
  TDebuggerSlot& slot = Slot();
  std::lock_guard lock(slot.Lock);
  slot.Debugger = std::move(debugger);
}

IScriptDebuggerPtr TScriptDebugging::GetDebugger()
{
  TDebuggerSlot& slot = Slot();
  std::lock_guard lock(slot.Lock);
  return slot.Debugger;
}

bool TScriptDebugging::Watching(bool debuggerDisabled)
{
  return !debuggerDisabled && GetDebugger() != nullptr;
}

void TScriptDebugging::Break(bool debuggerDisabled, const TScriptBreak& where)
{
  if (debuggerDisabled)
    return;
  // The local pointer keeps the debugger alive for the whole stop, even if another thread detaches
  // or replaces it meanwhile.
  if (const IScriptDebuggerPtr debugger = GetDebugger())
    debugger->HandleBreakPoint(where);
}

} // namespace Kavlo
