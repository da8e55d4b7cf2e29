/*
 * Keeps a project's action lists, each a tree of actions with its own parameters and dependencies,
 * and describes them to the serializer. On loading, child objects arrive through AddChildObject,
 * and Loaded then links the finished list to its project. The root action and its list share one
 * parameter namespace, so replacing either means attaching them again. For a run, a list is cloned
 * and the copy is put in its place with PushTarget; PopTarget brings the design-time list back.
 * The collection finds lists by position, name or target ID under a reader/writer lock that is not
 * recursive, which decides the order of many steps below.
 */
#include "Core/Project/Kavlo.Core.Project.Target.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Tree.h"
#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Project/Kavlo.Core.Project.Target.Dependency.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Variables/Kavlo.Core.Variables.Utils.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace Kavlo {

using Platform::Variant;

namespace {

// Names are compared with SameName, so this list is found whatever the case of its letters. The
// name marks the start list: loading puts it first, and Reset creates it anew.
const char* const DefaultListName = "Default";

// Raised when a caller breaks a rule of use: a copy without a root object, a push for an unknown
// target ID, or a pop without a matching push.
[[noreturn]] void AssertionFailure()
{
  throw Exception("Assertion failure (Kavlo.Core.Stepping.Target)");
}

// The first action of the tree, the node before its children, that matches.
IZBActionPtr FindAction(const IZBActionPtr& action, const std::function<bool(IZBAction&)>& matches)
{
  if (!action)
    return nullptr;
  if (matches(*action))
    return action;
  for (int index = 0; index < action->GetChildActionCount(); ++index)
    if (IZBActionPtr found = FindAction(action->GetChildAction(index), matches))
      return found;
  return nullptr;
}

// Gives a name for error messages: the registered class name where there is one, otherwise the
// short C++ name of the object's dynamic type.
std::string ClassNameOf(const ISerializablePtr& object)
{
  if (!object)
    return "nil";
  const TClassMeta* meta = ClassMetaOf(*object);
  return meta ? meta->Name() : Platform::TypeShortName(typeid(*object));
}

// Each kind of parameter with the type of the variable it is.
constexpr std::pair<TTargetParamType, TVariableType> ParameterVariableTypes[] = {
  {TTargetParamType::paString, TVariableType::btString},     {TTargetParamType::paInteger, TVariableType::btInteger},
  {TTargetParamType::paFloat, TVariableType::btDouble},      {TTargetParamType::paBoolean, TVariableType::btBoolean},
  {TTargetParamType::paDateTime, TVariableType::btDateTime},
};

// Counts the descendants and leaves out the node itself. A root with two children, the first of
// which has three childless children, gives (1 + 3) + (1 + 0) = 5. Unlike FindAction, it needs an
// action that is not null.
int CountActions(const IZBActionPtr& action)
{
  int count = 0;
  for (int index = 0; index < action->GetChildActionCount(); ++index)
    count += 1 + CountActions(action->GetChildAction(index));
  return count;
}

} // namespace

template <>
const TEnumMeta& EnumMetaOf<TTargetParamType>()
{
  // The names stand in the order of the enum's constants. A new kind needs a name here and a row
  // in ParameterVariableTypes; without the row, SetParamType would leave the variable type as it
  // was.
  static const TEnumMeta meta{"TTargetParamType", {"paString", "paInteger", "paFloat", "paBoolean", "paDateTime"}};
  return meta;
}

// TTargetParameter

TTargetParameter::TTargetParameter()
{
  TCustomVariable::SetVariableScope(TVariableScope::vtParameters);
  // The field already starts as paString, but this call also gives the underlying variable its
  // matching type.
  SetParamType(TTargetParamType::paString);
}

// The kind goes through SetParamType rather than a plain field copy, so that the copy's variable
// type is set along with it.
TTargetParameter::TTargetParameter(const TTargetParameter& source) : TCustomVariable(source)
{
  SetParamType(source.FParamType);
  FReturnValueTo = source.FReturnValueTo;
  FDisplayOrder = source.FDisplayOrder;
}

