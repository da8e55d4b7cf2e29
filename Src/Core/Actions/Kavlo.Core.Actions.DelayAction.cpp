/*
 * Pauses a run by waiting on the run event in slices and reporting progress after each one. The
 * wait ends early, with a false result, when the event is signalled or the action is terminated.
 * The description built from the delay doubles as the first log message of a run.
 */
#include "Core/Actions/Kavlo.Core.Actions.DelayAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>
#include <cmath>

namespace Kavlo {

namespace {

std::string Counted(std::uint32_t count, const char* unit)
{
  return "Delay " + std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

} // namespace

TZBDelayAction::TZBDelayAction()
{
  SetCanTerminate(true);
}

const TClassMeta& TZBDelayAction::ClassMeta()
{
  using A = TZBDelayAction;
  // The 1000 repeats the initial value of Delay in the class, so the two have to change together.
  static const TClassMeta& meta = TClassBuilder<A>("TZBDelayAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.delay")
                                    .Field("Delay", &A::Delay)
                                    .Default(1000)
                                    .Register();
  return meta;
}

void TZBDelayAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Flow Control", &ClassMeta(), "DELAYACTION");
}

bool TZBDelayAction::Execute()
{
  SendMessage(GetFormattedDescription(), TStatusTag::Information);
  SendProgress("Delaying...", 0);
  // One hundredth of the delay, but at least 100 ms: 1000 gives ten waits of 100 ms, 60000 gives a
  // hundred of 600 ms. A Delay of 0 skips the loop and with it the division by Delay.
  const std::uint32_t step = std::max<std::uint32_t>(100, Delay / 100);
  // 64 bits wide, because adding a full step near the top of the 32-bit range would wrap to a
  // small number and keep the loop going.
  std::uint64_t done = 0;
  bool result = true;
  while (done < Delay && result) {
    // The last wait is cut to what is left: 250 ms runs as 100, 100 and 50.
    const bool signalled = WaitForRunEvent(static_cast<std::uint32_t>(std::min<std::uint64_t>(step, Delay - done)));
    if (GetTerminated())
      SendMessage("Action Terminated by user", TStatusTag::Error);
    else if (signalled)
      SendMessage("Action stopped by user", TStatusTag::Error);
    result = !signalled && !GetTerminated();
    done += step;
    // Rounded to the nearest whole number, halves to the even one.
    SendProgress("Delaying...", static_cast<int>(std::nearbyint(static_cast<double>(done) * 100 / Delay)));
  }
  if (result)
    SendMessage("Delay expired, continuing run", TStatusTag::Success);
  return result;
}

void TZBDelayAction::StopSignalled()
{
  TerminateAction();
  TZBAction::StopSignalled();
}

std::string TZBDelayAction::GetActionName()
{
  return "Delay";
}

std::string TZBDelayAction::GetActionKeywords()
{
  return "Wait Pause Sleep";
}

int TZBDelayAction::GetHelpTopicID()
{
  return 2930;
}

std::string TZBDelayAction::GetQuickHelpFilename()
{
  return "Delay.html";
}

void TZBDelayAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBAction::GetPropertyHelp(desc);
  desc.Add("Delay=The period in ms to wait");
}

std::string TZBDelayAction::GetFormattedDescription()
{
  // Zero has to be tested first, as it divides evenly by an hour and would read "0 hours". After
  // that the largest unit that divides exactly wins: 7200000 gives "Delay 2 hours", 90000 gives
  // "Delay 90 seconds".
  if (Delay == 0)
    return "Delay 0ms";
  if (Delay % 3600000 == 0)
    return Counted(Delay / 3600000, "hour");
  if (Delay % 60000 == 0)
    return Counted(Delay / 60000, "minute");
  if (Delay % 1000 != 0)
    return "Delay " + std::to_string(Delay) + "ms";
  return Counted(Delay / 1000, "second");
}

} // namespace Kavlo
