#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <string>
#include <vector>

namespace Kavlo {

class IZBAction;
class ISerializable;
class IZBLogArchive;

// A custom action of a loaded project has no loaded definition.
class KAVLO_API EDefinitionNotFound : public Exception
{
public:
  using Exception::Exception;
};

// The project's log does not open (it is no log of this engine, it is
// read-only, or it holds the runs of another project file); the message
// says why. The project itself loaded.
class KAVLO_API EZBLogUnusable : public Exception
{
public:
  using Exception::Exception;
};

// The application instance: the context in which one project is open. A
// stand-alone instance owns its message channels, clones of the global
// Application and Environment namespaces and (with log services installed)
// a log; an included instance borrows its parent's action channel and log
// and posts variable changes through a proxy of the parent's channel.
// Everything runs on the caller's thread; the only lock taken is the file
// mutex of the project file, around reading the project and around reading
// its side files.
//
// A host runs a project so: NewApplicationInstance, LoadProject, then before
// each run ResetVariables (the engine never resets the project's variables
// itself; a project runner only zeroes the error counters), then the run
// through a TProjectRunner. The runs' log is read through the log archive
// (GetLogReceiver()->GetArchive() or GetBuildHistoryCollection()->
// GetLogArchive()): its GetLogItems and GetMessagesForLogItem, given a
// build's ID, give the build's rows and lines, once WaitForBuildFinish has
// returned.
class KAVLO_API TZBApplication : public TWeakReferencedObject, public IZBApplicationInstance
{
public:
  // An instance without a project; it sets itself up when a project is
  // loaded or made. useLogFile holds only until then: LoadProject and
  // NewProject make an instance without a parent stand-alone with a log of
  // its own (MakeStandAlone()), and a load with TProjectLogMode::DontLoad
  // drops it again.
  explicit TZBApplication(bool useLogFile);
  // Registers NewApplicationInstance(false), an instance that keeps no log
  // of its own, as the transient IZBApplicationInstance that actions take
  // to include a project.
  static void RegisterTypes();
  // Closes the project and its log. Never raises.
  ~TZBApplication() override;

  // IZBApplicationInstance: what each does and raises is said there.
  bool GetModified() override;
  void SetModified(bool value) override;
  IZBProjectPtr GetProject() override;
  IZBInstanceLogPtr GetLogFile() override;
  bool LoadProject(const std::string& AFilename, TProjectLogMode ALoadLog, const IZBApplicationInstancePtr& parent,
                   bool hookNamespace, const TDBProgressCallback& dbProgressCallback) override;
  bool SaveProject(const std::string& AFilename, bool AttachToNewProject) override;
  void SaveProjectInfo() override;
  void LoadProjectInfo() override;
  void NewProject() override;
  void CloseProject() override;
  std::string GetProjectFileName() override;
  void SetProjectFileName(const std::string& value) override;
  Platform::TStringList& GetWatchList() override;
  void SetWatchList(const Platform::TStringList& value) override;
  void LoadWatchList() override;
  void SaveWatchList() override;
  TProjectFileVersion GetProjectFileVersion() override;
  IZBLogReceiverPtr GetLogReceiver() override;
  void SetLogReceiver(const IZBLogReceiverPtr& value) override;
  std::shared_ptr<IMessageChannel> GetActionMessageChannel() override;
  std::shared_ptr<IMessageChannel> GetVariableMessageChannel() override;
  IVariableNameSpacePtr GetVariableNameSpace() override;
  bool GetIsConsole() override;
  bool GetIsInteractive() override;
  void SetIsInteractive(bool value) override;
  bool GetProjectIsReadOnly() override;
  bool GetLogIsReadOnly() override;
  IZBBuildHistoryCollectionPtr GetBuildHistoryCollection() override;
  bool ExportCurrentLog(const IStringExpandPtr& AExpander, const std::string& AFileName, TExportFormat AFormat,
                        TLogExportHTMLStyle AHTMLStyle, TLogExportHtmlTheme AHTMLTheme,
                        TZBLogExportOptions AExportOptions, const Platform::TStringList* AOtherXMLParameters,
                        const std::string& ATemplateFile, const std::string& ASourceID,
                        bool AWaitForCompletion) override;
  bool ExportTargetLog(const IStringExpandPtr& AExpander, const std::string& ATargetID, const std::string& AFileName,
                       TExportFormat AFormat, TLogExportHTMLStyle AHTMLStyle, TLogExportHtmlTheme AHTMLTheme,
                       TZBLogExportOptions AExportOptions, const Platform::TStringList* AOtherXMLParameters,
                       const std::string& ATemplateFile, const std::string& ASourceID) override;
  bool ExportActionLog(const IStringExpandPtr& AExpander, const std::string& AActionID, bool ARecursive,
                       const std::string& AFileName, TExportFormat AFormat, TLogExportHTMLStyle AHTMLStyle,
                       TLogExportHtmlTheme AHTMLTheme, TZBLogExportOptions AExportOptions,
                       const Platform::TStringList* AOtherXMLParameters, const std::string& ATemplateFile,
                       const std::string& ASourceID) override;
  std::shared_ptr<Platform::TXmlDocument> ExportProjectAsXML(bool includeEnvirVars, bool includeSystemVars) override;
  bool GetDisableSaveLogtoArchive() override;
  void SetDisableSaveLogtoArchive(bool value) override;
  void ResetVariables() override;
  void ResetNonProxyVariables() override;
  TZBAPDefnNotFoundProc GetZBAPDefnNotFoundProc() override;
  void SetZBAPDefnNotFoundProc(const TZBAPDefnNotFoundProc& Value) override;
  int GetRefCount() override;
  bool GetProjectLoaded() override;
  std::shared_ptr<IProjectObjectList> GetObjectList(const std::string& ACategory) override;
  std::shared_ptr<IProjectObject> GetRegisteredObject(const std::string& Name, const std::string& Category) override;
  std::string GetEntryActionListID() override;
  void SetEntryActionListID(const std::string& value) override;
  void SetParentApplication(const IZBApplicationInstancePtr& parent, bool hookNamespace) override;
  IZBApplicationInstancePtr GetParent() override;
  std::string ExpandExpression(const std::string& value, const IVariableNameSpacePtr& variableNamespace,
                               bool raiseExceptions) override;
  void ReloadSystemVariables() override;
  std::vector<std::string> GetWarnings() override;

