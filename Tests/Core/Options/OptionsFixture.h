/*
 * Gives each test its own option files by pointing the configuration variables into a temporary
 * folder and then dropping what is held in memory. The second fixture builds on the first: it adds
 * the option objects and the service after the folders are set, and clears them before the folders
 * go.
 */
#pragma once

#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Core/Options/Kavlo.Core.Options.Store.h"
#include "Support/Registrations.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

// Option files under a temporary user and machine configuration folder.
class OptionFoldersTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Environment.Set("XDG_CONFIG_HOME", Folder.File("user"));
    Environment.Set("XDG_CONFIG_DIRS", Folder.File("machine"));
    Environment.Set("QUENVALE_LOCK_DIR", Folder.File("locks"));
    // Only the lock folder is made here. The user and machine folders stay absent, which the tests
    // of folder creation depend on.
    std::filesystem::create_directories(Folder.File("locks"));
    Kavlo::ResetOptionFiles();
  }

  void TearDown() override { Kavlo::ResetOptionFiles(); }

  std::string UserFile() const { return Kavlo::OptionsFileName(Kavlo::TZBOptionType::ktUser); }
  std::string MachineFile() const { return Kavlo::OptionsFileName(Kavlo::TZBOptionType::ktMachine); }

  static void WriteFile(const std::string& fileName, const std::string& text)
  {
    std::filesystem::create_directories(std::filesystem::path(fileName).parent_path());
    // Binary mode keeps the \r\n of the given text as it is, and the temporary stream closes the
    // file at the end of this statement.
    std::ofstream(fileName, std::ios::binary) << text;
  }

  // Members are destroyed in reverse order, so Environment goes before Folder.
  Kavlo::Testing::TTempFolder Folder;
  Kavlo::Testing::TScopedEnvironment Environment;
};

// The same with the options service registered and no option class.
class OptionsTest : public OptionFoldersTest
{
protected:
  void SetUp() override
  {
    OptionFoldersTest::SetUp();
    Kavlo::ResetRegisteredOptionsList();
    Kavlo::Testing::RegisterUnlessRegistered<Kavlo::IOptionsService>(&Kavlo::RegisterOptionsService);
  }

  void TearDown() override
  {
    Kavlo::ResetRegisteredOptionsList();
    OptionFoldersTest::TearDown();
  }
};
