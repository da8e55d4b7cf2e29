/*
 * Runs real programs through RunProcess and checks the exit code, the collected output and what is
 * left behind. The fixture sends temporary files to one empty folder and keeps the scripts and ID
 * files of the tests in another, so a forgotten output file makes TempIsEmpty fail. The tests
 * cover normal runs, quoting, the working directory, aborting, running without waiting, a failed
 * start and inherited signal settings. They need a POSIX system with /bin/sh.
 */
#include "Core/Utils/System/Kavlo.Core.Utils.System.RunProcess.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

using namespace Kavlo;
using Platform::TStringList;

namespace {

// Temporary files go to a folder of the test's own, so that a left-over
// output file shows.
class RunProcessTest : public ::testing::Test
{
protected:
  void SetUp() override { FEnvironment.Set("TMPDIR", FTemp.Path()); }

  // Copies the list into a vector, which the test macros can compare and print as a whole.
  static std::vector<std::string> Lines(const TStringList& list)
  {
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
      lines.push_back(list.Strings(i));
    return lines;
  }
  bool TempIsEmpty() const { return std::filesystem::is_empty(FTemp.Path()); }

  Testing::TTempFolder FTemp;
  Testing::TTempFolder FFolder;
  Testing::TScopedEnvironment FEnvironment;
};

} // namespace

TEST_F(RunProcessTest, CapturesOutputAndErrorsAndGivesTheExitCode)
{
  TStringList output;
  // A completed run replaces what the list held, whereas an aborted one adds to it, as the abort
  // test shows.
  output.Add("replaced");
  const std::uint32_t code = RunProcess("/bin/sh", "-c 'echo out; echo err 1>&2; printf \"%s\\n\" \"é\"; exit 3'",
                                        false, true, "", &output, nullptr);
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"out", "err", "é"}));
  EXPECT_TRUE(TempIsEmpty());

  // Death by a signal is reported as 128 plus the signal's number, here 128 + 9 = 137, as shells
  // do.
  EXPECT_EQ(RunProcess("/bin/sh", "-c 'kill -9 $$'", false, true, "", &output, nullptr), 128u + SIGKILL);
  // A bare name is looked up in the search path, and a null output list is allowed.
  EXPECT_EQ(RunProcess("true", "", true, true, "", nullptr, nullptr), 0u);
}

TEST_F(RunProcessTest, ArgumentsFollowShellQuotingWithoutExpansion)
{
  // The space in the folder name shows that the program path is not split into words.
  ASSERT_EQ(::mkdir(FFolder.File("my tools").c_str(), 0755), 0);
  const std::string program =
    FFolder.Write("my tools/show", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
  ::chmod(program.c_str(), 0755);

  TStringList output;
  // Single quotes keep b c together, \" inside double quotes gives a plain quote, and a backslash
  // before a space joins f and g. $HOME and * arrive unexpanded, and '' still counts as one empty
  // argument.
  EXPECT_EQ(RunProcess(program, R"(a 'b c' "d\"e" f\ g $HOME '' *)", false, true, "", &output, nullptr), 0u);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"[a]", "[b c]", "[d\"e]", "[f g]", "[$HOME]", "[]", "[*]"}));

  // A program path in quotes is taken as given.
  EXPECT_EQ(RunProcess("'" + program + "'", "x", false, true, "", &output, nullptr), 0u);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"[x]"}));

  // A quote left open is refused with an exception and not passed on in some guessed form.
  EXPECT_THROW(RunProcess(program, "'open", false, true, "", &output, nullptr), Platform::EArgumentException);
}

TEST_F(RunProcessTest, WorkingDirectoryIsTheChildsOnly)
{
  const std::string before = Platform::GetCurrentDir();
  TStringList output;
  EXPECT_EQ(RunProcess("pwd", "", false, true, FFolder.Path(), &output, nullptr), 0u);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{FFolder.Path()}));
  EXPECT_EQ(Platform::GetCurrentDir(), before);
}

TEST_F(RunProcessTest, AbortEventKillsAndReapsTheProcess)
{
  Platform::TEvent abort(true, false);
  // The event is set from a second thread because RunProcess blocks this one until the child ends
  // or is aborted.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    abort.SetEvent();
  });
  const std::string pidFile = FFolder.File("pid");
  TStringList output;
  output.Add("earlier");
  // The shell writes its ID and then becomes sleep through exec, so the file names the very
  // process that is killed and no grandchild survives.
  const std::uint32_t code =
    RunProcess("/bin/sh", "-c 'echo $$ > \"" + pidFile + "\"; exec sleep 60'", false, true, "", &output, &abort);
  setter.join();
  EXPECT_EQ(code, ProcessAbortedExitCode);
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"earlier", "Process Terminated!"}));
  EXPECT_TRUE(TempIsEmpty());

  // The child is gone, not a zombie: no process answers to its ID.
  const std::string pidText = Testing::TTempFolder::Read(pidFile);
  // On a slow machine the abort can come before the shell has written its ID, and then there is
  // nothing to look up.
  if (!pidText.empty()) {
    // Signal 0 sends nothing and only asks whether the process exists. A zombie would still answer
    // with 0, so ESRCH shows that the child was also reaped.
    EXPECT_EQ(::kill(std::stoi(pidText), 0), -1);
    EXPECT_EQ(errno, ESRCH);
  }
}

TEST_F(RunProcessTest, WithoutWaitingTheResultIsZero)
{
  TStringList output;
  // The child's 5 is not reported, since nobody waits for it, and the list stays empty.
  EXPECT_EQ(RunProcess("/bin/sh", "-c 'exit 5'", false, false, "", &output, nullptr), 0u);
  EXPECT_EQ(output.Count(), 0);
}

TEST_F(RunProcessTest, AProgramThatCannotStartGivesTheSystemError)
{
  TStringList output;
  // A failed start returns the errno value itself, and its text goes to the output list.
  EXPECT_EQ(RunProcess(FFolder.File("missing program"), "", false, true, "", &output, nullptr),
            static_cast<std::uint32_t>(ENOENT));
  EXPECT_EQ(Lines(output), (std::vector<std::string>{"Failed to execute program. Error : No such file or directory"}));
  EXPECT_TRUE(TempIsEmpty());
}

TEST_F(RunProcessTest, TheChildStartsWithDefaultSignals)
{
  // This thread blocks and this process ignores SIGTERM; the child must not.
  sigset_t term, previousMask;
  ::sigemptyset(&term);
  ::sigaddset(&term, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &term, &previousMask);
  // Both an ignored signal and a blocked one are inherited through exec, so RunProcess has to
  // reset the two separately.
  const auto previousHandler = std::signal(SIGTERM, SIG_IGN);

  // Had the child inherited either setting, the shell would survive its own kill and reach exit 0.
  // The expected result is 128 + 15 = 143.
  const std::uint32_t code = RunProcess("/bin/sh", "-c 'kill -TERM $$; exit 0'", false, true, "", nullptr, nullptr);

  std::signal(SIGTERM, previousHandler);
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  EXPECT_EQ(code, 128u + SIGTERM);
}
