#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class IDispatch;
class TStringList;
class Variant;
} // namespace Kavlo::Platform

// The script engines that run actions' scripts, the classes they are made
// from, and the provider that hands them out by language name and pools
// them. Declared here so that the run engine can call scripts; the script
// hosting layer implements them.
namespace Kavlo {

class IZBAction;
class IZBActionScriptParams;
using IZBActionPtr = std::shared_ptr<IZBAction>;
using IZBActionScriptParamsPtr = std::shared_ptr<IZBActionScriptParams>;

// One script engine, serving one action's scripts while it is handed out.
class IZBActionScriptEngine : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3BD00957-9471-4806-AFBB-B8F2B16CE4D2}");

  // True keeps the script debugger away from this engine's scripts.
  virtual bool GetDisableDebugger() = 0;
  virtual void SetDisableDebugger(bool value) = 0;
  // True keeps the run's variables from scripts' bare names.
  virtual bool GetDisableVariables() = 0;
  virtual void SetDisableVariables(bool value) = 0;
  // A flag only; nothing waits on it.
  virtual void Lock() = 0;
  virtual void UnLock() = 0;
  virtual bool GetLocked() = 0;
  // The action whose scripts and variables the engine serves; empty detaches.
  virtual void SetAction(const IZBActionPtr& action) = 0;
  virtual IZBActionPtr GetAction() = 0;
  // A script is executing now; callable from any thread.
  virtual bool IsRunning() = 0;
  // The Boolean value of the action's script of that name as an expression;
  // raises for a missing script or a script error.
  virtual bool Evaluate(const std::string& scriptName) = 0;
  // The Boolean value of the text as an expression of the language; name
  // only labels the evaluation. Raises on a script error.
  virtual bool EvaluateScript(const std::string& name, const std::string& scriptText, const std::string& language) = 0;
  // Runs the action's script of that name with the global code after it;
  // false with errorText on a script error. In-out parameters are written
  // back.
  virtual bool ExecuteScript(const std::string& scriptName, Platform::Variant& result, const std::string& globalCode,
                             std::string& errorText) = 0;
  // Compiles the text in the engine's language without running it; false
  // with the error's line (1-based), character (0-based) and message.
  virtual bool CheckScriptSyntax(const std::string& scriptText, int& errLine, int& errChar,
                                 std::string& errMessage) = 0;
  virtual bool GetCanCache() = 0;
  virtual std::string GetLanguage() = 0;
  // Asks a running script to stop; callable from any thread.
  virtual void InterruptScript() = 0;
  // The provider took the engine back, and handed it out.
  virtual void EngineReleased() = 0;
  virtual void EngineAllocated() = 0;
  // Publishes an object to scripts under the name; global makes its members
  // bare names.
  virtual void AddItem(const std::string& name, const std::shared_ptr<Platform::IDispatch>& disp, bool isGlobal) = 0;
};

using IZBActionScriptEnginePtr = std::shared_ptr<IZBActionScriptEngine>;

// What an engine type says of itself without an instance: its language, the
// texts that make procedures of the language, and how to make an engine.
class TZBScriptEngineClass
{
public:
  virtual ~TZBScriptEngineClass() = default;

  virtual std::string EngineLanguage() const = 0;
  // Whether idle engines of the class may be pooled.
  virtual bool CanBeCached() const = 0;
  // The texts that close a procedure and a function.
  virtual std::string GetScriptFooter() const = 0;
  virtual std::string GetScriptFunctionFooter() const = 0;
  // The first line of a procedure taking an action script's parameters;
  // markInOutParams asks to mark the in-out ones where the language does.
  virtual std::string GetScriptHeader(const std::string& procName, const IZBActionScriptParamsPtr& params,
                                      bool markInOutParams) const = 0;
  // The first line of a definition script's procedure or function named
  // methodPrefix + procName; params are lines "name" or "name=value".
  virtual std::string GetActionDefScriptProcHeader(const std::string& procName, const std::string& methodPrefix,
                                                   const Platform::TStringList& params) const = 0;
  virtual std::string GetActionDefScriptFunctionHeader(const std::string& procName, const std::string& methodPrefix,
                                                       const Platform::TStringList& params) const = 0;
  virtual std::string GetCommentToken() const = 0;
  // A new engine of the class; nullptr when it cannot serve as one.
  virtual IZBActionScriptEnginePtr Create() const = 0;
  // Whether engines of the class can run scripts in this process: true for
  // languages the engine interprets itself.
  virtual bool IsInstalled() const { return true; }
};

