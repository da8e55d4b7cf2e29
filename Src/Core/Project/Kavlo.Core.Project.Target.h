#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.Types.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Kavlo {

class IZBAction;
class IRootAction;
class IZBProject;
class IZBApplicationInstance;
class IZBActionValidateErrorList;
class ITargetDependencies;
using IZBActionPtr = std::shared_ptr<IZBAction>;
using IRootActionPtr = std::shared_ptr<IRootAction>;
using IZBProjectPtr = std::shared_ptr<IZBProject>;
using ITargetDependenciesPtr = std::shared_ptr<ITargetDependencies>;

// Failures while parameters are passed to or from a called action list.
class KAVLO_API ETargetParameterException : public Exception
{
public:
  using Exception::Exception;
};

enum class TTargetParamType : std::uint8_t { paString, paInteger, paFloat, paBoolean, paDateTime };

template <>
const TEnumMeta& EnumMetaOf<TTargetParamType>();

// A parameter of an action list: a variable that never leaves the
// parameter scope, whose type follows its parameter type.
class KAVLO_API ITargetParameter : public virtual IVariable
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{59FC8B6C-9673-412C-812B-E302763A03C9}");

  // Plain properties; none raises.
  virtual TTargetParamType GetParamType() = 0;
  virtual void SetParamType(TTargetParamType newValue) = 0;
  // The caller's variable that receives the value when the list ends.
  virtual std::string GetReturnValueToVariable() = 0;
  virtual void SetReturnValueToVariable(const std::string& value) = 0;
  virtual int GetDisplayOrder() = 0;
  virtual void SetDisplayOrder(int value) = 0;
};

using ITargetParameterPtr = std::shared_ptr<ITargetParameter>;
using TTargetParameterList = std::vector<ITargetParameterPtr>;

// The parameters of one action list: a namespace of scope vtParameters
// between the list's actions and the project's variables.
class KAVLO_API ITargetParametersCollection : public virtual IVariableNameSpace
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{BC00E2F2-259C-45DB-9194-9CBCB9E67C6E}");

  // A new parameter of that name, replacing one of the same name; and an
  // existing one added the same way.
  virtual ITargetParameterPtr AddNewParameter(const std::string& AName) = 0;
  virtual void AddExistingParameter(const ITargetParameterPtr& value) = 0;
  // Nothing for nullptr.
  virtual void RemoveParam(const ITargetParameterPtr& value) = 0;
  // nullptr when the namespace has no variable of that name.
  virtual ITargetParameterPtr GetParamByName(const std::string& index) = 0;
  // The parameters in the namespace's order.
  virtual TTargetParameterList ToList() = 0;
  // A deep copy named "ClonedTargetParameters", without parent, channel or project.
  virtual std::shared_ptr<ITargetParametersCollection> Clone() = 0;
};

using ITargetParametersCollectionPtr = std::shared_ptr<ITargetParametersCollection>;

// The persistent class "target.arg".
class KAVLO_API TTargetParameter : public TCustomVariable, public ITargetParameter
{
public:
  // ITargetParameter and IVariable, documented there; the scope is always
  // vtParameters.
  TTargetParameter();
  TTargetParameter(const TTargetParameter& source);

  static const TClassMeta& ClassMeta();

  TVariableScope GetVariableScope() override;
  void SetVariableScope(TVariableScope value) override;
  IVariablePtr Clone() override;

  TTargetParamType GetParamType() override;
  void SetParamType(TTargetParamType newValue) override;
  std::string GetReturnValueToVariable() override;
  void SetReturnValueToVariable(const std::string& value) override;
  int GetDisplayOrder() override;
  void SetDisplayOrder(int value) override;

private:
  TTargetParamType FParamType = TTargetParamType::paString;
  std::string FReturnValueTo;
  int FDisplayOrder = 0;
};

