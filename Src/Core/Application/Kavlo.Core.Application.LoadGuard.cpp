/*
 * Takes a snapshot of an application instance before a project load and settles it afterwards in
 * one of two ways. Commit releases what the load replaced; without it, the destructor calls
 * Restore, which discards what the load brought in and writes the saved values back. Both compare
 * saved objects with the instance's current ones, so that an object the load kept is not closed or
 * detached.
 */
#include "Core/Application/Kavlo.Core.Application.LoadGuard.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"

namespace Kavlo {

// Members are initialised in the header's order, so FProject must stay declared before
// FProjectParent, and FVariableChannel before its owner ID. Those two values live inside the
// project and the channel, where putting the pointers back would not restore them.
TZBApplication::TLoadGuard::TLoadGuard(TZBApplication& application)
  : FApplication(application),
    FParent(application.FParentAppInstance),
    FProject(application.FProject),
    FProjectParent(FProject ? FProject->GetVariables()->GetParentNamespace() : nullptr),
    FLogFile(application.FLogFile),
    FLogReceiver(application.FLogReceiver),
    FOwnActionChannel(application.FOwnActionMessageChannel),
    FOwnVariableChannel(application.FOwnVariableMessageChannel),
    FActionChannel(application.FActionMessageChannel),
    FVariableChannel(application.FVariableMessageChannel),
    FVariableChannelOwnerID(FVariableChannel ? FVariableChannel->GetOwnerID() : std::string()),
    FEnvironment(application.FEnvironmentVariables),
    FApplicationVariables(application.FApplicationVariables),
    FOwnEnvironment(application.FOwnEnvironment),
    FFileName(application.FFileName),
    FTmpFile(application.FTmpFile),
    FUseLogFile(application.FUseLogFile),
    FProjectIsReadOnly(application.FProjectIsReadOnly),
    FLogIsReadOnly(application.FLogIsReadOnly),
    FUseTemporaryLogFile(application.FUseTemporaryLogFile),
    FProjectLoaded(application.FProjectLoaded),
    FRemovedActions(application.FRemovedActions),
    FWarnings(application.FWarnings)
{}

TZBApplication::TLoadGuard::~TLoadGuard()
{
  if (FCommitted)
    return;
  try {
    Restore();
  } catch (...) {
    // The load's own error is the one the caller hears of.
  }
}

void TZBApplication::TLoadGuard::Commit()
{
  // Set first, so that an exception from the clean-up below does not make the destructor roll back
  // a load that succeeded.
  FCommitted = true;
  TZBApplication& app = FApplication;
  if (FProject && FProject != app.FProject)
    FProject->GetVariables()->SetParentNamespace(nullptr);
  if (FLogFile && FLogFile != app.FLogFile)
    FLogFile->Close();
  // Comes after the log is closed, as Windows can refuse to delete a file that is still open.
  if (!FTmpFile.empty() && FTmpFile != app.FTmpFile)
    RemoveTemporaryLog(FTmpFile);
}

void TZBApplication::TLoadGuard::Restore()
{
  TZBApplication& app = FApplication;
  if (app.FLogFile && app.FLogFile != FLogFile)
    app.FLogFile->Close();
  // Has to run before FTmpFile and the log flags are put back, while the instance still describes
  // the new log.
  app.DeleteTemporaryLogFile();
  app.FParentAppInstance = FParent;
  app.FProject = FProject;
  app.FLogFile = FLogFile;
  app.FLogReceiver = FLogReceiver;
  app.FOwnActionMessageChannel = FOwnActionChannel;
  app.FOwnVariableMessageChannel = FOwnVariableChannel;
  app.FActionMessageChannel = FActionChannel;
  app.FVariableMessageChannel = FVariableChannel;
  if (app.FVariableMessageChannel)
    app.FVariableMessageChannel->SetOwnerID(FVariableChannelOwnerID);
  app.FEnvironmentVariables = FEnvironment;
  app.FApplicationVariables = FApplicationVariables;
  app.FOwnEnvironment = FOwnEnvironment;
  app.FFileName = FFileName;
  app.FTmpFile = FTmpFile;
  app.FUseLogFile = FUseLogFile;
  app.FProjectIsReadOnly = FProjectIsReadOnly;
  app.FLogIsReadOnly = FLogIsReadOnly;
  app.FUseTemporaryLogFile = FUseTemporaryLogFile;
  app.FProjectLoaded = FProjectLoaded;
  app.FRemovedActions = FRemovedActions;
  app.FWarnings = FWarnings;
  // A null saved parent is written back as well, detaching a project that had none before the
  // load.
  if (FProject)
    FProject->GetVariables()->SetParentNamespace(FProjectParent);
}

} // namespace Kavlo
