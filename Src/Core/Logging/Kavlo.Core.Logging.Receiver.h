#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Kavlo {

class IZBApplicationInstance;
struct TCoreBuildStartMessage;
struct TCoreBuildEndMessage;

// The log receiver of an application instance: the target of a threaded
// dispatcher on the instance's action channel. Each run record with a log
// meaning becomes one archive write, on the dispatcher's thread, in posting
// order; a write that fails with a database error (for some records any
// error) goes to the archive's recovery. A build start is announced to the
// archive as soon as the run posts it, so the archive's wait for the build
// covers the time the record spends in the queue. Lock order: FLock, then
// FArchiveLock, then FExportLock, then the dispatcher's channel lock; none
// is held while the archive recovers or reports, and FArchiveLock only
// around the archive's lock-free announcements.
class TZBLogReceiver : public TWeakReferencedObject, public IZBLogReceiver, private TMessageTarget
{
public:
  // Use NewLogReceiver: the dispatcher needs the finished object.
  explicit TZBLogReceiver(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance);
  ~TZBLogReceiver() override;

  void SetArchive(const IZBLogArchivePtr& value) override;
  IZBLogArchivePtr GetArchive() override;
  bool GetFinished() override;
  void WaitForExportReady(const std::string& ASourceID) override;

  // Subscribes the receiver's own dispatcher to the instance's action channel.
  void Subscribe();

private:
  // Which failures of a write the archive's recovery handles; others reach
  // the channel's error handler.
  enum class TRecover { DatabaseErrors, AnyException };

  // Registers the handler of records of type T.
  template <class T, class TWrite>
  void On(TRecover recover, TWrite write);
  // Runs the write under FLock when the build is written; the failures
  // recover names go to the archive's recovery.
  void Write(TRecover recover, const std::function<void(IZBLogArchive&)>& write);
  IZBLogArchivePtr Archive();
  // On the posting thread: a build start entered the dispatcher's queue.
  // Decides there whether the build is archived, and returns that.
  bool BuildStartQueued();
  // Whether the oldest build start still queued is of an archived build.
  bool OldestQueuedBuildArchived();
  // The oldest queued build start has been handled, written or not.
  void BuildStartTaken();
  void Recover(const IZBLogArchivePtr& archive, const std::exception& error);
  void BuildStart(const TCoreBuildStartMessage& msg);
  void BuildEnd(const TCoreBuildEndMessage& msg);
  void ExportRequest(const std::string& sourceID);

  std::weak_ptr<IZBApplicationInstance> FAppInstance;
  IMessageDispatcherPtr FMessageDispatcher;

  // Held around every archive write.
  std::mutex FLock;
  std::mutex FArchiveLock;
  IZBLogArchivePtr FArchive;
  // Build starts queued and not yet handled, oldest first, each announced
  // to FArchive: whether its build is archived.
  std::deque<bool> FQueuedBuildStarts;
  std::atomic<bool> FFinished{true};
  std::atomic<bool> FWriteToLogFile{true};

  std::mutex FExportLock;
  std::condition_variable FExportFlagged;
  std::vector<std::string> FExportFlaggedFor;
};

// A receiver for the instance, subscribed to its action channel.
IZBLogReceiverPtr NewLogReceiver(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance);

} // namespace Kavlo
