/*
 * Shared defaults for flow-control actions, which fail fatally and offer no scripts, ignored
 * failures or retries, and a helper that gives the log title in its shown form.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.FlowControlBase.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

const TClassMeta& TZBFlowControlAction::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFlowControlAction>("TZBFlowControlAction", &TZBAction::ClassMeta()).Register();
  return meta;
}

bool TZBFlowControlAction::GetCanHaveScripts()
{
  return false;
}

bool TZBFlowControlAction::GetCanIgnoreFailure()
{
  return false;
}

bool TZBFlowControlAction::GetIsErrorFatal()
{
  return true;
}

void TZBFlowControlAction::GetHiddenProperties(Platform::TStringList& props)
{
  TZBAction::GetHiddenProperties(props);
  for (const char* name : {"MaxRetryAttempts", "RetryCount", "RetryPauseInterval"})
    props.Add(name);
}

std::string ShownLogTitle(IZBAction& action)
{
  const std::string title = action.GetActionLogTitle();
  if (!action.GetExpandActionLogTitle())
    return title;
  // A title is only for display, so a failed expansion falls back to the raw text and does not
  // fail the action that logs it.
  try {
    return action.SafeExpandExpression(title, true);
  } catch (const std::exception&) {
    return title;
  }
}

} // namespace Kavlo
