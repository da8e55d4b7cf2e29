#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/Actions/Interfaces/Kavlo.Core.Actions.Interfaces.Stepping.h"
#include "Core/Actions/Kavlo.Core.Actions.ImageManager.h"
#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Actions/Kavlo.Core.Actions.StatusMessage.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionExpander.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Core/Utils/Kavlo.Core.Utils.Crypto.h"
#include "Core/Utils/Kavlo.Core.Utils.ErrorReporting.h"
#include "Core/Utils/Kavlo.Core.Utils.Paths.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Utils.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string_view>
#include <thread>

namespace Kavlo {

namespace {

std::mutex& CopierLock()
{
  static std::mutex lock;
  return lock;
}

TObjectCopier& Copier()
{
  static TObjectCopier copier;
  return copier;
}

struct TTokenKey
{
  std::mutex Lock;
  std::string Key = "qz7[-]4wen5 ";
};

TTokenKey& TokenKey()
{
  static TTokenKey key;
  return key;
}

bool IsBlank(const std::string& text)
{
  return Platform::Trim(text).empty();
}

// The registry's image manager, or nothing when no registry is registered
// (an action made before start-up, or in a tool without types).
ICoreActionImageManagerPtr FindImageManager()
{
  try {
    return ActionImageManager();
  } catch (const EIoCResolutionException&) {
    return nullptr;
  }
}

} // namespace

TZBActionTypeData::TZBActionTypeData(TZBActionClass actionClass, std::string name, std::string category,
                                     std::string package, std::string actionTypeID, std::string keywords)
  : ActionClass(actionClass),
    Name(std::move(name)),
    Category(std::move(category)),
    ActionTypeID(std::move(actionTypeID)),
    Package(std::move(package)),
    Keywords(std::move(keywords))
{}

TZBAction::TZBAction() = default;

TZBAction::~TZBAction()
{
  SetObjectStates(GetObjectStates().Include(TObjectState::osDestroying));
}

const TClassMeta& TZBAction::ClassMeta()
{
  using A = TZBAction;
  static const TClassMeta& meta =
      TClassBuilder<A>("TZBAction", &TSerializableObject::ClassMeta())
          .ExposeMethods(TExposeRule{false, false, false, ""})
          .ExposeProperties(TExposeRule{false, false, true, "OutputMonitors"})
          .Property("ID", &A::GetObjectID, &A::SetObjectID)
          .Property("ActionTypeID", &A::GetActionTypeID, &A::SetActionTypeID)
          .Property("Description", &A::GetDescription, &A::SetDescription)
          .Stored(&A::IsDescriptionStored)
          .Property("IgnoreFailure", &A::GetIgnoreFailure, &A::SetIgnoreFailure)
          .Default(0)
          .Property("Condition", &A::GetCondition)
          .Property("Enabled", &A::GetEnabled, &A::SetEnabled)
          .Default(1)
          .Property("Locked", &A::GetLocked, &A::SetLocked)
          .Default(0)
          .Property("NodeCollapsed", &A::GetNodeCollapsed, &A::SetNodeCollapsed)
          .NotStored()
          .Property("ActionLogTitle", &A::GetActionLogTitle, &A::SetActionLogTitle)
          .Stored(&A::IsActionLogTitleStored)
          .Property("PauseInterval", &A::GetPauseInterval, &A::SetPauseInterval)
          .Default(0)
          .Property("ChildActionCount", &A::GetChildActionCount)
          .Property("HasChildActions", &A::GetHasChildActions)
          .Property("ActionName", &A::InternalGetActionName)
          .Property("ActionComment", &A::GetActionComment, &A::SetActionComment)
          .Property("SuppressStatusMessages", &A::GetSuppressStatusMessages, &A::SetSuppressStatusMessages)
          .Default(0)
          .Property("LogToVariable", &A::GetLogToVariable, &A::SetLogToVariable)
          .TypeName("TVariableName")
          .Property("MaxRetryAttempts", &A::GetMaxRetryAttempts, &A::SetMaxRetryAttempts)
          .Default(0)
          .Property("RetryPauseInterval", &A::GetRetryPauseInterval, &A::SetRtryPauseInterval)
          .Default(1000)
          .Property("ExpandActionLogTitle", &A::GetExpandActionLogTitle, &A::SetExpandActionLogTitle)
          .Default(1)
          .Property("ActionTextColor", &A::GetActionTextColor, &A::SetActionTextColor)
          .Default(0)
          .SerializeIfForced()
          .Property("ActionDescription", &A::GetFormattedDescription, &A::SetActionDescription)
          .NotStored()
          .SerializeIfForced()
          .Property("InstanceID", &A::GetInstanceID)
          .Property("LogActionProperties", &A::GetLogActionProperties, &A::SetLogActionProperties)
          .Default(0)
          .Property("HideActionFromLog", &A::GetHideActionFromLog, &A::SetHideActionFromLog)
          .Default(0)
          .Property("ActionPackage", &A::GetActionPackage)
          .Property("ErrorCount", &A::GetErrorCount)
          .Property("Errors", &A::GetErrors)
          .Property("TimedOut", &A::GetTimedOut)
          .Property("RetryCount", [](A& self) { return self.FRetryCount; })
          // Shown to scripts only as the scripting service registers them.
          .Method("SendMessageFromScript", &A::SendMessageFromScript)
          .Method("ExpandExpressionFromScript", &A::ExpandExpressionFromScript)
          .Method("SetLogTitle", &A::SetLogTitle)
          .Method("SetVariable", &A::SetVariable)
          .Method("GetChildAction", &A::GetChildAction)
          .Method("GetParent", &A::GetParent)
          .Method("SendProgress", &A::SendProgress)
          .Method("Sleep", &A::Sleep)
          .Method("Echo", &A::Echo)
          .Method("SendMetricInt", &A::SendMetricInt)
          .Method("SendMetricString", &A::SendMetricString)
          .Method("EncryptString", &A::EncryptString)
          .Method("DecryptString", &A::DecryptString)
          .Register();
  return meta;
}

void RegisterBaseAction()
{
  TSerializationRegistry::RegisterClass<TZBAction>();
  TActionStatusMessageScriptImpl::ClassMeta();
}

void TZBAction::SetObjectCopier(TObjectCopier copier)
{
  std::lock_guard lock(CopierLock());
  Copier() = std::move(copier);
}

std::string TZBAction::ImpersonationTokenKey()
{
  std::lock_guard lock(TokenKey().Lock);
  return TokenKey().Key;
}

void TZBAction::SetImpersonationTokenKey(const std::string& key)
{
  std::lock_guard lock(TokenKey().Lock);
  TokenKey().Key = key;
}

IZBActionPtr TZBAction::Self()
{
  return OwnedAs<IZBAction>(this);
}

// Serialization

void TZBAction::GetChildren(const TSerializeChildProc& proc)
{
  TSerializableObject::GetChildren(proc);
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(FChildActions))
    proc(child);
  // The standard scripts are made on first use; until then they are blank.
  for (const IZBActionScriptPtr& script : FScripts)
    if (!IsBlank(script->GetScript()))
      proc(script);
  for (const IZBActionOutputMonitorPtr& monitor : FOutputMonitors)
    if (auto serializable = Supports<ISerializable>(monitor))
      proc(serializable);
}

void TZBAction::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  if (auto action = Supports<IZBAction>(child))
    action->SetParent(Self());
  else if (auto script = Supports<IZBActionScript>(child))
    AttachScript(script);
  else if (auto monitor = Supports<IZBActionOutputMonitor>(child))
    FOutputMonitors.push_back(monitor);
}

void TZBAction::SetRootObject(const ISerializablePtr& root)
{
  TSerializableObject::SetRootObject(root);
  const IZBProjectPtr project = Supports<IZBProject>(root);
  FProject = project ? TWeakReference<IZBProject>(project) : TWeakReference<IZBProject>();
  const auto objects = Supports<IGetProjectObjListPriv>(project);
  FProjectObjects =
      objects ? TWeakReference<IGetProjectObjListPriv>(objects) : TWeakReference<IGetProjectObjListPriv>();
}

void TZBAction::Loaded()
{
  TSerializableObject::Loaded();
  FOriginalActionID.reset();
  if (!FActionTypeID.empty())
    if (ICoreActionImageManagerPtr images = FindImageManager()) {
      FImageIndex = images->GetImageIndexByTypeID(FActionTypeID);
      FImageIndexKnown = true;
    }
}

std::string TZBAction::GetObjectID()
{
  return TSerializableObject::GetObjectID();
}

void TZBAction::SetObjectID(const std::string& id)
{
  // While the action is read, the ID it is read with becomes the original
  // one when it is loaded.
  if (!FOriginalActionID && !GetObjectStates().Contains(TObjectState::osReading))
    FOriginalActionID = ObjectID();
  TSerializableObject::SetObjectID(id);
}

void TZBAction::ResetID()
{
  FOriginalActionID = ObjectID();
  TSerializableObject::ResetID();
}

void TZBAction::ResetAllIDs()
{
  TSerializableObject::ResetAllIDs();
  FOriginalActionID.reset();
}

void TZBAction::RestoreID()
{
  SetObjectID(std::string(OriginalActionID()));
  TSerializableObject::RestoreID();
}

const std::string& TZBAction::OriginalActionID() const
{
  return FOriginalActionID ? *FOriginalActionID : ObjectID();
}

// Scripts

std::vector<IZBActionScriptPtr>& TZBAction::Scripts()
{
  if (!FScriptsAdded) {
    FScriptsAdded = true;
    AddActionScripts();
  }
  return FScripts;
}

void TZBAction::AddActionScripts()
{
  for (const char* name : StandardScriptNames) {
    DeclareStandardScriptParams(AddScript(name), false);
    if (IsComment())
      break;  // a comment has only its condition
  }
}

