/*
 * Runs a program as a child process, waits for it or lets it go, and passes its output on in
 * batches of lines or into a string list. Execute picks the plain or the redirected run; both
 * start the child under a TRunGuard, which kills and reaps a child still owned and takes the
 * redirection down on each way out. FChildLock guards the ownership of the child and the requests
 * to kill it, FOutputLock the receivers and the held back lines, FWriterLock the input writer.
 * Killing and reaping first check FChildOwned under the lock, because a reaped identifier may pass
 * to another process.
 */
#include "Core/Process/Kavlo.Core.Process.Impl.h"

#include "Core/Kavlo.Core.IoC.Register.h"
#include "Core/Process/Kavlo.Core.Process.Environment.h"
#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.h"
#include "Core/Process/Kavlo.Core.Process.Pipe.h"
#include "Core/Process/Kavlo.Core.Process.RunAs.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.ShellWords.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kavlo {

namespace {

// How long one pass of the wait for a child lasts, and how long it waits on
// the terminate event in each pass.
constexpr int WaitSliceMs = 50;
constexpr int EventSliceMs = 10;
// Lines of a stream held back, and for how long at most, before a batch
// goes to the callback.
constexpr std::size_t MaxPendingLines = 7;
constexpr std::uint32_t MaxPendingMs = 59;

std::string SystemMessage(int error)
{
  return std::strerror(error);
}

// A pipe for one of the child's standard streams.
std::unique_ptr<TZBPipe> NewRedirectPipe()
{
  try {
    return std::make_unique<TZBPipe>();
  } catch (const Platform::EOSError& e) {
    // Rethrown with the same error code, so that callers can still tell the cause; only the text
    // gains the context.
    throw Platform::EOSError(
      "Could not create pipe handles for redirect : " + std::string(std::strerror(e.ErrorCode())), e.ErrorCode());
  }
}

// The nice value of a priority; normal leaves the child's alone.
int NiceValue(TZBExecuteThreadPriority priority)
{
  switch (priority) {
  case TZBExecuteThreadPriority::tpAboveNormal:
    return -5;
  case TZBExecuteThreadPriority::tpBelowNormal:
    return 5;
  case TZBExecuteThreadPriority::tpIdle:
    return 19;
  default:
    return 0;
  }
}

} // namespace

// The descriptors the child gets as its standard streams (-1: the engine's
// own), and the null device this run opened for it.
struct TZBProcess::TChildStreams
{
  TChildStreams() = default;
  ~TChildStreams()
  {
    if (NullDevice >= 0)
      ::close(NullDevice);
  }
  // A copy would close the same null device a second time.
  TChildStreams(const TChildStreams&) = delete;
  TChildStreams& operator=(const TChildStreams&) = delete;

  // An input that is at its end from the start.
  int EmptyInput()
  {
    // Opened at the first call and kept for later ones. O_CLOEXEC keeps this descriptor out of the
    // child, which gets only the copy made onto its standard input.
    if (NullDevice < 0)
      NullDevice = Platform::AboveStandardStreams(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    return NullDevice;
  }

  // Borrowed from the pipes or the input file, which close them; only NullDevice is closed here.
  int Handles[3] = {-1, -1, -1};
  int NullDevice = -1;
};

TZBProcess::TZBProcess()
  : FEnvironmentVariables(std::make_unique<Platform::TStringList>()), FEncoding(Platform::TEncoding::UTF8())
{}

TZBProcess::~TZBProcess()
{
  if (FRunning && FWaitForCompletion)
    TerminateProcessTree();
  // A child that was released is no longer owned and so outlives this object; one still owned is
  // killed first, so that the reaping has an end to collect.
  if (FChildOwned) {
    KillProcessTree();
    ReapProcess();
  }
}

void TZBProcess::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IProcess, TZBProcess>(false);
}

std::string TZBProcess::GetLastErrorText()
{
  // After a failed start FLastReturn holds the system's error number, which is put into words
  // here.
  return SystemMessage(static_cast<int>(FLastReturn));
}

void TZBProcess::SetExecutable(const std::string& value)
{
  FExecutable = StripQuotes(value);
}

int TZBProcess::GetRefCount()
{
  // A weak pointer adds no reference of its own, so this counts the owners alone.
  return static_cast<int>(weak_from_this().use_count());
}

IStdIOCallbackPtr TZBProcess::GetCallBack()
{
  std::lock_guard lock(FOutputLock);
  return FCallBack;
}

