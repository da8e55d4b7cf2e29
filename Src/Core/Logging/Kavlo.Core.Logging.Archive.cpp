/*
 * Guards one build log with a recursive lock and passes calls on to its database object, which
 * exists only while a log is open. Most queries go through Ask and AskItem; the records of a build
 * go through Write, which drops the rest after a failure. A build start sets FBuildRunning, later
 * records are taken only while it is set, and the build end clears it and wakes
 * WaitForBuildFinish. RecoverFromBrokenLogFile moves a corrupt file aside and opens a new one
 * under the old name, in which a running build can go on.
 */
#include "Core/Logging/Kavlo.Core.Logging.Archive.h"

#include "Core/Kavlo.Core.IoC.Register.h"
#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Logging/Kavlo.Core.Logging.HistoryItem.h"
#include "Core/Logging/Kavlo.Core.Logging.Utils.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.BugReport.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace Kavlo {

namespace {

const char* const cExtensionMessage = "Log files must have extension : .log5";

// The error_code overload keeps a failed lookup from throwing; such a file then counts as missing.
bool FileExists(const std::string& fileName)
{
  std::error_code ignored;
  return std::filesystem::exists(fileName, ignored);
}

// The database keeps its rollback journal beside the file under this name.
std::string JournalOf(const std::string& fileName)
{
  return fileName + "-journal";
}

} // namespace

void TZBLogArchive::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IZBLogArchive, TZBLogArchive>(false);
}

TZBLogArchive::TZBLogArchive() = default;

TZBLogArchive::TZBLogArchive(TTickSource tickSource) : FTickSource(std::move(tickSource)) {}

// Takes FLock so that a call in progress on another thread ends before the log goes away. The
// guard releases the mutex before the members are destroyed, and items that share the mutex keep
// it alive after the archive is gone.
TZBLogArchive::~TZBLogArchive()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  CloseLog();
}

// Does nothing when no log is open, so a caller with a result or an output parameter has to settle
// what that case gives.
template <class TCall>
void TZBLogArchive::Forward(TCall call)
{
  if (FLogArchiveDBImpl)
    call(*FLogArchiveDBImpl);
}

template <class TCall>
void TZBLogArchive::ForwardWriter(TCall call)
{
  if (FDBErrorCount == 0)
    Forward(call);
}

template <class TCall>
void TZBLogArchive::Write(TCall call)
{
  // A skipped record is a lost one too: if the third of ten records fails, the fourth to the tenth
  // are not tried, and the log stays marked incomplete.
  if (FDBErrorCount != 0) {
    FBuildLogComplete = false;
    return;
  }
  try {
    Forward(call);
  } catch (...) {
    // Counted before the rethrow, so the next record is already skipped. The caller still gets the
    // error and can hand it to RecoverFromBrokenLogFile.
    ++FDBErrorCount;
    FBuildLogComplete = false;
    throw;
  }
}

template <class TResult, class TCall>
TResult TZBLogArchive::Ask(TCall call)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Value-initialised, so that a closed log answers with 0, false or a null pointer.
  TResult result{};
  Forward([&](TZBLogArchiveDBImpl& log) { result = call(log); });
  return result;
}

template <class TResult, class TCall>
TResult TZBLogArchive::AskItem(const std::string& buildID, TCall call)
{
  // With no log open the lambda never runs and the caller gets the empty result; with a log open,
  // a build that isn't found raises. FLock is held until the inner call returns, so a long export
  // keeps the build's records waiting.
  return Ask<TResult>([&](TZBLogArchiveDBImpl& log) {
    const std::shared_ptr<IZBBuildHistoryItemPrivate> item = log.GetBuildLogByBuildID(buildID);
    if (!item)
      throw Exception("Unabled to retrieve log for buildid [" + buildID + "] - log file may be corrupted");
    return call(*item);
  });
}

std::string TZBLogArchive::GetErrorMessage()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  return FErrorMessage;
}

std::string TZBLogArchive::GetFileName()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // FFileName survives CloseLog, so after a close this still gives the name of the last file that
  // Opening tried.
  return FLogArchiveDBImpl ? FLogArchiveDBImpl->GetFileName() : FFileName;
}

int TZBLogArchive::GetMaxEntries()
{
  return FMaxEntries;
}

