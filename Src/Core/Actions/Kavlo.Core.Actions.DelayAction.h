#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include <cstdint>
#include <string>

namespace Kavlo {

// Waits a fixed number of milliseconds on the action's run event, in steps
// so that it reports progress; a stop or terminate request ends it at once.
class TZBDelayAction : public TZBAction
{
public:
  TZBDelayAction();
  static const TClassMeta& ClassMeta();
  // Registers the class with the action type registry.
  static void RegisterAction();

  bool Execute() override;
  void StopSignalled() override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  int GetHelpTopicID() override;
  std::string GetQuickHelpFilename() override;
  void GetPropertyHelp(Platform::TStringList& desc) override;
  // "Delay 0ms", "Delay 1500ms", "Delay 1 second", "Delay 2 minutes", "Delay 1 hour".
  std::string GetFormattedDescription() override;

  // Milliseconds.
  std::uint32_t Delay = 1000;
};

} // namespace Kavlo
