/*
 * Makes the script languages and the built-in actions known to the engine in one straight run of
 * registration calls. GRegistered carries the state between the two public functions: a completed
 * run sets it, the reset clears it, and while it is set a further run does nothing. Core start-up
 * makes the run as one of its steps, and the matching shut-down step calls the reset, so that the
 * engine can be started again in the same process.
 */
#include "Core/Application/Kavlo.Core.Application.CoreActions.h"

#include "Core/Actions/FileSets/Kavlo.Core.Actions.FileSets.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitActionListAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitLoopAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ForLoopAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.GroupAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IfThenAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IncludeProjectAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ParallelActionGroupAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.RunActionListAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.SwitchCaseActions.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.TryExceptFinallyActions.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.WhileAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Comment.h"
#include "Core/Actions/Kavlo.Core.Actions.DelayAction.h"
#include "Core/Actions/Kavlo.Core.Actions.ExportLogAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Lists.h"
#include "Core/Actions/Kavlo.Core.Actions.PropertySets.h"
#include "Core/Actions/Kavlo.Core.Actions.SaveProjectAction.h"
#include "Core/Actions/Kavlo.Core.Actions.SetStatusAndProgressActions.h"
#include "Core/Actions/Kavlo.Core.Actions.Variables.h"
#include "Core/Actions/Kavlo.Core.Actions.WindowsCredentials.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.FileSetObject.h"
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Classes.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Functions.h"
#include "Core/Scripting/Kavlo.Core.Scripting.PowerShell.h"
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Engine.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Backend.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Objects.h"

#include <atomic>

namespace Kavlo {

namespace {

// True once a whole run has finished, not when one begins. It does not make a second caller wait
// for a run under way; during start-up InitCore's lock does that.
std::atomic<bool> GRegistered{false};

// The languages scripts are written in.
void RegisterScriptEngines()
{
  RegisterPythonScriptEngine();
  RegisterPowerShellScriptEngine();
  RegisterVBScriptLanguage();
  RegisterJavaScriptBackend();
  RegisterScriptHostObjects();
}

} // namespace

void RegisterCoreActions()
{
  if (GRegistered)
    return;
  RegisterScriptEngines();
  // Custom action runtimes register here.
  TCommentAction::RegisterAction();
  TGroupAction::RegisterAction();
  RegisterParallelGroupAction();
  TWhileAction::RegisterAction();
  TExitLoopAction::RegisterAction();
  TIncludeProjectAction::RegisterActions();
  TRunActionListAction::RegisterActions();
  RegisterExitActionListActions();
  TExportLogAction::RegisterAction();
  RegisterTryExceptFinallyActions();
  RegisterIfThenActions();
  RegisterSwitchCaseActions();
  TZBDelayAction::RegisterAction();
  // Shut-down undoes this one separately, through ResetScriptFunctionsRegistration; clearing
  // GRegistered alone does not.
  RegisterScriptFunctions();
  TAppendToVariableAction::RegisterAction();
  TSetVariableAction::RegisterAction();
  RegisterPropertySetActions();
  TZBForLoop::RegisterAction();
  TZBIfVariableDefined::RegisterAction();
  TZBResetVariableAction::RegisterAction();
  TZBDefineVariableAction::RegisterAction();
  TZBSaveProjectAction::RegisterAction();
  RegisterFileSetActions();
  TZBFileSetObject::RegisterScriptFunctions();
  RegisterSetStatusAndProgressActions();
  RegisterListActions();
  TWindowsCredentialReadAction::RegisterAction();
  TWindowsCredentialWriteAction::RegisterAction();
  TWindowsCredentialDeleteAction::RegisterAction();
  RegisterWrappers();
  // Set last, so that an exception from a call above leaves it clear. Set at the top, a failure in
  // RegisterListActions would leave the credential actions out, because the next call would return
  // at the check.
  GRegistered = true;
}

// Clears the flag and takes nothing out of a registry. The script functions and the VBScript and
// JavaScript backends have undo calls of their own, which the shut-down step makes right after
// this one.
void ResetCoreActionsRegistration()
{
  GRegistered = false;
}

} // namespace Kavlo