  // Gives the instance channels of its own, fresh clones of the global
  // Environment and Application namespaces and, with useLogFile and log
  // services installed, a new log in place of the one before.
  void MakeStandAlone(bool useLogFile);
  // The same, with a log.
  void MakeStandAlone() { MakeStandAlone(true); }
  // Borrows the parent's log receiver and action channel, posts variable
  // changes through a proxy of its variable channel and, with hookNamespace,
  // chains the namespaces above variableNameSpace's Environment.
  void MakeIncluded(const IZBApplicationInstancePtr& parent, const IVariableNameSpacePtr& variableNameSpace,
                    bool hookNamespace);
  // Chains project namespace -> Application clone -> Environment (the
  // given namespace's own Environment, else a clone of the global one).
  void SetupVariableNameSpaces(const IVariableNameSpacePtr& variableNameSpace);
  // PROJECTDIR, QVPROJECT, PROJECTFILENAME, PROJECTFILE, PROJECTEXT and
  // their QV twins, default and current value.
  void SetProjectApplicationVars(const std::string& fileName);
  // The current value of an Application variable; does nothing for a name
  // the namespace does not hold.
  void SetApplicationVariable(const std::string& name, const Platform::Variant& value);
  // Does nothing for a name the Application namespace does not resolve.
  void SetApplicationVariableDefaultValue(const std::string& name, const std::string& value);
  // The default of an Application variable; "" for a name it does not resolve.
  std::string GetVariableDefaultValue(const std::string& name);
  // Current values against GetVariableNameSpace.
  // With raiseExceptions a bad expression raises EInvalidExpressionException.
  std::string ExpandExpression(const std::string& value, bool raiseExceptions);
  // The expansion handed to variable resets.
  TVariableExpanderFunc ExpandExpressionFunc();
  // Replace a channel; the instance does not take it as its own.
  void SetActionMessageChannel(const std::shared_ptr<IMessageChannel>& value);
  void SetVariableMessageChannel(const std::shared_ptr<IMessageChannel>& value);
  // Removes the custom actions without a loaded definition from the tree.
  // Raises Exception when the not-found handler asks to fail the load, and
  // EDefinitionNotFound when action itself is the one removed.
  void CheckForCustomActionsMissingDefn(const std::shared_ptr<IZBAction>& action);

