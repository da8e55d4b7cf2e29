/*
 * Three actions that end a run early, plus their registration. Exit Action List and Stop Run steer
 * the run through GetNextActionSource: both answer naNone, so no action follows them, whatever
 * state is passed in. Abort Run has no such override and acts only through its failing result.
 * Stop Run's chosen result is the one piece of state here, and it drives the message status, the
 * returned value and the description alike.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitActionListAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

const TClassMeta& TZBExitActionListAction::ClassMeta()
{
  // Function-local static: the meta is built and registered on the first call, and later calls
  // return the same object. RegisterActionClass can therefore be given its address.
  static const TClassMeta& meta =
    TClassBuilder<TZBExitActionListAction>("TZBExitActionListAction", &TZBAction::ClassMeta())
      .SerializeAs("action.actionlist.exit")
      .Register();
  return meta;
}

bool TZBExitActionListAction::Execute()
{
  SendMessage("Current Action List exited", TStatusTag::Success);
  return true;
}

TZBActionType TZBExitActionListAction::GetActionType()
{
  return TZBActionType::atExitActionListAction;
}

std::string TZBExitActionListAction::GetActionName()
{
  return "Exit Action List";
}

std::string TZBExitActionListAction::GetQuickHelpFilename()
{
  return "ExitActionList.html";
}

int TZBExitActionListAction::GetHelpTopicID()
{
  return 3040;
}

void TZBExitActionListAction::GetNextActionSource(TZBNextActionSourceState /*state*/, TZBNextAction& next)
{
  next = TZBNextAction::naNone;
}

const TClassMeta& TZBStopBuildAction::ClassMeta()
{
  using A = TZBStopBuildAction;
  static const TClassMeta& meta = TClassBuilder<A>("TZBStopBuildAction", &TZBFlowControlAction::ClassMeta())
                                    .SerializeAs("action.build.stop")
                                    .Property("BuildResult", &A::GetBuildResult, &A::SetBuildResult)
                                    .Register();
  return meta;
}

bool TZBStopBuildAction::Execute()
{
  // One flag sets both the status and the return value, so the logged line and the action's result
  // can't disagree. It starts as false, so an untouched Stop Run ends the run as failed.
  SendMessage("Run Stopped", FBuildResult ? TStatusTag::Success : TStatusTag::Error);
  return FBuildResult;
}

TZBActionType TZBStopBuildAction::GetActionType()
{
  return TZBActionType::atStopAction;
}

bool TZBStopBuildAction::GetIsErrorFatal()
{
  // Overrides the flow-control base, which answers true. A false result from Execute is here the
  // result the user chose, and the end of the run comes from GetNextActionSource.
  return false;
}

std::string TZBStopBuildAction::GetActionName()
{
  return "Stop Run";
}

std::string TZBStopBuildAction::GetFormattedDescription()
{
  return GetActionName() + (FBuildResult ? " [Success]" : " [Failure]");
}

std::string TZBStopBuildAction::GetActionKeywords()
{
  return "Terminate Kill Abort";
}

std::string TZBStopBuildAction::GetQuickHelpFilename()
{
  return "StopBuild.html";
}

int TZBStopBuildAction::GetHelpTopicID()
{
  return 2910;
}

void TZBStopBuildAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBFlowControlAction::GetPropertyAlias(alias);
  alias.Add("BuildResult=Run Result");
}

void TZBStopBuildAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBFlowControlAction::GetPropertyHelp(desc);
  desc.Add("BuildResult=Sets the result of the action so you can control if the build should stop in error or "
           "success");
}

void TZBStopBuildAction::GetNextActionSource(TZBNextActionSourceState /*state*/, TZBNextAction& next)
{
  next = TZBNextAction::naNone;
}

void TZBStopBuildAction::SetBuildResult(bool value)
{
  if (value != FBuildResult)
    FBuildResult = value;
}

const TClassMeta& TZBAbortBuildAction::ClassMeta()
{
  using A = TZBAbortBuildAction;
  static const TClassMeta& meta = TClassBuilder<A>("TZBAbortBuildAction", &TZBFlowControlAction::ClassMeta())
                                    .Field("AbortMessage", &A::AbortMessage)
                                    .Register();
  return meta;
}

bool TZBAbortBuildAction::Execute()
{
  // Fails unconditionally. The inherited GetCanIgnoreFailure and GetIsErrorFatal make that failure
  // one that can't be ignored and is fatal.
  return false;
}

std::string TZBAbortBuildAction::GetActionName()
{
  return "Abort Run";
}

int TZBAbortBuildAction::GetHelpTopicID()
{
  return 0;
}

void RegisterExitActionListActions()
{
  const ICoreActionServicePtr service = ActionService();
  service->RegisterActionClass("Flow Control", &TZBExitActionListAction::ClassMeta(), "EXITACTIONLIST");
  service->RegisterActionClass("Flow Control", &TZBStopBuildAction::ClassMeta(), "STOPBUILDACTION");
  // Abort Run has no palette entry: packages and hosts create it.
  TZBAbortBuildAction::ClassMeta();
}

} // namespace Kavlo
