/*
 * Runs a loop as repeated visits to one action: Execute counts a pass, and after the children
 * GetNextActionSource names the action itself again or hands control to the parent.
 * FIterationCount and FExitLoop carry the loop's state between these calls, and ResetBuildStatus
 * clears both.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.WhileAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.Text.h"

namespace Kavlo {

const TClassMeta& TWhileAction::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TWhileAction>("TWhileAction", &TZBAction::ClassMeta()).SerializeAs("action.while").Register();
  return meta;
}

void TWhileAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Flow Control", &ClassMeta(), "HWHILE");
}

void TWhileAction::ExitLoop()
{
  FExitLoop = true;
}

bool TWhileAction::IsLoopAction()
{
  return true;
}

bool TWhileAction::Execute()
{
  ++FIterationCount;
  return true;
}

void TWhileAction::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  if (state != TZBNextActionSourceState::nsAfterChildren)
    return;
  // The exit request is used up here, so a later run of the same loop does not start with one
  // pending.
  if (FExitLoop) {
    FExitLoop = false;
    next = TZBNextAction::naDelegateToParent;
  } else {
    next = TZBNextAction::naSelf;
  }
}

std::string TWhileAction::GetStatusText()
{
  const TZBActionStatus status = GetActionStatus();
  // A skip after three passes becomes completed and reads "3 Iterations"; a skip with a count of 0
  // keeps the base text.
  if (status == TZBActionStatus::bsSkipped && FIterationCount > 0)
    SetActionStatus(TZBActionStatus::bsCompleted);
  else if (status != TZBActionStatus::bsCompleted)
    return TZBAction::GetStatusText();
  return std::to_string(FIterationCount) + " Iterations";
}

void TWhileAction::ResetBuildStatus()
{
  TZBAction::ResetBuildStatus();
  FIterationCount = 0;
  FExitLoop = false;
}

std::string TWhileAction::GetActionName()
{
  return "While Loop";
}

std::string TWhileAction::GetFormattedDescription()
{
  const IZBActionScriptPtr condition = GetCondition();
  const std::string text = condition ? condition->GetScript() : std::string();
  if (Platform::Trim(text).empty())
    return InternalGetActionName() + " []";
  // Only the first line of the script is shown. Without a line break find_first_of gives npos, and
  // substr keeps the whole text.
  return InternalGetActionName() + " [ " + text.substr(0, text.find_first_of("\r\n")) + " ]";
}

std::string TWhileAction::GetQuickHelpFilename()
{
  return "While.html";
}

int TWhileAction::GetHelpTopicID()
{
  return 509;
}

} // namespace Kavlo