void TZBLogArchive::SetMaxEntries(int value)
{
  // Keeps the limit at 1 or more: both 0 and -5 become 1. The value is read when a build ends, so
  // a change during a build still counts for that build.
  FMaxEntries = value > 0 ? value : 1;
}

bool TZBLogArchive::GetIsOpen()
{
  return FIsOpen;
}

// Caller holds FLock. FIsOpen goes first because GetIsOpen and WaitForBuildFinish read it without
// the lock. FFileName is kept, since GetFileName falls back on it.
void TZBLogArchive::CloseLog()
{
  FIsOpen = false;
  FLogArchiveDBImpl.reset();
}

// There are three outcomes: true with the log open, false for a name with the wrong extension, and
// an exception for a blank name or a file that can't be opened. In the last case FErrorMessage
// holds the text of the error.
bool TZBLogArchive::Opening(const std::string& safeFileName, bool AReadOnly,
                            const TDBProgressCallback& progressCallback)
{
  if (safeFileName.empty())
    throw Exception("Assertion failure (AFileName is blank)");
  // The old log is closed before the extension is checked, so a rejected name leaves the archive
  // closed.
  CloseLog();
  if (!IsZBLogArchiveDB(safeFileName)) {
    FErrorMessage = cExtensionMessage;
    return false;
  }
  try {
    // Set before the file is opened, because RecoverFromBrokenLogFile needs the name of a file
    // that failed to open.
    FFileName = safeFileName;
    FLogArchiveDBImpl =
      std::make_unique<TZBLogArchiveDBImpl>(safeFileName, AReadOnly, progressCallback, FTickSource, FSharedLock);
    // The file is now held exclusively, so no other writer is alive: a build
    // without an end was left by a writer that stopped, unless it is this
    // archive's own running build.
    if (!FBuildRunning)
      FLogArchiveDBImpl->EndAbandonedBuilds();
    FIsOpen = true;
    // A newly opened log has no failures yet, so records are written again even in the middle of a
    // build.
    FDBErrorCount = 0;
    return true;
  } catch (const std::exception& error) {
    FErrorMessage = error.what();
    throw;
  }
}

bool TZBLogArchive::Open(const std::string& AFileName, bool AReadOnly, const TDBProgressCallback& progressCallback)
{
  try {
    // The guard lives inside the try block, so this hold on FLock is gone before a handler runs,
    // and RecoverFromBrokenLogFile can send its report without it.
    std::lock_guard<std::recursive_mutex> guard(FLock);
    // The safe name is decided here once; everything else uses it.
    return Opening(AFileName.empty() ? AFileName : SanitiseLogFileName(AFileName), AReadOnly, progressCallback);
  } catch (const EZBLogDatabaseError& error) {
    // Only a corrupt file is replaced. If the replacement can't be opened either, the exception
    // rethrown by the recovery leaves Open, because the handler below doesn't cover code in this
    // one.
    if (error.IsCorrupt())
      return RecoverFromBrokenLogFile(error);
    return false;
  } catch (const std::exception&) {
    // FErrorMessage tells why; the file is left as it was.
    return false;
  }
}

void TZBLogArchive::Close()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  CloseLog();
}

// Uses Forward and not Write, as DeleteBuildLog does: a failure goes to the caller but doesn't
// stop the records of a running build.
void TZBLogArchive::Clear()
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Forward([](TZBLogArchiveDBImpl& log) { log.Clear(); });
}

void TZBLogArchive::DeleteBuildLog(const std::string& BuildID)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Forward([&](TZBLogArchiveDBImpl& log) { log.DeleteBuildLog(BuildID); });
}

