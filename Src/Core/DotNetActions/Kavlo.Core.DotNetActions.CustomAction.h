#pragma once

#include "Core/CustomActions/Kavlo.Core.CustomActions.BaseUserAction.h"
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

class ICustomAction;
class ICustomActionDesignTime;
class ICustomExecuteAction;
class ICustomIteratorAction;
class TManagedActionObject;
struct TNativeResult;
using TManagedActionObjectPtr = std::shared_ptr<TManagedActionObject>;

// The runtime could not load the definition's assembly or create its object.
class EAssemblyLoadException : public Exception
{
public:
  using Exception::Exception;
};

// Runs a package-defined action whose code is a managed class: the
// definition names the assembly and the type. The action makes one object
// of the type on first need and keeps it across runs until the assembly
// cache unloads its domain or the definition is reloaded; each call goes
// through the interface of the definition's base type. Scripts call any
// public method of the object through InvokeAssemblyMethod.
//
// Threads: the run thread executes and validates, the host's thread runs
// the design-time events, a terminate request comes from another thread,
// output lines from the program's reader threads and the unload notice
// from the thread that unloads the domain.
//
// Lock order: the lock of the running .NET actions' count (this file's),
// then the cache's lock, then FObjectLock (guards FActionObject;
// never held while the cache or managed code is called). FCallLock guards
// the interfaces taken from the object and the context of the call that
// runs now; a terminate request or an output line takes counted
// references under it and calls out after letting go. FOutputLock
// serialises the output lines, and is held while a live line goes to the
// object so that the object hears one line at a time.
class TZBDotNetCustomAction : public TZBBaseUserAction,
                              public virtual IStdIOCallback,
                              public virtual IActionRenameVariableReferences,
                              public IAppDomainUnloadNotify
{
public:
  TZBDotNetCustomAction();
  ~TZBDotNetCustomAction() override;
  static const TClassMeta& ClassMeta();
  // Shows InvokeAssemblyMethod to scripts; needs the scripting service.
  static void RegisterScriptMethod();

  void TerminateAction() override;
  // An iterator that completed a step or the loop says how far it got.
  std::string GetStatusText() override;
  // Counted among the .NET actions that run: the cache's domain is not
  // unloaded under them.
  void StartAction(const IZBActionContextPtr& context) override;
  void EndAction(bool ActionResult) override;
  // The public instance method of the object's class by name, with the
  // parameter as its one argument.
  Platform::Variant InvokeAssemblyMethod(const std::string& MethodName, const Platform::Variant& Parameter);

  // IAppDomainUnloadNotify: runs the clean-up event and forgets the object.
  void NotifyUnloadPending() override;
  // IStdIOCallback: output lines of the started program.
  bool RequiresSync() override { return false; }
  void OnStdOutData(const std::shared_ptr<IProcess>& process, const std::string& text) override;
  void OnStdErrData(const std::shared_ptr<IProcess>& process, const std::string& text) override;
  // IActionRenameVariableReferences
  void RenameVariableReference(const Platform::TStringList& renamedVariables) override;

protected:
  void ActionDefLoaded(const IZBUserActionDefPtr& def) override;
  // Also unloads the cache's domain, so that every .NET action makes its
  // object again from the reloaded assembly; while any .NET action runs,
  // the last one to end unloads it.
  void Rebind() override;
  bool DoCustomExecute(const ICustomActionExecuteContextPtr& context) override;
  bool DoCustomValidate(const ICustomActionValidateContextPtr& context) override;
  void DoCustomLoaded(const ICustomActionDesignTimeContextPtr& context) override;
  void DoCustomPropertiesChanged(const ICustomActionDesignTimeContextPtr& context) override;
  void DoCustomCleanUp(const ICustomActionDesignTimeContextPtr& context) override;
  bool IteratorBeforeFirstIteration(const ICustomActionExecuteContextPtr& context) override;
  Platform::Variant IteratorCurrentValue(const ICustomActionExecuteContextPtr& context) override;
  bool IteratorIsVariableCompulsory(const ICustomActionExecuteContextPtr& context) override;
  bool RunsAfterInitialisationScript() override { return false; }

private:
  // Holds the interface and the context for one call, under FCallLock.
  class TCallScope;
  using TDesignTimeEvent = TNativeResult (ICustomActionDesignTime::*)(const ICustomActionDesignTimeContextPtr&);

  // The definition of the action's type; nullptr after the Error message
  // "Unable to find ActionDef for action type <ID>".
  IZBUserActionDefPtr FindDefinition();
  // The object, made when there is none; nullptr after the Error message
  // "Failed to load Assembly <name>". A runtime failure raises
  // EAssemblyLoadException.
  TManagedActionObjectPtr GetActionObject(const IZBUserActionDefPtr& def);
  TManagedActionObjectPtr CurrentObject();
  bool ExecuteStandard(const ICustomActionExecuteContextPtr& context, const TManagedActionObjectPtr& object);
  bool ExecuteProgram(const ICustomActionExecuteContextPtr& context, const TManagedActionObjectPtr& object,
                      const IZBUserActionDefPtr& def);
  bool RunProgram(const ICustomActionExecuteContextPtr& context, ICustomExecuteAction& program,
                  const IZBUserActionDefPtr& def);
  bool CallValidate(const ICustomActionValidateContextPtr& context, const TManagedActionObjectPtr& object,
                    TZBUserActionBaseType baseType);
  void CallDesignTimeEvent(const ICustomActionDesignTimeContextPtr& context, TDesignTimeEvent event,
                           const std::string& eventName);
  void ForwardOutput(const std::string& text, bool errorStream);
  void SetIteratorObject(std::shared_ptr<ICustomIteratorAction> iterator);
  // Raises when there is none (its domain went while the loop ran).
  std::shared_ptr<ICustomIteratorAction> IteratorObject();

  IAssemblyCachePtr FCache;
  std::mutex FObjectLock;
  TManagedActionObjectPtr FActionObject;
  std::mutex FCallLock;
  std::shared_ptr<ICustomAction> FStdAction;
  std::shared_ptr<ICustomExecuteAction> FExecAction;
  ICustomActionExecuteContextPtr FCustomActionContext;
  // The standard object's own answer whether it can be terminated now.
  bool FStdCanTerminate = false;
  // Taken for each execution of the loop; an unload notice drops it.
  std::shared_ptr<ICustomIteratorAction> FIteratorAction;
  std::mutex FOutputLock;
  Platform::TStringList FOutPut;
  std::atomic<bool> FLiveCapture = false;
};

} // namespace Kavlo
