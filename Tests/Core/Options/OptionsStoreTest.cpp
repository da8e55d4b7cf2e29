/*
 * Tests the store that reads and writes option sections directly, below the option objects. A
 * store needs a current section before any value can be used; writes change the file held in
 * memory, and Commit or the destructor puts them on disk. Stores of one kind share that memory, so
 * tests call ResetOptionFiles when they want to read back from disk. The remaining tests cover
 * failed commits, merging between processes and keys configured in the machine file.
 */
#include "OptionsFixture.h"

#include "Core/Options/Kavlo.Core.Options.Crypto.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;

TEST_F(OptionsTest, LineBreaksAndNamesRoundTrip)
{
  {
    TZBOptionsStore store(TZBOptionType::ktUser);
    store.SetKey("Bar", false);
    store.WriteString("Foo", "line one\r\nline two");
    store.WriteBool("Flag", true);
  } // the destructor commits
  // An entry takes one line in the file, so a line break inside a value is stored as a marker and
  // turned back when read.
  EXPECT_NE(TTempFolder::Read(UserFile()).find("Foo=line one{[CRLF]}line two\r\n"), std::string::npos);
  EXPECT_NE(TTempFolder::Read(UserFile()).find("Flag=1"), std::string::npos);
  // Without this the second store could answer from memory and prove nothing about the file.
  ResetOptionFiles();
  TZBOptionsStore store(TZBOptionType::ktUser);
  store.SetKey("BAR", false);
  EXPECT_EQ(store.ReadString("FOO", ""), "line one\r\nline two");
  EXPECT_TRUE(store.ValueExists("flag"));
  // An empty name is answered with false and does not raise.
  EXPECT_FALSE(store.ValueExists(""));
}

TEST_F(OptionsTest, NestedSectionsAndMissingSection)
{
  TZBOptionsStore store(TZBOptionType::ktUser);
  try {
    store.ReadString("x", "");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Key Name not set!");
  }
  EXPECT_THROW(store.WriteInteger("x", 1), Exception);
  store.SetKey("A", false);
  // PushKey goes one level down by joining names with an underscore: A, then B, then C gives the
  // section A_B_C. Each PopKey goes one level back.
  store.PushKey("B", false);
  store.WriteString("v", "1");
  store.PushKey("C", false);
  store.WriteString("v", "2");
  EXPECT_TRUE(store.HasKey("a_b_c"));
  store.PopKey();
  EXPECT_EQ(store.ReadString("v", ""), "1");
  store.PopKey();
  EXPECT_EQ(store.ReadString("v", "none"), "none"); // back in A
  // This pops the section set by SetKey as well, which returns the store to its first state, where
  // reading raises.
  store.PopKey();
  EXPECT_THROW(store.ReadString("v", ""), Exception);
}

TEST_F(OptionsTest, ReadingOnlyWritesNothingAndMachineFolderIsMade)
{
  {
    TZBOptionsStore store(TZBOptionType::ktUser);
    store.SetKey("S", false);
    // Asking for a missing value gives the default and does not mark the file as changed, so the
    // destructor has nothing to write.
    store.ReadInteger("n", 0);
  }
  EXPECT_FALSE(std::filesystem::exists(UserFile()));
  {
    TZBOptionsStore store(TZBOptionType::ktMachine);
    store.SetKey("S", false);
    store.WriteInteger("n", 5);
  }
  EXPECT_TRUE(std::filesystem::exists(MachineFile()));
}

