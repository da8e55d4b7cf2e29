// The base action's type data, construction, plain state, identities and
// tree. Its other jobs have a source each, named by the job:
// Kavlo.Core.Actions.Base.<Serialization, Scripts, Designer, Walker,
// RunLifeCycle, Messages, SecretMasking, Variables, ProjectServices,
// DynamicProperties, Validation, Cloning>.cpp.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Tree.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Actions/Kavlo.Core.Actions.StatusMessage.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace Kavlo {

namespace {

// Keeps the settings and run status of one node in a tree of actions, publishes them through class
// metadata, and maintains the tree itself. Settings that few actions use sit in one block made on
// demand: getters answer a default while it is absent, and several setters avoid making it for a
// blank value. SetParent drives a move: it leaves the old parent, links both ways, hands on the
// project root, then notifies the subtree. Status, run count and build resets are forwarded to an
// injected action. One token key, behind its own lock, is shared by the whole process.
struct TTokenKey
{
  std::mutex Lock;
  std::string Key = "qz7[-]4wen5 ";
};

// The key is a function-local static, so it is built on the first call, even one made while other
// static objects are still being constructed, and C++ lets just one thread build it.
TTokenKey& TokenKey()
{
  static TTokenKey key;
  return key;
}

} // namespace

// The parameters take the package before the action type ID, while the members are declared the
// other way round. All of these are strings, so swapped arguments would still compile. ImageIndex
// is not a parameter and starts at -1.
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
  // The destroying state is set before any member is released, so code that looks at the object
  // states during teardown can tell.
  SetObjectStates(GetObjectStates().Include(TObjectState::osDestroying));
  // FSeldom is a raw atomic pointer, so nothing else frees the block; deleting null is harmless
  // when none was made.
  delete FSeldom.load();
}

