#include "Core/DotNetActions/Kavlo.Core.DotNetActions.MailboxOpener.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.MethodNames.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <array>

namespace Kavlo {

namespace {

constexpr std::array<std::string_view, 1> MethodNames{"OnMailReceived"};

} // namespace

void TZBActionMailboxOpener::SetOnMailReceived(TMailReceived handler)
{
  std::lock_guard lock(FLock);
  FOnMailReceived = std::move(handler);
}

TNativeResult TZBActionMailboxOpener::OnMailReceived(const ICustomActionMessagePtr& message)
{
  TMailReceived handler;
  {
    std::lock_guard lock(FLock);
    handler = FOnMailReceived;
  }
  try {
    if (handler)
      handler(message);
  } catch (const std::exception& error) {
    return TNativeResult::Fail(error.what());
  }
  return TNativeResult::Ok();
}

Platform::DISPID TZBActionMailboxOpener::GetIDOfName(const std::string& name)
{
  return MethodIDOfName(MethodNames, name);
}

Platform::TDispMemberKind TZBActionMailboxOpener::GetMemberKind(Platform::DISPID member)
{
  return MethodKindOf(MethodNames, member);
}

bool TZBActionMailboxOpener::InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                               std::span<const Platform::Variant> params)
{
  if (dispID != FirstMethodID)
    return false;
  const IInterfacePtr* argument = ArgumentAt(params, 0).InterfaceData();
  if (const auto message = argument ? Supports<ICustomActionMessage>(*argument) : nullptr)
    CheckNativeResult(OnMailReceived(message));
  result = Platform::Variant();
  return true;
}

} // namespace Kavlo
