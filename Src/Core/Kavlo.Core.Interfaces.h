#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Kavlo.Core.InstanceLog.h"
#include "Core/Kavlo.Core.Types.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TStringList;
class TXmlDocument;
} // namespace Kavlo::Platform

// The interfaces every layer shares: the project, the application instance
// that holds it, text expansion for editors and exports, and the
// anti-recursion stack.
namespace Kavlo {

enum class TCryptoAlgorithm;
class IVariable;
class IVariableNameSpace;
using IVariablePtr = std::shared_ptr<IVariable>;
using IVariableNameSpacePtr = std::shared_ptr<IVariableNameSpace>;

// A namespace reset met variables whose defaults refer to each other in a
// circle.
class KAVLO_API EZBVariableRecursionException : public Exception
{
public:
  using Exception::Exception;
};

// Expands texts for an editor or a log export, and lists the variables it
// expands with.
class KAVLO_API IStringExpand : public virtual IInterface
{
public:
  // Current values; with ARaiseExceptions a bad expression raises
  // EInvalidExpressionException, without it gives what could be expanded.
  virtual std::string ExpandString(const std::string& s, bool ARaiseExceptions) = 0;
  // The same with every variable's default value.
  virtual std::string ExpandStringWithDefaultValues(const std::string& s, bool ARaiseExceptions) = 0;
  // Replaces the list's items by the names of the variables, each followed
  // by "=" and its type's identifier when includeTypeInfo; updatableOnly
  // keeps the variables of UpdatableScopes that are no macros, and a
  // non-empty typeFilter the variables of those types.
  virtual void GetVariablesList(Platform::TStringList& list, bool updatableOnly, TVariableScopes UpdatableScopes,
                                bool includeTypeInfo, TVariableTypes typeFilter) = 0;
  // Replaces the list's items by "name=default value" of every variable.
  virtual void GetVariablesNameDefaultValuePairs(Platform::TStringList& list) = 0;
};

using IStringExpandPtr = std::shared_ptr<IStringExpand>;

// A stack of names that refuses a name already on it (without regard to
// case), for code that follows references by name and must stop at a cycle.
class KAVLO_API IZBAntiRecursionStack : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F3CD465B-7A22-443F-8D8A-C1AC47243560}");

  // False, changing nothing, when the name is on the stack already.
  virtual bool Push(const std::string& name) = 0;
  // The top name, removed; empty when the stack is empty.
  virtual std::string Pop() = 0;
  // Empties the stack. Never raises.
  virtual void Clear() = 0;
};

using IZBAntiRecursionStackPtr = std::shared_ptr<IZBAntiRecursionStack>;

class IZBAction;
class IZBApplicationInstance;
class IZBActionValidateErrorList;
class ITargetCollection;
class IProjectObjectService;
class IProjectObjectList;
class IPropertySetService;
class IFileSetService;
class IZBFileSetService;
class IProjectDebuggingInfo;

// The project-wide script of one script language.
class KAVLO_API IZBProjectGlobalScript : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{06A3D301-0085-428C-A537-CACA1D2A1031}");

  // The language's name and the script's text.
  virtual std::string GetScriptLanguage() = 0;
  virtual std::string GetScript() = 0;
  virtual void SetScriptLanguage(const std::string& value) = 0;
  virtual void SetScript(const std::string& value) = 0;
};

using IZBProjectGlobalScriptPtr = std::shared_ptr<IZBProjectGlobalScript>;

