/*
 * Checks a registry interface that keeps its values in INI files, one file for each of the two
 * roots used. A value is addressed by one path, whose part after the last backslash is the value
 * name and whose rest is the key, stored as a section. The tests write through the setters and
 * read back through the typed getters, then cover listing and deletion. The fixture points the
 * configuration and lock folders into a temporary folder, so each test starts with empty roots.
 */
#include "Core/Rtl/Kavlo.Core.Rtl.Registry.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Kavlo;
using namespace std::string_literals;

namespace {

constexpr TRegistryRoot User = TRegistryRoot::CurrentUser;

// Both roots and the lock files live in a folder of the test's own.
class Registry : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Set before a test body runs, because the file names of both roots are derived from these
    // variables; otherwise the tests would write to the user's own configuration.
    FEnvironment.Set("XDG_CONFIG_HOME", FFolder.File("config"));
    FEnvironment.Set("XDG_CONFIG_DIRS", FFolder.File("etc"));
    FEnvironment.Set("QUENVALE_LOCK_DIR", FFolder.Path());
  }

  Testing::TTempFolder FFolder;
  Testing::TScopedEnvironment FEnvironment;
};

} // namespace

TEST_F(Registry, RootsAreIniFilesInTheConfigFolders)
{
  EXPECT_EQ(RegistryFileName(User), FFolder.File("config/Quenvale5/Registry.ini"));
  EXPECT_EQ(RegistryFileName(TRegistryRoot::LocalMachine), FFolder.File("etc/Kavlo/Quenvale5/Registry.ini"));

  ASSERT_TRUE(RegSetString(User, "Software\\Tools\\Editor", "vi"));
  ASSERT_TRUE(RegSetDWORD(TRegistryRoot::LocalMachine, "Software\\Count", 7));
  const std::string stored = Testing::TTempFolder::Read(RegistryFileName(User));
  // The path splits at its last backslash into section Software\Tools and name Editor. The type is
  // stored in front of the text, here as sz, and lines end in CR LF.
  EXPECT_NE(stored.find("[Software\\Tools]\r\nEditor=sz:vi\r\n"), std::string::npos) << stored;
  std::string text;
  // The value was written to the other root, and a lookup does not fall back from one root to the
  // other.
  EXPECT_FALSE(RegGetString(TRegistryRoot::LocalMachine, "Software\\Tools\\Editor", text));
}

TEST_F(Registry, ValuesKeepTheirTypeAndEveryCharacter)
{
  // Holds what a plain INI line would lose or misread: a leading blank, a trailing tab, an equals
  // sign, quotes, a semicolon and a line break. The string has to come back unchanged.
  const std::string awkward = " lead\\ing = \"x\"\r\nline two;\t";
  // The s suffix builds the string from the literal's full length. Without it, construction would
  // stop at the first zero byte and leave just "first".
  const std::string multi = "first\0second\0[third]"s;
  ASSERT_TRUE(RegSetString(User, "Key\\Awkward", awkward));
  ASSERT_TRUE(RegSetExpandString(User, "Key\\Expand", "%HOME%/x"));
  ASSERT_TRUE(RegSetMultiString(User, "Key\\Multi", multi));
  // The largest 32-bit unsigned value, which a signed conversion on the way in or out would spoil.
  ASSERT_TRUE(RegSetDWORD(User, "Key\\Number", 4294967295u));
  // The equals sign and the outer blanks belong to the name, so they must not be taken for the
  // separator or trimmed.
  ASSERT_TRUE(RegSetString(User, "Key\\ name = odd ", "value"));
  // With nothing after the last backslash the name is empty, and the path means the key's default
  // value.
  ASSERT_TRUE(RegSetString(User, "Key\\", "the default value"));

  std::string text;
  std::uint32_t number = 0;
  EXPECT_TRUE(RegGetString(User, "Key\\Awkward", text));
  EXPECT_EQ(text, awkward);
  // Lookup ignores case in both the key and the name, though they were written as Key and Expand.
  EXPECT_TRUE(RegGetExpandString(User, "key\\EXPAND", text));
  EXPECT_EQ(text, "%HOME%/x");
  EXPECT_TRUE(RegGetMultiString(User, "Key\\Multi", text));
  EXPECT_EQ(text, multi);
  EXPECT_TRUE(RegGetDWORD(User, "Key\\Number", number));
  EXPECT_EQ(number, 4294967295u);
  EXPECT_TRUE(RegGetString(User, "Key\\ name = odd ", text));
  EXPECT_EQ(text, "value");
  EXPECT_TRUE(RegGetString(User, "Key\\", text));
  EXPECT_EQ(text, "the default value");

  // The stored type must match the one asked for.
  EXPECT_FALSE(RegGetString(User, "Key\\Expand", text));
  // A type mismatch is reported as false, just like a missing value; RegGetValueType is the way to
  // tell the two apart.
  EXPECT_FALSE(RegGetDWORD(User, "Key\\Awkward", number));
  EXPECT_FALSE(RegGetString(User, "Key\\Missing", text));
  std::uint32_t type = 0;
  EXPECT_TRUE(RegGetValueType(User, "Key\\Multi", type));
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_TRUE(RegGetValueType(User, "Key\\Number", type));
  EXPECT_EQ(type, REG_DWORD);

  // A changed value replaces the old one and its type.
  ASSERT_TRUE(RegSetDWORD(User, "Key\\Awkward", 12));
  EXPECT_TRUE(RegGetDWORD(User, "Key\\Awkward", number));
  EXPECT_EQ(number, 12u);
}

