/*
 * Hands out script engines by language, takes them back for reuse, and lets outside code check
 * syntax on them. GetScriptEngine finds the class by its lower-cased language, takes an idle
 * engine or makes one, and lists it as busy until ReleaseScriptEngine resets it and, if allowed,
 * puts it in the pool. The syntax checks and the breakpoint evaluator borrow engines this way and
 * also give them back when the work throws. A language's class must be registered before an engine
 * for it is requested.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Provider.h"

#include "Core/Actions/Kavlo.Core.Actions.BreakPoint.h"
#include "Core/Kavlo.Core.IoC.Register.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DefinitionScripts.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Types.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>

namespace Kavlo {

namespace {

// A registered engine class as code outside the engines sees its language;
// the syntax check runs on an engine from the provider.
class TEngineClassLanguage : public TWeakReferencedObject, public virtual IZBScriptLanguage
{
public:
  TEngineClassLanguage(TZBScriptEngineClassPtr engineClass, IZBScriptEngineProvider& provider)
    : FClass(std::move(engineClass)), FProvider(provider)
  {}

  std::string GetScriptFooter() override { return FClass->GetScriptFooter(); }
  std::string GetScriptFunctionFooter() override { return FClass->GetScriptFunctionFooter(); }
  std::string GetActionDefScriptProcHeader(const std::string& procName, const std::string& methodPrefix,
                                           const std::vector<std::string>& params) override
  {
    return FClass->GetActionDefScriptProcHeader(procName, methodPrefix, ParamList(params));
  }
  std::string GetActionDefScriptFunctionHeader(const std::string& procName, const std::string& methodPrefix,
                                               const std::vector<std::string>& params) override
  {
    return FClass->GetActionDefScriptFunctionHeader(procName, methodPrefix, ParamList(params));
  }
  std::string GetCommentToken() override { return FClass->GetCommentToken(); }
  bool CheckScriptSyntax(const std::string& scriptText, TScriptSyntaxError& error) override
  {
    return CheckOnEngine(error, [&](IZBActionScriptEngine& engine, int& line, int& column) {
      return engine.CheckScriptSyntax(scriptText, line, column, error.Message);
    });
  }
  bool CheckDefinitionScriptSyntax(const TDefinitionScript& script, TScriptSyntaxError& error) override
  {
    return CheckOnEngine(error, [&](IZBActionScriptEngine& engine, int& line, int& column) {
      auto* runner = dynamic_cast<IDefinitionScriptRunner*>(&engine);
      // Not every engine has to implement IDefinitionScriptRunner. Throwing here is handled by
      // CheckOnEngine, which gives the engine back first.
      if (!runner)
        throw Exception("The " + FClass->EngineLanguage() + " engine cannot run the scripts of action definitions");
      return runner->CheckDefinitionScriptSyntax(script, line, column, error.Message);
    });
  }
  bool IsInstalled() override { return FClass->IsInstalled(); }

private:
  // Runs the check on an engine of the language with the debugger off,
  // given back to the pool afterwards.
  template <class F>
  bool CheckOnEngine(TScriptSyntaxError& error, const F& check)
  {
    const IZBActionScriptEnginePtr engine = FProvider.GetScriptEngine(FClass->EngineLanguage(), false);
    int line = 0;
    int column = 0;
    bool accepted = false;
    try {
      engine->SetDisableDebugger(true);
      accepted = check(*engine, line, column);
    } catch (...) {
      // Without this release a check that throws would leave the engine listed as busy for good.
      FProvider.ReleaseScriptEngine(engine, true);
      throw;
    }
    FProvider.ReleaseScriptEngine(engine, true);
    error.Line = line;
    // The engine's column is moved up by one, so 0 is reported as 1; the line is passed on as it
    // is. Both are written whether or not the script was accepted, but not when the check throws.
    error.Column = column + 1;
    return accepted;
  }

  static Platform::TStringList ParamList(const std::vector<std::string>& params)
  {
    Platform::TStringList list;
    for (const std::string& param : params)
      list.Add(param);
    return list;
  }

  const TZBScriptEngineClassPtr FClass;
  // Held by reference, so the provider must outlive each language object that FindLanguage
  // returns.
  IZBScriptEngineProvider& FProvider;
};

} // namespace

void TZBScriptEngineProvider::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IZBScriptEngineProvider, TZBScriptEngineProvider>(true);
  // The second interface goes through TCoreScripting::Provider() and does not construct an object,
  // since another instance would have its own classes and pool.
  TCoreIoCRegister::RegisterType<IZBScriptLanguageRegistry>([] { return IInterfacePtr(TCoreScripting::Provider()); },
                                                            false);
}

void TZBScriptEngineProvider::InstallBreakPointConditionEvaluator()
{
  TActionBreakPoint::SetConditionEvaluator([](const IZBActionPtr& action, const std::string& scriptName,
                                              const std::string& script, const std::string& language) {
    // Looked up at each evaluation, not captured at installation, so the evaluator can be
    // installed before a provider is there.
    const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
    if (!provider)
      throw Exception("No script engine registered for language : " + language);
    const IZBActionScriptEnginePtr engine = provider->GetScriptEngine(language, false);
    bool answer = false;
    try {
      engine->SetAction(action);
      engine->SetDisableDebugger(true);
      answer = engine->EvaluateScript(scriptName, script, language);
    } catch (...) {
      engine->SetAction(nullptr);
      provider->ReleaseScriptEngine(engine, true);
      throw;
    }
    engine->SetAction(nullptr);
    provider->ReleaseScriptEngine(engine, true);
    return answer;
  });
}

TZBScriptEngineProvider::~TZBScriptEngineProvider()
{
  std::lock_guard lock(FLock);
  FFreeEngines.clear();
  FBusyEngines.clear();
}

IZBActionScriptEnginePtr TZBScriptEngineProvider::GetScriptEngine(const std::string& language, bool noCache)
{
  const std::string key = ScriptLanguageKey(language);
  const TZBScriptEngineClassPtr engineClass = FindClass(key);
  if (!engineClass)
    throw Exception("No script engine registered for language : " + language);
  IZBActionScriptEnginePtr engine;
  // noCache only decides where the engine comes from. Whether it enters the pool later depends on
  // returnToPool and GetCanCache in ReleaseScriptEngine.
  if (!noCache && engineClass->CanBeCached()) {
    std::lock_guard lock(FLock);
    // Released engines are appended, so this finds the one of the language that has been idle
    // longest.
    const auto free = std::ranges::find(FFreeEngines, key, &TIdleEngine::LanguageKey);
    if (free != FFreeEngines.end()) {
      engine = std::move(free->Engine);
      FFreeEngines.erase(free);
      MarkBusy(engine);
    }
  }
  if (!engine) {
    engine = engineClass->Create();
    if (!engine)
      throw Exception("No script engine available for language : " + language);
    // The guard ends with this block, so EngineAllocated below runs without the lock for new and
    // reused engines alike.
    std::lock_guard lock(FLock);
    MarkBusy(engine);
  }
  engine->EngineAllocated();
  return engine;
}

void TZBScriptEngineProvider::ReleaseScriptEngine(const IZBActionScriptEnginePtr& engine, bool returnToPool)
{
  if (!engine)
    return;
  {
    std::lock_guard lock(FLock);
    const auto busy = std::ranges::find(FBusyEngines, engine);
    // An engine that is not listed as busy is ignored, which makes a second release harmless:
    // otherwise it could enter the pool twice and be handed to two callers at once. The erase
    // under the lock lets just one of two competing releases go on.
    if (busy == FBusyEngines.end())
      return;
    FBusyEngines.erase(busy);
    FBusyCount.store(FBusyEngines.size(), std::memory_order_release);
  }
  // The engine is on neither list at this point, so the provider cannot hand it out half reset.
  // The reset has to come before the push into the pool, or the next user could inherit the action
  // or the switched-off debugger.
  engine->SetAction(nullptr);
  engine->SetDisableDebugger(false);
  engine->SetDisableVariables(false);
  engine->EngineReleased();
  if (!returnToPool || !engine->GetCanCache())
    return;
  // The key comes from the engine itself and must equal the key of the language it was requested
  // under, or GetScriptEngine will not find it again.
  std::string key = ScriptLanguageKey(engine->GetLanguage());
  std::lock_guard lock(FLock);
  // The limit counts engines of all languages together, and nothing is evicted: with four idle
  // engines of one language, a released engine of another is not kept.
  if (static_cast<int>(FFreeEngines.size()) < MaxFreeEngines)
    FFreeEngines.push_back({std::move(key), engine});
}

IZBActionScriptEnginePtr TZBScriptEngineProvider::GetEngineForAction(const IZBActionPtr& action)
{
  // Asked for each action a run starts; most runs have no busy engine.
  if (FBusyCount.load(std::memory_order_acquire) == 0)
    return nullptr;
  // GetAction is called with the lock held, so it must not call back into the provider. The first
  // busy engine with this action wins.
  std::lock_guard lock(FLock);
  for (const IZBActionScriptEnginePtr& engine : FBusyEngines)
    if (engine->GetAction() == action)
      return engine;
  return nullptr;
}

void TZBScriptEngineProvider::MarkBusy(const IZBActionScriptEnginePtr& engine)
{
  FBusyEngines.push_back(engine);
  FBusyCount.store(FBusyEngines.size(), std::memory_order_release);
}

void TZBScriptEngineProvider::RegisterScriptEngine(const TZBScriptEngineClassPtr& engineClass)
{
  const std::string key = ScriptLanguageKey(engineClass->EngineLanguage());
  // A class whose key is already listed is ignored without an error, so the first registration
  // stays until UnregisterScriptEngine removes it.
  if (std::ranges::find(FScriptEngineClasses, key, &std::pair<std::string, TZBScriptEngineClassPtr>::first) ==
      FScriptEngineClasses.end())
    FScriptEngineClasses.emplace_back(key, engineClass);
}

void TZBScriptEngineProvider::UnregisterScriptEngine(const std::string& language)
{
  const std::string key = ScriptLanguageKey(language);
  std::erase_if(FScriptEngineClasses, [&key](const auto& entry) { return entry.first == key; });
}

TZBScriptEngineClassPtr TZBScriptEngineProvider::GetScriptEngineClass(const std::string& language)
{
  return FindClass(ScriptLanguageKey(language));
}

TZBScriptEngineClassPtr TZBScriptEngineProvider::FindClass(const std::string& languageKey) const
{
  const auto found =
    std::ranges::find(FScriptEngineClasses, languageKey, &std::pair<std::string, TZBScriptEngineClassPtr>::first);
  return found == FScriptEngineClasses.end() ? nullptr : found->second;
}

void TZBScriptEngineProvider::GetLanguages(Platform::TStringList& strings)
{
  // Gives the spelling of each class, not the lower-cased key, in order of registration.
  for (const auto& [key, engineClass] : FScriptEngineClasses)
    strings.Add(engineClass->EngineLanguage());
}

IZBScriptLanguagePtr TZBScriptEngineProvider::FindLanguage(const std::string& language)
{
  const TZBScriptEngineClassPtr engineClass = GetScriptEngineClass(language);
  return engineClass ? std::make_shared<TEngineClassLanguage>(engineClass, *this) : nullptr;
}

int TZBScriptEngineProvider::FreeEngineCount()
{
  std::lock_guard lock(FLock);
  return static_cast<int>(FFreeEngines.size());
}

} // namespace Kavlo
