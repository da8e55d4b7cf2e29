/*
 * Two actions that pass progress and status to the host's run display. Each Execute expands its
 * text property, checks the result where a rule applies, and calls a host method taken from a
 * settable hook. A hook may be empty, in which case the display step is skipped and the action
 * still succeeds. The status action also sends its text as a metric, whether or not a display is
 * attached.
 */
#include "Core/Actions/Kavlo.Core.Actions.SetStatusAndProgressActions.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.Conversions.h"

namespace Kavlo {

const TClassMeta& TZBSetEstimatedProgressTotalAction::ClassMeta()
{
  using A = TZBSetEstimatedProgressTotalAction;
  // The static reference makes registration happen once, on the first call; later calls return the
  // same description.
  static const TClassMeta& meta = TClassBuilder<A>("TZBSetEstimatedProgressTotalAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.progress.settotal")
                                    .Field("EstimatedProgressTotal", &A::EstimatedProgressTotal)
                                    .Register();
  return meta;
}

bool TZBSetEstimatedProgressTotalAction::Execute()
{
  std::string text;
  if (!TryExpandExpression("Estimated Progress Total", EstimatedProgressTotal, text, true))
    return false;
  std::int32_t total = 0;
  // The check runs on the expanded text, so a variable reference is fine as long as it yields an
  // integer.
  if (!Platform::TryStrToInt(text, total)) {
    SendMessage("Unable to convert new progress to integer: " + text, TStatusTag::Error);
    return false;
  }
  // Zero is refused along with negatives: "0" parses, but 0 <= 0 fails the action.
  if (total <= 0) {
    SendMessage("The new progress total must be greater than zero", TStatusTag::Error);
    return false;
  }
  // The hook is read once into method, so the pointer tested is the one called. Without a host
  // method nothing is logged and the result is still true.
  if (const TSetEstimatedProgressTotalMethod method = SetEstimatedProgressTotalMethod().Get()) {
    method(total);
    SendMessage("Set estimated progress total to " + std::to_string(total), TStatusTag::Information);
  }
  return true;
}

std::string TZBSetEstimatedProgressTotalAction::GetActionName()
{
  return "Set Estimated Progress Total (Deprecated)";
}

int TZBSetEstimatedProgressTotalAction::GetHelpTopicID()
{
  return 6920;
}

std::string TZBSetEstimatedProgressTotalAction::GetQuickHelpFilename()
{
  return "Plugins\\SetEstimatedProgressTotal.html";
}

std::string TZBSetEstimatedProgressTotalAction::GetFormattedDescription()
{
  return GetActionName() + " to " + EstimatedProgressTotal;
}

const TClassMeta& TZBSetBuildStatusMessage::ClassMeta()
{
  using A = TZBSetBuildStatusMessage;
  static const TClassMeta& meta = TClassBuilder<A>("TZBSetBuildStatusMessage", &TZBAction::ClassMeta())
                                    .SerializeAs("action.status.setmessage")
                                    .Field("StatusMessage", &A::StatusMessage)
                                    .Field("SetBold", &A::SetBold)
                                    .Default(false)
                                    .Field("IsBold", &A::IsBold)
                                    .Default(false)
                                    .Field("SetColour", &A::SetColour)
                                    .Default(false)
                                    .Field("TheColour", &A::TheColour)
                                    .Default(0)
                                    .TypeName("TColor")
                                    .Register();
  return meta;
}

bool TZBSetBuildStatusMessage::Execute()
{
  std::string text;
  if (!TryExpandExpression("Status Message", StatusMessage, text, false))
    return false;
  // Colour and boldness each travel with a flag that says whether the host should apply them, so
  // IsBold matters only when SetBold is true.
  if (const TSetBuildStatusMethodEx method = SetBuildStatusMethodEx().Get()) {
    method(text, SetColour, TheColour, SetBold, IsBold);
    SendMessage("Set status message to " + text, TStatusTag::Information);
  }
  // This stands outside the hook test so that runs without a display still report their status.
  SendMetricString("Build_Info", "Build_Status", text, true);
  return true;
}

std::string TZBSetBuildStatusMessage::GetActionName()
{
  return "Set Run Status Message";
}

int TZBSetBuildStatusMessage::GetHelpTopicID()
{
  return 6910;
}

std::string TZBSetBuildStatusMessage::GetQuickHelpFilename()
{
  return "Plugins\\SetRunStatusMessage.html";
}

std::string TZBSetBuildStatusMessage::GetFormattedDescription()
{
  return GetActionName() + " to \"" + StatusMessage + "\"";
}

void RegisterSetStatusAndProgressActions()
{
  ActionService()->RegisterActionClass("Quenvale IDE", &TZBSetEstimatedProgressTotalAction::ClassMeta(),
                                       "TOTALPROGRESSACTION");
  ActionService()->RegisterActionClass("Quenvale IDE", &TZBSetBuildStatusMessage::ClassMeta(), "BUILDMESSAGEACTION");
}

} // namespace Kavlo
