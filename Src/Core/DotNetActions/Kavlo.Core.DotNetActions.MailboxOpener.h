#pragma once

#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/Kavlo.Core.DispatchBase.h"

#include <functional>
#include <mutex>

namespace Kavlo {

// Connects an action's mailbox to the action: the mailbox hands it each
// message that arrives, and it tells the action. Scripts call
// "OnMailReceived"(message), with that exact case; an argument that is no
// message is accepted and ignored.
//
// Lock: FLock guards the handler; a leaf, never held while it runs.
class TZBActionMailboxOpener : public TZBInterfacedDispatchWrapper, public virtual IActionMailboxOpener
{
public:
  using TMailReceived = std::function<void(const ICustomActionMessagePtr& message)>;

  void SetOnMailReceived(TMailReceived handler);

  // Calls the handler when there is one; what it raises comes back as the failure.
  TNativeResult OnMailReceived(const ICustomActionMessagePtr& message) override;

  const Platform::TScriptMemberTable& MemberTable() const override;
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;

private:
  std::mutex FLock;
  TMailReceived FOnMailReceived;
};

} // namespace Kavlo
