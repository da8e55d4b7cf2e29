/*
 * Passes objects between engine and scripts and registers the methods that classes show to
 * scripts. ScriptObjectOf and ObjectOfScriptValue look the service up at each call and manage
 * without one, whereas Register needs it.
 */
#include "Core/Kavlo.Core.ScriptingService.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Platform/Kavlo.Platform.InstanceList.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

ICoreScriptingServicePtr CoreScriptingService()
{
  // Only a failed resolution becomes nullptr, including an activator that gives no object or one
  // of the wrong interface; other exceptions pass through.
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

TScriptMethodTable::TScriptMethodTable(TClassOf cls, std::span<const TScriptMethodEntry> methods)
  : FClassOf(cls), FMethods(methods)
{
  // The table keeps only a view of its entries, so their storage must outlive it. Constructing it
  // registers nothing with the scripting service.
  Platform::TInstanceList<TScriptMethodTable>::Add(this);
}

void TScriptMethodTable::RegisterWith(ICoreScriptingService& service) const
{
  const TClassMeta& cls = Class();
  for (const TScriptMethodEntry& entry : FMethods) {
    const std::string method(entry.Method);
    const std::string scriptName(entry.ScriptName);
    switch (entry.Call) {
    case TScriptMethodCall::smcMethod:
      service.RegisterMethod(cls, method, scriptName);
      break;
    case TScriptMethodCall::smcProc:
      service.RegisterScriptProc(cls, method, scriptName);
      break;
    case TScriptMethodCall::smcFunction:
      service.RegisterScriptFunction(cls, method, scriptName);
      break;
    }
  }
}

void TScriptMethodTable::Register() const
{
  // Resolve raises rather than returning nullptr, so the dereference needs no check.
  RegisterWith(*TCoreIoC::Resolve<ICoreScriptingService>());
}

std::vector<const TScriptMethodTable*> TScriptMethodTable::All()
{
  return Platform::TInstanceList<TScriptMethodTable>::All();
}

IInterfacePtr ObjectOfScriptValue(const Platform::Variant& value)
{
  const Platform::TVarType type = value.VarType();
  if (type != Platform::varUnknown && type != Platform::varDispatch)
    return nullptr;
  // The service knows only its own wrappers; for any other object it gives nullptr and the value's
  // own interface is returned.
  if (const ICoreScriptingServicePtr service = CoreScriptingService())
    if (IInterfacePtr wrapped = service->ObjectFromVar(value))
      return wrapped;
  return value.AsInterface();
}

} // namespace Kavlo
