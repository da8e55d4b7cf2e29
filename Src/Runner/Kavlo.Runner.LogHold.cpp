/*
 * Wraps the engine's instance-log services so that opening a log, or saving it under another name,
 * happens under a mutex the caller supplies. HoldWhileLogsOpen puts the wrapper in place of the
 * registered services; from then on NewLog runs the hook and returns the engine's log inside a
 * THeldLog. Code that takes the same mutex therefore waits until an Open or SaveAs in progress has
 * returned. The other calls go straight through without the lock.
 */
#include "Runner/Kavlo.Runner.LogHold.h"

#include "Core/Kavlo.Core.InstanceLog.h"

#include <memory>
#include <string>
#include <utility>

namespace Kavlo::Runner {

namespace {

// A log that holds the lock while its file opens or is copied; the rest
// goes to the engine's log. Owned by the instance that made it.
class THeldLog : public IZBInstanceLog
{
public:
  THeldLog(IZBInstanceLogPtr log, std::mutex& lock) : FLog(std::move(log)), FLock(lock) {}

  // The lock is held for the whole call, so a progressCallback run from inside it must not take
  // the same mutex.
  bool Open(const std::string& AFileName, bool AReadOnly, const TDBProgressCallback& progressCallback) override
  {
    const std::lock_guard<std::mutex> held(FLock);
    return FLog->Open(AFileName, AReadOnly, progressCallback);
  }
  void Close() override { FLog->Close(); }
  bool GetIsOpen() override { return FLog->GetIsOpen(); }
  std::string GetFileName() override { return FLog->GetFileName(); }
  std::string GetErrorMessage() override { return FLog->GetErrorMessage(); }
  // All logs from these services share one mutex, so a save also waits for another log's opening.
  bool SaveAs(const std::string& AFileName, bool bOverwriteExisting) override
  {
    const std::lock_guard<std::mutex> held(FLock);
    return FLog->SaveAs(AFileName, bOverwriteExisting);
  }
  bool GetLatestBuild(TZBInstanceLogBuild& build) override { return FLog->GetLatestBuild(build); }
  IZBLogReceiverPtr GetReceiver() override { return FLog->GetReceiver(); }
  IZBBuildHistoryCollectionPtr GetBuildHistory() override { return FLog->GetBuildHistory(); }

private:
  const IZBInstanceLogPtr FLog;
  // Only a reference: the mutex must outlive the logs and the services.
  std::mutex& FLock;
};

// The engine's services, their logs held. Owned by the engine's registration
// from HoldWhileLogsOpen on.
class THeldLogServices : public IZBInstanceLogServices
{
public:
  THeldLogServices(IZBInstanceLogServicesPtr services, std::mutex& lock, std::function<void()> onNewLog)
    : FServices(std::move(services)), FLock(lock), FOnNewLog(std::move(onNewLog))
  {}

  IZBInstanceLogPtr NewLog(const std::shared_ptr<IZBApplicationInstance>& instance) override
  {
    // The hook runs first and without the lock, even if no log comes of it. It must not be empty,
    // as calling an empty std::function raises.
    FOnNewLog();
    const IZBInstanceLogPtr log = FServices->NewLog(instance);
    // A null log stays null, so the caller can still tell that there is none.
    return log ? std::make_shared<THeldLog>(log, FLock) : nullptr;
  }
  std::shared_ptr<IMessageChannel> NewChannelProxy(const std::shared_ptr<IMessageChannel>& actual,
                                                   const std::string& ownerID, bool includeParentID) override
  {
    return FServices->NewChannelProxy(actual, ownerID, includeParentID);
  }
  std::string SanitiseText(const std::string& fileName) override { return FServices->SanitiseText(fileName); }
  std::string SanitiseTextOld(const std::string& fileName) override { return FServices->SanitiseTextOld(fileName); }
  std::string SanitiseLogFileName(const std::string& fileName) override
  {
    return FServices->SanitiseLogFileName(fileName);
  }

private:
  const IZBInstanceLogServicesPtr FServices;
  std::mutex& FLock;
  const std::function<void()> FOnNewLog;
};

} // namespace

void HoldWhileLogsOpen(std::mutex& lock, std::function<void()> onNewLog)
{
  // Without registered services nothing is installed. A second call would wrap the wrapper, and
  // given the same mutex, Open would then lock it twice on one thread.
  if (IZBInstanceLogServicesPtr services = GetInstanceLogServices())
    SetInstanceLogServices(std::make_shared<THeldLogServices>(std::move(services), lock, std::move(onNewLog)));
}

} // namespace Kavlo::Runner
