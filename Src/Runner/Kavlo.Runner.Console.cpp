/*
 * Turns the run's messages, elapsed time and closing line into text and writes them to one stream,
 * with a progress line below them on a terminal. The Format functions only build strings; TConsole
 * decides what is shown and writes it. A message erases the progress line, is written in its place
 * and has the progress line drawn again beneath it. FLock guards the stream and the progress
 * state, and EraseProgress, ProgressText and DrawProgress rely on their caller holding it.
 * PrintLast sets FEnded, which drops a second closing line and the lines meant to come before the
 * end.
 */
#include "Runner/Kavlo.Runner.Console.h"

#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace Kavlo::Runner {

namespace {

constexpr std::string_view Reset = "\x1b[0m";
constexpr std::string_view Dim = "\x1b[2m";
constexpr std::string_view Red = "\x1b[31m";
constexpr std::string_view Green = "\x1b[32m";
constexpr std::string_view Yellow = "\x1b[33m";
constexpr std::string_view Grey = "\x1b[90m";
// Back to the start of the line and clear it.
constexpr std::string_view EraseLine = "\r\x1b[2K";

// The level's name, padded to the longest.
std::string_view LevelName(TStatusTag level)
{
  switch (level) {
  case TStatusTag::Information:
    return "info   ";
  case TStatusTag::Success:
    return "success";
  case TStatusTag::Warning:
    return "warning";
  case TStatusTag::Error:
    return "error  ";
  case TStatusTag::Debug:
    return "debug  ";
  }
  return "       ";
}

// Empty for information, which AppendColoured then prints without escapes.
std::string_view LevelColour(TStatusTag level)
{
  switch (level) {
  case TStatusTag::Success:
    return Green;
  case TStatusTag::Warning:
    return Yellow;
  case TStatusTag::Error:
    return Red;
  case TStatusTag::Debug:
    return Grey;
  case TStatusTag::Information:
    break;
  }
  return {};
}

// Each coloured piece ends with Reset, so pieces can be joined without one colour running into the
// next.
void AppendColoured(std::string& out, std::string_view text, std::string_view colour, bool useColour)
{
  if (!useColour || colour.empty()) {
    out += text;
    return;
  }
  out += colour;
  out += text;
  out += Reset;
}

void Write(std::FILE* out, std::string_view text)
{
  std::fwrite(text.data(), 1, text.size(), out);
}

std::string TwoDigits(long long value)
{
  return (value < 10 ? "0" : "") + std::to_string(value);
}

// "1 action", "2 actions".
std::string Counted(int count, std::string_view one, std::string_view many)
{
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

} // namespace

std::string FormatConsoleLine(const TConsoleLine& line, bool colour)
{
  const TStatusTag level = line.Level;
  const bool colourText = level == TStatusTag::Error || level == TStatusTag::Warning;
  // A negative depth counts as 0; depth 3 gives six blanks.
  const std::string indent(static_cast<std::size_t>(line.Depth > 0 ? line.Depth : 0) * 2, ' ');
  std::string out;
  const std::string printable = Platform::PrintableText(line.Text);
  const std::string branch = line.Branch.empty() ? std::string() : "[" + Platform::PrintableText(line.Branch) + "] ";
  std::string_view rest = printable;
  // The body runs at least once, so an empty message still gets its line with time and level. A
  // line break at the very end adds no line: "a\nb\n" in printable gives two, each with the full
  // prefix.
  do {
    const std::size_t end = rest.find('\n');
    std::string_view text = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (text.ends_with('\r'))
      text.remove_suffix(1);
    AppendColoured(out, line.Time, Dim, colour);
    out += ' ';
    AppendColoured(out, LevelName(level), LevelColour(level), colour);
    out += ' ';
    out += indent;
    if (!branch.empty())
      AppendColoured(out, branch, Dim, colour);
    AppendColoured(out, text, colourText ? LevelColour(level) : std::string_view(), colour);
    out += '\n';
  } while (!rest.empty());
  return out;
}

// A negative time counts as 0. Whole units are cut, not rounded: 3,725,000 ms is 3725 s, which
// prints as "1 h 02 min" and drops the last 5 seconds.
std::string FormatElapsed(std::chrono::milliseconds elapsed)
{
  const long long milliseconds = elapsed.count() > 0 ? elapsed.count() : 0;
  const long long seconds = milliseconds / 1000;
  if (seconds < 60) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(milliseconds) / 1000.0);
    return text;
  }
  if (seconds < 3600)
    return std::to_string(seconds / 60) + " min " + TwoDigits(seconds % 60) + " s";
  return std::to_string(seconds / 3600) + " h " + TwoDigits(seconds / 60 % 60) + " min";
}

std::string FormatResultLine(const TRunSummary& summary, bool colour)
{
  const TRunCounts& counts = summary.Counts;
  // The figures are the same for both outcomes; only the words around them differ.
  const std::string figures = FormatElapsed(summary.Elapsed) + ": " + Counted(counts.Actions, "action", "actions") +
    ", " + Counted(counts.ErrorsHandled, "error handled", "errors handled") + ", " +
    Counted(counts.Warnings, "warning", "warnings");
  std::string text;
  if (summary.Succeeded) {
    text = "Run succeeded in " + figures;
  } else {
    text =
      summary.FailingAction.empty() ? "Run failed" : "Run failed: " + Platform::PrintableText(summary.FailingAction);
    text += " (after " + figures + ")";
    if (!summary.LogLocation.empty())
      text += "; log: " + summary.LogLocation;
  }
  std::string out;
  AppendColoured(out, text, summary.Succeeded ? Green : Red, colour);
  out += '\n';
  return out;
}

