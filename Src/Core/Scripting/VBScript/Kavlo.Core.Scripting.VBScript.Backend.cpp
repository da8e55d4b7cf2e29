#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Backend.h"

#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.LanguageClasses.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.InterruptWatch.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Objects.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "VBScript/Kavlo.VBScript.h"

#include <algorithm>
#include <memory>
#include <new>

namespace Kavlo {

namespace {

using Platform::Variant;
using VBScript::EScriptError;
using VBScript::EScriptInterrupted;
using VBScript::TEngine;

// One host's VBScript: an interpreter engine per opened text. Named items
// go straight into the engine, so items added before Open are kept for it
// and later ones are visible at once; Close starts a fresh engine (the old
// one runs no Class_Terminate), Reset empties the engine but keeps its
// items.
//
// The host's interrupt request reaches the engine through an interrupt
// watch that lives for each run.
class TVBScriptBackend : public IScriptBackend
{
public:
  void AddNamedItem(const std::string& name, const std::shared_ptr<Platform::IDispatch>& object,
                    bool globalMembers) override
  {
    FEngine->AddNamedItem(name, object, globalMembers);
  }

  bool Open(const std::string& text, IScriptBackendSite& site) override
  {
    FSite = &site;
    WatchLines(site);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
      return true;
    return Run([&] { FEngine->Execute(text); });
  }

  void Close() override
  {
    FEngine = NewEngine();
    FSite = nullptr;
  }

  bool Reset() override
  {
    // Class_Terminate of what the script left runs now, under the watch.
    if (FSite)
      Run([this] { FEngine->Reset(); });
    else
      FEngine->Reset();
    FEngine->SetLineHook({});
    FSite = nullptr;
    return true;
  }

  bool Call(const std::string& name, std::span<Variant> args, Variant& result) override
  {
    if (!FSite || !FEngine->HasProcedure(name))
      return false;
    Run([&] { result = FEngine->Call(name, args); });
    return true;
  }

  void Evaluate(const std::string& expression, Variant& result) override
  {
    if (!FSite)
      return;
    Run([&] { result = FEngine->Evaluate(expression); });
  }

  bool CheckSyntax(const std::string& text, IScriptBackendSite& site) override
  {
    const std::optional<VBScript::TSyntaxError> error = TEngine::CheckSyntax(text);
    if (!error)
      return true;
    site.ScriptError({VBScript::CompileErrorSource, error->Description, error->Line, error->Column});
    return false;
  }

private:
  // With a debugger listening, the text compiles with line checks that
  // break at the site's breakpoint lines and at Stop.
  void WatchLines(IScriptBackendSite& site)
  {
    if (!site.Debugging()) {
      FEngine->SetLineHook({});
      return;
    }
    FEngine->SetLineHook([&site, lines = site.BreakPoints()](int line, bool stop) {
      if (stop || std::ranges::find(lines, line) != lines.end())
        site.DebugBreak(line);
    });
  }

  // Runs script code while watching for the host's interrupt; an error
  // goes to the site. False after an error or an interrupt.
  template <class TRun>
  bool Run(TRun run)
  {
    IScriptBackendSite& site = *FSite;
    TEngine& engine = *FEngine;
    try {
      TInterruptWatch watch([&site] { return site.InterruptRequested(); }, [&engine] { engine.Interrupt(); });
      run();
      return true;
    } catch (const EScriptInterrupted&) {
      return false;
    } catch (const EScriptError& error) {
      site.ScriptError({error.Source(), error.Description(), error.Line(), std::max(error.Column(), 0)});
    } catch (const Exception& error) {
      site.ScriptError({VBScript::RuntimeErrorSource, error.Message(), 0, 0});
    } catch (const std::bad_alloc&) {
      // What the interpreter did not turn into its error 7 itself.
      site.ScriptError({VBScript::RuntimeErrorSource, VBScript::ErrorText(VBScript::reOutOfMemory), 0, 0});
    }
    return false;
  }

  static std::unique_ptr<TEngine> NewEngine()
  {
    auto engine = std::make_unique<TEngine>();
    engine->SetObjectFactory(VBScriptHostObjects());
    return engine;
  }

  std::unique_ptr<TEngine> FEngine = NewEngine();
  IScriptBackendSite* FSite = nullptr;
};

} // namespace

void RegisterVBScriptBackend()
{
  TScriptBackends::Register("VBScript", [] { return std::make_unique<TVBScriptBackend>(); });
}

void UnregisterVBScriptBackend()
{
  TScriptBackends::Unregister("VBScript");
  TInterruptWatch::EndIdleThread();
}

void RegisterVBScriptLanguage()
{
  RegisterVBScriptBackend();
  const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
  if (!provider)
    throw Exception("No script engine provider is registered");
  provider->RegisterScriptEngine(std::make_shared<TZBVBScriptEngineClass>());
}

} // namespace Kavlo
