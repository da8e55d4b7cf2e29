#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

namespace Kavlo {

// The base of most structural actions: no scripts, failure never ignored and
// fatal to the list, retry properties hidden. Never created by itself.
class KAVLO_API TZBFlowControlAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();

  bool GetCanHaveScripts() override;
  bool GetCanIgnoreFailure() override;
  bool GetIsErrorFatal() override;
  void GetHiddenProperties(Platform::TStringList& props) override;
};

// The action's log title as its records show it: expanded when the action
// asks for that, as written when the expansion fails.
KAVLO_API std::string ShownLogTitle(IZBAction& action);

} // namespace Kavlo
