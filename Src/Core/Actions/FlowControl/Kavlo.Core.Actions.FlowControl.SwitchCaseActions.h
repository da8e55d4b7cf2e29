#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.FlowControlBase.h"

#include <string>

namespace Kavlo {

// Expands a value once; its children are Cases (and comments), optionally
// ending with an Else. The first Case that matches runs its children and
// leaves the Switch; the Else runs when none matched. A failing Switch is
// an ordinary failure.
class TZBSwitchAction : public TZBFlowControlAction, public virtual IZBSwitchAction
{
public:
  static const TClassMeta& ClassMeta();

  // IZBSwitchAction: a pattern (ignoring case, multi-line, under the
  // regular-expression facade's limits) found anywhere in the value, or the
  // whole value ignoring case. A match marks the case found.
  bool TestValue(const std::string& value, bool useRegex) override;
  bool CaseFound() override;

  bool Execute() override;
  bool GetIsErrorFatal() override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  std::string SwitchValue;
  bool AllowBlankValue = false;

private:
  std::string FExpandedValue;
  bool FCaseFound = false;
};

// One value of a Switch: runs its children when it is the first to match,
// then the run continues after the Switch.
class TZBCaseAction : public TZBFlowControlAction
{
public:
  TZBCaseAction();
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  std::string CaseValue;
  bool UseRegex = false;

private:
  bool FMatched = false;
};

// Registers Switch and Case with the action type registry.
void RegisterSwitchCaseActions();

} // namespace Kavlo