IZBActionScriptPtr TZBAction::AddScript(const std::string& name)
{
  if (IZBActionScriptPtr existing = GetScriptByName(name))
    return existing;
  IZBActionScriptPtr script = CreateScriptObject();
  script->SetName(name);
  script->SetScriptLanguage(DefaultScriptLanguage);
  FScripts.push_back(script);
  return script;
}

void TZBAction::ClearScripts()
{
  FScripts.clear();
  FScriptsAdded = true;
  AddActionScripts();
}

bool TZBAction::ExecuteScript(const std::string& name, Platform::Variant& result)
{
  const IZBActionContextPtr context = FContext.load();
  return context && context->ExecuteScript(Self(), name, result);
}

void TZBAction::AttachScript(const IZBActionScriptPtr& script)
{
  if (IsComment())
    return;
  std::vector<IZBActionScriptPtr>& scripts = Scripts();
  const std::string name = script->GetName();
  const auto exact = std::find_if(scripts.begin(), scripts.end(),
                                  [&](const IZBActionScriptPtr& s) { return s->GetName() == name; });
  if (exact != scripts.end())
    *exact = script;
  else if (!GetScriptByName(name))
    scripts.push_back(script);
  if (!DeclareStandardScriptParams(script, true))
    InitialiseScriptParams(script);
}

IZBActionScriptPtr TZBAction::GetScript(int Index)
{
  std::vector<IZBActionScriptPtr>& scripts = Scripts();
  if (Index < 0 || Index >= static_cast<int>(scripts.size()))
    return nullptr;
  return scripts[static_cast<std::size_t>(Index)];
}

IZBActionScriptPtr TZBAction::GetScriptByName(const std::string& name)
{
  const std::vector<IZBActionScriptPtr>& scripts = Scripts();
  // The runner asks for the standard scripts by their exact names at every
  // step: an exact match is found without folding case.
  for (const IZBActionScriptPtr& script : scripts)
    if (script->GetName() == name)
      return script;
  for (const IZBActionScriptPtr& script : scripts)
    if (Platform::SameName(script->GetName(), name))
      return script;
  return nullptr;
}

TZBStepScripts TZBAction::StepScripts()
{
  using namespace std::string_view_literals;
  TZBStepScripts scripts;
  if (!FScriptsAdded)
    return scripts;
  // The standard scripts come first: the walk ends once the three are found.
  for (const IZBActionScriptPtr& script : Scripts()) {
    const std::string name = script->GetName();
    if (!scripts.Condition && name == "Condition"sv)
      scripts.Condition = script;
    else if (!scripts.BeforeAction && name == "BeforeAction"sv)
      scripts.BeforeAction = script;
    else if (!scripts.AfterAction && name == "AfterAction"sv)
      scripts.AfterAction = script;
    if (scripts.Condition && scripts.BeforeAction && scripts.AfterAction)
      break;
  }
  if (!scripts.Condition)
    scripts.Condition = GetCondition();
  if (!scripts.BeforeAction)
    scripts.BeforeAction = GetScriptByName("BeforeAction");
  if (!scripts.AfterAction)
    scripts.AfterAction = GetScriptByName("AfterAction");
  return scripts;
}

IZBActionScriptPtr TZBAction::RunnableScript(const std::string& name)
{
  if (!FScriptsAdded)
    return nullptr;
  IZBActionScriptPtr script = GetScriptByName(name);
  return script && !IsBlank(script->GetScript()) ? script : nullptr;
}

int TZBAction::GetScriptCount()
{
  return static_cast<int>(Scripts().size());
}

IZBActionScriptPtr TZBAction::GetCondition()
{
  return GetScriptByName("Condition");
}

void TZBAction::SetDefaultScriptLang(const std::string& value)
{
  for (const IZBActionScriptPtr& script : Scripts())
    script->SetScriptLanguage(value);
}

bool TZBAction::ActionHasScript()
{
  for (const IZBActionScriptPtr& script : Scripts())
    if (!Platform::SameName(script->GetName(), "Condition") && !IsBlank(script->GetScript()))
      return true;
  return false;
}

bool TZBAction::ActionHasCondition()
{
  const IZBActionScriptPtr condition = GetCondition();
  return condition && !IsBlank(condition->GetScript());
}

void TZBAction::InitialiseScriptParams(const IZBActionScriptPtr& /*script*/) {}

// Hooks and plain state

void TZBAction::BeforeActionExecute() {}

void TZBAction::AfterExecute(bool /*result*/) {}

std::string TZBAction::GetActionTypeID()
{
  return FActionTypeID;
}

void TZBAction::SetActionTypeID(const std::string& value)
{
  FActionTypeID = value;
}

void TZBAction::BeforeDeletion()
{
  if (IZBProjectPtr project = GetProject())
    project->ProjectInfoActionClearPersistValues(OriginalActionID());
}

bool TZBAction::Execute()
{
  return false;
}

IZBActionContextPtr TZBAction::GetActionContext()
{
  return FContext.load();
}

std::string TZBAction::GetDescription()
{
  return FDescription.empty() ? GetFormattedDescription() : FDescription;
}

void TZBAction::SetDescription(const std::string& value)
{
  if (Platform::SameName(value, GetFormattedDescription()))
    FDescription.clear();
  else
    FDescription = value;
}

bool TZBAction::IsDescriptionStored()
{
  return !FDescription.empty() && FDescription != GetFormattedDescription();
}

std::string TZBAction::GetActionLogTitle()
{
  return FActionLogTitle.empty() ? GetDescription() : FActionLogTitle;
}

void TZBAction::SetActionLogTitle(const std::string& value)
{
  FActionLogTitle = value != GetDescription() ? value : std::string();
  if (const IZBActionContextPtr context = FContext.load())
    context->SendSetActionLogTitleMessage(Self(), GetActionLogTitle());
}

bool TZBAction::IsActionLogTitleStored()
{
  return !FActionLogTitle.empty() && FActionLogTitle != GetDescription();
}

bool TZBAction::GetIgnoreFailure()
{
  return GetCanIgnoreFailure() && FIgnoreFailure;
}

void TZBAction::SetIgnoreFailure(bool value)
{
  FIgnoreFailure = value;
}

bool TZBAction::GetEnabled()
{
  return FEnabled;
}

void TZBAction::SetEnabled(bool value)
{
  FEnabled = value;
}

bool TZBAction::GetFiltered()
{
  return FFiltered;
}

void TZBAction::SetFiltered(bool value)
{
  FFiltered = value;
}

bool TZBAction::GetLocked()
{
  return FLocked;
}

void TZBAction::SetLocked(bool value)
{
  FLocked = value;
}

IActionBreakPointPtr TZBAction::GetBreakPoint()
{
  return FBreakPoint;
}

void TZBAction::CreateBreakPoint()
{
  FBreakPoint = TCoreIoC::Resolve<IActionBreakPoint>();
  FBreakPoint->SetActionID(GetObjectID());
}

void TZBAction::AssignBreakPoint(const IActionBreakPointPtr& breakPoint)
{
  FBreakPoint = breakPoint;
}

void TZBAction::CloneBreakPoint(const IActionBreakPointPtr& ABreakPointToClone)
{
  FBreakPoint = ABreakPointToClone ? ABreakPointToClone->Clone() : nullptr;
  if (FBreakPoint)
    FBreakPoint->SetActionID(GetObjectID());
}

void TZBAction::ClearBreakPoint()
{
  FBreakPoint.reset();
}

TZBActionStatus TZBAction::GetActionStatus()
{
  return FStatus;
}

void TZBAction::SetActionStatus(TZBActionStatus value)
{
  FStatus = value;
  if (FInjectedAction)
    FInjectedAction->SetActionStatus(value);
}

TZBActionOutputMonitorList& TZBAction::GetOutputMonitors()
{
  return FOutputMonitors;
}

bool TZBAction::GetNodeCollapsed()
{
  return FNodeCollapsed;
}

void TZBAction::SetNodeCollapsed(bool value)
{
  FNodeCollapsed = value;
}

TZBAction* TZBAction::GetObjectImplmentation()
{
  return this;
}

bool TZBAction::GetCanHaveScripts()
{
  return true;
}

bool TZBAction::GetCanIgnoreFailure()
{
  return GetActionType() != TZBActionType::atRunActionListAction;
}

bool TZBAction::GetIsErrorFatal()
{
  return false;
}

std::string TZBAction::GetStatusText()
{
  switch (FStatus) {
    case TZBActionStatus::bsBreak:
      return "Paused";
    case TZBActionStatus::bsRunning:
      return "Running";
    case TZBActionStatus::bsSkipped:
    case TZBActionStatus::bsCompletedSkipped:
      return "Skipped";
    case TZBActionStatus::bsCompleted:
      return FRunCount < 2 ? "Completed" : "Completed x " + std::to_string(FRunCount);
    case TZBActionStatus::bsError:
      return "Error";
    case TZBActionStatus::bsErrorIgnored:
      return "Error Ignored";
    default:
      return {};
  }
}

std::uint32_t TZBAction::GetPauseInterval()
{
  return FPauseInterval;
}

void TZBAction::SetPauseInterval(std::uint32_t value)
{
  FPauseInterval = std::min(value, MaxPauseInterval);
}

std::uint32_t TZBAction::GetRetryPauseInterval()
{
  return FRetryPauseInterval;
}

void TZBAction::SetRtryPauseInterval(std::uint32_t value)
{
  FRetryPauseInterval = value;
}

std::uint32_t TZBAction::GetMaxRetryAttempts()
{
  return FMaxRetryAttempts;
}

