/*
 * Checks how a command line builder turns named arguments into one text, both the real one and a
 * log version with secrets masked. The tests add arguments to a fresh builder, sometimes change
 * them through the returned pointer, and compare the composed text. One test splits the text again
 * with the shell word splitter, so quoting is also checked by its effect. The last one makes the
 * calls through the class metadata, with variants in place of typed parameters.
 */
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Process/Kavlo.Core.Process.CommandLine.Builder.h"
#include "Platform/Kavlo.Platform.ShellWords.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kavlo;

namespace {

struct TArgumentCase
{
  const char* Name;
  const char* Value;
  TQuoted Quoted;
  bool QuoteName;
  const char* Expected;
};

// SetQuoteName runs after the argument is already in the builder, so GetAsString has to reflect
// the argument's later state, not a text fixed when it was added.
std::string Text(const TArgumentCase& c)
{
  TCommandLine builder;
  builder.AddArgument(c.Name, c.Value, c.Quoted)->SetQuoteName(c.QuoteName);
  return builder.GetAsString();
}

} // namespace

TEST(CommandLineBuilderTest, ArgumentTextFollowsItsQuotingRule)
{
  // The auto rules quote only where needed and first drop a pair of quotes already there:
  // "/files/out" in quotes comes out bare, while "/my files/out" keeps one pair. An empty value
  // leaves no separator behind the name. Inside single quotes an apostrophe closes the quotes, is
  // escaped, and reopens them, so it's becomes 'it'\''s'.
  const TArgumentCase cases[] = {
    {"-o", "/my files/out", TQuoted::qtAutoDouble, false, "-o \"/my files/out\""},
    {"-o", "/files/out", TQuoted::qtAutoDouble, false, "-o /files/out"},
    {"-o", "\"/my files/out\"", TQuoted::qtAutoDouble, false, "-o \"/my files/out\""},
    {"-o", "\"/files/out\"", TQuoted::qtAutoDouble, false, "-o /files/out"},
    {"-o", "a b", TQuoted::qtAutoSingle, false, "-o 'a b'"},
    {"-o", "ab", TQuoted::qtSingle, false, "-o 'ab'"},
    {"-o", "ab", TQuoted::qtDouble, false, "-o \"ab\""},
    {"-o", "a b", TQuoted::qtNone, false, "-o a b"},
    {"-o", "'x'", TQuoted::qtNone, false, "-o 'x'"},
    {"--verbose", "", TQuoted::qtDouble, false, "--verbose"},
    {"--verbose", "", TQuoted::qtDouble, true, "\"--verbose\""},
    {"", "value only", TQuoted::qtAutoDouble, false, "\"value only\""},
    {"-m", "say \"hi\"", TQuoted::qtDouble, false, "-m \"say \\\"hi\\\"\""},
    {"-m", "it's", TQuoted::qtSingle, false, "-m 'it'\\''s'"},
    {"-m", "a\"b", TQuoted::qtAutoDouble, false, "-m \"a\\\"b\""},
  };
  for (const TArgumentCase& c : cases)
    EXPECT_EQ(Text(c), c.Expected) << c.Name << " " << c.Value;
}

TEST(CommandLineBuilderTest, QuotedValueStaysOneArgument)
{
  const std::string values[] = {"a \"b\" c", "it's here", "back\\slash and space", "tab\there", "\"", "x'y\"z"};
  // qtNone is left out because an unquoted "a b" would split into two words.
  for (const TQuoted quoted : {TQuoted::qtSingle, TQuoted::qtDouble, TQuoted::qtAutoSingle, TQuoted::qtAutoDouble}) {
    for (const std::string& value : values) {
      TCommandLine builder;
      builder.AddArgument("-v", value, quoted);
      // A second argument shows when the first one's quotes end too early or run on into what
      // follows.
      builder.AddArgument("", "next", quoted);
      EXPECT_EQ(Platform::SplitShellWords(builder.GetAsString()), (std::vector<std::string>{"-v", value, "next"}))
        << value << " quoted " << static_cast<int>(quoted);
    }
  }
}

TEST(CommandLineBuilderTest, LogStringMasksSensitiveValues)
{
  TCommandLine builder;
  builder.AddArgument("-u", "builder", TQuoted::qtAutoDouble);
  builder.AddPasswordArgument("-p", "s3cret word", TQuoted::qtAutoDouble);
  // With no value, the name itself is treated as the secret and masked, and its quotes stay
  // because SetQuoteName asked for them.
  builder.AddPasswordArgument("--token=abc", "", TQuoted::qtDouble)->SetQuoteName(true);
  builder.AddPasswordArgument("--key=xyz", "", TQuoted::qtDouble);
  EXPECT_EQ(builder.GetAsString(), "-u builder -p \"s3cret word\" \"--token=abc\" --key=xyz");
  EXPECT_EQ(builder.GetAsLogString(), "-u builder -p **** \"****\" ****");
}