// Copies the closed log to the new name and carries on in the copy; the old file stays where it
// is. If the name is the current one, the log is only closed and reopened. Every failure is
// thrown, so the result is never false.
bool TZBLogArchive::SaveAs(const std::string& AFileName, bool bOverwriteExisting)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  const std::string current = GetFileName();
  // Checked before CloseLog, so a refusal during a build leaves the log open.
  if (FBuildRunning)
    throw Exception("Can't close log file while running");
  CloseLog();
  const std::string target = AFileName.empty() ? AFileName : SanitiseLogFileName(AFileName);
  try {
    if (!IsZBLogArchiveDB(target))
      throw Exception(cExtensionMessage);
    if (target != current) {
      if (!FileExists(current))
        throw Exception("Error : Original log file " + current + " not found.");
      // No system call has failed at this point; EEXIST only supplies the system's wording for a
      // file that already exists.
      if (FileExists(target) && !bOverwriteExisting)
        throw Exception("Error saving log file as : " + target + "\r\n" + std::strerror(EEXIST));
      try {
        // The copy is made in a temporary and put in place once it is complete, so a copy that
        // breaks off halfway doesn't leave a partial target.
        const std::string temporary = Platform::CreateTemporaryFor(target);
        std::filesystem::copy_file(current, temporary, std::filesystem::copy_options::overwrite_existing);
        Platform::ReplaceWithTemporary(temporary, target);
      } catch (const std::exception& error) {
        throw Exception("Error saving log file as : " + target + "\r\n" + error.what());
      }
      if (!FileExists(target))
        throw Exception("Error saving log file as : " + target + ". File not copied.");
    }
    if (!Opening(target, false, nullptr))
      throw Exception("Error opening new log file " + target + " : " + FErrorMessage);
    FFileName = target;
    return true;
  } catch (...) {
    // Goes back to the old file, opened for writing whatever mode it had before. Once the inner
    // handler is done, the bare throw below rethrows the first exception and not the second.
    try {
      Opening(current, false, nullptr);
    } catch (...) {
      // The failure of the save is the one reported.
    }
    throw;
  }
}

// Collects the report under FLock and sends it after the lock is released. FLock is recursive, so
// a caller that still holds it would hold it during the report as well. True means that a new file
// is open; an error that isn't corruption is only reported and gives false.
bool TZBLogArchive::RecoverFromBrokenLogFile(const std::exception& EDBError)
{
  const auto* databaseError = dynamic_cast<const EZBLogDatabaseError*>(&EDBError);
  std::vector<std::string> lines;
  bool result = false;
  std::exception_ptr reopenFailure;
  {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    lines.push_back("An error occurred while running : " + FastReplace(EDBError.what(), "\r\n", " ", true));
    // Only a damaged file is replaced, and at most once per build.
    if (databaseError && databaseError->IsCorrupt() && !FRecoveredInBuild && !FFileName.empty()) {
      const std::string fileName = FFileName;
      lines.push_back("The log file " + Platform::ExtractFileName(fileName) + " is corrupt.");
      if (const std::string trace = GetStackTrace(true, false, false); !trace.empty())
        lines.push_back("Stack trace :\r\n" + trace);
      // Read before CloseLog destroys the object that knows the ID. It is empty when there is no
      // log object, as after an open whose constructor threw.
      const std::string currentBuildID = FLogArchiveDBImpl ? FLogArchiveDBImpl->CurrentBuildID() : std::string();
      CloseLog();

      const std::string extension = Platform::ExtractFileExt(fileName);
      std::string aside;
      // Looks for the first free number: Nightly.log5 becomes Nightly.1.log5, or Nightly.2.log5 if
      // the first is taken. A name with only a journal beside it is passed over too, because that
      // journal would otherwise end up next to a file it doesn't belong to.
      for (int n = 1; aside.empty() || FileExists(aside) || FileExists(JournalOf(aside)); ++n)
        aside = Platform::ChangeFileExt(fileName, "." + std::to_string(n) + extension);
      lines.push_back("The corrupt log file will be renamed to " + aside);
      if (std::rename(fileName.c_str(), aside.c_str()) != 0)
        lines.push_back(std::string("Failed to rename log file : ") + std::strerror(errno));
      else if (FileExists(JournalOf(fileName)))
        // The journal belongs to the damaged file, never to the new one.
        std::rename(JournalOf(fileName).c_str(), JournalOf(aside).c_str());

      // Emptied so that any text found after the reopen comes from the reopen itself and not from
      // an earlier failure.
      FErrorMessage.clear();
      try {
        result = Opening(fileName, false, nullptr);
        // After a failed build end FBuildRunning is already false, so the new file is opened
        // without continuing the build. FBuildLogComplete is not set back to true here, since the
        // earlier records stay in the file moved aside.
        if (result && FBuildRunning) {
          FRecoveredInBuild = true;
          if (!currentBuildID.empty()) {
            FLogArchiveDBImpl->ContinueBuild(FBuildStart, currentBuildID);
            FDBErrorCount = 0;
          }
        }
      } catch (...) {
        // Kept for later, because a throw from here would skip the report.
        reopenFailure = std::current_exception();
        result = false;
      }
      if (!FErrorMessage.empty())
        lines.push_back("Failed to reopen log file : " + FErrorMessage);
      lines.push_back(SupportRequestText());
    } else if (databaseError && databaseError->IsCorrupt()) {
      lines.push_back("The log file was replaced once during this build already; the rest of the build is not logged.");
    }
  }
  std::string text;
  for (const std::string& line : lines)
    text += (text.empty() ? "" : "\r\n") + line;
  ReportGlobalError(text);
  if (reopenFailure)
    std::rethrow_exception(reopenFailure);
  return result;
}