  // The log file of the project: beside it, or where ".qvlcfg" places it.
  // "" without a project file name or log services.
  std::string GetLogFileName(TProjectFileVersion version, TProjectLogMode logMode);
  // True when the log may be opened: no such file, or a writable file that
  // opens exclusively; else the reason in errorMessage.
  // Closes the open log first when it is another file.
  bool PreCheckProjectLogfile(const std::string& AFileName, std::string& errorMessage);
  // Opens AFileName as the log in place of the open one (a temporary log is
  // deleted). Raises EZBLogInUse when another run holds it, EZBLogUnusable
  // when the file does not open, Exception when the instance keeps no log.
  void OpenLogFile(const std::string& AFileName, const TDBProgressCallback& progressCallback);
  // Opens a new log only this user reads in the temporary folder in place of
  // the open one; raises Exception when the instance keeps no log or none
  // can be made.
  void OpenNewTemporaryLogFile();
  // Closes and deletes the temporary log and its lock file, if there is one.
  void DeleteTemporaryLogFile();
  // The files beside a temporary log: its lock file and its journal.
  static std::vector<std::string> TemporaryLogSideFiles(const std::string& fileName);
  // Deletes a temporary log's file and the files beside it. Never raises.
  static void RemoveTemporaryLog(const std::string& fileName);
  // The build ID of the latest build in the receiver's log; raises "Unable
  // to open current log." when there is none.
  std::string GetCurrentBuildID();
  // Turns the XML log xmlFileName into AFileName with the log transformer
  // and deletes xmlFileName, whatever the outcome.
  // Raises ExportIOException when a file (the XML, the style sheet, the
  // output) cannot be read or written.
  bool TransformXMLLog(const IStringExpandPtr& AExpander, const std::string& xmlFileName, const std::string& AFileName,
                       TExportFormat AFormat, TLogExportHTMLStyle AHTMLStyle, TLogExportHtmlTheme AHTMLTheme,
                       TZBLogExportOptions AExportOptions, const Platform::TStringList* AOtherXMLParameters,
                       const std::string& ATemplateFile);
  // Writes the breakpoint side file; raises Exception naming the project when
  // that fails. Does nothing without a project file name.
  void SaveProjectDebuggingInfo();
  // Gives each action, in one walk of the tree, its collapsed state, its
  // breakpoint and its dynamic properties from the side files.
  void LoadActionSideStates();
  // Hand the actions' collapsed states and breakpoints to the side-file data
  // that SaveProjectInfo and SaveProjectDebuggingInfo write.
  void SaveCollapsedNodeStates();
  void SaveBreakpoints();
  // Gives a project the instance's file name.
  void ProjectObjectCreated(const std::shared_ptr<ISerializable>& obj);
  // A generation-1 project of the sibling product (XML holding the
  // declaration of ZB1ProjectNamespace under the prefix "kavlo") as a KVXML
  // document text: one list "Main" with the first action, "OnFailure" with
  // the second, and the project variables. "" when the text is no XML;
  // raises "Not a zarnbuild 1 project file" without the declaration.
  static std::string ConvertZB1Project(const std::string& text);
  static constexpr const char* ZB1ProjectNamespace = "urn:zarnbuild:project:1";

private:
  class TLoadGuard;
  // Visits every action of the project, list by list, in pre-order.
  void ForEachAction(const std::function<void(const std::shared_ptr<IZBAction>&)>& visit);
  // The project and side files read under the project file's mutex.
  void LoadSideFiles(bool attemptToUpgrade);
  void OpenLog(TProjectFileVersion version, TProjectLogMode logMode, const TDBProgressCallback& progressCallback);
  IZBApplicationInstancePtr Self();
  // Removes the variables the last run defined from the project.
  void DropRunDefinedVariables();
  // Gives this included instance's flags of an unattended run (value and
  // default) as the calling instance has them.
  void TakeCallersRunFlags(const IVariableNameSpacePtr& callers);
  // What the three log exports share: the wait, the build and the format.
  // exportLog writes the build as XML or text into its output name (an
  // empty name: a new intermediate XML file).
  using TBuildExport = std::function<bool(IZBLogArchive& archive, TExportFormat format, const std::string& buildID,
                                          std::string& outputFileName)>;
  bool ExportLog(const TBuildExport& exportLog, const IStringExpandPtr& AExpander, const std::string& AFileName,
                 TExportFormat AFormat, TLogExportHTMLStyle AHTMLStyle, TLogExportHtmlTheme AHTMLTheme,
                 TZBLogExportOptions AExportOptions, const Platform::TStringList* AOtherXMLParameters,
                 const std::string& ATemplateFile, const std::string& ASourceID, bool AWaitForCompletion);

  std::weak_ptr<IZBApplicationInstance> FParentAppInstance;
  IZBProjectPtr FProject;
  IZBInstanceLogPtr FLogFile;
  IZBLogReceiverPtr FLogReceiver;
  bool FOwnActionMessageChannel = false;
  bool FOwnVariableMessageChannel = false;
  std::shared_ptr<IMessageChannel> FActionMessageChannel;
  std::shared_ptr<IMessageChannel> FVariableMessageChannel;
  IVariableNameSpacePtr FEnvironmentVariables;
  IVariableNameSpacePtr FApplicationVariables;
  std::string FFileName;
  Platform::TStringList FWatchList;
  bool FUseLogFile;
  std::string FTmpFile;
  std::string FInstanceID;
  bool FIsInteractive = false;
  bool FProjectIsReadOnly = false;
  bool FLogIsReadOnly = false;
  bool FDisableSaveLogtoArchive = false;
  TZBAPDefnNotFoundProc FZBAPDefnNotFoundProc;
  bool FUseTemporaryLogFile = false;
  bool FSaving = false;
  std::string FEntryActionListID;
  bool FProjectLoaded = false;
  // The Environment namespace is this instance's own clone, not a caller's.
  bool FOwnEnvironment = false;
  // Names of the custom actions the last load removed.
  std::vector<std::string> FRemovedActions;
  std::vector<std::string> FWarnings;
};

// A new TZBApplication without a project (see its constructor).
KAVLO_API IZBApplicationInstancePtr NewApplicationInstance(bool useLogFile);

} // namespace Kavlo
