#include "Core/Scripting/Kavlo.Core.Scripting.Engine.h"

#include "Core/Actions/Interfaces/Kavlo.Core.Actions.Interfaces.h"

namespace Kavlo {

namespace {

struct TActionItemTable
{
  std::mutex Lock;
  std::vector<TScriptActionItems::TEntry> Entries;
};

TActionItemTable& ActionItemTable()
{
  static TActionItemTable table;
  return table;
}

} // namespace

void TScriptActionItems::Register(std::vector<std::string> names, TFactory factory)
{
  TActionItemTable& table = ActionItemTable();
  std::lock_guard lock(table.Lock);
  table.Entries.push_back({std::move(names), std::move(factory)});
}

std::vector<TScriptActionItems::TEntry> TScriptActionItems::Entries()
{
  TActionItemTable& table = ActionItemTable();
  std::lock_guard lock(table.Lock);
  return table.Entries;
}

void TScriptActionItems::Clear()
{
  std::vector<TEntry> released;
  TActionItemTable& table = ActionItemTable();
  std::lock_guard lock(table.Lock);
  std::swap(released, table.Entries);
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
  std::lock_guard lock(FLock);
  FAction = action;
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