TEST_F(OptionsTest, OnlyAWriteMakesTheOptionFolder)
{
  for (const TZBOptionType kind : {TZBOptionType::ktUser, TZBOptionType::ktMachine}) {
    const std::filesystem::path folder = std::filesystem::path(OptionsFileName(kind)).parent_path();
    SCOPED_TRACE(folder.string());
    {
      TZBOptionsStore store(kind);
      store.SetKey("S", false);
      store.ReadString("n", "");
      store.Commit(); // nothing changed: nothing to write
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    {
      TZBOptionsStore store(kind);
      store.SetKey("S", false);
      store.WriteInteger("n", 5);
      // The write has changed memory only; folder and file appear with the commit.
      EXPECT_FALSE(std::filesystem::exists(folder));
      store.Commit();
    }
    ResetOptionFiles();
    TZBOptionsStore store(kind);
    store.SetKey("S", false);
    EXPECT_EQ(store.ReadInteger("n", 0), 5);
  }
}

// Each process starts from the same file in memory and writes a different key. The parent commits
// last, so the child's key survives only if Commit merges with what is on disk by then.
TEST_F(OptionsTest, ConcurrentProcessesKeepEachOthersKeys)
{
  TZBOptionsStore store(TZBOptionType::ktUser); // both processes hold the file in memory
  store.SetKey("Shared", false);
  const pid_t child = fork();
  if (child == 0) {
    // The child has its own copy of the in-memory file, as another process would.
    int status = 0;
    try {
      TZBOptionsStore childStore(TZBOptionType::ktUser);
      childStore.SetKey("Shared", false);
      childStore.WriteString("Child", "c");
      childStore.Commit();
    } catch (...) {
      status = 1;
    }
    // _exit ends the child at once, so it does not go on to run the test framework or the
    // destructors of the parent's copied objects.
    _exit(status);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A wait status of 0 means that the child exited normally with code 0; an exception caught in
  // the child makes it nonzero.
  ASSERT_EQ(status, 0);
  store.WriteString("Parent", "p"); // memory does not know the child's key
  store.Commit();
  const std::string text = TTempFolder::Read(UserFile());
  EXPECT_NE(text.find("Child=c"), std::string::npos);
  EXPECT_NE(text.find("Parent=p"), std::string::npos);
  EXPECT_EQ(store.ReadString("Child", ""), "c"); // memory now holds the merged file
}

// The commit runs in the destructor at the end of the inner block, and its failure reaches the
// reporting procedure instead of being raised.
TEST_F(OptionsTest, FailedCommitOnDestructionIsReported)
{
  std::string reported;
  AssignGlobalErrorReportingProcedure([&](const std::string& text) { reported = text; }, this);
  WriteFile(Folder.File("blocker"), "x");
  Environment.Set("XDG_CONFIG_HOME", Folder.File("blocker")); // the user folder can never be made
  ResetOptionFiles();
  {
    TZBOptionsStore store(TZBOptionType::ktUser);
    store.SetKey("S", false);
    store.WriteString("k", "v");
  }
  RemoveGlobalErrorReportingProcedure(this);
  EXPECT_NE(reported.find("The options could not be saved to"), std::string::npos) << reported;
}

TEST_F(OptionsTest, BuiltInKeysComeFromTheMachineFile)
{
  WriteFile(MachineFile(), "[Quenvale\\Encryption]\r\nBlowfishKey=configured key\r\n");
  // Built-in keys are kept by the process, so a changed file has no effect on them until they are
  // reloaded.
  ReloadBuiltInKeys();
  EXPECT_EQ(TCryptoUtils::BuiltInKey(TCryptoAlgorithm::Blowfish), "configured key");
  EXPECT_EQ(TCryptoUtils::BuiltInKey(TCryptoAlgorithm::AES256).size(), 32u); // not configured: the default
}

TEST_F(OptionsTest, ThePackagePassPhraseComesFromTheMachineFile)
{
  // Kept so that the last line can put it back; the key would otherwise stay changed for later
  // tests.
  const std::string original = TCryptoUtils::BuiltInKey(TBuiltInKey::bkActionPackage);
  WriteFile(MachineFile(), "[Quenvale\\Encryption]\r\nActionPackageKey=our phrase\r\n");
  ResetOptionFiles();
  ReloadBuiltInKeys();
  EXPECT_EQ(TCryptoUtils::BuiltInKey(TBuiltInKey::bkActionPackage), "our phrase");
  TCryptoUtils::SetBuiltInKey(TBuiltInKey::bkActionPackage, original);
}

// A lone \n or \r is stored as a line break too and comes back as \r\n, so the text is normalised
// and not kept byte for byte. The second value shows that the following entry is still readable.
TEST_F(OptionsTest, LoneLineBreaksNeverSplitTheLine)
{
  {
    TZBOptionsStore store(TZBOptionType::ktUser);
    store.SetKey("S", false);
    store.WriteString("Unix", "one\ntwo\rthree");
    store.WriteString("Next", "kept");
  }
  ResetOptionFiles();
  TZBOptionsStore store(TZBOptionType::ktUser);
  store.SetKey("S", false);
  EXPECT_EQ(store.ReadString("Unix", ""), "one\r\ntwo\r\nthree");
  EXPECT_EQ(store.ReadString("Next", ""), "kept");
}
