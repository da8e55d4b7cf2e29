/*
 * Checks what a log archive leaves on disk when the process writing it dies by SIGKILL. A forked
 * child writes through its own archive, sends one byte down a pipe and sleeps; the parent kills
 * it, then reads the file with plain SQL or opens it again. A hand-driven clock decides when the
 * child's transaction is committed, so which rows are kept and which are lost does not depend on
 * real time. The child's archive must still be alive at the kill, or its destructor could finish
 * the file.
 */
#include "Core/Logging/LogTestSupport.h"

#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

using namespace Kavlo;
using namespace LogTest;
using Kavlo::Testing::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Runs work in a child process, waits until it reports being ready and
// kills it with SIGKILL. False when the child ended before that.
bool RunAndKill(const std::function<void(int readyFd)>& work)
{
  int fds[2];
  if (::pipe(fds) != 0)
    return false;
  // The child works on a copy of this process, so what reaches the parent is the log file and the
  // byte in the pipe, not changed variables.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // An exception must not leave the child, or it would climb into its copy of the test runner
    // and carry on there.
    try {
      work(fds[1]);
    } catch (...) {
    }
    ::_exit(1); // only reached when the work failed
  }
  ::close(fds[1]);
  // With the parent's own write end closed, a child that exits early makes read return 0 instead
  // of blocking for ever.
  char ready = 0;
  const bool wasReady = ::read(fds[0], &ready, 1) == 1;
  ::close(fds[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that had already exited keeps its normal exit status, which the kill does not change,
  // so the signal is checked as well as the byte.
  return wasReady && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Does not return, so the caller's archive is still open and undestroyed when SIGKILL arrives. The
// loop goes back to sleep if a handled signal wakes pause.
[[noreturn]] void ReportReadyAndWait(int readyFd)
{
  const char ready = 'r';
  if (::write(readyFd, &ready, 1) == 1)
    for (;;)
      ::pause();
  ::_exit(1);
}

} // namespace

TEST(LogCrash, AWriterKilledMidRunLosesNoCommittedBuildNorCommittedLines)
{
  TTempFolder folder;
  const std::string file = folder.File("Crash.log5");
  ASSERT_TRUE(RunAndKill([&](int readyFd) {
    TManualClock clock;
    TZBLogArchive archive(clock.Source());
    if (!archive.Open(file, false, nullptr))
      return;
    WriteSmallRun(archive, "Committed build");
    archive.Receiver_StartBuild("Killed build", At(100), false, "", false, "");
    archive.Receiver_StartActionList(ListID, "", "Main", 1, 0, At(101));
    archive.Receiver_LogTargetMessage("", 0, TStatusTag::Information, "written at once");
    clock.Now += 2000;
    archive.Receiver_StartAction(ChildID, "", "", ListID, "A", "T", "t", 1, 0, 1, TZBActionStatus::bsRunning, At(102),
                                 false);
    // Exactly 2000 ms have passed here, which is not yet more than the interval, so this row waits
    // for the next one.
    archive.Receiver_LogMessage(ChildID, 1, "still in the transaction", TStatusTag::Information, At(103));
    clock.Now += 1; // more than 2000 ms since the build start: this write commits
    archive.Receiver_LogMessage(ChildID, 1, "committed by time", TStatusTag::Information, At(104));
    // The clock stands still after the commit at 2001 ms, so this row is still pending at the kill
    // and is lost.
    archive.Receiver_LogMessage(ChildID, 1, "never committed", TStatusTag::Information, At(105));
    ReportReadyAndWait(readyFd);
  }));

  EXPECT_EQ(Single(file, "PRAGMA integrity_check"), "ok");
  EXPECT_THAT(Query(file,
                    "SELECT BuildTitle, EndTime IS NOT NULL, TotalActions FROM \"Crash:ZBBuildHistory\""
                    " ORDER BY rowid"),
              ElementsAre(TRow{"Committed build", "1", "2"}, TRow{"Killed build", "0", "null"}));
  EXPECT_THAT(Query(file, "SELECT Message FROM \"Crash:ZBMessages\" ORDER BY MessageID"),
              ElementsAre(TRow{"child says Committed build"}, TRow{"written at once"}, TRow{"still in the transaction"},
                          TRow{"committed by time"}));

  // The next instance opens the file as it is and goes on writing.
  TZBLogArchive archive;
  ASSERT_TRUE(archive.Open(file, false, nullptr)) << archive.GetErrorMessage();
  WriteSmallRun(archive, "After the crash");
  archive.Close();
  // A file left by a crash is not taken for a damaged one, so nothing is renamed aside and the
  // third build joins the two already there.
  EXPECT_FALSE(std::filesystem::exists(folder.File("Crash.1.log5")));
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"Crash:ZBBuildHistory\""), "3");
}

