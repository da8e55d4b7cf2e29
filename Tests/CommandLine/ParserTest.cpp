/*
 * Drives the command-line parser with short argument lists and compares the values received, the
 * selected command and the exact error text. The options registered in the fixture write into its
 * members, so a test parses first and reads the members afterwards. Nothing resets them between
 * two parses of one test, which therefore has to restore a member before it can tell a new value
 * from an old one. Tests that need further options register them before they parse.
 */
#include "RegistryFixture.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <optional>

using namespace Kavlo::CommandLine;

namespace {

// A command "build" with one parameter, and global options, all recording what
// they receive.
class ParserTest : public RegistryFixture
{
protected:
  void SetUp() override
  {
    RegistryFixture::SetUp();
    TOptionsRegistry::RegisterOption<bool>("verbose", "v", "", Verbose);
    TOptionsRegistry::RegisterOption<bool>("x", "", "", X);
    TOptionsRegistry::RegisterOption<std::string>("out", "o", "", Out);
    TOptionsRegistry::RegisterOption<int>("count", "", "", Count);
    // Kept in a member because later tests add options to this command and change its parameter.
    Build = TOptionsRegistry::RegisterCommand("build", "", "Builds", "", "build");
    // The target is a std::optional<std::string> and the option a std::string, so the value goes
    // through a callback.
    Build.RegisterUnNamedOption<std::string>("file", "", [this](const std::string& value) { File = value; });
    Build.RegisterOption<bool>("force", "", "", Force);
    TOptionsRegistry::RegisterCommand("clean", "", "Cleans", "", "clean");
  }

  bool Verbose = false;
  bool X = false;
  bool Force = false;
  // A start value that no test passes in, so an option that was never set differs from one set to
  // an empty text.
  std::string Out = "unset";
  int Count = 0;
  std::optional<std::string> File;
  TCommandDefinition Build;
};

using ParserErrorsTest = ParserTest;

} // namespace

TEST_F(ParserTest, ColonSeparatorSelectsTheCommandAndGivesEachOptionItsValue)
{
  // The empty argument before -count:7 is passed over: it causes no error and does not replace
  // "file.txt" as the parameter.
  const auto result = Parse({"build", "-verbose", "-out:\"/tmp/my dir\"", "file.txt", "", "-count:7"});

  EXPECT_FALSE(result->GetHasErrors()) << result->GetErrorText();
  EXPECT_EQ(result->GetCommandName(), "build");
  EXPECT_TRUE(Verbose);
  EXPECT_EQ(Out, "/tmp/my dir");
  EXPECT_EQ(File, "file.txt");
  EXPECT_EQ(Count, 7);
}

TEST_F(ParserTest, DashesAndAtSignArePrefixesButSlashIsNot)
{
  // Names match in any letter case, and "yes" counts as true.
  for (const char* argument : {"--verbose", "-verbose", "@verbose", "-V", "--VERBOSE:yes"}) {
    Verbose = false;
    EXPECT_FALSE(Parse({argument})->GetHasErrors()) << argument;
    EXPECT_TRUE(Verbose) << argument;
  }
  Verbose = false;
  // Without a command there is no parameter to take a bare argument, so it is reported as left
  // over.
  EXPECT_EQ(Parse({"/verbose"})->GetErrorText(), "Unknown option : /verbose\n");
  EXPECT_FALSE(Verbose);

  const auto result = Parse({"build", "/home/user/project.qvp5"});
  EXPECT_FALSE(result->GetHasErrors()) << result->GetErrorText();
  EXPECT_EQ(File, "/home/user/project.qvp5");
}

TEST_F(ParserTest, QuotesAroundAValueAreRemoved)
{
  // One outer pair of quotes is removed, and its two marks need not be the same: "mixed' loses
  // both, while ''x'' keeps its inner pair. A single quote mark on its own or only at the end
  // stays. The value starts after the first colon, so -out:a:b gives a:b.
  const std::pair<const char*, const char*> cases[] = {
    {"-out:\"a b\"", "a b"}, {"-out:'a b'", "a b"}, {"-out:\"mixed'", "mixed"}, {"-out:\"", "\""},
    {"-out:a\"", "a\""},     {"-out:a:b", "a:b"},   {"-out:''x''", "'x'"},
  };
  for (const auto& [argument, expected] : cases) {
    Out = "unset";
    Parse({argument});
    EXPECT_EQ(Out, expected) << argument;
  }
  // Nothing is left once the quotes are gone, and that counts as a missing value.
  EXPECT_EQ(Parse({"-out:\"\""})->GetErrorText(), "Option [out] expected a following :<value> but none was found\n");
}

