#pragma once

#include <functional>
#include <string>
#include <thread>

// The stop signals of kavlo-run: SIGINT, SIGTERM and SIGHUP, caught from the
// program's start to its end.
namespace Kavlo::Runner {

// Catches the stop signals for the rest of the process and unblocks them (a
// parent may have blocked them; one that waits is taken at once). From then
// on a stop signal only counts: the process goes on. One that a thread of
// the process sends to a thread of it (raise, pthread_kill) is ignored. A
// closed output
// (SIGPIPE) does not end the process either: its writes fail. Call first in
// main.
void CatchStopSignals();

// How many stop signals came since CatchStopSignals.
int StopSignalCount();
// The first and the last that came; 0 before any.
int FirstStopSignal();
int LastStopSignal();

// "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
std::string SignalName(int signal);
// The exit status a shell expects of a process a signal ended: 128 + signal.
int SignalExitCode(int signal);

// While it lives, a thread of its own answers the stop signals as they come
// (also those that came before it was made): the first calls onFirst, the
// second onSecond, each once. The callbacks run on that thread; onSecond
// ends the process, or returns when the process ends by itself.
class TStopSignalWatch
{
public:
  TStopSignalWatch(std::function<void()> onFirst, std::function<void()> onSecond);
  ~TStopSignalWatch();
  TStopSignalWatch(const TStopSignalWatch&) = delete;
  TStopSignalWatch& operator=(const TStopSignalWatch&) = delete;

private:
  void Watch();

  const std::function<void()> FOnFirst;
  const std::function<void()> FOnSecond;
  std::thread FThread;
};

} // namespace Kavlo::Runner
