/*
 * Ties an archive, a receiver and a build history together as the log of one application instance,
 * and installs the factory that makes such logs. RegisterInstanceLogServices has to run first,
 * because it registers the types that TZBInstanceLog resolves from the container. From then on the
 * receiver writes into the same archive that the history reads, and the log's file operations are
 * passed on to that archive. Export requests take another path: they go to the application
 * instance itself, by way of the installed export function.
 */
#include "Core/Logging/Kavlo.Core.Logging.InstanceLog.h"

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Kavlo.Core.LogExport.h"
#include "Core/Logging/Kavlo.Core.Logging.Archive.h"
#include "Core/Logging/Kavlo.Core.Logging.History.h"
#include "Core/Logging/Kavlo.Core.Logging.Receiver.h"
#include "Core/Logging/Kavlo.Core.Logging.Utils.h"
#include "Core/Messaging/Kavlo.Core.Messaging.ChannelProxy.h"
#include "Core/Options/Kavlo.Core.Options.Logging.h"

namespace Kavlo {

namespace {

// The log of a stand-alone application instance: an archive from the
// service container, the receiver that writes the instance's runs into it
// and the build history over it. Dropping the log drops the receiver,
// which leaves the instance's action channel.
class TZBInstanceLog : public TWeakReferencedObject, public IZBInstanceLog
{
public:
  explicit TZBInstanceLog(const IZBApplicationInstancePtr& instance)
    : FArchive(TCoreIoC::Resolve<IZBLogArchive>()), FHistory(TCoreIoC::Resolve<IZBBuildHistoryCollection>())
  {
    // Raises before anything is wired up, so a log never exists without its archive and history.
    if (!FArchive || !FHistory)
      throw Exception("The log archive and build history are not registered");
    // History and receiver must be given the same archive, or the host would read a different log
    // from the one being written.
    FHistory->SetLogArchive(FArchive);
    FReceiver = NewLogReceiver(instance);
    FReceiver->SetArchive(FArchive);
  }

  bool Open(const std::string& AFileName, bool AReadOnly, const TDBProgressCallback& progressCallback) override
  {
    // The archive keeps as many runs as the options say, when a host has them.
    if (const IZBLogOptionsPtr options = LogOptions())
      FArchive->SetMaxEntries(options->GetLogHistoryCount());
    return FArchive->Open(AFileName, AReadOnly, progressCallback);
  }
  void Close() override { FArchive->Close(); }
  bool GetIsOpen() override { return FArchive->GetIsOpen(); }
  std::string GetFileName() override { return FArchive->GetFileName(); }
  std::string GetErrorMessage() override { return FArchive->GetErrorMessage(); }
  bool SaveAs(const std::string& AFileName, bool bOverwriteExisting) override
  {
    return FArchive->SaveAs(AFileName, bOverwriteExisting);
  }
  bool GetLatestBuild(TZBInstanceLogBuild& build) override
  {
    const IZBBuildHistoryItemPtr latest = FArchive->GetLatestBuildHistoryItem();
    // With no latest run the caller's build is left unchanged.
    if (!latest)
      return false;
    build = {latest->GetStartTime(), latest->GetRunTime(), latest->GetResult(), latest->GetBuildID()};
    return true;
  }
  IZBLogReceiverPtr GetReceiver() override { return FReceiver; }
  IZBBuildHistoryCollectionPtr GetBuildHistory() override { return FHistory; }

private:
  // Members are destroyed in reverse order, so the log lets go of its receiver first, while it
  // still holds the history and the archive.
  IZBLogArchivePtr FArchive;
  IZBBuildHistoryCollectionPtr FHistory;
  IZBLogReceiverPtr FReceiver;
};

class TZBInstanceLogServices : public TWeakReferencedObject, public IZBInstanceLogServices
{
public:
  IZBInstanceLogPtr NewLog(const IZBApplicationInstancePtr& instance) override
  {
    return std::make_shared<TZBInstanceLog>(instance);
  }
  IMessageChannelPtr NewChannelProxy(const IMessageChannelPtr& actual, const std::string& ownerID,
                                     bool includeParentID) override
  {
    // Owner and parent setting are applied before the proxy is returned, so no caller sees it half
    // set up.
    const auto proxy = std::make_shared<TKavloMessageChannelProxy>(actual);
    proxy->SetOwnerID(ownerID);
    proxy->SetIncludeParentID(includeParentID);
    return proxy;
  }
  // The Kavlo:: qualifier is needed: inside the class the bare name would find this method and
  // call it without end.
  std::string SanitiseText(const std::string& fileName) override { return Kavlo::SanitiseText(fileName); }
  std::string SanitiseTextOld(const std::string& fileName) override { return Kavlo::SanitiseTextOld(fileName); }
  std::string SanitiseLogFileName(const std::string& fileName) override { return Kavlo::SanitiseLogFileName(fileName); }
};

// Picks the instance's export call by scope. Only the current-log export passes WaitForCompletion
// on, and only the action export passes Recursive.
bool ExportThroughInstance(const IZBApplicationInstancePtr& instance, const TLogExportRequest& request)
{
  // The action that asks is the expander and outlives the call.
  const IStringExpandPtr expander(IStringExpandPtr(), request.Expander);
  switch (request.Scope) {
  case TLogExportScope::lsCurrentLog:
    return instance->ExportCurrentLog(expander, request.FileName, request.Format, request.HTMLStyle, request.HTMLTheme,
                                      request.Options, request.OtherParameters, request.TemplateFile, request.SourceID,
                                      request.WaitForCompletion);
  case TLogExportScope::lsTargetLog:
    return instance->ExportTargetLog(expander, request.ID, request.FileName, request.Format, request.HTMLStyle,
                                     request.HTMLTheme, request.Options, request.OtherParameters, request.TemplateFile,
                                     request.SourceID);
  case TLogExportScope::lsActionLog:
    return instance->ExportActionLog(expander, request.ID, request.Recursive, request.FileName, request.Format,
                                     request.HTMLStyle, request.HTMLTheme, request.Options, request.OtherParameters,
                                     request.TemplateFile, request.SourceID);
  }
  // Reached only for a scope value outside the three cases.
  return false;
}

} // namespace

IZBInstanceLogServicesPtr NewInstanceLogServices()
{
  return std::make_shared<TZBInstanceLogServices>();
}

void RegisterInstanceLogServices()
{
  // Both types are registered before the services are installed, so a NewLog call made through
  // those services can resolve them.
  TZBLogArchive::RegisterTypes();
  TZBBuildHistoryCollection::RegisterTypes();
  SetInstanceLogServices(NewInstanceLogServices());
  ExportLogMethod().Set(ExportThroughInstance);
}

} // namespace Kavlo
