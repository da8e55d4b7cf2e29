/*
 * Runs a Switch by letting its Case children test themselves one at a time against a value it
 * expands once. The Switch's Execute must come first, since it fills FExpandedValue and clears
 * FCaseFound, the state the Cases share. Each Case reaches that state through its parent's
 * IZBSwitchAction, asking CaseFound before TestValue, so nothing is tested once one Case has
 * matched. The matching Case then steers the run out of the Switch through GetNextActionSource.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.SwitchCaseActions.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.RegEx.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

// TZBSwitchAction

const TClassMeta& TZBSwitchAction::ClassMeta()
{
  using A = TZBSwitchAction;
  // Built on the first call and kept for later ones; calling the base's ClassMeta in the
  // initialiser makes sure the base description exists first.
  static const TClassMeta& meta = TClassBuilder<A>("TZBSwitchAction", &TZBFlowControlAction::ClassMeta())
                                    .SerializeAs("action.switch")
                                    .Field("SwitchValue", &A::SwitchValue)
                                    .Field("AllowBlankValue", &A::AllowBlankValue)
                                    .Register();
  return meta;
}

// The parameter is the pattern and the expanded switch value is the text searched. With
// "Release-x64" as the switch value, "^release" matches as a pattern, while plain "release" fails
// because the whole value must be equal. The flag is only raised here; a failed test leaves it as
// it was.
bool TZBSwitchAction::TestValue(const std::string& value, bool useRegex)
{
  const bool matched = useRegex
    ? RegEx::IsMatch(FExpandedValue, value, {RegExOption::IgnoreCase, RegExOption::MultiLine})
    : Platform::SameName(FExpandedValue, value);
  if (matched)
    FCaseFound = true;
  return matched;
}

bool TZBSwitchAction::CaseFound()
{
  return FCaseFound;
}

bool TZBSwitchAction::Execute()
{
  // A flag left over from an earlier pass, say in a loop, would keep every Case from being tested.
  FCaseFound = false;
  if (!TryExpandExpression("SwitchValue", SwitchValue, FExpandedValue, !AllowBlankValue))
    return false;
  SendMessage("Switch value: " + FExpandedValue, TStatusTag::Information);
  // Checks the types of all children before any of them runs. Enabled state is not looked at, so a
  // disabled child of another type fails the Switch too.
  for (int i = 0; i < GetChildActionCount(); ++i) {
    const TZBActionType type = GetChildAction(i)->GetActionType();
    if (type != TZBActionType::atCommentAction && type != TZBActionType::atCaseAction &&
        type != TZBActionType::atElseAction) {
      SendMessage("Only Case or Else Actions may be child actions of the Switch Action", TStatusTag::Error);
      return false;
    }
  }
  return true;
}

bool TZBSwitchAction::GetIsErrorFatal()
{
  return false;
}

TZBActionType TZBSwitchAction::GetActionType()
{
  return TZBActionType::atSwitchAction;
}

std::string TZBSwitchAction::GetActionName()
{
  return "Switch";
}

std::string TZBSwitchAction::GetFormattedDescription()
{
  return "Switch [" + SwitchValue + "]";
}

std::string TZBSwitchAction::GetQuickHelpFilename()
{
  return "SwitchCase.html";
}

int TZBSwitchAction::GetHelpTopicID()
{
  return 3020;
}

void TZBSwitchAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBFlowControlAction::GetPropertyAlias(alias);
  alias.Add("SwitchValue=Switch Value");
}

void TZBSwitchAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBFlowControlAction::GetPropertyHelp(desc);
  desc.Add("SwitchValue=The value that will be tested against each case");
}

// TZBCaseAction

TZBCaseAction::TZBCaseAction()
{
  SetExpandActionLogTitle(false);
}

const TClassMeta& TZBCaseAction::ClassMeta()
{
  using A = TZBCaseAction;
  static const TClassMeta& meta = TClassBuilder<A>("TZBCaseAction", &TZBFlowControlAction::ClassMeta())
                                    .SerializeAs("action.case")
                                    .Field("CaseValue", &A::CaseValue)
                                    .Field("UseRegex", &A::UseRegex)
                                    .Register();
  return meta;
}

// A mismatch still returns true and only sets the skipped status. False is kept for errors: an
// expansion that throws, or a parent that is not a Switch.
bool TZBCaseAction::Execute()
{
  // GetNextActionSource reads this after Execute, so a match from an earlier pass must not
  // survive.
  FMatched = false;
  try {
    const std::string value = ExpandExpression(CaseValue, true);
    const auto switchAction = Supports<IZBSwitchAction>(GetParent());
    if (!switchAction)
      throw Exception("Parent Action not Switch Action!");
    // After an earlier match FMatched stays false, and the Case is logged as not matching without
    // being tested.
    if (!switchAction->CaseFound())
      FMatched = switchAction->TestValue(value, UseRegex);
    if (FMatched) {
      SendMessage("Case [" + value + "] matches", TStatusTag::Success);
    } else {
      SendMessage("Case [" + value + "] doesn't match", TStatusTag::Information);
      SetActionStatus(TZBActionStatus::bsCompletedSkipped);
    }
  } catch (const std::exception& e) {
    SendMessage(std::string("Error : ") + e.what(), TStatusTag::Error);
    return false;
  }
  return true;
}

// With switch value "a" and Cases "a" and "b" plus an Else, the first Case runs its children and
// the run then goes on after the Switch, passing by "b" and the Else. In other states, or without
// a match, next is left as it came in.
void TZBCaseAction::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  if (state == TZBNextActionSourceState::nsAfterChildren && FMatched)
    next = TZBNextAction::naParentNextSibling;
}

TZBActionType TZBCaseAction::GetActionType()
{
  return TZBActionType::atCaseAction;
}

std::string TZBCaseAction::GetActionName()
{
  return "Case";
}

std::string TZBCaseAction::GetFormattedDescription()
{
  return "Case [" + CaseValue + "]";
}

std::string TZBCaseAction::GetQuickHelpFilename()
{
  return "SwitchCase.html";
}

int TZBCaseAction::GetHelpTopicID()
{
  return 3030;
}

void TZBCaseAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBFlowControlAction::GetPropertyAlias(alias);
  alias.Add("CaseValue=Case Value");
}

void TZBCaseAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBFlowControlAction::GetPropertyHelp(desc);
  desc.Add("CaseValue=The value that will be compared with the switch value");
}

void RegisterSwitchCaseActions()
{
  const ICoreActionServicePtr service = ActionService();
  service->RegisterActionClass("Flow Control", &TZBSwitchAction::ClassMeta(), "SWITCHACTION");
  service->RegisterActionClass("Flow Control", &TZBCaseAction::ClassMeta(), "CASEACTION");
}

} // namespace Kavlo