// The persistent class "target.args": its parameters are its children.
class KAVLO_API TTargetParametersCollection : public TVariableNamespace, public ITargetParametersCollection
{
public:
  // ITargetParametersCollection, documented there.
  TTargetParametersCollection();
  ~TTargetParametersCollection() override;

  static const TClassMeta& ClassMeta();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  ITargetParameterPtr AddNewParameter(const std::string& AName) override;
  void AddExistingParameter(const ITargetParameterPtr& value) override;
  // AddVariable of a namespace adds a parameter of the type's kind (a
  // variant becomes a text); a password, macro, environment or persistent
  // variable, which a parameter cannot be, raises Exception naming the
  // call. A variable object that is no parameter (nor a proxy standing for
  // one) raises likewise.
  IVariablePtr AddVariable(const std::string& AName, const std::string& AGroupName, TVariableType AType,
                           const std::string& AFormatString, const std::string& ADefaultValue, bool makeEnv,
                           bool isMacro, bool isPersistent, const std::string& XMLID,
                           const std::string& Comment) override;
  void AddVariable(const IVariablePtr& AVariable) override;
  void RemoveParam(const ITargetParameterPtr& value) override;
  ITargetParameterPtr GetParamByName(const std::string& index) override;
  TTargetParameterList ToList() override;
  ITargetParametersCollectionPtr Clone() override;

protected:
  IVariableNameSpacePtr DoThreadSafeClone() override;
};

// An action list: a named tree of actions below an invisible root action,
// with parameters and dependencies on other lists.
class KAVLO_API ITarget : public virtual ISerializable
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F6A20433-B2D7-4C0B-B1E1-6ED1DCAA0676}");

  // The object ID.
  virtual std::string GetID() = 0;
  virtual void SetID(const std::string& value) = 0;
  // The ID by which other lists, dependencies and actions name the list.
  virtual std::string GetTargetID() = 0;
  virtual void SetTargetID(const std::string& value) = 0;
  virtual std::string GetListName() = 0;
  virtual void SetListName(const std::string& value) = 0;
  // The invisible action the list's tree hangs from.
  virtual IZBActionPtr GetRootAction() = 0;
  virtual bool GetIsMain() = 0;
  virtual void SetIsMain(bool value) = 0;
  // Adds what the list's actions find wrong to the list; false when something is.
  virtual bool ValidateActionList(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance,
                                  const std::shared_ptr<IZBActionValidateErrorList>& AErrorList) = 0;
  // Counts the list's runs, for the log's instance numbers.
  virtual int GetRunInstance() = 0;
  virtual void SetRunInstance(int value) = 0;
  virtual void IncRunInstance() = 0;
  // Every action back to not run; the run count to 0 outside included projects.
  virtual void Reset() = 0;
  // A stand-in list for a group of another list's actions.
  virtual bool GetIsPseudoActionList() = 0;
  virtual bool GetIsIncluded() = 0;
  virtual void SetIsIncluded(bool value) = 0;
  // A running copy: new object and action IDs, same target ID and name.
  virtual std::shared_ptr<ITarget> Clone(const ISerializablePtr& newRoot, const IVariableNameSpacePtr& variableNS) = 0;
  virtual ITargetDependenciesPtr GetDependencies() = 0;
  // The list's run state.
  virtual TTargetState GetStatus() = 0;
  virtual void SetStatus(TTargetState value) = 0;
  // Every action below the root, at every depth.
  virtual int GetActionCount() = 0;
  // The caller of a running copy: its action and instance IDs.
  virtual std::string GetParentID() = 0;
  virtual void SetParentID(const std::string& value) = 0;
  virtual std::string GetParentInstanceID() = 0;
  virtual void SetParentInstanceID(const std::string& value) = 0;
  // Gives every custom action the definition of its loaded package again.
  virtual void ReloadAllCustomActionsFromPackageDefs() = 0;
  virtual ITargetParametersCollectionPtr GetParameters() = 0;
  // The root has a child that would execute.
  virtual bool HasActions() = 0;
  // Depth-first from the root itself; exact comparison; nullptr when none.
  virtual IZBActionPtr FindActionByID(const std::string& AActionID) = 0;
  virtual IZBActionPtr FindActionByOriginalID(const std::string& AActionID) = 0;
  // A new object ID that the target ID takes too.
  virtual void GenerateNewID() = 0;
  virtual void ResetLocalVariablesForDesignTime() = 0;
  virtual IZBActionPtr FindActionByDescription(const std::string& ADescription) = 0;
  // Removes every action; the root stays.
  virtual void Clear() = 0;
  virtual void SetProject(const IZBProjectPtr& value) = 0;
};

