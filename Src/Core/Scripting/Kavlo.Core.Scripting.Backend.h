#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class IDispatch;
class Variant;
} // namespace Kavlo::Platform

// The contract between the script host and one script language's
// interpreter (a backend). Everything a language shares (unit inclusion,
// named items, procedure texts, parameters, errors, interrupts, pooling)
// lives in the host; a backend only compiles and runs text.
//
// A backend implements IScriptBackend:
//   AddNamedItem  publish an object under a name; with globalMembers, a bare
//                 name the script does not define is looked up through the
//                 object's GetIDsOfNames (first item added first) and used
//                 through its Invoke. Items may be added before Open (kept
//                 for it) or while open (visible at once); an item of a name
//                 already added replaces it.
//   RemoveNamedItem  forget one item; false when the backend cannot (the
//                 host then closes it to forget the item).
//   Open          compile the text and run its global code. Compile and run
//                 errors go to the site's ScriptError; Open answers false
//                 after one. It raises only when the backend itself fails.
//   Close         forget the text, the compiled code and every named item,
//                 running no script code (no finalizer or destructor of
//                 what the scripts left).
//   Reset         forget the text, the compiled code and what running it
//                 defined, keeping the interpreter and the named items for
//                 the next Open (a pooled engine's cheap way back to a
//                 clean state); false when the backend cannot (the host then
//                 closes it). Finalizers and destructors of what it drops
//                 run, watching InterruptRequested as a script does.
//   Call          run a procedure or function of the opened text by name
//                 (compared as the language compares names) with the
//                 arguments first to last; afterwards each argument holds
//                 the parameter's final value (in-out parameters). Answers
//                 false, calling nothing, when the text defines no such
//                 procedure; errors go to ScriptError.
//   Evaluate      the value of an expression in the opened text's context;
//                 errors go to ScriptError and leave result unchanged.
//   CheckSyntax   compile text without running it or disturbing the opened
//                 text; false after reporting the first error to ScriptError.
//
// And uses the site it is given:
//   ScriptError         every compile or run error: source (e.g. the
//                       language's "runtime error" or "compilation error"
//                       text), description, 1-based line, 0-based column.
//   InterruptRequested  polled often while code runs (each statement or
//                       loop iteration); once true, stop running and
//                       return at once from Open, Call or Evaluate. The host
//                       reports the interrupt.
//   Debugging           read at Open: whether a debugger listens. Only then
//                       does the backend watch lines (at no cost otherwise).
//   BreakPoints         lines (1-based) where the debugger wants to stop,
//                       read at Open; DebugBreak is called when execution
//                       reaches one of them or the language's debugger
//                       statement, and returns when execution may go on.
//
// A backend serves one host on one thread; only InterruptRequested changes
// under it from another thread.
namespace Kavlo {

// One error a backend reports.
struct TScriptError
{
  std::string Source;
  std::string Description;
  int Line = 0;   // 1-based; 0 when unknown
  int Column = 0; // 0-based; -1 when the language reports none
};

// What a backend calls back into.
class IScriptBackendSite
{
public:
  virtual ~IScriptBackendSite() = default;

  virtual void ScriptError(const TScriptError& error) = 0;
  virtual bool InterruptRequested() = 0;
  virtual bool Debugging() { return false; }
  virtual std::vector<int> BreakPoints() = 0;
  virtual void DebugBreak(int line) = 0;
};

// One language's interpreter, serving one host.
class IScriptBackend
{
public:
  virtual ~IScriptBackend() = default;

  virtual void AddNamedItem(const std::string& name, const std::shared_ptr<Platform::IDispatch>& object,
                            bool globalMembers) = 0;
  virtual bool Open(const std::string& text, IScriptBackendSite& site) = 0;
  virtual void Close() = 0;
  virtual bool Reset() { return false; }
  virtual bool RemoveNamedItem(const std::string& /*name*/) { return false; }
  virtual bool Call(const std::string& name, std::span<Platform::Variant> args, Platform::Variant& result) = 0;
  virtual void Evaluate(const std::string& expression, Platform::Variant& result) = 0;
  virtual bool CheckSyntax(const std::string& text, IScriptBackendSite& site) = 0;
};

using TScriptBackendFactory = std::function<std::unique_ptr<IScriptBackend>()>;

// The backends of the languages, by language name (compared without regard
// to ASCII case); registered at start-up, each language once.
class KAVLO_API TScriptBackends
{
public:
  // A later registration of a language replaces the earlier one.
  static void Register(const std::string& language, TScriptBackendFactory factory);
  static void Unregister(const std::string& language);
  // A new backend for the language; nullptr when none is registered.
  static std::unique_ptr<IScriptBackend> Create(const std::string& language);
};

} // namespace Kavlo