const TClassMeta& TTargetParameter::ClassMeta()
{
  // NotStored, Default and Stored each qualify the property named just before them, so their
  // position in the chain matters. The cast on GetAsVariant picks the overload without arguments.
  // Being a local static, the registration runs once, on the first call.
  static const TClassMeta& meta =
    TClassBuilder<TTargetParameter>("TTargetParameter", &TCustomVariable::ClassMeta())
      .SerializeAs("target.arg")
      .SerializeClassAlias("TZBActionListParameter")
      .Property("Name", &TTargetParameter::GetName, &TTargetParameter::SetName)
      .Property("AsVariant", static_cast<Variant (TCustomVariable::*)()>(&TCustomVariable::GetAsVariant),
                &TCustomVariable::SetAsVariant)
      .NotStored()
      .Property("ParamType", &TTargetParameter::GetParamType, &TTargetParameter::SetParamType)
      .Default(TTargetParamType::paString)
      .Property("ReturnValueTo", &TTargetParameter::GetReturnValueToVariable,
                &TTargetParameter::SetReturnValueToVariable)
      .Property("DisplayOrder", &TTargetParameter::GetDisplayOrder, &TTargetParameter::SetDisplayOrder)
      .Property("DefaultValue", &TTargetParameter::GetDefaultValue, &TTargetParameter::SetDefaultValue)
      .Stored(&TTargetParameter::GetDefaultStored)
      .Register();
  return meta;
}

TVariableScope TTargetParameter::GetVariableScope()
{
  return TVariableScope::vtParameters;
}

void TTargetParameter::SetVariableScope(TVariableScope value)
{
  // The base receives the requested scope first and the fixed one after it, so the parameter ends
  // in vtParameters whatever was asked for.
  TCustomVariable::SetVariableScope(value);
  TCustomVariable::SetVariableScope(TVariableScope::vtParameters);
}

IVariablePtr TTargetParameter::Clone()
{
  return std::make_shared<TTargetParameter>(*this);
}

TTargetParamType TTargetParameter::GetParamType()
{
  return Locked(FParamType);
}

void TTargetParameter::SetParamType(TTargetParamType newValue)
{
  Store(FParamType, newValue);
  // Looks the kind up in the table and sets the type beside it, for example paFloat gives
  // btDouble. AddVariable reads the same table in the other direction.
  for (const auto& [kind, type] : ParameterVariableTypes)
    if (kind == newValue)
      SetVariableType(type);
}

std::string TTargetParameter::GetReturnValueToVariable()
{
  return Locked(FReturnValueTo);
}

void TTargetParameter::SetReturnValueToVariable(const std::string& value)
{
  Store(FReturnValueTo, value);
}

int TTargetParameter::GetDisplayOrder()
{
  return Locked(FDisplayOrder);
}

void TTargetParameter::SetDisplayOrder(int value)
{
  Store(FDisplayOrder, value);
}

// TTargetParametersCollection

TTargetParametersCollection::TTargetParametersCollection()
{
  SetName("TargetParameters");
}

TTargetParametersCollection::~TTargetParametersCollection()
{
  // Emptying the namespace here, and not in the base destructor, means that virtual calls made on
  // the way still reach this class.
  Clear();
}

const TClassMeta& TTargetParametersCollection::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TTargetParametersCollection>("TTargetParametersCollection", &TVariableNamespace::ClassMeta())
      .SerializeAs("target.args")
      .SerializeAsAlias("actionlist.parameters")
      .SerializeClassAlias("TZBActionListParametersCollection")
      .Register();
  return meta;
}

void TTargetParametersCollection::GetChildren(const TSerializeChildProc& proc)
{
  for (const ITargetParameterPtr& parameter : ToList())
    if (const auto child = std::dynamic_pointer_cast<ISerializable>(parameter))
      proc(child);
}

void TTargetParametersCollection::AddChildObject(const ISerializablePtr& child)
{
  // A child that is not a parameter is passed over without an error.
  if (const auto parameter = std::dynamic_pointer_cast<ITargetParameter>(child))
    AddExistingParameter(parameter);
}

ITargetParameterPtr TTargetParametersCollection::AddNewParameter(const std::string& AName)
{
  const auto parameter = std::make_shared<TTargetParameter>();
  parameter->SetName(AName);
  // Adds through the checked AddVariable below. The scope needs no setting here, because the
  // constructor of TTargetParameter has done it.
  AddVariable(parameter);
  return parameter;
}

void TTargetParametersCollection::AddExistingParameter(const ITargetParameterPtr& value)
{
  // The value must not be null. The scope is set before adding, since the object may be another
  // implementation of ITargetParameter than the one here.
  value->SetVariableScope(TVariableScope::vtParameters);
  AddVariable(value);
}

