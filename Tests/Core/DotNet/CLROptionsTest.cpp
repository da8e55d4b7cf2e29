/*
 * Checks the CLR hosting options: their defaults, when they count as modified, and how they are
 * stored in the machine option file. Tests that change the file call ResetOptionFiles before they
 * read it again.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.CLROptions.h"
#include "Core/Options/OptionsFixture.h"

using namespace Kavlo;

namespace {

using CLROptionsTest = OptionsTest;

TEST_F(CLROptionsTest, DefaultsDifferBeforeAndAfterLoading)
{
  TZBCLROptions options;
  EXPECT_EQ(options.GetHostedFrameworkVersion(), "4.0");

  const IZBOptionsReaderPtr reader = NewOptionsReader(TZBOptionType::ktMachine);
  reader->SetKey(options.GetOptionKey(), false);
  options.LoadOptions(reader);
  // Nothing is stored, so loading puts in its own default, "v4.0" instead of the "4.0" of a new
  // object, without marking the options modified.
  EXPECT_EQ(options.GetHostedFrameworkVersion(), "v4.0");
  EXPECT_TRUE(options.GetUseCustomAppDomain());
  EXPECT_FALSE(options.GetUnloadOnBuildEnd());
  EXPECT_FALSE(options.IsModified());
}

TEST_F(CLROptionsTest, SettersMarkModifiedOnlyOnChange)
{
  TZBCLROptions options;
  // Both values equal those of a new object, so neither call is a change.
  options.SetUseCustomAppDomain(true);
  options.SetHostedFrameworkVersion("4.0");
  EXPECT_FALSE(options.IsModified());
  options.SetUnloadOnBuildEnd(true);
  EXPECT_TRUE(options.IsModified());
}

TEST_F(CLROptionsTest, TheFileValueIsReadAsBoolean)
{
  // Not only 1 means true: -1 and 2 do as well.
  const std::pair<const char*, bool> cases[] = {{"0", false}, {"1", true}, {"-1", true}, {"2", true}};
  for (const auto& [stored, expected] : cases) {
    WriteFile(MachineFile(), std::string("[CLRHOST]\nUseCustomAppDomain=") + stored + "\n");
    ResetOptionFiles();
    EXPECT_EQ(GetUseCustomAppDomain(), expected) << stored;
  }
  std::filesystem::remove(MachineFile());
  ResetOptionFiles();
  EXPECT_TRUE(GetUseCustomAppDomain());
}

TEST_F(CLROptionsTest, SavedOptionsLoadBack)
{
  TZBCLROptions saved;
  // All three values differ from the loading defaults, so a load that missed the stored ones would
  // show.
  saved.SetHostedFrameworkVersion("v4.5");
  saved.SetUseCustomAppDomain(false);
  saved.SetUnloadOnBuildEnd(true);
  {
    const auto store = std::make_shared<TZBOptionsStore>(TZBOptionType::ktMachine);
    store->SetKey(saved.GetOptionKey(), true);
    saved.SaveOptions(store);
    store->Commit();
  }
  ResetOptionFiles();
  TZBCLROptions loaded;
  const IZBOptionsReaderPtr reader = NewOptionsReader(TZBOptionType::ktMachine);
  reader->SetKey(loaded.GetOptionKey(), false);
  loaded.LoadOptions(reader);
  EXPECT_EQ(loaded.GetHostedFrameworkVersion(), "v4.5");
  EXPECT_FALSE(loaded.GetUseCustomAppDomain());
  EXPECT_TRUE(loaded.GetUnloadOnBuildEnd());
  // The free function reads the same stored value without an options object.
  EXPECT_FALSE(GetUseCustomAppDomain());
}

} // namespace
