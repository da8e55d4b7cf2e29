/*
 * Checks where the special folders are found: in environment variables first, then, for the user's
 * document folders, in the user-dirs.dirs file, and last in fixed defaults. TSpecialFolders gives
 * paths without a trailing slash, and the TPathUtils functions build on it, several of them adding
 * one. Tests change variables between calls and expect the next call to follow, so results must
 * not be cached. The last two tests cover the temporary folder, which is created on demand.
 */
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.SpecialFolders.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Kavlo;
using Platform::TSpecialFolders;

namespace {

// Every variable the provider reads points into a folder of the test's own.
class SpecialFolders : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Clearing the other variables keeps settings of the machine that runs the tests from
    // replacing the defaults. A test that needs one sets it again.
    FEnvironment.Set("HOME", FHome);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_DIRS",
                             "XDG_DATA_DIRS", "XDG_DOCUMENTS_DIR", "XDG_PUBLICSHARE_DIR", "TMPDIR"})
      FEnvironment.Unset(name);
  }

  Testing::TTempFolder FFolder;
  // Built from FFolder, which therefore has to be declared first: members are initialised in the
  // order of their declaration.
  std::string FHome = FFolder.File("home");
  Testing::TScopedEnvironment FEnvironment;
};

} // namespace

TEST_F(SpecialFolders, DefaultsLieBelowTheHomeFolderAndTheSystemsFolders)
{
  EXPECT_EQ(TSpecialFolders::UserConfig(), FHome + "/.config");
  EXPECT_EQ(TSpecialFolders::UserData(), FHome + "/.local/share");
  EXPECT_EQ(TSpecialFolders::UserState(), FHome + "/.local/state");
  // The runtime folder is the one without a default, so callers must be ready for an empty string.
  EXPECT_EQ(TSpecialFolders::Runtime(), "");
  EXPECT_EQ(TSpecialFolders::Temporary(), "/tmp");
  EXPECT_EQ(TSpecialFolders::MachineConfig(), "/etc/xdg");
  EXPECT_EQ(TSpecialFolders::MachineData(), "/usr/local/share");
  EXPECT_EQ(TSpecialFolders::Documents(), FHome + "/Documents");
  EXPECT_EQ(TSpecialFolders::PublicShare(), FHome + "/Public");
}

TEST_F(SpecialFolders, VariablesRedirectThemAndRelativeValuesAreIgnored)
{
  const std::string root = FFolder.Path();
  FEnvironment.Set("HOME", FHome + "/");
  FEnvironment.Set("XDG_CONFIG_HOME", root + "/config/");
  // Not absolute, so it counts as unset and UserData returns its default below the home folder.
  FEnvironment.Set("XDG_DATA_HOME", "relative/data");
  FEnvironment.Set("XDG_STATE_HOME", root + "/state");
  FEnvironment.Set("XDG_RUNTIME_DIR", root + "/run");
  // The first absolute entry of the list wins: "relative" is passed over, /other comes too late,
  // and the two slashes after etc are removed.
  FEnvironment.Set("XDG_CONFIG_DIRS", "relative:" + root + "/etc//:/other");
  // The leading colon makes an empty first entry, which is skipped too.
  FEnvironment.Set("XDG_DATA_DIRS", ":" + root + "/share");
  FEnvironment.Set("TMPDIR", root + "/tmp/");

  EXPECT_EQ(TSpecialFolders::Home(), FHome);
  EXPECT_EQ(TSpecialFolders::UserConfig(), root + "/config");
  EXPECT_EQ(TSpecialFolders::UserData(), FHome + "/.local/share");
  EXPECT_EQ(TSpecialFolders::UserState(), root + "/state");
  EXPECT_EQ(TSpecialFolders::Runtime(), root + "/run");
  EXPECT_EQ(TSpecialFolders::MachineConfig(), root + "/etc");
  EXPECT_EQ(TSpecialFolders::MachineData(), root + "/share");
  EXPECT_EQ(TSpecialFolders::Temporary(), root + "/tmp");

  // The user's data folder comes back without a trailing slash, whereas the three below have one.
  // Code that appends a file name has to allow for the difference.
  EXPECT_EQ(TPathUtils::GetUserAppDataFolder(), root + "/config");
  EXPECT_EQ(TPathUtils::GetCommonAppDataFolder(), root + "/etc/");
  EXPECT_EQ(TPathUtils::GetCommonFilesFolder(), root + "/share/");
  EXPECT_EQ(TPathUtils::GetMyDocumentsFolder(), FHome + "/Documents/");
}

TEST_F(SpecialFolders, UserDirectoriesComeFromTheVariableThenUserDirsDirs)
{
  const std::string config = FFolder.File("config");
  ASSERT_TRUE(TPathUtils::ForceDirectories(config));
  FEnvironment.Set("XDG_CONFIG_HOME", config);
  // Covers what the parser meets: a comment line, an entry nobody asks for here, quotes, $HOME at
  // the start of a value, a blank within a name and a trailing slash, which is removed.
  FFolder.Write("config/user-dirs.dirs",
                "# written by the desktop\n"
                "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                "XDG_DOCUMENTS_DIR=\"$HOME/My Papers/\"\n"
                "XDG_PUBLICSHARE_DIR=\"/srv/shared\"\n");

  EXPECT_EQ(TSpecialFolders::Documents(), FHome + "/My Papers");
  EXPECT_EQ(TPathUtils::GetCommonDocumentsFolder(), "/srv/shared/");

  // Once set, the variable takes precedence over the entry in the file, which is still there.
  FEnvironment.Set("XDG_DOCUMENTS_DIR", FFolder.File("docs"));
  EXPECT_EQ(TPathUtils::GetMyDocumentsFolder(), FFolder.File("docs") + "/");
}

TEST_F(SpecialFolders, TemporaryPathIsCreatedPrivateWhenMissing)
{
  // None of the three levels exists yet, so the parents have to be made as well.
  const std::string temporary = FFolder.File("a/b/tmp");
  FEnvironment.Set("TMPDIR", temporary + "/");

  EXPECT_EQ(TPathUtils::GetTemporaryPath(), temporary);
  struct stat info;
  ASSERT_EQ(::stat(temporary.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask 077 covers the permissions of group and others; none may be set, whatever the owner
  // has.
  EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(SpecialFolders, TemporaryPathThatCannotBeAFolderRaises)
{
  const std::string file = FFolder.Write("plain", "x");
  // The parent is a regular file, so the folder can be neither found nor created.
  FEnvironment.Set("TMPDIR", file + "/tmp");

  try {
    TPathUtils::GetTemporaryPath();
    // FAIL leaves the test at once. It is reached when the call above returns instead of raising.
    FAIL() << "no exception";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Unable to find/create temporary path: " + file + "/tmp");
  }
}