// Makes the block without a lock. Threads may race to build one, but a single compare-and-swap
// from null succeeds, so all callers end up with the same block and its address stays fixed until
// the destructor.
TZBAction::TSeldomState& TZBAction::SeldomForWrite()
{
  if (TSeldomState* state = Seldom())
    return *state;
  auto made = std::make_unique<TSeldomState>();
  TSeldomState* expected = nullptr;
  // On success the atomic pointer takes over ownership, hence the release. On failure the exchange
  // writes the winner's pointer into expected, and the unique_ptr frees the spare block on return.
  if (FSeldom.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
    return *made.release();
  return *expected; // another thread made it first
}

const TZBActionOutputMonitorList& TZBAction::OutputMonitors() const
{
  // A shared empty list lets the method return a reference without making the block, so reading
  // the monitors costs an action nothing.
  static const TZBActionOutputMonitorList none;
  const TSeldomState* seldom = Seldom();
  return seldom ? seldom->OutputMonitors : none;
}

// The block itself stays in place and only its text is emptied, because other threads may hold a
// pointer to it. The lock covers the text, which requests from other threads may touch.
void TZBAction::ClearErrors()
{
  std::lock_guard lock(FStateLock);
  if (TSeldomState* seldom = Seldom())
    seldom->Errors.clear();
}

const TZBAction::TImpersonation& TZBAction::Impersonation() const
{
  static const TImpersonation none;
  const TSeldomState* seldom = Seldom();
  return seldom ? seldom->Impersonation : none;
}

// Makes the whole block even if the caller changes nothing, so code that only reads should go
// through Impersonation().
TZBAction::TImpersonation& TZBAction::ImpersonationForWrite()
{
  return SeldomForWrite().Impersonation;
}

const IZBActionPtr& TZBAction::InjectedAction() const
{
  static const IZBActionPtr none;
  const TSeldomState* seldom = Seldom();
  return seldom ? seldom->InjectedAction : none;
}

const TClassMeta& TZBAction::ClassMeta()
{
  using A = TZBAction;
  // The static reference makes the registration run once, on the first call, with the parent
  // class's metadata obtained first. Modifiers such as Default or NotStored apply to the property
  // named just before them, so a new property must not be put between a property and its
  // modifiers. The defaults repeat the field initialisers, such as 1000 for RetryPauseInterval and
  // 1 for Enabled, and the two must be changed together.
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
      .Method("Sleep", &A::SleepFromScript)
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

// Returns a copy taken under the lock; a reference could be read while SetImpersonationTokenKey
// replaces the string.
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

// Hooks and plain state

void TZBAction::BeforeActionExecute() {}

void TZBAction::AfterExecute(bool /*result*/) {}

std::string TZBAction::GetActionTypeID()
{
  const TSeldomState* seldom = Seldom();
  return seldom ? seldom->ActionTypeID : std::string();
}

void TZBAction::SetActionTypeID(const std::string& value)
{
  // A blank value needs writing only when the block exists, since it may then have to overwrite an
  // earlier value. Without the block the getter already answers blank.
  if (!value.empty() || Seldom())
    SeldomForWrite().ActionTypeID = value;
}

// Clears the persisted values the project keeps under the original ID, not the current one. Clear
// calls this for each action before it lets go of the children.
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

// An empty FDescription means that none was set, so the formatted description is worked out afresh
// at each call and follows later changes to the settings.
std::string TZBAction::GetDescription()
{
  return FDescription.empty() ? GetFormattedDescription() : FDescription;
}

void TZBAction::SetDescription(const std::string& value)
{
  // Text matching the formatted description is dropped rather than kept: setting "Copy files" on
  // an action that already formats as "Copy files" leaves the field empty, and the shown text goes
  // on following the settings.
  if (Platform::SameName(value, GetFormattedDescription()))
    FDescription.clear();
  else
    FDescription = value;
}

bool TZBAction::IsDescriptionStored()
{
  // The second test is needed because the formatted text can change after SetDescription ran and
  // come to equal the text that was set.
  return !FDescription.empty() && FDescription != GetFormattedDescription();
}

// Falls back in steps: the title that was set, then the description that was set, then the
// formatted description.
std::string TZBAction::GetActionLogTitle()
{
  const TSeldomState* seldom = Seldom();
  return !seldom || seldom->ActionLogTitle.empty() ? GetDescription() : seldom->ActionLogTitle;
}

void TZBAction::SetActionLogTitle(const std::string& value)
{
  // A title equal to the current description is stored as blank, so that it keeps following the
  // description.
  std::string title = value != GetDescription() ? value : std::string();
  if (!title.empty() || Seldom())
    SeldomForWrite().ActionLogTitle = std::move(title);
  // During a run the context is told the title that now applies. That is GetActionLogTitle's
  // answer rather than the argument, so clearing the title sends the description instead of blank
  // text.
  if (const IZBActionContextPtr context = FContext.load())
    context->SendSetActionLogTitleMessage(Self(), GetActionLogTitle());
}

bool TZBAction::IsActionLogTitleStored()
{
  const TSeldomState* seldom = Seldom();
  return seldom && !seldom->ActionLogTitle.empty() && seldom->ActionLogTitle != GetDescription();
}

// The stored flag counts only while the action type allows failures to be ignored.
// SetIgnoreFailure keeps the flag regardless, so a true value can be set and still read back as
// false.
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
  const TSeldomState* seldom = Seldom();
  return seldom ? seldom->BreakPoint : nullptr;
}

// Replaces any breakpoint the action had. The new one carries the object ID as it is at this
// moment.
void TZBAction::CreateBreakPoint()
{
  const IActionBreakPointPtr breakPoint = TCoreIoC::Resolve<IActionBreakPoint>();
  breakPoint->SetActionID(GetObjectID());
  SeldomForWrite().BreakPoint = breakPoint;
}

void TZBAction::AssignBreakPoint(const IActionBreakPointPtr& breakPoint)
{
  if (breakPoint || Seldom())
    SeldomForWrite().BreakPoint = breakPoint;
}

void TZBAction::CloneBreakPoint(const IActionBreakPointPtr& ABreakPointToClone)
{
  // The copy is tied to this action's ID before it is assigned, otherwise it would still name the
  // action it came from. A null source clears the breakpoint.
  const IActionBreakPointPtr breakPoint = ABreakPointToClone ? ABreakPointToClone->Clone() : nullptr;
  if (breakPoint)
    breakPoint->SetActionID(GetObjectID());
  AssignBreakPoint(breakPoint);
}

void TZBAction::ClearBreakPoint()
{
  AssignBreakPoint(nullptr);
}

TZBActionStatus TZBAction::GetActionStatus()
{
  return FStatus;
}

// The injected action is given the same status, so both report alike. The call goes through its
// own SetActionStatus and so passes on down a chain of injected actions.
void TZBAction::SetActionStatus(TZBActionStatus value)
{
  FStatus = value;
  if (const IZBActionPtr& injected = InjectedAction())
    injected->SetActionStatus(value);
}

// Hands out a list the caller may change, so it has to make the block even for a caller that only
// looks. Code inside the class can read through OutputMonitors() instead.
TZBActionOutputMonitorList& TZBAction::GetOutputMonitors()
{
  return SeldomForWrite().OutputMonitors;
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
  case TZBActionStatus::bsCompleted: {
    // The atomic count is read once so that the test and the text agree if another thread changes
    // it. Counts of 0 and 1 give "Completed"; 3 gives "Completed x 3".
    const int runCount = FRunCount;
    return runCount < 2 ? "Completed" : "Completed x " + std::to_string(runCount);
  }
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
  // Larger values are cut to the maximum without an error: 20000000 is stored as 18000000.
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
  const TSeldomState* seldom = Seldom();
  return seldom ? seldom->ActionComment : std::string();
}

void TZBAction::SetActionComment(const std::string& Value)
{
  if (!Value.empty() || Seldom())
    SeldomForWrite().ActionComment = Value;
}

std::uint32_t TZBAction::GetActionTextColor()
{
  const TSeldomState* seldom = Seldom();
  return seldom ? seldom->ActionTextColor : 0;
}

void TZBAction::SetActionTextColor(std::uint32_t Value)
{
  if (Value != 0 || Seldom())
    SeldomForWrite().ActionTextColor = Value;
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
  const TSeldomState* seldom = Seldom();
  return seldom ? seldom->LogToVariable : TVariableName();
}

void TZBAction::SetLogToVariable(const TVariableName& value)
{
  if (!value.empty() || Seldom())
    SeldomForWrite().LogToVariable = value;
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

// The instance IDs are built from the run count, so the injected action gets the same number.
void TZBAction::SetRunCount(int value)
{
  FRunCount = value;
  if (const IZBActionPtr& injected = InjectedAction())
    injected->SetRunCount(value);
}

// The count is appended without a separator: object ID "A" on run 3 gives "A3". The ID therefore
// changes with each new run count, and children see the change through GetParentInstanceID.
std::string TZBAction::GetInstanceID()
{
  return GetObjectID() + std::to_string(FRunCount);
}

std::string TZBAction::GetParentInstanceID()
{
  const IZBActionPtr parent = GetParent();
  // The root action is treated as no parent, so top-level actions report an empty parent ID;
  // GetParentActionID follows the same rule.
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
  // Assigning makes the optional hold a value even when the string is empty, so this always counts
  // as an ID that was set.
  SeldomForWrite().OriginalActionID = value;
}

void TZBAction::Inject(const IZBActionPtr& value)
{
  if (value || Seldom())
    SeldomForWrite().InjectedAction = value;
}

int TZBAction::GetImageIndex()
{
  if (!FImageIndexKnown) {
    // Marked as known before the lookup, so without an image manager the index stays -1 and later
    // calls do not search again. SetimageIndex can still replace it.
    FImageIndexKnown = true;
    if (ICoreActionImageManagerPtr images = FindActionImageManager())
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
  ClearErrors();
  FFiltered = false;
  FLastProgress = 254;
  if (const IZBActionPtr& injected = InjectedAction())
    injected->ResetBuildStatus();
  if (auto reset = Supports<IZBActionNeedsRuntimeReset>(Self()))
    reset->Reset();
  // The loop walks a copy of the list. A child's reset may change this action's children, which
  // would invalidate iterators into the original, and the copy also keeps each child alive until
  // the loop ends.
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(ChildActions()))
    child->ResetBuildStatus();
}

// The flag decides only whether this action itself is reset. Children are called with true, so
// everything below is reset either way, while status, counts and errors are left alone.
void TZBAction::ResetChildrenAtRuntime(bool ResetParentAction)
{
  if (ResetParentAction)
    if (auto reset = Supports<IZBActionNeedsRuntimeReset>(Self()))
      reset->Reset();
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(ChildActions()))
    child->ResetChildrenAtRuntime(true);
}

void TZBAction::ResetLocalVariables() {}

void TZBAction::ResetLocalVariablesEx(bool /*designTime*/) {}

void TZBAction::ResetLocalVariblesForDesignTime()
{
  ResetLocalVariablesEx(false);
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(ChildActions()))
    child->ResetLocalVariblesForDesignTime();
}