void TZBAction::SetMaxRetryAttempts(std::uint32_t value)
{
  FMaxRetryAttempts = value;
}

int TZBAction::GetRetryCount()
{
  return static_cast<int>(FRetryCount);
}

void TZBAction::SetRetryCount(int value)
{
  FRetryCount = static_cast<std::uint32_t>(value);
}

bool TZBAction::GetExpandActionLogTitle()
{
  return FExpandActionLogTitle;
}

void TZBAction::SetExpandActionLogTitle(bool value)
{
  FExpandActionLogTitle = value;
}

bool TZBAction::GetSuppressStatusMessages()
{
  return FSuppressStatusMessages;
}

void TZBAction::SetSuppressStatusMessages(bool value)
{
  FSuppressStatusMessages = value;
}

std::string TZBAction::GetActionComment()
{
  return FActionComment;
}

void TZBAction::SetActionComment(const std::string& Value)
{
  FActionComment = Value;
}

std::uint32_t TZBAction::GetActionTextColor()
{
  return FActionTextColor;
}

void TZBAction::SetActionTextColor(std::uint32_t Value)
{
  FActionTextColor = Value;
}

bool TZBAction::GetLogActionProperties()
{
  return FLogActionProperties;
}

void TZBAction::SetLogActionProperties(bool Value)
{
  FLogActionProperties = Value;
}

bool TZBAction::GetHideActionFromLog()
{
  return FHideActionFromLog;
}

void TZBAction::SetHideActionFromLog(bool Value)
{
  FHideActionFromLog = Value;
}

bool TZBAction::IsHiddenFromLog()
{
  return FHideActionFromLog;
}

TVariableName TZBAction::GetLogToVariable()
{
  return FLogToVariable;
}

void TZBAction::SetLogToVariable(const TVariableName& value)
{
  FLogToVariable = value;
}

bool TZBAction::GetStopSignalled()
{
  return FStopSignalled;
}

bool TZBAction::IsStopSignalled()
{
  return FStopSignalled;
}

// Identities

int TZBAction::GetRunCount()
{
  return FRunCount;
}

void TZBAction::SetRunCount(int value)
{
  FRunCount = value;
  if (FInjectedAction)
    FInjectedAction->SetRunCount(value);
}

std::string TZBAction::GetInstanceID()
{
  return GetObjectID() + std::to_string(FRunCount);
}

std::string TZBAction::GetParentInstanceID()
{
  const IZBActionPtr parent = GetParent();
  if (!parent || parent->GetIsRootAction())
    return {};
  return parent->GetObjectID() + std::to_string(parent->GetRunCount());
}

std::string TZBAction::GetParentActionID()
{
  const IZBActionPtr parent = GetParent();
  if (!parent || parent->GetIsRootAction())
    return {};
  return parent->GetObjectID();
}

std::string TZBAction::GetOriginalActionID()
{
  return OriginalActionID();
}

void TZBAction::SetOriginalActionID(const std::string& value)
{
  FOriginalActionID = value;
}

void TZBAction::Inject(const IZBActionPtr& value)
{
  FInjectedAction = value;
}

int TZBAction::GetImageIndex()
{
  if (!FImageIndexKnown) {
    FImageIndexKnown = true;
    if (ICoreActionImageManagerPtr images = FindImageManager())
      FImageIndex = images->GetImageIndexByClass(ClassMetaOf(*this));
  }
  return FImageIndex;
}

void TZBAction::SetimageIndex(int value)
{
  FImageIndex = value;
  FImageIndexKnown = true;
}

// Status and resets

void TZBAction::ResetBuildStatus()
{
  FRunCount = 0;
  FRetryCount = 0;
  FStatus = TZBActionStatus::bsReady;
  FErrorCount = 0;
  FErrors.clear();
  FFiltered = false;
  FLastProgress = 254;
  if (FInjectedAction)
    FInjectedAction->ResetBuildStatus();
  if (auto reset = Supports<IZBActionNeedsRuntimeReset>(Self()))
    reset->Reset();
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(FChildActions))
    child->ResetBuildStatus();
}

void TZBAction::ResetChildrenAtRuntime(bool ResetParentAction)
{
  if (ResetParentAction)
    if (auto reset = Supports<IZBActionNeedsRuntimeReset>(Self()))
      reset->Reset();
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(FChildActions))
    child->ResetChildrenAtRuntime(true);
}

void TZBAction::ResetLocalVariables() {}

void TZBAction::ResetLocalVariablesEx(bool /*designTime*/) {}

void TZBAction::ResetLocalVariblesForDesignTime()
{
  ResetLocalVariablesEx(false);
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(FChildActions))
    child->ResetLocalVariblesForDesignTime();
}

void TZBAction::Clear()
{
  BeforeDeletion();
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(FChildActions))
    child->Clear();
  FChildActions.clear();
  FChildSet.clear();
}

void TZBAction::Updated() {}

// Designer metadata

std::string TZBAction::InternalGetActionName()
{
  return GetActionName();
}

std::string TZBAction::GetActionName()
{
  return "ZarnbuildAction";
}

std::string TZBAction::GetActionKeywords()
{
  return {};
}

std::string TZBAction::GetFormattedDescription()
{
  return GetActionName();
}

bool TZBAction::ShowInCodeComplete(const TPropertyMeta& PropInfo)
{
  if (PropInfo.TypeName == "IZBActionScript")
    return false;
  for (const char* name : {"NodeCollapsed", "ActionTypeID", "IsAction", "Enabled"})
    if (PropInfo.Name == name)
      return false;
  return ShowInCodeCompleteEx(PropInfo.TypeName, PropInfo.Name);
}

bool TZBAction::ShowInCodeCompleteEx(const std::string& /*typeName*/, const std::string& /*propertyName*/)
{
  return true;
}

void TZBAction::GetNonSearchProperties(Platform::TStringList& props)
{
  for (const char* name : {"ActionName", "Password", "EncryptedPassword", "Cookie"})
    props.Add(name);
}

void TZBAction::GetHiddenProperties(Platform::TStringList& props)
{
  for (const char* name : {"ActionTypeID", "NodeCollapsed", "ChildActionCount", "IsAction", "ActionTextColor"})
    props.Add(name);
  if (!GetCanIgnoreFailure())
    props.Add("IgnoreFailure");
  props.Add("ImpersonateToken");
  if (!CanImpersonateUser())
    for (const char* name :
         {"ImpersonateUser", "ImpersonateUsername", "ImpersonatePassword", "ImpersonateUseNetCredOnly"})
      props.Add(name);
  for (const char* name : {"ActionDescription", "InstanceID", "OutputMonitors", "Password"})
    props.Add(name);
}

void TZBAction::GetPropertyHelp(Platform::TStringList& desc)
{
  for (const char* line : {
           "Description=Describes the purpose of the action.\r\n\r\nClear this property to revert to an automatic "
           "description.",
           "ActionComment=Allows you to add documentation to the action instance\r\n\r\nThis property is visible "
           "in the Runtime tab of the action property page.",
           "Enabled=Enables/Disables the Action",
           "IgnoreFailure=If set, failure of the action will be ignored (the action will always be treated as if "
           "it succeeded.)",
           "PauseInterval=Interval (ms) to pause after completing action",
           "MaxRetryAttempts=The number of retry attempts to make if the action fails",
           "ActionLogTitle=Sets a different title for the action for logging purposes. This title is only ever "
           "used in the Log.\r\n\r\nClear this property to revert to the Description.",
           "ExpandActionLogTitle=Expand variables in the Action Log Title",
           "LogToVariable=Sets the value of the specified variable to the output of the action",
           "LogActionProperties=Records the properties of the action to the log before the action runs",
           "HideActionFromLog=Hide the action from the log unless it executes in error",
           "RetryPauseInterval=The length of time to wait between retries (in ms)",
           "SuppressStatusMessages=Prevents logging of the action messages",
           "ActionPackage=The action is loaded from this action package file.",
           "ActionName=The action name, as shown in the Action Types list.",
       })
    desc.Add(line);
}

void TZBAction::GetPropertyAlias(Platform::TStringList& alias)
{
  alias.Clear();
  for (const char* line : {"[Behaviour]",
                           "Enabled",
                           "IgnoreFailure=Ignore Failure",
                           "PauseInterval=Pause Interval",
                           "MaxRetryAttempts=Retry Attempts",
                           "RetryPauseInterval=Retry Pause Interval",
                           "[Run As User]",
                           "ImpersonateUser=Enable Run As User",
                           "ImpersonateUserName=Username",
                           "ImpersonateUseNetCredOnly=Use Network Credentials Only",
                           "[Logging]",
                           "ActionLogTitle=Action Log Title",
                           "ExpandActionLogTitle=Expand Action Log Title",
                           "LogToVariable=Log To Variable",
                           "LogActionProperties=Log Action Properties",
                           "HideActionFromLog=Hide Action From Log",
                           "SuppressStatusMessages=Suppress Log Messages",
                           "[Identity]",
                           "ActionName=Action Name",
                           "ActionPackage=Package",
                           "[Description]",
                           "Description",
                           "ActionComment=Comment"})
    alias.Add(line);
  alias.Add("[" + GetActionName() + "]");
}

void TZBAction::GetReadOnlyProperties(Platform::TStringList& props)
{
  props.Add("ActionPackage");
}

std::string TZBAction::GetDefaultPropertyName()
{
  return "Description";
}

std::string TZBAction::GetQuickHelpFilename()
{
  return {};
}

int TZBAction::GetHelpTopicID()
{
  return -1;
}

std::string TZBAction::GetActionPackage()
{
  if (FActionPackage.empty()) {
    try {
      FActionPackage = ActionServiceInternal()->GetPackageByActionName(GetActionName());
    } catch (const EIoCResolutionException&) {
      // no registry: no package to name
    }
  }
  return FActionPackage;
}

