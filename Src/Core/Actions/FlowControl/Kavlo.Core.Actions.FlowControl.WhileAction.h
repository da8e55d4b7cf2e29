#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include <string>

namespace Kavlo {

// Repeats its children while its execute condition holds: after the last
// child the walk offers the loop again, the runner evaluates the condition
// again and either runs another pass or skips the loop. An Exit Loop ends
// it at once.
class TWhileAction : public TZBAction, public virtual IZBIteratorAction
{
public:
  static const TClassMeta& ClassMeta();
  // Registers the class with the action type registry.
  static void RegisterAction();

  // IZBIteratorAction
  void ExitLoop() override;
  bool IsLoopAction() override;

  bool Execute() override;
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  // The number of passes once the loop has run; a loop that ended by its
  // condition after a pass counts as completed.
  std::string GetStatusText() override;
  void ResetBuildStatus() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

private:
  int FIterationCount = 0;
  bool FExitLoop = false;
};

} // namespace Kavlo
