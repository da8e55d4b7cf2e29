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

TEST(RunnerConsole, TheResultLineNamesTheFailingActionWhenKnown)
{
  EXPECT_EQ(FormatResultLine(true, "", false), "Run succeeded\n");
  EXPECT_EQ(FormatResultLine(true, "ignored when the run succeeded", false), "Run succeeded\n");
  EXPECT_EQ(FormatResultLine(false, "", false), "Run failed\n");
  EXPECT_EQ(FormatResultLine(false, "Compile sources", false), "Run failed: Compile sources\n");
  EXPECT_EQ(FormatResultLine(true, "", true), "\x1b[32mRun succeeded\x1b[0m\n");
  EXPECT_EQ(FormatResultLine(false, "x", true), "\x1b[31mRun failed: x\x1b[0m\n");
}

TEST(RunnerConsole, TextIsCutToTheWidthInCodePoints)
{
  EXPECT_EQ(FitToWidth("short", 10), "short");
  EXPECT_EQ(FitToWidth("exactly10!", 10), "exactly10!");
  EXPECT_EQ(FitToWidth("one too long", 11), "one too ...");
  EXPECT_EQ(FitToWidth("\xC3\xA4\xC3\xB6\xC3\xBC\xC3\xA4\xC3\xB6\xC3\xBC", 5), "\xC3\xA4\xC3\xB6...");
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
  quiet.Console.ActionStarted("not shown");
  quiet.Console.Tick();
  quiet.Console.PrintResult(false, "step");
  EXPECT_EQ(quiet.Text(), "10:00:00 error     message\nRun failed: step\n");
}