void TZBAction::Clear()
{
  // Each action clears its persisted values while still linked into the tree, and the children are
  // cleared before the list that holds them is dropped.
  BeforeDeletion();
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(ChildActions()))
    child->Clear();
  FChildren.reset();
}

void TZBAction::Updated() {}

// Tree

IZBActionPtr TZBAction::GetParent()
{
  // The link upwards is a weak reference because the parent already owns its children through
  // shared pointers; a strong one would form a cycle that keeps both alive.
  return FParent.Data();
}

void TZBAction::SetParent(const IZBActionPtr& value)
{
  // This strong reference must be taken first: the old parent's list may hold the last other one,
  // and removing the action there would otherwise destroy it in the middle of the move.
  const IZBActionPtr self = Self();
  if (IZBActionPtr parent = FParent.Data())
    parent->RemoveChildAction(self);
  FParent.Clear();
  // A null parent only detaches the action: the root object is kept and ParentChanged is not
  // called.
  if (!value)
    return;
  FParent = TWeakReference<IZBAction>(value);
  // The child is appended, so setting the parent it already has moves it to the end: with children
  // A, B, C, giving A the same parent again leaves B, C, A.
  value->AddChildAction(self);
  // An action joining a project's tree belongs to that project, however it
  // was made.
  if (const ISerializablePtr root = value->GetRootObject(); Supports<IZBProject>(root) && root != GetRootObject())
    ForEachAction(self, [&](const IZBActionPtr& action) { action->SetRootObject(root); });
  // Comes last so that HandleParentChanged, here and in the descendants, already sees the new
  // parent and root.
  ParentChanged();
}

