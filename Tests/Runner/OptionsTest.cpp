/*
 * Tests how kavlo-run turns its arguments into a TRunRequest, how it words the refusal of bad
 * input and what its usage text shows. The cases hand ReadRunRequest the arguments without a
 * program name, then compare the request it returns or catch EBadInput and compare the message
 * word for word. Only the read-only export case touches the disk, since that check is made while
 * the arguments are read. The usage case reads a request between two prints to show that the first
 * leaves no trace in the second.
 */
#include "Runner/Kavlo.Runner.Options.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

using namespace Kavlo;
using namespace Kavlo::Runner;

namespace {

// The expected request with its project file set and all else at its default; a case then changes
// just the fields its arguments should change.
TRunRequest RequestFor(const std::string& projectFile)
{
  TRunRequest request;
  request.ProjectFile = projectFile;
  return request;
}

} // namespace

TEST(RunnerOptions, TheCommandLineBecomesARunRequest)
{
  struct TCase
  {
    std::vector<std::string> Arguments;
    TRunRequest Expected;
  };
  std::vector<TCase> cases;
  cases.push_back({{"p.qvp5"}, RequestFor("p.qvp5")});
  {
    TRunRequest lists = RequestFor("dir/p.qvx5");
    // Options may stand before or after the project file, with one dash or two, and a space is
    // part of a list's name.
    lists.ActionLists = {"Build", "Deploy Now"};
    // Only the first '=' splits a setting: "EQ=a=b" gives the name EQ with the value "a=b", and
    // "EMPTY=" gives an empty value, not an error.
    lists.Variables = {{"X", "1"}, {"EMPTY", ""}, {"EQ", "a=b"}};
    cases.push_back({{"-list:Build", "dir/p.qvx5", "--list:Deploy Now", "X=1", "EMPTY=", "EQ=a=b"}, lists});
  }
  {
    TRunRequest actions = RequestFor("p.qvp5");
    // The IDs are kept as typed, in order: braces and letter case are not evened out here.
    actions.ActionIDs = {"{FAEEB331-0000-0000-0000-000000000001}", "faeeb331-0000-0000-0000-000000000002"};
    cases.push_back(
      {{"-action:{FAEEB331-0000-0000-0000-000000000001}", "p.qvp5", "-action:faeeb331-0000-0000-0000-000000000002"},
       actions});
  }
  {
    TRunRequest flags = RequestFor("p.qvp5");
    // One expected request serves two spellings: option names ignore case, and a switch takes
    // ":yes" for on.
    flags.NoArchive = flags.Quiet = flags.NoColour = true;
    cases.push_back({{"-noarchive", "-quiet", "-nocolor", "p.qvp5"}, flags});
    cases.push_back({{"p.qvp5", "-NOARCHIVE", "-quiet:yes", "--nocolor"}, flags});
  }
  {
    TRunRequest exports = RequestFor("p.qvp5");
    // The ending alone picks the format, whatever its case, so "log.TXT" is text and "log.Htm" is
    // HTML; the exports keep the order of the arguments.
    exports.Exports = {{"out/log.xml", TExportFormat::efXML},
                       {"log.TXT", TExportFormat::efText},
                       {"log.html", TExportFormat::efHTML},
                       {"log.Htm", TExportFormat::efHTML}};
    cases.push_back(
      {{"-export:out/log.xml", "-export:log.TXT", "p.qvp5", "-export:log.html", "-export:log.Htm"}, exports});
  }
  {
    // Help needs no project file, and after -h even an unknown option raises nothing.
    TRunRequest help;
    help.ShowUsage = true;
    cases.push_back({{"-help"}, help});
    cases.push_back({{"-h", "-no-such-option"}, help});
  }
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    EXPECT_EQ(ReadRunRequest(c.Arguments), c.Expected);
  }
}

TEST(RunnerOptions, BadInputNamesWhatIsWrongInOneLine)
{
  struct TCase
  {
    std::vector<std::string> Arguments;
    std::string Error;
  };
  // The first argument that is no option is the project file, whatever it looks like: in "A=1
  // p.qvp5" that is "A=1", so "p.qvp5" is read as a setting without '=' and the message adds a
  // hint on the order.
  const TCase cases[] = {
    {{}, "no project file given"},
    {{"-quiet"}, "no project file given"},
    {{"-bogus", "p.qvp5"}, "Unknown command line option : -bogus"},
    {{"p.qvp5", "NOEQUALS"}, "'NOEQUALS' is no NAME=VALUE setting: it has no '='"},
    {{"p.qvp5", "=value"}, "'=value' is no NAME=VALUE setting: it has no name"},
    {{"A=1", "p.qvp5"},
     "'p.qvp5' is no NAME=VALUE setting: it has no '='; the project file comes before the NAME=VALUE settings"},
    {{"-export:log.pdf", "p.qvp5"},
     "cannot export the log to 'log.pdf': the name must end in .xml, .txt, .html or .htm"},
    {{"-export:log", "p.qvp5"}, "cannot export the log to 'log': the name must end in .xml, .txt, .html or .htm"},
    {{"-list:", "p.qvp5"}, "Option [list] expected a following :<value> but none was found"},
    {{"-list:A", "-action:{X}", "p.qvp5"}, "-list and -action exclude each other"},
    {{"-quiet:maybe", "p.qvp5"}, "Error setting option : quiet to maybe : Invalid value, not boolean"},
    {{"@params.txt", "p.qvp5"}, "Unknown command line option : @params.txt"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    try {
      ReadRunRequest(c.Arguments);
      // Reached only when nothing was raised; it records the failure without leaving the loop, so
      // the cases after it still run.
      ADD_FAILURE() << "accepted";
    } catch (const EBadInput& error) {
      EXPECT_EQ(error.Message(), c.Error);
    }
  }
}

// The export would replace the file: refused before anything runs.
TEST(RunnerOptions, AnExportOntoAReadOnlyFileIsBadInput)
{
  Testing::TTempFolder folder;
  const std::string kept = folder.Write("kept.xml", "kept");
  const std::string writable = folder.Write("writable.xml", "old");
  // Replaces the permissions as a whole, which leaves no write bit for anyone.
  std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  // A file that exists but can be written is accepted, so the refusal below comes from the
  // permissions and not from the file being there.
  EXPECT_EQ(ReadRunRequest({"-export:" + writable, "p.qvp5"}).Exports.size(), 1u);
  try {
    // The good export comes first, so the message must name the second.
    ReadRunRequest({"-export:" + writable, "-export:" + kept, "p.qvp5"});
    ADD_FAILURE() << "accepted";
  } catch (const EBadInput& error) {
    EXPECT_EQ(error.Message(), "cannot export the log to '" + kept + "': the file is read-only");
  }
}

TEST(RunnerOptions, TheUsageTextShowsTheCommandLineAndEveryOption)
{
  std::string text;
  PrintUsage([&text](const std::string& line) { text += line + "\n"; });
  EXPECT_TRUE(text.starts_with("Usage: kavlo-run [options] <project file> [NAME=VALUE ...]\n")) << text;
  for (const char* shown : {" <project file>", " <NAME=VALUE> +", " -list:<list>", " -action:<action>", " -noarchive",
                            " -export:<export>", " -quiet", " -nocolor", " -help|-h"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " missing from\n" << text;
  // One NAME=VALUE line, however many the last command line held.
  ReadRunRequest({"p.qvp5", "A=1", "B=2", "C=3"});
  std::string again;
  PrintUsage([&again](const std::string& line) { again += line + "\n"; });
  EXPECT_EQ(again, text);
}
