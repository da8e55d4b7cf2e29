#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The log of a stand-alone application instance, as the instance drives it;
// the logging subsystem implements it and installs it at start-up.
namespace Kavlo {

class IZBApplicationInstance;
class IMessageChannel;
class IZBLogReceiver;
class IZBBuildHistoryCollection;
using IZBLogReceiverPtr = std::shared_ptr<IZBLogReceiver>;
using IZBBuildHistoryCollectionPtr = std::shared_ptr<IZBBuildHistoryCollection>;

// Progress of a long log operation: a message, 0..100 percent, and true on
// the operation's last call.
using TDBProgressCallback =
  std::function<void(const std::string& progressMessage, int progressPercent, bool ACloseMessage)>;

// How an opening of a log that another process holds fails: the message
// starts with this text (followed by ": " and the holder when it is known).
inline constexpr std::string_view LogInUseMessage = "Log file is locked by another Quenvale instance";

// One build of a log, as an application instance reads it back.
struct KAVLO_API TZBInstanceLogBuild
{
  double StartTime = 0;
  double RunTime = 0;
  bool Result = true;
  std::string BuildID;
};

// The log database of a stand-alone application instance, together with the
// log receiver and build history bound to it, as far as the instance drives
// them: where the file lives and when it is opened, moved and closed.
class KAVLO_API IZBInstanceLog : public virtual IInterface
{
public:
  // False on failure, with the reason in GetErrorMessage.
  virtual bool Open(const std::string& AFileName, bool AReadOnly, const TDBProgressCallback& progressCallback) = 0;
  // Closes the file; nothing when none is open.
  virtual void Close() = 0;
  // Whether a file is open, its name and the reason of the last failure.
  virtual bool GetIsOpen() = 0;
  virtual std::string GetFileName() = 0;
  virtual std::string GetErrorMessage() = 0;
  // Closes, copies the file to AFileName and opens the copy; raises when
  // that fails (after reopening the old file).
  virtual bool SaveAs(const std::string& AFileName, bool bOverwriteExisting) = 0;
  // False when the log holds no build.
  virtual bool GetLatestBuild(TZBInstanceLogBuild& build) = 0;
  // The receiver that writes the instance's runs into this log, and the
  // build history over it; nullptr where a log has none.
  virtual IZBLogReceiverPtr GetReceiver() = 0;
  virtual IZBBuildHistoryCollectionPtr GetBuildHistory() = 0;
};

using IZBInstanceLogPtr = std::shared_ptr<IZBInstanceLog>;

// What an application instance needs of the logging subsystem: new logs,
// the channel proxy of an included project and the rules of log file names.
class KAVLO_API IZBInstanceLogServices : public virtual IInterface
{
public:
  // A new log, not open, whose receiver listens to the instance's action
  // channel.
  virtual IZBInstanceLogPtr NewLog(const std::shared_ptr<IZBApplicationInstance>& instance) = 0;
  // A channel that posts through actual under its own owner ID (preceded by
  // actual's owner ID and a comma when includeParentID).
  virtual std::shared_ptr<IMessageChannel> NewChannelProxy(const std::shared_ptr<IMessageChannel>& actual,
                                                           const std::string& ownerID, bool includeParentID) = 0;
  // Folder plus base name with everything but letters, digits, "_", blank
  // and "-" replaced by "_" (SanitiseText) or everything but letters,
  // digits and "_" (SanitiseTextOld); SanitiseLogFileName keeps the
  // extension.
  virtual std::string SanitiseText(const std::string& fileName) = 0;
  virtual std::string SanitiseTextOld(const std::string& fileName) = 0;
  virtual std::string SanitiseLogFileName(const std::string& fileName) = 0;
};

using IZBInstanceLogServicesPtr = std::shared_ptr<IZBInstanceLogServices>;

// The logging subsystem installs its services here; without them an
// instance keeps no log. nullptr removes them.
KAVLO_API void SetInstanceLogServices(IZBInstanceLogServicesPtr services);
// The installed services; nullptr when none are. Never raises.
KAVLO_API IZBInstanceLogServicesPtr GetInstanceLogServices();

} // namespace Kavlo