TEST(CommandLineBuilderTest, SeparatorsComeFromTheDefaultsAtCreation)
{
  TCommandLine builder;
  EXPECT_EQ(builder.GetAsString(), "");
  builder.SetDefValueSep("=");
  builder.SetDefArgSep(",");
  const IArgumentPtr first = builder.AddArgument("a", "1", TQuoted::qtNone);
  // The first argument keeps "=" from when it was added; only the second one gets ":".
  builder.SetDefValueSep(":");
  builder.AddArgument("b", "2", TQuoted::qtNone);
  EXPECT_EQ(builder.GetAsString(), "a=1,b:2");
  // An argument's own separator is written after it, and only if another argument follows.
  first->SetSep(" ; ");
  EXPECT_EQ(builder.GetAsString(), "a=1 ; b:2");
}

TEST(CommandLineBuilderTest, ArgumentsAreFoundAndPlacedByAnchor)
{
  TCommandLine builder;
  const IArgumentPtr a = builder.AddArgument("-a", "", TQuoted::qtNone);
  const IArgumentPtr c = builder.AddArgument("-c", "", TQuoted::qtNone);
  EXPECT_EQ(builder.AddArgumentAfter("-a", "-b", "", TQuoted::qtNone)->GetName(), "-b");
  EXPECT_EQ(builder.AddArgumentBefore(a, "-0", "", TQuoted::qtNone)->GetName(), "-0");
  // An anchor that is not found gives null and adds nothing, as the text below confirms.
  EXPECT_EQ(builder.AddArgumentAfter("-missing", "-x", "", TQuoted::qtNone), nullptr);
  EXPECT_EQ(builder.AddArgumentBefore(IArgumentPtr(), "-x", "", TQuoted::qtNone), nullptr);
  EXPECT_EQ(builder.GetAsString(), "-0 -a -b -c");

  const auto d = std::make_shared<TArgument>("-d", "", false);
  EXPECT_TRUE(builder.InsertArgumentAfter(d, c));
  const auto e = std::make_shared<TArgument>("-e", "", false);
  // A refused insert leaves the argument out, so the same object can be inserted next.
  EXPECT_FALSE(builder.InsertArgumentBefore(e, "-missing"));
  EXPECT_TRUE(builder.InsertArgumentBefore(e, "-a"));
  EXPECT_EQ(builder.GetAsString(), "-0 -e -a -b -c -d");

  EXPECT_EQ(builder.GetArgumentByName("-A"), nullptr);
  EXPECT_EQ(builder.GetArgumentByName("-a"), a);
  EXPECT_EQ(builder.GetArgument(0)->GetName(), "-0");
  // Six arguments have indexes 0 to 5, so 6 is the first one past the end.
  EXPECT_EQ(builder.GetArgument(6), nullptr);
  EXPECT_EQ(builder.GetArgument(-1), nullptr);

  builder.RemoveArgument(a);
  builder.RemoveArgument2("-0");
  builder.RemoveArgument2("-missing");
  EXPECT_EQ(builder.GetAsString(), "-e -b -c -d");
  EXPECT_EQ(builder.GetCount(), 4);
  builder.Clear();
  EXPECT_EQ(builder.GetCount(), 0);
}

TEST(CommandLineBuilderTest, ScriptsReachTheBuilderThroughItsMetadata)
{
  const TClassMeta& meta = TCommandLine::ClassMeta();
  // The explicit reference return type avoids copying the metadata; an unknown name throws, since
  // there is no entry to refer to.
  const auto method = [&meta](const std::string& name) -> const TMethodMeta& {
    for (const TMethodMeta& m : meta.OwnMethods()) {
      if (m.Name == name)
        return m;
    }
    throw std::runtime_error("no method " + name);
  };
  TCommandLine builder;
  Platform::Variant add[] = {Platform::Variant(std::string("-o")), Platform::Variant(std::string("a b")),
                             Platform::Variant(static_cast<std::int32_t>(TQuoted::qtSingle))};
  method("AddArgument").Invoke(&builder, add);
  method("AddPasswordArgument").Invoke(&builder, add);
  EXPECT_EQ(builder.GetAsLogString(), "-o 'a b' -o '****'");
  Platform::Variant name[] = {Platform::Variant(std::string("-o"))};
  // Two arguments are named -o; this call removes only the first, and the masked one remains.
  method("RemoveArgument2").Invoke(&builder, name);
  EXPECT_EQ(builder.GetAsLogString(), "-o '****'");
  method("RemoveArgumentByName").Invoke(&builder, name);
  EXPECT_EQ(builder.GetCount(), 0);
}
