/*
 * Follows a log file through its life: which names and files are accepted, what happens when the
 * file is damaged, locked, read-only, copied or cleared, and how a running build is restarted,
 * stopped or moved to a new file. The fixture gives its tests a temporary folder, an archive not
 * yet opened and a collector for reports. Tests write through the archive and then read the tables
 * with SQL; the table names start with the log's file name without its extension. Damage differs
 * from a plain refusal by two signs: a numbered file beside the log, and a report.
 */
#include "Core/Logging/LogTestSupport.h"

#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Kavlo.Core.IoC.Register.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <thread>

#include <filesystem>
#include <fstream>

using namespace Kavlo;
using namespace LogTest;
using Kavlo::Testing::TTempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

bool Exists(const std::string& file)
{
  return std::filesystem::exists(file);
}

// A log file with one run whose pages after the first are overwritten.
std::string MakeDamagedLog(const TTempFolder& folder, const std::string& name)
{
  const std::string file = folder.File(name);
  {
    // The inner block ends the archive's life and so closes the log before its bytes are read.
    TZBLogArchive archive;
    EXPECT_TRUE(archive.Open(file, false, nullptr));
    WriteSmallRun(archive, "Before the damage");
  }
  std::string bytes = TTempFolder::Read(file);
  // The first 4096 bytes keep the SQLite header, so the file still looks like a database while the
  // rest is noise: byte 4096 becomes 0xA5, byte 4097 becomes 0xA4.
  for (std::size_t i = 4096; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(0xA5 ^ i);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  return file;
}

// Archive is declared last and thus destroyed first, while the folder and the report collector
// still exist.
class LogFile : public ::testing::Test
{
protected:
  TTempFolder Folder;
  TReports Reports;
  std::shared_ptr<TZBLogArchive> Archive = std::make_shared<TZBLogArchive>();
};

} // namespace

TEST_F(LogFile, NamesWithoutALogExtensionAreRefusedAndLeftAlone)
{
  const std::string text = Folder.Write("Build.txt", "not a log");
  EXPECT_FALSE(Archive->Open(text, false, nullptr));
  EXPECT_EQ(Archive->GetErrorMessage(), "Log files must have extension : .log5");
  // Refusal comes before anything is created, so the new name leaves no file behind.
  EXPECT_FALSE(Archive->Open(Folder.File("New.log"), false, nullptr));
  EXPECT_EQ(TTempFolder::Read(text), "not a log");
  EXPECT_FALSE(Exists(Folder.File("New.log")));
  EXPECT_FALSE(Archive->GetIsOpen());
  EXPECT_TRUE(Reports.Texts.empty());
}

TEST_F(LogFile, TheSafeNameIsTheFileUsedEverywhere)
{
  // The extension is matched without regard to case. Parentheses become underscores while the
  // space stays, and the table names take the changed name too.
  ASSERT_TRUE(Archive->Open(Folder.File("My (Project).LOG5"), false, nullptr)) << Archive->GetErrorMessage();
  EXPECT_EQ(Archive->GetFileName(), Folder.File("My _Project_.LOG5"));
  Archive->Close();
  EXPECT_TRUE(Exists(Folder.File("My _Project_.LOG5")));
  EXPECT_EQ(Single(Folder.File("My _Project_.LOG5"), "SELECT IntValue FROM \"My _Project_:ZBAdmin\""), "109");
}