using TZBScriptEngineClassPtr = std::shared_ptr<const TZBScriptEngineClass>;

// Hands out engines by language name and takes them back.
class IZBScriptEngineProvider : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{41E74453-119E-43C1-94DB-4660CC5008C8}");

  // A pooled idle engine of the language (unless noCache) or a new one.
  // Raises when no engine class is registered for the language or no engine
  // could be made.
  virtual IZBActionScriptEnginePtr GetScriptEngine(const std::string& language, bool noCache) = 0;
  // Takes back an engine it handed out, reset; pools it when asked and room
  // is left.
  virtual void ReleaseScriptEngine(const IZBActionScriptEnginePtr& engine, bool returnToPool) = 0;
  // The first handed-out engine serving that very action; empty when none.
  virtual IZBActionScriptEnginePtr GetEngineForAction(const IZBActionPtr& action) = 0;
  // The first registration of a language wins.
  virtual void RegisterScriptEngine(const TZBScriptEngineClassPtr& engineClass) = 0;
  // nullptr when no class serves the language.
  virtual TZBScriptEngineClassPtr GetScriptEngineClass(const std::string& language) = 0;
  // Appends the languages in registration order, in their own letter case.
  virtual void GetLanguages(Platform::TStringList& strings) = 0;
};

using IZBScriptEngineProviderPtr = std::shared_ptr<IZBScriptEngineProvider>;

// The procedure texts of the registered languages, for editors.
class IZBScriptEngineHelper : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{6C2286E8-C424-476B-A7DF-FC21CCA84DD7}");

  // Empty texts for a language no class serves.
  virtual std::string GetScriptFooter(const std::string& language) = 0;
  virtual std::string GetScriptHeader(const std::string& language, const std::string& procName,
                                      const IZBActionScriptParamsPtr& params, bool markInOutParams) = 0;
};

using IZBScriptEngineHelperPtr = std::shared_ptr<IZBScriptEngineHelper>;

// The stop requests that reach the scripts started on the calling thread:
// a script that starts while one of them is set stops at once, as
// interrupted. A caller sets its flag before it interrupts the engine that
// runs, and an engine marks itself running before it asks StopRequested,
// so a stop that comes just before a script starts is never lost. Scopes
// nest; each thread has its own; the flags outlive their scopes. Another
// thread may ask a scope (Requested) while the scope lives.
class TScriptStopScope
{
public:
  explicit TScriptStopScope(const std::atomic<bool>& stopRequested);
  ~TScriptStopScope();
  TScriptStopScope(const TScriptStopScope&) = delete;
  TScriptStopScope& operator=(const TScriptStopScope&) = delete;

  // Whether a scope of the calling thread holds a set flag.
  static bool StopRequested();
  // The innermost scope of the calling thread; nullptr outside any.
  static const TScriptStopScope* Current();
  // Whether this scope or one it nests in holds a set flag.
  bool Requested() const;

private:
  const std::atomic<bool>& FStopRequested;
  const TScriptStopScope* const FOuter;
};

namespace TCoreScripting {
// The process-wide provider and helper from the service container; empty
// while none is registered.
IZBScriptEngineProviderPtr Provider();
IZBScriptEngineHelperPtr Helper();
} // namespace TCoreScripting

} // namespace Kavlo
