#pragma once

#include "Core/Actions/Interfaces/Kavlo.Core.Actions.Interfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Support/FakeScriptEngine.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Kavlo::Testing {

class TFakeScriptEngineProvider;

// One engine handed out by the fake provider: scripts run the handlers of
// the provider's fake engine. A script without a handler fails to run; a
// condition without one raises.
class TFakeActionScriptEngine : public TWeakReferencedObject, public virtual IZBActionScriptEngine
{
public:
  explicit TFakeActionScriptEngine(TFakeScriptEngine& scripts) : FScripts(scripts) {}

  void SetAction(const IZBActionPtr& action) override
  {
    std::lock_guard lock(FLock);
    FAction = action;
  }
  IZBActionPtr GetAction() override
  {
    std::lock_guard lock(FLock);
    return FAction;
  }
  bool GetDisableDebugger() override { return false; }
  void SetDisableDebugger(bool) override {}
  bool GetDisableVariables() override { return false; }
  void SetDisableVariables(bool) override {}
  void Lock() override {}
  void UnLock() override {}
  bool GetLocked() override { return false; }
  bool IsRunning() override { return FRunning; }
  void InterruptScript() override { Interrupted = true; }
  bool Evaluate(const std::string& scriptName) override
  {
    Platform::Variant result;
    if (!Run(scriptName, result))
      throw Exception("Error In Expression:" + scriptName + " has no handler");
    return result.AsBoolean();
  }
  bool ExecuteScript(const std::string& scriptName, Platform::Variant& result, const std::string&,
                     std::string& errorText) override
  {
    if (Run(scriptName, result))
      return true;
    errorText = "Script " + scriptName + " failed";
    return false;
  }

  bool EvaluateScript(const std::string& name, const std::string&, const std::string&) override
  {
    return Evaluate(name);
  }
  bool CheckScriptSyntax(const std::string&, int&, int&, std::string&) override { return true; }
  bool GetCanCache() override { return false; }
  std::string GetLanguage() override { return "JavaScript"; }
  void EngineReleased() override {}
  void EngineAllocated() override {}
  void AddItem(const std::string&, const std::shared_ptr<Platform::IDispatch>&, bool) override {}

  std::atomic<bool> Interrupted = false;

private:
  bool Run(const std::string& scriptName, Platform::Variant& result)
  {
    const IZBActionPtr action = GetAction();
    const IZBActionScriptPtr script = action ? action->GetScriptByName(scriptName) : nullptr;
    if (!script)
      throw Exception("Script : " + scriptName + ": not found in action");
    FRunning = true;
    struct TDone
    {
      std::atomic<bool>& Flag;
      ~TDone() { Flag = false; }
    } done{FRunning};
    return FScripts.Run(*script, result);
  }

  TFakeScriptEngine& FScripts;
  std::mutex FLock;
  IZBActionPtr FAction;
  std::atomic<bool> FRunning = false;
};

// A script engine provider over a fake engine, for the languages it is
// told; it counts what it hands out and takes back.
class TFakeScriptEngineProvider : public TWeakReferencedObject, public virtual IZBScriptEngineProvider
{
public:
  TFakeScriptEngine Scripts;
  std::set<std::string> Languages{"JavaScript"};

  IZBActionScriptEnginePtr GetScriptEngine(const std::string& language, bool) override
  {
    if (!Languages.count(language))
      throw Exception("No script engine registered for language : " + language);
    auto engine = std::make_shared<TFakeActionScriptEngine>(Scripts);
    std::lock_guard lock(FLock);
    FBusy.push_back(engine);
    return engine;
  }
  void ReleaseScriptEngine(const IZBActionScriptEnginePtr& engine, bool) override
  {
    std::lock_guard lock(FLock);
    std::erase(FBusy, engine);
    ++Released;
  }
  IZBActionScriptEnginePtr GetEngineForAction(const IZBActionPtr& action) override
  {
    std::lock_guard lock(FLock);
    for (const IZBActionScriptEnginePtr& engine : FBusy)
      if (engine->GetAction() == action)
        return engine;
    return nullptr;
  }
  void RegisterScriptEngine(const TZBScriptEngineClassPtr&) override {}
  TZBScriptEngineClassPtr GetScriptEngineClass(const std::string&) override { return nullptr; }
  void GetLanguages(Platform::TStringList&) override {}
  int BusyCount()
  {
    std::lock_guard lock(FLock);
    return static_cast<int>(FBusy.size());
  }

  int Released = 0;

  // Makes provider the one the service container answers (once registered
  // for the process, it answers whatever was installed last).
  static void Install(const std::shared_ptr<TFakeScriptEngineProvider>& provider)
  {
    static std::shared_ptr<TFakeScriptEngineProvider> current;
    static const bool registered = [] {
      TCoreIoCRegister::RegisterType<IZBScriptEngineProvider>([] { return IInterfacePtr(current); }, false);
      return true;
    }();
    (void)registered;
    current = provider;
  }

private:
  std::mutex FLock;
  std::vector<IZBActionScriptEnginePtr> FBusy;
};

} // namespace Kavlo::Testing
