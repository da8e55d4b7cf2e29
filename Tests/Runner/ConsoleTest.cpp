/*
 * Checks the text the runner writes to the console, byte for byte. The formatting functions are
 * called directly, partly with tables of cases, while the tests of quiet mode and of the end of a
 * run drive a captured console and compare what it collected. The expected strings fix column
 * widths, indentation, colour codes and line ends together, so a change to the format has to be
 * made here as well.
 */
#include "RunnerTestSupport.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Runner;
using RunnerTest::TCapturedConsole;

TEST(RunnerConsole, AMessageShowsItsTimeLevelAndNesting)
{
  struct TCase
  {
    TConsoleLine Line;
    bool Colour;
    std::string Printed;
  };
  // The level fills seven columns and a space follows; nesting then adds two spaces per step. So
  // "success" at nesting 2 is followed by 1 + 4 = 5 spaces, and "info" at nesting 0 by 3 + 1 = 4.
  const TCase cases[] = {
    {{"12:00:01", TStatusTag::Information, 0, "Run started"}, false, "12:00:01 info    Run started\n"},
    {{"12:00:01", TStatusTag::Success, 2, "Success"}, false, "12:00:01 success     Success\n"},
    {{"12:00:01", TStatusTag::Warning, 1, "careful"}, false, "12:00:01 warning   careful\n"},
    {{"12:00:01", TStatusTag::Debug, 0, "detail"}, false, "12:00:01 debug   detail\n"},
    // Each line of a longer text gets the same head; CR LF breaks too.
    {{"12:00:02", TStatusTag::Error, 1, "first\r\nsecond\nthird"},
     false,
     "12:00:02 error     first\n12:00:02 error     second\n12:00:02 error     third\n"},
    {{"12:00:02", TStatusTag::Information, 1, ""}, false, "12:00:02 info      \n"},
    // Colour marks the level; errors and warnings colour their text.
    {{"12:00:03", TStatusTag::Information, 1, "plain"}, true, "\x1b[2m12:00:03\x1b[0m info      plain\n"},
    {{"12:00:03", TStatusTag::Success, 0, "done"}, true, "\x1b[2m12:00:03\x1b[0m \x1b[32msuccess\x1b[0m done\n"},
    {{"12:00:03", TStatusTag::Error, 0, "bad"},
     true,
     "\x1b[2m12:00:03\x1b[0m \x1b[31merror  \x1b[0m \x1b[31mbad\x1b[0m\n"},
    {{"12:00:03", TStatusTag::Warning, 0, "odd"},
     true,
     "\x1b[2m12:00:03\x1b[0m \x1b[33mwarning\x1b[0m \x1b[33modd\x1b[0m\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line.Text);
    EXPECT_EQ(FormatConsoleLine(c.Line, c.Colour), c.Printed);
  }
}

TEST(RunnerConsole, TheResultLineGivesTimeCountsAndForAFailureTheActionAndTheLog)
{
  using std::chrono::milliseconds;
  const TRunCounts counts{19, 1, 0};
  struct TCase
  {
    TRunSummary Summary;
    std::string Printed;
  };
  // Seconds round to hundredths, so 7 ms reads 0.01 s, while 3725000 ms, which is 1 h 2 min 5 s,
  // drops its seconds. A count of 1 takes the singular. The action and the log path show only
  // after a failure, and an empty one takes its punctuation with it.
  const TCase cases[] = {
    {{true, "", milliseconds(1240), counts, "/p/Build.log5"},
     "Run succeeded in 1.24 s: 19 actions, 1 error handled, 0 warnings\n"},
    {{true, "ignored when the run succeeded", milliseconds(7), {1, 2, 1}, ""},
     "Run succeeded in 0.01 s: 1 action, 2 errors handled, 1 warning\n"},
    {{false, "Compile sources", milliseconds(61000), counts, "/p/Build.log5"},
     "Run failed: Compile sources (after 1 min 01 s: 19 actions, 1 error handled, 0 warnings); log: /p/Build.log5\n"},
    {{false, "", milliseconds(3725000), {}, ""},
     "Run failed (after 1 h 02 min: 0 actions, 0 errors handled, 0 warnings)\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Printed);
    EXPECT_EQ(FormatResultLine(c.Summary, false), c.Printed);
  }
  // The colour spans the whole line, but its reset stands before the newline, so nothing of it
  // reaches the next line.
  EXPECT_EQ(FormatResultLine({true, "", milliseconds(0), {}, ""}, true),
            "\x1b[32mRun succeeded in 0.00 s: 0 actions, 0 errors handled, 0 warnings\x1b[0m\n");
  EXPECT_EQ(FormatResultLine({false, "x", milliseconds(0), {}, "l"}, true),
            "\x1b[31mRun failed: x (after 0.00 s: 0 actions, 0 errors handled, 0 warnings); log: l\x1b[0m\n");
}

TEST(RunnerConsole, ALineOfAParallelBranchCarriesTheBranchAfterItsIndentation)
{
  EXPECT_EQ(FormatConsoleLine({"12:00:01", TStatusTag::Success, 2, "done\nagain", "Shard A"}, false),
            "12:00:01 success     [Shard A] done\n12:00:01 success     [Shard A] again\n");
  // The branch mark is dimmed together with its trailing space; the colour of the text starts
  // after it.
  EXPECT_EQ(FormatConsoleLine({"12:00:01", TStatusTag::Error, 0, "bad", "B"}, true),
            "\x1b[2m12:00:01\x1b[0m \x1b[31merror  \x1b[0m \x1b[2m[B] \x1b[0m\x1b[31mbad\x1b[0m\n");
}

TEST(RunnerConsole, ControlCharactersOfAMessageShowEscaped)
{
  // The length 23 is spelled out because a string built from the bare literal would end at the NUL
  // and lose "end". The newline still splits the message, while the other control characters
  // become visible escapes, in the branch name too.
  EXPECT_EQ(
    FormatConsoleLine(
      {"12:00:01", TStatusTag::Information, 1, std::string("ring\x07 \x1b[2Jclear\nnul\0end", 23), "\x1b]0;B"}, false),
    "12:00:01 info      [\\x1B]0;B] ring\\x07 \\x1B[2Jclear\n"
    "12:00:01 info      [\\x1B]0;B] nul\\x00end\n");
  EXPECT_EQ(FormatResultLine({false, "bad\x1b[8m", std::chrono::milliseconds(0), {}, ""}, false),
            "Run failed: bad\\x1B[8m (after 0.00 s: 0 actions, 0 errors handled, 0 warnings)\n");
}

TEST(RunnerConsole, TextIsCutToTheWidthInCodePoints)
{
  EXPECT_EQ(FitToWidth("short", 10), "short");
  EXPECT_EQ(FitToWidth("exactly10!", 10), "exactly10!");
  // Twelve characters for 11 columns: 8 are kept and the three dots fill the rest.
  EXPECT_EQ(FitToWidth("one too long", 11), "one too ...");
  // Six letters of two bytes each: 5 columns hold two letters and the dots. Counting bytes instead
  // would cut at the wrong place.
  EXPECT_EQ(FitToWidth("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC", 5), "\xC3\xA4\xC3\xB6...");
  // Two columns have no room for the dots, so the text is simply cut.
  EXPECT_EQ(FitToWidth("abcdef", 2), "ab");
}

TEST(RunnerConsole, QuietPrintsOnlyErrorsAndTheResult)
{
  TConsoleSettings settings;
  settings.Quiet = true;
  TCapturedConsole quiet(settings);
  EXPECT_FALSE(quiet.Console.Shows(TStatusTag::Warning));
  EXPECT_TRUE(quiet.Console.Shows(TStatusTag::Error));
  for (const TStatusTag level :
       {TStatusTag::Information, TStatusTag::Success, TStatusTag::Warning, TStatusTag::Error, TStatusTag::Debug})
    quiet.Console.PrintLine({"10:00:00", level, 1, "message"});
  // Neither call may leave a trace: the expected text holds just the error line and the result.
  quiet.Console.ActionStarted("not shown");
  quiet.Console.Tick();
  quiet.Console.PrintResult({false, "step", std::chrono::milliseconds(10), {}, ""});
  EXPECT_EQ(quiet.Text(),
            "10:00:00 error     message\nRun failed: step (after 0.01 s: 0 actions, 0 errors handled, 0 warnings)\n");
}

TEST(RunnerConsole, NothingButEngineReportsFollowsTheLineThatSaysHowTheRunEnded)
{
  TCapturedConsole captured({});
  captured.Console.PrintLineBeforeEnd({"10:00:00", TStatusTag::Warning, 0, "Stopping the run"});
  captured.Console.PrintResult({true, "", std::chrono::milliseconds(10), {}, ""});
  // A signal that comes once the result is printed changes nothing printed.
  captured.Console.PrintLineBeforeEnd({"10:00:01", TStatusTag::Warning, 0, "Stopping the run"});
  // Five calls leave three lines: this one and the one before it come after the result and add
  // nothing, whereas PrintLine still writes.
  captured.Console.PrintStopped("SIGINT");
  captured.Console.PrintLine({"10:00:01", TStatusTag::Warning, 0, "a late report"});
  EXPECT_EQ(captured.Text(),
            "10:00:00 warning Stopping the run\n"
            "Run succeeded in 0.01 s: 0 actions, 0 errors handled, 0 warnings\n"
            "10:00:01 warning a late report\n");
}
