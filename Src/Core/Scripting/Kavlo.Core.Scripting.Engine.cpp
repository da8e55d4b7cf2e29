/*
 * Keeps the process-wide list of script action items and the shared part of a script engine: its
 * lock flag, its bound action and the log route to that action. ExchangeAction is where the
 * binding changes; SetAction is the form that drops the old one. GetAction hands out an owning
 * pointer, so SendLogMessage can work on the action after the lock is gone.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Engine.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"

namespace Kavlo {

namespace {

std::vector<TScriptActionItems::TEntry>& ActionItemTable()
{
  static std::vector<TScriptActionItems::TEntry> entries;
  return entries;
}

} // namespace

void TScriptActionItems::Register(std::vector<std::string> names, TFactory factory, TRebind rebind)
{
  ActionItemTable().push_back({std::move(names), std::move(factory), std::move(rebind)});
}

const std::vector<TScriptActionItems::TEntry>& TScriptActionItems::Entries()
{
  return ActionItemTable();
}

void TScriptActionItems::Clear()
{
  std::vector<TEntry>().swap(ActionItemTable());
}

TZBScriptEngine::TZBScriptEngine(TZBScriptEngineClassPtr engineClass) : FEngineClass(std::move(engineClass)) {}

void TZBScriptEngine::Lock()
{
  std::lock_guard lock(FLock);
  FLocked = true;
}

void TZBScriptEngine::UnLock()
{
  std::lock_guard lock(FLock);
  FLocked = false;
}

bool TZBScriptEngine::GetLocked()
{
  std::lock_guard lock(FLock);
  return FLocked;
}

void TZBScriptEngine::SetAction(const IZBActionPtr& action)
{
  ExchangeAction(action);
}

IZBActionPtr TZBScriptEngine::ExchangeAction(IZBActionPtr action)
{
  if (action == FAction)
    return action;
  std::lock_guard lock(FLock);
  // The old action leaves through the return value, so its last reference cannot go, and its
  // destructor cannot run, while FLock is held.
  FAction.swap(action);
  return action;
}

IZBActionPtr TZBScriptEngine::GetAction()
{
  std::lock_guard lock(FLock);
  return FAction;
}

void TZBScriptEngine::SendLogMessage(const std::string& text, TStatusTag tag)
{
  if (const IZBActionPtr action = GetAction())
    action->SendMessage(text, tag);
}

} // namespace Kavlo
