/*
 * Compares the registry's usage text line by line with expected lists, and checks the string
 * helpers for splitting and wrapping. The printer passes its lines to a callback; Capture collects
 * them, and the expected side is joined from blocks so that the global options are written down
 * once. The layout rests on the settings made by the base fixture, with help texts starting after
 * 35 characters. Commands are registered by the tests that need them, so the others see a registry
 * without any.
 */
#include "RegistryFixture.h"

#include "CommandLine/Kavlo.CommandLine.Utils.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <filesystem>
#include <functional>

using namespace Kavlo::CommandLine;

namespace {

// The name usage text gives the running program: "tests" for this suite.
std::string ProgramName()
{
  // The link leads to the running executable, so the expected name follows the binary when that is
  // renamed. The stem leaves out an extension.
  return Kavlo::Platform::Utf8LowerCase(std::filesystem::read_symlink("/proc/self/exe").stem().string());
}

using TLines = std::vector<std::string>;

TLines Capture(const std::function<void(const TPrintUsageProc&)>& print)
{
  TLines lines;
  // The callback refers to a local vector, so print must be done with it when it returns.
  print([&lines](const std::string& line) { lines.push_back(line); });
  return lines;
}

// Global options and the parameter "file"; usage texts wrap at 80 columns.
class UsageTest : public RegistryFixture
{
protected:
  void SetUp() override
  {
    RegistryFixture::SetUp();
    // These tests print and never parse, so the options get nullptr instead of a target.
    TOptionsRegistry::RegisterOption<bool>("verbose", "v", "Print more details", nullptr);
    TOptionsRegistry::RegisterOption<std::string>("out", "o", "Output folder", nullptr);
    TOptionsRegistry::RegisterUnNamedOption<std::string>("file", "The input file", nullptr);
  }

  static void RegisterCommands()
  {
    const TCommandDefinition build = TOptionsRegistry::RegisterCommand(
      "build", "", "Builds the project and writes the log next to the project file",
      "Builds every action list.\nStops at the first error.", "build [options] <project>");
    build.RegisterUnNamedOption<std::string>("project", "The project file", nullptr);
    build.RegisterOption<std::string>("target", "t",
                                      "Action list to run, defaults to the start action list of the project", nullptr);
    build.RegisterOption<bool>("force", "", "", nullptr)->SetPlusMarked(true);
    // Stored without the program name, which the printer puts in front.
    build.GetExamples().push_back("build -target:Main app.qvp5");
    TOptionsRegistry::RegisterCommand("clean", "", "", "", "clean");
    // The last argument keeps the command out of the printed list.
    TOptionsRegistry::RegisterCommand("Deploy", "", "Hidden", "", "deploy", false);
  }