int TZBLogArchive::GetLogCount()
{
  return Ask<int>([](TZBLogArchiveDBImpl& log) { return log.GetBuildCount(); });
}

int TZBLogArchive::GetActionCountOfLastGoodBuild()
{
  return Ask<int>([](TZBLogArchiveDBImpl& log) { return log.GetActionCountOfLastGoodBuild(); });
}

// The check stays valid for the whole pack, since Receiver_StartBuild needs FLock before it can
// set FBuildRunning.
void TZBLogArchive::PackLogfile(const TDBProgressCallback& progressCallback)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Packing rewrites the whole file under the writer.
  if (FBuildRunning)
    throw Exception("Can't pack the log file while a build is running");
  Forward([&](TZBLogArchiveDBImpl& log) { log.PackLogfile(progressCallback); });
}

IZBLogItemCollectionPtr TZBLogArchive::FindActionsWithDescription(const std::string& buildID,
                                                                  const std::string& searchText)
{
  return AskItem<IZBLogItemCollectionPtr>(
    buildID, [&](IZBBuildHistoryItemPrivate& item) { return item.FindActionsWithDescription(searchText); });
}

void TZBLogArchive::GetBuildHistoryIDs(bool getDeletedBuilds, Platform::TStringList& sl, bool ByDateDesc)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Skipped after a failed record of the build as well as with no log open; sl is then left as it
  // was. A failure of this call itself is not counted against the build.
  ForwardWriter([&](TZBLogArchiveDBImpl& log) { log.GetBuildIDs(getDeletedBuilds, sl, true, ByDateDesc); });
}

// A build that isn't found gives a null pointer here, where the calls that go through AskItem
// raise.
IZBBuildHistoryItemPtr TZBLogArchive::GetBuildHistoryItemByID(const std::string& BuildID)
{
  return Ask<IZBBuildHistoryItemPtr>([&](TZBLogArchiveDBImpl& log) { return log.GetBuildLogByBuildID(BuildID); });
}

// outputFileName is passed on by reference, so the item can change it. With no log open it stays
// as it was and the result is false.
bool TZBLogArchive::ExportBuildLog(TExportFormat exportFormat, const std::string& buildID, const std::string& logTitle,
                                   const std::string& projectFileName, std::string& outputFileName,
                                   TZBLogExportOptions options)
{
  return AskItem<bool>(buildID, [&](IZBBuildHistoryItemPrivate& item) {
    return item.ExportBuildLog(exportFormat, buildID, logTitle, projectFileName, outputFileName, options);
  });
}

bool TZBLogArchive::ExportBuildLogTarget(TExportFormat exportFormat, const std::string& buildID,
                                         const std::string& logTitle, const std::string& projectFileName,
                                         const std::string& targetID, std::string& outputFileName,
                                         TZBLogExportOptions options)
{
  return AskItem<bool>(buildID, [&](IZBBuildHistoryItemPrivate& item) {
    return item.ExportBuildLogTarget(exportFormat, buildID, logTitle, projectFileName, targetID, outputFileName,
                                     options);
  });
}

bool TZBLogArchive::ExportBuildLogAction(TExportFormat exportFormat, const std::string& buildID,
                                         const std::string& logTitle, const std::string& projectFileName,
                                         const std::string& actionID, bool recurse, std::string& outputFileName,
                                         TZBLogExportOptions options)
{
  return AskItem<bool>(buildID, [&](IZBBuildHistoryItemPrivate& item) {
    return item.ExportBuildLogAction(exportFormat, buildID, logTitle, projectFileName, actionID, recurse,
                                     outputFileName, options);
  });
}

IZBBuildHistoryItemPtr TZBLogArchive::GetLatestBuildHistoryItem()
{
  return Ask<IZBBuildHistoryItemPtr>([](TZBLogArchiveDBImpl& log) { return log.GetLatestBuildHistoryItem(); });
}

