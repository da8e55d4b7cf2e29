/*
 * Checks how commands and options are registered, looked up and enumerated, and how option text
 * becomes Boolean and numeric values. Registration goes through static calls into one shared
 * registry, and options are then attached through the TCommandDefinition a registration returns.
 * The registry tests compare exact counts and lists, so each depends on starting without commands
 * left by another. The conversion tests at the end use no registry and need no fixture.
 */
#include "RegistryFixture.h"

#include "CommandLine/Kavlo.CommandLine.OptionDef.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <cstdint>
#include <functional>

using namespace Kavlo::CommandLine;

namespace {

using CommandsTest = RegistryFixture;
using CommandOptionsTest = RegistryFixture;

// Gives one text per option in the order the enumeration visits them. An unnamed option keeps its
// name in ShortName, so it is shown as that name in angle brackets, such as "<source>", which
// tells it apart from a named one.
std::vector<std::string> LongNames(const ICommandDefinitionPtr& command)
{
  std::vector<std::string> names;
  command->EmumerateCommandOptions([&names](const IOptionDefinitionPtr& option) {
    names.push_back(option->IsUnnamed() ? "<" + option->ShortName() + ">" : option->LongName());
  });
  return names;
}

} // namespace

TEST_F(CommandsTest, VisibleCommandsAreEnumeratedByNameWithoutRegardToCase)
{
  TOptionsRegistry::RegisterCommand("clean", "", "Removes output", "", "clean");
  // The final false hides Deploy from both enumerations below, yet it still counts towards the
  // total of 3.
  TOptionsRegistry::RegisterCommand("Deploy", "", "Copies output", "", "deploy", false);
  TOptionsRegistry::RegisterCommand("Build", "b", "Builds", "", "build");

  std::vector<std::string> texts;
  TOptionsRegistry::EnumerateCommands(
    [&texts](const std::string& name, const std::string& description) { texts.push_back(name + "=" + description); });
  EXPECT_EQ(texts, (std::vector<std::string>{"Build=Builds", "clean=Removes output"}));

  // The parameter list of the callback selects the overload: this one receives the whole
  // definition, the one above only name and description. A command without an alias still yields
  // an entry, here the empty text for clean.
  std::vector<std::string> aliases;
  TOptionsRegistry::EnumerateCommands(
    [&aliases](const ICommandDefinitionPtr& command) { aliases.push_back(command->GetAlias()); });
  EXPECT_EQ(aliases, (std::vector<std::string>{"b", ""}));
  EXPECT_EQ(TOptionsRegistry::CommandCount(), 3u);
}

TEST_F(CommandsTest, CommandsAreFoundWithoutRegardToCase)
{
  const TCommandDefinition build = TOptionsRegistry::RegisterCommand("build", "", "Builds", "", "build");
  build.RegisterOption<bool>("force", "f", "Rebuild everything", nullptr);

  EXPECT_EQ(TOptionsRegistry::GetCommandByName("BUILD"), build.FCommandDef);
  // An unknown name gives a null pointer here, whereas enumerating the options of an unknown
  // command raises.
  EXPECT_EQ(TOptionsRegistry::GetCommandByName("deploy"), nullptr);
  for (const char* name : {"build", "BUILD"}) {
    std::vector<std::string> options;
    TOptionsRegistry::EmumerateCommandOptions(
      name, [&options](const std::string& longName, const std::string& shortName, const std::string& helpText) {
        options.push_back(longName + "|" + shortName + "|" + helpText);
      });
    EXPECT_EQ(options, std::vector<std::string>{"force|f|Rebuild everything"}) << name;
  }
}

