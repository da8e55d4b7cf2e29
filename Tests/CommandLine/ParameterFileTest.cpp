/*
 * Feeds parameter files to the command-line parser and checks the option values and error text
 * that come out. The tests write files into the fixture's folder and pass their paths, mostly
 * through "params". The options fill members A and B, which keep a value until a later parse or
 * the test itself changes it.
 */
#include "RegistryFixture.h"

#include "Support/TempFolder.h"

#include <filesystem>

using namespace Kavlo::CommandLine;
namespace fs = std::filesystem;

namespace {

// Global options a, b and the parameter-file option "params", in a temporary
// folder of parameter files.
class ParameterFileTest : public RegistryFixture
{
protected:
  void SetUp() override
  {
    // Empties the registry, so it must come before the registrations.
    RegistryFixture::SetUp();
    TOptionsRegistry::RegisterOption<std::string>("a", "", "", A);
    TOptionsRegistry::RegisterOption<std::string>("b", "", "", B);
    TOptionsRegistry::RegisterOption<std::string>("params", "p", "", nullptr)->SetIsOptionFile(true);
  }

  Kavlo::Testing::TTempFolder Folder;
  std::string A;
  std::string B;
};

std::string Utf16(std::u16string_view text, bool bigEndian)
{
  // The byte order mark comes first. U+00E9 then becomes 00 E9 in big-endian order and E9 00 in
  // little-endian order.
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

} // namespace

TEST_F(ParameterFileTest, EachLineIsOneArgumentInAnyEncoding)
{
  // Line ends are CR LF, LF or a lone CR, and the last line may have none. An E9 byte before a
  // line end is not valid UTF-8, yet it must arrive as C3 A9 like the others.
  const std::pair<const char*, std::string> files[] = {
    {"utf8", "-a:caf\xC3\xA9\r\n\r\n-b:2 x\r\n"},
    {"utf8-bom", "\xEF\xBB\xBF-a:caf\xC3\xA9\n-b:2 x"},
    {"utf16le", Utf16(u"-a:caf\u00E9\r\n-b:2 x\r\n", false)},
    {"utf16be", Utf16(u"-a:caf\u00E9\r-b:2 x", true)},
    {"windows-1252", "-a:caf\xE9\r\n-b:2 x\r\n"},
  };
  for (const auto& [name, bytes] : files) {
    // Otherwise a file that set nothing would pass on the values of the case before it.
    A = B = "";
    const auto result = Parse({"-params:" + Folder.Write(name, bytes)});
    EXPECT_FALSE(result->GetHasErrors()) << name << ": " << result->GetErrorText();
    EXPECT_EQ(A, "caf\xC3\xA9") << name;
    EXPECT_EQ(B, "2 x") << name;
  }
}

TEST_F(ParameterFileTest, OptionsAfterTheFileStillApply)
{
  // Name and value are now separate arguments and so take separate lines in the file.
  TOptionsRegistry::SetNameValueSeparator(" ");
  const std::string file = Folder.Write("args.txt", "-a\nfrom file\n-b\nfrom file\n");

  const auto result = Parse({"--params", file, "-b", "later"});
  EXPECT_FALSE(result->GetHasErrors()) << result->GetErrorText();
  EXPECT_EQ(A, "from file");
  EXPECT_EQ(B, "later");
}

TEST_F(ParameterFileTest, AMissingFileOrAFolderDoesNotExist)
{
  const std::string missing = Folder.File("missing.txt");
  // The first error does not stop the parse, and the short name "p" reaches the same option.
  EXPECT_EQ(Parse({"-params:" + missing, "-p:" + Folder.Path()})->GetErrorText(),
            "Parameter File [" + missing + "] does not exist\n" + "Parameter File [" + Folder.Path() +
              "] does not exist\n");
}

TEST_F(ParameterFileTest, AFileThatIncludesItselfIsRefused)
{
  const std::string self = Folder.File("self.txt");
  // The line after the refused one shows that the rest of the file is still read.
  Folder.Write("self.txt", "-a:1\n-params:" + self + "\n-b:2\n");

  const auto result = Parse({"-params:" + self});
  EXPECT_EQ(result->GetErrorText(), "Error parsing Parameter File [" + self + "] : the file includes itself\n");
  EXPECT_EQ(A, "1");
  EXPECT_EQ(B, "2");
}

TEST_F(ParameterFileTest, AFileIncludedThroughAnotherIsRefused)
{
  const std::string first = Folder.File("first.txt");
  const std::string second = Folder.File("second.txt");
  Folder.Write("first.txt", "-a:1\n-params:" + second + "\n");
  Folder.Write("second.txt", "-params:" + first + "\n-b:2\n");
  fs::create_symlink(first, Folder.File("link.txt"));

  EXPECT_EQ(Parse({"-params:" + first})->GetErrorText(),
            "Error parsing Parameter File [" + first + "] : the file includes itself\n");
  EXPECT_EQ(B, "2");

  // The chain is link, second, first: the file is recognised although it was first opened under
  // another path.
  const std::string link = Folder.File("link.txt");
  EXPECT_EQ(Parse({"-params:" + link})->GetErrorText(),
            "Error parsing Parameter File [" + first + "] : the file includes itself\n");
}

TEST_F(ParameterFileTest, TheSameFileMayBeReadTwiceInARow)
{
  const std::string file = Folder.Write("args.txt", "-a:1\n-b:2\n");
  // Reading args.txt again is no cycle, because the earlier read has ended.
  const std::string outer = Folder.Write("outer.txt", "-params:" + file + "\n-params:" + file + "\n");

  EXPECT_FALSE(Parse({"-params:" + file, "-params:" + outer})->GetHasErrors());
}

TEST_F(ParameterFileTest, ErrorsInsideAFileAreReportedAsTheyAre)
{
  const std::string file = Folder.Write("args.txt", "-nope\n-b:\n");

  EXPECT_EQ(Parse({"@params:" + file})->GetErrorText(),
            "Unknown command line option : -nope\n"
            "Option [b] expected a following :<value> but none was found\n");
}

TEST_F(ParameterFileTest, AFileOptionWithoutValueNamesItsOwnFile)
{
  const std::string file = Folder.Write("defaults.txt", "-a:from defaults\n");
  // The option's name is the path itself, which is used when no value follows.
  TOptionsRegistry::RegisterOption<bool>(file, "", "", nullptr)->SetIsOptionFile(true);

  EXPECT_FALSE(Parse({"-" + file})->GetHasErrors());
  EXPECT_EQ(A, "from defaults");
}