std::string TZBAction::GetCopyRight()
{
  int year = 0, month = 0, day = 0;
  Platform::DecodeDate(Platform::Now(), year, month, day);
  return "Copyright (c) 2000-" + std::to_string(year) + " Kavlo. All rights reserved.";
}

bool TZBAction::IsComment()
{
  return false;
}

bool TZBAction::CanImpersonateUser()
{
  return false;
}

TZBActionType TZBAction::GetActionType()
{
  return TZBActionType::atStandardAction;
}

bool TZBAction::GetTimedOut()
{
  return false;
}

bool TZBAction::GetCanTimeout()
{
  return false;
}

std::string TZBAction::GetErrors()
{
  return FErrors;
}

std::string TZBAction::GetErrorActionDescription()
{
  return ExpandExpression(GetDescription(), false);
}

bool TZBAction::GetHasChildErrors()
{
  for (const IZBActionPtr& child : FChildActions)
    if (child->GetActionStatus() == TZBActionStatus::bsError || child->GetHasChildErrors())
      return true;
  return false;
}

IEnvironmentBlockPtr TZBAction::GetEnvironmentBlock()
{
  return nullptr;
}

// Tree

IZBActionPtr TZBAction::GetParent()
{
  return FParent.Data();
}

void TZBAction::SetParent(const IZBActionPtr& value)
{
  const IZBActionPtr self = Self();
  if (IZBActionPtr parent = FParent.Data())
    parent->RemoveChildAction(self);
  FParent.Clear();
  if (!value)
    return;
  FParent = TWeakReference<IZBAction>(value);
  value->AddChildAction(self);
  ParentChanged();
}

void TZBAction::InternalSetParent(const IZBActionPtr& AParent)
{
  FParent = TWeakReference<IZBAction>(AParent);
}

void TZBAction::ParentChanged()
{
  HandleParentChanged();
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(FChildActions))
    child->ParentChanged();
}

void TZBAction::HandleParentChanged() {}

bool TZBAction::GetIsRootAction()
{
  return !GetParent();
}

bool TZBAction::GetIsRunable()
{
  return FEnabled && !FFiltered && GetActionType() != TZBActionType::atCommentAction;
}

IZBActionPtr TZBAction::GetChildAction(int index)
{
  if (index < 0 || index >= GetChildActionCount())
    return nullptr;
  return FChildActions[static_cast<std::size_t>(index)];
}

int TZBAction::GetChildActionCount()
{
  return static_cast<int>(FChildActions.size());
}

bool TZBAction::GetHasChildActions()
{
  return !FChildActions.empty();
}

int TZBAction::GetChildActionIndexOf(const IZBActionPtr& Action)
{
  // The walker asks for the child it found last or the one after it: look
  // there first, so stepping through a long list stays linear.
  const std::size_t hint = FChildIndexHint.load(std::memory_order_relaxed);
  for (const std::size_t index : {hint, hint + 1})
    if (index < FChildActions.size() && FChildActions[index] == Action) {
      FChildIndexHint.store(index, std::memory_order_relaxed);
      return static_cast<int>(index);
    }
  if (!FChildSet.contains(Action.get()))
    return -1;
  const auto found = std::find(FChildActions.begin(), FChildActions.end(), Action);
  const auto index = static_cast<std::size_t>(found - FChildActions.begin());
  FChildIndexHint.store(index, std::memory_order_relaxed);
  return static_cast<int>(index);
}

bool TZBAction::IsChildAction(const IZBActionPtr& Action)
{
  return GetChildActionIndexOf(Action) >= 0;
}

void TZBAction::AddChildAction(const IZBActionPtr& Action)
{
  if (Action && FChildSet.insert(Action.get()).second)
    FChildActions.push_back(Action);
}

void TZBAction::RemoveChildAction(const IZBActionPtr& Action)
{
  const int index = GetChildActionIndexOf(Action);
  if (index < 0)
    return;
  FChildActions.erase(FChildActions.begin() + index);
  FChildSet.erase(Action.get());
}

void TZBAction::RemoveChildren()
{
  FChildActions.clear();
  FChildSet.clear();
}

void TZBAction::MoveChildBefore(const IZBActionPtr& childAction, const IZBActionPtr& Action)
{
  if (childAction == Action || !IsChildAction(childAction) || !IsChildAction(Action))
    return;
  RemoveChildAction(childAction);
  FChildActions.insert(FChildActions.begin() + GetChildActionIndexOf(Action), childAction);
  FChildSet.insert(childAction.get());
}

void TZBAction::MoveChildAfter(const IZBActionPtr& childAction, const IZBActionPtr& Action)
{
  if (childAction == Action || !IsChildAction(childAction) || !IsChildAction(Action))
    return;
  RemoveChildAction(childAction);
  FChildActions.insert(FChildActions.begin() + GetChildActionIndexOf(Action) + 1, childAction);
  FChildSet.insert(childAction.get());
}

bool TZBAction::IsUnder(const IZBActionPtr& Action)
{
  for (IZBActionPtr ancestor = GetParent(); ancestor; ancestor = ancestor->GetParent())
    if (ancestor == Action)
      return true;
  return false;
}

IZBActionPtr TZBAction::GetNextSibling()
{
  const IZBActionPtr parent = GetParent();
  return parent ? parent->GetChildAction(parent->GetChildActionIndexOf(Self()) + 1) : nullptr;
}

IZBActionPtr TZBAction::GetPrevSibling()
{
  const IZBActionPtr parent = GetParent();
  if (!parent)
    return nullptr;
  const int index = parent->GetChildActionIndexOf(Self());
  return index > 0 ? parent->GetChildAction(index - 1) : nullptr;
}

IZBActionPtr TZBAction::GetFirstExcutableChildAction()
{
  for (const IZBActionPtr& child : FChildActions)
    if (child->GetIsRunable())
      return child;
  return nullptr;
}

IZBActionPtr TZBAction::GetActionByOriginalID(const std::string& originalID)
{
  for (const IZBActionPtr& child : FChildActions)
    if (Platform::SameName(child->GetOriginalActionID(), originalID))
      return child;
  for (const IZBActionPtr& child : FChildActions)
    if (IZBActionPtr found = child->GetActionByOriginalID(originalID))
      return found;
  return nullptr;
}

bool TZBAction::CanRunUnderAsync()
{
  return true;
}

bool TZBAction::IsUnderAsync()
{
  if (GetActionType() == TZBActionType::atAsyncAction)
    return true;
  const IZBActionPtr parent = GetParent();
  return parent && parent->IsUnderAsync();
}

bool TZBAction::IsActionOrKidsBannedUnderAsync()
{
  if (!CanRunUnderAsync())
    return true;
  for (const IZBActionPtr& child : FChildActions)
    if (child->IsActionOrKidsBannedUnderAsync())
      return true;
  return false;
}

bool TZBAction::CanMoveTo(const IZBActionPtr& newParent)
{
  return !(newParent && newParent->IsUnderAsync() && IsActionOrKidsBannedUnderAsync());
}

std::string TZBAction::GetObjectLockID()
{
  return {};
}

std::string TZBAction::GetEffectiveLockID()
{
  std::string lockID = GetObjectLockID();
  return lockID.empty() ? GetObjectID() : lockID;
}

// The next-action walker

void TZBAction::GetNextActionSource(TZBNextActionSourceState /*state*/, TZBNextAction& /*next*/) {}

IZBActionPtr TZBAction::GetNextAction(const IZBActionContextPtr& context, const IZBActionPtr& Action)
{
  IZBActionContextPtr previous = FContext.exchange(context);
  try {
    IZBActionPtr result = GetNextAction(Action);
    FContext.store(std::move(previous));
    return result;
  } catch (...) {
    FContext.store(std::move(previous));
    throw;
  }
}

IZBActionPtr TZBAction::ParentAnswer()
{
  const IZBActionPtr parent = GetParent();
  return parent ? parent->GetNextAction(Self()) : nullptr;
}

IZBActionPtr TZBAction::NextRunnableChildAfter(int index)
{
  for (std::size_t i = static_cast<std::size_t>(index) + 1; i < FChildActions.size(); ++i)
    if (FChildActions[i]->GetIsRunable())
      return FChildActions[i];
  return nullptr;
}

IZBActionPtr TZBAction::ActOnNextAction(TZBNextAction next)
{
  switch (next) {
    case TZBNextAction::naNone:
      return nullptr;
    case TZBNextAction::naFirstChild:
      if (IZBActionPtr child = GetFirstExcutableChildAction())
        return child;
      return ParentAnswer();
    case TZBNextAction::naSelf:
      return Self();
    case TZBNextAction::naDelegateToParent:
      return ParentAnswer();
    case TZBNextAction::naParentNextSibling: {
      const IZBActionPtr parent = GetParent();
      if (!parent || parent->GetIsRootAction())
        return nullptr;
      for (IZBActionPtr sibling = parent->GetNextSibling(); sibling; sibling = sibling->GetNextSibling())
        if (sibling->GetEnabled() && sibling->GetActionType() != TZBActionType::atCommentAction)
          return sibling;
      const IZBActionPtr grandparent = parent->GetParent();
      return grandparent ? grandparent->GetNextAction(FContext.load(), parent) : nullptr;
    }
  }
  return nullptr;
}