TEST(LogCrash, WritesWithinTheCommitIntervalStayInOneTransaction)
{
  TTempFolder folder;
  const std::string file = folder.File("Batch.log5");
  ASSERT_TRUE(RunAndKill([&](int readyFd) {
    TManualClock clock;
    TZBLogArchive archive(clock.Source());
    if (!archive.Open(file, false, nullptr))
      return;
    archive.Receiver_StartBuild("Batch", At(0), false, "", false, "");
    archive.Receiver_StartActionList(ListID, "", "Main", 1, 0, At(1));
    for (int i = 0; i < 50; ++i) {
      archive.Receiver_LogTargetMessage("", 0, TStatusTag::Information, "line " + std::to_string(i));
      clock.Now += 40; // 2000 ms in all: not more than the interval
    }
    // The last line was written at 1960 ms and this action comes at exactly 2000 ms, so neither
    // triggers a commit.
    archive.Receiver_StartAction(ChildID, "", "", ListID, "A", "T", "t", 1, 0, 1, TZBActionStatus::bsRunning, At(2),
                                 false);
    ReportReadyAndWait(readyFd);
  }));
  // The build and history rows are written before the build's transaction.
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"Batch\""), "1");
  // The fifty lines were in the open transaction and go with it, as do the list and action rows:
  // the count of 1 above is the build row alone.
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"Batch:ZBMessages\""), "0");
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"Batch:ZBBuildHistory\""), "1");
}

TEST(LogCrash, ABuildWhoseWriterWasKilledEndsAbnormallyWhenTheLogIsNextOpened)
{
  TTempFolder folder;
  const std::string file = folder.File("Killed.log5");
  ASSERT_TRUE(RunAndKill([&](int readyFd) {
    TManualClock clock;
    TZBLogArchive archive(clock.Source());
    if (!archive.Open(file, false, nullptr))
      return;
    WriteSmallRun(archive, "Committed build");
    archive.Receiver_StartBuild("Killed build", At(100), false, "", false, "");
    archive.Receiver_StartActionList(ListID, "", "Main", 1, 0, At(101));
    archive.Receiver_StartAction(ChildID, "", "", ListID, "A", "T", "t", 1, 0, 1, TZBActionStatus::bsRunning, At(102),
                                 false);
    clock.Now += 2001;
    archive.Receiver_LogMessage(ChildID, 1, "committed by time", TStatusTag::Information, At(103));
    ReportReadyAndWait(readyFd);
  }));
  const std::string rows = "SELECT LogType, EndTime, Result FROM \"Killed\" WHERE BuildID = (SELECT BuildID FROM "
                           "\"Killed:ZBBuildHistory\" WHERE BuildTitle = 'Killed build') ORDER BY LogID";
  const std::string history =
    "SELECT BuildTitle, EndTime, Result, BuildStopped, LastError FROM \"Killed:ZBBuildHistory\" ORDER BY rowid";
  // The end expected for the killed build is the start of its action, not the later time At(103)
  // of its message.
  const std::string killedEnd = LogDateTimeText(At(102));
  const std::string committedEnd = LogDateTimeText(At(8));

  // A second writer cannot open the file while one holds it.
  {
    TZBLogArchive live;
    ASSERT_TRUE(live.Open(file, false, nullptr)) << live.GetErrorMessage();
    live.Receiver_StartBuild("Live build", At(200), false, "", false, "");
    TZBLogArchive other;
    EXPECT_FALSE(other.Open(file, false, nullptr));
    // Closing with a build still running leaves its end NULL; the next Open fills it in.
    live.Close();
    EXPECT_EQ(Single(file,
                     "SELECT count(*) FROM \"Killed:ZBBuildHistory\" WHERE BuildTitle = 'Live build' AND "
                     "EndTime IS NULL"),
              "1");
  }
  TZBLogArchive archive;
  ASSERT_TRUE(archive.Open(file, false, nullptr)) << archive.GetErrorMessage();
  const IZBBuildHistoryItemPtr latest = archive.GetLatestBuildHistoryItem();
  ASSERT_NE(latest, nullptr);
  EXPECT_EQ(latest->GetBuildTitle(), "Live build");
  // The live build wrote nothing after its start, so that start is also its end.
  EXPECT_EQ(latest->GetEndTime(), LogDateTimeValue(LogDateTimeText(At(200))));
  EXPECT_FALSE(latest->GetResult());
  archive.Close();

  // Each build without an end ends failed and stopped at the last time it
  // wrote, its open rows with it; a finished build keeps its end.
  const std::string why = "BUILD ENDED ABNORMALLY: the process running it stopped before the end of the build was "
                          "written";
  EXPECT_THAT(Query(file, history),
              ElementsAre(TRow{"Committed build", committedEnd, "1", "0", ""},
                          TRow{"Killed build", killedEnd, "0", "1", why},
                          TRow{"Live build", LogDateTimeText(At(200)), "0", "1", why}));
  EXPECT_THAT(Query(file, rows),
              ElementsAre(TRow{"1", killedEnd, "0"}, TRow{"2", killedEnd, "0"}, TRow{"3", killedEnd, "0"}));
}
