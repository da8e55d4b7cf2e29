#include "Runner/Kavlo.Runner.Signals.h"

#include <semaphore.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace Kavlo::Runner {

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Touched by the handler: lock-free atomics and a semaphore (sem_post is
// safe in a handler).
std::atomic<int> SignalCount{0};
std::atomic<int> FirstSignal{0};
std::atomic<int> LastSignal{0};
// Posted by each signal and by a watch that ends.
sem_t Wakeup;
// A watch that ends sets it before it wakes its thread.
std::atomic<bool> WatchEnding{false};

// A signal one thread of the process sends to another (pthread_kill,
// raise, or their queued kinds) is no stop: the runtimes the engine hosts
// signal their own threads, the .NET runtime's crash reporter SIGTERM among
// them. A signal sent to the whole process (kill) counts, whoever sends it.
bool SentWithinProcess(const siginfo_t& info)
{
  return (info.si_code == SI_TKILL || info.si_code == SI_QUEUE) && info.si_pid == getpid();
}

void NoteStopSignal(int signal, siginfo_t* info, void*)
{
  if (info && SentWithinProcess(*info))
    return;
  const int savedErrno = errno;
  int none = 0;
  FirstSignal.compare_exchange_strong(none, signal);
  LastSignal = signal;
  ++SignalCount;
  sem_post(&Wakeup);
  errno = savedErrno;
}

// A reader that closed the output (`kavlo-run ... | head`) must not end the
// process: the write fails instead, and the run goes on. A handler, unlike
// SIG_IGN, is reset in the programs the run starts, which keep the default.
void NoteBrokenPipe(int) {}

} // namespace

void CatchStopSignals()
{
  sem_init(&Wakeup, 0, 0);
  struct sigaction action
  {};
  action.sa_sigaction = &NoteStopSignal;
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : StopSignals) {
    sigaddset(&action.sa_mask, signal);
    sigaddset(&signals, signal);
  }
  for (const int signal : StopSignals)
    sigaction(signal, &action, nullptr);
  sigprocmask(SIG_UNBLOCK, &signals, nullptr);
  struct sigaction brokenPipe
  {};
  brokenPipe.sa_handler = &NoteBrokenPipe;
  brokenPipe.sa_flags = SA_RESTART;
  sigemptyset(&brokenPipe.sa_mask);
  sigaction(SIGPIPE, &brokenPipe, nullptr);
}

int StopSignalCount()
{
  return SignalCount;
}

int FirstStopSignal()
{
  return FirstSignal;
}

int LastStopSignal()
{
  return LastSignal;
}

std::string SignalName(int signal)
{
  switch (signal) {
  case SIGINT:
    return "SIGINT";
  case SIGTERM:
    return "SIGTERM";
  case SIGHUP:
    return "SIGHUP";
  default:
    return "signal " + std::to_string(signal);
  }
}

int SignalExitCode(int signal)
{
  return 128 + signal;
}

TStopSignalWatch::TStopSignalWatch(std::function<void()> onFirst, std::function<void()> onSecond)
  : FOnFirst(std::move(onFirst)), FOnSecond(std::move(onSecond))
{
  WatchEnding = false;
  FThread = std::thread([this] { Watch(); });
}

TStopSignalWatch::~TStopSignalWatch()
{
  WatchEnding = true;
  sem_post(&Wakeup);
  FThread.join();
}

void TStopSignalWatch::Watch()
{
  int answered = 0;
  while (!WatchEnding) {
    if (answered < 1 && SignalCount >= 1) {
      answered = 1;
      FOnFirst();
    }
    if (answered < 2 && SignalCount >= 2) {
      answered = 2;
      FOnSecond();
    }
    while (sem_wait(&Wakeup) != 0 && errno == EINTR) {
    }
  }
}

} // namespace Kavlo::Runner
