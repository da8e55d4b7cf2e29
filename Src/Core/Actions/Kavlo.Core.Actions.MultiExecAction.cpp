/*
 * Prepares child processes for actions that run external programs and judges how a process ended.
 * Execute stamps the start tick and clears the time-out mark, so it has to run before
 * NewActionProcess, which measures the spent part of the time budget from that tick.
 * CheckProcessCleanExit then turns a killed process tree, a time-out or an error dialog into a
 * verdict and a text for the log. A time-out found there is kept in FTimedOut, where GetTimedOut
 * reads it.
 */
#include "Core/Actions/Kavlo.Core.Actions.MultiExecAction.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>

namespace Kavlo {

template <>
const TEnumMeta& EnumMetaOf<TZBExecuteThreadPriority>()
{
  static const TEnumMeta meta{"TZBExecuteThreadPriority", {"tpNormal", "tpAboveNormal", "tpBelowNormal", "tpIdle"}};
  return meta;
}

// The header only forward declares the enum and cannot name tpNormal, so the priority gets its
// start value here instead of beside the other fields.
TZBMultiExecAction::TZBMultiExecAction() : FProcessPriority(TZBExecuteThreadPriority::tpNormal) {}

const TClassMeta& TZBMultiExecAction::ClassMeta()
{
  using A = TZBMultiExecAction;
  // Built and registered once, on the first call. The declared defaults equal the start values of
  // the fields in the header, such as 2 for TimeoutLength, and the two have to stay in step. The
  // run-as properties have no fields here: they read through Impersonation and write through
  // ImpersonationForWrite.
  static const TClassMeta& meta =
    TClassBuilder<A>("TZBMultiExecAction", &TZBAction::ClassMeta())
      .Property("EnableTimeout", &A::GetEnableTimeout, &A::SetEnableTimeout)
      .Default(0)
      .Property("TimeoutLength", &A::GetTimeoutLength, &A::SetTimeoutLength)
      .Default(2)
      .Property("TerminateOnTimeout", &A::GetTerminateOnTimeout, &A::SetTerminateOnTimeout)
      .Default(0)
      .Property("ProcessPriority", &A::GetProcessPriority, &A::SetProcessPriority)
      .Default(TZBExecuteThreadPriority::tpNormal)
      .Property("ProcessorAffinity", &A::GetProcessorAffinity, &A::SetProcessorAffinity)
      .Default(0)
      .Property(
        "ImpersonateUser", [](A& self) { return self.Impersonation().User; },
        [](A& self, bool value) { self.ImpersonationForWrite().User = value; })
      .Default(0)
      .Property(
        "ImpersonateToken", [](A& self) { return self.Impersonation().Token; },
        [](A& self, const std::string& value) { self.ImpersonationForWrite().Token = value; })
      .EncryptedWithSetting(&TZBAction::ImpersonationTokenKey)
      .Property(
        "ImpersonateUserName", [](A& self) { return self.Impersonation().UserName; },
        [](A& self, const std::string& value) { self.ImpersonationForWrite().UserName = value; })
      .Property(
        "ImpersonateUseNetCredOnly", [](A& self) { return self.Impersonation().UseNetCredOnly; },
        [](A& self, bool value) { self.ImpersonationForWrite().UseNetCredOnly = value; })
      .Default(0)
      .Property(
        "ExpandImpersonationToken", [](A& self) { return self.Impersonation().ExpandToken; },
        [](A& self, bool value) { self.ImpersonationForWrite().ExpandToken = value; })
      .Default(0)
      .Property("UseErrorDialogMonitor", &A::GetUseErrorDialogMonitor, &A::SetUseErrorDialogMonitor)
      .Default(0)
      .Register();
  return meta;
}

bool TZBMultiExecAction::Execute()
{
  // The zero point of the shared time budget: NewActionProcess subtracts the time elapsed since
  // this tick.
  FStartTick = TWindowsUtils::GetTickCount();
  // Without this a time-out of an earlier run would still show in GetTimedOut.
  FTimedOut = false;
  return true;
}

void TZBMultiExecAction::Loaded()
{
  TZBAction::Loaded();
  // From here on SetProcessorAffinity filters its value, so this has to follow the reading of the
  // stored properties.
  FLoading = false;
}

void TZBMultiExecAction::SetProcessorAffinity(std::uint32_t value)
{
  // With processors 0 to 3 in the system mask (0xF), setting 0xFF after loading keeps 0xF; while
  // loading, 0xFF stays as it is.
  FProcessorAffinity =
    FLoading ? value : static_cast<std::uint32_t>(value & TSystemUtils::GetSystemProcessorAffinity());
}

bool TZBMultiExecAction::GetTimedOut()
{
  return FTimedOut;
}

bool TZBMultiExecAction::CanImpersonateUser()
{
  return true;
}

bool TZBMultiExecAction::GetCanTimeout()
{
  return true;
}

void TZBMultiExecAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBAction::GetPropertyAlias(alias);
  for (const char* line : {"[Timeout]", "EnableTimeout=Enable Timeout", "TimeoutLength=Timeout Length", "[Process]",
                           "ProcessPriority=Priority", "ProcessorAffinity=Processor Affinity",
                           "UseErrorDialogMonitor=Monitor For Error Dialogs"})
    alias.Add(line);
}

void TZBMultiExecAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBAction::GetPropertyHelp(desc);
  for (const char* line : {
         "EnableTimeout=Enables a timeout on the executable.",
         "TimeoutLength=Timeout length in minutes. The process will be terminated if it has run for this many "
         "minutes without exiting.",
         "TerminateOnTimeout=If true, the executable will be terminated and the action will fail if it times out. "
         "If false, Zarnbuild will leave the action to complete on its own.",
         "ProcessorAffinity=This is a bit mask of the processors on which the process will be allowed to run.",
         "ProcessPriority=This specifies the priority at which the child process will run.",
         "ImpersonateUser=Enable this option to have the action run as a different user.",
         "UseErrorDialogMonitor=Enable this option to automatically watch for an error dialog which has stalled "
         "the target process. The dialog will be closed, and if this is not possible the process will be "
         "terminated. This option will not work with all applications.",
       })
    desc.Add(line);
}

IProcessPtr TZBMultiExecAction::NewActionProcess()
{
  const IProcessPtr process = CreateProcess();
  const TImpersonation& impersonation = Impersonation();
  // The two run-as flags are passed even when the option is off; the user name and password are
  // expanded and passed only when it is on.
  process->SetImpersonateUser(impersonation.User);
  process->SetImpersonateUserNetCredsOnly(impersonation.UseNetCredOnly);
  if (impersonation.User) {
    try {
      process->SetImpersonateUserName(ExpandExpression(impersonation.UserName, true));
    } catch (const std::exception& e) {
      // Rethrown with a prefix so that the log tells a failing user name from a failing password.
      throw Exception(std::string("Could not expand variables in the impersonation username: ") + e.what());
    }
    std::string password = GetImpersonateUserPassword();
    // Expansion is optional because a password may contain text that looks like a variable;
    // without the flag it is passed on literally.
    if (impersonation.ExpandToken) {
      try {
        password = ExpandExpression(password, true);
      } catch (const std::exception& e) {
        throw Exception(std::string("Could not expand variables in the impersonation password: ") + e.what());
      }
    }
    process->SetImpersonateUserPassword(password);
  }
  process->SetUseDialogMonitor(FUseErrorDialogMonitor);
  process->SetProcessorAffinity(FProcessorAffinity);
  process->SetThreadPriority(FProcessPriority);
  // A length of 0 counts as no time-out, even with the option enabled.
  if (FEnableTimeout && FTimeoutLength != 0) {
    // Every program of one execution shares the budget, counted in 64 bits
    // (minutes times 60000 leaves 32 bits).
    const std::uint64_t budget = static_cast<std::uint64_t>(FTimeoutLength) * 60000;
    const std::uint64_t used = TWindowsUtils::GetElapsedTime(FStartTick);
    // With 2 minutes the budget is 120000 ms; after 30000 ms a new process gets 90000. A spent
    // budget gives 1 ms, as the unsigned difference would otherwise wrap to a huge value.
    const std::uint64_t left = budget > used ? budget - used : 1;
    // The setter takes 32 bits, so longer budgets are cut: 71582 minutes (4294920000 ms) still
    // fit, 71583 do not.
    process->SetTimeout(static_cast<std::uint32_t>(std::min<std::uint64_t>(left, 0xFFFFFFFEu)));
    process->SetTerminateOnTimeout(FTerminateOnTimeout);
  }
  return process;
}

bool TZBMultiExecAction::CheckProcessCleanExit(const IProcessPtr& process, std::string& text)
{
  text.clear();
  // The checks run in this order and the first two end the judgement, so a killed process is
  // reported as such whatever its time-out or dialog state. Other exit codes are not judged here
  // and remain the caller's task.
  if (process->GetExitCode() == ProcessTreeKilled) {
    text = "Process was terminated.";
    return false;
  }
  if (FEnableTimeout && process->GetTimedOut()) {
    FTimedOut = true;
    // Names the configured length, although the process itself may have had only the rest of the
    // budget.
    text = "Execution timed out after " + std::to_string(FTimeoutLength) + " minutes.";
    return false;
  }
  bool result = true;
  const IZBDialogMonitorPtr monitor = FUseErrorDialogMonitor ? process->GetErrorDialogMonitor() : nullptr;
  if (monitor && monitor->GetDialogState() != TZBDialogState::dsNoDialog) {
    // A closed dialog leaves the result true but still yields a text; any other state apart from
    // dsNoDialog makes the result false.
    if (monitor->GetDialogState() == TZBDialogState::dsDialogClosed) {
      text = "Process displayed a modal dialog, which was then closed.";
    } else {
      text = "Process displayed a modal dialog, and was terminated.";
      result = false;
    }
    if (const std::string dialogText = monitor->GetDialogText(); !dialogText.empty())
      text += "\r\nThe following text was read from the dialog (may be incomplete):\r\n" + dialogText;
  }
  return result;
}

bool TZBMultiExecAction::CheckProcessCleanExit(const IProcessPtr& process)
{
  std::string text;
  const bool result = CheckProcessCleanExit(process, text);
  // The text decides whether to log, not the result, so a dialog that was closed is logged as an
  // Error while the method returns true.
  if (!text.empty())
    SendMessage(text, TStatusTag::Error);
  return result;
}

} // namespace Kavlo
