#pragma once

#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.RunStatus.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

class IZBActionScript;
using IZBActionScriptPtr = std::shared_ptr<IZBActionScript>;

// Objects published to the scripts of every engine bound to an action (the
// action's variables, the trigger files): the modules that own them
// register a factory at start-up; each binding of an engine to an action
// makes one object, published under every name given. An entry that can
// rebind points the object an engine made before at the next action (or at
// none), so that the engine keeps publishing the same object.
//
// Entries are registered at start-up, before any binding, and read without
// a lock.
class TScriptActionItems
{
public:
  using TFactory = std::function<std::shared_ptr<Platform::IDispatch>(const IZBActionPtr& action)>;
  using TRebind = std::function<void(const std::shared_ptr<Platform::IDispatch>& object, const IZBActionPtr& action)>;

  struct TEntry
  {
    std::vector<std::string> Names;
    TFactory Factory;
    TRebind Rebind; // empty: a new object at every binding
  };

  static void Register(std::vector<std::string> names, TFactory factory, TRebind rebind = nullptr);
  // In registration order.
  static const std::vector<TEntry>& Entries();
  static void Clear();
};

// Base of every script engine: the switches, the lock flag, the bound action
// and the error the last script reported. A concrete engine adds running,
// evaluating and checking scripts.
//
// Locks: FLock guards the bound action and the lock flag; it is never held
// while anything else is called. The thread using the engine is the only one
// that binds actions, so it reads the bound action without the lock
// (BoundAction); other threads ask GetAction.
class TZBScriptEngine : public TWeakReferencedObject, public virtual IZBActionScriptEngine
{
public:
  explicit TZBScriptEngine(TZBScriptEngineClassPtr engineClass);

  bool GetDisableDebugger() override { return FDisableDebugger; }
  void SetDisableDebugger(bool value) override { FDisableDebugger = value; }
  bool GetDisableVariables() override { return FDisableVariables; }
  void SetDisableVariables(bool value) override { FDisableVariables = value; }
  void Lock() override;
  void UnLock() override;
  bool GetLocked() override;
  void SetAction(const IZBActionPtr& action) override;
  IZBActionPtr GetAction() override;
  bool GetCanCache() override { return FEngineClass->CanBeCached(); }
  std::string GetLanguage() override { return FEngineClass->EngineLanguage(); }

  // Sends the text to the bound action's messages; nothing without one.
  void SendLogMessage(const std::string& text, TStatusTag tag);

protected:
  const TZBScriptEngineClass& EngineClass() const { return *FEngineClass; }
  // Binds the action (nullptr unbinds) and answers the one bound before.
  IZBActionPtr ExchangeAction(IZBActionPtr action);
  // The bound action, for the thread using the engine.
  const IZBActionPtr& BoundAction() const { return FAction; }

  IZBActionScriptPtr FCurrentScript;
  std::string FErrorString;
  int FErrorLine = 0; // 1-based; 0: none held
  int FErrorChar = 0; // 1-based; 0: none held

private:
  const TZBScriptEngineClassPtr FEngineClass;
  std::mutex FLock;
  IZBActionPtr FAction;
  bool FLocked = false;
  bool FDisableDebugger = false;
  bool FDisableVariables = false;
};

} // namespace Kavlo
