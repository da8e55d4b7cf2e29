#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Debugging.h"
#include "Core/Scripting/Kavlo.Core.Scripting.NamedItems.h"
#include "Core/Scripting/Kavlo.Core.Scripting.UseUnits.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Kavlo {

class TScriptEventBinding;
class TScriptStopScope;

// What a host asks of its owner: errors, bare names and breakpoints.
class IScriptHostOwner : public IScriptUserVariables
{
public:
  // Every error the backend reports, with the 1-based line and the 0-based
  // column; handled is for the owner to set.
  virtual void ScriptError(const TScriptError& error, bool& handled) = 0;
  // The breakpoint lines of the script being run.
  virtual std::vector<int> GetBreakPoints() = 0;
  // Where the user sees a line of the script text (line and script name
  // filled in; by default the line as it is).
  virtual TScriptBreak BreakLocation(int line) { return {{}, line, {}}; }
};

// Hosts one script language's backend for one owner: keeps the script text
// and language, appends the units the text names, publishes the named items
// every script sees, opens the backend on demand, calls procedures by name,
// evaluates expressions, checks syntax, passes errors and bare names to the
// owner, and stops a running script on request.
//
// Closed (no backend; items are only recorded) -> open (backend made, items
// added, text compiled and its global code run) -> closed again by
// SetActive(false), Reset, a change of the language or destruction. Every
// close forgets the item records. A change of the text, and Recycle, reset
// a backend that can reset instead of closing it: it keeps its interpreter
// and items, and opens the next text on them. What a script leaves behind
// (finalizers, destructors) runs while the host runs it or resets after
// it, and stops at InterruptScript and at a stop of the thread's stop
// scope as the script does; closing runs none of it.
//
// One thread uses a host at a time; InterruptScript and IsRunning may be
// called from any thread. Only the owning thread closes the backend.
class KAVLO_API TScriptHost : private IScriptBackendSite, private IScriptUserVariables
{
public:
  explicit TScriptHost(IScriptHostOwner* owner);
  ~TScriptHost() override;
  TScriptHost(const TScriptHost&) = delete;
  TScriptHost& operator=(const TScriptHost&) = delete;

  const std::string& GetLanguage() const { return FLanguage; }
  // A change closes the host.
  void SetLanguage(const std::string& language);
  const std::string& GetScriptText() const { return FScript; }
  // A text that differs from the current one closes the host.
  void SetScriptText(const std::string& text);
  // Folders where relative unit names are looked for, in order.
  void SetUnitFolders(std::vector<std::string> folders);
  // Where the units the text names were appended, once it was opened.
  const std::vector<TUnitLines>& GetUnitLines() const { return FUnitLines; }

  // Adding an item again with the same object and scope changes nothing.
  void AddItem(const std::string& name, const std::shared_ptr<Platform::IDispatch>& disp, bool isGlobal);
  // Adds the object's script object (made by the scripting service's
  // wrappers: a registered wrapper class's, or the object's declared
  // members) as an item whose members need the name as prefix. Raises for
  // a null object.
  void AddObjectToScript(const IInterfacePtr& instance, const std::string& name);
  // Forgets the item; a backend that cannot forget one keeps it until it
  // closes.
  void RemoveItem(const std::string& name);
  bool HasItem(const std::string& name) const;
  // Changes whenever the host forgets items it was given (at every close):
  // items given at one epoch need not be given again within it.
  unsigned ItemsEpoch() const { return FItemsEpoch; }

  bool GetActive() const { return FBackend && FOpened; }
  // Opening raises "Unabled to load file : " for a missing unit and
  // "Can't create <language> script engine" for a language no backend
  // serves; the host then stays closed.
  void SetActive(bool value);
  // Forgets items and bare names, closes and empties the text.
  void Reset();
  // Readies the host for the next user of a pooled engine: forgets bare
  // names and the text, like Reset, but keeps the items and a backend that
  // can reset.
  void Recycle();

  // Calls the procedure with the arguments first to last (opening first);
  // arguments hold the parameters' final values afterwards. A name the text
  // does not define calls nothing and leaves result as it is. Raises
  // "Script execution interrupted." after an interrupt, and at once while
  // the thread's stop scope asks to stop (TScriptStopScope).
  void CallProcedure(const std::string& name, std::span<Platform::Variant> args, Platform::Variant& result);
  // Opens the host, which runs the text's global code, when it is not open;
  // raises like CallProcedure.
  void Run();
  // The expression's value (Null when the backend gives none), opening first.
  Platform::Variant Evaluate(const std::string& expression);
  // Compiles text without running it; on failure the error's 1-based line,
  // 0-based column and message.
  bool CheckSyntax(const std::string& text, int& line, int& column, std::string& message);