TEST_F(CommandsTest, UnknownOrDuplicateCommandsAreRefused)
{
  TOptionsRegistry::RegisterCommand("build", "", "Builds", "", "build");
  // Caught by hand because the message is compared too; FAIL leaves the test at once if nothing is
  // raised.
  try {
    TOptionsRegistry::EmumerateCommandOptions("deploy", [](const IOptionDefinitionPtr&) {});
    FAIL() << "an unknown command was enumerated";
  } catch (const Kavlo::Exception& error) {
    EXPECT_EQ(error.Message(), "Unknown command : deploy");
  }
  EXPECT_THROW(TOptionsRegistry::RegisterCommand("BUILD", "", "Other", "", "build"), Kavlo::Exception);
  // The refused duplicate must leave the first registration untouched: same description, still one
  // command.
  EXPECT_EQ(TOptionsRegistry::GetCommandByName("build")->GetDescription(), "Builds");
  EXPECT_EQ(TOptionsRegistry::CommandCount(), 1u);
}

TEST_F(CommandsTest, ClearRemovesCommandsAndGlobalOptionsButKeepsExamples)
{
  TOptionsRegistry::RegisterCommand("build", "", "Builds", "", "build");
  TOptionsRegistry::RegisterOption<bool>("verbose", "v", "", nullptr);
  // The example is added through one GetDefaultCommand result and read through a later one, so
  // GetExamples has to expose the stored list and not a copy.
  TOptionsRegistry::GetDefaultCommand().GetExamples().push_back("-verbose");

  TOptionsRegistry::Clear();

  // The default command is not part of this count; it stays usable after Clear.
  EXPECT_EQ(TOptionsRegistry::CommandCount(), 0u);
  EXPECT_FALSE(TOptionsRegistry::GetDefaultCommand().HasOption("verbose"));
  EXPECT_TRUE(TOptionsRegistry::GetDefaultCommand().FCommandDef->GetRegisteredOptions().empty());
  EXPECT_EQ(TOptionsRegistry::GetDefaultCommand().GetExamples(), std::vector<std::string>{"-verbose"});
}

TEST_F(CommandOptionsTest, NamedOptionsAreFoundByEitherNameInAnyCase)
{
  const TCommandDefinition command = TOptionsRegistry::RegisterCommand("build", "", "", "", "");
  const IOptionDefinitionPtr verbose = command.RegisterOption<bool>("Verbose", "v", "", nullptr);
  const IOptionDefinitionPtr out = command.RegisterOption<std::string>("out", "", "", nullptr);
  command.RegisterUnNamedOption<std::string>("file", "", nullptr);

  // "V" reaches the option through its short name "v"; all three spellings must give the very same
  // definition object.
  for (const char* name : {"verbose", "VERBOSE", "V"}) {
    IOptionDefinitionPtr found;
    EXPECT_TRUE(command.FCommandDef->TryGetOption(name, found)) << name;
    EXPECT_EQ(found, verbose) << name;
  }
  IOptionDefinitionPtr found;
  EXPECT_TRUE(command.FCommandDef->TryGetOption("OUT", found));
  EXPECT_EQ(found, out);
  // An empty name matches nothing, although "out" was registered with an empty short name. An
  // unnamed option cannot be found by its name either.
  EXPECT_FALSE(command.HasOption(""));
  EXPECT_FALSE(command.HasOption("file"));
}

TEST_F(CommandOptionsTest, TheLastOptionAddedUnderANameWins)
{
  const TCommandDefinition command = TOptionsRegistry::RegisterCommand("build", "", "", "", "");
  command.RegisterOption<bool>("verbose", "v", "", nullptr);
  // "V" and "v" are the same key, so this option takes the short name over, while the earlier one
  // stays reachable as "verbose".
  const IOptionDefinitionPtr version = command.RegisterOption<bool>("version", "V", "", nullptr);

  IOptionDefinitionPtr found;
  ASSERT_TRUE(command.FCommandDef->TryGetOption("v", found));
  EXPECT_EQ(found, version);
  EXPECT_TRUE(command.HasOption("verbose"));
}

