/*
 * Declares the actions that define, change, query and loop over named stacks and queues. One
 * action owns the list; the others hold only its name and look it up when they run, so the
 * definition has to execute before them. The single-step operations share TListBaseAction: its
 * Execute surrounds the DoListOperation hook, where each subclass does its own work, and
 * GetActionVerb supplies the wording. The iterator stands apart, deriving straight from TZBAction
 * and keeping its loop state between calls.
 */
#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.ProjectObjectOwner.h"

#include <cstdint>
#include <string>

namespace Kavlo {

// A forward declaration is enough here because the list is only passed and returned through a
// shared_ptr, so code including this header needn't see the full interface.
class IZBList;
using IZBListPtr = std::shared_ptr<IZBList>;

// The enumerators take the values 0, 1 and 2 in this order. Inserting one before the end renumbers
// those after it, and a new one also concerns the matching EnumMetaOf specialization.
enum class TListEmptyFailCondition : std::uint8_t { lfFailIfEmpty, lfFailIfNotEmpty, lfDontFail };
enum class TListContainsFailCondition : std::uint8_t { lcFailIfContains, lcFailIfNotContains, lcDontFail };

// These specializations must be declared before any use that would instantiate the general
// template for the same enum; otherwise the program is ill-formed, and the compiler need not
// report it.
template <>
const TEnumMeta& EnumMetaOf<TListEmptyFailCondition>();
template <>
const TEnumMeta& EnumMetaOf<TListContainsFailCondition>();

// Defines a stack or queue: owns the list object and registers it under
// the action's list name.
class TZBListDefineAction : public TZBAction
{
public:
  ~TZBListDefineAction() override;
  static const TClassMeta& ClassMeta();
  static void RegisterAction();

  bool Execute() override;
  // GetChildren reports children to the callback and AddChildObject takes one in, so the two have
  // to agree on what counts as a child.
  void GetChildren(const TSerializeChildProc& proc) override;
  void AddChildObject(const ISerializablePtr& child) override;
  void BeforeDeletion() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

  IZBListPtr GetListObject();
  // Read from FList, so the action keeps no second copy of the name that could drift from the
  // registered one.
  std::string GetListName() { return FList.Name(); }
  void SetListName(const std::string& value);
  bool GetIsQueue();
  void SetIsQueue(bool value);
  // Stack and queue are one setting seen from two sides: SetIsStack(true) becomes
  // SetIsQueue(false), after which GetIsStack negates GetIsQueue. Keep it so, as separate flags
  // could contradict each other.
  bool GetIsStack() { return !GetIsQueue(); }
  void SetIsStack(bool value) { SetIsQueue(!value); }

private:
  TOwnedProjectObject FList{"ListObject"};
};

// Base of the actions that work on a defined stack or queue: finds it by
// name, holds its project-object lock for the operation and releases it.
class TListBaseAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;

  // Runs while the list's lock is held, so slow work here keeps other users of the list waiting.
  // The result tells whether the operation succeeded.
  virtual bool DoListOperation(const IZBListPtr& List) = 0;
  virtual std::string GetActionVerb() = 0;

  TVariableName FSaveToVariable;
  std::string ListName;

protected:
  // "Queue" or "Stack" for a registered list of that type, else "List".
  std::string ListTypeText();
  // Sends the failure text and the reason as Error messages; false.
  bool Fail(const std::string& text, const std::string& reason);
  // Takes a Variant so that a text, a count or a truth value can go through the same path.
  void SaveToVariable(const Platform::Variant& value);
};

class TZBListLogItemsAction : public TListBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoListOperation(const IZBListPtr& List) override;
  std::string GetActionVerb() override { return "Log items on"; }
  std::string GetActionName() override { return "Stack/Queue Log Items"; }
  int GetHelpTopicID() override { return 7090; }
};

class TZBListPushAction : public TListBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoListOperation(const IZBListPtr& List) override;
  std::string GetActionVerb() override { return "Push items on"; }
  std::string GetActionName() override { return "Stack/Queue Push Item"; }
  int GetHelpTopicID() override { return 7010; }

  std::string Item;
  bool AddMultipleItems = false;
  // On by default here but off in pop, peek and insert. With the defaults a pushed text is
  // expanded on its way in and not again on its way out, while the same text given to insert is
  // not expanded.
  bool ExpandVars = true;
};

