/*
 * Bridges dispatch calls to C++ members: reads and puts first check the member number, then go to
 * CallMember as one argument list, and an EScriptError raised there becomes an exception record.
 */
#include "VBScript/Kavlo.VBScript.HostObjects.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <vector>

namespace Kavlo::VBScript {

using namespace Platform;

HRESULT TAutomationObject::CallMethodOrGet(DISPID member, std::span<Variant> args, bool /*namedArgs*/, Variant& result,
                                           bool& /*writeBack*/)
{
  if (GetMemberKind(member) == TDispMemberKind::dmkUnknown)
    return DISP_E_MEMBERNOTFOUND;
  // Calls and reads carry the same two flags, so CallMember cannot tell them apart by flags.
  result = CallMember(member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args);
  return S_OK;
}

HRESULT TAutomationObject::CallPut(DISPID member, const Variant& value, std::span<const Variant> index)
{
  if (GetMemberKind(member) == TDispMemberKind::dmkUnknown)
    return DISP_E_MEMBERNOTFOUND;
  std::vector<Variant> args(index.begin(), index.end());
  args.push_back(value);
  CallMember(member, DISPATCH_PROPERTYPUT, args);
  return S_OK;
}

HRESULT TAutomationObject::ReportRaised(TExcepInfo* excepInfo)
{
  try {
    // Rethrows the exception being handled, so this has to run inside a catch; one that is not an
    // EScriptError passes through.
    throw;
  } catch (const EScriptError& error) {
    return ReportScriptError(error, excepInfo);
  }
}

bool TSnapshotEnumerator::Next(Variant& item)
{
  if (FPosition >= FItems.size())
    return false;
  item = FItems[FPosition++];
  return true;
}

void CheckArgCount(std::span<Variant> args, std::size_t min, std::size_t max)
{
  if (args.size() < min || args.size() > max)
    RaiseRuntimeError(reWrongArgumentCount);
}

} // namespace Kavlo::VBScript
