// Writing 100,000 run records through the log archive, and posting them
// through the log receiver on a message channel, beside the plain floor:
// the same rows written with prepared inserts on the same schema in one
// transaction.
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Logging/Kavlo.Core.Logging.Archive.h"
#include "Core/Logging/Kavlo.Core.Logging.Receiver.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Support/TempFolder.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;

namespace {

constexpr int cRecords = 100000;
// With 100,000 records this gives 25,000 actions. The start and end records of the build and of
// the list come on top and are not counted.
constexpr int cRecordsPerAction = 4; // start, two lines, end
const std::string cListID = "{11111111-1111-1111-1111-111111111111}";

// Called before the timed loop in each benchmark, so that making 25,000 GUIDs is not part of the
// measurement.
std::vector<std::string> ActionIDs()
{
  std::vector<std::string> ids;
  for (int i = 0; i < cRecords / cRecordsPerAction; ++i)
    ids.push_back(Platform::NewGUIDString());
  return ids;
}

void BM_ArchiveWriter(benchmark::State& state)
{
  const std::vector<std::string> ids = ActionIDs();
  for (auto _ : state) {
    // Each iteration gets a new folder and log file, so no iteration writes into tables filled by
    // the one before.
    state.PauseTiming();
    TTempFolder folder;
    TZBLogArchive archive;
    archive.Open(folder.File("Bench.log5"), false, nullptr);
    state.ResumeTiming();
    archive.Receiver_StartBuild("Bench", 46000.5, false, "", false, "bench");
    archive.Receiver_StartActionList(cListID, "", "Main", 1, 0, 46000.5);
    for (const std::string& id : ids) {
      // The action's ID also serves as its original ID, and the parent ID is empty, which puts the
      // action directly under the list.
      archive.Receiver_StartAction(id, id, "", cListID, "Action", "TZBBenchAction", "Bench action", 1, 0, 1,
                                   TZBActionStatus::bsRunning, 46000.5, false);
      archive.Receiver_LogMessage(id, 1, "first line of output", TStatusTag::Information, 46000.5);
      archive.Receiver_LogMessage(id, 1, "second line of output", TStatusTag::Information, 46000.5);
      archive.Receiver_EndAction(id, cListID, 1, 1, true, TZBActionStatus::bsCompleted, 46000.6, false);
    }
    archive.Receiver_EndBuild(true, 46000.7, false, "", 0);
    state.PauseTiming();
    archive.Close();
    state.ResumeTiming();
  }
  // Turns the time into records per second: 100,000 for each iteration, the same figure in all
  // three benchmarks, so that their rates can be compared.
  state.SetItemsProcessed(state.iterations() * cRecords);
}
BENCHMARK(BM_ArchiveWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// The records a run posts, from the poster's side to the rows committed:
// timed until the receiver has handled the last of them.
void BM_ReceiverWriter(benchmark::State& state)
{
  InitCore();
  const std::vector<std::string> ids = ActionIDs();
  for (auto _ : state) {
    state.PauseTiming();
    TTempFolder folder;
    const auto instance = std::make_shared<TZBApplication>(false);
    instance->MakeStandAlone(false);
    const auto archive = std::make_shared<TZBLogArchive>();
    archive->Open(folder.File("Bench.log5"), false, nullptr);
    // The receiver is built on the same instance that supplies the queue, and it gets its archive
    // before the first Send, so the first record already has a place to go.
    const IZBLogReceiverPtr receiver = NewLogReceiver(instance);
    receiver->SetArchive(archive);
    const TChannelHelper queue = instance->GetActionMessageChannel()->GetQueue();
    state.ResumeTiming();
    queue.Send(TCoreBuildStartMessage("Bench", "", "bench", false, false));
    queue.Send(TCoreActionListStartMessage(cListID, cListID, 1, "Main", "", 0, false));
    for (const std::string& id : ids) {
      queue.Send(TCoreActionStartMessage(id, 1, 0, "TZBBenchAction", "Action", "", "Bench action", id,
                                         TZBActionStatus::bsRunning, false, "", 0, cListID, cListID, 1, false, false));
      for (const char* line : {"first line of output", "second line of output"})
        queue.Send(TCoreActionStatusMessage(id, 1, "TZBBenchAction", cListID, cListID, 1, TStatusTag::Information, line,
                                            false, false));
      queue.Send(TCoreActionEndMessage(id, 1, "Bench action", id, TZBActionStatus::bsCompleted, true,
                                       TCoreEndActionMessageSubType::msNone, "", 0, cListID, cListID, 1, false));
    }
    queue.Send(TCoreBuildEndMessage("", 0, true, false));
    // Posted behind the last record of the run. The name given here must equal the one passed to
    // WaitForExportReady, or the wait would be for a different export.
    queue.Send(TCoreBuildExportLogMessage("bench"));
    // Send only posts a message. Without this wait the clock could stop, and the archive be
    // closed, while records are still queued.
    receiver->WaitForExportReady("bench");
    state.PauseTiming();
    archive->Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * cRecords);
}
// Wall time is needed here: work done on a thread other than the benchmark's own would not show in
// that thread's CPU time.
BENCHMARK(BM_ReceiverWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Turns an unexpected SQLite result into an exception. The expected code is a parameter because a
// finished INSERT or UPDATE makes sqlite3_step return SQLITE_DONE, not SQLITE_OK.
void Check(int rc, int expected = SQLITE_OK)
{
  if (rc != expected)
    throw std::runtime_error("database call failed: " + std::to_string(rc));
}

void BM_RawPreparedInserts(benchmark::State& state)
{
  const std::vector<std::string> ids = ActionIDs();
  for (auto _ : state) {
    state.PauseTiming();
    TTempFolder folder;
    const std::string file = folder.File("Raw.log5");
    {
      // Opened just to create the tables. The inner scope ends the archive's life before SQLite
      // opens the same file directly.
      TZBLogArchive archive; // the same schema
      archive.Open(file, false, nullptr);
    }
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.c_str(), &db));
    // Set before the transaction begins, as SQLite does not change the journal mode inside one.
    // With exclusive locking the connection keeps its file lock between transactions.
    Check(sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr));
    sqlite3_stmt* action = nullptr;
    sqlite3_stmt* message = nullptr;
    sqlite3_stmt* end = nullptr;
    // Only the seven values marked with ? are bound, numbered 1 to 7 from left to right; the other
    // six columns are fixed in the text. The table is called Raw after the file Raw.log5.
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO \"Raw\" (BuildID, ActionID, OriginalActionID, Instance, ParentID, LogType,"
                             " Result, StartTime, ItemName, ActionName, ActionType, Status, Hidden)"
                             " VALUES (?, ?, ?, 1, 1, 3, 1, ?, ?, ?, ?, 3, 0)",
                             -1, &action, nullptr));
    Check(sqlite3_prepare_v2(db, "INSERT INTO \"Raw:ZBMessages\" (ParentID, Message, Tag) VALUES (?, ?, 0)", -1,
                             &message, nullptr));
    Check(sqlite3_prepare_v2(
      db, "UPDATE \"Raw\" SET EndTime = ?, Result = 1, Status = 5 WHERE LogID = ? AND LogType = 3", -1, &end, nullptr));
    const std::string buildID = Platform::NewGUIDString();
    const std::string time = "2025-12-09 12:00:00.000";
    state.ResumeTiming();
    // Without an explicit transaction each statement would commit by itself: 25,000 * 4 = 100,000
    // commits instead of one.
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    for (const std::string& id : ids) {
      // A statement that has been stepped refuses new bindings until it is reset. On the first
      // pass the reset has no effect.
      sqlite3_reset(action);
      // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text, so the strings
      // must outlive the step. They do: ids, buildID and time are declared outside this loop, and
      // the rest are literals.
      sqlite3_bind_text(action, 1, buildID.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(action, 2, id.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(action, 3, id.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(action, 4, time.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(action, 5, "Bench action", -1, SQLITE_STATIC);
      sqlite3_bind_text(action, 6, "Action", -1, SQLITE_STATIC);
      sqlite3_bind_text(action, 7, "TZBBenchAction", -1, SQLITE_STATIC);
      Check(sqlite3_step(action), SQLITE_DONE);
      // Read before the message inserts, because each of them changes the last row ID of the
      // connection. The messages and the closing UPDATE both need the action's row.
      const sqlite3_int64 row = sqlite3_last_insert_rowid(db);
      for (const char* line : {"first line of output", "second line of output"}) {
        sqlite3_reset(message);
        sqlite3_bind_int64(message, 1, row);
        sqlite3_bind_text(message, 2, line, -1, SQLITE_STATIC);
        Check(sqlite3_step(message), SQLITE_DONE);
      }
      sqlite3_reset(end);
      sqlite3_bind_text(end, 1, time.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(end, 2, row);
      Check(sqlite3_step(end), SQLITE_DONE);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    state.PauseTiming();
    // Statements go before the connection: sqlite3_close refuses to close while one is left, and
    // the file would stay open.
    sqlite3_finalize(action);
    sqlite3_finalize(message);
    sqlite3_finalize(end);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * cRecords);
}
BENCHMARK(BM_RawPreparedInserts)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