TEST_F(LogFile, FilesThatAreNoLogOfThisEngineAreRefusedAndLeftAlone)
{
  // A log of another engine, and a database without the log's tables.
  const std::string foreign = Folder.Write("Old.log4", std::string("\x01\x02 another engine's file", 25));
  const std::string other = Folder.File("Other.log5");
  {
    sqlite3* db = nullptr;
    sqlite3_open(other.c_str(), &db);
    // A sound SQLite database that merely lacks the log's tables: it must be refused, not treated
    // as damage and replaced.
    sqlite3_exec(db, "CREATE TABLE t (x); INSERT INTO t VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const std::string otherBytes = TTempFolder::Read(other);
  for (const std::string& file : {foreign, other}) {
    const std::string before = TTempFolder::Read(file);
    EXPECT_FALSE(Archive->Open(file, false, nullptr)) << file;
    EXPECT_FALSE(Archive->GetErrorMessage().empty());
    EXPECT_EQ(TTempFolder::Read(file), before) << file;
  }
  // The loop ends with the plain database, so this is its message.
  EXPECT_THAT(Archive->GetErrorMessage(), HasSubstr("Table does not exist"));
  EXPECT_FALSE(Exists(Folder.File("Old.1.log4")));
  EXPECT_FALSE(Exists(Folder.File("Other.1.log5")));
  EXPECT_TRUE(Reports.Texts.empty());
}

TEST_F(LogFile, ADamagedLogIsRenamedAsideAndReplacedByANewOne)
{
  const std::string file = MakeDamagedLog(Folder, "Build.log5");
  // Takes the first free number, so the damaged log has to become Build.2.log5 and must not
  // overwrite this file.
  Folder.Write("Build.1.log5", "an earlier damaged log");
  ASSERT_TRUE(Archive->Open(file, false, nullptr));
  EXPECT_TRUE(Archive->GetIsOpen());
  WriteSmallRun(*Archive, "After");
  Archive->Close();

  EXPECT_EQ(TTempFolder::Read(Folder.File("Build.1.log5")), "an earlier damaged log");
  ASSERT_TRUE(Exists(Folder.File("Build.2.log5")));
  EXPECT_THAT(Query(file, "SELECT BuildTitle FROM \"Build:ZBBuildHistory\""), ElementsAre(TRow{"After"}));
  ASSERT_EQ(Reports.Texts.size(), 1u);
  EXPECT_THAT(Reports.Texts[0], HasSubstr("The log file Build.log5 is corrupt."));
  EXPECT_THAT(Reports.Texts[0], HasSubstr("The corrupt log file will be renamed to " + Folder.File("Build.2.log5")));
}

TEST_F(LogFile, ALogOpenElsewhereIsRefusedAsLocked)
{
  const std::string file = Folder.File("Shared.log5");
  ASSERT_TRUE(Archive->Open(file, false, nullptr));
  WriteSmallRun(*Archive, "Owner");
  TZBLogArchive second;
  // The lock holds between two archives in one process as well, so the holder named in the message
  // is this test's own process.
  EXPECT_FALSE(second.Open(file, false, nullptr));
  // The side file beside the log names the process that holds it.
  EXPECT_THAT(second.GetErrorMessage(),
              StartsWith(std::string("Log file is locked by another Quenvale instance: ") +
                         program_invocation_short_name + " (process " + std::to_string(::getpid()) + ", opened "));
  // Passing true as the second argument does not get past the lock either; after the owner closes,
  // the same call succeeds.
  EXPECT_FALSE(second.Open(file, true, nullptr));
  EXPECT_TRUE(Exists(Folder.File("Shared.qv5lck")));
  Archive->Close();
  EXPECT_FALSE(Exists(Folder.File("Shared.qv5lck")));
  EXPECT_FALSE(Exists(Folder.File("Shared.1.log5")));
  EXPECT_EQ(Single(file, "SELECT BuildTitle FROM \"Shared:ZBBuildHistory\""), "Owner");
  EXPECT_TRUE(second.Open(file, true, nullptr));
}

TEST_F(LogFile, SaveAsCopiesTheLogAndItsTablesFollowTheNewName)
{
  const std::string file = Folder.File("Build.log5");
  ASSERT_TRUE(Archive->Open(file, false, nullptr));
  Archive->Receiver_StartBuild("Running", At(0), false, "", false, "");
  // The inner catch checks the message and throws again, so that EXPECT_THROW still sees the
  // exception.
  EXPECT_THROW(
    {
      try {
        Archive->SaveAs(Folder.File("Copy.log5"), true);
      } catch (const Exception& error) {
        EXPECT_EQ(error.Message(), "Can't close log file while running");
        throw;
      }
    },
    Exception);
  EXPECT_TRUE(Archive->GetIsOpen());
  Archive->Receiver_EndBuild(true, At(1), false, "", 0);

  EXPECT_TRUE(Archive->SaveAs(file, false)) << "the same name reopens the log";
  EXPECT_EQ(Archive->GetFileName(), file);
  // From here the archive writes to the copy; the original keeps just the first build.
  ASSERT_TRUE(Archive->SaveAs(Folder.File("Copy.log5"), false));
  EXPECT_EQ(Archive->GetFileName(), Folder.File("Copy.log5"));
  WriteSmallRun(*Archive, "In the copy");

  // An existing file is only replaced when asked; the log stays on its file.
  Folder.Write("Taken.log5", "keep me");
  EXPECT_THROW(Archive->SaveAs(Folder.File("Taken.log5"), false), Exception);
  EXPECT_EQ(TTempFolder::Read(Folder.File("Taken.log5")), "keep me");
  EXPECT_TRUE(Archive->GetIsOpen());
  EXPECT_EQ(Archive->GetFileName(), Folder.File("Copy.log5"));
  Archive->Close();

  EXPECT_THAT(Query(file, "SELECT BuildTitle FROM \"Build:ZBBuildHistory\""), ElementsAre(TRow{"Running"}));
  EXPECT_THAT(Query(Folder.File("Copy.log5"), "SELECT BuildTitle FROM \"Copy:ZBBuildHistory\" ORDER BY rowid"),
              ElementsAre(TRow{"Running"}, TRow{"In the copy"}));
  // Index names carry the file's name as a prefix too, so none may remain under "Build:", and the
  // one looked up next must exist under "Copy:".
  EXPECT_EQ(
    Single(Folder.File("Copy.log5"), "SELECT count(*) FROM sqlite_schema WHERE type = 'index' AND name LIKE 'Build:%'"),
    "0");
  EXPECT_EQ(Single(Folder.File("Copy.log5"),
                   "SELECT count(*) FROM sqlite_schema WHERE name = 'Copy:Xref BuildID ActionID Instance'"),
            "1");
}

TEST_F(LogFile, ClearKeepsTheHistoryMarkedDeleted)
{
  const std::string file = Folder.File("Build.log5");
  ASSERT_TRUE(Archive->Open(file, false, nullptr));
  WriteSmallRun(*Archive, "One");
  WriteSmallRun(*Archive, "Two");
  Archive->Clear();
  WriteSmallRun(*Archive, "Three");
  Archive->Close();
  // The comparison gives 0 rather than null for the cleared builds, so their LogID is a number and
  // not NULL.
  EXPECT_THAT(Query(file, "SELECT BuildTitle, Deleted, LogID > 0 FROM \"Build:ZBBuildHistory\" ORDER BY rowid"),
              ElementsAre(TRow{"One", "1", "0"}, TRow{"Two", "1", "0"}, TRow{"Three", "0", "1"}));
  EXPECT_THAT(Query(file, "SELECT Message FROM \"Build:ZBMessages\""), ElementsAre(TRow{"child says Three"}));
}

TEST_F(LogFile, TerminatingAndRestartingABuild)
{
  const std::string file = Folder.File("Build.log5");
  ASSERT_TRUE(Archive->Open(file, false, nullptr));
  WriteSmallRun(*Archive, "Ran", false);
  // With true as the third argument the build carries on the previous one: no new history or build
  // row appears, and the list comes in as instance 2.
  Archive->Receiver_StartBuild("Restarted", At(30), true, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main", 2, 0, At(31));
  Archive->Receiver_StartAction(OtherID, "", "", ListID, "B", "T", "t", 1, 0, 2, TZBActionStatus::bsRunning, At(32),
                                false);
  Archive->Receiver_EndAction(OtherID, ListID, 1, 2, true, TZBActionStatus::bsCompleted, At(33), false);
  Archive->Receiver_EndBuild(true, At(34), false, "", 0);
  Archive->Receiver_StartBuild("Stopped", At(40), false, "", true, "timer");
  Archive->Receiver_StartActionList(ListID, "", "Main", 1, 0, At(41));
  // No end time is passed here. The rows below get fixed dates instead, 1900-01-01 in the history
  // and 1899-12-30 in the build row, so a reader must not take them for real ends.
  Archive->Receiver_TerminateBuildNOW();
  Archive->Close();

  // The restart's end replaces result, counts and failure text with those
  // of the continued part; the failing action's ID stays.
  EXPECT_THAT(
    Query(file,
          "SELECT BuildTitle, Result, BuildStopped, BuildAutoStarted, EndTime, ErrorActionID,"
          " LastError, TotalActions, SuccessfulActions, ErrorActions"
          " FROM \"Build:ZBBuildHistory\" ORDER BY rowid"),
    ElementsAre(TRow{"Ran", "1", "0", "0", "2025-12-09 12:00:34.000", ChildID, "", "1", "1", "0"},
                TRow{"Stopped", "0", "1", "1", "1900-01-01 00:00:00.000", "null", "BUILD TERMINATED", "0", "0", "0"}));
  // The list now has two instances under one ID, and the action must hang under the second, chosen
  // by the list instance 2 given to Receiver_StartAction.
  EXPECT_EQ(Single(file,
                   "SELECT count(*) FROM \"Build\" WHERE ActionID = '" + OtherID +
                     "' AND ParentID IN"
                     " (SELECT LogID FROM \"Build\" WHERE LogType = 2 AND Instance = 2)"),
            "1");
  EXPECT_THAT(
    Query(file, "SELECT ItemName, EndTime, Result FROM \"Build\" WHERE LogType = 1 ORDER BY LogID"),
    ElementsAre(TRow{"Ran", "2025-12-09 12:00:34.000", "1"}, TRow{"Stopped", "1899-12-30 00:00:00.000", "0"}));
}

TEST_F(LogFile, AReadOnlyLogFileIsNotWritten)
{
  const std::string file = Folder.File("Build.log5");
  ASSERT_TRUE(Archive->Open(file, false, nullptr));
  WriteSmallRun(*Archive, "Writable");
  ::chmod(file.c_str(), 0444);
  // Changing the mode does not affect a file already open, so the archive has to notice the lost
  // write permission itself; the calls are then dropped without an exception.
  WriteSmallRun(*Archive, "Ignored");
  Archive->Close();
  ::chmod(file.c_str(), 0644);
  EXPECT_THAT(Query(file, "SELECT BuildTitle FROM \"Build:ZBBuildHistory\""), ElementsAre(TRow{"Writable"}));
}

TEST_F(LogFile, MaximumEntriesAndWaitingOnAnIdleArchive)
{
  // Values below 1 are raised to 1: 0 and -3 both give 1, while 7 is kept.
  for (const auto& [value, expected] : {std::pair{0, 1}, {-3, 1}, {7, 7}}) {
    Archive->SetMaxEntries(value);
    EXPECT_EQ(Archive->GetMaxEntries(), expected);
  }
  // With no build running the wait must return, or the test would hang. It is tried before the
  // first Open, on an open log and after Close.
  Archive->WaitForBuildFinish();
  ASSERT_TRUE(Archive->Open(Folder.File("Build.log5"), false, nullptr));
  Archive->WaitForBuildFinish();
  // Writer calls and deletions on a closed archive do nothing.
  Archive->Close();
  WriteSmallRun(*Archive, "Nowhere");
  Archive->Clear();
  Archive->WaitForBuildFinish();
}

TEST_F(LogFile, ABuildGoesOnInTheReplacementFileWhichIsMadeAtMostOncePerBuild)
{
  const std::string file = Folder.File("Build.log5");
  ASSERT_TRUE(Archive->Open(file, false, nullptr));
  WriteSmallRun(*Archive, "Before");
  Archive->Receiver_StartBuild("Running", At(10), false, "", false, "");
  Archive->Receiver_StartActionList(ListID, "", "Main", 1, 0, At(11));
  Archive->Receiver_StartAction(ChildID, "", "", ListID, "A", "T", "t", 1, 0, 1, TZBActionStatus::bsRunning, At(12),
                                false);

  // Other failures are reported and change nothing.
  EXPECT_FALSE(Archive->RecoverFromBrokenLogFile(EZBLogDatabaseError("disk I/O error", SQLITE_IOERR)));
  EXPECT_FALSE(Archive->RecoverFromBrokenLogFile(Exception("Unable to find parent id of action.")));
  EXPECT_FALSE(std::filesystem::exists(Folder.File("Build.1.log5")));

  // Nothing in the file was damaged here; the SQLITE_CORRUPT code in the exception makes the
  // archive move it to Build.1.log5 and go on in a new Build.log5.
  EXPECT_TRUE(
    Archive->RecoverFromBrokenLogFile(EZBLogDatabaseError("database disk image is malformed", SQLITE_CORRUPT)));
  // The new file has no row for ChildID, so this message and the action below, whose parent is
  // ChildID, are hung under the build row.
  Archive->Receiver_LogMessage(ChildID, 1, "after the switch", TStatusTag::Warning, At(13));
  Archive->Receiver_StartAction(OtherID, "", ChildID, ListID, "B", "T", "t", 1, 1, 1, TZBActionStatus::bsRunning,
                                At(14), false);
  // A second corruption in the same build is refused, so a fault that keeps coming back cannot
  // produce a row of files.
  EXPECT_FALSE(Archive->RecoverFromBrokenLogFile(EZBLogDatabaseError("malformed again", SQLITE_CORRUPT)));
  EXPECT_FALSE(std::filesystem::exists(Folder.File("Build.2.log5")));
  Archive->Receiver_EndBuild(true, At(15), false, "", 0);
  Archive->Close();

  const std::string aside = Folder.File("Build.1.log5");
  // The ID is read from the file set aside and must reappear in the new one, so both parts can be
  // recognised as one build.
  const std::string buildID =
    Single(aside, "SELECT BuildID FROM \"Build:ZBBuildHistory\" WHERE BuildTitle = 'Running'");
  EXPECT_THAT(Query(file, "SELECT BuildID, BuildTitle, EndTime FROM \"Build:ZBBuildHistory\""),
              ElementsAre(TRow{buildID, "Running", "2025-12-09 12:00:15.000"}));
  EXPECT_THAT(
    Query(file, "SELECT m.Message, l.LogType FROM \"Build:ZBMessages\" m JOIN \"Build\" l ON m.ParentID = l.LogID"),
    ElementsAre(TRow{"after the switch", "1"}));
  EXPECT_EQ(Single(file, "SELECT ParentID FROM \"Build\" WHERE ActionID = '" + OtherID + "'"),
            Single(file, "SELECT LogID FROM \"Build\" WHERE LogType = 1"));
  // One report for each call of RecoverFromBrokenLogFile, in order: two other errors, the switch,
  // and the second corruption.
  ASSERT_EQ(Reports.Texts.size(), 4u);
  EXPECT_THAT(Reports.Texts[0], HasSubstr("An error occurred while running : disk I/O error"));
  EXPECT_THAT(Reports.Texts[2], HasSubstr("is corrupt."));
  EXPECT_THAT(Reports.Texts[3], HasSubstr("replaced once during this build already"));
}

TEST(LogArchiveService, EachResolutionIsANewArchiveAndASecondRegistrationIsRefused)
{
  // Start-up registers the archive.
  InitCore();
  const IZBLogArchivePtr first = TCoreIoC::Resolve<IZBLogArchive>();
  const IZBLogArchivePtr second = TCoreIoC::Resolve<IZBLogArchive>();
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->GetMaxEntries(), 25);
  EXPECT_FALSE(first->GetIsOpen());
  try {
    // Start-up has registered the type already, so this call has to throw; reaching the next line
    // is a failure.
    TZBLogArchive::RegisterTypes();
    ADD_FAILURE() << "registered twice";
  } catch (const EIoCException& error) {
    EXPECT_EQ(error.Message(), "An implementation for type IZBLogArchive with name  is already registered with IoC");
  }
}

TEST_F(LogFile, WaitingForABuildReturnsOnceItsEndIsWritten)
{
  const std::string file = Folder.File("Build.log5");
  ASSERT_TRUE(Archive->Open(file, false, nullptr));
  // Started before the thread exists, so the wait below cannot find an idle archive and return too
  // early.
  Archive->Receiver_StartBuild("Waited for", At(0), false, "", false, "");
  std::thread writer([&] {
    for (int i = 0; i < 200; ++i)
      Archive->Receiver_LogTargetMessage("", 0, TStatusTag::Information, "line " + std::to_string(i));
    Archive->Receiver_EndBuild(true, At(1), false, "", 0);
  });
  Archive->WaitForBuildFinish();
  // The end is written: a save, refused while a build runs, now succeeds.
  EXPECT_TRUE(Archive->SaveAs(file, false));
  // The wait can end while the writer is still returning from Receiver_EndBuild, so the thread is
  // joined before the archive is closed.
  writer.join();
  Archive->Close();
  EXPECT_EQ(Single(file, "SELECT EndTime FROM \"Build:ZBBuildHistory\""), "2025-12-09 12:00:01.000");
  EXPECT_EQ(Single(file, "SELECT count(*) FROM \"Build:ZBMessages\""), "200");
}
