#pragma once

#include "Core/Application/Kavlo.Core.Application.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavlo {

// What a project load changes in an application instance, taken before the
// load. Unless the load commits, the guard gives it all back as it goes
// out of scope (the new log closed, its temporary file deleted), so that a
// failed load leaves the instance as it was. It lives on the loading
// thread, as the instance does, and takes no lock.
class TZBApplication::TLoadGuard
{
public:
  explicit TLoadGuard(TZBApplication& application);
  ~TLoadGuard();
  TLoadGuard(const TLoadGuard&) = delete;
  TLoadGuard& operator=(const TLoadGuard&) = delete;

  // The load succeeded: the project before, its log and its temporary log
  // file are let go.
  void Commit();

private:
  void Restore();

  TZBApplication& FApplication;
  bool FCommitted = false;
  std::weak_ptr<IZBApplicationInstance> FParent;
  IZBProjectPtr FProject;
  IVariableNameSpacePtr FProjectParent;
  IZBInstanceLogPtr FLogFile;
  IZBLogReceiverPtr FLogReceiver;
  bool FOwnActionChannel;
  bool FOwnVariableChannel;
  std::shared_ptr<IMessageChannel> FActionChannel;
  std::shared_ptr<IMessageChannel> FVariableChannel;
  std::string FVariableChannelOwnerID;
  IVariableNameSpacePtr FEnvironment;
  IVariableNameSpacePtr FApplicationVariables;
  bool FOwnEnvironment;
  std::string FFileName;
  std::string FTmpFile;
  bool FUseLogFile;
  bool FProjectIsReadOnly;
  bool FLogIsReadOnly;
  bool FUseTemporaryLogFile;
  bool FProjectLoaded;
  std::vector<std::string> FRemovedActions;
  std::vector<std::string> FWarnings;
};

} // namespace Kavlo