// The root of a project's object tree: its action lists, variables, global
// scripts, project objects and side-file data.
class KAVLO_API IZBProject : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{3B12441F-CE26-4D17-AFA7-708570206835}");

  // Plain properties of the project.
  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& Value) = 0;
  virtual std::string GetFileName() = 0;
  virtual void SetFileName(const std::string& Value) = 0;
  virtual void SetModified(bool Value) = 0;
  // Also true while a side file has unsaved changes.
  virtual bool GetModified() = 0;
  // Whether the project is included by another one's run.
  virtual void SetIsIncluded(bool Value) = 0;
  virtual bool GetIsIncluded() = 0;
  virtual void SetEditPassword(const std::string& Value) = 0;
  virtual std::string GetEditPassword() = 0;
  // Finds or creates the script of that language.
  virtual IZBProjectGlobalScriptPtr GetProjectGlobalScript(const std::string& scriptLanguage) = 0;
  // Raises EArgumentOutOfRangeException for an index outside the count.
  virtual IZBProjectGlobalScriptPtr GetProjectGlobalScript(int index) = 0;
  virtual int GetProjectGlobalScriptCount() = 0;
  // Makes every ID unique; one line per change.
  virtual std::unique_ptr<Platform::TStringList> ValidateProjectIDs() = 0;
  // The project's parts; never nullptr for a project made by the engine.
  virtual std::shared_ptr<ITargetCollection> GetActionLists() = 0;
  virtual IVariableNameSpacePtr GetVariables() = 0;
  virtual std::shared_ptr<IProjectObjectService> GetProjectObjectService() = 0;
  virtual std::shared_ptr<IProjectObjectList> GetProjectObjectList() = 0;
  virtual std::shared_ptr<IPropertySetService> GetPropertySetService() = 0;
  virtual std::shared_ptr<IFileSetService> GetFileSetService() = 0;
  virtual std::shared_ptr<IZBFileSetService> GetFileSetAPI() = 0;
  // The variables an included project's run defined.
  virtual IVariableNameSpacePtr GetRuntimeDefinedVariables() = 0;
  virtual std::string GetProjectAuthor() = 0;
  virtual std::string GetProjectNotes() = 0;
  virtual void SetProjectAuthor(const std::string& Value) = 0;
  virtual void SetProjectNotes(const std::string& Value) = 0;
  virtual std::string GetProjectID() = 0;
  // An empty text keeps the ID.
  virtual void SetProjectID(const std::string& value) = 0;
  // The algorithm the persistent variables of password type are kept with.
  virtual TCryptoAlgorithm GetCryptoAlgorithm() = 0;
  virtual void SetCryptoAlgorithm(TCryptoAlgorithm value) = 0;
  // Gives every custom action the definition of its loaded package again.
  virtual void ReloadAllCustomActionsFromPackageDefs() = 0;
  // The start action list has actions.
  virtual bool GetProjectHasActions() = 0;
  // Puts every action list back to not run.
  virtual void ResetBuildStatus() = 0;
  // The number of owners of the project.
  virtual int GetMyRefCount() = 0;
  // What the actions of the whole project, or of the selected ones, find
  // wrong, as a list of errors and warnings.
  virtual std::shared_ptr<IZBActionValidateErrorList>
  ValidateProject(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance) = 0;
  virtual std::shared_ptr<IZBActionValidateErrorList>
  ValidateSelectedActions(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance,
                          const std::vector<std::shared_ptr<IZBAction>>& selectedActions, bool includeChildActions) = 0;
  // Project objects and the action lists' local variables back to their
  // defaults.
  virtual void ResetProjectObjects() = 0;
  virtual void ResetLocalVariables() = 0;
  // Made for the current file name on first use.
  virtual std::shared_ptr<IProjectDebuggingInfo> ProjectDebuggingInfo() = 0;
  // nullptr when no action has that original ID.
  virtual std::shared_ptr<IZBAction> FindActionByOriginalID(const std::string& originalID) = 0;
  // Only for an included project.
  // Raises Exception for a project that is not included.
  virtual void AddRuntimeDefinedVariable(const std::string& AName, TVariableType AType,
                                         const std::string& AFormatString, const std::string& ADefaultValue,
                                         bool makeEnv, bool isMacro, bool isPersistent) = 0;
  virtual void AddRuntimeDefinedVariable(const IVariablePtr& variable) = 0;
  // The project-information side file.
  // Values held in memory; SaveProjectInfo writes them.
  virtual void ProjectInfoGetWatchesList(Platform::TStringList& AList) = 0;
  virtual void ProjectInfoSetWatchesList(const Platform::TStringList& AList) = 0;
  virtual void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) = 0;
  virtual void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) = 0;
  virtual void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& variableNameSpace) = 0;
  virtual void ProjectInfoSetCollapsedNodeStates(const Platform::TStringList& AList) = 0;
  virtual void ProjectInfoGetCollapsedNodeStates(Platform::TStringList& AList) = 0;
  // Values an action keeps outside the project file, keyed by its original ID.
  virtual void ProjectInfoActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                             const std::string& AValue) = 0;
  // "" when nothing is stored.
  virtual std::string ProjectInfoActionRetrieveValue(const std::string& AActionID, const std::string& AValueName) = 0;
  virtual void ProjectInfoActionClearPersistValues(const std::string& AActionID) = 0;
  virtual void ProjectInfoPropertySetPersistValue(const std::string& APropSetName, const std::string& AValueName,
                                                  const std::string& AValue) = 0;
  virtual std::string ProjectInfoPropertySetRetrieveValue(const std::string& APropSetName,
                                                          const std::string& AValueName) = 0;
  virtual void ProjectInfoPropertySetClearValues(const std::string& APropSetName) = 0;
  virtual bool ProjectInfoPropertySetSectionExists(const std::string& APropSetName) = 0;
  virtual void ProjectInfoPropertySetGetNames(const std::string& APropSetName, Platform::TStringList& ANamesSL) = 0;
  virtual void ProjectInfoApplyProjectProperties(double ALastBuildStart, double ALastBuildRun, bool ALastBuildState,
                                                 const std::string& ALastBuildID) = 0;
  // Write and read the side file; raise Exception naming the file when it
  // does not save or parse. A missing file loads nothing (AttemptToUpgrade:
  // the side files of older generations are imported).
  virtual void SaveProjectInfo() = 0;
  virtual void LoadProjectInfo(bool AttemptToUpgrade) = 0;
  // The side file's name, beside the project file.
  virtual std::string GetProjectInfoFilename() = 0;
  // Whether the side file's values changed since it was last loaded or saved.
  virtual bool GetProjectInfoModified() = 0;
};

