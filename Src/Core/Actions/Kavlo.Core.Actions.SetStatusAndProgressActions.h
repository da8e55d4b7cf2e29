#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.HostDisplay.h"

#include <string>

namespace Kavlo {

// Passes a new total to the host's progress display.
class TZBSetEstimatedProgressTotalAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  std::string GetActionName() override;
  int GetHelpTopicID() override;
  std::string GetQuickHelpFilename() override;
  std::string GetFormattedDescription() override;

  // Expanded at run time; must give an integer above zero.
  std::string EstimatedProgressTotal = "100";
};

// Passes a status text (and optionally colour and boldness) to the host's
// run display, and reports it as the "Build_Status" metric.
class TZBSetBuildStatusMessage : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  std::string GetActionName() override;
  int GetHelpTopicID() override;
  std::string GetQuickHelpFilename() override;
  std::string GetFormattedDescription() override;

  std::string StatusMessage;
  bool SetBold = false;
  bool IsBold = false;
  bool SetColour = false;
  TColor TheColour = 0;
};

// Registers both classes with the action type registry.
void RegisterSetStatusAndProgressActions();

} // namespace Kavlo