class TZBListPopAction : public TListBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  // Waits for an item in an asynchronous run when WaitTime is set.
  bool Execute() override;
  // Pop is the one list operation that overrides Execute as well as this hook. Changes to how a
  // popped value is treated belong in Deliver, so that they don't depend on the route taken.
  bool DoListOperation(const IZBListPtr& List) override;
  std::string GetActionVerb() override { return "Pop item from"; }
  std::string GetActionName() override { return "Stack/Queue Pop"; }
  int GetHelpTopicID() override { return 7020; }

  bool ExpandVars = false;
  // Zero counts as not set, so by default a pop doesn't wait. Being unsigned, it has no negative
  // value to stand for an endless wait.
  std::uint32_t WaitTime = 0;

private:
  // Expands, reports and stores a popped value.
  bool Deliver(const std::string& value);
};

class TZBListPeekAction : public TListBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoListOperation(const IZBListPtr& List) override;
  std::string GetActionVerb() override { return "Peek item from"; }
  std::string GetActionName() override { return "Stack/Queue Peek"; }
  int GetHelpTopicID() override { return 7030; }

  bool ExpandVars = false;
};

class TZBListGetCountAction : public TListBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoListOperation(const IZBListPtr& List) override;
  std::string GetActionVerb() override { return "Count items on"; }
  std::string GetActionName() override { return "Stack/Queue get Count"; }
  int GetHelpTopicID() override { return 7050; }
};

class TZBListInsertAction : public TListBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoListOperation(const IZBListPtr& List) override;
  std::string GetActionVerb() override { return "Insert item into"; }
  std::string GetActionName() override { return "Stack/Queue Insert item"; }
  int GetHelpTopicID() override { return 7040; }

  std::string Item;
  // Kept as text, so it has to be converted to a number before use, and text that is not a number
  // must be expected.
  std::string Index;
  bool ExpandVars = false;
};

class TZBListIsEmptyAction : public TListBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoListOperation(const IZBListPtr& List) override;
  std::string GetActionVerb() override { return "Check emptiness of"; }
  std::string GetActionName() override { return "Stack/Queue is Empty"; }
  int GetHelpTopicID() override { return 7060; }

  // The default is a failing choice, not lfDontFail, so an action left unconfigured can fail the
  // run. Changing the default would alter every action that relies on it.
  TListEmptyFailCondition FailIfCondition = TListEmptyFailCondition::lfFailIfEmpty;
};

class TZBListClearAction : public TListBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoListOperation(const IZBListPtr& List) override;
  std::string GetActionVerb() override { return "Clear"; }
  std::string GetActionName() override { return "Stack/Queue Clear"; }
  int GetHelpTopicID() override { return 7070; }
};

class TZBListContainsAction : public TListBaseAction
{
public:
  static const TClassMeta& ClassMeta();
  bool DoListOperation(const IZBListPtr& List) override;
  std::string GetFormattedDescription() override;
  std::string GetActionVerb() override { return "Contains"; }
  std::string GetActionName() override { return "Stack/Queue Contains"; }

  std::string ContainsValue;
  // Mind the direction: by default it is the presence of the value that counts as failure, not its
  // absence.
  TListContainsFailCondition FailIfCondition = TListContainsFailCondition::lcFailIfContains;
};

// Runs its children once per item it pops from a stack or queue.
class TStackQueueIteratorAction : public TZBAction,
                                  public virtual IZBIteratorAction,
                                  public virtual IZBActionNeedsRuntimeReset
{
public:
  static const TClassMeta& ClassMeta();
  static void RegisterAction();

  bool Execute() override;
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  TZBActionType GetActionType() override;
  std::string GetActionName() override;
  std::string GetFormattedDescription() override;
  std::string GetQuickHelpFilename() override;
  int GetHelpTopicID() override;

  // IZBIteratorAction
  void ExitLoop() override;
  bool IsLoopAction() override { return true; }
  // IZBActionNeedsRuntimeReset
  void Reset() override;

  bool ExpandVariables = false;
  TVariableName ZBVariable;
  bool VariableNotCompulsory = false;
  // FIterations can tell a list that was empty from the start, 0, from one drained after three
  // items, 3.
  bool FailIfNoIterations = false;
  // Declared again because this class doesn't derive from TListBaseAction; changes to the lookup
  // or locking there don't reach the iterator.
  std::string ListName;

private:
  // Both fields belong to one run and need their initial values before the next. A leftover true
  // would end the loop at once, and a leftover count would hide an empty run.
  bool FFinished = false;
  std::int32_t FIterations = 0;
};

// Registers the stack and queue actions with the action type registry.
void RegisterListActions();

} // namespace Kavlo