using IZBProjectPtr = std::shared_ptr<IZBProject>;

// Implemented by the stand-in project of an asynchronous run.
class KAVLO_API IZBProjectProxy : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{10CAD021-9AEC-491A-BB7E-EF71BDE04181}");

  // The project the run stands in for.
  virtual IZBProjectPtr RootProject() = 0;
};

class IProjectObject;

// A project could not be loaded; the message says why.
class KAVLO_API EZBProjectLoadException : public Exception
{
public:
  using Exception::Exception;
};

// The project's log is held open by another run; the message names it.
class KAVLO_API EZBLogInUse : public Exception
{
public:
  using Exception::Exception;
};

// Which log a load opens: none, the project's own, a new temporary one, or
// the one the project's ".qvlcfg" file places.
enum class TProjectLogMode : std::uint8_t { DontLoad, Load, UseTemp, UseConfig };

// Asked for every custom action whose definition package is not loaded;
// setting raiseException makes the load fail.
using TZBAPDefnNotFoundProc = std::function<void(const std::string& AActionDesc, bool& raiseException)>;

// The context of one open project: creates, loads, saves and closes it,
// owns or borrows the message channels of a run, chains the variable
// namespaces above the project's own and keeps the log of the runs.
class KAVLO_API IZBApplicationInstance : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{0F2A1C44-6B7D-4F0E-9E5A-3D8C7B21A9E4}");

  // False without a project.
  virtual bool GetModified() = 0;
  // Raises Exception without a project.
  virtual void SetModified(bool value) = 0;
  // The open project and the instance's own log; nullptr when there is none.
  virtual IZBProjectPtr GetProject() = 0;
  virtual IZBInstanceLogPtr GetLogFile() = 0;
  // True or raises. A failed load leaves the instance as it was.
  // Raises Exception for a missing file, EZBProjectLoadException for one
  // that does not read, EZBLogInUse or Exception when its log does not open.
  // An included load (parent given) chains to the parent's namespaces with
  // hookNamespace.
  virtual bool LoadProject(const std::string& AFilename, TProjectLogMode ALoadLog,
                           const std::shared_ptr<IZBApplicationInstance>& parent, bool hookNamespace,
                           const TDBProgressCallback& dbProgressCallback) = 0;
  // False while another save runs or when the writer fails.
  // Raises Exception without a project, and when the side files do not save
  // or the log moved beside the new name (AttachToNewProject) does not open.
  virtual bool SaveProject(const std::string& AFilename, bool AttachToNewProject) = 0;
  // The side files of the project: written (raises Exception naming the
  // project when that fails) and read again; nothing without a file name.
  virtual void SaveProjectInfo() = 0;
  virtual void LoadProjectInfo() = 0;
  // Replaces the project by a new empty stand-alone one; with a log, a new
  // temporary log (raises Exception when none can be made).
  virtual void NewProject() = 0;
  // Closes the project and its log (deleting a temporary one) and unchains
  // the namespaces.
  virtual void CloseProject() = 0;
  // The project's absolute file name; "" for a new project.
  virtual std::string GetProjectFileName() = 0;
  virtual void SetProjectFileName(const std::string& value) = 0;
  // The watch list, loaded from and saved to the project-information data
  // (nothing without a project).
  virtual Platform::TStringList& GetWatchList() = 0;
  virtual void SetWatchList(const Platform::TStringList& value) = 0;
  virtual void LoadWatchList() = 0;
  virtual void SaveWatchList() = 0;
  // The generation the file name's extension stands for.
  virtual TProjectFileVersion GetProjectFileVersion() = 0;
  // The receiver that writes this instance's runs: its own, or for an
  // included instance its parent's; nullptr when it keeps no log.
  virtual IZBLogReceiverPtr GetLogReceiver() = 0;
  // Replaces the receiver that GetLogReceiver answers, that an instance
  // included later shares and that the log exports read (nullptr: none);
  // the log file and what listens on the channels stay. Never raises.
  virtual void SetLogReceiver(const IZBLogReceiverPtr& value) = 0;
  // The channels a run posts action and variable messages to.
  virtual std::shared_ptr<IMessageChannel> GetActionMessageChannel() = 0;
  virtual std::shared_ptr<IMessageChannel> GetVariableMessageChannel() = 0;
  // The project's namespace, else the Application namespace.
  virtual IVariableNameSpacePtr GetVariableNameSpace() = 0;
  // Standard input or output is a terminal. Never raises.
  virtual bool GetIsConsole() = 0;
  virtual bool GetIsInteractive() = 0;
  virtual void SetIsInteractive(bool value) = 0;
  // The loaded project file, the open log, is read-only.
  virtual bool GetProjectIsReadOnly() = 0;
  virtual bool GetLogIsReadOnly() = 0;
  // nullptr for an included instance and one that keeps no log.
  virtual IZBBuildHistoryCollectionPtr GetBuildHistoryCollection() = 0;
  // The latest build of the receiver's log, the part of one action list
  // (by its object ID) or of one action written to AFileName: XML and text
  // by the log, HTML through the log transformer. Each waits first until
  // the receiver has passed the export request of ASourceID (the whole
  // log only when asked to). True when the file was written; a missing log
  // or build raises "Unable to open current log.".
  // An empty AFileName raises Exception, a failed HTML transform
  // ExportIOException.
  virtual bool ExportCurrentLog(const IStringExpandPtr& AExpander, const std::string& AFileName, TExportFormat AFormat,
                                TLogExportHTMLStyle AHTMLStyle, TLogExportHtmlTheme AHTMLTheme,
                                TZBLogExportOptions AExportOptions, const Platform::TStringList* AOtherXMLParameters,
                                const std::string& ATemplateFile, const std::string& ASourceID,
                                bool AWaitForCompletion) = 0;
  virtual bool ExportTargetLog(const IStringExpandPtr& AExpander, const std::string& ATargetID,
                               const std::string& AFileName, TExportFormat AFormat, TLogExportHTMLStyle AHTMLStyle,
                               TLogExportHtmlTheme AHTMLTheme, TZBLogExportOptions AExportOptions,
                               const Platform::TStringList* AOtherXMLParameters, const std::string& ATemplateFile,
                               const std::string& ASourceID) = 0;
  virtual bool ExportActionLog(const IStringExpandPtr& AExpander, const std::string& AActionID, bool ARecursive,
                               const std::string& AFileName, TExportFormat AFormat, TLogExportHTMLStyle AHTMLStyle,
                               TLogExportHtmlTheme AHTMLTheme, TZBLogExportOptions AExportOptions,
                               const Platform::TStringList* AOtherXMLParameters, const std::string& ATemplateFile,
                               const std::string& ASourceID) = 0;
  // The project (named after its file) as a KVXML document, followed by the
  // Environment namespace reloaded from the process and the Application
  // namespace when asked for.
  virtual std::shared_ptr<Platform::TXmlDocument> ExportProjectAsXML(bool includeEnvirVars, bool includeSystemVars) = 0;
  // A load opens no log at all.
  virtual bool GetDisableSaveLogtoArchive() = 0;
  // Takes effect at the next load.
  virtual void SetDisableSaveLogtoArchive(bool value) = 0;
  // Every variable of the project back to its expanded default, the
  // persistent variables reloaded, the project objects and group-local
  // variables reset. Nothing in the engine calls it, neither on load nor on
  // run: the host calls it after LoadProject and before each run (see
  // TZBApplication).
  // Raises EZBVariableRecursionException when defaults refer to each other
  // in a circle.
  virtual void ResetVariables() = 0;
  // As ResetVariables, leaving alone the proxies, the Environment scope and
  // the group-local variables.
  virtual void ResetNonProxyVariables() = 0;
  // Asked at load for each custom action without a loaded definition.
  virtual TZBAPDefnNotFoundProc GetZBAPDefnNotFoundProc() = 0;
  virtual void SetZBAPDefnNotFoundProc(const TZBAPDefnNotFoundProc& Value) = 0;
  // The number of owners of the instance.
  virtual int GetRefCount() = 0;
  // A project was loaded from a file and is still open.
  virtual bool GetProjectLoaded() = 0;
  // The project's objects of that category, in list order.
  virtual std::shared_ptr<IProjectObjectList> GetObjectList(const std::string& ACategory) = 0;
  // nullptr when there is none or no project.
  virtual std::shared_ptr<IProjectObject> GetRegisteredObject(const std::string& Name, const std::string& Category) = 0;
  // The action list a run of the host starts with.
  virtual std::string GetEntryActionListID() = 0;
  virtual void SetEntryActionListID(const std::string& value) = 0;
  // Makes the instance included in parent (its namespaces chained to the
  // parent's with hookNamespace) or, for nullptr, stand-alone.
  virtual void SetParentApplication(const std::shared_ptr<IZBApplicationInstance>& parent, bool hookNamespace) = 0;
  // The including instance; nullptr for a stand-alone one.
  virtual std::shared_ptr<IZBApplicationInstance> GetParent() = 0;
  // Default values, against the given namespace.
  // With raiseExceptions a bad expression raises EInvalidExpressionException.
  virtual std::string ExpandExpression(const std::string& value, const IVariableNameSpacePtr& variableNamespace,
                                       bool raiseExceptions) = 0;
  // Reads the Application namespace's values from the system again.
  virtual void ReloadSystemVariables() = 0;
  // What the last load or save had to warn about: what the project file
  // holds that the reader could not read as written ("<file>, line 12:
  // action.delay: ..."), custom actions removed for want of a loaded
  // definition, and that a save does not keep them.
  virtual std::vector<std::string> GetWarnings() = 0;
};

using IZBApplicationInstancePtr = std::shared_ptr<IZBApplicationInstance>;

} // namespace Kavlo