IVariablePtr TTargetParametersCollection::AddVariable(const std::string& AName, const std::string& AGroupName,
                                                      TVariableType AType, const std::string& AFormatString,
                                                      const std::string& ADefaultValue, bool makeEnv, bool isMacro,
                                                      bool isPersistent, const std::string& XMLID,
                                                      const std::string& Comment)
{
  const std::string refused = "AddVariable on the parameters of an action list: the parameter " + AName;
  // The refusals come before a parameter is made, so a refused call leaves the namespace
  // unchanged.
  if (makeEnv || isMacro || isPersistent)
    throw Exception(refused + " cannot be a macro, environment or persistent variable");
  if (AType == TVariableType::btPassword)
    throw Exception(refused + " cannot be a password");
  // A variant holds any value: as a parameter it is text.
  TTargetParamType kind = TTargetParamType::paString;
  // Finds the kind for the type: btInteger gives paInteger. A type without a row in the table,
  // such as a variant, keeps paString from above.
  for (const auto& [parameterKind, type] : ParameterVariableTypes)
    if (type == AType)
      kind = parameterKind;
  const auto parameter = std::make_shared<TTargetParameter>();
  parameter->SetName(AName);
  parameter->SetParamType(kind);
  parameter->SetGroupName(AGroupName);
  parameter->SetFormatString(AFormatString);
  parameter->SetDefaultValue(ADefaultValue);
  parameter->SetComment(Comment);
  // Without an ID from the caller, the parameter keeps the object ID it was created with.
  if (!XMLID.empty())
    parameter->SetObjectID(XMLID);
  AddExistingParameter(parameter);
  // The value is built for the parameter's own type and not for AType, because the two differ when
  // a variant has become text.
  parameter->SetAsVariant(CreateDefaultValue(parameter->GetVariableType(), Variant(ADefaultValue)));
  return parameter;
}

void TTargetParametersCollection::AddVariable(const IVariablePtr& AVariable)
{
  // ToList and GetParamByName cast the stored variables to ITargetParameter, so other variables
  // are refused at the door. Proxies pass, and a null pointer is left to the base class.
  if (AVariable && !AVariable->GetIsProxy() && !Supports<ITargetParameter>(AVariable))
    throw Exception("AddVariable on the parameters of an action list: " + AVariable->GetName() +
                    " is no action list parameter (AddNewParameter makes one)");
  TVariableNamespace::AddVariable(AVariable);
}

void TTargetParametersCollection::RemoveParam(const ITargetParameterPtr& value)
{
  // Removal goes by name: the variable that holds this name in the namespace is removed, even if
  // it is a different object from the one given.
  if (value)
    RemoveVariable(value->GetName());
}

ITargetParameterPtr TTargetParametersCollection::GetParamByName(const std::string& index)
{
  return InterfaceCast<ITargetParameter>(GetVariable(index));
}

TTargetParameterList TTargetParametersCollection::ToList()
{
  TTargetParameterList result;
  for (const IVariablePtr& variable : Variables())
    result.push_back(InterfaceCast<ITargetParameter>(variable));
  return result;
}

ITargetParametersCollectionPtr TTargetParametersCollection::Clone()
{
  const auto clone = std::make_shared<TTargetParametersCollection>();
  // Each parameter is cloned as well, so a change of value in the copy does not reach the
  // original. The parent namespace is left for the caller to set, as the copying constructor of
  // TTarget does.
  for (const ITargetParameterPtr& parameter : ToList())
    clone->AddExistingParameter(InterfaceCast<ITargetParameter>(parameter->Clone()));
  clone->SetName("ClonedTargetParameters");
  return clone;
}

IVariableNameSpacePtr TTargetParametersCollection::DoThreadSafeClone()
{
  return Clone();
}

// TTarget

TTarget::TTarget()
  : FTargetID(GetObjectID()),
    FRootAction(TCoreIoC::Resolve<IRootAction>()),
    FParameters(std::make_shared<TTargetParametersCollection>()),
    FDependencies(std::make_shared<TTargetDependencies>())
{
  FParameters->SetNameSpaceScope(TVariableScope::vtParameters);
  AttachRootNamespace();
}