using ITargetPtr = std::shared_ptr<ITarget>;

// The ordered action lists of a project; the list "Default" is the first
// and main one.
class KAVLO_API ITargetCollection : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{7715BB4A-CA0D-4229-84A1-409846166171}");

  // A running copy takes the place of the list with its target ID; raises
  // Exception when a copy holds that place already.
  virtual void PushTarget(const ITargetPtr& target) = 0;
  // The displaced design-time list comes back.
  virtual void PopTarget(const ITargetPtr& target) = 0;
  virtual int GetCount() = 0;
  // Raises Exception when a list of that name exists.
  virtual ITargetPtr AddNewActionList(const std::string& AName) = 0;
  // Appends for an index beyond the last entry.
  virtual void Insert(const ITargetPtr& value, int index) = 0;
  virtual void RemoveActionList(const ITargetPtr& value) = 0;
  // Raises EStringListError outside 0..GetCount()-1; by name or target ID
  // nullptr when none has it. Swap raises as GetListByIndex.
  virtual ITargetPtr GetListByIndex(int index) = 0;
  virtual ITargetPtr GetListByName(const std::string& index) = 0;
  virtual ITargetPtr GetListByTargetID(const std::string& index) = 0;
  virtual ITargetPtr GetStartActionList() = 0;
  virtual void Swap(int index1, int index2) = 0;
  // One new main list "Default" remains.
  virtual void Reset() = 0;
  virtual void SetProject(const IZBProjectPtr& value) = 0;
  // Re-keys every entry with its list's current target ID.
  virtual void FixUpIds() = 0;
  virtual void Add(const ITargetPtr& value) = 0;
};

using ITargetCollectionPtr = std::shared_ptr<ITargetCollection>;

// The persistent class "target": one action list.
class KAVLO_API TTarget : public TSerializableObject, public ITarget
{
public:
  // An empty list with a new ID.
  TTarget();
  // The copy of source that Clone makes, for newRoot.
  TTarget(TTarget& source, const ISerializablePtr& newRoot, const IVariableNameSpacePtr& variableNS);
  // A pseudo list standing for a group of actions of the list targetID.
  TTarget(const std::string& targetID, const IVariableNameSpacePtr& variableNS);
  ~TTarget() override;

  static const TClassMeta& ClassMeta();
  // Registers the list, collection, parameter and dependency classes for
  // serialization and as the transient ITargetCollection and ITarget.
  static void RegisterTypes();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void Loaded() override;

  // The list's last run failed.
  bool GetIsFailure();
  void SetIsFailure(bool value);
  // Copies the dependencies into the list's own dependency object.
  void SetDependencies(const ITargetDependenciesPtr& value);