  // Stops a running procedure, opening, evaluation or reset after a
  // script; does nothing when none runs.
  void InterruptScript();
  bool IsRunning() const { return FRunning; }
  // An error was reported or an exception left the last call or opening.
  bool GetRunFailed() const { return FRunFailed; }

  bool GetDisableDebugger() const { return FDisableDebugger; }
  void SetDisableDebugger(bool value) { FDisableDebugger = value; }

  // Binds the procedure to an event the instance's class declares; the
  // binding is live while the host is open: at once on an open host, else
  // from the next opening on. Raises for an event the class does not
  // declare and for an event type without a registered binding
  // (TScriptEventWrappers); nothing is bound then.
  void CreateEvent(const IInterfacePtr& instance, const std::string& eventName, const std::string& scriptMethodName,
                   bool callExisting);
  // Unhooks and drops the bindings of that event of the instance (the
  // event's name in any letter case); others stay.
  void RemoveEvent(const IInterfacePtr& instance, const std::string& eventName);
  // Unhooks every binding; the bindings stay and hook again at the next
  // opening or HookEvents.
  void RemoveAllEvents();
  // Hooks every binding not hooked yet, in creation order (opening does
  // this); an event that fires on a closed host opens it.
  void HookEvents();
  // Unhooks every binding, latest hooked first (closing and destruction do
  // this).
  void UnHookEvents();

private:
  struct TItem
  {
    std::shared_ptr<Platform::IDispatch> Disp;
    bool Global = false;
    bool Added = false;
  };

  void Open();
  void Close();
  // Opens the host and makes the call as one run: clears the last run's
  // failure, marks the host running and raises "Script execution
  // interrupted." when it was interrupted.
  void RunGuarded(const std::function<void()>& call);
  // Drops the opened text: resets the backend, or closes it when it cannot.
  void Retire();
  // Raises "Script execution interrupted." for an interrupt or a stop of
  // the thread's stop scope, and forgets the interrupt.
  void ThrowIfInterrupted();
  const std::string& ProcessedText();
  void AddNamedItemsToScript();
  // The constants as registered now, and the classes and global objects
  // registered since the items were last added.
  void AddRegisteredItems();
  void AddToBackend(const std::string& name, TItem& item);
  // Hooks the binding when it is not hooked, noting the order.
  void Hook(TScriptEventBinding& binding);

  // IScriptBackendSite
  void ScriptError(const TScriptError& error) override;
  bool InterruptRequested() override;
  bool Debugging() override;
  std::vector<int> BreakPoints() override;
  void DebugBreak(int line) override;
  // IScriptUserVariables: records the names handed out.
  int GetUserVarID(const std::string& name) override;
  Platform::Variant GetUserVar(int id) override;
  Platform::HRESULT SetUserVar(int id, const Platform::Variant& value) override;

  IScriptHostOwner* FOwner;
  std::string FLanguage = "JavaScript";
  std::string FScript;
  std::string FTheScript;
  bool FUsesProcessed = false;
  std::vector<TUnitLines> FUnitLines; // of FTheScript
  std::vector<std::string> FUnitFolders;
  std::unique_ptr<IScriptBackend> FBackend;
  bool FOpened = false;                              // the backend holds the text, compiled and run
  std::vector<std::pair<std::string, TItem>> FItems; // in the order recorded
  unsigned FItemsEpoch = 1;
  std::uint64_t FConstantsGeneration = 0; // of the constants the items hold
  std::map<int, std::string> FUserVars;
  std::vector<std::unique_ptr<TScriptEventBinding>> FEvents; // in creation order
  // The hooked ones of FEvents, in the order they were hooked: a binding
  // hooked over another of the same event kept that one's handler, so
  // they are unhooked latest first.
  std::vector<TScriptEventBinding*> FHooked;
  std::atomic<bool> FRunning = false;
  std::atomic<bool> FInterrupted = false;
  // The stop scope of the thread that runs the backend, while it runs.
  std::atomic<const TScriptStopScope*> FStopScope = nullptr;
  bool FRunFailed = false;
  bool FDisableDebugger = false;
  bool FOpenedWatched = false; // a debugger listened when the backend opened
  TScriptError FLastError;
};

} // namespace Kavlo