IZBActionPtr TZBAction::GetNextAction(const IZBActionPtr& Action)
{
  if (!Action)
    return nullptr;
  const bool eligible = FEnabled && (FStatus == TZBActionStatus::bsReady || FStatus == TZBActionStatus::bsRunning ||
                                     FStatus == TZBActionStatus::bsCompleted);
  if (!eligible)
    return ParentAnswer();
  if (Action.get() == static_cast<IZBAction*>(this)) {
    TZBNextAction next = TZBNextAction::naFirstChild;
    GetNextActionSource(TZBNextActionSourceState::nsBeforeChildren, next);
    return ActOnNextAction(next);
  }
  const int index = GetChildActionIndexOf(Action);
  if (index < 0)
    return nullptr;
  if (IZBActionPtr child = NextRunnableChildAfter(index))
    return child;
  TZBNextAction next = TZBNextAction::naDelegateToParent;
  GetNextActionSource(TZBNextActionSourceState::nsAfterChildren, next);
  return ActOnNextAction(next);
}

// Run life cycle

bool TZBAction::GetIsPausingAfterRun()
{
  return FPausingAfterRun;
}

bool TZBAction::CanSkipPause()
{
  return FPausingAfterRun;
}

void TZBAction::SkipPause()
{
  std::lock_guard lock(FRunLock);
  if (FPauseEvent)
    FPauseEvent->SetEvent();
}

void TZBAction::StartAction(const IZBActionContextPtr& context)
{
  if (!context)
    throw Exception("StartAction needs a context");
  FContext.store(context);
  // A stop or terminate from here on belongs to this run of the action.
  FStopSignalled = false;
  FTerminated = false;
  SetActionStatus(TZBActionStatus::bsReady);
  SetRunCount(FRunCount + 1);
  ResetOutputMonitors();
  FAcquisitions = ProjectObjectAcquisitions();
  FHeldMark = FAcquisitions ? FAcquisitions->GetHeldCount() : 0;
}

std::shared_ptr<IZBProjectObjectAcquisitions> TZBAction::ProjectObjectAcquisitions()
{
  const auto project = FProject.IsAlive() ? FProjectObjects.Data()
                                          : Supports<IGetProjectObjListPriv>(FContext.load()->GetProject());
  return project ? Supports<IZBProjectObjectAcquisitions>(project->GetProjObjListPriv()) : nullptr;
}

void TZBAction::EndAction(bool /*ActionResult*/)
{
  if (FAcquisitions)
    FAcquisitions->ReleaseHeldSince(FHeldMark);
  FAcquisitions.reset();
  DropLogBuffer();
  FContext.store(nullptr);
}

void TZBAction::DropLogBuffer()
{
  // Only the run thread starts or drops the buffer: it reads whether there is
  // one without the lock, which other threads take to append to it.
  if (!FLogBuffer)
    return;
  std::lock_guard lock(FMessageStateLock);
  FLogBuffer.reset();
}

void TZBAction::ResetOutputMonitors()
{
  for (const IZBActionOutputMonitorPtr& monitor : FOutputMonitors)
    monitor->Reset();
}

bool TZBAction::DoExecute()
{
  if (FStopSignalled)
    return false;
  {
    std::lock_guard lock(FRunLock);
    if (!FRunEventObject)
      FRunEventObject = std::make_shared<Platform::TEvent>(false, false);
    FRunEvent = FRunEventObject;
    // Only a terminate signals the event, and only while an execution holds
    // it: the execution's end resets it after one, so it is unsignalled here.
    // A terminate that came before the event was held still wakes the wait.
    if (FTerminated)
      FRunEvent->SetEvent();
  }
  struct TExecutionScope
  {
    TZBAction& Action;
    ~TExecutionScope()
    {
      Action.DropLogBuffer();
      std::lock_guard lock(Action.FRunLock);
      if (Action.FTerminated)
        Action.FRunEventObject->ResetEvent();
      Action.FRunEvent.reset();
    }
  } scope{*this};

  if (!FContext.load())
    throw Exception("FContext is nil in DoExecute");
  SetActionStatus(TZBActionStatus::bsRunning);
  // Only the run thread opens or closes message groups: it reads whether one
  // is open without the lock, which other threads' messages take.
  if (!FStatusStack.empty()) {
    std::lock_guard lock(FMessageStateLock);
    FStatusStack.clear();
  }
  if (!FLogToVariable.empty() && !FSuppressStatusMessages && IsVariableDefined(FLogToVariable)) {
    std::lock_guard lock(FMessageStateLock);
    FLogBuffer.emplace();
  }
  if (FExpandActionLogTitle) {
    try {
      ExpandExpression(GetActionLogTitle(), true);
    } catch (const std::exception& e) {
      SendMessage(std::string("Expanding log title failed : ") + e.what(), TStatusTag::Warning);
    }
  }
  if (FLogActionProperties)
    LogActionProperties();

  bool result = false;
  try {
    // A try block's retries are counted by the runner, which runs the Try
    // again: its count must survive into the execution.
    const bool tryBlock = GetActionType() == TZBActionType::atTryAction;
    if (!tryBlock)
      FRetryCount = 0;
    result = InternalExecute();
    if (!result && !tryBlock) {
      while (!result && !FStopSignalled && !FTerminated && RetryAllowed()) {
        ++FRetryCount;
        SendMessage("Retrying action (" + std::to_string(FRetryCount) + " of " + std::to_string(FMaxRetryAttempts) +
                        ")...",
                    TStatusTag::Warning);
        if (WaitForRunEvent(FRetryPauseInterval) || FTerminated)
          break;  // terminated while waiting: no further attempt
        ResetOutputMonitors();
        {
          std::lock_guard lock(FRunLock);
          if (!FTerminated)
            FRunEventObject->ResetEvent();
        }
        result = InternalExecute();
      }
    }

    std::optional<std::string> logged;
    if (FLogBuffer) {
      std::lock_guard lock(FMessageStateLock);
      logged.swap(FLogBuffer);
    }
    if (!FLogToVariable.empty() && logged && !FSuppressStatusMessages) {
      try {
        SetVariable(FLogToVariable, Platform::Variant(*logged));
      } catch (const std::exception& e) {
        SendMessage(std::string("Log to Variable failed : ") + e.what(), TStatusTag::Error);
        result = false;
      }
    }

    if (FStopSignalled)
      result = false;
    if (result) {
      if (FStatus != TZBActionStatus::bsSkipped && FStatus != TZBActionStatus::bsCompletedSkipped)
        SetActionStatus(TZBActionStatus::bsCompleted);
    } else {
      SetActionStatus(FIgnoreFailure ? TZBActionStatus::bsErrorIgnored : TZBActionStatus::bsError);
    }
    if (FStatus != TZBActionStatus::bsError && FPauseInterval > 0)
      PauseAfterRun(result);
  } catch (const std::exception& e) {
    ReportUnhandledException(e.what());
  } catch (...) {
    ReportUnhandledException("Unknown exception");
  }
  return result;
}

void TZBAction::ReportUnhandledException(const std::string& message)
{
  SendMessage("An Unhandled Exception occured in Action : " + GetDescription(), TStatusTag::Error);
  SendMessage(message, TStatusTag::Error);
  SendMessage(SupportRequestText(), TStatusTag::Error);
  if (const std::string trace = GetStackTrace(false, false, false); !trace.empty())
    SendMessage(trace, TStatusTag::Error);
  SetActionStatus(TZBActionStatus::bsError);
}

bool TZBAction::InternalExecute()
{
  {
    std::lock_guard lock(FMessageStateLock);
    FErrors.clear();
  }
  bool result = false;
  try {
    BeforeActionExecute();
    try {
      result = Execute();
    } catch (...) {
      AfterExecute(false);
      throw;
    }
    AfterExecute(result);
  } catch (const EFailAction& e) {
    SendMessage(e.Message(), TStatusTag::Error);
    result = false;
  }
  if (FOutputMonitors.empty())
    return result;
  const IZBActionPtr self = Self();
  for (const IZBActionOutputMonitorPtr& monitor : FOutputMonitors)
    result = monitor->GetResult(result, self);
  return result;
}

std::string TZBAction::CurrentActionListID()
{
  const IZBActionContextPtr context = FContext.load();
  return context ? context->GetCurrentActionListID() : std::string();
}

bool TZBAction::RunCancelled()
{
  const IZBActionContextPtr context = FContext.load();
  const IStepperPtr stepper = context ? context->GetStepper() : nullptr;
  const IRunCancellationTokenPtr token = stepper ? stepper->GetCancellationToken() : nullptr;
  return token && token->IsSignalled();
}

bool TZBAction::RetryAllowed()
{
  if (FRetryCount >= FMaxRetryAttempts || RunCancelled())
    return false;
  const IZBActionScriptPtr script = RunnableScript("OnRetry");
  if (!script)
    return true;
  const IZBActionScriptParamsPtr params = script->GetParams();
  const auto set = [&](const char* name, const Platform::Variant& value) {
    if (const IZBActionScriptParameterPtr param = params->GetParamByName(name))
      param->SetValue(value);
  };
  set("CurrentRetry", Platform::Variant(static_cast<std::int32_t>(FRetryCount + 1)));
  set("AllowRetry", Platform::Variant(true));
  RunEventScript("OnRetry", *params, {{"Action", Self()}});
  const IZBActionScriptParameterPtr allow = params->GetParamByName("AllowRetry");
  return allow && allow->GetValue().AsBoolean();
}

void TZBAction::RunEventScript(const std::string& name, IZBActionScriptParams& params,
                               std::initializer_list<std::pair<const char*, IInterfacePtr>> objects)
{
  const TScriptRunObjects runObjects(params, objects);
  Platform::Variant result;
  bool ran = false;
  try {
    ran = ExecuteScript(name, result);
  } catch (const std::exception& e) {
    throw Exception("Could not execute " + name + " script : " + e.what());
  }
  if (!ran)
    throw Exception(name + " script failed to compile.");
}