IZBLogItemCollectionPtr TZBLogArchive::GetLogItems(const std::string& BuildID, int ParentLogID, bool IncludeHidden)
{
  return AskItem<IZBLogItemCollectionPtr>(
    BuildID, [&](IZBBuildHistoryItemPrivate& item) { return item.GetLogItems(ParentLogID, IncludeHidden); });
}

IZBLogMessagesCollectionPtr TZBLogArchive::GetMessagesForLogItem(const std::string& BuildID, int LogID)
{
  return AskItem<IZBLogMessagesCollectionPtr>(
    BuildID, [&](IZBBuildHistoryItemPrivate& item) { return item.GetMessagesForLogItem(LogID); });
}

IZBLogItemCollectionPtr TZBLogArchive::GetIgnoredActionsInError(const std::string& BuildID)
{
  return AskItem<IZBLogItemCollectionPtr>(
    BuildID, [](IZBBuildHistoryItemPrivate& item) { return item.GetIgnoredActionsInError(); });
}

IZBLogItemCollectionPtr TZBLogArchive::GetActionsInError(const std::string& BuildID, int ALimit)
{
  return AskItem<IZBLogItemCollectionPtr>(
    BuildID, [&](IZBBuildHistoryItemPrivate& item) { return item.GetActionsInError(ALimit); });
}

IZBLogItemCollectionPtr TZBLogArchive::GetLastErrorAction(const std::string& BuildID)
{
  return AskItem<IZBLogItemCollectionPtr>(BuildID,
                                          [](IZBBuildHistoryItemPrivate& item) { return item.GetLastErrorAction(); });
}

IZBLogItemCollectionPtr TZBLogArchive::GetLogsForAction(const std::string& BuildID, const std::string& ActionID)
{
  return AskItem<IZBLogItemCollectionPtr>(
    BuildID, [&](IZBBuildHistoryItemPrivate& item) { return item.GetLogsForAction(ActionID); });
}

IZBLogItemPtr TZBLogArchive::GetLogEntry(const std::string& BuildID, int ActionLogID)
{
  return AskItem<IZBLogItemPtr>(BuildID,
                                [&](IZBBuildHistoryItemPrivate& item) { return item.GetLogItem(ActionLogID); });
}

// With no log open both counts keep the values they came in with, so the caller should set them
// first.
void TZBLogArchive::GetBuildSuccessRatio(int& GoodBuilds, int& BadBuilds, TDateTime AFromDate, TDateTime AToDate)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  Forward([&](TZBLogArchiveDBImpl& log) { log.GetBuildSuccessRatio(GoodBuilds, BadBuilds, AFromDate, AToDate); });
}

std::unique_ptr<TStatsList> TZBLogArchive::GetBuildHistoryStats(TBuildStatsType AStatsType, bool AShowSuccess,
                                                                bool AShowFail, TDateTime AFromDate, TDateTime AToDate)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Stays null when no log is open.
  std::unique_ptr<TStatsList> stats;
  Forward([&](TZBLogArchiveDBImpl& log) {
    stats = log.GetBuildHistoryStats(AStatsType, AShowSuccess, AShowFail, AFromDate, AToDate);
  });
  return stats;
}

// Takes no lock and reads only atomics. A caller must not hold FLock, or the end it waits for
// could never be written. The wait is cut into short spans, so a missed signal or a log closed
// meanwhile is noticed on the next pass. FBuildRunning is read before FEndBeingReported, which is
// set before the other is cleared, so the end of a build shows no gap between them.
void TZBLogArchive::WaitForBuildFinish()
{
  // A taken start sets FBuildRunning before it leaves the queued count.
  while ((FBuildRunning || FEndBeingReported || FQueuedBuildStarts > 0) && FIsOpen)
    FEvent.WaitFor(5);
}

// Stays true for a build that ran with no log open, because nothing was then tried or skipped.
bool TZBLogArchive::GetBuildLogComplete()
{
  return FBuildLogComplete;
}

// Changes only an atomic count, so a start can be queued while another thread holds FLock for a
// long call. Each call needs one matching Receiver_BuildStartTaken, or WaitForBuildFinish goes on
// waiting while the log is open.
void TZBLogArchive::Receiver_BuildStartQueued()
{
  ++FQueuedBuildStarts;
}

