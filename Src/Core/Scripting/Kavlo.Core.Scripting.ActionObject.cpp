/*
 * Forwards a script's name lookups and calls to the dispatch wrapper of one action. The forwarding
 * methods go through Wrapper(), which fetches the wrapper from the registry on first need and
 * keeps it until Unbind. While unbound there is nothing to forward to, and they answer with their
 * not-found results.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.ActionObject.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"

#include <algorithm>

namespace Kavlo {

using namespace Platform;

TActionScriptObject::TActionScriptObject(const std::shared_ptr<IZBAction>& action) : FFor(action), FAction(action) {}

bool TActionScriptObject::IsFor(const std::shared_ptr<IZBAction>& action) const
{
  // Neither pointer ordering before the other means that both share one control block. This needs
  // no lock on FFor, so it still works after the action is destroyed.
  return !FFor.owner_before(action) && !action.owner_before(FFor);
}

void TActionScriptObject::Bind(const std::shared_ptr<IZBAction>& action)
{
  FAction = action;
}

void TActionScriptObject::Unbind()
{
  FWrapper = nullptr;
  FAction = nullptr;
}

IDispatch* TActionScriptObject::Wrapper()
{
  if (!FWrapper && FAction)
    FWrapper = TDispatchWrapperRegistry::GetDispatchWrapper(FAction);
  return FWrapper.get();
}

HRESULT TActionScriptObject::GetIDsOfNames(std::span<const std::string> names, std::span<DISPID> ids)
{
  if (IDispatch* wrapper = Wrapper())
    return wrapper->GetIDsOfNames(names, ids);
  std::ranges::fill(ids, DISPID_UNKNOWN);
  return DISP_E_UNKNOWNNAME;
}

TDispMemberKind TActionScriptObject::GetMemberKind(DISPID member)
{
  IDispatch* wrapper = Wrapper();
  return wrapper ? wrapper->GetMemberKind(member) : TDispMemberKind::dmkUnknown;
}

HRESULT TActionScriptObject::Invoke(DISPID member, TDispatchFlags flags, TDispParams& params, Variant* result,
                                    TExcepInfo* excepInfo, std::uint32_t* argErr)
{
  IDispatch* wrapper = Wrapper();
  return wrapper ? wrapper->Invoke(member, flags, params, result, excepInfo, argErr) : DISP_E_MEMBERNOTFOUND;
}

IInterfacePtr TActionScriptObject::GetObject()
{
  // Called only to fill FWrapper; the cast then gives null both while unbound and for a wrapper
  // that is no IDispatchWrapper.
  Wrapper();
  const auto wrapper = std::dynamic_pointer_cast<IDispatchWrapper>(FWrapper);
  return wrapper ? wrapper->GetObject() : nullptr;
}

} // namespace Kavlo
