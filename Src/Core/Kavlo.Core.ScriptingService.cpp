#include "Core/Kavlo.Core.ScriptingService.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

ICoreScriptingServicePtr CoreScriptingService()
{
  try {
    return TCoreIoC::Resolve<ICoreScriptingService>();
  } catch (const EIoCResolutionException&) {
    return nullptr;
  }
}

Platform::Variant ScriptObjectOf(const IInterfacePtr& object)
{
  if (!object)
    return Platform::Variant(Platform::IDispatchPtr());
  if (const ICoreScriptingServicePtr service = CoreScriptingService())
    return service->GetDispatchWrapper(object);
  return Platform::Variant(object);
}

void RegisterScriptMethods(const TClassMeta& cls, std::initializer_list<const char*> methodNames)
{
  const ICoreScriptingServicePtr service = TCoreIoC::Resolve<ICoreScriptingService>();
  for (const char* name : methodNames)
    service->RegisterMethod(cls, name, {});
}

IInterfacePtr ObjectOfScriptValue(const Platform::Variant& value)
{
  const Platform::TVarType type = value.VarType();
  if (type != Platform::varUnknown && type != Platform::varDispatch)
    return nullptr;
  if (const ICoreScriptingServicePtr service = CoreScriptingService())
    if (IInterfacePtr wrapped = service->ObjectFromVar(value))
      return wrapped;
  return value.AsInterface();
}

} // namespace Kavlo
