#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Provider.h"
#include "Support/FakeScriptEngine.h"
#include "Support/Registrations.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Kavlo::Testing {

class TFakeScriptEngineProvider;

// One engine of the fake languages: scripts run the handlers of the
// installed fake's engine. A script without a handler fails to run; a
// condition without one raises.
class TFakeActionScriptEngine : public TWeakReferencedObject, public virtual IZBActionScriptEngine
{
public:
  TFakeActionScriptEngine(std::shared_ptr<TFakeScriptEngineProvider> owner, std::string language)
    : FOwner(std::move(owner)), FLanguage(std::move(language))
  {}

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
  bool EvaluateScript(const std::string& name, const std::string&, const std::string&) override
  {
    return Evaluate(name);
  }
  bool ExecuteScript(const std::string& scriptName, Platform::Variant& result, const std::string&,
                     std::string& errorText) override
  {
    if (Run(scriptName, result))
      return true;
    errorText = "Script " + scriptName + " failed";
    return false;
  }
  bool CheckScriptSyntax(const std::string&, int&, int&, std::string&) override { return true; }
  bool GetCanCache() override { return false; }
  std::string GetLanguage() override { return FLanguage; }
  void EngineReleased() override;
  void EngineAllocated() override;
  void AddItem(const std::string&, const std::shared_ptr<Platform::IDispatch>&, bool) override {}

  std::atomic<bool> Interrupted = false;

private:
  bool Run(const std::string& scriptName, Platform::Variant& result);

  const std::shared_ptr<TFakeScriptEngineProvider> FOwner;
  const std::string FLanguage;
  std::mutex FLock;
  IZBActionPtr FAction;
  std::atomic<bool> FRunning = false;
};

// The fake script engines of a test: the process's script engine provider
// hands out engines of the fake's languages, which run the fake's handlers;
// the fake counts what was handed out and taken back.
class TFakeScriptEngineProvider : public TWeakReferencedObject
{
public:
  TFakeScriptEngine Scripts;
  std::set<std::string> Languages{"JavaScript"};
  std::atomic<int> Released = 0;

  int BusyCount() { return FBusy; }

  // Makes provider the fake whose engines the process's provider hands out
  // (nullptr: none, and the languages' own classes back in place, so that
  // later tests of the process run real scripts); registers the provider
  // with the process on first use.
  static void Install(const std::shared_ptr<TFakeScriptEngineProvider>& provider)
  {
    RegisterUnlessRegistered<IZBScriptEngineProvider>([] { TZBScriptEngineProvider::RegisterTypes(); });
    {
      std::lock_guard lock(CurrentLock());
      Current() = provider;
    }
    PutBackReplacedClasses();
    if (provider)
      for (const std::string& language : provider->Languages)
        Replace(language);
  }

private:
  // A language's class the fake took the place of (null: there was none).
  struct TReplaced
  {
    std::string Language;
    TZBScriptEngineClassPtr Own;
  };

  static std::vector<TReplaced>& ReplacedClasses()
  {
    static std::vector<TReplaced> replaced;
    return replaced;
  }

  static void Unregister(const std::string& language)
  {
    if (auto engines = std::dynamic_pointer_cast<TZBScriptEngineProvider>(TCoreScripting::Provider()))
      engines->UnregisterScriptEngine(language);
  }

  static void Replace(const std::string& language)
  {
    ReplacedClasses().push_back({language, TCoreScripting::Provider()->GetScriptEngineClass(language)});
    Unregister(language);
    TCoreScripting::Provider()->RegisterScriptEngine(std::make_shared<TEngineClass>(language));
  }

  static void PutBackReplacedClasses()
  {
    for (const TReplaced& replaced : ReplacedClasses()) {
      Unregister(replaced.Language);
      if (replaced.Own)
        TCoreScripting::Provider()->RegisterScriptEngine(replaced.Own);
    }
    ReplacedClasses().clear();
  }

  friend class TFakeActionScriptEngine;

  // A fake language: its engines serve the installed fake; none while no
  // fake is installed or the fake does not serve the language.
  class TEngineClass : public TZBScriptEngineClass
  {
  public:
    explicit TEngineClass(std::string language) : FLanguage(std::move(language)) {}

    std::string EngineLanguage() const override { return FLanguage; }
    bool CanBeCached() const override { return false; }
    std::string GetScriptFooter() const override { return {}; }
    std::string GetScriptFunctionFooter() const override { return {}; }
    std::string GetScriptHeader(const std::string&, const IZBActionScriptParamsPtr&, bool) const override { return {}; }
    std::string GetActionDefScriptProcHeader(const std::string&, const std::string&,
                                             const Platform::TStringList&) const override
    {
      return {};
    }
    std::string GetActionDefScriptFunctionHeader(const std::string&, const std::string&,
                                                 const Platform::TStringList&) const override
    {
      return {};
    }
    std::string GetCommentToken() const override { return "//"; }
    IZBActionScriptEnginePtr Create() const override
    {
      std::shared_ptr<TFakeScriptEngineProvider> current;
      {
        std::lock_guard lock(CurrentLock());
        current = Current();
      }
      if (!current || !current->Languages.count(FLanguage))
        return nullptr;
      return std::make_shared<TFakeActionScriptEngine>(current, FLanguage);
    }

  private:
    std::string FLanguage;
  };

  static std::mutex& CurrentLock()
  {
    static std::mutex lock;
    return lock;
  }
  static std::shared_ptr<TFakeScriptEngineProvider>& Current()
  {
    static std::shared_ptr<TFakeScriptEngineProvider> current;
    return current;
  }

  std::atomic<int> FBusy = 0;
};

inline void TFakeActionScriptEngine::EngineReleased()
{
  --FOwner->FBusy;
  ++FOwner->Released;
}

inline void TFakeActionScriptEngine::EngineAllocated()
{
  ++FOwner->FBusy;
}

inline bool TFakeActionScriptEngine::Run(const std::string& scriptName, Platform::Variant& result)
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
  return FOwner->Scripts.Run(*script, result);
}

} // namespace Kavlo::Testing