TEST_F(ParserTest, BlankSeparatorTakesTheNextArgumentAsTheValue)
{
  TOptionsRegistry::SetNameValueSeparator(" ");

  auto result = Parse({"--out", "dir", "-count", "3"});
  EXPECT_FALSE(result->GetHasErrors()) << result->GetErrorText();
  EXPECT_EQ(Out, "dir");
  EXPECT_EQ(Count, 3);

  // An absolute path is a value, not an option.
  EXPECT_FALSE(Parse({"--out", "/var/out"})->GetHasErrors());
  EXPECT_EQ(Out, "/var/out");

  // A switch as the last argument is found under its own name.
  EXPECT_FALSE(Parse({"-x"})->GetHasErrors());
  EXPECT_TRUE(X);

  X = false;
  // The switch is not taken as the value of --out: the missing value is reported and -x is then
  // parsed for itself.
  result = Parse({"--out", "-x"});
  // The message shows the separator in front of <value>, here a blank, which makes two blanks in a
  // row.
  EXPECT_EQ(result->GetErrorText(), "Option [out] expected a following  <value> but none was found\n");
  EXPECT_TRUE(X);

  // The value after an unknown option is used up with it.
  EXPECT_EQ(Parse({"--nope", "value"})->GetErrorText(), "Unknown command line option : --nope\n");
}

TEST_F(ParserTest, GlobalOptionsApplyWhileACommandIsSelected)
{
  const auto result = Parse({"build", "-verbose", "-force"});
  EXPECT_FALSE(result->GetHasErrors()) << result->GetErrorText();
  EXPECT_TRUE(Verbose);
  EXPECT_TRUE(Force);

  // Command options are unknown before their command is selected.
  Force = false;
  EXPECT_EQ(Parse({"-force", "build"})->GetErrorText(), "Unknown command line option : -force\n");
  EXPECT_FALSE(Force);
}

TEST_F(ParserTest, BareArgumentsAfterTheCommandGoToItsParameters)
{
  // "BUILD" selects the command, whose name is returned as registered. After that "clean" is a
  // plain parameter value although a command has this name, and "extra" is left over because build
  // takes one parameter.
  auto result = Parse({"BUILD", "clean", "extra"});
  EXPECT_EQ(result->GetCommandName(), "build");
  EXPECT_EQ(File, "clean");
  EXPECT_EQ(result->GetErrorText(), "Unknown option : extra\n");

  result = Parse({"stray"});
  EXPECT_EQ(result->GetCommandName(), "");
  EXPECT_EQ(result->GetErrorText(), "Unknown option : stray\n");
}

TEST_F(ParserTest, SelectingACommandStartsItsParametersFromTheFirst)
{
  std::string globalFile;
  TOptionsRegistry::RegisterUnNamedOption<std::string>("input", "",
                                                       [&globalFile](const std::string& value) { globalFile = value; });

  // If the position were carried over from the global parameters, "b.txt" would count as a second
  // parameter, which build does not have.
  const auto result = Parse({"a.txt", "build", "b.txt"});
  EXPECT_FALSE(result->GetHasErrors()) << result->GetErrorText();
  EXPECT_EQ(globalFile, "a.txt");
  EXPECT_EQ(File, "b.txt");
}

TEST_F(ParserTest, WithoutArgumentsTheProgramsOwnAreParsed)
{
  // This test program's arguments are unknown options to the registry.
  std::string expected;
  // googletest keeps the arguments as they were before it removed its own flags, so a filter given
  // on the command line belongs to the expected text. Index 0 is the program and is skipped.
  const std::vector<std::string> argv = ::testing::internal::GetArgvs();
  for (std::size_t i = 1; i < argv.size(); ++i)
    expected += (argv[i].starts_with('-') ? "Unknown command line option : " : "Unknown option : ") + argv[i] + "\n";

  EXPECT_EQ(TOptionsRegistry::Parse()->GetErrorText(), expected);
}

TEST_F(ParserTest, AParserCanBeUsedAgain)
{
  // Built directly with its separator, without the registry's Parse. If the first parse left its
  // command selected, the second "build" would be taken for a further parameter and reported.
  const auto parser = std::make_shared<TCommandLineParser>(":");
  EXPECT_FALSE(parser->Parse({"build", "one.txt"})->GetHasErrors());
  EXPECT_FALSE(parser->Parse({"build", "two.txt"})->GetHasErrors());
  EXPECT_EQ(File, "two.txt");
}

