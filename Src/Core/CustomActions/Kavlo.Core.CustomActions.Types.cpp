/*
 * Fills the service container with the interface and class pairs of the package model, so that a
 * definition can be created from its interface alone. The registrations do not use one another,
 * and nothing is resolved while they run. The definition headers are included because each call
 * names the class itself.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.Types.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ControlEventDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.EventDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.OptionsDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PackageDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyPageDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertyPageProxyDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.PropertySetDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptDef.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptParams.h"
#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo {

void TCustomActionTypes::RegisterTypes()
{
  // The flag gets a name because a bare false would say nothing at the calls below. It must stay
  // false: with one shared instance, two definitions of the same interface would be the same
  // object and overwrite each other's values.
  constexpr bool Transient = false;
  TCoreIoCRegister::RegisterType<IZBUserActionPropertyPageDef, TZBUserActionPropertyPageDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserPropPageWithScriptDef, TZBUserActionPropertyPageWithScriptDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionPropertyPageProxyDef, TZBUserActionPropertyPageProxyDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserSharedPropertyPage, TZBUserSharedPropertyPage>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionControlEventDef, TZBUserActionControlEventDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionPropertyDef, TZBUserActionPropertyDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionEventDef, TZBUserActionEventDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionScriptParamDef, TZBUserActionScriptParamDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionScriptParamsDef, TZBUserActionScriptParamsDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserScriptDef, TZBUserScriptDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserActionDef, TZBUserActionDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserOptionsDef, TZBUserOptionsDef>(Transient);
  TCoreIoCRegister::RegisterType<IZBUserPropertySetDef, TZBUserPropertySetDef>(Transient);
  // A further definition interface needs its own single line in this list; naming an interface
  // twice raises the same error as running the method twice.
  TCoreIoCRegister::RegisterType<IZBUserActionPackageDef, TZBUserActionPackageDef>(Transient);
}

} // namespace Kavlo