// Delegates to the default constructor for a fresh object ID and then replaces the root,
// dependencies and parameters with copies from the source. The name is not copied here; Clone sets
// it. The main, included and failure flags, the status and the run count keep their starting
// values.
TTarget::TTarget(TTarget& source, const ISerializablePtr& newRoot, const IVariableNameSpacePtr& variableNS) : TTarget()
{
  if (!newRoot)
    AssertionFailure();
  // Lets one clone of the source run at a time. The setters of TTarget do not take this lock, so
  // the source should not be changed while it is being copied.
  std::lock_guard lock(source.FMonitor);
  FRootAction = InterfaceCast<IRootAction>(source.FRootAction->CloneAction(true, newRoot, true));
  FDependencies = source.FDependencies->Clone();
  FParameters = source.FParameters->Clone();
  FParameters->SetParentNamespace(variableNS);
  // Has to follow the replacement of both the root and the parameters; the attachment made by the
  // default constructor joined the objects that were just replaced.
  AttachRootNamespace();
  FTargetID = source.FTargetID;
  // Holding the root object here keeps it alive for as long as the copy lives.
  FProxy = newRoot;
}

// The pseudo list has its own object ID but carries the target ID of the list it stands for, so
// code that asks for the target ID is led to that list. Its root starts without actions from that
// list; the caller supplies them.
TTarget::TTarget(const std::string& targetID, const IVariableNameSpacePtr& variableNS) : TTarget()
{
  FParameters->SetParentNamespace(variableNS);
  FParameters->SetName("PseudoTargetParameters");
  FRootAction->SetRunCount(1);
  FTargetID = targetID;
  FIsPseudo = true;
}

TTarget::~TTarget() = default;

const TClassMeta& TTarget::ClassMeta()
{
  static const TClassMeta& meta = TClassBuilder<TTarget>("TTarget", &TSerializableObject::ClassMeta())
                                    .SerializeAs("target")
                                    .SerializeAsAlias("actionlist")
                                    .SerializeClassAlias("TZBActionList")
                                    .Property("UniqueID", &TTarget::GetTargetID, &TTarget::SetTargetID)
                                    .NotStored()
                                    .Property("TargetID", &TTarget::GetTargetID, &TTarget::SetTargetID)
                                    .Property("Name", &TTarget::GetListName, &TTarget::SetListName)
                                    .Register();
  return meta;
}

void TTarget::RegisterTypes()
{
  TSerializationRegistry::RegisterClass<TTarget>();
  TSerializationRegistry::RegisterClass<TTargetCollection>();
  TSerializationRegistry::RegisterClass<TTargetParameter>();
  TSerializationRegistry::RegisterClass<TTargetParametersCollection>();
  TSerializationRegistry::RegisterClass<TTargetDependencies>();
  TSerializationRegistry::RegisterClass<TTargetDependency>();
  // Translates the type name only. The value names are passed on unchanged.
  TSerializationRegistry::RegisterTypeConversion("TZBActionListParamType", EnumMetaOf<TTargetParamType>().Name,
                                                 [](const std::string& value) { return value; });
  TCoreIoCRegister::RegisterType<ITargetCollection, TTargetCollection>(false);
  TCoreIoCRegister::RegisterType<ITarget, TTarget>(false);
}

// To be called after each replacement of FRootAction or FParameters. Otherwise the root would go
// on using the former namespace and miss the list's current parameters.
void TTarget::AttachRootNamespace()
{
  FRootAction->SetVariableNameSpace(FParameters);
}

void TTarget::GetChildren(const TSerializeChildProc& proc)
{
  // Hands the parameters over as direct children of the list, without their collection around
  // them, which is why the collection's own GetChildren is called with the same proc. Empty
  // parameters and dependencies are left out, while the root is handed over even when it has no
  // actions.
  TSerializableObject::GetChildren(proc);
  if (FParameters->GetCount() > 0)
    InterfaceCast<ISerializable>(FParameters)->GetChildren(proc);
  proc(FRootAction);
  if (FDependencies->GetCount() > 0)
    if (const auto dependencies = std::dynamic_pointer_cast<ISerializable>(FDependencies))
      proc(dependencies);
}

void TTarget::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  // The order of the tests matters: a root action is an IZBAction too, so testing for IZBAction
  // first would take the real root for a plain action.
  if (const auto root = std::dynamic_pointer_cast<IRootAction>(child)) {
    FRootAction = root;
    AttachRootNamespace();
  } else if (const auto action = std::dynamic_pointer_cast<IZBAction>(child)) {
    // A plain action as the top of the tree is only remembered here. Loaded moves its children
    // below FRootAction, once they are there to be moved.
    FOldRoot = action;
  } else if (const auto parameter = std::dynamic_pointer_cast<ITargetParameter>(child)) {
    FParameters->AddExistingParameter(parameter);
  } else if (const auto parameters = std::dynamic_pointer_cast<ITargetParametersCollection>(child)) {
    FParameters = parameters;
    AttachRootNamespace();
  } else if (const auto dependencies = std::dynamic_pointer_cast<ITargetDependencies>(child)) {
    FDependencies = dependencies;
  }
}