void TZBLogArchive::Receiver_BuildStartTaken()
{
  --FQueuedBuildStarts;
  FEvent.SetEvent();
}

void TZBLogArchive::Receiver_StartBuild(const std::string& MessageText, TDateTime ADateTime, bool isRestart,
                                        const std::string& AServerProjectID, bool isAutoStart,
                                        const std::string& AStartedBy)
{
  std::lock_guard<std::recursive_mutex> guard(FLock);
  // Sets the flag on the way out, even if the write throws, so that the matching Receiver_EndBuild
  // is not ignored. Being declared after the guard, it is destroyed first and sets the flag while
  // FLock is still held.
  struct TSetRunning
  {
    std::atomic<bool>& Flag;
    ~TSetRunning() { Flag = true; }
  } setRunning{FBuildRunning};
  // Kept even with no log open; ContinueBuild gets it if the file has to be replaced during the
  // build.
  FBuildStart = TBuildStartArgs{MessageText, ADateTime, isAutoStart, AStartedBy};
  FRecoveredInBuild = false;
  FBuildLogComplete = true;
  if (FLogArchiveDBImpl) {
    // Has to come before Write, which would otherwise skip the start because of a failure in the
    // previous build.
    FDBErrorCount = 0;
    Write([&](TZBLogArchiveDBImpl& log) { log.Receiver_StartBuild(FBuildStart, isRestart, AServerProjectID); });
  }
}

void TZBLogArchive::Receiver_EndBuild(bool BuildResult, TDateTime ADateTime, bool AIsStopped,
                                      const std::string& AActionIDInError, int AActionIDInErrorInst)
{
  // A second end of a build (one a host sends besides the runner's) finds no
  // build to end: nothing is written, nothing fails. Starts and ends come
  // from one thread, so no start can come between.
  if (!FBuildRunning)
    return;
  // Set before FBuildRunning is cleared, so a waiter always sees at least one of the two until the
  // report is out. The struct below clears it on every way out, including an exception from the
  // recovery.
  FEndBeingReported = true;
  struct TEndReported
  {
    TZBLogArchive& Archive;
    ~TEndReported()
    {
      Archive.FEndBeingReported = false;
      Archive.FEvent.SetEvent();
    }
  } endReported{*this};
  try {
    // A failed write unwinds this block before the handler runs: FBuildRunning is cleared under
    // FLock, and then the lock is released. The recovery therefore sees a build that has ended.
    std::unique_lock<std::recursive_mutex> guard(FLock);
    // The build has ended, however the write goes, before a failure of it
    // is reported.
    struct TEndRunning
    {
      TZBLogArchive& Archive;
      std::unique_lock<std::recursive_mutex>& Guard;
      ~TEndRunning()
      {
        Archive.FBuildRunning = false;
        Guard.unlock();
      }
    } endRunning{*this, guard};
    Write([&](TZBLogArchiveDBImpl& log) {
      log.Receiver_EndBuild(BuildResult, ADateTime, AIsStopped, AActionIDInError, AActionIDInErrorInst, FMaxEntries);
    });
  } catch (const EZBLogDatabaseError& error) {
    // Also called for database errors other than corruption, which are then only reported. An
    // exception of another type goes on to the caller.
    RecoverFromBrokenLogFile(error);
  }
}

// A record that comes while no build runs (after a second end of the build)
// belongs to no build and is dropped.
#define KAVLO_FORWARD_WRITER(call)                                                                                     \
  std::lock_guard<std::recursive_mutex> guard(FLock);                                                                  \
  if (FBuildRunning)                                                                                                   \
  Write([&](TZBLogArchiveDBImpl& log) { log.call; })

void TZBLogArchive::Receiver_SetLogTitle(const std::string& MessageText)
{
  // The macro declares the lock guard and ends in an if without braces, so it has to be the whole
  // body of a receiver. Unlike the build end, these receivers let a failed write out to the caller
  // and start no recovery themselves.
  KAVLO_FORWARD_WRITER(Receiver_SetLogTitle(MessageText));
}

void TZBLogArchive::Receiver_StartActionList(const std::string& ActionListID, const std::string& ParentActionID,
                                             const std::string& MessageText, int AInstance, int AParentInstance,
                                             TDateTime ADateTime)
{
  KAVLO_FORWARD_WRITER(
    Receiver_StartActionList(ActionListID, ParentActionID, MessageText, AInstance, AParentInstance, ADateTime));
}