std::string FormatStoppedLine(const std::string& signalName, bool colour)
{
  std::string out;
  AppendColoured(out, "Run stopped by " + signalName, Yellow, colour);
  out += '\n';
  return out;
}

std::string FitToWidth(const std::string& text, std::size_t width)
{
  if (Platform::Utf8Length(text) <= width)
    return text;
  // No room for the dots beside any text, so the cut goes unmarked.
  if (width <= 3)
    return text.substr(0, Platform::Utf8ByteOffset(text, width));
  // The dots count towards the width: at width 10, a text of 12 code points keeps 7 and gets
  // "...".
  return text.substr(0, Platform::Utf8ByteOffset(text, width - 3)) + "...";
}

TConsoleSettings StandardOutputSettings(bool noColour, bool quiet)
{
  TConsoleSettings settings;
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  const char* term = std::getenv("TERM");
  const bool dumb = term && std::strcmp(term, "dumb") == 0;
  // NO_COLOR counts as soon as it is set, even to an empty value.
  settings.Colour = terminal && !dumb && !noColour && !std::getenv("NO_COLOR");
  settings.Progress = terminal && !dumb && !quiet;
  settings.Quiet = quiet;
  winsize size{};
  // When the size cannot be read or is given as 0 columns, Width keeps its default.
  if (terminal && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    settings.Width = size.ws_col;
  return settings;
}

TConsole::TConsole(std::FILE* out, const TConsoleSettings& settings) : FOut(out), FSettings(settings) {}

bool TConsole::Shows(TStatusTag level) const
{
  return !FSettings.Quiet || level == TStatusTag::Error;
}

void TConsole::PrintLine(const TConsoleLine& line)
{
  Print(line, false);
}

void TConsole::PrintLineBeforeEnd(const TConsoleLine& line)
{
  Print(line, true);
}

void TConsole::Print(const TConsoleLine& line, bool beforeEndOnly)
{
  if (!Shows(line.Level))
    return;
  // Formatted before the lock is taken, so that other threads wait only for the writing.
  const std::string text = FormatConsoleLine(line, FSettings.Colour);
  const std::lock_guard<std::mutex> guard(FLock);
  // Tested under the lock, so PrintLast on another thread cannot slip in between this test and the
  // write.
  if (beforeEndOnly && FEnded)
    return;
  EraseProgress();
  Write(FOut, text);
  if (FSettings.Progress) {
    DrawProgress(TClock::now());
    std::fflush(FOut);
  }
}

// Draws nothing itself: the new count and name appear with the next message or Tick. Without a
// progress line nothing is counted.
void TConsole::ActionStarted(const std::string& description)
{
  if (!FSettings.Progress)
    return;
  const std::lock_guard<std::mutex> guard(FLock);
  ++FActions;
  // Only the first line of the description is kept, since EraseLine clears a single row.
  FCurrentAction = Platform::PrintableText(description.substr(0, description.find_first_of("\r\n")));
}

void TConsole::Tick()
{
  const std::lock_guard<std::mutex> guard(FLock);
  const TClock::time_point now = TClock::now();
  // FLastFlush starts at FStart, so calls in the first 100 ms do nothing either.
  if (now - FLastFlush < std::chrono::milliseconds(100))
    return;
  FLastFlush = now;
  // An unchanged line is not written again. Its clock changes the text once a second even when no
  // action starts.
  if (FSettings.Progress && ProgressText(now) != FProgressShown) {
    EraseProgress();
    DrawProgress(now);
  }
  std::fflush(FOut);
}

void TConsole::PrintResult(const TRunSummary& summary)
{
  PrintLast(FormatResultLine(summary, FSettings.Colour));
}

void TConsole::PrintStopped(const std::string& signalName)
{
  PrintLast(FormatStoppedLine(signalName, FSettings.Colour));
}

void TConsole::PrintLast(const std::string& text)
{
  const std::lock_guard<std::mutex> guard(FLock);
  // Test and set happen under one lock, so when PrintResult and PrintStopped race, exactly one of
  // them prints.
  if (std::exchange(FEnded, true))
    return;
  EraseProgress();
  Write(FOut, text);
  std::fflush(FOut);
}

// FProgressShown stays empty while Progress is off, so output to a file never receives the erase
// sequence.
void TConsole::EraseProgress()
{
  if (FProgressShown.empty())
    return;
  Write(FOut, EraseLine);
  FProgressShown.clear();
}

// After 75 seconds, 3 actions and a current action "Copy" this gives "[01:15] 3 actions  Copy".
// Minutes run on past 59: 3700 seconds show as "[61:40]".
std::string TConsole::ProgressText(TClock::time_point now) const
{
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - FStart).count();
  if (seconds < 1)
    return {};
  const std::string text = "[" + TwoDigits(seconds / 60) + ":" + TwoDigits(seconds % 60) + "] " +
    std::to_string(FActions) + (FActions == 1 ? " action" : " actions") +
    (FCurrentAction.empty() ? "" : "  " + FCurrentAction);
  // One column stays free, 79 of 80, because a line that wraps would leave a row EraseLine does
  // not reach.
  return FitToWidth(text, FSettings.Width > 1 ? FSettings.Width - 1 : 1);
}

void TConsole::DrawProgress(TClock::time_point now)
{
  FProgressShown = ProgressText(now);
  Write(FOut, FProgressShown);
}

void PrintNow(TConsole& console, TStatusTag level, const std::string& text)
{
  console.PrintLine({Platform::FormatDateTime("hh:nn:ss", Platform::Now()), level, 0, text});
}

void PrintNowBeforeEnd(TConsole& console, TStatusTag level, const std::string& text)
{
  console.PrintLineBeforeEnd({Platform::FormatDateTime("hh:nn:ss", Platform::Now()), level, 0, text});
}

} // namespace Kavlo::Runner
