#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kavlo::Platform {
class TEncoding;
class TEvent;
class TStringList;
} // namespace Kavlo::Platform

namespace Kavlo {

class IProcess;

// The priority a child runs at; any other value counts as normal.
enum class TZBExecuteThreadPriority : std::uint8_t { tpNormal, tpAboveNormal, tpBelowNormal, tpIdle };

// Exit codes the engine reports for a child.
inline constexpr std::uint32_t ProcessStillActive = 259;
inline constexpr std::uint32_t ProcessTreeKilled = 1001;
inline constexpr std::uint32_t DialogMonitorKilled = 995;

// Receives a child's output in batches: one or more lines joined by CR LF,
// without a trailing CR LF. Calls arrive on the reader threads while Execute
// blocks, one at a time.
class KAVLO_API IStdIOCallback : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{E82680F3-24E1-4B6F-BF8C-8B9170F0A731}");

  // Whether the calls must run on the host's main thread.
  virtual bool RequiresSync() = 0;
  virtual void OnStdOutData(const std::shared_ptr<IProcess>& process, const std::string& text) = 0;
  virtual void OnStdErrData(const std::shared_ptr<IProcess>& process, const std::string& text) = 0;
};

using IStdIOCallbackPtr = std::shared_ptr<IStdIOCallback>;

// The engine's one way to start an external program. Set the properties,
// call Execute or ExecuteToStrings on the thread that is to block, then read
// the exit code and the time-out mark. The same object may run again.
//
// The program never runs through a shell: it is the executable, with the
// parameter text split into arguments by POSIX shell quoting. It leads a
// process group of its own; killing "the tree" kills that group.
class KAVLO_API IProcess : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{19A84B87-4AD2-4C76-9705-8B968530F1DD}");

  // The settings below are plain properties; none raises.
  virtual std::string GetExecutable() = 0;
  // The exit code of the last run (128 + the signal for a child a signal
  // ended), or the error number of a failed start.
  virtual std::uint32_t GetExitCode() = 0;
  virtual std::string GetLastErrorText() = 0;
  // Stored without surrounding quotes.
  virtual void SetExecutable(const std::string& value) = 0;
  virtual std::string GetStartDir() = 0;
  virtual void SetStartDir(const std::string& value) = 0;
  virtual std::string GetParams() = 0;
  virtual void SetParams(const std::string& value) = 0;
  virtual bool GetRedirectStdOut() = 0;
  virtual void SetRedirectStdOut(bool value) = 0;
  virtual bool GetRedirectStdIn() = 0;
  virtual void SetRedirectStdIn(bool value) = 0;
  virtual bool GetRedirectStdErr() = 0;
  virtual void SetRedirectStdErr(bool value) = 0;
  virtual int GetRefCount() = 0;
  // No meaning without windows; kept for callers that set it.
  virtual bool GetHideWindow() = 0;
  virtual void SetHideWindow(bool value) = 0;
  // Milliseconds; 0 waits without limit.
  virtual std::uint32_t GetTimeout() = 0;
  virtual void SetTimeout(std::uint32_t value) = 0;
  virtual std::uint32_t GetTerminateReturnCode() = 0;
  virtual void SetTerminateReturnCode(std::uint32_t value) = 0;
  virtual bool GetTimedOut() = 0;
  virtual bool GetWaitForCompletion() = 0;
  virtual void SetWaitForCompletion(bool value) = 0;
  virtual bool GetTerminateOnTimeout() = 0;
  virtual void SetTerminateOnTimeout(bool value) = 0;
  virtual IStdIOCallbackPtr GetCallBack() = 0;
  virtual void SetCallBack(const IStdIOCallbackPtr& value) = 0;
  // Not owned: it must outlive the runs that use it.
  virtual void SetTerminateEvent(Platform::TEvent* value) = 0;
  virtual Platform::TEvent* GetTerminateEvent() = 0;
  virtual void Reserved() = 0;
  // Runs the program and answers its exit code (ExecuteToStrings collects
  // the output lines too). Raises Exception without an executable, for a
  // missing input file, a bad affinity or a program that does not start,
  // and EOSError when the pipes or the input file cannot be opened.
  virtual std::uint32_t Execute() = 0;
  virtual std::uint32_t ExecuteToStrings(Platform::TStringList& output) = 0;
  // Writes to the running child's standard input; false when none runs.
  virtual bool WriteString(const std::string& text) = 0;
  virtual bool WriteLn(const std::string& text) = 0;
  // Kills the running child's process group; nothing when none runs.
  virtual void TerminateProcessTree() = 0;
  virtual std::string GetInputFile() = 0;
  virtual void SetInputFile(const std::string& value) = 0;
  virtual int GetProcessID() = 0;
  virtual const Platform::TEncoding* GetEncoding() = 0;
  // None is ignored.
  virtual void SetEncoding(const Platform::TEncoding* value) = 0;
  virtual TZBExecuteThreadPriority GetThreadPriority() = 0;
  virtual void SetThreadPriority(TZBExecuteThreadPriority value) = 0;
  virtual std::uint32_t GetProcessorAffinity() = 0;
  virtual void SetProcessorAffinity(std::uint32_t value) = 0;
  // name=value lines for the child's environment, filled by the caller.
  virtual Platform::TStringList& GetEnvironmentVariables() = 0;
  virtual bool GetImpersonateUser() = 0;
  virtual std::string GetImpersonateUserName() = 0;
  virtual std::string GetImpersonateUserPassword() = 0;
  virtual bool GetImpersonateUserNetCredsOnly() = 0;
  virtual void SetImpersonateUser(bool value) = 0;
  // "domain\user" is stored as "user@domain".
  virtual void SetImpersonateUserName(const std::string& value) = 0;
  virtual void SetImpersonateUserPassword(const std::string& value) = 0;
  virtual void SetImpersonateUserNetCredsOnly(bool value) = 0;
  virtual bool GetUseDialogMonitor() = 0;
  virtual void SetUseDialogMonitor(bool value) = 0;
  // The watcher of the last run when it used the dialog monitor; nullptr
  // otherwise.
  virtual IZBDialogMonitorPtr GetErrorDialogMonitor() = 0;
  // Whether the environment lines go on top of the engine's environment
  // (true, the default) or are the child's whole environment, so that no
  // lines start it with none.
  virtual bool GetInheritEnvironment() = 0;
  virtual void SetInheritEnvironment(bool value) = 0;
};

using IProcessPtr = std::shared_ptr<IProcess>;

class KAVLO_API TProcess
{
public:
  TProcess() = delete;

  // A new process object from the service container; raises Exception before
  // InitCore registered one.
  static IProcessPtr NewProcess();
};

} // namespace Kavlo
