#pragma once

#include "Core/Kavlo.Core.RunStatus.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

// What kavlo-run prints: the run's messages one line each, the progress
// line of a terminal and the result line.
namespace Kavlo::Runner {

// One message of the run as the console shows it.
struct TConsoleLine
{
  std::string Time; // "hh:nn:ss"
  TStatusTag Level = TStatusTag::Information;
  // Nesting of action lists, actions and message groups: two blanks each.
  int Depth = 0;
  std::string Text;
  // The parallel branch the message comes from; "" outside any.
  std::string Branch = {};
};

// What a run did, counted from its records.
struct TRunCounts
{
  // Actions that ran (shown, not skipped), each iteration of a loop once.
  int Actions = 0;
  // Failures a catch block handled or the failing action's settings ignored.
  int ErrorsHandled = 0;
  int Warnings = 0;
};

// What the result line says of a run that ended.
struct TRunSummary
{
  bool Succeeded = false;
  // The description of the action the run failed at, or why it failed.
  std::string FailingAction;
  std::chrono::milliseconds Elapsed{0};
  TRunCounts Counts;
  // Where the run's log is kept, for a failed run; "" when nowhere.
  std::string LogLocation;
};

// The printed form of a message: time, level and the indented text (after
// its branch in brackets), one printed line per line of the text, each
// ending in a line break. Colour (terminal escapes) marks the level; errors
// and warnings colour their text too.
std::string FormatConsoleLine(const TConsoleLine& line, bool colour);
// "1.24 s" below a minute, "2 min 05 s" below an hour, else "1 h 02 min".
std::string FormatElapsed(std::chrono::milliseconds elapsed);
// "Run succeeded in 1.24 s: 19 actions, 1 error handled, 0 warnings", or
// "Run failed: " with the failing action, then the time and counts in
// brackets and where the log is; with a line break.
std::string FormatResultLine(const TRunSummary& summary, bool colour);
// "Run stopped by " and the name of the signal that stopped it; with a line
// break.
std::string FormatStoppedLine(const std::string& signalName, bool colour);
// text cut to at most width code points, "..." marking the cut.
std::string FitToWidth(const std::string& text, std::size_t width);

// How the console prints.
struct TConsoleSettings
{
  bool Colour = false;
  // Keep a progress line below the messages (a terminal only).
  bool Progress = false;
  // Only errors and the result line.
  bool Quiet = false;
  // The terminal's width, for the progress line.
  std::size_t Width = 80;
};

// The settings for standard output: colour and progress only on a terminal
// (and colour not with -nocolor, NO_COLOR or TERM=dumb).
TConsoleSettings StandardOutputSettings(bool noColour, bool quiet);

// Prints to one stream from the dispatcher's thread (the messages) and the
// main thread (progress and result). A line on a terminal is written at
// once; otherwise output is flushed by Tick at most every 100 ms and by the
// result. Lock order: FLock is taken last; nothing is called under it but
// the stream.
class TConsole
{
public:
  TConsole(std::FILE* out, const TConsoleSettings& settings);
  TConsole(const TConsole&) = delete;
  TConsole& operator=(const TConsole&) = delete;

  // Whether a message of this level is printed at all.
  bool Shows(TStatusTag level) const;
  void PrintLine(const TConsoleLine& line);
  // An action began: counted and named on the progress line.
  void ActionStarted(const std::string& description);
  // Redraws the progress line (once the run has lasted a second) and
  // flushes what waits.
  void Tick();
  // As PrintLine, unless the last line (the result or the stop) is printed
  // already: nothing may follow the line that says how the run ended.
  void PrintLineBeforeEnd(const TConsoleLine& line);
  // Erases the progress line and prints the result line. Of the result and
  // the stop, only the first is printed.
  void PrintResult(const TRunSummary& summary);
  // Erases the progress line and says which signal stopped the run.
  void PrintStopped(const std::string& signalName);

private:
  using TClock = std::chrono::steady_clock;

  // Erases the progress line, prints the text and flushes, unless a last
  // line is printed already.
  void PrintLast(const std::string& text);
  // Prints the line under FLock; nothing once a last line is printed and
  // beforeEndOnly.
  void Print(const TConsoleLine& line, bool beforeEndOnly);
  void EraseProgress();
  // The progress line; empty during the run's first second.
  std::string ProgressText(TClock::time_point now) const;
  void DrawProgress(TClock::time_point now);

  std::FILE* const FOut;
  const TConsoleSettings FSettings;
  const TClock::time_point FStart = TClock::now();
  std::mutex FLock;
  std::size_t FActions = 0;
  std::string FCurrentAction;
  // The progress line on the terminal, empty when none is.
  std::string FProgressShown;
  TClock::time_point FLastFlush = FStart;
  // The result or the stop is printed.
  bool FEnded = false;
};

// Prints a line of the level stamped with the time now, not nested.
void PrintNow(TConsole& console, TStatusTag level, const std::string& text);
// The same, unless the last line is printed already.
void PrintNowBeforeEnd(TConsole& console, TStatusTag level, const std::string& text);

} // namespace Kavlo::Runner
