/*
 * Holds one open project together with its log, message channels and chain of variable namespaces,
 * and takes it through load, save, new and close. Loading reads the project, drops custom actions
 * without a definition, links the instance either on its own or to a calling instance, then opens
 * the log and reads the side files. Linking comes after the project is set, because channels and
 * namespaces are tied to it, and before the log is opened. The log exports share one routine that
 * finds the latest build and, for HTML, goes through an intermediate XML file.
 */
#include "Core/Application/Kavlo.Core.Application.h"

#include "Core/Application/Kavlo.Core.Application.LoadGuard.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Logging/Kavlo.Core.Logging.Owner.h"
#include "Core/Logging/Kavlo.Core.Logging.Transformer.h"
#include "Core/Logging/Kavlo.Core.Logging.Utils.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Project/Kavlo.Core.Project.DebuggingInfo.h"
#include "Core/Project/Kavlo.Core.Project.Reader.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Project/Kavlo.Core.Project.Writer.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Core/Rtl/Kavlo.Core.Rtl.IniFiles.h"
#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.FileInfo.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Core/Variables/Kavlo.Core.Variables.AntiRecursion.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaceManager.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.TemporaryFiles.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <cstring>

#include <sys/file.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <exception>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace Kavlo {

namespace {

// What one look at a path tells: whether it is a regular file, and whether
// that file has no write permission at all, as a read-only file is on other
// systems.
struct TFileState
{
  bool Exists = false;
  bool ReadOnly = false;
};

// An empty name, a failed stat and anything but a regular file all give false for both fields, so
// ReadOnly means something only when Exists is true.
TFileState StatFile(const std::string& fileName)
{
  struct stat info
  {};
  if (fileName.empty() || ::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  // Looks at the mode bits alone: 0444 counts as read-only, while 0644 does not, even for a user
  // who is not the owner and could not write the file.
  return {true, (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0};
}

// Why no file can be read at the path: nothing is there, or something that
// is no file.
std::string MissingFileReason(const std::string& fileName)
{
  // LoadProject calls this after StatFile has found no regular file, so whatever is left after the
  // missing path and the folder must be a special file.
  struct stat info
  {};
  if (fileName.empty() || ::stat(fileName.c_str(), &info) != 0)
    return "does not exist!";
  if (S_ISDIR(info.st_mode))
    return "is a folder, not a project file";
  return "is not a regular file (a device, a pipe or a socket), not a project file";
}

// A folder or a device at the path counts as not existing here.
bool FileExists(const std::string& fileName)
{
  return StatFile(fileName).Exists;
}

std::string ErrnoText()
{
  // Reads errno as it stands, so it must be called before another system call can change it.
  return std::strerror(errno);
}

// Takes the file mutex of a path for the life of the object.
class TFileMutexHold
{
public:
  explicit TFileMutexHold(const std::string& fileName)
  {
    // Acquire gives false when the mutex was not obtained in time. The throw leaves the
    // constructor, so no holder exists that does not have the mutex.
    if (!FMutex.Acquire(fileName))
      throw Exception("Timed out waiting for the lock of " + fileName);
  }

private:
  TFileMutex FMutex;
};

// Restores a flag when the scope ends.
class TFlagGuard
{
public:
  explicit TFlagGuard(bool& flag) : FFlag(flag) { FFlag = true; }
  // Writes false rather than the value found at the start, so the guard fits a flag that was false
  // before. SaveProject tests the flag first for that reason.
  ~TFlagGuard() { FFlag = false; }
  // A copy would clear the flag when the first of the two objects goes, while the guarded work may
  // still be running.
  TFlagGuard(const TFlagGuard&) = delete;
  TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
  bool& FFlag;
};

// Deletes the file named by the string, when it names one, as the scope
// ends: the name may be filled in after the guard was made.
class TFileRemover
{
public:
  // Keeps a reference, not a copy. The string must therefore be declared before the guard and
  // outlive it, and must not be a temporary.
  explicit TFileRemover(const std::string& fileName) : FFileName(fileName) {}
  ~TFileRemover()
  {
    // The name is still empty when the work failed before a file was named, and then there is
    // nothing to delete.
    if (!FFileName.empty())
      Platform::RemoveTemporary(FFileName);
  }
  TFileRemover(const TFileRemover&) = delete;
  TFileRemover& operator=(const TFileRemover&) = delete;

private:
  const std::string& FFileName;
};

} // namespace

IZBApplicationInstancePtr NewApplicationInstance(bool useLogFile)
{
  return std::make_shared<TZBApplication>(useLogFile);
}

void TZBApplication::RegisterTypes()
{
  // Instances made through the container start without a log; a caller that wants one uses
  // NewApplicationInstance with true.
  TCoreIoCRegister::RegisterType<IZBApplicationInstance>([] { return NewApplicationInstance(false); }, false);
}

// Channels and namespaces are not made here but by SetParentApplication, which LoadProject and
// NewProject call. Until then, setting an application variable has no effect.
TZBApplication::TZBApplication(bool useLogFile) : FUseLogFile(useLogFile), FInstanceID(TSystemUtils::NewGUIDString()) {}

TZBApplication::~TZBApplication()
{
  try {
    // Closing first lets the log be closed and a temporary log be deleted while the members they
    // need are still there.
    CloseProject();
  } catch (...) {
    // Nothing may leave a destructor.
  }
  FLogReceiver = nullptr;
  FLogFile = nullptr;
  // CloseProject sets this to null at its end, so it is still set here only when CloseProject
  // threw on the way.
  if (FApplicationVariables)
    FApplicationVariables->SetMessageChannel(nullptr);
  FActionMessageChannel = nullptr;
  FVariableMessageChannel = nullptr;
}

IZBApplicationInstancePtr TZBApplication::Self()
{
  // Needs an instance that a shared pointer already owns, as NewApplicationInstance provides, so
  // it cannot be used in the constructor.
  return std::dynamic_pointer_cast<IZBApplicationInstance>(shared_from_this());
}

// --- plain state -----------------------------------------------------------

bool TZBApplication::GetModified()
{
  return FProject && FProject->GetModified();
}

void TZBApplication::SetModified(bool value)
{
  // Reading the flag without a project gives false, but setting it is an error, since there is
  // nothing to mark.
  if (!FProject)
    throw Exception("No project is open");
  FProject->SetModified(value);
}

IZBProjectPtr TZBApplication::GetProject()
{
  return FProject;
}

IZBInstanceLogPtr TZBApplication::GetLogFile()
{
  return FLogFile;
}

IZBLogReceiverPtr TZBApplication::GetLogReceiver()
{
  return FLogReceiver;
}

void TZBApplication::SetLogReceiver(const IZBLogReceiverPtr& value)
{
  FLogReceiver = value;
}

IZBBuildHistoryCollectionPtr TZBApplication::GetBuildHistoryCollection()
{
  // Null for an included instance even if it has a log, and null when no log is kept.
  return FLogFile && !GetParent() ? FLogFile->GetBuildHistory() : nullptr;
}

std::string TZBApplication::GetProjectFileName()
{
  return FFileName;
}

void TZBApplication::SetProjectFileName(const std::string& value)
{
  FFileName = value;
}

Platform::TStringList& TZBApplication::GetWatchList()
{
  return FWatchList;
}

void TZBApplication::SetWatchList(const Platform::TStringList& value)
{
  FWatchList.Clear();
  for (int i = 0; i < value.Count(); ++i)
    FWatchList.Add(value.Strings(i));
}

void TZBApplication::LoadWatchList()
{
  // Without a project the list stays as it is; it is not emptied.
  if (FProject)
    FProject->ProjectInfoGetWatchesList(FWatchList);
}

void TZBApplication::SaveWatchList()
{
  if (FProject)
    FProject->ProjectInfoSetWatchesList(FWatchList);
}

TProjectFileVersion TZBApplication::GetProjectFileVersion()
{
  // Goes by the extension alone and ignores its case, so "Build.QVP3" gives qv3. The file is not
  // opened; an unknown extension or an empty name gives qv5.
  const std::string extension = Platform::Utf8LowerCase(Platform::ExtractFileExt(FFileName));
  if (extension == ".qvp" || extension == ".qvz")
    return TProjectFileVersion::qv1;
  if (extension == ".qvp2" || extension == ".qvz2")
    return TProjectFileVersion::qv2;
  if (extension == ".qvp3" || extension == ".qvz3")
    return TProjectFileVersion::qv3;
  if (extension == ".qvp4" || extension == ".qvz4")
    return TProjectFileVersion::qv4;
  return TProjectFileVersion::qv5;
}

std::shared_ptr<IMessageChannel> TZBApplication::GetActionMessageChannel()
{
  return FActionMessageChannel;
}

std::shared_ptr<IMessageChannel> TZBApplication::GetVariableMessageChannel()
{
  return FVariableMessageChannel;
}

void TZBApplication::SetActionMessageChannel(const std::shared_ptr<IMessageChannel>& value)
{
  FActionMessageChannel = value;
}

void TZBApplication::SetVariableMessageChannel(const std::shared_ptr<IMessageChannel>& value)
{
  FVariableMessageChannel = value;
}

IVariableNameSpacePtr TZBApplication::GetVariableNameSpace()
{
  // The project's namespace has the application's as its parent, and that has the environment's,
  // so a lookup can start at the project. Without a project it starts at the application
  // variables, which may be null.
  return FProject ? FProject->GetVariables() : FApplicationVariables;
}

bool TZBApplication::GetIsConsole()
{
  // One terminal is enough: with the output sent to a file but the input still at a terminal this
  // is true, and with both redirected it is false.
  return ::isatty(STDIN_FILENO) || ::isatty(STDOUT_FILENO);
}

bool TZBApplication::GetIsInteractive()
{
  return FIsInteractive;
}

void TZBApplication::SetIsInteractive(bool value)
{
  FIsInteractive = value;
}

bool TZBApplication::GetProjectIsReadOnly()
{
  return FProjectIsReadOnly;
}

bool TZBApplication::GetLogIsReadOnly()
{
  return FLogIsReadOnly;
}

bool TZBApplication::GetDisableSaveLogtoArchive()
{
  return FDisableSaveLogtoArchive;
}

void TZBApplication::SetDisableSaveLogtoArchive(bool value)
{
  // Read by OpenLog, so a change counts from the next load on; a log that is already open is not
  // closed.
  FDisableSaveLogtoArchive = value;
}

TZBAPDefnNotFoundProc TZBApplication::GetZBAPDefnNotFoundProc()
{
  return FZBAPDefnNotFoundProc;
}

void TZBApplication::SetZBAPDefnNotFoundProc(const TZBAPDefnNotFoundProc& Value)
{
  // With an empty function, a missing definition is recorded as a warning instead of being passed
  // to the caller.
  FZBAPDefnNotFoundProc = Value;
}

int TZBApplication::GetRefCount()
{
  return static_cast<int>(TWeakReferencedObject::GetRefCount());
}

bool TZBApplication::GetProjectLoaded()
{
  return FProjectLoaded;
}

std::string TZBApplication::GetEntryActionListID()
{
  return FEntryActionListID;
}

void TZBApplication::SetEntryActionListID(const std::string& value)
{
  FEntryActionListID = value;
}

IZBApplicationInstancePtr TZBApplication::GetParent()
{
  // The parent is held weakly, so this gives null both for a stand-alone instance and when the
  // parent has gone.
  return FParentAppInstance.lock();
}

std::vector<std::string> TZBApplication::GetWarnings()
{
  // A copy of the messages of the latest load or save, since both clear the list when they run.
  return FWarnings;
}

// --- variables --------------------------------------------------------------

void TZBApplication::SetApplicationVariable(const std::string& name, const Platform::Variant& value)
{
  if (!FApplicationVariables)
    return;
  // A name that has no variable is passed over in silence, as is a call before the namespaces
  // exist.
  if (const IVariablePtr variable = FApplicationVariables->GetVariable(name))
    variable->SetAsVariant(value);
}

void TZBApplication::SetApplicationVariableDefaultValue(const std::string& name, const std::string& value)
{
  IVariablePtr variable;
  if (FApplicationVariables && FApplicationVariables->TryResolveVariable(name, variable))
    variable->SetDefaultValue(value);
}

std::string TZBApplication::GetVariableDefaultValue(const std::string& name)
{
  IVariablePtr variable;
  if (FApplicationVariables && FApplicationVariables->TryResolveVariable(name, variable))
    return variable->GetDefaultValue();
  // An unknown name and a default that is empty look the same to the caller.
  return {};
}

void TZBApplication::SetProjectApplicationVars(const std::string& fileName)
{
  const std::string folder = Platform::ExcludeTrailingPathDelimiter(Platform::ExtractFilePath(fileName));
  const std::string name = Platform::ExtractFileName(fileName);
  const std::string extension = Platform::ExtractFileExt(fileName);
  // For "/work/app.qvp5" the folder is "/work", the name "app.qvp5", the extension ".qvp5" and the
  // base "app". A name without an extension is its own base.
  std::string base = name;
  if (const auto at = base.find(extension); !extension.empty() && at != std::string::npos)
    base.erase(at, extension.size());
  // The table holds pointers to the strings above and to the argument, which stay alive until the
  // loop has finished.
  const std::array<std::pair<const char*, const std::string*>, 10> values{{
    {"PROJECTDIR", &folder},
    {"QVPROJECT", &fileName},
    {"PROJECTFILENAME", &name},
    {"PROJECTFILE", &base},
    {"PROJECTEXT", &extension},
    {"QVPROJECTDIR", &folder},
    {"QVPROJECT", &fileName},
    {"QVPROJECTFILENAME", &name},
    {"QVPROJECTFILE", &base},
    {"QVPROJECTEXT", &extension},
  }};
  for (const auto& [variable, value] : values) {
    // The default is set along with the value, so that a reset to defaults still finds the paths
    // of the current project.
    SetApplicationVariableDefaultValue(variable, *value);
    SetApplicationVariable(variable, Platform::Variant(*value));
  }
}

void TZBApplication::SetupVariableNameSpaces(const IVariableNameSpacePtr& variableNameSpace)
{
  // Dropped first, so that a failure further down does not leave the instance on the namespaces of
  // its former parent or project.
  FApplicationVariables = nullptr;
  FEnvironmentVariables = nullptr;
  const IGlobalVariableNameSpaceManagerPtr manager = TCoreGlobalVariableNamespaceManager::Service();
  // CloseProject reads this to decide whether it may take the channel off the environment
  // namespace.
  FOwnEnvironment = !variableNameSpace;
  if (variableNameSpace) {
    // The caller's own namespace: it keeps its channel.
    FEnvironmentVariables = variableNameSpace->ResolveNamespace(TVariableScope::vtEnvironment);
  } else {
    // A clone, so that what a build does to its environment variables stays in this instance and
    // out of the global namespace.
    FEnvironmentVariables = manager->GetEnvironmentVariableNamespace()->ThreadSafeClone();
    FEnvironmentVariables->SetMessageChannel(FVariableMessageChannel);
  }
  // Cloned in both cases: even an instance that shares its caller's environment has application
  // variables of its own, which is what lets PROJECTDIR differ between the two.
  FApplicationVariables = manager->GetSystemVariableNamespace()->ThreadSafeClone();
  // Linking takes the parent's channel: the instance's own comes after it,
  // so an included project's records keep its chain of project IDs.
  FApplicationVariables->SetParentNamespace(FEnvironmentVariables);
  FApplicationVariables->SetMessageChannel(FVariableMessageChannel);
  // Completes the chain from project to application to environment. In a load and in NewProject
  // the project is already set at this point, which is why both assign it before they call
  // SetParentApplication.
  if (FProject) {
    const IVariableNameSpacePtr projectVariables = FProject->GetVariables();
    projectVariables->SetParentNamespace(FApplicationVariables);
    projectVariables->SetMessageChannel(FApplicationVariables->GetMessageChannel());
    projectVariables->SetProject(FProject);
    SetProjectApplicationVars(FProject->GetFileName());
  }
}

TVariableExpanderFunc TZBApplication::ExpandExpressionFunc()
{
  // The expander is bound to the project of this moment, which may be null; fetch it again after a
  // load or a close.
  return TExpressionExpander::ExpanderFor(FProject);
}

std::string TZBApplication::ExpandExpression(const std::string& value, const IVariableNameSpacePtr& variableNamespace,
                                             bool raiseExceptions)
{
  // Expands against the namespace the caller passes, whereas the shorter overload uses the one of
  // this instance.
  return TExpressionExpander::ExpandExpressionDefault(FProject, variableNamespace, value, raiseExceptions);
}

std::string TZBApplication::ExpandExpression(const std::string& value, bool raiseExceptions)
{
  return TExpressionExpander::ExpandExpression(FProject, GetVariableNameSpace(), value, raiseExceptions);
}

void TZBApplication::ReloadSystemVariables()
{
  if (FApplicationVariables)
    TCoreGlobalVariableNamespaceManager::Service()->ReloadSystemVariables(FApplicationVariables);
}

void TZBApplication::ResetVariables()
{
  const IVariableNameSpacePtr target = GetVariableNameSpace();
  if (!target)
    return;
  // Done before the reset, so that variables from the last run are gone and are not reset along
  // with the project's own.
  if (FProject)
    DropRunDefinedVariables();
  target->ResetVariables(ExpandExpressionFunc(), TVariableAntiRecursion::Create(), false, {}, false);
  if (FProject) {
    // The order matters: persistent values are loaded over the defaults just restored. Loaded
    // before the reset, they would be lost to it.
    FProject->ProjectInfoLoadPersistentVariables(target);
    FProject->ResetProjectObjects();
    FProject->ResetLocalVariables();
  }
}

// What a run defined belongs to that run: the project's defaults do not
// hold it, and the next run defines it again.
void TZBApplication::DropRunDefinedVariables()
{
  const IVariableNameSpacePtr defined = FProject->GetRuntimeDefinedVariables();
  const IVariableNameSpacePtr variables = FProject->GetVariables();
  // The names are taken from the runtime record while it is still filled, so the record is cleared
  // after the loop. The caller must have checked that a project is open.
  for (const IVariablePtr& record : defined->Variables())
    variables->RemoveVariable(record->GetName());
  defined->Clear();
}

void TZBApplication::ResetNonProxyVariables()
{
  const IVariableNameSpacePtr target = GetVariableNameSpace();
  if (!target)
    return;
  // Unlike ResetVariables, this leaves in place the variables a run defined and does not reset the
  // local variables.
  target->ResetNonProxyVariables(ExpandExpressionFunc(), TVariableAntiRecursion::Create(), true,
                                 TVariableScopes{TVariableScope::vtEnvironment}, false);
  if (FProject) {
    FProject->ProjectInfoLoadPersistentVariables(target);
    FProject->ResetProjectObjects();
  }
}

// --- stand-alone and included ----------------------------------------------

void TZBApplication::SetParentApplication(const IZBApplicationInstancePtr& parent, bool hookNamespace)
{
  // Stored as a weak reference, so an included instance does not keep its caller alive.
  FParentAppInstance = parent;
  if (!parent)
    MakeStandAlone();
  else
    MakeIncluded(parent, parent->GetVariableNameSpace(), hookNamespace);
}

void TZBApplication::MakeStandAlone(bool useLogFile)
{
  FUseLogFile = useLogFile;
  // Channels this instance already owns are kept, so whoever listens to them still does after
  // NewProject. After MakeIncluded the flags are false, and new channels replace the borrowed
  // ones.
  if (!FOwnActionMessageChannel) {
    FActionMessageChannel = TMessageChannelFactory::CreateChannel();
    FActionMessageChannel->SetEnabled(true);
    FOwnActionMessageChannel = true;
  }
  if (!FOwnVariableMessageChannel) {
    FOwnVariableMessageChannel = true;
    FVariableMessageChannel = TMessageChannelFactory::CreateChannel();
    FVariableMessageChannel->SetEnabled(true);
  }
  // A channel kept from an earlier project still carries that project's ID, so the owner is set
  // again on each call.
  if (FProject)
    FVariableMessageChannel->SetOwnerID(FProject->GetProjectID());
  // Comes after the channels, because the namespaces are given FVariableMessageChannel here.
  SetupVariableNameSpaces(nullptr);
  // The log before is dropped (its receiver with it) before a new one listens.
  FLogReceiver = nullptr;
  FLogFile = nullptr;
  if (FUseLogFile)
    if (const IZBInstanceLogServicesPtr services = GetInstanceLogServices())
      FLogFile = services->NewLog(Self());
  if (FLogFile)
    FLogReceiver = FLogFile->GetReceiver();
}

void TZBApplication::MakeIncluded(const IZBApplicationInstancePtr& parent,
                                  const IVariableNameSpacePtr& variableNameSpace, bool hookNamespace)
{
  // The included instance writes into its caller's log. No log of its own is made here, so
  // GetLogFile stays null for an instance that never stood alone.
  FLogReceiver = parent->GetLogReceiver();
  // Marks both channels as borrowed, so that a later MakeStandAlone makes its own and does not go
  // on using the parent's.
  FOwnActionMessageChannel = false;
  FOwnVariableMessageChannel = false;
  FActionMessageChannel = parent->GetActionMessageChannel();
  const std::shared_ptr<IMessageChannel> parentChannel = parent->GetVariableMessageChannel();
  const IZBInstanceLogServicesPtr services = GetInstanceLogServices();
  // The proxy is made with this project's ID, so the project must be set by now. Without services
  // or a parent channel, the parent's channel is used as it is, null included.
  FVariableMessageChannel = services && parentChannel
    ? services->NewChannelProxy(parentChannel, FProject ? FProject->GetProjectID() : std::string(), hookNamespace)
    : parentChannel;
  // With the hook, the caller's environment namespace is shared, and changes the included project
  // makes to it reach the caller. Without it, the instance gets a clone.
  SetupVariableNameSpaces(hookNamespace ? variableNameSpace : nullptr);
  // Must follow SetupVariableNameSpaces, which has just put fresh application variables in place.
  // It runs with or without the hook.
  TakeCallersRunFlags(variableNameSpace);
}

void TZBApplication::TakeCallersRunFlags(const IVariableNameSpacePtr& callers)
{
  // An included project runs as its caller runs: a default or a reset
  // reads what the calling project reads.
  if (!callers)
    return;
  for (const char* name : {"ISCONSOLE", "ISAUTORUN", "ISINTERACTIVE"}) {
    IVariablePtr flag;
    // A flag the caller does not have keeps the value this instance got from the system variables.
    if (!callers->TryResolveVariable(name, flag))
      continue;
    SetApplicationVariableDefaultValue(name, flag->GetDefaultValue());
    SetApplicationVariable(name, flag->GetAsVariant());
  }
}

// --- custom actions ---------------------------------------------------------

void TZBApplication::CheckForCustomActionsMissingDefn(const IZBActionPtr& action)
{
  // The index moves on only when the child stays. If the second of three children is removed, the
  // third slides to index 1 and is looked at next; a plain count would skip it.
  for (int i = 0; i < action->GetChildActionCount();) {
    const IZBActionPtr child = action->GetChildAction(i);
    try {
      // Children are checked before their parent, so the warnings for nested actions come before
      // the one for the action that holds them.
      CheckForCustomActionsMissingDefn(child);
      ++i;
    } catch (const EDefinitionNotFound&) {
      action->RemoveChildAction(child);
    }
  }
  // A custom action with an empty type ID is taken as one whose definition was not found; other
  // actions end the check here.
  if (!Supports<IZBCustomUserAction>(action) || !action->GetActionTypeID().empty())
    return;
  const std::string name = action->InternalGetActionName();
  // The callback replaces the warning. It may also ask for the load to be stopped.
  if (FZBAPDefnNotFoundProc) {
    bool raiseException = false;
    FZBAPDefnNotFoundProc(name, raiseException);
    // Thrown as a plain Exception, so the handlers for EDefinitionNotFound in the calls above do
    // not catch it. It ends the whole load instead of removing one action.
    if (raiseException)
      throw Exception("ZBAP Definition not found for action: " + name);
  } else {
    FWarnings.push_back("Definition not found for : " + name + " - the action was removed from the project");
  }
  // Remembered for SaveProject, which warns that these actions are missing from the file it
  // writes.
  FRemovedActions.push_back(name);
  // Tells the loop one level up to remove this action. A root action has no such loop, so from
  // there the exception leaves the check altogether.
  throw EDefinitionNotFound("Definition not found for : " + name);
}

// --- load, save, new, close ------------------------------------------------

bool TZBApplication::LoadProject(const std::string& AFilename, TProjectLogMode ALoadLog,
                                 const IZBApplicationInstancePtr& parent, bool hookNamespace,
                                 const TDBProgressCallback& dbProgressCallback)
{
  // The project goes by its absolute name, so that PROJECTDIR and every
  // path made from it (the log, the side files, what the project names)
  // stay the same wherever the host's current folder goes later: the name
  // of the file the system opens for AFilename.
  const std::string fileName = Platform::ExpandFileNameAsOpened(AFilename);
  const TFileState projectFile = StatFile(fileName);
  if (!projectFile.Exists)
    throw Exception("File : " + AFilename + " - " + MissingFileReason(fileName));

  // Set up before the first member is changed. Commit is reached only when all the steps below
  // have ended without a throw.
  TLoadGuard guard(*this);
  FRemovedActions.clear();
  FWarnings.clear();
  FProjectIsReadOnly = projectFile.ReadOnly;
  FUseTemporaryLogFile = ALoadLog == TProjectLogMode::UseTemp;
  TProjectFileVersion version = cCurrentProjectFileVersion;
  try {
    const IProjectReaderPtr reader = TProjectReaderFactory::CreateReader(fileName);
    IZBProjectPtr project;
    {
      // Held while the project file is read and released at the end of the block; LoadSideFiles
      // takes the mutex of the same path again later.
      const TFileMutexHold hold(fileName);
      project = reader->LoadFromFile(fileName);
    }
    if (!project)
      throw Exception("The file holds no project: " + fileName);
    for (const std::string& warning : reader->GetWarnings())
      FWarnings.push_back(fileName + ", " + warning);
    version = reader->GetProjectVersion();
    const auto lists = project->GetActionLists();
    for (int i = 0; lists && i < lists->GetCount(); ++i)
      if (const IZBActionPtr root = lists->GetListByIndex(i)->GetRootAction())
        CheckForCustomActionsMissingDefn(root);
    // Comes after the removal of actions, so the reader's answer decides and the removals do not
    // mark the project as modified.
    project->SetModified(reader->GetIsModified());
    project->SetFileName(fileName);
    project->ProjectDebuggingInfo()->SetProjectFilename(project->GetFileName());
    FProject = project;
    FFileName = fileName;
    // The previous temporary log stays until the load has succeeded.
    FTmpFile.clear();
    // Project and file name are in place by now, as the namespaces, the channel owner and the
    // project variables are derived from them.
    SetParentApplication(parent, hookNamespace);
    FProjectLoaded = true;
  } catch (const EZBProjectLoadException&) {
    throw;
  } catch (const std::exception& error) {
    throw EZBProjectLoadException(error.what());
  }
  // Stands outside the try block, so that EZBLogUnusable and EZBLogInUse reach the caller as they
  // are and not as a failed project load.
  OpenLog(version, ALoadLog, dbProgressCallback);
  SetProjectApplicationVars(fileName);
  // A project of an older version asks for its project information to be upgraded as well.
  LoadSideFiles(version < cCurrentProjectFileVersion);
  // Needs the collapsed nodes and breakpoints that the line before has just read.
  LoadActionSideStates();
  guard.Commit();
  return true;
}

void TZBApplication::OpenLog(TProjectFileVersion version, TProjectLogMode logMode,
                             const TDBProgressCallback& progressCallback)
{
  // What runs that were killed left behind goes at the next start.
  RemoveStaleTemporaryLogs(TPathUtils::GetTemporaryPath());
  if (FDisableSaveLogtoArchive || logMode == TProjectLogMode::DontLoad) {
    // Also keeps later steps from opening a log, as they test the same flag.
    FUseLogFile = false;
    return;
  }
  if (!FUseLogFile || !FLogFile)
    return;
  // A project of another version gets a temporary log, so the log beside it is neither opened nor
  // changed. SaveProject can later turn the temporary log into a lasting one.
  if (version != cCurrentProjectFileVersion || logMode == TProjectLogMode::UseTemp) {
    OpenNewTemporaryLogFile();
    return;
  }
  // The name is a path, never an expression: a project named "%X%" keeps it.
  const std::string name = GetInstanceLogServices()->SanitiseLogFileName(GetLogFileName(version, logMode));
  std::string message;
  // Checked before the log is opened, so that a file that is read-only or locked gives a clear
  // message.
  if (!PreCheckProjectLogfile(name, message))
    throw EZBLogUnusable(message);
  // Two project files whose names map to one log never share it.
  if (const std::string other = OtherProjectOfLog(name, FFileName); !other.empty())
    throw EZBLogUnusable("The log file " + name + " holds the runs of another project, " + other +
                         "; rename one of the two project files");
  OpenLogFile(name, progressCallback);
}

void TZBApplication::LoadSideFiles(bool attemptToUpgrade)
{
  // One hold covers both side files. The path is that of the project file, the same one
  // LoadProject locks for reading, and FProject must be set.
  const TFileMutexHold hold(FFileName);
  // A failure here does reach the caller, unlike one of the debugging information.
  FProject->LoadProjectInfo(attemptToUpgrade);
  try {
    FProject->ProjectDebuggingInfo()->Load();
  } catch (...) {
    // A broken breakpoint file loses its breakpoints, not the project.
  }
}

bool TZBApplication::SaveProject(const std::string& AFilename, bool AttachToNewProject)
{
  // A save that starts while another is still running, for instance from a callback, is turned
  // away with false and does nothing.
  if (FSaving)
    return false;
  const TFlagGuard saving(FSaving);
  if (!FProject)
    throw Exception("No project is open");
  // Saved under a new name, the project goes by its absolute name as after
  // a load: the file the system opens for AFilename, which a load of the
  // same name reads back.
  const std::string fileName = Platform::ExpandFileNameAsOpened(AFilename);
  const IProjectWriterPtr writer = TProjectWriterFactory::CreateWriter(fileName);
  // Stops before any side file is touched or the instance takes the new name, so a refused write
  // leaves its state as it was.
  if (!writer->WriteToFile(FProject, fileName, GetDefaultFileEncoding()))
    return false;
  FProjectIsReadOnly = false;
  FWarnings.clear();
  if (!FRemovedActions.empty()) {
    std::string names;
    for (const std::string& name : FRemovedActions)
      names += (names.empty() ? "" : ", ") + name;
    FWarnings.push_back("The custom actions without a loaded definition are not saved: " + names);
  }
  // Puts the values into the project information in memory; SaveProjectInfo below writes them to
  // disk.
  FProject->ProjectInfoSavePersistentVariables(FProject->GetVariables());
  if (AttachToNewProject) {
    // The log moves when the name changes beyond its extension, or when a temporary log is in use
    // that the caller did not ask for. Saving app.qvp4 as app.qvp5 is the second case: the base is
    // the same, but the older version was given a temporary log, which now becomes app.log5.
    const bool moveLog =
      !TFileInfo::IsFileSameExceptExt(fileName, FFileName) || (!FTmpFile.empty() && !FUseTemporaryLogFile);
    // Without an open log there is nothing to move.
    if (moveLog && FLogFile && FLogFile->GetIsOpen()) {
      const std::string log = GetInstanceLogServices()->SanitiseLogFileName(Platform::ChangeFileExt(fileName, ".log5"));
      // The order is fixed: the contents are saved under the lasting name, then the temporary file
      // is closed and deleted, and then the log is opened again from its new place.
      FLogFile->SaveAs(log, true);
      DeleteTemporaryLogFile();
      if (!FLogFile->Open(log, false, nullptr))
        throw Exception("Unable to read log file: " + FLogFile->GetErrorMessage());
    }
    FFileName = fileName;
    const std::string folder = Platform::ExcludeTrailingPathDelimiter(Platform::ExtractFilePath(fileName));
    const std::string extension = Platform::ExtractFileExt(fileName);
    SetApplicationVariable("PROJECTDIR", Platform::Variant(folder));
    SetApplicationVariableDefaultValue("PROJECTDIR", folder);
    SetApplicationVariable("QVPROJECT", Platform::Variant(fileName));
    SetApplicationVariableDefaultValue("QVPROJECT", fileName);
    SetApplicationVariableDefaultValue("PROJECTEXT", extension);
    SetApplicationVariable("PROJECTEXT", Platform::Variant(extension));
    // SaveProjectInfo and SaveProjectDebuggingInfo take their path from the project, so the new
    // name must be set before they run.
    FProject->SetFileName(fileName);
  }
  // This and the next call gather the state from the actions into the project, which the two saves
  // below then write out.
  SaveCollapsedNodeStates();
  SaveBreakpoints();
  // A project information file that cannot be saved whole still leaves the
  // breakpoints saved; its failure is raised after them.
  std::exception_ptr infoFailure;
  try {
    SaveProjectInfo();
  } catch (const Exception&) {
    // SaveProjectInfo turns a failed write into Exception, which is the type caught here; the
    // original is kept to be thrown again.
    infoFailure = std::current_exception();
  }
  SaveProjectDebuggingInfo();
  if (infoFailure)
    std::rethrow_exception(infoFailure);
  return true;
}

void TZBApplication::NewProject()
{
  FProjectLoaded = false;
  // The old project and log are held here, because the members are about to be replaced and both
  // still need to be detached.
  const IZBProjectPtr previous = FProject;
  const IZBInstanceLogPtr previousLog = FLogFile;
  FProject = TCoreIoC::Resolve<IZBProject>();
  // Someone else may still hold the old project, so its variables are unlinked from this
  // instance's namespaces.
  if (previous)
    previous->GetVariables()->SetParentNamespace(nullptr);
  // Links the new project and, where a log is wanted, makes a new log object. It runs before the
  // names are cleared, since it fills the project variables itself.
  SetParentApplication(nullptr, false);
  FFileName.clear();
  FProject->SetFileName("");
  // An unsaved project has no path, so these variables are emptied of what the former project left
  // in them.
  for (const char* name : {"QVPROJECT", "PROJECTDIR", "PROJECTEXT"})
    SetApplicationVariable(name, Platform::Variant(std::string()));
  FProjectIsReadOnly = false;
  FLogIsReadOnly = false;
  FWatchList.Clear();
  FRemovedActions.clear();
  // The old log is closed before its temporary file is deleted below, because
  // DeleteTemporaryLogFile would close only the log now in FLogFile. The comparison protects a log
  // that was not replaced.
  if (previousLog && previousLog != FLogFile)
    previousLog->Close();
  DeleteTemporaryLogFile();
  if (FUseLogFile && FLogFile)
    OpenNewTemporaryLogFile();
  // Last, so that nothing done above leaves a project that is still empty marked as modified.
  FProject->SetModified(false);
}

void TZBApplication::CloseProject()
{
  FFileName.clear();
  // Closed whether the log is temporary or lasting, and before the deletion that follows.
  if (FLogFile && FLogFile->GetIsOpen())
    FLogFile->Close();
  DeleteTemporaryLogFile();
  if (FProject) {
    // A project that someone still holds must not go on resolving names through the namespaces
    // released below.
    FProject->GetVariables()->SetParentNamespace(nullptr);
    FProject = nullptr;
    FProjectLoaded = false;
  }
  // A caller's own Environment namespace keeps its channel.
  if (FEnvironmentVariables && FOwnEnvironment)
    FEnvironmentVariables->SetMessageChannel(nullptr);
  FEnvironmentVariables = nullptr;
  if (FApplicationVariables) {
    // The channel and the parent are taken off before the pointer is dropped, since others may
    // still hold this namespace.
    FApplicationVariables->SetMessageChannel(nullptr);
    FApplicationVariables->SetParentNamespace(nullptr);
    FApplicationVariables = nullptr;
  }
  FRemovedActions.clear();
}

// --- log file ---------------------------------------------------------------

std::string TZBApplication::GetLogFileName(TProjectFileVersion version, TProjectLogMode logMode)
{
  const IZBInstanceLogServicesPtr services = GetInstanceLogServices();
  if (FFileName.empty() || !services)
    return {};
  // The versions qv1 to qv4 share the extension ".log4"; anything else gets ".log5".
  const bool older = version >= TProjectFileVersion::qv1 && version <= TProjectFileVersion::qv4;
  const std::string extension = older ? ".log4" : ".log5";
  // A log that already exists under the older form of the name is still found. The newer form is
  // used when there is no such file.
  std::string candidate = services->SanitiseTextOld(FFileName) + extension;
  if (!FileExists(candidate))
    candidate = services->SanitiseText(FFileName) + extension;
  const std::string config = Platform::ChangeFileExt(FFileName, ".qvlcfg");
  // The folder settings are read only in UseConfig mode and only when the file beside the project
  // exists; otherwise the log stays at the candidate path.
  if (logMode != TProjectLogMode::UseConfig || !FileExists(config))
    return candidate;
  TMemIniFile ini(config);
  const std::string computer = TSystemUtils::GetComputerName();
  const std::string user = TWindowsUtils::WindowsUserID();
  static const std::string defaultName = "default";
  // Goes from the most specific entry to the most general, with the computer as section and the
  // user as key. An entry for this computer and any user comes before one for this user on any
  // computer.
  const std::array<std::pair<std::string_view, std::string_view>, 4> lookups{{
    {computer, user},
    {computer, defaultName},
    {defaultName, user},
    {defaultName, defaultName},
  }};
  for (const auto& [section, key] : lookups) {
    std::string folder = ini.ReadString(section, key, "");
    if (folder.empty())
      continue;
    try {
      folder = ExpandExpression(folder, true);
    } catch (const std::exception&) {
      // A folder that cannot be expanded does not stop the load; the next entry is tried.
      continue;
    }
    // A missing folder is created, and one that cannot be created moves on to the next entry. With
    // the candidate "/work/app.log5" and the folder "/logs" the result is "/logs/app.log5".
    if (!folder.empty() && (TPathUtils::DirectoryExists(folder) || TPathUtils::ForceDirectories(folder)))
      return Platform::IncludeTrailingPathDelimiter(folder) + Platform::ExtractFileName(candidate);
  }
  return candidate;
}

bool TZBApplication::PreCheckProjectLogfile(const std::string& AFileName, std::string& errorMessage)
{
  errorMessage.clear();
  const TFileState logFile = StatFile(AFileName);
  // A missing log is no error, as a project that has never been run has none yet.
  if (!logFile.Exists)
    return true;
  // An open log under another name is closed here, even if one of the checks below then fails.
  if (FLogFile && FLogFile->GetIsOpen() && FLogFile->GetFileName() != AFileName)
    FLogFile->Close();
  if (logFile.ReadOnly) {
    errorMessage = "Log file is read only: " + AFileName;
    return false;
  }
  const int fd = ::open(AFileName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  // O_NOFOLLOW makes a symbolic link fail to open, and LOCK_NB makes a file locked elsewhere fail
  // at once instead of waiting. Either way errno tells the reason.
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // The text is made before the descriptor is closed, since close may change errno.
    errorMessage = "Unable to open log file " + AFileName + " : " + ErrnoText();
    if (fd >= 0)
      ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

void TZBApplication::OpenLogFile(const std::string& AFileName, const TDBProgressCallback& progressCallback)
{
  if (!FLogFile)
    throw Exception("The instance keeps no log");
  if (FLogFile->GetIsOpen())
    FLogFile->Close();
  // A temporary log of an earlier load is not needed once a lasting one is about to open.
  DeleteTemporaryLogFile();
  // A log that does not exist yet counts as writable, because StatFile gives false for it.
  FLogIsReadOnly = StatFile(AFileName).ReadOnly;
  if (!FLogFile->Open(AFileName, FLogIsReadOnly, progressCallback)) {
    const std::string message = "Unable to read log file: " + FLogFile->GetErrorMessage();
    // The test looks at the log's own message, before the prefix is added. A log in use gets a
    // type of its own, so that a caller can tell it from one that cannot be used.
    if (FLogFile->GetErrorMessage().starts_with(LogInUseMessage))
      throw EZBLogInUse(message);
    throw EZBLogUnusable(message);
  }
}

void TZBApplication::OpenNewTemporaryLogFile()
{
  if (!FLogFile)
    throw Exception("The instance keeps no log");
  DeleteTemporaryLogFile();
  const IZBInstanceLogServicesPtr services = GetInstanceLogServices();
  std::string error;
  // Two attempts, each with a new name and 100 ms apart; the error of the last one goes into the
  // exception.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      // Removes the file of the first attempt if it was created but the log could not open it.
      DeleteTemporaryLogFile();
    }
    std::string guid = TSystemUtils::NewGUIDString();
    // Cuts off the first and last character, the braces around the GUID: "{1234}" has six
    // characters, so four are taken from position 1, giving "1234".
    guid = guid.substr(1, guid.size() - 2);
    const std::string name = services->SanitiseLogFileName(
      Platform::IncludeTrailingPathDelimiter(TPathUtils::GetTemporaryPath()) + "ZBTempLog-" + guid + ".log5");
    // A new file only this user reads: never one someone else put there.
    int fd = -1;
    Platform::MakeTemporary([&] {
      // O_EXCL fails if the name already exists, and mode 0600 gives access to the owner alone.
      // The descriptor goes out through the captured fd, as the callback returns the name.
      fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      return name;
    });
    if (fd < 0) {
      error = name + " : " + ErrnoText();
      Platform::RemoveTemporary(name);
      continue;
    }
    ::close(fd);
    // Its holder record and journal go with it when the process ends abruptly.
    for (const std::string& sideFile : TemporaryLogSideFiles(name))
      Platform::MakeTemporary([&] { return sideFile; });
    // Set before the log is opened, so that DeleteTemporaryLogFile can find the file if opening
    // fails.
    FTmpFile = name;
    if (FLogFile->Open(FTmpFile, false, nullptr))
      return;
    error = FLogFile->GetErrorMessage();
  }
  throw Exception("Unable to create temporary log file: " + error);
}

void TZBApplication::DeleteTemporaryLogFile()
{
  // If the file has already gone, only the name is forgotten, and an open log is not closed.
  if (!FTmpFile.empty() && FileExists(FTmpFile)) {
    if (FLogFile && FLogFile->GetIsOpen())
      FLogFile->Close();
    RemoveTemporaryLog(FTmpFile);
  }
  FTmpFile.clear();
}

std::vector<std::string> TZBApplication::TemporaryLogSideFiles(const std::string& fileName)
{
  // The first name replaces the extension and the second is appended: "/tmp/a.log5" gives
  // "/tmp/a.qv5lck" and "/tmp/a.log5-journal".
  return {Platform::ChangeFileExt(fileName, ".qv5lck"), fileName + "-journal"};
}

void TZBApplication::RemoveTemporaryLog(const std::string& fileName)
{
  // The side files are removed even if the log itself was never filled, because
  // OpenNewTemporaryLogFile registers them before it opens the log.
  Platform::RemoveTemporary(fileName);
  for (const std::string& sideFile : TemporaryLogSideFiles(fileName))
    Platform::RemoveTemporary(sideFile);
}

// --- log exports ------------------------------------------------------------

std::string TZBApplication::GetCurrentBuildID()
{
  // A missing receiver, a missing archive and an empty build history all end in the same
  // exception, so the caller never gets an empty ID from a missing build.
  const IZBLogArchivePtr archive = FLogReceiver ? FLogReceiver->GetArchive() : nullptr;
  const IZBBuildHistoryItemPtr latest = archive ? archive->GetLatestBuildHistoryItem() : nullptr;
  if (!latest)
    throw Exception("Unable to open current log.");
  return latest->GetBuildID();
}

bool TZBApplication::ExportLog(const TBuildExport& exportLog, const IStringExpandPtr& AExpander,
                               const std::string& AFileName, TExportFormat AFormat, TLogExportHTMLStyle AHTMLStyle,
                               TLogExportHtmlTheme AHTMLTheme, TZBLogExportOptions AExportOptions,
                               const Platform::TStringList* AOtherXMLParameters, const std::string& ATemplateFile,
                               const std::string& ASourceID, bool AWaitForCompletion)
{
  // The log would pick a temporary name nobody gets to see.
  if (AFileName.empty())
    throw Exception("No output file was given for the log export");
  // A copy of the pointer, so the receiver stays alive during the wait even if the member is
  // replaced meanwhile.
  const IZBLogReceiverPtr receiver = FLogReceiver;
  if (!receiver)
    throw Exception("Unable to open current log.");
  // Only a caller that posted an export request under its ID has one to
  // wait for; without an ID nothing could ever end the wait.
  if (AWaitForCompletion && !ASourceID.empty())
    receiver->WaitForExportReady(ASourceID);
  // Read after the wait, so that it names the build that is the latest once the log has caught up.
  const std::string buildID = GetCurrentBuildID();
  const IZBLogArchivePtr archive = receiver->GetArchive();
  switch (AFormat) {
  case TExportFormat::efXML:
  case TExportFormat::efText: {
    // The callback may change the name it is given, so it gets a copy and the caller's name stays
    // as it was.
    std::string output = AFileName;
    return exportLog(*archive, AFormat, buildID, output);
  }
  case TExportFormat::efHTML: {
    std::string intermediate;
    // Declared after the string it refers to. It removes the XML file when the export fails
    // halfway or throws, in which case TransformXMLLog is never reached.
    const TFileRemover remove(intermediate);
    // The empty name lets the archive choose the intermediate file and report it back. The
    // transformation runs only if this step succeeds.
    return exportLog(*archive, TExportFormat::efXML, buildID, intermediate) &&
      TransformXMLLog(AExpander, intermediate, AFileName, AFormat, AHTMLStyle, AHTMLTheme, AExportOptions,
                      AOtherXMLParameters, ATemplateFile);
  }
  }
  // Reached only for a format outside the cases above.
  return false;
}

bool TZBApplication::ExportCurrentLog(const IStringExpandPtr& AExpander, const std::string& AFileName,
                                      TExportFormat AFormat, TLogExportHTMLStyle AHTMLStyle,
                                      TLogExportHtmlTheme AHTMLTheme, TZBLogExportOptions AExportOptions,
                                      const Platform::TStringList* AOtherXMLParameters,
                                      const std::string& ATemplateFile, const std::string& ASourceID,
                                      bool AWaitForCompletion)
{
  std::string projectFile = FFileName;
  std::string title = Platform::ExtractFileName(FFileName);
  // An export from the root names the parent's project file and leaves the title empty. An
  // instance without a parent keeps its own names even with this option.
  if (AExportOptions.Contains(TZBLogExportOption::eoExportFromRoot))
    if (const IZBApplicationInstancePtr parent = GetParent()) {
      projectFile = parent->GetProjectFileName();
      title.clear();
    }
  // The lambda captures by reference, which is sound because ExportLog calls it before it returns.
  return ExportLog(
    [&](IZBLogArchive& archive, TExportFormat format, const std::string& buildID, std::string& output) {
      return archive.ExportBuildLog(format, buildID, title, projectFile, output, AExportOptions);
    },
    AExpander, AFileName, AFormat, AHTMLStyle, AHTMLTheme, AExportOptions, AOtherXMLParameters, ATemplateFile,
    ASourceID, AWaitForCompletion);
}

bool TZBApplication::ExportTargetLog(const IStringExpandPtr& AExpander, const std::string& ATargetID,
                                     const std::string& AFileName, TExportFormat AFormat,
                                     TLogExportHTMLStyle AHTMLStyle, TLogExportHtmlTheme AHTMLTheme,
                                     TZBLogExportOptions AExportOptions,
                                     const Platform::TStringList* AOtherXMLParameters, const std::string& ATemplateFile,
                                     const std::string& ASourceID)
{
  const std::string title = Platform::ExtractFileName(FFileName);
  // Passes true for the wait, so an export with a source ID waits until the log is ready for it.
  // ExportCurrentLog leaves that choice to its caller.
  return ExportLog(
    [&](IZBLogArchive& archive, TExportFormat format, const std::string& buildID, std::string& output) {
      return archive.ExportBuildLogTarget(format, buildID, title, FFileName, ATargetID, output, AExportOptions);
    },
    AExpander, AFileName, AFormat, AHTMLStyle, AHTMLTheme, AExportOptions, AOtherXMLParameters, ATemplateFile,
    ASourceID, true);
}

bool TZBApplication::ExportActionLog(const IStringExpandPtr& AExpander, const std::string& AActionID, bool ARecursive,
                                     const std::string& AFileName, TExportFormat AFormat,
                                     TLogExportHTMLStyle AHTMLStyle, TLogExportHtmlTheme AHTMLTheme,
                                     TZBLogExportOptions AExportOptions,
                                     const Platform::TStringList* AOtherXMLParameters, const std::string& ATemplateFile,
                                     const std::string& ASourceID)
{
  // Waits as ExportTargetLog does, but gives no title, since the export is about one action and,
  // if asked, the actions below it.
  return ExportLog(
    [&](IZBLogArchive& archive, TExportFormat format, const std::string& buildID, std::string& output) {
      return archive.ExportBuildLogAction(format, buildID, "", FFileName, AActionID, ARecursive, output,
                                          AExportOptions);
    },
    AExpander, AFileName, AFormat, AHTMLStyle, AHTMLTheme, AExportOptions, AOtherXMLParameters, ATemplateFile,
    ASourceID, true);
}

bool TZBApplication::TransformXMLLog(const IStringExpandPtr& AExpander, const std::string& xmlFileName,
                                     const std::string& AFileName, TExportFormat AFormat,
                                     TLogExportHTMLStyle AHTMLStyle, TLogExportHtmlTheme AHTMLTheme,
                                     TZBLogExportOptions AExportOptions,
                                     const Platform::TStringList* AOtherXMLParameters, const std::string& ATemplateFile)
{
  // The XML file is used up: it is deleted even when the transformation fails, so a caller must
  // not pass a file it wants to keep.
  const TFileRemover remove(xmlFileName);
  return CreateLogTransformer(Self())->Transform(AExpander, AFileName, xmlFileName, AFormat, AHTMLStyle, AHTMLTheme,
                                                 AExportOptions, AOtherXMLParameters, ATemplateFile);
}

// --- project objects --------------------------------------------------------

std::shared_ptr<IProjectObjectList> TZBApplication::GetObjectList(const std::string& ACategory)
{
  // A new list on each call, empty but never null, so a caller can change it without touching the
  // project's own list.
  const auto result = std::make_shared<TZBProjectObjectList>();
  if (!FProject)
    return result;
  const std::shared_ptr<IProjectObjectList> objects = FProject->GetProjectObjectList();
  for (int i = 0; objects && i < objects->Get_Count(); ++i) {
    const IProjectObjectPtr object = objects->ProjectObjects(i);
    if (object && Platform::SameName(object->Get_Category(), ACategory))
      result->AddObject(object);
  }
  return result;
}

std::shared_ptr<IProjectObject> TZBApplication::GetRegisteredObject(const std::string& Name,
                                                                    const std::string& Category)
{
  if (!FProject)
    return nullptr;
  const std::shared_ptr<IProjectObjectService> service = FProject->GetProjectObjectService();
  // Null stands for no project, no service or no such object alike.
  return service ? service->GetRegisteredObject(Name, Category) : nullptr;
}

std::shared_ptr<Platform::TXmlDocument> TZBApplication::ExportProjectAsXML(bool includeEnvirVars,
                                                                           bool includeSystemVars)
{
  if (!FProject)
    throw Exception("No project is open");
  // Changes the open project itself, not just the export: its name becomes the file name without
  // the folder.
  FProject->SetName(Platform::ExtractFileName(FFileName));
  const auto writer = std::make_shared<TKVXMLWriter>();
  // An object that cannot be serialized is skipped without an error. So is a null pointer, which
  // is why the system variables need no test below.
  const auto write = [&](const auto& object) {
    if (const ISerializablePtr serializable = std::dynamic_pointer_cast<ISerializable>(object))
      writer->WriteObject(serializable);
  };
  // The project is written as the root, so it has to come before the namespaces that are added
  // after it.
  if (!writer->WriteRootObject(std::dynamic_pointer_cast<ISerializable>(FProject)))
    throw Exception("The project could not be exported: " + writer->LastError());
  if (includeEnvirVars) {
    IVariableNameSpacePtr environment = FEnvironmentVariables;
    if (!environment && FApplicationVariables)
      environment = FApplicationVariables->ResolveNamespace("Environment");
    if (environment) {
      // Refreshes the namespace this instance works with, so the reload also affects expressions
      // expanded after the export.
      TCoreGlobalVariableNamespaceManager::Service()->ReloadEnvironmentVariables(environment);
      write(environment);
    }
  }
  if (includeSystemVars)
    write(FApplicationVariables);
  return writer->GetXMLDocument();
}

void TZBApplication::ProjectObjectCreated(const ISerializablePtr& obj)
{
  // Objects that are not projects are ignored; a project gets the file name this instance holds at
  // the moment.
  if (const auto project = std::dynamic_pointer_cast<IZBProject>(obj))
    project->SetFileName(FFileName);
}

} // namespace Kavlo
