/*
 * Brings the core up once per process by running its registrations in a fixed sequence, and takes
 * the options service down again at the end. Both entry points share one flag: InitCore sets it
 * after the last registration, and ShutDownCore reads it to decide whether there is anything to
 * shut down. The flag is a plain bool, so calls to the two functions must not overlap.
 */
#include "Core/Kavlo.Core.Init.h"

#include "Core/Actions/Custom/Kavlo.Core.Actions.Custom.Types.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.IncludeProjectAction.h"
#include "Core/Actions/Kavlo.Core.Actions.OutputMonitor.h"
#include "Core/Actions/Kavlo.Core.Actions.Register.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Kavlo.Core.AntiRecursionStack.h"
#include "Core/Kavlo.Core.Validation.ErrorList.h"
#include "Core/Logging/Kavlo.Core.Logging.InstanceLog.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/Packages/Kavlo.Core.Packages.LoaderService.h"
#include "Core/Process/Kavlo.Core.Process.Impl.h"
#include "Core/Project/Kavlo.Core.Project.h"
#include "Core/ProjectObjects/Kavlo.Core.FileSets.FileSetObject.h"
#include "Core/ProjectObjects/Kavlo.Core.FileSets.Filters.h"
#include "Core/ProjectObjects/Kavlo.Core.FileSets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.FileSets.Patterns.h"
#include "Core/ProjectObjects/Kavlo.Core.PropertySets.Design.h"
#include "Core/ProjectObjects/Kavlo.Core.PropertySets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.PropertySets.Registry.h"
#include "Core/ProjectObjects/Kavlo.Core.XMLObject.Interfaces.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.h"
#include "Core/Variables/Kavlo.Core.Variable.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"

namespace Kavlo {

namespace {

bool& Initialised()
{
  // Built on the first call and returned by reference, so InitCore can assign through the call.
  static bool initialised = false;
  return initialised;
}

} // namespace

void InitCore()
{
  // A second call returns here, so no registration runs twice after a complete start.
  if (Initialised())
    return;
  // The services the other modules register while the package loads.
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
  TZBAntiRecursionStack::RegisterTypes();
  TZBFileSetFilterList::RegisterTypes();
  TZBPropertySetTypeRegistry::RegisterTypes();
  TPropertySetDesignService::RegisterTypes();
  TTarget::RegisterTypes();
  TZBProject::RegisterTypes();
  TCustomActionTypes::RegisterTypes();
  TZBActionOutputMonitor::RegisterTypes();
  TZBActionValidateErrorList::RegisterTypes();
  RegisterXMLObjectTypes();
  // Second step for this class: its RegisterTypes ran earlier, so keep this call below that one.
  TZBFileSetFilterList::RegisterFilterTypes();
  RegisterCoreActions();
  TZBPropertySetTypeRegistry::RegisterPropertySetTypes();
  // Set last, so an exception from a registration leaves it false and a later InitCore begins
  // again from the first call.
  Initialised() = true;
}

void ShutDownCore()
{
  // Without a completed InitCore this does nothing. The flag stays true afterwards, so a later
  // InitCore registers nothing.
  if (Initialised())
    ShutDownOptionsService();
}

} // namespace Kavlo
