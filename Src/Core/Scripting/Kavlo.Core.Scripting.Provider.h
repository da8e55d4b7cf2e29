#pragma once

#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

// The process-wide registry of engine classes by language and pool of
// engines: idle engines of cacheable classes are kept for reuse (at most
// MaxFreeEngines, whatever their languages), handed-out engines are listed
// as busy until given back. It also answers the languages of the
// registered classes to code outside the engines.
//
// Locks: FLock guards both engine lists; it is never held while an engine
// is made or told it was handed out. FBusyCount, written under it, lets a
// look-up for an action skip it while no engine is handed out. Classes are
// registered at start-up, before any run, and read without a lock.
class TZBScriptEngineProvider : public TWeakReferencedObject,
                                public virtual IZBScriptEngineProvider,
                                public virtual IZBScriptLanguageRegistry
{
public:
  static constexpr int MaxFreeEngines = 4;

  // Registers the provider (a singleton) for both of its interfaces.
  static void RegisterTypes();
  // Makes breakpoint conditions run on engines from the registered
  // provider, with the debugger off.
  static void InstallBreakPointConditionEvaluator();

  ~TZBScriptEngineProvider() override;

  IZBActionScriptEnginePtr GetScriptEngine(const std::string& language, bool noCache) override;
  void ReleaseScriptEngine(const IZBActionScriptEnginePtr& engine, bool returnToPool) override;
  IZBActionScriptEnginePtr GetEngineForAction(const IZBActionPtr& action) override;
  void RegisterScriptEngine(const TZBScriptEngineClassPtr& engineClass) override;
  TZBScriptEngineClassPtr GetScriptEngineClass(const std::string& language) override;
  void GetLanguages(Platform::TStringList& strings) override;

  IZBScriptLanguagePtr FindLanguage(const std::string& language) override;

  // Forgets the language's class, so that another can be registered (a
  // host that serves the language its own way).
  void UnregisterScriptEngine(const std::string& language);

  // How many engines are idle in the pool.
  int FreeEngineCount();

private:
  // An engine in the pool, with the key of its language.
  struct TIdleEngine
  {
    std::string LanguageKey;
    IZBActionScriptEnginePtr Engine;
  };

  TZBScriptEngineClassPtr FindClass(const std::string& languageKey) const;
  // Lists the engine as handed out; called with FLock held.
  void MarkBusy(const IZBActionScriptEnginePtr& engine);

  std::mutex FLock;
  std::vector<TIdleEngine> FFreeEngines; // in the order given back
  std::vector<IZBActionScriptEnginePtr> FBusyEngines;
  std::atomic<std::size_t> FBusyCount{0};                                            // FBusyEngines.size()
  std::vector<std::pair<std::string, TZBScriptEngineClassPtr>> FScriptEngineClasses; // by lower-cased language
};

} // namespace Kavlo
