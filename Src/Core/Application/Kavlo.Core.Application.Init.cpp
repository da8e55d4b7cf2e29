#include "Core/Application/Kavlo.Core.Application.Init.h"

#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.Runtimes.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.Services.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.StandIns.h"
#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.Types.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IncludeProjectAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.BreakPoint.h"
#include "Core/Actions/Kavlo.Core.Actions.OutputMonitor.h"
#include "Core/Actions/Kavlo.Core.Actions.Root.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Application/Kavlo.Core.Application.CoreActions.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.h"
#include "Core/Kavlo.Core.AntiRecursionStack.h"
#include "Core/Logging/Kavlo.Core.Logging.InstanceLog.h"
#include "Core/Options/Kavlo.Core.Options.Crypto.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Root.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Packages/Kavlo.Core.Packages.LoaderService.h"
#include "Core/Process/Kavlo.Core.Process.Impl.h"
#include "Core/Project/Kavlo.Core.Project.Descriptor.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Project/Kavlo.Core.Project.Validation.ErrorList.h"
#include "Core/Project/Kavlo.Core.Project.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.FileSetObject.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Filters.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Patterns.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Lists.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Design.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Registry.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.XMLObject.Interfaces.h"
#include "Core/Scripting/Kavlo.Core.Scripting.ActionItems.h"
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Classes.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.RTTI.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Helper.h"
#include "Core/Scripting/Kavlo.Core.Scripting.PowerShell.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Provider.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Service.h"
#include "Core/Scripting/Kavlo.Core.Scripting.VariablesObject.h"
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Engine.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Backend.h"
#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"
#include "Core/Stepping/Kavlo.Core.Stepping.NestedRunService.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaceManager.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"

namespace Kavlo {

namespace {

bool& Initialised()
{
  static bool initialised = false;
  return initialised;
}

} // namespace

void InitCore()
{
  if (Initialised())
    return;
  // What the modules install and register before anything runs: the
  // built-in keys, the expander of variables, the copier that clones
  // actions, the root objects of the reference language, the classes the
  // serializer reads and the services the others find.
  ReloadBuiltInKeys();
  TExpressionExpander::InstallIntoVariableNamespaces();
  TZBAction::SetObjectCopier(CopyKVXMLObject);
  TRootDescriptorFactory::SetRuntimeMembersProvider(RegisterProjectRootMembers);
  RegisterBaseAction();
  TRootAction::RegisterTypes();
  TBuildScript::RegisterTypes();
  TZBListObject::RegisterTypes();
  RegisterOptionsService();
  TGlobalVariablesNamespaceManager::RegisterTypes();
  TNestedRunService::RegisterTypes();
  TZBApplication::RegisterTypes();
  RegisterClassInfoCache();
  TCoreScriptingService::RegisterTypes();
  RegisterWrappers();
  TZBVariablesScriptObject::RegisterTypes();
  TZBFileSetObject::RegisterTypes();
  TZBFileSetList::RegisterTypes();
  TZBFileSetDesignServices::RegisterTypes();
  TZBPropertySetList::RegisterTypes();
  TZBFileSetPatternList::RegisterTypes();
  RegisterXMLObjectServices();
  TProjectParameterCollection::RegisterTypes();
  RegisterInstanceLogServices();
  // Then the registrations of start-up, in order.
  TZBProcess::RegisterTypes();
  TCoreActionService::RegisterTypes();
  TCorePackageLoaderService::RegisterTypes();
  TVariable::RegisterTypes();
  TTargetParamValueList::RegisterTypes();
  TVariableNamespace::RegisterTypes();
  TZBScriptEngineProvider::RegisterTypes();
  TZBScriptEngineHelper::RegisterTypes();
  TZBScriptEngineProvider::InstallBreakPointConditionEvaluator();
  RegisterScriptActionItems();
  RegisterPythonScriptEngine();
  RegisterPowerShellScriptEngine();
  RegisterVBScriptLanguage();
  TZBAntiRecursionStack::RegisterTypes();
  TZBFileSetFilterList::RegisterTypes();
  TZBPropertySetTypeRegistry::RegisterTypes();
  TPropertySetDesignService::RegisterTypes();
  TTarget::RegisterTypes();
  TZBProject::RegisterTypes();
  TCustomActionTypes::RegisterTypes();
  TUserActionStandIns::Install();
  RegisterCustomActionServices();
  InitCustomActionServices();
  TZBActionOutputMonitor::RegisterTypes();
  TActionBreakPointList::RegisterTypes();
  TZBActionValidateErrorList::RegisterTypes();
  RegisterXMLObjectTypes();
  TZBFileSetFilterList::RegisterFilterTypes();
  TZBFileSetFilterList::RegisterScriptFunctions();
  TZBFileSetPatternList::RegisterScriptFunctions();
  RegisterCoreActions();
  RegisterJavaScriptBackend();
  TZBFileSetObject::RegisterScriptFunctions();
  TZBPropertySetTypeRegistry::RegisterPropertySetTypes();
  RegisterPontivarContext();
  Initialised() = true;
}

void ShutDownCore()
{
  if (!Initialised())
    return;
  TDispatchWrapperData::Cleanup();
  ShutDownOptionsService();
}

} // namespace Kavlo