  const std::string Program = ProgramName();
  // The parameter comes first and "out" stands before "verbose", although it was registered after
  // it. A command prints its own blank line and heading, so its tests skip the first two entries
  // with begin() + 2.
  const TLines GlobalOptions = {
    "",
    "Options:",
    " <file>                            The input file",
    " -out|-o:<out>                     Output folder",
    " -verbose|-v                       Print more details",
  };
};

// The left side is taken by value, so appending to it leaves the caller's list as it was.
TLines operator+(TLines head, const TLines& tail)
{
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

} // namespace

TEST_F(UsageTest, WithoutCommandsOnlyTheGlobalOptionsArePrinted)
{
  // The flag adds the usage line. It names no [command] here because none is registered.
  EXPECT_EQ(Capture([](auto& proc) { TOptionsRegistry::PrintUsage(proc, true); }),
            TLines({"", "", "Usage : " + Program + " [options]"}) + GlobalOptions);
  EXPECT_EQ(Capture([](auto& proc) { TOptionsRegistry::PrintUsage(proc, false); }), TLines({""}) + GlobalOptions);
}

TEST_F(UsageTest, EverythingListsTheVisibleCommandsThenTheGlobalOptions)
{
  RegisterCommands();
  // The help text of build breaks after "next", which ends at column 35 + 42 = 77. The following
  // "to" would end at column 80 and moves to the next line, indented by 35 blanks.
  const TLines expected = TLines({
                            "",
                            "Usage : " + Program + " [command] [options]",
                            "",
                            "Commands :",
                            " build                             Builds the project and writes the log next",
                            "                                   to the project file",
                            "",
                            " clean                             ",
                            "",
                          }) +
    GlobalOptions;

  EXPECT_EQ(Capture([](auto& proc) { TOptionsRegistry::PrintUsage(proc, true); }), expected);
  // An empty command name gives the same full listing.
  EXPECT_EQ(Capture([](auto& proc) { TOptionsRegistry::PrintUsage("", proc); }), expected);
}

TEST_F(UsageTest, ACommandShowsItsUsageOptionsGlobalOptionsAndExamples)
{
  RegisterCommands();
  // The command's own options and the global ones share a single heading. The line break inside
  // the long help text gives two printed lines.
  const TLines expected = TLines({
                            "Usage: " + Program + " build [options] <project>",
                            "",
                            "Builds the project and writes the log next to the project file",
                            "",
                            "Builds every action list.",
                            "Stops at the first error.",
                            "",
                            "Options:",
                            " <project>                         The project file",
                            " -force +                          ",
                            " -target|-t:<target>               Action list to run, defaults to the start",
                            "                                   action list of the project",
                            "",
                          }) +
    TLines(GlobalOptions.begin() + 2, GlobalOptions.end()) +
    TLines({"", "Examples :", "", "  " + Program + " build -target:Main app.qvp5"});

  // The name is found in any letter case, and passing the command itself below prints the same
  // lines.
  EXPECT_EQ(Capture([](auto& proc) { TOptionsRegistry::PrintUsage("BUILD", proc); }), expected);
  EXPECT_EQ(
    Capture([](auto& proc) { TOptionsRegistry::PrintUsage(TOptionsRegistry::GetCommandByName("build"), proc); }),
    expected);
}

TEST_F(UsageTest, ACommandWithoutHelpTextSkipsIt)
{
  RegisterCommands();
  // The three blank lines are the one before the description, the empty description and the one
  // after it. The long help and its own blank line are left out, and so is the block of examples.
  EXPECT_EQ(Capture([](auto& proc) { TOptionsRegistry::PrintUsage("clean", proc); }),
            TLines({"Usage: " + Program + " clean", "", "", "", "Options:"}) +
              TLines(GlobalOptions.begin() + 2, GlobalOptions.end()));
}

TEST_F(UsageTest, AnUnknownCommandIsOneLine)
{
  EXPECT_EQ(Capture([](auto& proc) { TOptionsRegistry::PrintUsage("nope", proc); }), TLines{"Unknown command : nope"});
}

TEST_F(UsageTest, OptionHeadsShowNamesValuesAndMarks)
{
  struct TCase
  {
    // Kept as a function because the registration has to wait until the registry has been emptied
    // for its case.
    std::function<void()> Register;
    const char* Separator;
    std::string Expected;
  };
  // Heads are padded to 35 characters, not bytes: the one for größe has 15 characters but 19 bytes
  // in UTF-8 and gets 20 blanks. The last head has 71 characters and passes the tab, so its help
  // follows after two blanks on the same line.
  const TCase cases[] = {
    {[] { TOptionsRegistry::RegisterUnNamedOption<std::string>("file", "", nullptr); }, ":",
     " <file>                            "},
    {[] { TOptionsRegistry::RegisterOption<bool>("verbose", "v", "Print", nullptr); }, ":",
     " -verbose|-v                       Print"},
    {[] { TOptionsRegistry::RegisterOption<std::string>("out", "", "Out", nullptr); }, ":",
     " -out:<out>                        Out"},
    {[] { TOptionsRegistry::RegisterOption<std::string>("out", "", "Out", nullptr); }, " ",
     " -out <out>                        Out"},
    {[] { TOptionsRegistry::RegisterOption<bool>("force", "", "Force", nullptr)->SetPlusMarked(true); }, ":",
     " -force +                          Force"},
    {[] { TOptionsRegistry::RegisterOption<std::string>("größe", "", "Size", nullptr); }, ":",
     " -größe:<größe>                    Size"},
    {[] { TOptionsRegistry::RegisterOption<std::string>("a-very-long-option-name-for-tests", "", "Help", nullptr); },
     ":", " -a-very-long-option-name-for-tests:<a-very-long-option-name-for-tests>  Help"},
  };
  for (const TCase& item : cases) {
    // Removes the options of the set-up and of the case before. The separator must be set after
    // this, since the reset puts the colon back.
    Reset();
    item.Register();
    TOptionsRegistry::SetNameValueSeparator(item.Separator);
    EXPECT_EQ(Capture([](auto& proc) { TOptionsRegistry::PrintUsage(proc, false); }),
              TLines({"", "", "Options:", item.Expected}));
  }
}

TEST(StringUtils, SplitLeavesOutEmptyPieces)
{
  EXPECT_EQ(TStringUtils::Split(",a,,b,", ","), (TLines{"a", "b"}));
  EXPECT_EQ(TStringUtils::Split("a\r\n\r\nb", "\r\n"), (TLines{"a", "b"}));
  EXPECT_EQ(TStringUtils::Split("abc", ","), TLines{"abc"});
  // An empty text gives an empty list, not a list with one empty piece.
  EXPECT_EQ(TStringUtils::Split("", ","), TLines{});
}

TEST(StringUtils, WrapTextBreaksAfterTheLastBreakCharacterThatFits)
{
  struct TCase
  {
    const char* Text;
    int MaxCol;
    // Each character in here is a possible break, so " -" allows a break at a blank or at a
    // hyphen.
    std::u32string_view BreakChars;
    const char* Expected;
  };
  // "alpha beta" has exactly 10 characters and still fits. Blanks at a break are dropped, while a
  // hyphen or comma stays at the end of its line. A word longer than the limit is kept whole, even
  // with a limit of 0. Width is counted in characters: the accented case has 7 of them in 13 bytes
  // and is not broken at 7. Line breaks already in the text come out as CR LF.
  const TCase cases[] = {
    {"alpha beta gamma", 10, U" ", "alpha beta\r\ngamma"},
    {"aaa    bbb", 4, U" ", "aaa\r\nbbb"},
    {"pre-release build", 8, U" -", "pre-\r\nrelease\r\nbuild"},
    {"one,two,three", 8, U",", "one,two,\r\nthree"},
    {"abcdefghijkl mn", 5, U" ", "abcdefghijkl\r\nmn"},
    {"no break characters", 5, U"-", "no break characters"},
    {"one\ntwo\r\nthree four", 6, U" ", "one\r\ntwo\r\nthree\r\nfour"},
    {"\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9", 7, U" ", "\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9"},
    {"a b", 0, U" ", "a\r\nb"},
  };
  for (const TCase& item : cases)
    EXPECT_EQ(TStringUtils::WrapText(item.Text, item.MaxCol, item.BreakChars), item.Expected) << item.Text;
}
