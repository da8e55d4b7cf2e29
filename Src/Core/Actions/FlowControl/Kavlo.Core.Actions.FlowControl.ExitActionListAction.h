#pragma once

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.FlowControlBase.h"
#include "Platform/Kavlo.Platform.Api.h"

namespace Kavlo {

// Ends the action list it stands in, after the Finally and End actions of
// the try blocks around it.
class KAVLO_API TZBExitActionListAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  // Nothing follows it.
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
};

// Ends the whole run with the result the user chose.
class KAVLO_API TZBStopBuildAction : public TZBFlowControlAction
{
public:
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  TZBActionType GetActionType() override;
  bool GetIsErrorFatal() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetActionKeywords() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;

  bool GetBuildResult() const { return FBuildResult; }
  void SetBuildResult(bool value);

private:
  bool FBuildResult = false;
};

// A plain failing action, kept for packages and hosts: it has no serialize
// name and no palette entry, so whoever wants it registers it.
class KAVLO_API TZBAbortBuildAction : public TZBFlowControlAction
{
public:
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  std::string GetActionName() override;
  int GetHelpTopicID() override;

  std::string AbortMessage;
};

// Registers Exit Action List and Stop Run with the action type registry.
KAVLO_API void RegisterExitActionListActions();

} // namespace Kavlo