void TTarget::Loaded()
{
  // The link to the project's variables and message channel is made after loading, since
  // AddChildObject may have replaced the parameter collection in the meantime. Without a project
  // the parameters stay unlinked.
  const IZBProjectPtr project = InterfaceCast<IZBProject>(GetRootObject());
  if (project) {
    const IVariableNameSpacePtr variables = project->GetVariables();
    FParameters->SetParentNamespace(variables);
    FParameters->SetMessageChannel(variables->GetMessageChannel());
  }
  AttachRootNamespace();
  if (FOldRoot) {
    // Gathers the children before the first one moves, because a move can change the count and the
    // indexes of the parent being read.
    std::vector<IZBActionPtr> children;
    for (int index = 0; index < FOldRoot->GetChildActionCount(); ++index)
      children.push_back(FOldRoot->GetChildAction(index));
    // Moved through their parent, so that they belong to the list's root.
    for (const IZBActionPtr& child : children)
      child->SetParent(FRootAction);
    FOldRoot.reset();
  }
}

bool TTarget::GetIsFailure()
{
  return FIsFailure;
}

void TTarget::SetIsFailure(bool value)
{
  FIsFailure = value;
}

void TTarget::SetDependencies(const ITargetDependenciesPtr& value)
{
  FDependencies->Assign(value);
}

std::string TTarget::GetID()
{
  return GetObjectID();
}

void TTarget::SetID(const std::string& value)
{
  SetObjectID(value);
}

std::string TTarget::GetTargetID()
{
  return FTargetID;
}

// A collection that holds this list keeps its old key, and GetListByTargetID finds the list under
// neither ID until FixUpIds has run.
void TTarget::SetTargetID(const std::string& value)
{
  FTargetID = value;
}

std::string TTarget::GetListName()
{
  return FName;
}

void TTarget::SetListName(const std::string& value)
{
  FName = value;
}

IZBActionPtr TTarget::GetRootAction()
{
  return FRootAction;
}

bool TTarget::GetIsMain()
{
  return FIsMain;
}

void TTarget::SetIsMain(bool value)
{
  FIsMain = value;
}

bool TTarget::ValidateActionList(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance,
                                 const std::shared_ptr<IZBActionValidateErrorList>& AErrorList)
{
  return FRootAction->InternalValidate(AApplicationInstance, AErrorList, true);
}

int TTarget::GetRunInstance()
{
  return FRunInstance;
}

void TTarget::SetRunInstance(int value)
{
  FRunInstance = value;
}

void TTarget::IncRunInstance()
{
  ++FRunInstance;
}

void TTarget::Reset()
{
  // The root's build status is reset in either case, but an included list keeps its run count.
  FRootAction->ResetBuildStatus();
  if (!FIsIncluded)
    FRunInstance = 0;
}

bool TTarget::GetIsPseudoActionList()
{
  return FIsPseudo;
}

bool TTarget::GetIsIncluded()
{
  return FIsIncluded;
}

void TTarget::SetIsIncluded(bool value)
{
  FIsIncluded = value;
}

ITargetPtr TTarget::Clone(const ISerializablePtr& newRoot, const IVariableNameSpacePtr& variableNS)
{
  // Without a new root the copy belongs to the same root object as this list. If that is null too,
  // the constructor raises.
  const ISerializablePtr root = newRoot ? newRoot : FRootAction->GetRootObject();
  const auto clone = std::make_shared<TTarget>(*this, root, variableNS);
  clone->SetListName(GetListName());
  // The actions were copied from a list that may have run, so the copy's build status is cleared
  // before its own run.
  clone->FRootAction->ResetBuildStatus();
  return clone;
}

ITargetDependenciesPtr TTarget::GetDependencies()
{
  return FDependencies;
}

TTargetState TTarget::GetStatus()
{
  return FStatus;
}

void TTarget::SetStatus(TTargetState value)
{
  FStatus = value;
}

int TTarget::GetActionCount()
{
  return CountActions(FRootAction);
}

std::string TTarget::GetParentID()
{
  return FParentID;
}

void TTarget::SetParentID(const std::string& value)
{
  FParentID = value;
}

std::string TTarget::GetParentInstanceID()
{
  return FParentInstanceID;
}

void TTarget::SetParentInstanceID(const std::string& value)
{
  FParentInstanceID = value;
}