// Sets the upward link alone. Neither parent's child list, the root object nor the change hooks
// are touched, so the caller must keep the lists in step.
void TZBAction::InternalSetParent(const IZBActionPtr& AParent)
{
  FParent = TWeakReference<IZBAction>(AParent);
}

void TZBAction::ParentChanged()
{
  HandleParentChanged();
  for (const IZBActionPtr& child : std::vector<IZBActionPtr>(ChildActions()))
    child->ParentChanged();
}

void TZBAction::HandleParentChanged() {}

bool TZBAction::GetIsRootAction()
{
  return !GetParent();
}

// Looks at this action only; a disabled or filtered ancestor does not change the answer.
bool TZBAction::GetIsRunable()
{
  return FEnabled && !FFiltered && GetActionType() != TZBActionType::atCommentAction;
}

IZBActionPtr TZBAction::GetChildAction(int index)
{
  // Any index out of range gives null, which GetNextSibling relies on when it asks for the
  // position after the last child.
  if (index < 0 || index >= GetChildActionCount())
    return nullptr;
  return ChildActions()[static_cast<std::size_t>(index)];
}

int TZBAction::GetChildActionCount()
{
  return static_cast<int>(ChildActions().size());
}

bool TZBAction::GetHasChildActions()
{
  return !ChildActions().empty();
}

int TZBAction::GetChildActionIndexOf(const IZBActionPtr& Action)
{
  // The walker asks for the child it found last or the one after it: look
  // there first, so stepping through a long list stays linear.
  if (!FChildren)
    return -1;
  const std::vector<IZBActionPtr>& children = FChildren->Actions;
  // The hint is merely a guess, checked against the size and the pointer before use, so a value
  // left stale by a removal or by another thread costs time but not correctness. With hint 4,
  // positions 4 and 5 are tried, and a match at 5 makes 5 the next hint.
  const std::size_t hint = FChildren->IndexHint.load(std::memory_order_relaxed);
  for (const std::size_t index : {hint, hint + 1})
    if (index < children.size() && children[index] == Action) {
      FChildren->IndexHint.store(index, std::memory_order_relaxed);
      return static_cast<int>(index);
    }
  // The set answers for strangers without a walk. Past this point the action is known to be in the
  // list, so the search below cannot reach the end, provided every change updates the list and the
  // set together.
  if (!FChildren->Set.contains(Action.get()))
    return -1;
  const auto found = std::find(children.begin(), children.end(), Action);
  const auto index = static_cast<std::size_t>(found - children.begin());
  FChildren->IndexHint.store(index, std::memory_order_relaxed);
  return static_cast<int>(index);
}

// The reference points into the live list and is valid only until the children change; loops that
// call code able to change them copy it first.
const std::vector<IZBActionPtr>& TZBAction::ChildActions() const
{
  static const std::vector<IZBActionPtr> none;
  return FChildren ? FChildren->Actions : none;
}

TZBAction::TChildren& TZBAction::ChildrenForWrite()
{
  if (!FChildren)
    FChildren = std::make_unique<TChildren>();
  return *FChildren;
}