void TZBProcess::SetCallBack(const IStdIOCallbackPtr& value)
{
  std::lock_guard lock(FOutputLock);
  FCallBack = value;
}

void TZBProcess::SetEncoding(const Platform::TEncoding* value)
{
  // Null leaves the encoding as it is, since WriteString uses it without a check.
  if (value)
    FEncoding = value;
}

void TZBProcess::SetImpersonateUserName(const std::string& value)
{
  // Splits at the first backslash and turns the halves round: "CORP\builder" becomes
  // "builder@CORP".
  const std::size_t backslash = value.find('\\');
  FImpersonateUserName =
    backslash == std::string::npos ? value : value.substr(backslash + 1) + "@" + value.substr(0, backslash);
}

// Running

std::uint32_t TZBProcess::Execute()
{
  FLastReturn = 0;
  FTimedOut = false;
  if (Platform::Trim(FExecutable).empty())
    throw Exception("IProcess - Executable property not set");
  // Redirection needs both a run that waits and someone to take the lines; a run that does not
  // wait would leave nobody to read the pipes.
  const bool redirected = FWaitForCompletion && (GetCallBack() || FCallBackIsSelf);
  const std::uint32_t result = redirected ? DoRedirectedExecute() : DoExecute();
  FLastReturn = result;
  return result;
}

std::uint32_t TZBProcess::ExecuteToStrings(Platform::TStringList& output)
{
  {
    // AddLine prefers a callback to the list, so the callback is dropped for the lines to reach
    // output. It is not put back afterwards.
    std::lock_guard lock(FOutputLock);
    FOutput = &output;
    FCallBack.reset();
  }
  FCallBackIsSelf = true;
  // The list belongs to the caller, so the pointer to it is cleared even when Execute throws.
  struct TRestore
  {
    TZBProcess& Process;
    ~TRestore()
    {
      std::lock_guard lock(Process.FOutputLock);
      Process.FOutput = nullptr;
      Process.FCallBackIsSelf = false;
    }
  } restore{*this};
  return Execute();
}

// Ends a run however it leaves: a child still ours is killed and reaped,
// the redirection torn down; errors at that point are reported, as the run
// may already be leaving with an error of its own.
class TZBProcess::TRunGuard
{
public:
  TRunGuard(TZBProcess& process, bool redirected) : FProcess(process), FRedirected(redirected)
  {
    // A request left over from an earlier run must not kill this one's child. One that comes after
    // this point is kept until StartProcess has recorded the child.
    const std::lock_guard lock(FProcess.FChildLock);
    FProcess.FTerminateRequested = false;
  }
  ~TRunGuard()
  {
    // An exception leaving a destructor while another is under way would end the whole engine.
    try {
      // After an ordinary end, or when the child was released, nothing is owned any more and this
      // does nothing.
      FProcess.AbandonChild();
      if (FRedirected)
        FProcess.RedirectedProcessTerminated();
    } catch (...) {
      ReportCurrentException("Ending a child process failed: ");
    }
    FProcess.FRunning = false;
  }
  TRunGuard(const TRunGuard&) = delete;
  TRunGuard& operator=(const TRunGuard&) = delete;

private:
  TZBProcess& FProcess;
  bool FRedirected;
};

std::uint32_t TZBProcess::DoExecute()
{
  // Made before the guard and so destroyed after it. The two output handles stay -1, so the child
  // writes to the engine's own streams.
  TChildStreams streams;
  streams.Handles[0] = streams.EmptyInput();
  const TRunGuard guard(*this, false);
  StartProcess(streams);
  return WaitForProcess();
}

std::uint32_t TZBProcess::DoRedirectedExecute()
{
  // Checked before any pipe or thread exists, so a missing file leaves nothing to take down.
  if (!Platform::Trim(FInputFile).empty() && !TPathUtils::FileExists(InputFileName()))
    throw Exception("IProcess - InputFile not found!");
  TChildStreams streams;
  // In place before the set-up, so that a failure halfway through it still takes down the pipes
  // and threads already made.
  const TRunGuard guard(*this, true);
  SetupRedirection(streams);
  StartProcess(streams);
  // Only the child holds its ends now, so the readers see the end of its
  // output when it ends.
  if (FStdOutPipe)
    FStdOutPipe->CloseWrite();
  if (FStdErrPipe)
    FStdErrPipe->CloseWrite();
  // With our read end closed, a write fails once no other process holds the child's end, instead
  // of waiting on a full pipe for good.
  if (FStdInPipe)
    FStdInPipe->CloseRead();
  CloseInputFile();
  const std::uint32_t result = WaitForProcess();
  // Called here so that its errors reach the caller, whereas the guard only reports them; the
  // guard's second call finds nothing left to take down.
  RedirectedProcessTerminated();
  return result;
}