void TZBAction::PauseAfterRun(bool& result)
{
  const IZBActionContextPtr context = FContext.load();
  const auto pause = std::make_shared<Platform::TEvent>(false, false);
  {
    std::lock_guard lock(FRunLock);
    FPauseEvent = pause;
  }
  FPausingAfterRun = true;
  const auto endPause = [this, &context] {
    {
      std::lock_guard lock(FRunLock);
      FPauseEvent.reset();
    }
    FPausingAfterRun = false;
    context->SendActionContinuingMessage(Self());
  };
  try {
    context->SendActionPausingMessage(Self());
    pause->WaitFor(FPauseInterval);
  } catch (...) {
    endPause();
    throw;
  }
  endPause();
  if (FTerminated) {
    SendMessage("Action Terminated.", TStatusTag::Error);
    SetActionStatus(TZBActionStatus::bsError);
    result = false;
  }
}

std::shared_ptr<Platform::TEvent> TZBAction::RunEvent()
{
  std::lock_guard lock(FRunLock);
  return FRunEvent;
}

bool TZBAction::WaitForRunEvent(std::uint32_t milliseconds)
{
  const std::shared_ptr<Platform::TEvent> event = RunEvent();
  return event && event->WaitFor(milliseconds) == Platform::TWaitResult::wrSignaled;
}

