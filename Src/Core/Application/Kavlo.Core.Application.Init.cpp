#include "Core/Application/Kavlo.Core.Application.Init.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IncludeProjectAction.h"
#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Runtimes.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.StandIns.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Types.h"
#ifdef KAVLO_WITH_MONO
#include "Core/DotNet/Kavlo.Core.DotNet.CLROptions.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.Registration.h"
#endif
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.BreakPoint.h"
#include "Core/Actions/Kavlo.Core.Actions.Metrics.Interfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.OutputMonitor.h"
#include "Core/Actions/Kavlo.Core.Actions.Root.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Application/Kavlo.Core.Application.CoreActions.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.DesignUtils.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PropertyEditors.h"
#include "Core/Kavlo.Core.AntiRecursionStack.h"
#include "Core/Kavlo.Core.InstanceLog.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Kavlo.Core.LogExport.h"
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
#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Data.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.RTTI.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Engine.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Functions.h"
#include "Core/Scripting/Kavlo.Core.Scripting.GlobalFunctions.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Helper.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"
#include "Core/Scripting/Kavlo.Core.Scripting.OptionsAPI.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Provider.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Service.h"
#include "Core/Scripting/Kavlo.Core.Scripting.VariablesObject.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Backend.h"
#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.Internal.h"
#include "Core/Stepping/Kavlo.Core.Stepping.NestedRunService.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaceManager.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Platform/Kavlo.Platform.StandardStreams.h"

#include <cstddef>
#include <iterator>
#include <mutex>