TEST_F(CommandOptionsTest, UnnamedOptionsComeFirstInTheirOrderThenNamedOnesByName)
{
  const TCommandDefinition command = TOptionsRegistry::RegisterCommand("build", "", "", "", "");
  command.RegisterOption<bool>("beta", "", "", nullptr);
  command.RegisterUnNamedOption<std::string>("source", "", nullptr);
  command.RegisterOption<bool>("Alpha", "", "", nullptr);
  command.RegisterUnNamedOption<std::string>("destination", "", nullptr);
  command.RegisterOption<bool>("gamma", "", "", nullptr);

  EXPECT_EQ(LongNames(command.FCommandDef),
            (std::vector<std::string>{"<source>", "<destination>", "Alpha", "beta", "gamma"}));

  // Unlike the enumeration above, this list keeps named options in registration order after the
  // unnamed ones: index 2 is "beta", registered first, and not "Alpha".
  std::vector<IOptionDefinitionPtr> all;
  command.FCommandDef->GetAllRegisteredOptions(all);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0]->ShortName(), "source");
  EXPECT_EQ(all[2]->LongName(), "beta");
}

TEST(StringToBoolean, AcceptsTheBooleanWordsInAnyCase)
{
  // The empty text counts as true, and so does "-1", while a lone "-" is false.
  for (const char* text : {"yes", "ON", "", "true", "T", "+", "-1", "Enabled"})
    EXPECT_TRUE(StringToBoolean(text)) << '"' << text << '"';
  for (const char* text : {"off", "0", "-", "FALSE", "n", "Disable"})
    EXPECT_FALSE(StringToBoolean(text)) << '"' << text << '"';
  // Other numbers are refused, and surrounding blanks are not trimmed. ADD_FAILURE lets the loop
  // go on to the remaining words.
  for (const char* text : {"2", "maybe", " yes"}) {
    try {
      StringToBoolean(text);
      ADD_FAILURE() << '"' << text << "\" was taken as a boolean";
    } catch (const Kavlo::Exception& error) {
      EXPECT_EQ(error.Message(), "Invalid value, not boolean");
    }
  }
}

TEST(ConvertOptionValue, NumbersAreCheckedAgainstTheirType)
{
  struct TCase
  {
    // Deferring the conversion to a callable lets it run inside the try below, so values and
    // errors can share one table.
    std::function<std::string()> Convert;
    std::string Expected; // the value, or the error message
  };
  // std::to_string prints an int8_t as a number, not a character, and a double with six decimals,
  // hence "2.500000" for 2.5.
  const auto text = [](auto value) { return std::to_string(value); };
  // Well-formed numbers that do not fit are told apart from malformed text: for unsigned types
  // "-1" is out of range but "-x" is not an integer. The limits are tested closely, as 128 is one
  // above the int8_t maximum and 9223372036854775808 one above that of a 64-bit long long. 1e300
  // would fit a double but not a float.
  const TCase cases[] = {
    {[&] { return text(ConvertOptionValue<std::int8_t>("-128")); }, "-128"},
    {[&] { return text(ConvertOptionValue<std::int8_t>("128")); }, "Invalid value, out of range"},
    {[&] { return text(ConvertOptionValue<int>("+42")); }, "42"},
    {[&] { return text(ConvertOptionValue<int>("12a")); }, "Invalid value, not integer"},
    {[&] { return text(ConvertOptionValue<int>("")); }, "Invalid value, not integer"},
    {[&] { return text(ConvertOptionValue<long long>("9223372036854775808")); }, "Invalid value, out of range"},
    {[&] { return text(ConvertOptionValue<std::uint16_t>("65535")); }, "65535"},
    {[&] { return text(ConvertOptionValue<std::uint16_t>("-1")); }, "Invalid value, out of range"},
    {[&] { return text(ConvertOptionValue<unsigned>("-x")); }, "Invalid value, not integer"},
    {[&] { return text(ConvertOptionValue<double>("2.5")); }, "2.500000"},
    {[&] { return text(ConvertOptionValue<double>("1e400")); }, "Invalid value, out of range"},
    {[&] { return text(ConvertOptionValue<double>("nan")); }, "Invalid value, not a number"},
    {[&] { return text(ConvertOptionValue<float>("1e300")); }, "Invalid value, out of range"},
  };
  for (const TCase& item : cases) {
    std::string actual;
    try {
      actual = item.Convert();
    } catch (const Kavlo::Exception& error) {
      actual = error.Message();
    }
    EXPECT_EQ(actual, item.Expected);
  }
}