TEST_F(ParserErrorsTest, BadValuesAreReportedWithTheOptionAsWritten)
{
  // The four errors come in the order of the arguments. "Count" keeps the capital letter it was
  // typed with, although the option is registered as "count".
  const auto result = Parse({"-Count:abc", "-out:", "-nope:1", "-verbose:maybe"});
  EXPECT_TRUE(result->GetHasErrors());
  EXPECT_EQ(result->GetErrorText(),
            "Error setting option : Count to abc : Invalid value, not integer\n"
            "Option [out] expected a following :<value> but none was found\n"
            "Unknown command line option : -nope:1\n"
            "Error setting option : verbose to maybe : Invalid value, not boolean\n");
}

TEST_F(ParserErrorsTest, SecretValuesAreMasked)
{
  TOptionsRegistry::RegisterOption<int>("pin", "", "", nullptr)->SetSecret(true);
  TOptionsRegistry::RegisterOption<std::string>("password", "", "", [](const std::string& value) {
    // The value occurs twice in this text, and both places must be masked, not just the value the
    // parser itself puts into the message.
    throw Kavlo::Exception("password " + value + " is too short; " + value + " has 3 letters");
  })->SetSecret(true);

  // The mask is five asterisks for the four characters of 12x4 and for the three of abc, so it
  // does not give away the length.
  EXPECT_EQ(Parse({"-pin:12x4", "-password:abc"})->GetErrorText(),
            "Error setting option : pin to ***** : Invalid value, not integer\n"
            "Error setting option : password to ***** : password ***** is too short; ***** has 3 letters\n");
}

TEST_F(ParserErrorsTest, MissingRequiredOptionsAndTheFirstMissingParameterAreReported)
{
  TOptionsRegistry::RegisterUnNamedOption<std::string>("project", "", nullptr)->SetRequired(true);
  TOptionsRegistry::RegisterUnNamedOption<std::string>("target", "", nullptr)->SetRequired(true);
  TOptionsRegistry::RegisterOption<std::string>("log", "", "", nullptr)->SetRequired(true);
  TOptionsRegistry::RegisterOption<int>("user", "", "", nullptr)->SetRequired(true);
  // The parameter was registered as optional during set-up, so the flag is set on its definition
  // afterwards.
  Build.FCommandDef->GetUnNamedOptions().front()->SetRequired(true);
  Build.RegisterOption<std::string>("config", "", "", nullptr)->SetRequired(true);

  // The global requirements come before those of the command. Options are listed one by one, but
  // of the two missing global parameters "project" is named and "target" is not.
  EXPECT_EQ(Parse({"build"})->GetErrorText(),
            "Required option [log] was not specified\n"
            "Required option [user] was not specified\n"
            "Required parameter <project> was not specified\n"
            "Required parameter <file> was not specified\n"
            "Required option [config] was not specified\n");

  // Options given, even with a bad value, are not reported again; command
  // requirements only count once the command is selected.
  EXPECT_EQ(Parse({"-log:1", "-user:me", "p", "t", "-config:x"})->GetErrorText(),
            "Error setting option : user to me : Invalid value, not integer\n"
            "Unknown command line option : -config:x\n");
  EXPECT_EQ(Parse({"-log:1", "-user:5", "p", "t"})->GetErrorText(), "");
}

TEST_F(ParserErrorsTest, AnOptionThatCannotTakeAValueEscapesParse)
{
  // Implements nothing but the definition interface and ignores its setters, so the parser can
  // find the option by name but has no way to hand it a value.
  class TBareOption final : public IOptionDefinition
  {
  public:
    const std::string& LongName() override { return FName; }
    const std::string& ShortName() override { return FEmpty; }
    bool HasValue() override { return false; }
    void SetHasValue(bool) override {}
    const std::string& HelpText() override { return FEmpty; }
    void SetHelpText(const std::string&) override {}
    bool Required() override { return false; }
    void SetRequired(bool) override {}
    bool Secret() override { return false; }
    void SetSecret(bool) override {}
    bool PlusMarked() override { return false; }
    void SetPlusMarked(bool) override {}
    bool IsOptionFile() override { return false; }
    void SetIsOptionFile(bool) override {}
    bool IsUnnamed() override { return false; }

  private:
    std::string FName = "bare";
    std::string FEmpty;
  };
  // The definition behind the default command accepts a ready-made option, which is then found
  // like a global one.
  TOptionsRegistry::GetDefaultCommand().FCommandDef->AddOption(std::make_shared<TBareOption>());

  // A bad value ends up as an error in the result; this case leaves Parse as an exception and
  // gives no result at all.
  EXPECT_THROW(Parse({"-bare"}), Kavlo::Exception);
}