TEST_F(Registry, PathWithoutKeyIsRejectedByEveryValueOperation)
{
  std::string text;
  std::uint32_t number = 0;
  // "Name" has no backslash and so no key part. The setters must refuse it as well as the getters,
  // and the key operations follow the same rule. An operation added to the interface needs a line
  // here to be covered.
  const std::function<bool()> operations[] = {
    [&] { return RegSetString(User, "Name", "x"); },
    [&] { return RegSetExpandString(User, "Name", "x"); },
    [&] { return RegSetMultiString(User, "Name", "x"); },
    [&] { return RegSetDWORD(User, "Name", 1); },
    [&] { return RegGetString(User, "Name", text); },
    [&] { return RegGetExpandString(User, "Name", text); },
    [&] { return RegGetMultiString(User, "Name", text); },
    [&] { return RegGetDWORD(User, "Name", number); },
    [&] { return RegValueExists(User, "Name"); },
    [&] { return RegGetValueType(User, "Name", number); },
    [&] { return RegKeyExists(User, "Name"); },
    [&] { return RegDelValue(User, "Name"); },
    [&] { return RegDelKey(User, "Name"); },
  };
  for (std::size_t i = 0; i < std::size(operations); ++i)
    EXPECT_FALSE(operations[i]()) << "operation " << i;
}

TEST_F(Registry, KeysAreListedAndDeleted)
{
  ASSERT_TRUE(RegSetString(User, "Root\\A\\One", "1"));
  ASSERT_TRUE(RegSetString(User, "Root\\A\\Two", "2"));
  ASSERT_TRUE(RegSetString(User, "Root\\B\\Deep\\Three", "3"));
  // Root\b is the same key as Root\B. The listing below shows it once, in the spelling used first.
  ASSERT_TRUE(RegSetString(User, "Root\\b\\Deeper\\Four", "4"));

  // RegKeyExists takes the path of a value and looks at its key, so "Anything" need not exist. The
  // listing functions and RegDelKey take the path of the key itself.
  EXPECT_TRUE(RegKeyExists(User, "root\\a\\Anything"));
  EXPECT_TRUE(RegKeyExists(User, "Root\\B\\Anything")); // a key with subkeys only
  EXPECT_FALSE(RegKeyExists(User, "Root\\C\\Anything"));
  EXPECT_TRUE(RegValueExists(User, "Root\\A\\two"));
  EXPECT_FALSE(RegValueExists(User, "Root\\A\\Three"));

  std::string names;
  EXPECT_TRUE(RegEnumValues(User, "Root\\A", names));
  // Names are joined by CR LF, with none after the last.
  EXPECT_EQ(names, "One\r\nTwo");
  EXPECT_TRUE(RegEnumKeys(User, "Root", names));
  EXPECT_EQ(names, "A\r\nB");
  EXPECT_TRUE(RegEnumKeys(User, "Root\\B", names));
  EXPECT_EQ(names, "Deep\r\nDeeper");
  // Root\B holds no values but exists through its subkeys, so this succeeds with an empty list. A
  // key that does not exist gives false instead.
  EXPECT_TRUE(RegEnumValues(User, "Root\\B", names));
  EXPECT_EQ(names, "");
  EXPECT_FALSE(RegEnumKeys(User, "Nowhere", names));
  EXPECT_FALSE(RegEnumValues(User, "Nowhere", names));

  EXPECT_TRUE(RegDelValue(User, "Root\\A\\One"));
  // The value has just been removed, so the same call now reports false.
  EXPECT_FALSE(RegDelValue(User, "Root\\A\\One"));
  EXPECT_TRUE(RegEnumValues(User, "Root\\A", names));
  EXPECT_EQ(names, "Two");

  // A key is not deleted together with its subkeys; they have to go first. Deleting Deep leaves
  // its sibling Deeper in place.
  EXPECT_FALSE(RegDelKey(User, "Root\\B")); // still has subkeys
  EXPECT_TRUE(RegDelKey(User, "Root\\B\\Deep"));
  EXPECT_FALSE(RegKeyExists(User, "Root\\B\\Deep\\Three"));
  EXPECT_TRUE(RegKeyExists(User, "Root\\B\\Deeper\\Four"));
  EXPECT_FALSE(RegDelKey(User, "Root\\Missing"));
}
