/*
 * Obtains the custom action interface from the action service itself, so package-defined types go
 * into the same registry as built-in ones.
 */
#include "Core/Actions/Kavlo.Core.Actions.CustomActionRegister.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"

namespace Kavlo {

ICoreCustomActionRegisterPtr CustomActionRegister()
{
  ICoreCustomActionRegisterPtr result = Supports<ICoreCustomActionRegister>(ActionService());
  if (!result)
    throw Exception("Assertion failure");
  return result;
}

} // namespace Kavlo
