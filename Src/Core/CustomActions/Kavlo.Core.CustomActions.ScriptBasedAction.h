#pragma once

#include "Core/CustomActions/Kavlo.Core.CustomActions.BaseUserAction.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

class IZBActionScriptEngine;

// Values given to a definition script's parameters by name; in-out
// parameters come back in it.
using TDefinitionScriptArgs = std::map<std::string, Platform::Variant>;

// Runs a package-defined action whose behaviour is written as event scripts
// of its definition, on engines of the definition's language: the standard,
// decision, execute-program and iterator base types.
//
// Lock order: FEngineLock guards the engine of the event script that runs
// now; a stop or terminate request interrupts that engine while it holds
// the lock (the engine's interrupt takes only its own locks), so the engine
// is not back in the pool meanwhile. A stop holds for the execution: a
// script that starts after it is interrupted as it starts (TScriptStopScope).
class TZBScriptBasedAction : public TZBBaseUserAction,
                             public virtual IStdIOCallback,
                             public virtual IActionRenameVariableReferences,
                             public virtual IZBScriptDebuggableAction
{
public:
  TZBScriptBasedAction();
  ~TZBScriptBasedAction() override;
  static const TClassMeta& ClassMeta();

  // IZBScriptDebuggableAction: the runner sets it from its debugging switch
  // before the action runs; the scripts of encrypted packages never stop.
  void SetScriptDebuggerEnable(bool value) override { FScriptDebuggerEnable = value; }
  void StopSignalled() override;
  void TerminateAction() override;

  // IActionRenameVariableReferences: runs the OnRenameVariables script,
  // when the definition has one, at design time.
  void RenameVariableReference(const Platform::TStringList& renamedVariables) override;

  // IStdIOCallback: output of a started program, on its reader threads.
  bool RequiresSync() override { return false; }
  void OnStdOutData(const std::shared_ptr<IProcess>& process, const std::string& text) override;
  void OnStdErrData(const std::shared_ptr<IProcess>& process, const std::string& text) override;

protected:
  void ActionDefLoaded(const IZBUserActionDefPtr& def) override;
  bool DoCustomExecute(const ICustomActionExecuteContextPtr& context) override;
  bool DoCustomValidate(const ICustomActionValidateContextPtr& context) override;
  void DoCustomLoaded(const ICustomActionDesignTimeContextPtr& context) override;
  void DoCustomPropertiesChanged(const ICustomActionDesignTimeContextPtr& context) override;
  bool IteratorBeforeFirstIteration(const ICustomActionExecuteContextPtr& context) override;
  Platform::Variant IteratorCurrentValue(const ICustomActionExecuteContextPtr& context) override;
  bool IteratorIsVariableCompulsory(const ICustomActionExecuteContextPtr& context) override;

private:
  // The definition's script of the event; raises "<event> Script not
  // found!" for a required one that is missing.
  IZBUserScriptDefPtr GetActionScriptDef(const std::string& eventName, bool required);
  // Runs the event's script; false when it is missing (and not required),
  // did not run, or failed. "Context" is given when the script declares it.
  bool ExecuteActionScript(const std::string& eventName, const IInterfacePtr& context, bool required,
                           Platform::Variant& result);
  bool ExecuteActionScript(const std::string& eventName, const IInterfacePtr& context, bool required,
                           Platform::Variant& result, TDefinitionScriptArgs& args);
  bool ExecuteAScript(const IZBUserScriptDefPtr& def, bool track, Platform::Variant& result,
                      const IInterfacePtr& context, TDefinitionScriptArgs& args);
  bool RunOnEngine(IZBActionScriptEngine& engine, const IZBUserScriptDefPtr& def, Platform::Variant& result,
                   const IInterfacePtr& context, TDefinitionScriptArgs& args);
  // Whether the event's script ran and answered true.
  bool ScriptAnswersTrue(const std::string& eventName, const IInterfacePtr& context, TDefinitionScriptArgs args = {});
  void RunOutputScript(const IZBUserScriptDefPtr& def, const std::string& text);
  void InterruptCurrentScript();

  // Execute program.
  bool DoCustomExecuteProcess(const ICustomActionExecuteContextPtr& context);
  bool PrepareProgram(const ICustomActionExecuteContextPtr& context, const IProcessPtr& process);
  // The program's exit code.
  std::uint32_t RunProgram(const ICustomActionExecuteContextPtr& context, IProcess& process);
  bool InterpretResult(const ICustomActionExecuteContextPtr& context, std::uint32_t exitCode);

  bool FLiveCapture = false;
  std::string FExePath;
  std::string FStartDir;
  Platform::TStringList FOutPut;
  // Kept while a program with live capture runs.
  IInterfacePtr FContext;
  IZBUserScriptDefPtr FStdOutScriptDef;
  IZBUserScriptDefPtr FStdErrScriptDef;
  std::string FScriptLanguage;
  std::string FActionCommonScript;
  std::string FGlobalCommonScript;
  bool FScriptDebuggerEnable = false;
  std::mutex FEngineLock;
  std::shared_ptr<IZBActionScriptEngine> FCurrentScriptEngine;
};

} // namespace Kavlo