void TTarget::ReloadAllCustomActionsFromPackageDefs()
{
  ForEachAction(FRootAction, [](const IZBActionPtr& action) {
    if (const auto custom = std::dynamic_pointer_cast<IZBCustomUserAction>(action))
      custom->ReloadFromActionDef();
  });
}

ITargetParametersCollectionPtr TTarget::GetParameters()
{
  return FParameters;
}

bool TTarget::HasActions()
{
  return FRootAction->GetChildActionCount() > 0 && FRootAction->GetFirstExcutableChildAction() != nullptr;
}

IZBActionPtr TTarget::FindActionByID(const std::string& AActionID)
{
  return FindAction(FRootAction, [&](IZBAction& action) { return action.GetObjectID() == AActionID; });
}

IZBActionPtr TTarget::FindActionByOriginalID(const std::string& AActionID)
{
  return FindAction(FRootAction, [&](IZBAction& action) { return action.GetOriginalActionID() == AActionID; });
}

void TTarget::GenerateNewID()
{
  // The object ID has to change first, as the target ID is read back from it. In a collection this
  // calls for FixUpIds, like SetTargetID.
  SetObjectID(Platform::NewGUIDString());
  FTargetID = GetObjectID();
}

void TTarget::ResetLocalVariablesForDesignTime()
{
  FRootAction->ResetLocalVariblesForDesignTime();
}

IZBActionPtr TTarget::FindActionByDescription(const std::string& ADescription)
{
  return FindAction(FRootAction, [&](IZBAction& action) { return action.GetDescription() == ADescription; });
}

void TTarget::Clear()
{
  FRootAction->RemoveChildren();
}

void TTarget::SetProject(const IZBProjectPtr& value)
{
  // The list, its root action and its parameters each hold their own link to the project, so all
  // three are set together. A null project detaches them and leaves the parameters without a
  // parent namespace.
  const auto root = std::dynamic_pointer_cast<ISerializable>(value);
  SetRootObject(root);
  FRootAction->SetRootObject(root);
  FParameters->SetParentNamespace(value ? value->GetVariables() : nullptr);
}

// TTargetCollection

TTargetCollection::~TTargetCollection()
{
  // An exception that leaves a destructor ends the program, so an Exception raised while clearing
  // stops the loop and goes no further.
  try {
    for (const TEntry& entry : FList)
      entry.Target->Clear();
  } catch (const Exception&) {
  }
}

const TClassMeta& TTargetCollection::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TTargetCollection>("TTargetCollection", &TSerializableObject::ClassMeta())
      .SerializeAs("targets")
      .SerializeAsAlias("actionlists")
      .SerializeClassAlias("TZBActionListCollection")
      .Register();
  return meta;
}

// Returns a copy of the entries, so that callers can work on the lists after the lock is released.
// The shared pointers keep those lists alive even if they are removed meanwhile.
std::vector<TTargetCollection::TEntry> TTargetCollection::Entries()
{
  std::shared_lock lock(FLock);
  return FList;
}

IZBProjectPtr TTargetCollection::AliveProject()
{
  std::shared_lock lock(FLock);
  return FProject.Data();
}

void TTargetCollection::GetChildren(const TSerializeChildProc& proc)
{
  std::vector<ITargetPtr> lists;
  {
    std::shared_lock lock(FLock);
    for (const TEntry& entry : FList) {
      // While a running copy holds a place, the displaced design-time list is handed over instead,
      // so a project saved during a run stores its own lists and not the copies.
      const auto pushed = FPushedTargets.find(entry.Target->GetTargetID());
      lists.push_back(pushed != FPushedTargets.end() ? pushed->second : entry.Target);
    }
  }
  // Calls proc after the lock is released, so proc may itself call into the collection.
  for (const ITargetPtr& list : lists)
    proc(list);
}

void TTargetCollection::AddChildObject(const ISerializablePtr& child)
{
  TSerializableObject::AddChildObject(child);
  const auto list = std::dynamic_pointer_cast<ITarget>(child);
  if (!list)
    throw Exception("Attempting to add " + ClassNameOf(child) + " to ActionListCollection");
  std::unique_lock lock(FLock);
  KeysChanged();
  // Lists with other names are appended in the order they arrive, without a check for duplicate
  // names; a look-up by name then gives the first of them.
  if (!Platform::SameName(list->GetListName(), DefaultListName)) {
    FList.push_back({list->GetTargetID(), list});
    return;
  }
  // A default list that is already there is replaced, so that loading does not leave two. The new
  // one goes to the front to be the first list.
  if (const ITargetPtr existing = ListByNameUnlocked(DefaultListName))
    std::erase_if(FList, [&](const TEntry& entry) { return entry.Target == existing; });
  FList.insert(FList.begin(), {list->GetTargetID(), list});
  list->SetIsMain(true);
}

