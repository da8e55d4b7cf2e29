/*
 * Receives build records through a threaded dispatcher and writes them to a log archive, leaving
 * out builds that are not to be archived. That choice is made when a build start is posted and
 * waits in FQueuedBuildStarts until BuildStart handles that start, so a later build's setting
 * cannot affect an earlier one still in the queue. FLock serialises handling with a change of
 * archive, FArchiveLock guards the archive pointer and the queued starts, and FExportLock guards
 * the export flags. Where two are held, FLock is taken first. Subscribe has to follow
 * construction, because it needs a shared_ptr that already owns the receiver.
 */
#include "Core/Logging/Kavlo.Core.Logging.Receiver.h"

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"

#include <algorithm>
#include <chrono>

namespace Kavlo {

namespace {

// Records that the receiver handles whether or not the build is archived.
bool ConcernsEveryBuild(std::uint32_t msgID)
{
  // These must get through for an unarchived build too: BuildStart removes the queued entry,
  // BuildEnd marks the build finished, and ExportRequest releases a waiting export.
  return msgID == TCoreBuildStartMessage::ID || msgID == TCoreBuildEndMessage::ID ||
    msgID == TCoreBuildExportLogMessage::ID;
}

// The receiver's dispatcher. On the posting thread, before it queues a
// build start, it calls onBuildStartQueued, which tells whether the build
// is archived; the other records of a build kept out of the archive are
// dropped there instead of queued, as the receiver would ignore them.
class TLogReceiverDispatcher : public TThreadedMessageDispatcher
{
  friend class TThreadedMessageDispatcher;

public:
  // With archiving disabled, a build start sets FBuildArchived to false and is still queued, an
  // action start after it is dropped here, and the build end is queued again. While the dispatcher
  // is disabled nothing is counted, so FQueuedBuildStarts gains no entry for a start that is
  // turned away at this point.
  void PostMessage(IMessagePtr msg) override
  {
    if (!GetEnabled())
      return;
    const std::uint32_t msgID = msg->MessagePtr()->MsgID;
    if (msgID == TCoreBuildStartMessage::ID)
      FBuildArchived = FOnBuildStartQueued();
    else if (!FBuildArchived && !ConcernsEveryBuild(msgID))
      return;
    // Queued only after the callback has added its entry, so BuildStart finds the entry when it
    // handles this record.
    TThreadedMessageDispatcher::PostMessage(std::move(msg));
  }

protected:
  explicit TLogReceiverDispatcher(std::function<bool()> onBuildStartQueued)
    : FOnBuildStartQueued(std::move(onBuildStartQueued))
  {}

private:
  const std::function<bool()> FOnBuildStartQueued;
  // Whether the build whose start was posted last is archived.
  std::atomic<bool> FBuildArchived{true};
};

} // namespace

TZBLogReceiver::TZBLogReceiver(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance)
  : FAppInstance(AApplicationInstance)
{
  using R = TRecover;
  // Registered directly rather than through On, because these have work to do even when nothing is
  // written to an archive.
  RegisterHandler<TCoreBuildStartMessage>(TCoreBuildStartMessage::ID, [this](const auto& m) { BuildStart(m); });
  RegisterHandler<TCoreBuildEndMessage>(TCoreBuildEndMessage::ID, [this](const auto& m) { BuildEnd(m); });
  RegisterHandler<TCoreBuildExportLogMessage>(TCoreBuildExportLogMessage::ID,
                                              [this](const auto& m) { ExportRequest(m.CallingActionID); });
  On<TCoreBuildSetLogTitleMessage>(
    R::DatabaseErrors, [](IZBLogArchive& archive, const auto& m) { archive.Receiver_SetLogTitle(m.LogTitle); });
  On<TCoreActionListStartMessage>(R::DatabaseErrors, [](IZBLogArchive& archive, const auto& m) {
    archive.Receiver_StartActionList(m.TargetCurrentID, m.ParentActionID, m.ActionListName, m.ActionListInstance,
                                     m.ParentActionInstance, m.MessageDateTime);
  });
  // Records that close something use AnyException, so every std::exception from the write leads to
  // recovery. With DatabaseErrors, anything but EZBLogDatabaseError is passed on to the caller of
  // the handler.
  On<TCoreActionListEndMessage>(R::AnyException, [](IZBLogArchive& archive, const auto& m) {
    archive.Receiver_EndActionList(m.TargetCurrentID, m.ActionListInstance, m.MessageDateTime, m.ActionListResult);
  });
  On<TCoreTargetStatusMessage>(R::DatabaseErrors, [](IZBLogArchive& archive, const auto& m) {
    archive.Receiver_LogTargetMessage(m.ParentTargetID, m.ParentTargetInstance, m.Status, m.MessageText);
  });
  On<TCoreActionStartMessage>(R::DatabaseErrors, [](IZBLogArchive& archive, const auto& m) {
    // The class name is stored as the action's type, the log title as its
    // text.
    archive.Receiver_StartAction(m.ActionID, m.OriginalActionID, m.ParentActionID, m.TargetCurrentID, m.ActionName,
                                 m.ActionClassName, m.ActionLogTitle, m.ActionInstance, m.ParentActionInstance,
                                 m.TargetInstance, m.ActionStatus, m.MessageDateTime, m.ActionHidden);
  });
  On<TCoreActionEndMessage>(R::AnyException, [](IZBLogArchive& archive, const auto& m) {
    archive.Receiver_EndAction(m.ActionID, m.TargetCurrentID, m.ActionInstance, m.ActionListInstance, m.ActionResult,
                               m.ActionStatus, m.MessageDateTime, false);
  });
  On<TCoreActionStatusMessage>(R::DatabaseErrors, [](IZBLogArchive& archive, const auto& m) {
    archive.Receiver_LogMessage(m.ActionID, m.ActionInstance, m.MessageText, m.Status, m.MessageDateTime);
  });
  On<TCoreActionSetLogTitleMessage>(R::DatabaseErrors, [](IZBLogArchive& archive, const auto& m) {
    archive.Receiver_SetActionLogTitle(m.ActionID, m.ActionInstance, m.LogTitle);
  });
  On<TCoreActionStartMessageGroupMessage>(R::DatabaseErrors, [](IZBLogArchive& archive, const auto& m) {
    archive.Receiver_StartMessageGroup(m.ActionID, m.ActionInstance, m.MessageGroupName, m.MessageGroupType, m.Status);
  });
  On<TCoreActionEndMessageGroupMessage>(R::AnyException, [](IZBLogArchive& archive, const auto& m) {
    archive.Receiver_EndMessageGroup(m.ActionID, m.ActionInstance, m.Status);
  });
  On<TCoreActionChildrenDoneMessage>(R::AnyException, [](IZBLogArchive& archive, const auto& m) {
    archive.Receiver_ActionChildrenDone(m.TargetCurrentID, m.ActionListInstance, m.ActionID, m.ActionInstance,
                                        m.HasChildErrors);
  });
}

// The handlers capture this, so the dispatcher is stopped and detached before any member goes
// away. FMessageDispatcher is null if Subscribe never ran.
TZBLogReceiver::~TZBLogReceiver()
{
  if (FMessageDispatcher) {
    FMessageDispatcher->SetEnabled(false);
    // Waits for a record being handled.
    FMessageDispatcher->SetTarget(nullptr);
    FMessageDispatcher->SetChannel(nullptr);
    FMessageDispatcher = nullptr;
  }
  // The build starts still queued went with the dispatcher.
  SetArchive(nullptr);
}

void TZBLogReceiver::Subscribe()
{
  const std::shared_ptr<IZBApplicationInstance> instance = FAppInstance.lock();
  const std::weak_ptr<TWeakReferencedObject> weak = weak_from_this();
  // The dispatcher belongs to the receiver, so capturing a shared_ptr here would form a cycle and
  // keep both alive. Once the receiver is gone the callback gives false, and the build counts as
  // not archived.
  FMessageDispatcher = TThreadedMessageDispatcher::New<TLogReceiverDispatcher>([weak] {
    const auto receiver = std::static_pointer_cast<TZBLogReceiver>(weak.lock());
    return receiver && receiver->BuildStartQueued();
  });
  FMessageDispatcher->SetTarget(this);
  FMessageDispatcher->SetEnabled(true);
  // The channel comes last, when target and enabled state are already set for the first record it
  // delivers.
  if (instance)
    FMessageDispatcher->SetChannel(instance->GetActionMessageChannel());
}

template <class T, class TWrite>
void TZBLogReceiver::On(TRecover recover, TWrite write)
{
  // The handler outlives this call, so recover and write are captured by value. The inner lambda
  // can use references because Write runs it before returning.
  RegisterHandler<T>(T::ID, [this, recover, write](const T& msg) {
    Write(recover, [&](IZBLogArchive& archive) { write(archive, msg); });
  });
}

// Holding FLock keeps the switch from falling in the middle of a write. With two starts queued,
// the old archive is told twice that a start was taken and the new one twice that a start was
// queued, so each archive's notices stay balanced. A null value only settles the old archive.
void TZBLogReceiver::SetArchive(const IZBLogArchivePtr& value)
{
  std::lock_guard<std::mutex> guard(FLock);
  std::lock_guard<std::mutex> archiveGuard(FArchiveLock);
  // The build starts on their way now reach the new archive.
  for (std::size_t i = 0; i < FQueuedBuildStarts.size(); ++i) {
    if (FArchive)
      FArchive->Receiver_BuildStartTaken();
    if (value)
      value->Receiver_BuildStartQueued();
  }
  FArchive = value;
}

IZBLogArchivePtr TZBLogReceiver::GetArchive()
{
  return Archive();
}

IZBLogArchivePtr TZBLogReceiver::Archive()
{
  std::lock_guard<std::mutex> guard(FArchiveLock);
  return FArchive;
}

// Runs on the posting thread and takes only FArchiveLock, so posting a start does not wait for a
// write that holds FLock. An application instance that no longer exists counts as archiving
// enabled.
bool TZBLogReceiver::BuildStartQueued()
{
  const std::shared_ptr<IZBApplicationInstance> instance = FAppInstance.lock();
  const bool archived = !instance || !instance->GetDisableSaveLogtoArchive();
  std::lock_guard<std::mutex> guard(FArchiveLock);
  // The entry and the archive's notice share one lock, otherwise SetArchive could come between
  // them and count this start twice or not at all.
  FQueuedBuildStarts.push_back(archived);
  if (FArchive)
    FArchive->Receiver_BuildStartQueued();
  return archived;
}

bool TZBLogReceiver::OldestQueuedBuildArchived()
{
  std::lock_guard<std::mutex> guard(FArchiveLock);
  // A start handled without a queued entry counts as archived.
  return FQueuedBuildStarts.empty() || FQueuedBuildStarts.front();
}

void TZBLogReceiver::BuildStartTaken()
{
  std::lock_guard<std::mutex> guard(FArchiveLock);
  // Without an entry the archive was not told of a queued start, so it is not told of a taken one
  // either.
  if (FQueuedBuildStarts.empty())
    return;
  FQueuedBuildStarts.pop_front();
  if (FArchive)
    FArchive->Receiver_BuildStartTaken();
}

bool TZBLogReceiver::GetFinished()
{
  return FFinished;
}

void TZBLogReceiver::Write(TRecover recover, const std::function<void(IZBLogArchive&)>& write)
{
  // Declared outside the try block so that recovery goes to the same archive that failed, even if
  // SetArchive has replaced it since.
  IZBLogArchivePtr archive;
  try {
    std::lock_guard<std::mutex> guard(FLock);
    archive = Archive();
    if (!FWriteToLogFile || !archive)
      return;
    write(*archive);
  } catch (const EZBLogDatabaseError& error) {
    // Leaving the try block has released FLock, so recovery runs without it.
    Recover(archive, error);
  } catch (const std::exception& error) {
    if (recover != TRecover::AnyException)
      throw;
    Recover(archive, error);
  }
}

void TZBLogReceiver::Recover(const IZBLogArchivePtr& archive, const std::exception& error)
{
  if (archive)
    archive->RecoverFromBrokenLogFile(error);
}

void TZBLogReceiver::BuildStart(const TCoreBuildStartMessage& msg)
{
  // However the write goes, the queued start has been handled.
  struct TTaken
  {
    TZBLogReceiver& Receiver;
    ~TTaken() { Receiver.BuildStartTaken(); }
  } taken{*this};
  // Read before taken is destroyed, since its destructor removes this very entry from the front of
  // the queue.
  const bool archived = OldestQueuedBuildArchived();
  IZBLogArchivePtr archive;
  try {
    std::lock_guard<std::mutex> guard(FLock);
    FFinished = false;
    // Holds for the whole build: Write and BuildEnd test this flag for the records that follow.
    FWriteToLogFile = archived;
    archive = Archive();
    if (FWriteToLogFile && archive) {
      archive->Receiver_StartBuild(msg.ProjectFile, msg.MessageDateTime, msg.IsRestart, msg.ServerProjectID,
                                   msg.IsAutoStart, msg.StartedBy);
    }
  } catch (const EZBLogDatabaseError& error) {
    Recover(archive, error);
  }
}

void TZBLogReceiver::BuildEnd(const TCoreBuildEndMessage& msg)
{
  IZBLogArchivePtr archive;
  try {
    std::lock_guard<std::mutex> guard(FLock);
    // Uncollected export flags are forgotten and the build counts as
    // finished, whatever the write does.
    struct TFinish
    {
      // Declared after guard and so destroyed before it: the flags are cleared and FFinished is
      // set while FLock is still held, and before any recovery starts.
      TZBLogReceiver& Receiver;
      ~TFinish()
      {
        {
          std::lock_guard<std::mutex> exportGuard(Receiver.FExportLock);
          Receiver.FExportFlaggedFor.clear();
        }
        Receiver.FFinished = true;
      }
    } finish{*this};
    archive = Archive();
    if (FWriteToLogFile && archive) {
      archive->Receiver_EndBuild(msg.BuildResult, msg.MessageDateTime, msg.BuildStopped, msg.ErrorActionID,
                                 msg.ErrorActionInstance);
    }
  } catch (const EZBLogDatabaseError& error) {
    Recover(archive, error);
  }
}

void TZBLogReceiver::ExportRequest(const std::string& sourceID)
{
  if (sourceID.empty())
    return;
  {
    std::lock_guard<std::mutex> guard(FExportLock);
    // Duplicates are kept, and each wait removes one: two requests for the same ID release two
    // waits.
    FExportFlaggedFor.push_back(sourceID);
  }
  // Waiters may be waiting for different IDs, so all are woken and each looks for its own.
  FExportFlagged.notify_all();
}

// A flag raised before the call is found on the first pass, so a request that came early is not
// lost.
void TZBLogReceiver::WaitForExportReady(const std::string& ASourceID)
{
  std::unique_lock<std::mutex> guard(FExportLock);
  for (;;) {
    const auto flagged = std::find(FExportFlaggedFor.begin(), FExportFlaggedFor.end(), ASourceID);
    if (flagged != FExportFlaggedFor.end()) {
      FExportFlaggedFor.erase(flagged);
      return;
    }
    // A request can no longer arrive once the channel is gone.
    if (!FMessageDispatcher || !FMessageDispatcher->GetChannel())
      return;
    // The wait is limited because losing the channel does not signal FExportFlagged; the loop
    // looks again at least about every 100 ms. The lock is released meanwhile, which lets
    // ExportRequest add its flag.
    FExportFlagged.wait_for(guard, std::chrono::milliseconds(100));
  }
}

IZBLogReceiverPtr NewLogReceiver(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance)
{
  // make_shared has to finish before Subscribe, as weak_from_this gives an empty pointer until a
  // shared_ptr owns the object.
  const auto receiver = std::make_shared<TZBLogReceiver>(AApplicationInstance);
  receiver->Subscribe();
  return receiver;
}

} // namespace Kavlo