bool TZBAction::IsChildAction(const IZBActionPtr& Action)
{
  return GetChildActionIndexOf(Action) >= 0;
}

// Adds to the list only and leaves the child's parent link alone; SetParent is what sets both
// sides. Null is ignored, and a child already present keeps its position.
void TZBAction::AddChildAction(const IZBActionPtr& Action)
{
  if (!Action)
    return;
  TChildren& children = ChildrenForWrite();
  if (children.Set.insert(Action.get()).second)
    children.Actions.push_back(Action);
}

// Does not clear the child's own parent link, which SetParent does after calling this. An action
// that is not a child is ignored.
void TZBAction::RemoveChildAction(const IZBActionPtr& Action)
{
  const int index = GetChildActionIndexOf(Action);
  if (index < 0)
    return;
  FChildren->Actions.erase(FChildren->Actions.begin() + index);
  FChildren->Set.erase(Action.get());
}

// Drops the list without calling BeforeDeletion on the children, so unlike Clear it leaves their
// persisted values alone.
void TZBAction::RemoveChildren()
{
  FChildren.reset();
}

void TZBAction::MoveChildBefore(const IZBActionPtr& childAction, const IZBActionPtr& Action)
{
  // Both must be children of this action, and different ones: once the moved child is taken out,
  // the target still has to be there to give the position.
  if (childAction == Action || !IsChildAction(childAction) || !IsChildAction(Action))
    return;
  RemoveChildAction(childAction);
  // The target's index is taken after the removal, which may have shifted it. Moving A before C in
  // A, B, C, D leaves B, C, D with C at 1, and inserting there gives B, A, C, D.
  FChildren->Actions.insert(FChildren->Actions.begin() + GetChildActionIndexOf(Action), childAction);
  FChildren->Set.insert(childAction.get());
}

void TZBAction::MoveChildAfter(const IZBActionPtr& childAction, const IZBActionPtr& Action)
{
  if (childAction == Action || !IsChildAction(childAction) || !IsChildAction(Action))
    return;
  RemoveChildAction(childAction);
  FChildren->Actions.insert(FChildren->Actions.begin() + GetChildActionIndexOf(Action) + 1, childAction);
  // RemoveChildAction took the child out of the set as well, so it must be put back, or later
  // lookups that miss the hint would treat it as a stranger.
  FChildren->Set.insert(childAction.get());
}

bool TZBAction::IsUnder(const IZBActionPtr& Action)
{
  // Starts at the parent, so an action is not under itself, and a null argument gives false.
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
  // The test covers both the first child at 0 and an action the parent does not list at -1.
  return index > 0 ? parent->GetChildAction(index - 1) : nullptr;
}

IZBActionPtr TZBAction::GetFirstExcutableChildAction()
{
  for (const IZBActionPtr& child : ChildActions())
    if (child->GetIsRunable())
      return child;
  return nullptr;
}

// Checks all direct children before going deeper, so a direct child wins over a deeper match in an
// earlier branch. This action's own ID is not compared.
IZBActionPtr TZBAction::GetActionByOriginalID(const std::string& originalID)
{
  for (const IZBActionPtr& child : ChildActions())
    if (Platform::SameName(child->GetOriginalActionID(), originalID))
      return child;
  for (const IZBActionPtr& child : ChildActions())
    if (IZBActionPtr found = child->GetActionByOriginalID(originalID))
      return found;
  return nullptr;
}

bool TZBAction::CanRunUnderAsync()
{
  return true;
}

// The action itself counts, so an asynchronous action is under async even at the root. CanMoveTo
// depends on this when the new parent is that action.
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
  for (const IZBActionPtr& child : ChildActions())
    if (child->IsActionOrKidsBannedUnderAsync())
      return true;
  return false;
}

bool TZBAction::CanMoveTo(const IZBActionPtr& newParent)
{
  // A move is refused only when the target is under async and something in the moved subtree is
  // banned there; one banned grandchild is enough. A null parent is always accepted.
  return !(newParent && newParent->IsUnderAsync() && IsActionOrKidsBannedUnderAsync());
}

std::string TZBAction::GetObjectLockID()
{
  return {};
}

// A subclass that returns the same lock ID from several actions makes them share one lock name;
// otherwise each action uses its own object ID.
std::string TZBAction::GetEffectiveLockID()
{
  std::string lockID = GetObjectLockID();
  return lockID.empty() ? GetObjectID() : lockID;
}

} // namespace Kavlo
