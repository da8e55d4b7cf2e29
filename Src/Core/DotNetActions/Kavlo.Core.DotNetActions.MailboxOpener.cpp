/*
 * Receives mail messages for an action, either directly or from a script, and passes them to a
 * replaceable handler. A script call reaches InvokeMethodOrGet, which extracts the message and
 * goes through the same OnMailReceived as a native caller. SetOnMailReceived may run at the same
 * time, since both sides take FLock.
 */
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.MailboxOpener.h"

#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.MethodNames.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

namespace {

// The late-bound members, numbered from FirstMethodID.
enum class TMember : Platform::DISPID {
  OnMailReceived = FirstMethodID,
};

constexpr Platform::TScriptMember Members[] = {
  Platform::ScriptMethod("onmailreceived", TMember::OnMailReceived),
};
const Platform::TScriptMemberTable MailboxOpenerMemberTable(".NET action mailbox opener", Members);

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
    // The copy lets the handler run without the lock, so it may itself call SetOnMailReceived. A
    // handler replaced at this moment can still get this one message.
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

const Platform::TScriptMemberTable& TZBActionMailboxOpener::MemberTable() const
{
  return MailboxOpenerMemberTable;
}

bool TZBActionMailboxOpener::InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                                               std::span<const Platform::Variant> params)
{
  if (static_cast<TMember>(dispID) != TMember::OnMailReceived)
    return false;
  const IInterfacePtr* argument = ArgumentAt(params, 0).InterfaceData();
  // A missing argument, a non-object or an object of another kind ends as a null message, which
  // skips the call but still counts as handled.
  if (const auto message = argument ? Supports<ICustomActionMessage>(*argument) : nullptr)
    CheckNativeResult(OnMailReceived(message));
  result = Platform::Variant();
  return true;
}

} // namespace Kavlo