  std::string GetID() override;
  void SetID(const std::string& value) override;
  std::string GetTargetID() override;
  void SetTargetID(const std::string& value) override;
  std::string GetListName() override;
  void SetListName(const std::string& value) override;
  IZBActionPtr GetRootAction() override;
  bool GetIsMain() override;
  void SetIsMain(bool value) override;
  bool ValidateActionList(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance,
                          const std::shared_ptr<IZBActionValidateErrorList>& AErrorList) override;
  int GetRunInstance() override;
  void SetRunInstance(int value) override;
  void IncRunInstance() override;
  void Reset() override;
  bool GetIsPseudoActionList() override;
  bool GetIsIncluded() override;
  void SetIsIncluded(bool value) override;
  ITargetPtr Clone(const ISerializablePtr& newRoot, const IVariableNameSpacePtr& variableNS) override;
  ITargetDependenciesPtr GetDependencies() override;
  TTargetState GetStatus() override;
  void SetStatus(TTargetState value) override;
  int GetActionCount() override;
  std::string GetParentID() override;
  void SetParentID(const std::string& value) override;
  std::string GetParentInstanceID() override;
  void SetParentInstanceID(const std::string& value) override;
  void ReloadAllCustomActionsFromPackageDefs() override;
  ITargetParametersCollectionPtr GetParameters() override;
  bool HasActions() override;
  IZBActionPtr FindActionByID(const std::string& AActionID) override;
  IZBActionPtr FindActionByOriginalID(const std::string& AActionID) override;
  void GenerateNewID() override;
  void ResetLocalVariablesForDesignTime() override;
  IZBActionPtr FindActionByDescription(const std::string& ADescription) override;
  void Clear() override;
  void SetProject(const IZBProjectPtr& value) override;

private:
  // The parameters become the root's namespace.
  void AttachRootNamespace();

  std::recursive_mutex FMonitor; // orders concurrent clones of this list
  std::string FTargetID;
  ISerializablePtr FProxy;
  IRootActionPtr FRootAction;
  IZBActionPtr FOldRoot;
  std::string FName;
  bool FIsMain = false;
  bool FIsFailure = false;
  TTargetState FStatus = TTargetState::asStopped;
  std::string FParentID;
  std::string FParentInstanceID;
  ITargetParametersCollectionPtr FParameters;
  int FRunInstance = 0;
  bool FIsPseudo = false;
  bool FIsIncluded = false;
  ITargetDependenciesPtr FDependencies;
};

// The persistent class "targets": a project's action lists.
//
// Locks: FLock guards the entries and the pushed lists; the host reads the
// collection while a run pushes and pops running copies. It is never held
// while a list's actions are changed. FKeyIndexLock, taken under FLock,
// guards the index of the keys, which look-ups by target ID build.
class KAVLO_API TTargetCollection : public TSerializableObject, public ITargetCollection
{
public:
  ~TTargetCollection() override;

  static const TClassMeta& ClassMeta();

  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;

  void PushTarget(const ITargetPtr& target) override;
  void PopTarget(const ITargetPtr& target) override;
  int GetCount() override;
  ITargetPtr AddNewActionList(const std::string& AName) override;
  void Insert(const ITargetPtr& value, int index) override;
  void RemoveActionList(const ITargetPtr& value) override;
  ITargetPtr GetListByIndex(int index) override;
  ITargetPtr GetListByName(const std::string& index) override;
  ITargetPtr GetListByTargetID(const std::string& index) override;
  ITargetPtr GetStartActionList() override;
  void Swap(int index1, int index2) override;
  void Reset() override;
  void SetProject(const IZBProjectPtr& value) override;
  void FixUpIds() override;
  void Add(const ITargetPtr& value) override;

private:
  struct TEntry
  {
    std::string Key; // the target ID when added or last re-keyed
    ITargetPtr Target;
  };

  std::vector<TEntry> Entries();
  ITargetPtr ListByNameUnlocked(const std::string& name);
  // The keys or their order changed: the index is built again when needed.
  // Called under FLock held exclusively.
  void KeysChanged();
  // Attaches the list to the collection's living project, if any.
  IZBProjectPtr AliveProject();

  std::shared_mutex FLock;
  std::vector<TEntry> FList;
  std::map<std::string, ITargetPtr> FPushedTargets; // the displaced lists by target ID
  // The position of the first entry of each key, in any case.
  std::unordered_map<std::string, std::size_t, Platform::TNameHash, Platform::TNameEqual> FKeyIndex;
  bool FKeyIndexStale = true;
  std::mutex FKeyIndexLock;
  TWeakReference<IZBProject> FProject;
};

} // namespace Kavlo