namespace Kavlo {

namespace {

// One step of start-up, and what undoes at shut-down the part of it that
// releasing the service container does not (nothing for most steps). An
// undo may run when its step did not, or ran only in part.
struct TStartUpStep
{
  void (*Start)();
  void (*ShutDown)() = nullptr;
};

// The text-file reader scripts make with CreateFileReader.
std::shared_ptr<Platform::IDispatch> NewFileReaderScriptObject()
{
  return TDispatchWrapperRegistry::GetDispatchWrapper(CoFileReaderImpl::Create());
}

// The scripts' file and folder dialogs are the designer's pickers, over the
// dialogs the host installed; empty text when it has none or the person
// cancels.
std::string BrowseForFileWithPicker(const std::string& initialFile, const std::string& filter, const std::string& title,
                                    const std::string& defaultExt)
{
  std::string chosen;
  return TUIFunctions::BrowseForFile(nullptr, initialFile, chosen, filter, title, defaultExt) ? chosen : std::string();
}

std::string BrowseForDirectoryWithPicker(const std::string& currentDir, const std::string& title)
{
  std::string chosen;
  return TUIFunctions::BrowseForDirectory(nullptr, currentDir, chosen, title) ? chosen : std::string();
}

// Object and string-list properties show no text in the designer.
void RegisterClassPropertyEditors()
{
  for (const char* propertyType : ClassPropertyTypes)
    ActionService()->RegisterPropertyEditor(propertyType, nullptr, "", "TMyClassProperty");
}

// The steps in start-up order; shut-down undoes them in reverse.
const TStartUpStep StartUpSteps[] = {
  // A closed output of the host's stays closed: no file a run opens takes
  // its place.
  {[] { Platform::KeepStandardStreamsOpen(); }},
  // What the modules build before anything runs: the hooks through which
  // lower layers reach higher ones, then the module registrations.
  {ReloadBuiltInKeys, [] { TCryptoUtils::SetBuiltInKeySource(nullptr); }},
  {TExpressionExpander::InstallIntoVariableNamespaces, [] { TVariableNamespace::SetExpressionExpander(nullptr); }},
  {[] { TZBAction::SetObjectCopier(CopyKVXMLObject); }, [] { TZBAction::SetObjectCopier(nullptr); }},
  {[] { SetOptionPictureLookup(TActionImageResources::Find); }, [] { SetOptionPictureLookup(nullptr); }},
  {[] { TRootDescriptorFactory::SetRuntimeMembersProvider(RegisterProjectRootMembers); },
   [] { TRootDescriptorFactory::SetRuntimeMembersProvider(nullptr); }},
  {RegisterClassInfoCache},
  {TCoreScriptingService::RegisterTypes},
  {TZBFileSetObject::RegisterTypes},
  {TZBFileSetList::RegisterTypes},
  {TZBFileSetDesignServices::RegisterTypes},
  {TZBVariablesScriptObject::RegisterTypes},
  {RegisterCustomActionServices, [] { SetCustomOptionsLookup(nullptr); }},
  {[] { CreateFileReaderMethod().Set(NewFileReaderScriptObject); }, [] { CreateFileReaderMethod().Set(nullptr); }},
  {[] {
     BrowseForFileMethod().Set(BrowseForFileWithPicker);
     BrowseForDirectoryMethod().Set(BrowseForDirectoryWithPicker);
   },
   [] {
     BrowseForFileMethod().Set(nullptr);
     BrowseForDirectoryMethod().Set(nullptr);
   }},
  {TGlobalVariablesNamespaceManager::RegisterTypes},
  {RegisterOptionsService},
  {TCorePackageLoaderService::RegisterTypes},
  {TZBPropertySetList::RegisterTypes},
  {TZBFileSetPatternList::RegisterTypes},
  {RegisterInstanceLogServices,
   [] {
     SetInstanceLogServices(nullptr);
     ExportLogMethod().Set(nullptr);
   }},
  {RegisterXMLObjectServices},
  // The module registrations of the engine's own classes.
  {RegisterBaseAction},
  {TRootAction::RegisterTypes},
  {TBuildScript::RegisterTypes},
  {TZBListObject::RegisterTypes},
  {TNestedRunService::RegisterTypes},
  {TZBApplication::RegisterTypes},
  {TProjectParameterCollection::RegisterTypes},
  // The registrations of start-up proper, in order.
  {TZBProcess::RegisterTypes},
  {TCoreActionService::RegisterTypes},
  {RegisterClassPropertyEditors, TCoreActionService::ForgetPropertyEditors},
  {TVariable::RegisterTypes},
  {TTargetParamValueList::RegisterTypes},
  {TVariableNamespace::RegisterTypes},
  {TZBScriptEngineProvider::RegisterTypes},
  {TZBScriptEngineProvider::InstallBreakPointConditionEvaluator,
   [] { TActionBreakPoint::SetConditionEvaluator(nullptr); }},
  {TZBScriptEngineHelper::RegisterTypes},
  {RegisterScriptActionItems, TScriptActionItems::Clear},
  {TZBAntiRecursionStack::RegisterTypes},
  {TZBFileSetFilterList::RegisterTypes},
  {TZBPropertySetTypeRegistry::RegisterTypes},
  {TPropertySetDesignService::RegisterTypes},
  {TTarget::RegisterTypes},
  {TZBProject::RegisterTypes},
  {TCustomActionTypes::RegisterTypes},
  {TUserActionStandIns::Install},
  {TZBActionOutputMonitor::RegisterTypes},
  {TActionBreakPointList::RegisterTypes},
  {TZBActionValidateErrorList::RegisterTypes},
  {RegisterXMLObjectTypes},
  {TZBFileSetFilterList::RegisterFilterTypes},
  {TZBFileSetFilterList::RegisterScriptFunctions},
  {TZBFileSetPatternList::RegisterScriptFunctions},
  {InitOptionsService},
  // The action classes of the custom action kinds (user-defined actions).
  {InitCustomActionServices, ResetCustomActionServices},
  {RegisterCoreActions,
   [] {
     ResetCoreActionsRegistration();
     ResetScriptFunctionsRegistration();
     UnregisterVBScriptBackend();
     TScriptBackends::Unregister("JavaScript");
   }},
  {TZBPropertySetTypeRegistry::RegisterPropertySetTypes},
  {RegisterPontivarContext, ShutDownPontivarContext},
// Further language runtimes register here.
#ifdef KAVLO_WITH_MONO
  // The hosting options' page is there before the runtime starts.
  {RegisterCLROptions},
  {RegisterDotNetCustomActions, UnregisterDotNetCustomActions},
#endif
};

// Guards the initialised flag and every step; the flag is only changed
// under it. The outermost lock: the steps take their modules' locks inside it.
std::mutex& StartUpLock()
{
  static std::mutex lock;
  return lock;
}

bool& Initialised()
{
  static bool initialised = false;
  return initialised;
}

// Undoes the first count steps, last first, and empties the tables they filled.
void ShutDownSteps(std::size_t count)
{
  TDispatchWrapperData::Cleanup();
  ShutDownOptionsService();
  ShutDownTriggerFiles();
  for (std::size_t i = count; i-- > 0;)
    if (StartUpSteps[i].ShutDown)
      StartUpSteps[i].ShutDown();
  ReleaseZBMetricsRegistry();
  TSerializationRegistryInternal::Clear();
  TCoreIoC::ReleaseSingletons();
}

} // namespace

void InitCore()
{
  std::lock_guard lock(StartUpLock());
  if (Initialised())
    return;
  std::size_t started = 0;
  try {
    for (const TStartUpStep& step : StartUpSteps) {
      ++started;
      step.Start();
    }
  } catch (...) {
    // The step that raised may have done part of its work.
    ShutDownSteps(started);
    throw;
  }
  Initialised() = true;
}

void ShutDownCore()
{
  std::lock_guard lock(StartUpLock());
  if (!Initialised())
    return;
  ShutDownSteps(std::size(StartUpSteps));
  Initialised() = false;
}

} // namespace Kavlo