void TZBLogArchive::Receiver_LogTargetMessage(const std::string& AParentActionID, int AParentInstance, TStatusTag ATag,
                                              const std::string& AMessageText)
{
  KAVLO_FORWARD_WRITER(Receiver_LogTargetMessage(AParentActionID, AParentInstance, ATag, AMessageText));
}

void TZBLogArchive::Receiver_EndActionList(const std::string& ActionListID, int AActionListInstance,
                                           TDateTime ADateTime, bool AResult)
{
  KAVLO_FORWARD_WRITER(Receiver_EndActionList(ActionListID, AActionListInstance, ADateTime, AResult));
}

// The seven strings and the three instance numbers each stand side by side, so two swapped
// arguments would still compile; keep the order when changing the call.
void TZBLogArchive::Receiver_StartAction(const std::string& AActionID, const std::string& AOriginalActionID,
                                         const std::string& AParentActionID, const std::string& AActionListID,
                                         const std::string& AActionName, const std::string& AActionType,
                                         const std::string& AMessageText, int AInstance, int AParentInstance,
                                         int AActionListInstance, TZBActionStatus AActionStatus, TDateTime ADateTime,
                                         bool AHidden)
{
  KAVLO_FORWARD_WRITER(Receiver_StartAction(AActionID, AOriginalActionID, AParentActionID, AActionListID, AActionName,
                                            AActionType, AMessageText, AInstance, AParentInstance, AActionListInstance,
                                            AActionStatus, ADateTime, AHidden));
}

void TZBLogArchive::Receiver_EndAction(const std::string& AActionID, const std::string& AActionListID, int AInstance,
                                       int AActionListInstance, bool AActionResult, TZBActionStatus AActionStatus,
                                       TDateTime ADateTime, bool bIsGroup)
{
  KAVLO_FORWARD_WRITER(Receiver_EndAction(AActionID, AActionListID, AInstance, AActionListInstance, AActionResult,
                                          AActionStatus, ADateTime, bIsGroup));
}

// The action list comes before the action here, the other way round from Receiver_EndAction.
void TZBLogArchive::Receiver_ActionChildrenDone(const std::string& AActionListID, int AActionListInstance,
                                                const std::string& AActionID, int AInstance, bool AHasChildErrors)
{
  KAVLO_FORWARD_WRITER(
    Receiver_ActionChildrenDone(AActionListID, AActionListInstance, AActionID, AInstance, AHasChildErrors));
}

void TZBLogArchive::Receiver_LogMessage(const std::string& AActionID, int AInstance, const std::string& AMessageText,
                                        TStatusTag ATag, TDateTime ADateTime)
{
  KAVLO_FORWARD_WRITER(Receiver_LogMessage(AActionID, AInstance, AMessageText, ATag, ADateTime));
}

void TZBLogArchive::Receiver_StartMessageGroup(const std::string& AActionID, int AInstance,
                                               const std::string& AGroupName, TMessageGroupType AGroupType,
                                               TStatusTag ATag)
{
  KAVLO_FORWARD_WRITER(Receiver_StartMessageGroup(AActionID, AInstance, AGroupName, AGroupType, ATag));
}

// Dropped like any other record after a failure, so a group whose start was written can be left
// without its end.
void TZBLogArchive::Receiver_EndMessageGroup(const std::string& AActionID, int AInstance, TStatusTag ATag)
{
  KAVLO_FORWARD_WRITER(Receiver_EndMessageGroup(AActionID, AInstance, ATag));
}

void TZBLogArchive::Receiver_CommitLog()
{
  KAVLO_FORWARD_WRITER(Receiver_CommitLog());
}

void TZBLogArchive::Receiver_SetActionLogTitle(const std::string& AActionID, int AInstance, const std::string& AMessage)
{
  KAVLO_FORWARD_WRITER(Receiver_SetActionLogTitle(AActionID, AInstance, AMessage));
}

// Only passes the request to the log. FBuildRunning stays set until Receiver_EndBuild, so waiters
// go on waiting after this call.
void TZBLogArchive::Receiver_TerminateBuildNOW()
{
  KAVLO_FORWARD_WRITER(Receiver_TerminateBuildNOW());
}

#undef KAVLO_FORWARD_WRITER

} // namespace Kavlo
