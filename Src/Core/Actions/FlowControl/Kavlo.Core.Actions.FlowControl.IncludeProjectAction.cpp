/*
 * Loads another project and runs one of its action lists as a nested run of the current one.
 * Execute resolves the path and refuses the host's own file; IncludedRun then loads the project,
 * renews its list IDs, sorts the parameters, sets up variables, runs the list and brings variables
 * back. These phases pass a TIncludedRun along, and EndIncludedRun cleans up whether the run
 * succeeds, fails or throws. FRunner is set and cleared under FRunnerLock, because StopSignalled
 * and TerminateAction reach the nested run through it. The parameters are kept as objects and
 * saved as children of the action.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IncludeProjectAction.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.NestedRuns.h"
#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Tree.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.RunActionListAction.h"
#include "Core/Actions/Kavlo.Core.Actions.ExportLogAction.h"
#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PropertyEditors.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Control.h"
#include "Core/Project/Kavlo.Core.Project.Target.Dependency.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"
#include "Core/Variables/Kavlo.Core.Variables.Utils.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Format.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <filesystem>
#include <functional>

namespace Kavlo {

namespace {

// The designer's editor of ProjectFile: an open dialog for a project.
class TZBFileNameEdit : public TFileNameEdit
{
public:
  using TFileNameEdit::TFileNameEdit;

  std::string GetDefaultExtension() override { return ".qvp5"; }
  std::string GetFilter() override
  {
    // Pairs of a description and its patterns, separated by "|", with ";" between the patterns of
    // one entry. The first entry covers all three project formats.
    return "Quenvale Projects (*.qvp5, *.qvx5, *.qvz5)|*.qvp5;*.qvx5;*.qvz5|Uncompressed DSL Quenvale Projects "
           "(*.qvp5)|*.qvp5|Uncompressed XML Quenvale Projects (*.qvx5)|*.qvx5|Compressed Quenvale Projects "
           "(*.qvz5)|*.qvz5";
  }
  std::string GetTitle() override { return "Select Project File"; }
};

// The file a path names, however written: absolute, without "." and "..",
// through symbolic links. A path that cannot be resolved stays as written.
std::string CanonicalPath(const std::string& path)
{
  // An empty path is returned unchanged; made absolute, it could turn into the current directory.
  if (path.empty())
    return path;
  std::error_code failed;
  // The weak form accepts a path whose last parts do not exist. Without links on the way,
  // "/p/sub/../a.qvp5" and "/p/a.qvp5" both become "/p/a.qvp5" and compare as equal.
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path), failed);
  return failed ? path : resolved.string();
}

void ForEachList(const IZBProjectPtr& project, const std::function<void(const ITargetPtr&)>& visit)
{
  const ITargetCollectionPtr lists = project->GetActionLists();
  for (int i = 0; i < lists->GetCount(); ++i)
    visit(lists->GetListByIndex(i));
}

// The value of name in from copied into to, when both resolve it.
void CopyVariable(const IVariableNameSpacePtr& from, const IVariableNameSpacePtr& to, const char* name)
{
  // A missing namespace or a name that either side does not define makes this a silent no-op, so
  // it suits counters that a project may lack.
  if (from && to && from->IsVariableDefined(name) && to->IsVariableDefined(name))
    to->SetVariableValue(name, from->GetVariableValue(name));
}

void SetIfDefined(const IVariableNameSpacePtr& nameSpace, const char* name, const Platform::Variant& value)
{
  // Unlike CopyVariable, this needs a namespace that is not null; only the variable may be
  // missing.
  if (nameSpace->IsVariableDefined(name))
    nameSpace->SetVariableValue(name, value);
}

} // namespace

// TProjectParameter

TProjectParameter::TProjectParameter() : FValue(std::make_unique<Platform::TStringList>()) {}

const TClassMeta& TProjectParameter::ClassMeta()
{
  using P = TProjectParameter;
  // "Value" is an older form of the value, kept as a list of lines and not written any more;
  // "StrValue" is what gets stored. The key "OutOutVariableName" is part of the stored form, so
  // changing its spelling would lose the setting in existing files.
  static const TClassMeta& meta = TClassBuilder<P>("TProjectParameter", &TSerializableObject::ClassMeta())
                                    .SerializeAs("projectparameter")
                                    .Property("Name", &P::GetName, &P::SetName)
                                    .StringList("Value", &P::GetOldValue)
                                    .NotStored()
                                    .Property("StrValue", &P::GetValue, &P::SetValue)
                                    .Property("OutOutVariableName", &P::GetOutVariableName, &P::SetOutVariableName)
                                    .Register();
  return meta;
}

void TProjectParameter::Assign(const IProjectParameterPtr& source)
{
  FName = source->GetName();
  // Read through GetValue, so a source that still holds its value in the old list form hands over
  // the converted text.
  FStrValue = source->GetValue();
  FOutVariableName = source->GetOutVariableName();
}

std::string TProjectParameter::GetName()
{
  return FName;
}

void TProjectParameter::SetName(const std::string& value)
{
  FName = value;
}

std::string TProjectParameter::GetValue()
{
  // A value loaded in the old list form is turned into the plain string on the first read, so this
  // getter can change FStrValue. A string that is already filled wins over the list.
  if (FValue->Count() > 0 && FStrValue.empty()) {
    FStrValue = FValue->Text();
    // Drops the one line break that ends the list's text, in either form: "abc\r\n" becomes "abc",
    // and "a\r\nb\r\n" keeps its inner break as "a\r\nb".
    if (FStrValue.size() >= 2 && FStrValue.compare(FStrValue.size() - 2, 2, "\r\n") == 0)
      FStrValue.resize(FStrValue.size() - 2);
    else if (!FStrValue.empty() && FStrValue.back() == '\n')
      FStrValue.pop_back();
  }
  return FStrValue;
}

void TProjectParameter::SetValue(const std::string& value)
{
  FStrValue = value;
}

std::string TProjectParameter::GetOutVariableName()
{
  return FOutVariableName;
}

void TProjectParameter::SetOutVariableName(const std::string& value)
{
  FOutVariableName = value;
}

Platform::TStringList& TProjectParameter::GetOldValue()
{
  return *FValue;
}

// TProjectParameterCollection

const TClassMeta& TProjectParameterCollection::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TProjectParameterCollection>("TProjectParameterCollection", &TSerializableObject::ClassMeta())
      .SerializeAs("projectparametercollection")
      .Register();
  return meta;
}

void TProjectParameterCollection::RegisterTypes()
{
  TSerializationRegistry::RegisterClass<TProjectParameter>();
  TSerializationRegistry::RegisterClass<TProjectParameterCollection>();
}

void TProjectParameterCollection::GetChildren(const TSerializeChildProc& proc)
{
  // The list holds interface pointers, so each is cast to the serializable side first; an entry
  // without one is left out of what is saved.
  for (const IProjectParameterPtr& parameter : FParameters)
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(parameter))
      proc(child);
}

void TProjectParameterCollection::AddChildObject(const ISerializablePtr& child)
{
  // A child of another type is ignored.
  if (const auto parameter = std::dynamic_pointer_cast<IProjectParameter>(child))
    FParameters.push_back(parameter);
}

IProjectParameterPtr TProjectParameterCollection::GetParamByIndex(int index)
{
  return index >= 0 && index < Count() ? FParameters[static_cast<std::size_t>(index)] : nullptr;
}

void TProjectParameterCollection::SetParamByIndex(int index, const IProjectParameterPtr& value)
{
  // An index outside the list changes nothing; this setter does not grow the list.
  if (index >= 0 && index < Count())
    FParameters[static_cast<std::size_t>(index)] = value;
}

void TProjectParameterCollection::Add(const IProjectParameterPtr& value)
{
  // Stores the pointer itself, so the caller and the collection share one parameter, where Assign
  // makes copies.
  FParameters.push_back(value);
}

IProjectParameterPtr TProjectParameterCollection::Add(const std::string& name, const std::string& value,
                                                      const std::string& outVariableName)
{
  // The parameter returned is the one stored, so later changes made through it show in the
  // collection.
  auto parameter = std::make_shared<TProjectParameter>();
  parameter->SetName(name);
  parameter->SetValue(value);
  parameter->SetOutVariableName(outVariableName);
  FParameters.push_back(parameter);
  return parameter;
}

void TProjectParameterCollection::Clear()
{
  FParameters.clear();
}

ISerializablePtr TProjectParameterCollection::AsObject()
{
  // shared_from_this needs a collection that is already owned by a shared pointer, as the one made
  // in the action's constructor is.
  return std::dynamic_pointer_cast<ISerializable>(shared_from_this());
}

int TProjectParameterCollection::Count()
{
  return static_cast<int>(FParameters.size());
}

void TProjectParameterCollection::Assign(const IProjectParameterCollectionPtr& source)
{
  // The list is emptied before source is read, so source has to be a different collection. The new
  // entries are copies, and later edits do not reach back into source.
  FParameters.clear();
  for (int i = 0; i < source->Count(); ++i) {
    auto copy = std::make_shared<TProjectParameter>();
    copy->Assign(source->GetParamByIndex(i));
    FParameters.push_back(copy);
  }
}

// TCustomIncludeProjectAction

TCustomIncludeProjectAction::TCustomIncludeProjectAction()
  : FParameters(std::make_shared<TProjectParameterCollection>()),
    FParameterLines(std::make_unique<Platform::TStringList>())
{
  SetCanTerminate(false);
}

void TCustomIncludeProjectAction::GetChildren(const TSerializeChildProc& proc)
{
  // The parameters are written directly as children of the action, after those of the base class,
  // without the collection around them.
  TZBAction::GetChildren(proc);
  for (int i = 0; i < FParameters->Count(); ++i)
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(FParameters->GetParamByIndex(i)))
      proc(child);
}

void TCustomIncludeProjectAction::AddChildObject(const ISerializablePtr& child)
{
  // Reading takes both shapes: a whole collection replaces the current one, while a single
  // parameter is appended. Everything else belongs to the base class.
  if (const auto collection = std::dynamic_pointer_cast<IProjectParameterCollection>(child))
    FParameters = collection;
  else if (const auto parameter = std::dynamic_pointer_cast<IProjectParameter>(child))
    FParameters->Add(parameter);
  else
    TZBAction::AddChildObject(child);
}

Platform::TStringList& TCustomIncludeProjectAction::GetParameterLines()
{
  // The lines are built afresh from the parameters on each call, as "name=value" without the
  // out-variable name. Editing the returned list therefore does not change the parameters; that
  // takes SetParameters. Its contents last until the next call.
  FParameterLines->Clear();
  for (int i = 0; i < FParameters->Count(); ++i) {
    const IProjectParameterPtr parameter = FParameters->GetParamByIndex(i);
    FParameterLines->Add(parameter->GetName() + "=" + parameter->GetValue());
  }
  return *FParameterLines;
}

void TCustomIncludeProjectAction::SetParameters(const Platform::TStringList& lines)
{
  // Replaces all parameters. The lines carry no out-variable names, so any that were set before
  // are gone afterwards.
  FParameters->Clear();
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines.Strings(i);
    // The first "=" splits the line, so a value may contain more of them: "A=b=c" gives the name A
    // and the value "b=c".
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos)
      FParameters->Add(line.substr(0, equals), line.substr(equals + 1), "");
    else if (FParameters->Count() > 0)
      FParameters->GetParamByIndex(FParameters->Count() - 1)->SetValue(line);
  }
}

// Designer texts

TZBActionType TCustomIncludeProjectAction::GetActionType()
{
  return TZBActionType::atIncludeProjectAction;
}

std::string TCustomIncludeProjectAction::GetActionName()
{
  return "Include Project";
}

std::string TCustomIncludeProjectAction::GetActionKeywords()
{
  return "Run Call Quenvale";
}

std::string TCustomIncludeProjectAction::GetQuickHelpFilename()
{
  return "IncludeZBProject.html";
}

int TCustomIncludeProjectAction::GetHelpTopicID()
{
  return 501;
}

bool TCustomIncludeProjectAction::CanRunUnderAsync()
{
  return true;
}

std::string TCustomIncludeProjectAction::GetFormattedDescription()
{
  // Reads "Include Project - [ a.qvp5 ]", or "Include Project - [ a.qvp5 : Build ]" when a list is
  // named. The texts are shown unexpanded.
  if (RunActionList.empty())
    return GetActionName() + " - [ " + ProjectFile + " ]";
  return GetActionName() + " - [ " + ProjectFile + " : " + RunActionList + " ]";
}

void TCustomIncludeProjectAction::GetPropertyAlias(Platform::TStringList& alias)
{
  // Each line pairs a property name with the caption shown for it. The part before "=" must match
  // the name given in TIncludeProjectAction::ClassMeta.
  TZBAction::GetPropertyAlias(alias);
  alias.Add("[Include Project]");
  alias.Add("ProjectFile=Project File");
  alias.Add("ShareHostVariableNameSpace=Share Host Variable NameSpace");
  alias.Add("FailIfUndefinedVars=Fail if Undefined Variables");
  alias.Add("RunActionList=Run Action List");
  alias.Add("Parameters=Set Variables");
}

void TCustomIncludeProjectAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBAction::GetPropertyHelp(desc);
  desc.Add("ProjectFile=The Quenvale Project File to include");
  desc.Add("ShareHostVariableNameSpace=Specifies that the host project and the Included project will share one "
           "variable namespace");
  desc.Add("FailIfUndefinedVars=The action will fail if any variables to be set do not exist in the included "
           "project. Otherwise, a warning will be shown but the project will execute.");
  desc.Add("RunActionList=Only run the selected Action List of the specified project");
  desc.Add("Parameters=If the variables namespace is not shared, it is possible to define individual variables to "
           "set in the included project. Specify the name of any variables in the included project, and the values "
           "to set them to.");
}

std::string TCustomIncludeProjectAction::GetProjectFileName()
{
  return ResolveProjectPath(ExpandExpression(ProjectFile, false));
}

std::string TCustomIncludeProjectAction::GetErrors()
{
  // The error text of a failed included run takes precedence over the action's own. Execute clears
  // it before a new run, so an earlier failure does not show through.
  return FIncludedErrors.empty() ? TZBAction::GetErrors() : FIncludedErrors;
}

std::string TCustomIncludeProjectAction::GetErrorActionDescription()
{
  return FIncludedFailingAction.empty() ? TZBAction::GetErrorActionDescription() : FIncludedFailingAction;
}

// Search and rename

void TCustomIncludeProjectAction::RenameVariableReference(const Platform::TStringList& renamedVariables)
{
  // Each entry of renamedVariables is a line "old=new", and both reference forms, "%old%" and
  // "$(old)", are replaced. The delimiters belong to the searched text, so renaming Dir leaves
  // "%DirName%" alone. Entries apply in turn to text that is already changed: with A=B followed by
  // B=C, "%A%" ends as "%C%".
  const TReplaceFlags flags{TReplaceFlag::rfReplaceAll, TReplaceFlag::rfIgnoreCase};
  for (int p = 0; p < FParameters->Count(); ++p) {
    const IProjectParameterPtr parameter = FParameters->GetParamByIndex(p);
    for (int i = 0; i < renamedVariables.Count(); ++i) {
      const std::string oldName = renamedVariables.Names(i);
      const std::string newName = renamedVariables.ValueFromIndex(i);
      if (Platform::SameName(parameter->GetName(), oldName))
        parameter->SetName(newName);
      std::string value =
        SuperFastStringReplace(parameter->GetValue(), "%" + oldName + "%", "%" + newName + "%", flags);
      value = SuperFastStringReplace(value, "$(" + oldName + ")", "$(" + newName + ")", flags);
      parameter->SetValue(value);
      if (Platform::SameName(parameter->GetOutVariableName(), oldName))
        parameter->SetOutVariableName(newName);
    }
  }
}

void TCustomIncludeProjectAction::DoInternalSearch(const TSearchTestStringFunc& test,
                                                   const TSearchRegisterResultProc& registerResult)
{
  const IZBActionPtr self = Self();
  for (int i = 0; i < FParameters->Count(); ++i) {
    const std::string value = FParameters->GetParamByIndex(i)->GetValue();
    // Reports hits under "Parameter.Value", the one property name that DoInternalReplace accepts,
    // so the two have to change together.
    if (test(value))
      registerResult(self, "Parameter.Value", value);
  }
}

void TCustomIncludeProjectAction::DoInternalReplace(const std::string& propertyName, const std::string& oldText,
                                                    const std::string& newText, bool ignoreCase)
{
  // Splits at the first dot and leaves for any property other than Parameter.Value, so a replace
  // meant for another property has no effect here.
  const std::size_t dot = propertyName.find('.');
  if (dot == std::string::npos || !Platform::SameName(propertyName.substr(0, dot), "Parameter") ||
      !Platform::SameName(propertyName.substr(dot + 1), "Value"))
    return;
  for (int i = 0; i < FParameters->Count(); ++i) {
    const IProjectParameterPtr parameter = FParameters->GetParamByIndex(i);
    const std::string value = parameter->GetValue();
    // A value is replaced only when it equals oldText as a whole; text inside a longer value
    // stays.
    if (ignoreCase ? Platform::SameName(value, oldText) : value == oldText)
      parameter->SetValue(newText);
  }
}

// Stop and terminate

void TCustomIncludeProjectAction::StopSignalled()
{
  TZBAction::StopSignalled();
  // EndIncludedRun clears FRunner under the same lock, so the runner cannot disappear between the
  // check and the call.
  std::lock_guard lock(FRunnerLock);
  if (FRunner && FRunner->GetDebugTarget()->GetStepState()->CanStop())
    FRunner->GetDebugTarget()->InteruptWithStop();
}

void TCustomIncludeProjectAction::TerminateAction()
{
  TZBAction::TerminateAction();
  std::lock_guard lock(FRunnerLock);
  if (!FRunner)
    return;
  // The state is read from the nested debug target, while the request goes to the runner's own
  // debug target. When terminating a single action is not possible at this point, a stop of the
  // included run takes its place.
  const ISteppingTargetStatePtr state = FRunner->NestedDebugTarget()->GetStepState();
  if (state->CanTerminateAction())
    FRunner->GetDebugTarget()->InteruptWithTerminateAction();
  else if (state->CanStop())
    FRunner->GetDebugTarget()->InteruptWithStop();
}

// The run

bool TCustomIncludeProjectAction::Execute()
{
  const IZBActionContextPtr context = GetActionContext();
  const IZBApplicationInstancePtr host = context ? context->GetApplicationInstance() : nullptr;
  // Without a host instance there is nothing to attach the included project to, so this throws
  // instead of returning a logged failure.
  if (!host)
    throw Exception("Unable to get app instance from context!");
  std::string path;
  if (!TryExpandExpression("Project", ProjectFile, path, true))
    return false;
  path = ResolveProjectPath(path);
  // One file however it is named: a relative form or a link is still the host.
  const std::string hostFile = host->GetProjectFileName();
  // A host without a file name cannot be the included file, so the comparison is left out for it.
  if (!hostFile.empty() && CanonicalPath(hostFile) == CanonicalPath(path)) {
    SendMessage("Recursion detected, a project cannot include itself. Use Run Action List to run a different target.",
                TStatusTag::Error);
    return false;
  }
  SendMessage("Including Project: " + path, TStatusTag::Information);
  // Cleared before the new run, since GetErrors and GetErrorActionDescription prefer these texts
  // while they are filled.
  FIncludedErrors.clear();
  FIncludedFailingAction.clear();
  return IncludedRun(host, path);
}

// What the phases of one included run share.
struct TCustomIncludeProjectAction::TIncludedRun
{
  IZBApplicationInstancePtr Host;
  std::string Path;
  IStepperPtr Stepper;
  // True when the debugger follows the run into the included project; the stepper then opens the
  // project, and breakpoints are enabled.
  bool SteppingInto = false;
  bool Share = false; // the included project shares the host's variables
  IZBApplicationInstancePtr Included;
  // Set only after the stepper has opened the project. It decides in EndIncludedRun whether the
  // instance goes back to the stepper or is closed here.
  bool OpenedByStepper = false;
  IZBProjectPtr Project;
  // The namespace this action sees in the host; IncludedNs is its counterpart in the included
  // project.
  IVariableNameSpacePtr Own;
  IVariableNameSpacePtr IncludedNs;
  // The list IDs from before the run, needed again when the project stays open after it.
  std::vector<TListIDs> SavedIDs;
  // The included project's variables that proxies of shared ones displaced.
  std::vector<IVariablePtr> Displaced;
};

bool TCustomIncludeProjectAction::IncludedRun(const IZBApplicationInstancePtr& host, const std::string& path)
{
  const IZBActionContextPtr context = GetActionContext();
  TIncludedRun run;
  run.Host = host;
  run.Path = path;
  run.Stepper = context->GetStepper();
  // An asynchronous run does not step into the project, whatever mode the stepper is in.
  run.SteppingInto = !context->GetIsAsync() && run.Stepper && run.Stepper->GetStepMode() == TSteppingMode::SteppingInto;
  run.Share = ShareHostVariableNameSpace;
  // LoadIncluded does its own cleanup on failure, so EndIncludedRun is not called on this path.
  if (!LoadIncluded(run))
    return false;

  run.Project = run.Included->GetProject();
  // SortParameters divides the action's parameters between these two: values for the list that
  // runs, and variables of the included project.
  const auto values = std::make_shared<TTargetParamValueList>();
  const auto variables = std::make_shared<TProjectParameterCollection>();
  run.SavedIDs = RenewListIDs(run.Project);
  run.Own = GetVariableNameSpace();
  run.IncludedNs = run.Included->GetVariableNameSpace();

  // Each read takes the locks of the namespaces it passes, inner to outer;
  // holding the host's namespace around them would invert that order.
  TProjectMergeVariableValues merge;
  // Text that does not read as a Boolean counts as false.
  const auto flag = [&](const char* name) {
    bool value = false;
    return Platform::TryStrToBool(GetVariableAsString(name), value) && value;
  };
  merge.IsConsole = flag("ISCONSOLE");
  merge.IsAutoBuild = flag("ISAUTORUN");
  merge.IsInteractiveBuild = flag("ISINTERACTIVE");

  bool result = false;
  try {
    // The order matters: PrepareIncluded fills variables and ends by resetting the included
    // project's variables, and only then are the parameter values set. The other way round, the
    // reset would undo them. If either step reports failure, the list does not run.
    if (PrepareIncluded(run, values, variables) && SetVariableParameters(variables, run.IncludedNs))
      result = RunIncluded(run, values, merge);
  } catch (...) {
    // The cleanup has to happen before the exception travels on, or the instance would stay open
    // and FRunner would stay set.
    EndIncludedRun(run);
    throw;
  }
  EndIncludedRun(run);
  return result;
}

bool TCustomIncludeProjectAction::LoadIncluded(TIncludedRun& run)
{
  try {
    bool loaded = false;
    if (run.SteppingInto) {
      // When stepping in, the stepper opens the project, so OpenedByStepper records that closing
      // it is not this action's job.
      loaded = run.Stepper->OpenProject(run.Included, run.Path, run.Host, false, run.Share);
      run.OpenedByStepper = loaded;
    } else {
      // An instance of its own that keeps no log: the run logs into the host's.
      run.Included = TCoreIoC::Resolve<IZBApplicationInstance>();
      loaded = run.Included->LoadProject(run.Path, TProjectLogMode::DontLoad, run.Host, run.Share, nullptr);
    }
    // A load that merely returns false is turned into an exception, so both kinds of failure end
    // in the one handler below.
    if (!loaded)
      throw Exception("Failed to load project: " + run.Path);
    // Marks the project as included for the length of the run; ReturnVariables, or RunIncluded
    // when the start fails, takes the mark off again.
    run.Included->GetProject()->SetIsIncluded(true);
    run.Included->SetIsInteractive(run.Host->GetIsInteractive());
    for (const std::string& warning : run.Included->GetWarnings())
      SendMessage(warning, TStatusTag::Warning);
    // Images are assigned only when the image manager service is present.
    if (const ICoreActionImageManagerPtr images = ActionImageManager())
      ForEachList(run.Included->GetProject(), [&](const ITargetPtr& list) {
        ForEachAction(list->GetRootAction(), [&](const IZBActionPtr& action) { images->AssignImageIndex(action); });
      });
    return true;
  } catch (const std::exception& e) {
    SendMessage(std::string("Project Load Failed : ") + e.what(), TStatusTag::Error);
    // Included is still empty when creating the instance was what failed, and a project opened by
    // the stepper is not closed here.
    if (run.Included && !run.OpenedByStepper)
      run.Included->CloseProject();
    return false;
  }
}

bool TCustomIncludeProjectAction::PrepareIncluded(TIncludedRun& run,
                                                  const std::shared_ptr<ITargetParamValueList>& values,
                                                  const IProjectParameterCollectionPtr& variables)
{
  // Comes before any change to the included namespace, so a parameter that cannot be expanded ends
  // the run with the variables still untouched.
  if (!SortParameters(values, variables, run.Project))
    return false;
  // These two counters travel into the included project whether or not the namespace is shared,
  // and ReturnVariables copies them back.
  CopyVariable(run.Own, run.IncludedNs, "QVIGNOREDRUNERRORS");
  CopyVariable(run.Own, run.IncludedNs, "QVRUNERRORS");
  if (run.Share) {
    for (const IVariablePtr& variable : run.Own->AllVariables(
           TVariableScopes{TVariableScope::vtLocal, TVariableScope::vtParameters, TVariableScope::vtProject}))
      if (const IVariablePtr replaced = run.IncludedNs->InsertProxyOf(variable, TVariableScope::vtProject))
        run.Displaced.push_back(replaced);
    CopyVariable(run.Own, run.IncludedNs, "IGNOREDERRORS");
    CopyVariable(run.Own, run.IncludedNs, "ERRORCOUNT");
  }
  // The stepper is told only now, when the proxies of shared variables are already in place.
  if (run.SteppingInto)
    run.Stepper->ProjectReady(run.Included);
  try {
    // Proxies are left out because they stand for the host's variables; resetting them would wipe
    // the values the host is working with.
    run.Included->ResetNonProxyVariables();
  } catch (const std::exception& e) {
    SendMessage(Platform::Format("The included project was unable to reset its variables [%s]", {e.what()}),
                TStatusTag::Error);
    return false;
  }
  return true;
}

bool TCustomIncludeProjectAction::RunIncluded(TIncludedRun& run, const std::shared_ptr<ITargetParamValueList>& values,
                                              const TProjectMergeVariableValues& merge)
{
  const IVariableNameSpacePtr& includedNs = run.IncludedNs;
  // A variable the included namespace does not define is passed over, so a missing one does not
  // fail the run.
  SetIfDefined(includedNs, "ISINCLUDEDPROJECT", Platform::Variant(true));
  SetIfDefined(includedNs, "ISCONSOLE", Platform::Variant(merge.IsConsole));
  SetIfDefined(includedNs, "ISAUTORUN", Platform::Variant(merge.IsAutoBuild));
  SetIfDefined(includedNs, "ISINTERACTIVE", Platform::Variant(merge.IsInteractiveBuild));
  SetIfDefined(includedNs, "QVCALLINGPROJECT", Platform::Variant(run.Host->GetProjectFileName()));
  SetIfDefined(includedNs, "QVCALLINGTARGETID", Platform::Variant(CurrentActionListID()));
  {
    // The lock covers only the assignment. StartRunner below lasts as long as the included run,
    // and holding the lock through it would keep StopSignalled and TerminateAction waiting until
    // the run is over.
    std::lock_guard lock(FRunnerLock);
    FRunner = NestedRunService()->NewTargetRunner(run.Host, run.Stepper, nullptr, includedNs, nullptr, Self());
  }
  if (!StartRunner(run.Included, run.Stepper, values, run.SteppingInto)) {
    // ReturnVariables is not reached on this path, so the included mark is removed here;
    // EndIncludedRun sees to the rest.
    run.Project->SetIsIncluded(false);
    return false;
  }
  // The outcome is taken first, and the variables are returned even after a failed run, so the
  // error counters reach the host in both cases.
  bool result = ReportIncludedResult();
  try {
    ReturnVariables(run);
  } catch (const std::exception& e) {
    SendMessage("Unable to save project information: " + run.Path + " : " + e.what(), TStatusTag::Error);
    result = false;
  }
  // Out variables are set only after a successful run with separate variables. With a shared
  // namespace the list works on the host's variables through the proxies.
  if (result && !run.Share)
    result = SetOutVariables(FRunner->GetTarget());
  return result;
}

bool TCustomIncludeProjectAction::ReportIncludedResult()
{
  // The host's terminate goes straight to the innermost list's runner.
  const bool terminated = FRunner->PassOnActionTerminated();
  // A terminated run counts as failed even if the runner reports success.
  const bool result = FRunner->GetDebugTarget()->GetRunResult() && !terminated;
  if (result) {
    SendMessage("Included project successfully run", TStatusTag::Success);
    return true;
  }
  // Kept in members so that GetErrors and GetErrorActionDescription can name the nested failure
  // after the runner is gone.
  FIncludedErrors = FRunner->GetErrors();
  FIncludedFailingAction = FRunner->GetErrorActionDescription();
  if (terminated) {
    SendMessage("Included project was terminated", TStatusTag::Error);
  } else {
    SendMessage("Included project reported a failure", TStatusTag::Error);
    SendMessage("Error Action : " + FIncludedFailingAction, TStatusTag::Error);
    SendMessage("Errors  : " + FIncludedErrors, TStatusTag::Error);
  }
  return false;
}

void TCustomIncludeProjectAction::ReturnVariables(TIncludedRun& run)
{
  const IZBProjectPtr& project = run.Project;
  CopyVariable(run.IncludedNs, run.Own, "QVIGNOREDRUNERRORS");
  CopyVariable(run.IncludedNs, run.Own, "QVRUNERRORS");
  if (run.Share) {
    SetVariable("IGNOREDERRORS", run.IncludedNs->GetVariableValue("IGNOREDERRORS"));
    SetVariable("ERRORCOUNT", run.IncludedNs->GetVariableValue("ERRORCOUNT"));
    project->ProjectInfoUpdatePersistentVariables(project->GetVariables());
    // The proxies go first, because the displaced variables return to the names the proxies were
    // holding.
    run.IncludedNs->RemoveProxies();
    for (const IVariablePtr& variable : run.Displaced)
      run.IncludedNs->AddVariable(variable);
    // Emptying the list tells EndIncludedRun that the variables are already back, so it does not
    // restore them a second time.
    run.Displaced.clear();
    const IZBProjectPtr hostProject = GetProject();
    const IVariableNameSpacePtr runtime = project->GetRuntimeDefinedVariables();
    const IVariableNameSpacePtr includedVariables = project->GetVariables();
    for (const IVariablePtr& record : runtime->Variables()) {
      // The variable the included run defined, with the value it left.
      IVariablePtr variable = includedVariables->GetVariable(record->GetName());
      // The live variable is taken out of the included project before the host receives it, so it
      // does not belong to both. If the project no longer has one by that name, the record itself
      // is used.
      if (variable)
        includedVariables->RemoveVariable(record->GetName());
      else
        variable = record;
      // The host's own from now on: defined by its run, never saved.
      hostProject->AddRuntimeDefinedVariable(record);
      hostProject->GetVariables()->AddVariable(variable);
    }
    // The records now belong to the host, so the included project must not keep them as its own.
    runtime->Clear();
  } else {
    project->ProjectInfoUpdatePersistentVariables(project->GetVariables());
  }
  SaveIncludedProjectInfo(run);
  project->SetIsIncluded(false);
}

void TCustomIncludeProjectAction::SaveIncludedProjectInfo(const TIncludedRun& run)
{
  // Including only reads the project: its folder may be read-only, and a
  // side file nothing changed is not written at all.
  if (!run.Project->GetProjectInfoModified())
    return;
  try {
    run.Project->SaveProjectInfo();
  } catch (const std::exception& e) {
    // Only a warning: the included run has already finished, and failing to save this information
    // does not change its result.
    SendMessage("Unable to save project information: " + run.Path + " : " + e.what(), TStatusTag::Warning);
  }
}

// Always after the run: the runner detached under the lock, the proxies
// gone, the instance handed back or closed.
void TCustomIncludeProjectAction::EndIncludedRun(TIncludedRun& run)
{
  // Still filled only when ReturnVariables did not get as far as clearing it, for instance because
  // preparation failed or the run threw. The restore is the same as there: proxies out first, then
  // the displaced variables back in.
  if (!run.Displaced.empty()) {
    run.IncludedNs->RemoveProxies();
    for (const IVariablePtr& variable : run.Displaced)
      run.IncludedNs->AddVariable(variable);
  }
  INestedTargetRunnerPtr runner;
  {
    std::lock_guard lock(FRunnerLock);
    // FRunner is taken over under the lock and detached outside it. From here on a stop or
    // terminate request finds no runner and leaves the ended run alone.
    runner = std::move(FRunner);
    FRunner = nullptr;
  }
  if (runner) {
    // Dropping the application, project and debugger keeps the finished runner from referring to
    // an instance that is about to be closed or handed back.
    runner->SetApplication(nullptr);
    runner->SetProject(nullptr);
    runner->SetDebugger(nullptr);
  }
  if (!run.OpenedByStepper) {
    run.Included->CloseProject();
  } else if (!run.Stepper->ReleaseProject(run.Included, run.Host)) {
    // When ReleaseProject returns false, the project goes on without this host, so it gets its
    // original list IDs back and the link to the parent application is cut.
    RestoreListIDs(run.Project, run.SavedIDs);
    run.Included->SetParentApplication(nullptr, false);
  }
}

bool TCustomIncludeProjectAction::SortParameters(const std::shared_ptr<ITargetParamValueList>& values,
                                                 const IProjectParameterCollectionPtr& variables,
                                                 const IZBProjectPtr& included)
{
  ITargetParametersCollectionPtr listParameters;
  // With no list named, or none found by that name, listParameters stays empty and each parameter
  // counts as a project variable.
  if (!Platform::Trim(RunActionList).empty())
    if (const ITargetPtr list = included->GetActionLists()->GetListByName(RunActionList))
      listParameters = list->GetParameters();
  if (LogParameters && FParameters->Count() == 0)
    SendMessage("No parameters set for included project.", TStatusTag::Information);
  bool result = true;
  for (int i = 0; i < FParameters->Count(); ++i) {
    const IProjectParameterPtr parameter = FParameters->GetParamByIndex(i);
    // Rows with a blank name are skipped without a message.
    const std::string name(Platform::Trim(parameter->GetName()));
    if (name.empty())
      continue;
    try {
      const std::string expandedName = ExpandExpression(parameter->GetName(), true);
      const std::string value = ExpandExpression(parameter->GetValue(), true);
      // If the list has a parameter Config, an entry named Config goes to values, while an entry
      // OutDir that the list does not know goes to variables and is set in the included project's
      // namespace.
      if (listParameters && listParameters->ContainsVariable(name))
        values->AddParamValue(expandedName, value);
      else
        variables->Add(expandedName, value, parameter->GetOutVariableName());
      if (LogParameters) {
        // The value is masked in the log when the expression reads a password variable, or when
        // its target is one, either as a list parameter or as a variable of the included project.
        const bool secret = ExpansionReadsPassword(parameter->GetValue()) ||
          IsPasswordVariableIn(listParameters, name) || IsPasswordVariableIn(included->GetVariables(), expandedName);
        SendMessage(Platform::Format("[%s] set to [%s]", {parameter->GetName(), secret ? SecretMask : value}),
                    TStatusTag::Information);
      }
    } catch (const std::exception& e) {
      // The loop goes on after a bad parameter, so one run logs the errors of all of them before
      // the result stops the include.
      SendMessage("Error expanding variables in Parameter :" + name + " : " + e.what(), TStatusTag::Error);
      result = false;
    }
  }
  return result;
}

bool TCustomIncludeProjectAction::SetVariableParameters(const IProjectParameterCollectionPtr& variables,
                                                        const IVariableNameSpacePtr& target)
{
  bool result = true;
  for (int i = 0; i < variables->Count(); ++i) {
    const IProjectParameterPtr parameter = variables->GetParamByIndex(i);
    const std::string name(Platform::Trim(parameter->GetName()));
    if (name.empty())
      continue;
    try {
      // The names were expanded by SortParameters, so they are looked up as they are.
      if (target->IsVariableDefined(name)) {
        target->SetVariableValue(name, Platform::Variant(parameter->GetValue()));
      } else if (FailIfUndefinedVars) {
        SendMessage("Error - Variable : [" + name + "] does not exist in the included project", TStatusTag::Error);
        // With FailIfUndefinedVars the first unknown name ends the method, and variables set
        // before it keep their new values. Otherwise the unknown name earns a warning and the
        // included project still runs.
        return false;
      } else {
        SendMessage("Warning -  Variable : [" + name + "] does not exist in the included project", TStatusTag::Warning);
      }
    } catch (const std::exception& e) {
      SendMessage(std::string("Error Setting Variable in Included project! : ") + e.what(), TStatusTag::Error);
      result = false;
    }
  }
  return result;
}

bool TCustomIncludeProjectAction::StartRunner(const IZBApplicationInstancePtr& included, const IStepperPtr& stepper,
                                              const std::shared_ptr<ITargetParamValueList>& values, bool steppingInto)
{
  const std::string listName = ExpandExpression(RunActionList, true);
  const IZBProjectPtr project = included->GetProject();
  FRunner->SetDebugger(stepper);
  FRunner->SetApplication(included);
  FRunner->SetProject(project);
  // Breakpoints of the included project take effect only when the debugger was asked to step into
  // it.
  FRunner->SetEnableBreakPoints(steppingInto);
  // The action owns the runner and the runner keeps this callback, so a strong pointer here would
  // close a cycle and keep both alive. Once the action is gone, the callback does nothing.
  std::weak_ptr<TWeakReferencedObject> weak = weak_from_this();
  FRunner->SetSyncMethod([weak](const std::function<void()>& method) {
    if (const auto self = std::dynamic_pointer_cast<TZBAction>(weak.lock()))
      self->Synchronize(method);
  });

  // A blank list name means the project's start list.
  const ITargetPtr target = listName.empty() ? project->GetActionLists()->GetStartActionList()
                                             : project->GetActionLists()->GetListByName(listName);
  if (!target) {
    SendMessage("Action List [" + listName + "] not found in project", TStatusTag::Error);
    return false;
  }
  FRunner->SetTarget(target);
  target->SetParentInstanceID(GetInstanceID());
  target->IncRunInstance();
  // One level deeper than the host: a host at depth 2 runs the included list at depth 3.
  FRunner->SetCallDepth(GetActionContext()->GetCallDepth() + 1);
  FRunner->SetParamValues(values);

  const IZBActionPtr first = target->GetRootAction()->GetFirstExcutableChildAction();
  // A list with nothing to run is not a start failure: it returns true after a warning, and
  // ReportIncludedResult then asks the runner for its result.
  if (!first) {
    SendMessage("Action List [" + target->GetListName() + "] has no runnable actions", TStatusTag::Warning);
    return true;
  }
  // The entry list is changed for this run only, so the old ID is kept and put back on both the
  // normal and the exception path.
  const std::string savedEntry = included->GetEntryActionListID();
  included->SetEntryActionListID(target->GetTargetID());
  FRunner->SetNextAction(first);
  try {
    // Runs the included list with the host's stepper and its current mode, so stepper must not be
    // null by this point. The runner's target, parameter values and next action all have to be set
    // before this call.
    stepper->ProcessCommands(FRunner->GetDebugTarget(), stepper->GetStepMode(), nullptr);
  } catch (...) {
    // The included run's records are delivered before its failure goes on.
    const IRunCancellationTokenPtr token = stepper->GetCancellationToken();
    TMessagingControl::WaitForDelivery([&] { return IsStopSignalled() || (token && token->IsSignalled()); });
    included->SetEntryActionListID(savedEntry);
    throw;
  }
  included->SetEntryActionListID(savedEntry);
  return true;
}

bool TCustomIncludeProjectAction::SetOutVariables(const ITargetPtr& ranList)
{
  bool result = true;
  const IVariableNameSpacePtr own = GetVariableNameSpace();
  const ITargetParametersCollectionPtr parameters = ranList->GetParameters();
  for (int i = 0; i < FParameters->Count(); ++i) {
    const IProjectParameterPtr parameter = FParameters->GetParamByIndex(i);
    const std::string out = parameter->GetOutVariableName();
    // A parameter without an out-variable name only passes a value in, so there is nothing to
    // bring back.
    if (out.empty())
      continue;
    const std::string name = parameter->GetName();
    // Stays empty when the list has no parameter of this name. An out variable on an entry that
    // was passed as a project variable is therefore reported as an error below.
    Platform::Variant value;
    if (parameters->ContainsVariable(name))
      value = parameters->GetVariableValue(name);
    std::string reason;
    // A value that the list does not give back is no value to set.
    if (value.IsNull() || value.IsEmpty())
      reason = Platform::Format("[%s] does not exist in [%s] namespace.", {name, ranList->GetListName()});
    else if (!own)
      reason = "Failed to retrieve the Action List runners namespace.";
    else if (!own->IsVariableDefined(out))
      reason = Platform::Format("[%s] does not exist in [%s] namespace.", {out, own->GetName()});
    if (!reason.empty()) {
      SendMessage(Platform::Format("Unable to set out variable [%s]. %s", {out, reason}), TStatusTag::Error);
      result = false;
      // One failed out variable makes the result false, but the rest are still set.
      continue;
    }
    own->SetVariableValue(out, value);
    // The value is masked if either end is a password variable, so copying a secret into an
    // ordinary variable does not show it in the log.
    const bool secret = IsPasswordVariableIn(own, out) || IsPasswordVariableIn(parameters, name);
    SendMessage(Platform::Format("Out variable [%s] was set to [%s].", {out, secret ? SecretMask : value.AsString()}),
                TStatusTag::Success);
  }
  return result;
}

// Action-list IDs

std::vector<TCustomIncludeProjectAction::TListIDs>
TCustomIncludeProjectAction::RenewListIDs(const IZBProjectPtr& project)
{
  std::vector<TListIDs> saved;
  TIDMap map;
  const std::string instance = GetInstanceID();
  const int runInstance = GetRunCount() + 1;
  ForEachList(project, [&](const ITargetPtr& list) {
    list->SetParentInstanceID(instance);
    list->SetIsIncluded(true);
    list->SetRunInstance(runInstance);
    list->GetRootAction()->ResetID();
    list->GetRootAction()->ResetBuildStatus();
    // The old IDs have to be saved before GenerateNewID replaces them.
    saved.push_back({list, list->GetID(), list->GetTargetID()});
    list->GenerateNewID();
    // Maps old to new: a list whose ID goes from T1 to T7 adds T1 -> T7, and MapListReferences
    // then turns a dependency on T1 into one on T7.
    map[saved.back().TargetID] = list->GetTargetID();
  });
  project->GetActionLists()->FixUpIds();
  // Done after the loop, because a list may refer to one that comes later and the map has to be
  // complete first.
  MapListReferences(project, map);
  return saved;
}

void TCustomIncludeProjectAction::RestoreListIDs(const IZBProjectPtr& project, const std::vector<TListIDs>& saved)
{
  TIDMap map;
  const std::string instance = GetInstanceID();
  const int runInstance = GetRunCount() + 1;
  for (const TListIDs& entry : saved) {
    entry.List->SetParentInstanceID(instance);
    entry.List->SetIsIncluded(false);
    entry.List->SetRunInstance(runInstance);
    entry.List->GetRootAction()->RestoreID();
    // The reverse of RenewListIDs: this entry leads from the ID used during the run back to the
    // saved one, so it must be written before SetTargetID overwrites the current ID.
    map[entry.List->GetTargetID()] = entry.TargetID;
    entry.List->SetID(entry.ID);
    entry.List->SetTargetID(entry.TargetID);
  }
  project->GetActionLists()->FixUpIds();
  MapListReferences(project, map);
}

void TCustomIncludeProjectAction::MapListReferences(const IZBProjectPtr& project, const TIDMap& map)
{
  const auto mapped = [&](const std::string& id) {
    const auto found = map.find(id);
    // An ID that is not in the map belongs to no list of this project, and the reference to it
    // becomes empty.
    return found == map.end() ? std::string() : found->second;
  };
  ForEachList(project, [&](const ITargetPtr& list) {
    // References to lists occur in three places: the dependencies of a list, actions that run a
    // list, and log exports limited to one list. An action that gains a list ID of its own has to
    // be handled here as well, or it would keep pointing at the old ID.
    const ITargetDependenciesPtr dependencies = list->GetDependencies();
    for (int i = 0; i < dependencies->GetCount(); ++i)
      dependencies->GetItem(i)->SetTargetID(mapped(dependencies->GetItem(i)->GetTargetID()));
    ForEachAction(list->GetRootAction(), [&](const IZBActionPtr& action) {
      if (const auto call = std::dynamic_pointer_cast<TRunActionListAction>(action))
        call->SetActionListID(mapped(call->GetActionListID()));
      else if (const auto exportLog = std::dynamic_pointer_cast<TExportLogAction>(action))
        if (exportLog->ExportFragment == TExportFragment::expActionList)
          exportLog->ActionListID = mapped(exportLog->ActionListID);
    });
  });
}

// TIncludeProjectAction

const TClassMeta& TIncludeProjectAction::ClassMeta()
{
  using A = TIncludeProjectAction;
  // The fields are declared above this class, so a pointer to one has the type of the class that
  // declares it. The casts turn it into a pointer to a member of A, the type the builder is made
  // for.
  static const TClassMeta& meta =
    TClassBuilder<A>("TIncludeProjectAction", &TZBAction::ClassMeta())
      .SerializeAs("action.project.include")
      .Field("ProjectFile", static_cast<std::string A::*>(&A::ProjectFile))
      .Field("ShareHostVariableNameSpace", static_cast<bool A::*>(&A::ShareHostVariableNameSpace))
      .Default(true)
      // Read from older files and by scripts: the parameters are written as
      // children.
      .StringList("Parameters", &A::GetParameterLines, &A::SetParameters)
      .NotStored()
      .Field("RunActionList", static_cast<std::string A::*>(&A::RunActionList))
      .Field("FailIfUndefinedVars", static_cast<bool A::*>(&A::FailIfUndefinedVars))
      .Default(false)
      .Field("LogParameters", static_cast<bool A::*>(&A::LogParameters))
      .Default(false)
      .Register();
  return meta;
}

void TIncludeProjectAction::RegisterActions()
{
  const ICoreActionServicePtr service = ActionService();
  service->RegisterActionClass("Flow Control", &ClassMeta(), "INCLUDEPROJECT");
  // The editor is tied to the property by name, so the text "TZBFileNameEdit" has to be the same
  // here and in the class registration below.
  service->RegisterPropertyEditor("string", &ClassMeta(), "ProjectFile", "TZBFileNameEdit");
  TPropertyEditorClasses::Register<TZBFileNameEdit>("TZBFileNameEdit");
}

} // namespace Kavlo