std::string TZBProcess::StartFolder()
{
  // The current folder is stored at first use, so later runs keep it even when the engine changes
  // its own.
  if (FStartDir.empty())
    FStartDir = Platform::GetCurrentDir();
  return Platform::ExpandFileName(FStartDir);
}

std::string TZBProcess::InputFileName()
{
  return Platform::ExpandFileNameRelativeTo(std::string(Platform::Trim(FInputFile)), StartFolder());
}

void TZBProcess::CloseInputFile()
{
  if (FInputHandle >= 0)
    ::close(FInputHandle);
  // The mark keeps a second call from closing a number that has since been given to another file.
  FInputHandle = -1;
}

void TZBProcess::SetupRedirection(TChildStreams& streams)
{
  // An input file wins over a redirected input; with neither, the child reads the end of its input
  // at once.
  if (!Platform::Trim(FInputFile).empty()) {
    const std::string inputFile = InputFileName();
    FInputHandle = Platform::AboveStandardStreams(::open(inputFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (FInputHandle < 0)
      Platform::RaiseLastOSError("the input file " + inputFile);
    streams.Handles[0] = FInputHandle;
  } else if (FRedirectStdIn) {
    FStdInPipe = NewRedirectPipe();
    FStdInPipe->SetNonBlocking(false);
    streams.Handles[0] = FStdInPipe->ReadHandle();
    // WriteString may look for the writer from another thread, so it is put in place under the
    // lock.
    std::lock_guard lock(FWriterLock);
    FPipeWriterThread = std::make_unique<TZBPipeWriter>(FStdInPipe.get());
  } else {
    streams.Handles[0] = streams.EmptyInput();
  }

  // The readers' functions hold this object's plain pointer, so both readers must be shut down
  // before it goes; RedirectedProcessTerminated does that. A stream not redirected keeps -1.
  if (FRedirectStdOut) {
    FStdOutPipe = NewRedirectPipe();
    FStdOutPipe->SetNonBlocking(true);
    streams.Handles[1] = FStdOutPipe->WriteHandle();
    FStdOutPipeReaderThread = std::make_unique<TZBPipeReader>(
      FStdOutPipe.get(), [this](const std::string& line) { AddLine(line, false); }, FEncoding);
  }
  if (FRedirectStdErr) {
    FStdErrPipe = NewRedirectPipe();
    FStdErrPipe->SetNonBlocking(true);
    streams.Handles[2] = FStdErrPipe->WriteHandle();
    FStdErrPipeReaderThread = std::make_unique<TZBPipeReader>(
      FStdErrPipe.get(), [this](const std::string& line) { AddLine(line, true); }, FEncoding);
  }
}

void TZBProcess::StartProcess(const TChildStreams& streams)
{
  const std::string startFolder = StartFolder();
  // A path is taken relative to the start folder; a bare name is looked up
  // along $PATH.
  const std::string program = FExecutable.find('/') == std::string::npos
    ? FExecutable
    : Platform::ExpandFileNameRelativeTo(FExecutable, startFolder);
  std::vector<std::string> arguments = Platform::SplitShellWords(FParams);
  // FParams holds only the arguments, so the program's name is put first, as it was set and not as
  // the expanded path.
  arguments.insert(arguments.begin(), FExecutable);

  // Bits outside the system's mask are refused: with a system mask of 0xF, 0x12 leaves 0x10 over
  // and fails. 0 means no setting.
  if (FProcessorAffinity != 0 && (FProcessorAffinity & ~TSystemUtils::GetSystemProcessorAffinity()) != 0)
    throw Exception("Process affinity mask " + std::to_string(FProcessorAffinity) + " is not valid on this system.");

  // Declared out here because environment points into them until the child has been started.
  std::vector<std::string> inherited;
  std::vector<char*> inheritedPointers;
  char* const* environment = nullptr;
  if (!FInheritEnvironment) {
    FEnvironmentBlock = TEnvironmentBlockFactory::CreateExact(FEnvironmentVariables.get());
  } else if (FEnvironmentVariables->Count() > 0 || FImpersonateUser) {
    // Another user always gets a block, even with no variables set, because the account's own are
    // added to it below.
    FEnvironmentBlock = TEnvironmentBlockFactory::Create(FEnvironmentVariables.get());
  } else {
    inherited = Platform::TEnvironment::Strings();
    inheritedPointers = Platform::SpawnVector(inherited);
    environment = inheritedPointers.data();
  }

  pid_t pid = 0;
  if (FImpersonateUser) {
    if (FImpersonateUserNetCredsOnly)
      throw Exception("Failed to execute program as user. Credentials for network access only have no "
                      "counterpart on Linux.");
    if (!CanRunAsAnotherUser())
      throw Exception("Failed to execute program as user. Only an engine running as root can start a "
                      "program as another user.");
    const std::string failure =
      "Failed to execute program " + FExecutable + " as user " + FImpersonateUserName + ". Error : ";
    TRunAsAccount account;
    try {
      account = CheckRunAsAccount(FImpersonateUserName, FImpersonateUserPassword);
    } catch (const Exception& e) {
      // Recorded so that GetLastErrorText has an error too; the exception carries the actual
      // reason.
      FLastReturn = EACCES;
      throw Exception(failure + e.Message());
    }
    // These replace values of the same name, inherited or set by the caller, so that the program
    // sees the account's home and not the engine's.
    FEnvironmentBlock->AddOrSet("HOME", account.Home);
    FEnvironmentBlock->AddOrSet("USER", account.Name);
    FEnvironmentBlock->AddOrSet("LOGNAME", account.Name);
    FEnvironmentBlock->AddOrSet("SHELL", account.Shell);
    TRunAsStart start;
    start.Program = program;
    start.Arguments = std::move(arguments);
    start.Environment = FEnvironmentBlock->GetEnvironmentBlock();
    start.StartDir = startFolder;
    std::copy(std::begin(streams.Handles), std::end(streams.Handles), std::begin(start.StdHandles));
    int error = 0;
    pid = SpawnAsAccount(account, start, error);
    // No child has the identifier 0, so it marks a failed start, with the reason in error.
    if (pid == 0) {
      FLastReturn = static_cast<std::uint32_t>(error);
      throw Exception(failure + SystemMessage(error));
    }
  } else {
    // Still null unless the plain inherited environment was chosen above, in which case a block
    // kept from an earlier run is passed over.
    if (!environment)
      environment = FEnvironmentBlock->GetEnvironmentBlock();
    pid = Spawn(program, arguments, environment, streams, startFolder);
  }

  {
    std::lock_guard lock(FChildLock);
    FProcessID = pid;
    FChildOwned = true;
    FKilled = false;
    // The child cannot have been reaped yet, so the identifier still surely names it when the
    // handle is made.
    FProcessHandle = std::make_unique<Platform::TProcessHandle>(pid);
    // Running from here on: the readers already deliver the child's output,
    // and a callback may have asked to kill the tree at its first line.
    FRunning = true;
    // Someone asked for the end before there was a child to kill, so the request is carried out
    // now.
    if (FTerminateRequested)
      KillProcessTreeLocked();
  }
  ApplyPriorityAndAffinity();
  // Set in both cases, so that ReapProcess does not take the verdict of an earlier run's monitor
  // for this one.
  FErrorDialogMonitor = FUseDialogMonitor ? CreateDialogMonitor(pid) : nullptr;
}

pid_t TZBProcess::Spawn(const std::string& program, std::vector<std::string>& arguments, char* const* environment,
                        const TChildStreams& streams, const std::string& startFolder)
{
  const std::vector<char*> argv = Platform::SpawnVector(arguments);

  Platform::TSpawnActions actions;
  // The child carries these copies out in order, so each source needs a number above 2; a lower
  // one could be overwritten before its turn.
  for (int target = 0; target < 3; ++target) {
    if (streams.Handles[target] >= 0)
      ::posix_spawn_file_actions_adddup2(actions.Get(), streams.Handles[target], target);
  }
  ::posix_spawn_file_actions_addchdir_np(actions.Get(), startFolder.c_str());
  const Platform::TSpawnAttributes attributes(true);
  pid_t pid = 0;
  // Both calls return the error instead of setting errno, and pid counts only when they return 0.
  const int error = program.find('/') == std::string::npos
    ? ::posix_spawnp(&pid, program.c_str(), actions.Get(), attributes.Get(), argv.data(), environment)
    : ::posix_spawn(&pid, program.c_str(), actions.Get(), attributes.Get(), argv.data(), environment);
  if (error != 0) {
    FLastReturn = static_cast<std::uint32_t>(error);
    throw Exception("Failed to execute program. Error : " + SystemMessage(error));
  }
  return pid;
}

void TZBProcess::ApplyPriorityAndAffinity()
{
  // Raising the priority needs a privilege the engine may lack; the child
  // then runs at normal priority, as it would have without the setting.
  const int nice = NiceValue(FThreadPriority);
  if (nice != 0)
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(FProcessID), nice);
  if (FProcessorAffinity == 0)
    return;
  cpu_set_t processors;
  CPU_ZERO(&processors);
  // Each bit stands for one processor: 0x5 picks 0 and 2.
  for (int cpu = 0; cpu < 32; ++cpu) {
    if (FProcessorAffinity & (1u << cpu))
      CPU_SET(cpu, &processors);
  }
  if (::sched_setaffinity(FProcessID, sizeof processors, &processors) != 0) {
    // Saved first, because the calls made in ending the child may change errno.
    const int error = errno;
    // The child already runs by now, so a refused mask ends it rather than letting it go on using
    // other processors.
    AbandonChild();
    throw Exception("Failed to set process affinity mask : " + SystemMessage(error));
  }
}

std::uint32_t TZBProcess::WaitForProcess()
{
  if (!FWaitForCompletion) {
    // Gives up ownership, so that the guard of the run leaves the child alone.
    ReleaseProcess();
    return ProcessStillActive;
  }
  using TClock = std::chrono::steady_clock;
  // Fixed once, so that the length of the passes does not add up. A timeout of 120 waits about 50,
  // 50 and 20 ms; 0 waits without limit.
  const auto deadline = TClock::now() + std::chrono::milliseconds(FTimeout);
  for (;;) {
    int slice = WaitSliceMs;
    if (FTimeout != 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
      if (left <= 0)
        break;
      slice = static_cast<int>(std::min<long long>(slice, left));
    }
    if (FTerminateEvent) {
      // Each pass waits up to 10 ms on the event and then only glances at the child, so either one
      // is noticed soon.
      if (FTerminateEvent->WaitFor(static_cast<std::uint32_t>(std::min(slice, EventSliceMs))) ==
          Platform::TWaitResult::wrSignaled) {
        KillProcessTree();
        return ReapProcess();
      }
      if (FProcessHandle->WaitForEnd(0))
        return ReapProcess();
    } else if (FProcessHandle->WaitForEnd(slice)) {
      return ReapProcess();
    }
  }
  FTimedOut = true;
  // The child may have ended just at the deadline; its own exit code is then returned, though
  // FTimedOut stays set.
  if (FProcessHandle->WaitForEnd(0))
    return ReapProcess();
  // The child goes on running without an owner, and the caller learns that from
  // ProcessStillActive.
  if (!FTerminateOnTimeout) {
    ReleaseProcess();
    return ProcessStillActive;
  }
  KillProcessTree();
  ReapProcess();
  return FTerminateReturnCode;
}

void TZBProcess::TerminateProcessTree()
{
  if (!FWaitForCompletion)
    return;
  // May come from a callback before StartProcess has recorded the child. The lock makes sure that
  // the request is either carried out here or seen there.
  std::lock_guard lock(FChildLock);
  if (FChildOwned)
    KillProcessTreeLocked();
  else
    FTerminateRequested = true;
}

void TZBProcess::KillProcessTree()
{
  std::lock_guard lock(FChildLock);
  KillProcessTreeLocked();
}

// The caller holds FChildLock. FKilled makes ReapProcess report the kill whatever status the child
// left.
void TZBProcess::KillProcessTreeLocked()
{
  if (!FChildOwned)
    return;
  Platform::KillProcessGroup(FProcessID);
  FKilled = true;
  FTerminateReturnCode = ProcessTreeKilled;
}

std::uint32_t TZBProcess::ReapProcess()
{
  // Reaping and giving up ownership happen under one lock, so no kill can fall between them and
  // hit a new process with the same identifier. The callers have seen the child end or have killed
  // it, so the wait is short. A second call returns 0.
  std::lock_guard lock(FChildLock);
  if (!FChildOwned)
    return 0;
  const int status = Platform::ReapChild(FProcessID);
  FChildOwned = false;
  // A kill of our own takes precedence over one by the dialog monitor.
  if (FKilled)
    return ProcessTreeKilled;
  // The monitor has ended the tree when it reads killed (it holds its state
  // until the kill is done).
  if (FErrorDialogMonitor && FErrorDialogMonitor->GetDialogState() == TZBDialogState::dsDialogKilled)
    return DialogMonitorKilled;
  return Platform::ExitCodeOfStatus(status);
}

void TZBProcess::ReleaseProcess()
{
  std::lock_guard lock(FChildLock);
  // Someone must still collect the status when the child ends, or it would remain as a zombie.
  if (FChildOwned)
    Platform::ReapChildInBackground(FProcessID);
  FChildOwned = false;
}

void TZBProcess::AbandonChild()
{
  KillProcessTree();
  ReapProcess();
}

void TZBProcess::RedirectedProcessTerminated()
{
  // The order matters: the readers stop before their pipes go, the writer before the input pipe it
  // was given, and the held back lines are flushed last, when no reader can add more.
  FRunning = false;
  if (FStdOutPipeReaderThread) {
    FStdOutPipeReaderThread->ShutDown();
    FStdOutPipeReaderThread.reset();
  }
  if (FStdErrPipeReaderThread) {
    FStdErrPipeReaderThread->ShutDown();
    FStdErrPipeReaderThread.reset();
  }
  std::unique_ptr<TZBPipeWriter> writer;
  {
    // Taken out under the lock but destroyed outside it, so that a WriteString meanwhile returns
    // false at once instead of waiting for the writer to finish.
    std::lock_guard lock(FWriterLock);
    writer.swap(FPipeWriterThread);
  }
  writer.reset();
  FStdOutPipe.reset();
  FStdErrPipe.reset();
  FStdInPipe.reset();
  CloseInputFile();
  Flush(false);
  Flush(true);
}

// Output

void TZBProcess::AddLine(const std::string& line, bool standardError)
{
  std::lock_guard lock(FOutputLock);
  if (FCallBack) {
    std::vector<std::string>& pending = standardError ? FStdErrCache : FStdOutCache;
    std::uint32_t& lastDelivery = standardError ? FLastStdErr : FLastStdOut;
    pending.push_back(line);
    // The eighth line sends the batch, or an earlier one that comes more than 59 ms after the last
    // delivery. The time is looked at only when a line arrives, so a lone line may wait for the
    // next one or for Flush.
    if (pending.size() > MaxPendingLines || TWindowsUtils::GetElapsedTime(lastDelivery) > MaxPendingMs) {
      DeliverLocked(standardError);
      lastDelivery = TWindowsUtils::GetTickCount();
    }
  } else if (FOutput) {
    FOutput->Add(line);
  }
}

void TZBProcess::Flush(bool standardError)
{
  std::lock_guard lock(FOutputLock);
  DeliverLocked(standardError);
}

// The caller holds FOutputLock, also during the callback, so the deliveries of the two streams
// never overlap.
void TZBProcess::DeliverLocked(bool standardError)
{
  std::vector<std::string>& pending = standardError ? FStdErrCache : FStdOutCache;
  if (pending.empty())
    return;
  std::string text = pending.front();
  // The break goes between lines only: "a" and "b" are passed on as "a\r\nb", with none at the
  // end.
  for (std::size_t i = 1; i < pending.size(); ++i)
    text += "\r\n" + pending[i];
  // Cleared even without a callback, so that old lines do not reach one set later.
  pending.clear();
  if (!FCallBack)
    return;
  // Empty when the last owner has already let this object go, as during its destruction.
  const IProcessPtr self = weak_from_this().lock();
  if (standardError)
    FCallBack->OnStdErrData(self, text);
  else
    FCallBack->OnStdOutData(self, text);
}

bool TZBProcess::WriteString(const std::string& text)
{
  // The writer lives from the set-up of the redirection to the run's end:
  // a callback may write at the child's first line, before the starting
  // thread has recorded the child.
  std::lock_guard lock(FWriterLock);
  if (!FPipeWriterThread)
    return false;
  // The text is turned into bytes in the encoding that the readers also use. True means handed to
  // the writer, not that the child has read it.
  FPipeWriterThread->Write(FEncoding->GetBytes(text));
  return true;
}

bool TZBProcess::WriteLn(const std::string& text)
{
  return WriteString(text + "\r\n");
}

} // namespace Kavlo
