#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Kavlo {

enum class TZBExecuteThreadPriority : std::uint8_t;

template <>
const TEnumMeta& EnumMetaOf<TZBExecuteThreadPriority>();

// The base of actions that run external programs: the process settings
// (time-out, priority, processor affinity, run-as user, error-dialog
// monitor), configured child processes that share one time budget per
// execution, and the judgement of how a process ended.
class KAVLO_API TZBMultiExecAction : public TZBAction, public virtual IZBTimeoutAction
{
public:
  TZBMultiExecAction();
  static const TClassMeta& ClassMeta();

  // Stamps the start of the execution and clears the time-out mark;
  // subclasses call it first.
  bool Execute() override;
  void Loaded() override;
  bool GetTimedOut() override;
  bool CanImpersonateUser() override;
  bool GetCanTimeout() override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  // IZBTimeoutAction
  bool GetEnableTimeout() override { return FEnableTimeout; }
  void SetEnableTimeout(bool value) override { FEnableTimeout = value; }
  std::uint32_t GetTimeoutLength() override { return FTimeoutLength; }
  void SetTimeoutLength(std::uint32_t value) override { FTimeoutLength = value; }

  bool GetTerminateOnTimeout() const { return FTerminateOnTimeout; }
  void SetTerminateOnTimeout(bool value) { FTerminateOnTimeout = value; }
  TZBExecuteThreadPriority GetProcessPriority() const { return FProcessPriority; }
  void SetProcessPriority(TZBExecuteThreadPriority value) { FProcessPriority = value; }
  std::uint32_t GetProcessorAffinity() const { return FProcessorAffinity; }
  // While loading the mask is kept as stored; afterwards only the bits of
  // processors the machine has remain.
  void SetProcessorAffinity(std::uint32_t value);
  bool GetUseErrorDialogMonitor() const { return FUseErrorDialogMonitor; }
  void SetUseErrorDialogMonitor(bool value) { FUseErrorDialogMonitor = value; }
  // The run-as password in the clear: never logged.
  std::string GetImpersonateUserPassword() const { return Impersonation().Token; }

  // A new child process set up from these settings; the time-out is what
  // is left of this execution's budget.
  IProcessPtr NewActionProcess();
  // Whether the process ended cleanly; text explains why not (or what the
  // dialog monitor found).
  bool CheckProcessCleanExit(const IProcessPtr& process, std::string& text);
  // The same, logging a non-empty text as an Error message.
  bool CheckProcessCleanExit(const IProcessPtr& process);

protected:
  void SetTimedOut(bool value) { FTimedOut = value; }

private:
  bool FEnableTimeout = false;
  std::uint32_t FTimeoutLength = 2;
  bool FTerminateOnTimeout = false;
  TZBExecuteThreadPriority FProcessPriority;
  std::uint32_t FProcessorAffinity = 0;
  bool FUseErrorDialogMonitor = false;
  std::uint32_t FStartTick = 0;
  bool FLoading = true;
  std::atomic<bool> FTimedOut = false;
};

} // namespace Kavlo