// For example, the entry with key T1 holds list D, and a copy C with target ID T1 is pushed: D is
// filed under T1 and the entry now holds C. A second copy for T1 finds C in place, whose ID T1 is
// already filed, and raises before anything has changed. Keys and positions stay the same, so the
// index remains valid.
void TTargetCollection::PushTarget(const ITargetPtr& target)
{
  const std::string targetID = target->GetTargetID();
  std::unique_lock lock(FLock);
  const auto entry =
    std::ranges::find_if(FList, [&](const TEntry& item) { return Platform::SameName(item.Key, targetID); });
  if (entry == FList.end())
    AssertionFailure();
  const std::string displacedID = entry->Target->GetTargetID();
  if (FPushedTargets.contains(displacedID))
    throw Exception("Duplicates not allowed");
  FPushedTargets.emplace(displacedID, entry->Target);
  entry->Target = target;
}

// Uses the given target for its ID alone. Following the example of PushTarget, D is taken from T1
// and put back into the entry in place of C. A pop without an earlier push raises.
void TTargetCollection::PopTarget(const ITargetPtr& target)
{
  const std::string targetID = target->GetTargetID();
  std::unique_lock lock(FLock);
  const auto pushed = FPushedTargets.find(targetID);
  if (pushed == FPushedTargets.end())
    AssertionFailure();
  // The pointer is copied before the erase, which would otherwise destroy the value the iterator
  // refers to.
  const ITargetPtr displaced = pushed->second;
  FPushedTargets.erase(pushed);
  const auto entry =
    std::ranges::find_if(FList, [&](const TEntry& item) { return Platform::SameName(item.Key, targetID); });
  if (entry == FList.end())
    AssertionFailure();
  entry->Target = displaced;
}

int TTargetCollection::GetCount()
{
  std::shared_lock lock(FLock);
  return static_cast<int>(FList.size());
}

ITargetPtr TTargetCollection::AddNewActionList(const std::string& AName)
{
  const auto list = std::make_shared<TTarget>();
  list->SetListName(AName);
  // AliveProject takes FLock shared, so it has to be called before this method locks it
  // exclusively; the same thread cannot hold it twice.
  if (const IZBProjectPtr project = AliveProject())
    list->SetProject(project);
  std::unique_lock lock(FLock);
  // Checked under the same exclusive lock as the append, so two threads cannot both add the name.
  // The comparison ignores case.
  if (ListByNameUnlocked(AName))
    throw Exception("Action List : [" + AName + "] already exists");
  KeysChanged();
  FList.push_back({list->GetTargetID(), list});
  return list;
}

void TTargetCollection::Insert(const ITargetPtr& value, int index)
{
  {
    std::unique_lock lock(FLock);
    const int last = static_cast<int>(FList.size()) - 1;
    // With three entries, index 3 or more appends, index 2 goes before the last entry, and a
    // negative index goes to the front. In an empty collection each index gives the one possible
    // place.
    const auto position = index > last ? FList.end() : FList.begin() + std::max(index, 0);
    KeysChanged();
    FList.insert(position, {value->GetTargetID(), value});
  }
  // Runs after the block above has released the lock, because AliveProject takes it again.
  if (const IZBProjectPtr project = AliveProject()) {
    value->SetRootObject(std::dynamic_pointer_cast<ISerializable>(project));
    value->GetParameters()->SetParentNamespace(project->GetVariables());
  }
}

void TTargetCollection::RemoveActionList(const ITargetPtr& value)
{
  std::unique_lock lock(FLock);
  // Compares the list objects, not their IDs or names. A list that is not in the collection is
  // ignored.
  if (const auto entry = std::ranges::find_if(FList, [&](const TEntry& item) { return item.Target == value; });
      entry != FList.end()) {
    KeysChanged();
    FList.erase(entry);
  }
}

ITargetPtr TTargetCollection::GetListByIndex(int index)
{
  std::shared_lock lock(FLock);
  if (index < 0 || static_cast<std::size_t>(index) >= FList.size())
    throw Platform::EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return FList[static_cast<std::size_t>(index)].Target;
}

