#pragma once

#include "Core/Process/Kavlo.Core.Process.Interfaces.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Kavlo::Platform {
class TProcessHandle;
}

namespace Kavlo {

class IEnvironmentBlock;
class TZBPipe;
class TZBPipeReader;
class TZBPipeWriter;

// IProcess over posix_spawn with pipes (a fork when the child must run as
// another account). The child leads a process group of its own; a kill of
// "the tree" kills that group and reports exit code 1001. Every run ends
// with its child reaped (or, when nobody waits for it, reaped in the
// background whenever it ends) and its reader and writer threads stopped,
// so no callback arrives after Execute has returned. A stream that is not
// redirected is the engine's own; an input that is not redirected is empty.
//
// Lock order: FChildLock (the child's identity while it may be signalled)
// and FWriterLock (the writer of the running child) are never held
// together; FOutputLock (pending output, capture list, callback) is held
// while a batch is delivered, and nothing else is taken under it.
class TZBProcess : public IProcess, public std::enable_shared_from_this<TZBProcess>
{
public:
  TZBProcess();
  ~TZBProcess() override;

  // Registers this class as the transient implementation of IProcess.
  static void RegisterTypes();

  std::string GetExecutable() override { return FExecutable; }
  std::uint32_t GetExitCode() override { return FLastReturn; }
  std::string GetLastErrorText() override;
  void SetExecutable(const std::string& value) override;
  std::string GetStartDir() override { return FStartDir; }
  void SetStartDir(const std::string& value) override { FStartDir = value; }
  std::string GetParams() override { return FParams; }
  void SetParams(const std::string& value) override { FParams = value; }
  bool GetRedirectStdOut() override { return FRedirectStdOut; }
  void SetRedirectStdOut(bool value) override { FRedirectStdOut = value; }
  bool GetRedirectStdIn() override { return FRedirectStdIn; }
  void SetRedirectStdIn(bool value) override { FRedirectStdIn = value; }
  bool GetRedirectStdErr() override { return FRedirectStdErr; }
  void SetRedirectStdErr(bool value) override { FRedirectStdErr = value; }
  int GetRefCount() override;
  bool GetHideWindow() override { return FHideWindow; }
  void SetHideWindow(bool value) override { FHideWindow = value; }
  std::uint32_t GetTimeout() override { return FTimeout; }
  void SetTimeout(std::uint32_t value) override { FTimeout = value; }
  std::uint32_t GetTerminateReturnCode() override { return FTerminateReturnCode; }
  void SetTerminateReturnCode(std::uint32_t value) override { FTerminateReturnCode = value; }
  bool GetTimedOut() override { return FTimedOut; }
  bool GetWaitForCompletion() override { return FWaitForCompletion; }
  void SetWaitForCompletion(bool value) override { FWaitForCompletion = value; }
  bool GetTerminateOnTimeout() override { return FTerminateOnTimeout; }
  void SetTerminateOnTimeout(bool value) override { FTerminateOnTimeout = value; }
  IStdIOCallbackPtr GetCallBack() override;
  void SetCallBack(const IStdIOCallbackPtr& value) override;
  void SetTerminateEvent(Platform::TEvent* value) override { FTerminateEvent = value; }
  Platform::TEvent* GetTerminateEvent() override { return FTerminateEvent; }
  void Reserved() override {}
  std::uint32_t Execute() override;
  std::uint32_t ExecuteToStrings(Platform::TStringList& output) override;
  bool WriteString(const std::string& text) override;
  bool WriteLn(const std::string& text) override;
  void TerminateProcessTree() override;
  std::string GetInputFile() override { return FInputFile; }
  void SetInputFile(const std::string& value) override { FInputFile = value; }
  int GetProcessID() override { return FProcessID; }
  const Platform::TEncoding* GetEncoding() override { return FEncoding; }
  void SetEncoding(const Platform::TEncoding* value) override;
  TZBExecuteThreadPriority GetThreadPriority() override { return FThreadPriority; }
  void SetThreadPriority(TZBExecuteThreadPriority value) override { FThreadPriority = value; }
  std::uint32_t GetProcessorAffinity() override { return FProcessorAffinity; }
  void SetProcessorAffinity(std::uint32_t value) override { FProcessorAffinity = value; }
  Platform::TStringList& GetEnvironmentVariables() override { return *FEnvironmentVariables; }
  bool GetImpersonateUser() override { return FImpersonateUser; }
  std::string GetImpersonateUserName() override { return FImpersonateUserName; }
  std::string GetImpersonateUserPassword() override { return FImpersonateUserPassword; }
  bool GetImpersonateUserNetCredsOnly() override { return FImpersonateUserNetCredsOnly; }
  void SetImpersonateUser(bool value) override { FImpersonateUser = value; }
  void SetImpersonateUserName(const std::string& value) override;
  void SetImpersonateUserPassword(const std::string& value) override { FImpersonateUserPassword = value; }
  void SetImpersonateUserNetCredsOnly(bool value) override { FImpersonateUserNetCredsOnly = value; }
  bool GetUseDialogMonitor() override { return FUseDialogMonitor; }
  void SetUseDialogMonitor(bool value) override { FUseDialogMonitor = value; }
  std::shared_ptr<IZBDialogMonitor> GetErrorDialogMonitor() override { return FErrorDialogMonitor; }
  bool GetInheritEnvironment() override { return FInheritEnvironment; }
  void SetInheritEnvironment(bool value) override { FInheritEnvironment = value; }

private:
  struct TChildStreams;
  class TRunGuard;