void TZBAction::Sleep(std::uint32_t milliseconds)
{
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

IProcessPtr TZBAction::CreateProcess()
{
  return TProcess::NewProcess();
}

void TZBAction::StopSignalled()
{
  FStopSignalled = true;
  SendMessage("Stop signalled.", TStatusTag::Error);
  SkipPause();
}

void TZBAction::TerminateAction()
{
  // The flag is set before the signals so that a woken run thread sees it.
  FTerminated = true;
  {
    std::lock_guard lock(FRunLock);
    if (FPauseEvent)
      FPauseEvent->SetEvent();
    if (FRunEvent)
      FRunEvent->SetEvent();
  }
  SendMessage("Terminating...", TStatusTag::Error);
}

bool TZBAction::GetCanTerminate()
{
  return FCanTerminate || FPausingAfterRun;
}

void TZBAction::SetCanTerminate(bool value)
{
  if (value == FCanTerminate)
    return;
  FCanTerminate = value;
  if (FCanTerminateChanged)
    FCanTerminateChanged(value);
}

TCanTerminateChangedCallback TZBAction::GetCanTerminateChanged()
{
  return FCanTerminateChanged;
}

void TZBAction::SetCanTerminateChanged(const TCanTerminateChangedCallback& value)
{
  FCanTerminateChanged = value;
}

void TZBAction::Synchronize(const std::function<void()>& method)
{
  if (const IZBActionContextPtr context = FContext.load())
    context->Synchronize(method);
}

// Messages

void TZBAction::SendMessage(const std::string& Value, TStatusTag StatusTag)
{
  const IZBActionContextPtr context = FContext.load();
  if (GetObjectStates().Contains(TObjectState::osDestroying) || !context)
    return;
  if (StatusTag == TStatusTag::Error) {
    std::lock_guard lock(FMessageStateLock);
    ++FErrorCount;
    if (!FErrors.empty())
      FErrors += "\r\n";
    FErrors += Value;
  }
  std::string text = Value;
  TStatusTag tag = StatusTag;
  bool suppress = FSuppressStatusMessages;
  if (FMonitoringSuspended == 0 && !suppress) {
    const IZBActionPtr self = Self();
    const TMonitorExpandExpressionProc expand = [this](const std::string& s, bool raise) {
      return ExpandExpression(s, raise);
    };
    for (const IZBActionOutputMonitorPtr& monitor : FOutputMonitors) {
      bool suppressedHere = false;
      monitor->MonitorOutput(self, expand, text, tag, suppressedHere);
      suppress = suppress || suppressedHere;
    }
  }
  if (suppress)
    return;
  const auto message = std::make_shared<TActionStatusMessageScriptImpl>(text, tag);
  ProcessStatusMessage(message);
  const TStatusTag logged = message->GetStatusTag();
  context->SendMessage(Self(), message->GetMessageText(), logged);
  RaiseGroupLevel(logged);
}

void TZBAction::ProcessStatusMessage(const std::shared_ptr<TActionStatusMessageScriptImpl>& message)
{
  if (FInStatusMessage.exchange(true))
    return;  // a message sent from inside this processing
  struct TFlagScope
  {
    std::atomic<bool>& Flag;
    ~TFlagScope() { Flag = false; }
  } scope{FInStatusMessage};

  if (const IZBActionScriptPtr script = RunnableScript("OnStatusMessage"))
    RunEventScript("OnStatusMessage", *script->GetParams(), {{"Action", Self()}, {"StatusMessage", message}});
  std::lock_guard lock(FMessageStateLock);
  if (!FSuppressStatusMessages && FLogBuffer)
    *FLogBuffer += message->GetMessageText() + "\r\n";
}

void TZBAction::RaiseGroupLevel(TStatusTag tag)
{
  std::lock_guard lock(FMessageStateLock);
  if (!FStatusStack.empty() && tag > FStatusStack.back())
    FStatusStack.back() = tag;
}

void TZBAction::SetErrors(const std::string& value)
{
  std::lock_guard lock(FMessageStateLock);
  FErrors = value;
}

void TZBAction::ScriptSendLogMessage(const std::vector<Platform::Variant>& arguments)
{
  if (arguments.size() == 1)
    SendMessage(arguments[0].AsString(), TStatusTag::Information);
  else if (arguments.size() == 2) {
    const std::int32_t tag = arguments[1].AsInteger();
    if (tag < static_cast<std::int32_t>(TStatusTag::Information) || tag > static_cast<std::int32_t>(TStatusTag::Debug))
      throw Exception("SendLogMessage : " + std::to_string(tag) + " is not a status tag");
    SendMessage(arguments[0].AsString(), static_cast<TStatusTag>(tag));
  }
}

std::string TZBAction::ScriptExpandExpression(const std::vector<Platform::Variant>& arguments)
{
  if (arguments.size() == 1)
    return ExpandExpression(arguments[0].AsString(), true);
  if (arguments.size() == 2)
    return ExpandExpression(arguments[0].AsString(), arguments[1].AsBoolean());
  return {};
}

void TZBAction::SendMessageFromScript(std::span<Platform::Variant> arguments)
{
  ScriptSendLogMessage({arguments.begin(), arguments.end()});
}

Platform::Variant TZBAction::ExpandExpressionFromScript(std::span<Platform::Variant> arguments)
{
  return Platform::Variant(ScriptExpandExpression({arguments.begin(), arguments.end()}));
}

void TZBAction::SendProgress(const std::string& statustext, int progress)
{
  const IZBActionContextPtr context = FContext.load();
  if (!context || (progress == FLastProgress && statustext.empty()))
    return;
  FLastProgress = static_cast<std::uint8_t>(std::clamp(progress, 0, 100));
  context->SendProgress(Self(), statustext, progress);
}

void TZBAction::SendMetricInt(const std::string& AMetricCategory, const std::string& AMetric, int AIntValue,
                              bool ASingleton)
{
  if (const IZBActionContextPtr context = FContext.load())
    context->SendMetricInt(Self(), AMetricCategory, AMetric, AIntValue, ASingleton);
}

void TZBAction::SendMetricString(const std::string& AMetricCategory, const std::string& AMetric,
                                 const std::string& AValue, bool ASingleton)
{
  if (const IZBActionContextPtr context = FContext.load())
    context->SendMetricString(Self(), AMetricCategory, AMetric, AValue, ASingleton);
}

void TZBAction::SetLogTitle(const std::string& value)
{
  if (const IZBActionContextPtr context = FContext.load())
    context->SendSetLogTitleMessage(value);
}

void TZBAction::SendSetActionLogTitleMessage(const std::string& text)
{
  if (const IZBActionContextPtr context = FContext.load())
    context->SendSetActionLogTitleMessage(Self(), text);
}

void TZBAction::StartMessageGroup(const std::string& GroupName, TMessageGroupType GroupType, TStatusTag StatusTag)
{
  const IZBActionContextPtr context = FContext.load();
  if (!context || FSuppressStatusMessages)
    return;
  context->SendStartMessageGroup(Self(), GroupName, GroupType, StatusTag);
  std::lock_guard lock(FMessageStateLock);
  FStatusStack.push_back(StatusTag);
}

void TZBAction::EndMessageGroup(TStatusTag StatusTag)
{
  const IZBActionContextPtr context = FContext.load();
  {
    std::lock_guard lock(FMessageStateLock);
    if (FStatusStack.empty() || !context)
      return;
  }
  context->SendEndMessageGroup(Self(), StatusTag);
  std::lock_guard lock(FMessageStateLock);
  if (!FStatusStack.empty())
    FStatusStack.pop_back();
  if (!FStatusStack.empty() && StatusTag > FStatusStack.back())
    FStatusStack.back() = StatusTag;
}

void TZBAction::EndMessageGroup()
{
  TStatusTag tag;
  {
    std::lock_guard lock(FMessageStateLock);
    if (FStatusStack.empty())
      return;
    tag = FStatusStack.back();
  }
  EndMessageGroup(tag);
}

namespace {

// Names that read as a secret; a property whose name contains one is
// never logged in clear.
constexpr const char* SecretNameParts[] = {"password", "secret", "token", "cookie"};

constexpr std::size_t LoggedValueLength = 50;

} // namespace

bool TZBAction::IsSecretProperty(const TPropertyMeta& property)
{
  if (property.EncryptionKey)
    return true;
  const std::string name = Platform::FoldName(property.Name);
  return std::any_of(std::begin(SecretNameParts), std::end(SecretNameParts),
                     [&](const char* part) { return name.find(part) != std::string::npos; });
}

void TZBAction::LogActionProperties()
{
  StartMessageGroup("Action Properties", TMessageGroupType::gtActionProperties, TStatusTag::Information);
  try {
    Platform::TStringList hidden;
    GetHiddenProperties(hidden);
    const TClassMeta* meta = ClassMetaOf(*this);
    if (meta)
      for (const TPropertyMeta* property : GetPropertyList(*meta, true)) {
        bool isHidden = false;
        for (int i = 0; i < hidden.Count() && !isHidden; ++i)
          isHidden = Platform::SameName(hidden.Strings(i), property->Name);
        if (isHidden || property->IsReadOnly() || !property->IsStored(*this))
          continue;
        std::string value = IsSecretProperty(*property) ? SecretMask : GetPropAsString(*this, property);
        if (Platform::Utf8Length(value) > LoggedValueLength)
          value = Platform::Utf8Copy(value, 1, LoggedValueLength) + "...";
        std::replace(value.begin(), value.end(), '\r', ' ');
        std::replace(value.begin(), value.end(), '\n', ' ');
        SendMessage(property->Name + " = " + value, TStatusTag::Information);
      }
  } catch (const std::exception& e) {
    SendMessage(std::string("Error logging action properties: ") + e.what(), TStatusTag::Error);
  }
  EndMessageGroup(TStatusTag::Information);
}

void TZBAction::SuspendMonitoring()
{
  ++FMonitoringSuspended;
}

void TZBAction::ResumeMonitoring()
{
  int current = FMonitoringSuspended;
  while (current > 0 && !FMonitoringSuspended.compare_exchange_weak(current, current - 1)) {
  }
}

// Variables and expansion

IVariableNameSpacePtr TZBAction::GetVariableNameSpace()
{
  if (const IZBActionPtr parent = GetParent())
    if (IVariableNameSpacePtr nameSpace = parent->GetVariableNameSpace())
      return nameSpace;
  const IZBProjectPtr project = GetProject();
  return project ? project->GetVariables() : nullptr;
}

bool TZBAction::ActionHasVariables()
{
  return false;
}

bool TZBAction::IsVariableDefined(const std::string& Name)
{
  if (Name.empty())
    return false;
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  return nameSpace && nameSpace->IsVariableDefined(Name);
}

bool TZBAction::GetLocalVariableValue(const std::string& /*name*/, Platform::Variant& /*value*/)
{
  return false;
}

bool TZBAction::GetLocalVariableValueAsString(const std::string& /*name*/, std::string& /*value*/)
{
  return false;
}

Platform::Variant TZBAction::GetVariableValue(const std::string& variableName)
{
  Platform::Variant local;
  if (GetLocalVariableValue(variableName, local))
    return local;
  if (IsVariableDefined(variableName))
    return GetVariableNameSpace()->GetVariableValue(variableName);
  return Platform::Variant(std::string());
}

std::string TZBAction::GetVariableAsString(const std::string& variableName)
{
  std::string local;
  if (GetLocalVariableValueAsString(variableName, local))
    return local;
  if (IsVariableDefined(variableName))
    return Platform::VarToStr(GetVariableNameSpace()->GetVariableValue(variableName));
  return {};
}

std::string TZBAction::GetVariableDefaultValue(const std::string& variableName)
{
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  const IVariablePtr variable = nameSpace ? nameSpace->ResolveVariable(variableName) : nullptr;
  return variable ? variable->GetDefaultValue() : std::string();
}

void TZBAction::SetVariable(const std::string& variableName, const Platform::Variant& Value)
{
  if (const IVariableNameSpacePtr nameSpace = GetVariableNameSpace())
    nameSpace->SetVariableValue(variableName, Value);
}

bool TZBAction::ResolveVariable(const std::string& name, std::string& value)
{
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  const IVariablePtr variable = nameSpace ? nameSpace->ResolveVariable(name) : nullptr;
  if (!variable)
    return false;
  value = variable->GetAsString();
  return true;
}

std::unique_ptr<Platform::TStringList> TZBAction::GetDefinedVariables()
{
  return std::make_unique<Platform::TStringList>();
}

void TZBAction::GetVariablesList(Platform::TStringList& list, bool editableVarsOnly, TVariableScopes UpdatableScopes,
                                 bool includeTypeInfo, TVariableTypes typeFilter)
{
  list.Clear();
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  if (!nameSpace)
    return;
  const TVariableScopes editable =
      UpdatableScopes.IsEmpty() ? TVariableScopes{TVariableScope::vtLocal, TVariableScope::vtParameters,
                                                  TVariableScope::vtProject, TVariableScope::vtEnvironment}
                                : UpdatableScopes;
  for (const IVariablePtr& variable : nameSpace->AllVariables({})) {
    if (editableVarsOnly && (!editable.Contains(variable->GetVariableScope()) || variable->GetIsMacro()))
      continue;
    if (!typeFilter.IsEmpty() && !typeFilter.Contains(variable->GetVariableType()))
      continue;
    if (includeTypeInfo)
      list.Add(variable->GetName() + "=" + VariableTypeName(variable->GetVariableType()));
    else
      list.Add(variable->GetName());
  }
}

void TZBAction::GetDateTimeVariables(Platform::TStringList& list, bool editableVarsOnly)
{
  Platform::TStringList found;
  GetVariablesList(found, editableVarsOnly, {}, true, TVariableTypes{TVariableType::btDateTime});
  for (int i = 0; i < found.Count(); ++i)
    list.Add(found.Strings(i));
}

void TZBAction::GetVariablesNameDefaultValuePairs(Platform::TStringList& list)
{
  list.Clear();
  list.SetSorted(true);
  list.SetDuplicates(Platform::TDuplicates::dupIgnore);
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  if (!nameSpace)
    return;
  for (const IVariablePtr& variable : nameSpace->AllVariables({})) {
    std::string value = variable->GetAsString();
    if (value.empty() && !variable->GetIsMacro())
      value = variable->GetDefaultValue();
    list.Add(variable->GetName() + "=" + value);
  }
}

TVariableType TZBAction::GetVariableType(const std::string& name)
{
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  return nameSpace ? nameSpace->GetVariableType(name) : TVariableType::btVariant;
}

void TZBAction::SetVariableDefaultValue(const std::string& name, const std::string& value)
{
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  if (const IVariablePtr variable = nameSpace ? nameSpace->ResolveVariable(name) : nullptr)
    variable->SetDefaultValue(value);
}

bool TZBAction::IsPasswordVariable(const std::string& name)
{
  return IsPasswordVariableIn(GetVariableNameSpace(), name);
}

std::string TZBAction::ShownValueFor(const std::string& variableName, const std::string& text)
{
  return IsPasswordVariable(variableName) ? std::string(SecretMask) : text;
}

void TZBAction::SetVariableToSecret(const std::string& name, const Platform::Variant& value)
{
  if (IsPasswordVariable(name)) {
    SetVariable(name, value);
    return;
  }
  SendMessage("The variable " + name + " is not a password variable: its value may be shown wherever variables are.",
              TStatusTag::Warning);
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  if (const auto variables = std::dynamic_pointer_cast<TVariableNamespace>(nameSpace)) {
    variables->SetVariableValueMasked(name, value);
  } else if (const IVariablePtr variable = nameSpace ? nameSpace->ResolveVariable(name) : nullptr) {
    // No change record to mask: the value is set without one.
    variable->SetAsVariant(value);
  }
}

bool TZBAction::ExpansionReadsPassword(const std::string& text)
{
  const auto variables = std::dynamic_pointer_cast<TVariableNamespace>(GetVariableNameSpace());
  return variables && MayHoldReferences(text) && variables->TextReadsPassword(text);
}

std::string TZBAction::ExpandValueText(const std::string& text, bool secret)
{
  if (!secret)
    return ExpandExpression(text, true);
  try {
    return ExpandExpression(text, true);
  } catch (const std::exception&) {
    throw Exception("The secret value could not be expanded; the reason is not shown, as it quotes the value.");
  }
}

bool TZBAction::GetIsInteractive()
{
  return IsVariableDefined("ISINTERACTIVE") && GetVariableValue("ISINTERACTIVE").AsBoolean();
}

std::string TZBAction::ActionExpandExpression(const std::string& text)
{
  return text;
}

std::string TZBAction::ExpandExpression(const std::string& Value, bool RaiseExceptions)
{
  if (Value.empty())
    return {};
  std::string text = ActionExpandExpression(Value);
  // A text without references expands to itself: no namespace to find.
  if (!MayHoldReferences(text))
    return text;
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  return nameSpace ? TExpressionExpander::ExpandExpression(GetProject(), nameSpace, text, RaiseExceptions) : text;
}

std::string TZBAction::SafeExpandExpression(const std::string& Value, bool RaiseExceptions)
{
  if (Value.empty())
    return {};
  const std::string text = ActionExpandExpression(Value);
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  return nameSpace ? TExpressionExpander::SafeExpandExpression(GetProject(), nameSpace, text, RaiseExceptions) : text;
}

std::string TZBAction::ExpandExpressionDefaults(const std::string& value, bool RaiseExceptions)
{
  if (value.empty())
    return {};
  const std::string text = ActionExpandExpression(value);
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  return nameSpace ? TExpressionExpander::ExpandExpressionDefault(GetProject(), nameSpace, text, RaiseExceptions)
                   : text;
}

std::string TZBAction::ExpandForVariable(bool defaultValues, const IVariableNameSpacePtr& nameSpace,
                                         const IVariableAntiRecursionPtr& antiRecursion, const std::string& text,
                                         bool raiseExceptions)
{
  const std::string hooked = ActionExpandExpression(text);
  return defaultValues ? TExpressionExpander::ExpandExpressionDefault(GetProject(), nameSpace, hooked,
                                                                      raiseExceptions, antiRecursion)
                       : TExpressionExpander::ExpandExpression(GetProject(), nameSpace, hooked, raiseExceptions,
                                                               antiRecursion);
}

std::string TZBAction::ExpandString(const std::string& s, bool ARaiseExceptions)
{
  return ExpandExpression(s, ARaiseExceptions);
}

std::string TZBAction::ExpandStringWithDefaultValues(const std::string& s, bool ARaiseExceptions)
{
  return ExpandExpressionDefaults(s, ARaiseExceptions);
}

bool TZBAction::TryExpandExpression(const std::string& propname, const std::string& value, std::string& newvalue,
                                    bool failIfBlank)
{
  try {
    newvalue = ExpandExpression(value, true);
  } catch (const std::exception& e) {
    SendMessage("Error expanding " + propname + " : " + e.what(), TStatusTag::Error);
    return false;
  }
  if (failIfBlank && newvalue.empty()) {
    SendMessage(propname + " is empty", TStatusTag::Error);
    return false;
  }
  return true;
}

std::string TZBAction::ResolveProjectPath(const std::string& path)
{
  const IZBProjectPtr project = GetProject();
  return TPathUtils::ExpandPathRelativeToFile(path, project ? project->GetFileName() : std::string());
}

// Project services

IZBProjectPtr TZBAction::GetProject()
{
  return FProject.Data();
}

IProjectObjectServicePtr TZBAction::GetProjectObjectService()
{
  const IZBProjectPtr project = GetProject();
  return project ? project->GetProjectObjectService() : nullptr;
}

IPropertySetServicePtr TZBAction::GetPropertySetService()
{
  const IZBProjectPtr project = GetProject();
  return project ? project->GetPropertySetService() : nullptr;
}

IFileSetServicePtr TZBAction::GetFileSetService()
{
  const IZBProjectPtr project = GetProject();
  return project ? project->GetFileSetService() : nullptr;
}

int TZBAction::GetPropSetID(const std::string& name)
{
  const IPropertySetServicePtr service = GetPropertySetService();
  return service ? service->GetPropertySetIndex(name) : -1;
}

void TZBAction::GetPropSetValue(const std::string& VarName, int VarID, Platform::Variant& VarValue)
{
  const IPropertySetServicePtr service = GetPropertySetService();
  const IPropertySetPtr set = service ? service->GetPropertySetByIndex(VarID) : nullptr;
  VarValue = set && Platform::SameName(set->Get_Name(), VarName) ? set->GetObject() : Platform::Variant::Null();
}

int TZBAction::GetFileSetID(const std::string& name)
{
  const std::shared_ptr<IZBFileSetService> fileSets = FileSetsOfProject();
  return fileSets ? fileSets->GetFileSetIndex(name) : -1;
}

void TZBAction::GetFileSetValue(const std::string& VarName, int VarID, Platform::Variant& VarValue)
{
  const std::shared_ptr<IZBFileSetService> fileSets = FileSetsOfProject();
  const IZBFileSetPtr fileSet = fileSets ? fileSets->GetFileSetByIndex(VarID) : nullptr;
  VarValue = fileSet && Platform::SameName(fileSet->Get_Name(), VarName) ? ScriptObjectOf(fileSet)
                                                                         : Platform::Variant::Null();
}

std::shared_ptr<IZBFileSetService> TZBAction::FileSetsOfProject()
{
  const IZBProjectPtr project = GetProject();
  return project ? project->GetFileSetAPI() : nullptr;
}

TCryptoAlgorithm TZBAction::ProjectAlgorithm()
{
  const IZBProjectPtr project = GetProject();
  return project ? project->GetCryptoAlgorithm() : TCryptoAlgorithm::Blowfish;
}

std::string TZBAction::EncryptString(const std::string& value)
{
  return EncryptStringWithKey(value, {});
}

std::string TZBAction::DecryptString(const std::string& value)
{
  return DecryptStringWithKey(value, {});
}

std::string TZBAction::EncryptStringWithKey(const std::string& value, const std::string& key)
{
  if (value.empty())
    return {};
  const TCryptoAlgorithm algorithm = ProjectAlgorithm();
  return key.empty() ? TCryptoUtils::EncryptString(algorithm, value)
                     : TCryptoUtils::EncryptStringWithKey(algorithm, value, key);
}

std::string TZBAction::DecryptStringWithKey(const std::string& value, const std::string& key)
{
  if (value.empty())
    return {};
  const TCryptoAlgorithm algorithm = ProjectAlgorithm();
  return key.empty() ? TCryptoUtils::DecryptString(algorithm, value)
                     : TCryptoUtils::DecryptStringWithKey(algorithm, value, key);
}

// Dynamic properties

void TZBAction::RegisterDynamicProperty(const std::string& name)
{
  const TClassMeta* meta = ClassMetaOf(*this);
  const TPropertyMeta* property = meta ? meta->FindProperty(name) : nullptr;
  if (!property || property->Visibility != TMemberVisibility::mvPublished)
    throw Exception("Cannot register dynamic property " + name + ". Property does not exist.");
  if (std::none_of(FDynamicProperties.begin(), FDynamicProperties.end(),
                   [&](const std::string& known) { return Platform::SameName(known, name); }))
    FDynamicProperties.push_back(name);
}

void TZBAction::UnRegisterDynamicProperty(const std::string& name)
{
  std::erase_if(FDynamicProperties, [&](const std::string& known) { return Platform::SameName(known, name); });
}

void TZBAction::ClearDynamicProperties()
{
  FDynamicProperties.clear();
}

bool TZBAction::SaveDynamicProperties()
{
  if (FDynamicProperties.empty())
    return true;
  const IZBProjectPtr project = GetProject();
  const TClassMeta* meta = ClassMetaOf(*this);
  bool first = true;
  for (const std::string& name : FDynamicProperties) {
    if (OriginalActionID().empty() || !project) {
      SendMessage("Unable to persist property : " + name + " : ", TStatusTag::Error);
      return false;
    }
    if (first) {
      first = false;
      if (const std::string description = GetDescription(); !description.empty())
        project->ProjectInfoActionPersistValue(OriginalActionID(), "Description", description);
    }
    project->ProjectInfoActionPersistValue(OriginalActionID(), name, GetPropAsString(*this, meta->FindProperty(name)));
  }
  return true;
}

void TZBAction::LoadDynamicProperties()
{
  const IZBProjectPtr project = GetProject();
  const TClassMeta* meta = ClassMetaOf(*this);
  if (!project || !meta)
    return;
  for (const std::string& name : FDynamicProperties) {
    const TPropertyMeta* property = meta->FindProperty(name);
    std::string value = project->ProjectInfoActionRetrieveValue(OriginalActionID(), name);
    if (value.empty())
      value = GetPropAsString(*this, property);
    SetPropAsString(*this, property, value);
  }
}

// Validation and cloning

bool TZBAction::Validate(const IZBActionValidationErrorPtr& /*errors*/)
{
  return true;
}

bool TZBAction::InternalValidate(const IZBApplicationInstancePtr& AApplicationInstance,
                                 const IZBActionValidateErrorListPtr& AErrorList, bool validateChildActions)
{
  struct TValidationScope
  {
    TZBAction& Action;
    ~TValidationScope()
    {
      Action.FValidationInstance.reset();
      Action.FValidating = false;
    }
  } scope{*this};
  FValidationInstance = AApplicationInstance;
  FValidating = true;

  const IZBActionValidationErrorPtr errors = AErrorList->AddActionValidationError(Self());
  bool result = false;
  try {
    result = Validate(errors);
  } catch (const std::exception& e) {
    errors->AddError("", e.what());
    result = false;
  }
  if (result)
    AErrorList->Remove(errors);

  if (validateChildActions)
    for (const IZBActionPtr& child : std::vector<IZBActionPtr>(FChildActions))
      if (child->GetEnabled())
        result = child->InternalValidate(AApplicationInstance, AErrorList, true) && result;
  return result;
}

namespace {

// Gives each descendant of the copy the breakpoint of its twin in the
// source, as long as both trees have the same shape.
void CloneDescendantBreakPoints(const IZBActionPtr& source, const IZBActionPtr& copy)
{
  const int count = source->GetChildActionCount();
  if (count != copy->GetChildActionCount())
    return;
  for (int i = 0; i < count; ++i) {
    const IZBActionPtr sourceChild = source->GetChildAction(i);
    const IZBActionPtr copyChild = copy->GetChildAction(i);
    copyChild->CloneBreakPoint(sourceChild->GetBreakPoint());
    CloneDescendantBreakPoints(sourceChild, copyChild);
  }
}

} // namespace

IZBActionPtr TZBAction::CloneAction(bool includeChildren, const ISerializablePtr& ANewRoot, bool newIDs)
{
  TObjectCopier copier;
  {
    std::lock_guard lock(CopierLock());
    copier = Copier();
  }
  if (!copier)
    throw Exception("Cannot clone action " + GetDescription() + ": no object copier is installed");
  const IZBActionPtr self = Self();
  const IZBActionPtr copy = Supports<IZBAction>(copier(self, ANewRoot ? ANewRoot : GetRootObject()));
  if (!copy)
    throw Exception("Cannot clone action " + GetDescription() + ": the copy is not an action");
  if (newIDs)
    copy->ResetID();
  copy->CloneBreakPoint(FBreakPoint);
  if (includeChildren) {
    CloneDescendantBreakPoints(self, copy);
  } else {
    while (const IZBActionPtr child = copy->GetChildAction(0))
      child->SetParent(nullptr);
  }
  return copy;
}

} // namespace Kavlo