// The caller must hold FLock, shared or exclusive. It takes no lock itself, so that
// AddNewActionList and AddChildObject can call it under their exclusive lock. Names are read from
// the lists each time, so a rename needs no new index.
ITargetPtr TTargetCollection::ListByNameUnlocked(const std::string& name)
{
  for (const TEntry& entry : FList)
    if (Platform::SameName(entry.Target->GetListName(), name))
      return entry.Target;
  return nullptr;
}

ITargetPtr TTargetCollection::GetListByName(const std::string& index)
{
  std::shared_lock lock(FLock);
  return ListByNameUnlocked(index);
}

ITargetPtr TTargetCollection::GetListByTargetID(const std::string& index)
{
  std::shared_lock lock(FLock);
  // Readers share FLock, so several could find the index stale at once; this second lock lets one
  // of them build it. It is taken after FLock here and in KeysChanged, and that order must be kept
  // to avoid a deadlock.
  std::lock_guard indexLock(FKeyIndexLock);
  if (FKeyIndexStale) {
    FKeyIndex.clear();
    // try_emplace keeps the first position of a repeated key: keys A, B and a give A at 0 and B at
    // 1, and the third is passed over.
    for (std::size_t position = 0; position < FList.size(); ++position)
      FKeyIndex.try_emplace(FList[position].Key, position);
    FKeyIndexStale = false;
  }
  const auto found = FKeyIndex.find(index);
  if (found == FKeyIndex.end())
    return nullptr;
  const TEntry& entry = FList[found->second];
  // The key may be older than the list's target ID. If a list was added as A and is now B, asking
  // for A finds the entry, but the IDs differ and the answer is nullptr.
  return Platform::SameName(entry.Target->GetTargetID(), index) ? entry.Target : nullptr;
}

// Must be called by each method that adds, removes, moves or re-keys entries, since the index
// stores positions in FList and an old position could lead to the wrong entry or past the end.
void TTargetCollection::KeysChanged()
{
  std::lock_guard indexLock(FKeyIndexLock);
  FKeyIndexStale = true;
}

ITargetPtr TTargetCollection::GetStartActionList()
{
  // Goes by the name and not by the main flag, so a start list that is renamed is no longer found
  // here.
  return GetListByName(DefaultListName);
}

void TTargetCollection::Swap(int index1, int index2)
{
  std::unique_lock lock(FLock);
  const auto count = static_cast<int>(FList.size());
  // Checks both indexes before anything moves, so a failed call leaves the order as it was.
  for (const int index : {index1, index2})
    if (index < 0 || index >= count)
      throw Platform::EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  KeysChanged();
  std::swap(FList[static_cast<std::size_t>(index1)], FList[static_cast<std::size_t>(index2)]);
}

void TTargetCollection::Reset()
{
  std::vector<TEntry> removed;
  {
    std::unique_lock lock(FLock);
    KeysChanged();
    // The entries are taken out under the lock and cleared after its release, so the lock is not
    // held while actions change. The release is also needed for AddNewActionList, which locks
    // FLock itself.
    removed.swap(FList);
  }
  for (const TEntry& entry : removed)
    entry.Target->Clear();
  AddNewActionList(DefaultListName)->SetIsMain(true);
}

void TTargetCollection::SetProject(const IZBProjectPtr& value)
{
  {
    std::unique_lock lock(FLock);
    // Held weakly, so the collection does not keep its project alive; AliveProject gives null once
    // the project is gone.
    FProject = value ? TWeakReference<IZBProject>(value) : TWeakReference<IZBProject>();
  }
  // Works on a copy of the entries with the lock released. Lists added later get their project
  // from FProject, which is why it is stored first.
  for (const TEntry& entry : Entries())
    entry.Target->SetProject(value);
}

void TTargetCollection::FixUpIds()
{
  std::unique_lock lock(FLock);
  KeysChanged();
  // Needed after target IDs have changed. Until then the index and PushTarget go by the IDs the
  // lists had when they were added or last re-keyed.
  for (TEntry& entry : FList)
    entry.Key = entry.Target->GetTargetID();
}

void TTargetCollection::Add(const ITargetPtr& value)
{
  // The project is read before the exclusive lock is taken, for the same reason as in
  // AddNewActionList.
  if (const IZBProjectPtr project = AliveProject())
    value->SetRootObject(std::dynamic_pointer_cast<ISerializable>(project));
  std::unique_lock lock(FLock);
  KeysChanged();
  FList.push_back({value->GetTargetID(), value});
}

} // namespace Kavlo