  std::uint32_t DoExecute();
  std::uint32_t DoRedirectedExecute();
  // The start folder (this process's current folder when none is set),
  // absolute.
  std::string StartFolder();
  std::string InputFileName();
  void CloseInputFile();
  void SetupRedirection(TChildStreams& streams);
  void StartProcess(const TChildStreams& streams);
  pid_t Spawn(const std::string& program, std::vector<std::string>& arguments, char* const* environment,
              const TChildStreams& streams, const std::string& startFolder);
  void ApplyPriorityAndAffinity();
  std::uint32_t WaitForProcess();
  // Kills the child's process group while the child is not reaped yet.
  void KillProcessTree();
  void KillProcessTreeLocked();
  // Reaps the child: its exit code, 1001 when it was killed, 995 when the
  // dialog monitor ended it.
  std::uint32_t ReapProcess();
  // Leaves a running child to a background reaper.
  void ReleaseProcess();
  // Kills and reaps a child that is still ours.
  void AbandonChild();
  void RedirectedProcessTerminated();
  void AddLine(const std::string& line, bool standardError);
  void Flush(bool standardError);
  void DeliverLocked(bool standardError);

  std::string FExecutable;
  std::unique_ptr<Platform::TStringList> FEnvironmentVariables;
  bool FInheritEnvironment = true;
  std::shared_ptr<IEnvironmentBlock> FEnvironmentBlock;
  std::uint32_t FLastReturn = 0;
  std::string FStartDir;
  std::string FParams;
  bool FHideWindow = true;
  bool FRedirectStdErr = true;
  bool FRedirectStdIn = false;
  bool FRedirectStdOut = true;
  std::unique_ptr<TZBPipe> FStdOutPipe;
  std::unique_ptr<TZBPipe> FStdErrPipe;
  std::unique_ptr<TZBPipe> FStdInPipe;
  std::unique_ptr<TZBPipeReader> FStdOutPipeReaderThread;
  std::unique_ptr<TZBPipeReader> FStdErrPipeReaderThread;
  std::unique_ptr<TZBPipeWriter> FPipeWriterThread;
  Platform::TStringList* FOutput = nullptr;
  std::atomic<bool> FRunning{false};
  IStdIOCallbackPtr FCallBack;
  std::uint32_t FTimeout = 0;
  bool FWaitForCompletion = true;
  bool FTerminateOnTimeout = true;
  std::uint32_t FTerminateReturnCode = 999;
  bool FTimedOut = false;
  bool FCallBackIsSelf = false;
  Platform::TEvent* FTerminateEvent = nullptr;
  std::vector<std::string> FStdOutCache;
  std::vector<std::string> FStdErrCache;
  std::uint32_t FLastStdOut = 0;
  std::uint32_t FLastStdErr = 0;
  std::string FInputFile;
  int FInputHandle = -1;
  std::uint32_t FProcessorAffinity = 0;
  TZBExecuteThreadPriority FThreadPriority = TZBExecuteThreadPriority::tpNormal;
  bool FImpersonateUser = false;
  std::string FImpersonateUserName;
  std::string FImpersonateUserPassword;
  bool FImpersonateUserNetCredsOnly = false;
  bool FUseDialogMonitor = false;
  std::shared_ptr<IZBDialogMonitor> FErrorDialogMonitor;
  std::mutex FOutputLock;
  const Platform::TEncoding* FEncoding;

  // The child of the current run.
  std::mutex FChildLock;
  std::mutex FWriterLock;
  pid_t FProcessID = 0;
  bool FChildOwned = false; // started, not reaped and not left to a background reaper
  bool FKilled = false;
  // Asked to end the tree while the child was being started: its first line
  // can reach a callback before its identity is known.
  bool FTerminateRequested = false;
  std::unique_ptr<Platform::TProcessHandle> FProcessHandle;
};

} // namespace Kavlo
