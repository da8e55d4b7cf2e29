/*
 * Implements the actions that define a named stack or queue, work on it and loop over it. The
 * define action owns the link to the list object and saves it as its child, while the others find
 * the list by name in the project object service at run time. Most of them share one Execute that
 * checks the name, acquires the list, calls DoListOperation and turns exceptions into error
 * messages. Pop adds a waiting loop for asynchronous runs. The iterator stands apart: it takes one
 * item per Execute and steers the run back to itself until the list is empty.
 */
#include "Core/Actions/Kavlo.Core.Actions.Lists.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.InterfacedStringList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Lists.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <chrono>

namespace Kavlo {

using Platform::Variant;

namespace {

constexpr const char* ListActionsCategory = "Stacks & Queues";
// The longest single sleep of a waiting pop, and so roughly the longest delay before it notices a
// stop signal.
constexpr std::chrono::milliseconds WaitSlice{50};

using TAcquiredList = TAcquiredProjectObject<IZBList>;

// The item as a push reports it: its first 20 characters and "..." when
// longer, CR shown as a blank and LF left out.
std::string PushDisplayText(const std::string& item)
{
  // Counts UTF-8 characters rather than bytes, so a multi-byte character is not cut in half. The
  // cut comes before the line breaks are replaced, so CR and LF count towards the 20; "a\r\nb" is
  // shown as "a b".
  std::string shown = Platform::Utf8Length(item) > 20 ? Platform::Utf8Copy(item, 1, 20) + "..." : item;
  std::replace(shown.begin(), shown.end(), '\r', ' ');
  std::erase(shown, '\n');
  return shown;
}

// Gives "Queue" or "Stack" for a list that is found, and the neutral "List" when there is no
// service, no object of that name or one of another type. The descriptions compare against "List"
// to detect an unresolved name, so that word must stay in step with them.
std::string ListTypeOf(const IProjectObjectServicePtr& service, const std::string& name)
{
  const auto list =
    service ? std::dynamic_pointer_cast<IZBList>(service->GetRegisteredObject(name, ListObjectCategory)) : nullptr;
  if (!list)
    return "List";
  return list->GetListType() == TZBListType::ltQueue ? "Queue" : "Stack";
}

// The metadata of a user action: its serialize name, its SaveToVariable
// when it has one, and the caller's own fields.
template <class A>
TClassBuilder<A> UserClass(const char* className, const char* serializeName, bool saves)
{
  TClassBuilder<A> builder(className, &TListBaseAction::ClassMeta());
  builder.SerializeAs(serializeName);
  if (saves) {
    // The field is declared in TListBaseAction, so its address is converted to a member pointer of
    // A for the builder of A. Classes that pass saves as false do not publish the property, though
    // they inherit the field.
    TVariableName A::*field = &TListBaseAction::FSaveToVariable;
    builder.Field("SaveToVariable", field).TypeName("TVariableName");
  }
  return builder;
}

} // namespace

template <>
const TEnumMeta& EnumMetaOf<TListEmptyFailCondition>()
{
  static const TEnumMeta meta{"TListEmptyFailCondition", {"lfFailIfEmpty", "lfFailIfNotEmpty", "lfDontFail"}};
  return meta;
}

template <>
const TEnumMeta& EnumMetaOf<TListContainsFailCondition>()
{
  static const TEnumMeta meta{"TListContainsFailCondition", {"lcFailIfContains", "lcFailIfNotContains", "lcDontFail"}};
  return meta;
}

// Define

TZBListDefineAction::~TZBListDefineAction()
{
  FList.Detach(GetProjectObjectService());
}

const TClassMeta& TZBListDefineAction::ClassMeta()
{
  using A = TZBListDefineAction;
  // IsStack and IsQueue are two views of the type held by the list object, so neither is stored
  // with the action; the list itself is handed over in GetChildren.
  static const TClassMeta& meta = TClassBuilder<A>("TZBListDefineAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.stack-queue.define")
                                    .Property("ListObject", &A::GetListObject)
                                    .Property("ListName", &A::GetListName, &A::SetListName)
                                    .Property("IsStack", &A::GetIsStack, &A::SetIsStack)
                                    .NotStored()
                                    .Property("IsQueue", &A::GetIsQueue, &A::SetIsQueue)
                                    .NotStored()
                                    .Register();
  return meta;
}

void TZBListDefineAction::RegisterAction()
{
  ActionService()->RegisterActionClass(ListActionsCategory, &ClassMeta(), "QDEFINE");
}

IZBListPtr TZBListDefineAction::GetListObject()
{
  return std::dynamic_pointer_cast<IZBList>(FList.Object());
}

void TZBListDefineAction::SetListName(const std::string& value)
{
  FList.SetName(GetProjectObjectService(), value);
}

// Without a list object the answer is queue, which makes that the default shown before a list
// exists.
bool TZBListDefineAction::GetIsQueue()
{
  const IZBListPtr list = GetListObject();
  return !list || list->GetListType() == TZBListType::ltQueue;
}

// Does nothing while there is no list object, so a type set too early is lost; the list has to be
// there first.
void TZBListDefineAction::SetIsQueue(bool value)
{
  if (const IZBListPtr list = GetListObject())
    list->SetListType(value ? TZBListType::ltQueue : TZBListType::ltStack);
}

// Offers the list to the serializer as a child after the base class's children. AddChildObject is
// the counterpart that attaches it again on loading, so the two must change together.
void TZBListDefineAction::GetChildren(const TSerializeChildProc& proc)
{
  TZBAction::GetChildren(proc);
  if (const auto list = std::dynamic_pointer_cast<ISerializable>(FList.Object()))
    proc(list);
}

// A child that is a list becomes this action's list and stops here; any other child goes to the
// base class.
void TZBListDefineAction::AddChildObject(const ISerializablePtr& child)
{
  if (const auto list = std::dynamic_pointer_cast<IZBList>(child)) {
    FList.Attach(GetProjectObjectService(), list);
    return;
  }
  TZBAction::AddChildObject(child);
}

// The destructor makes the same Detach call, so detaching has to tolerate a link that is already
// gone.
void TZBListDefineAction::BeforeDeletion()
{
  TZBAction::BeforeDeletion();
  FList.Detach(GetProjectObjectService());
}

// Checks the name before the object, so a blank name gets its own message instead of the one about
// a nil list. Success also empties the list: running the action a second time drops whatever was
// pushed in between.
bool TZBListDefineAction::Execute()
{
  const IZBListPtr list = GetListObject();
  if (GetListName().empty()) {
    SendMessage("List name is blank", TStatusTag::Error);
    return false;
  }
  if (!list) {
    SendMessage("List object is nil - have you set the list name?", TStatusTag::Error);
    return false;
  }
  if (GetListName().find(' ') != std::string::npos) {
    SendMessage("List names cannot contain spaces.", TStatusTag::Error);
    return false;
  }
  list->ClearList();
  SendMessage(std::string(list->GetListType() == TZBListType::ltQueue ? "Queue" : "Stack") + " [" + list->GetName() +
                "] defined",
              TStatusTag::Information);
  return true;
}

std::string TZBListDefineAction::GetActionName()
{
  return "Stack/Queue define";
}

std::string TZBListDefineAction::GetFormattedDescription()
{
  if (const IZBListPtr list = GetListObject())
    return std::string(list->GetListType() == TZBListType::ltQueue ? "Define queue [" : "Define stack [") +
      GetListName() + "]";
  return InternalGetActionName() + " [ " + GetListName() + " ]";
}

std::string TZBListDefineAction::GetQuickHelpFilename()
{
  return "Plugins\\StackAndQueues.html";
}

int TZBListDefineAction::GetHelpTopicID()
{
  return 7000;
}

// Base of the users

const TClassMeta& TListBaseAction::ClassMeta()
{
  static const TClassMeta& meta = TClassBuilder<TListBaseAction>("TListBaseAction", &TZBAction::ClassMeta())
                                    .Field("ListName", &TListBaseAction::ListName)
                                    .Register();
  return meta;
}

std::string TListBaseAction::ListTypeText()
{
  return ListTypeOf(GetProjectObjectService(), ListName);
}

// Sends what failed and why as two error messages, and returns false so that a caller can end with
// "return Fail(...)".
bool TListBaseAction::Fail(const std::string& text, const std::string& reason)
{
  SendMessage(text, TStatusTag::Error);
  SendMessage(reason, TStatusTag::Error);
  return false;
}

// An empty variable name means the user wants no result saved, which is not an error.
void TListBaseAction::SaveToVariable(const Variant& value)
{
  if (!FSaveToVariable.empty())
    SetVariable(FSaveToVariable, value);
}

// The frame around every DoListOperation: the operation gets a list that was found and acquired,
// and its result becomes the action's result. Whatever std::exception an operation lets through
// ends in the handler below, so overrides need their own try only for a more specific message.
bool TListBaseAction::Execute()
{
  // Read before the checks because each failure message, including the one in the handler, starts
  // with it.
  const std::string type = ListTypeText();
  if (ListName.empty()) {
    SendMessage(type + " name is not set", TStatusTag::Error);
    return false;
  }
  try {
    TAcquiredList list(GetProjectObjectService(), ListName, ListObjectCategory);
    if (!list) {
      SendMessage(type + " object not found: " + ListName, TStatusTag::Error);
      return false;
    }
    const bool result = DoListOperation(list.Get());
    list.Release();
    return result;
  } catch (const std::exception& e) {
    return Fail(type + " operation failed:", e.what());
  }
}

// For a queue named Jobs the text is the action's verb followed by "Queue [Jobs]". While the name
// does not resolve, the plain action name is used instead.
std::string TListBaseAction::GetFormattedDescription()
{
  const std::string type = ListTypeText();
  if (type == "List")
    return InternalGetActionName();
  return GetActionVerb() + " " + type + " [" + ListName + "]";
}

std::string TListBaseAction::GetQuickHelpFilename()
{
  return "Plugins\\StackAndQueues.html";
}

// Log Items

const TClassMeta& TZBListLogItemsAction::ClassMeta()
{
  static const TClassMeta& meta =
    UserClass<TZBListLogItemsAction>("TZBListLogItemsAction", "action.stack-queue.logitems", false).Register();
  return meta;
}

bool TZBListLogItemsAction::DoListOperation(const IZBListPtr& List)
{
  try {
    const IInterfacedStringListPtr items = List->GetListItems();
    std::string text;
    // The separator goes before every item but the first, so "a", "b", "c" become "a\r\nb\r\nc"
    // with no trailing break. An empty list sends an empty message and still succeeds.
    for (int i = 0; i < items->GetCount(); ++i)
      text += (i > 0 ? "\r\n" : "") + items->GetString(i);
    SendMessage(text, TStatusTag::Information);
    return true;
  } catch (const std::exception& e) {
    return Fail(ListTypeText() + " operation failed", e.what());
  }
}

// Push

const TClassMeta& TZBListPushAction::ClassMeta()
{
  using A = TZBListPushAction;
  static const TClassMeta& meta = UserClass<A>("TZBListPushAction", "action.stack-queue.push", false)
                                    .Field("Item", &A::Item)
                                    .Field("AddMultipleItems", &A::AddMultipleItems)
                                    .Default(0)
                                    .Field("ExpandVars", &A::ExpandVars)
                                    .Default(1)
                                    .Register();
  return meta;
}

bool TZBListPushAction::DoListOperation(const IZBListPtr& List)
{
  try {
    std::string item = Item;
    // A failed expansion has already been reported by TryExpandExpression, so the action just
    // returns false. The last argument allows an empty result, which the next check handles.
    if (ExpandVars && !TryExpandExpression("Item to push", Item, item, false))
      return false;
    // Nothing to push counts as success, and neither the list nor the log is touched.
    if (item.empty())
      return true;
    if (AddMultipleItems) {
      // Splits the text after expansion, so a variable that holds several lines yields several
      // items. They go to the list in one Push call, and the message gives their number rather
      // than their text.
      Platform::TStringList lines;
      SplitStr(item, [&](std::string_view line) { lines.Add(std::string(line)); });
      List->Push(lines);
      SendMessage("Pushed: " + std::to_string(lines.Count()) + " items", TStatusTag::Information);
    } else {
      List->Push(item);
      SendMessage("Pushed: " + PushDisplayText(item), TStatusTag::Information);
    }
    return true;
  } catch (const std::exception& e) {
    return Fail("Push operation failed", e.what());
  }
}

// Pop

const TClassMeta& TZBListPopAction::ClassMeta()
{
  using A = TZBListPopAction;
  static const TClassMeta& meta = UserClass<A>("TZBListPopAction", "action.stack-queue.pop", true)
                                    .Field("ExpandVars", &A::ExpandVars)
                                    .Default(0)
                                    .Field("WaitTime", &A::WaitTime)
                                    .Default(0)
                                    .Register();
  return meta;
}

// Shared by the immediate and the waiting pop. The item has already left the list here, so a
// failed expansion fails the action without putting it back. The message and the variable get the
// same text, expanded when ExpandVars is set.
bool TZBListPopAction::Deliver(const std::string& value)
{
  std::string shown = value;
  if (ExpandVars && !TryExpandExpression("Popped value", value, shown, false))
    return false;
  SendMessage("Item popped: " + shown, TStatusTag::Information);
  SaveToVariable(Variant(shown));
  return true;
}

bool TZBListPopAction::DoListOperation(const IZBListPtr& List)
{
  std::string value;
  try {
    value = List->Pop(0);
  } catch (const std::exception& e) {
    return Fail("Pop operation failed", e.what());
  }
  // Stays outside the try, so an exception from delivering is reported by TListBaseAction::Execute
  // and not as a failed pop.
  return Deliver(value);
}

// Waits only when a wait time is set and the action runs asynchronously; otherwise the base class
// makes a single attempt, and an empty list is left to Pop. The waiting path repeats the base
// class's checks because it must acquire and release the list once per round.
bool TZBListPopAction::Execute()
{
  const IZBActionContextPtr context = GetActionContext();
  if (WaitTime == 0 || !context || !context->GetIsAsync())
    return TListBaseAction::Execute();

  const std::string type = ListTypeText();
  if (ListName.empty()) {
    SendMessage(type + " name is not set", TStatusTag::Error);
    return false;
  }
  // Widened to 64 bits before multiplying, since a 32-bit product would overflow above 2,147,483
  // seconds. The steady clock keeps the deadline unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::int64_t{WaitTime} * 1000);
  try {
    for (;;) {
      // Declared outside the inner block so that the list object outlives its acquisition: the
      // wait below happens with the list released, which leaves a pushing action able to acquire
      // it.
      IZBListPtr waitOn;
      {
        TAcquiredList list(GetProjectObjectService(), ListName, ListObjectCategory);
        if (!list) {
          SendMessage(type + " object not found: " + ListName, TStatusTag::Error);
          return false;
        }
        // The test and the pop share one acquisition. They also come before the stop and deadline
        // checks, so an item that is present is still delivered when the time has just run out.
        if (!list.Get()->IsEmpty()) {
          const std::string value = list.Get()->Pop(0);
          list.Release();
          return Deliver(value);
        }
        waitOn = list.Get();
        list.Release();
      }
      // Thrown only to reach the handler below, which reports a stop and a timeout in the same
      // form as a failed pop.
      if (IsStopSignalled())
        throw Exception("Stop requested while waiting on the list");
      const auto now = std::chrono::steady_clock::now();
      if (now >= deadline)
        throw Exception("Timeout occured while waiting on the list");
      // Sleeps for the remaining time or one slice, whichever is shorter: with 120 ms left and no
      // item arriving, about 50, 50 and 20 ms. Rounding up turns a remainder of 0.4 ms into 1 ms
      // instead of a zero wait that would spin. The wait's outcome is not used, as the next round
      // looks at the list again.
      waitOn->WaitForItem(std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now), WaitSlice));
    }
  } catch (const std::exception& e) {
    return Fail("Pop operation failed", e.what());
  }
}

// Peek

const TClassMeta& TZBListPeekAction::ClassMeta()
{
  using A = TZBListPeekAction;
  static const TClassMeta& meta = UserClass<A>("TZBListPeekAction", "action.stack-queue.peek", true)
                                    .Field("ExpandVars", &A::ExpandVars)
                                    .Default(0)
                                    .Register();
  return meta;
}

bool TZBListPeekAction::DoListOperation(const IZBListPtr& List)
{
  std::string value;
  try {
    value = List->Peek();
  } catch (const std::exception& e) {
    return Fail("Peek operation failed", e.what());
  }
  std::string shown = value;
  // Expansion works on a copy: the message and the variable get the expanded text, while the item
  // in the list keeps its original one.
  if (ExpandVars && !TryExpandExpression("Peeked value", value, shown, false))
    return false;
  SendMessage("Item peeked: " + shown, TStatusTag::Information);
  SaveToVariable(Variant(shown));
  return true;
}

// Get Count

const TClassMeta& TZBListGetCountAction::ClassMeta()
{
  static const TClassMeta& meta =
    UserClass<TZBListGetCountAction>("TZBListGetCountAction", "action.stack-queue.count", true).Register();
  return meta;
}

bool TZBListGetCountAction::DoListOperation(const IZBListPtr& List)
{
  try {
    // Saved as text, so for three items the variable receives the string "3" and not a number.
    const std::string count = std::to_string(List->GetCount());
    SendMessage("Items in " + ListTypeText() + ": " + count, TStatusTag::Information);
    SaveToVariable(Variant(count));
    return true;
  } catch (const std::exception& e) {
    return Fail("Get count operation failed", e.what());
  }
}

// Insert

const TClassMeta& TZBListInsertAction::ClassMeta()
{
  using A = TZBListInsertAction;
  static const TClassMeta& meta = UserClass<A>("TZBListInsertAction", "action.stack-queue.insert", false)
                                    .Field("Item", &A::Item)
                                    .Field("Index", &A::Index)
                                    .Field("ExpandVars", &A::ExpandVars)
                                    .Default(0)
                                    .Register();
  return meta;
}

bool TZBListInsertAction::DoListOperation(const IZBListPtr& List)
{
  std::string item = Item;
  if (ExpandVars && !TryExpandExpression("Item to insert", Item, item, false))
    return false;
  std::string indexText;
  // The index is an expression too, but unlike the item it must not expand to nothing.
  if (!TryExpandExpression("Index to insert", Index, indexText, true))
    return false;
  std::int32_t index = 0;
  // The first message quotes the index as entered and the second its expanded value, so a variable
  // holding "two" can be traced to the expression that used it.
  if (!Platform::TryStrToInt(indexText, index))
    return Fail("Invalid index: " + Index, "'" + indexText + "' is not a valid integer value");
  // Comes after the index checks, so a bad index fails the action even when there is no item to
  // insert.
  if (item.empty())
    return true;
  // Has no try of its own; if the list raises, TListBaseAction::Execute reports it.
  List->Insert(item, index);
  SendMessage("Added (at index " + std::to_string(index) + "): " + item, TStatusTag::Information);
  return true;
}

// Is Empty

const TClassMeta& TZBListIsEmptyAction::ClassMeta()
{
  using A = TZBListIsEmptyAction;
  static const TClassMeta& meta = UserClass<A>("TZBListIsEmptyAction", "action.stack-queue.isempty", true)
                                    .Field("FailIfCondition", &A::FailIfCondition)
                                    .Default(TListEmptyFailCondition::lfFailIfEmpty)
                                    .Register();
  return meta;
}

bool TZBListIsEmptyAction::DoListOperation(const IZBListPtr& List)
{
  const std::string type = ListTypeText();
  try {
    const bool empty = List->IsEmpty();
    const std::string state = empty ? "empty" : "not empty";
    // With lfFailIfNotEmpty and two items in the list, empty is false and the action fails.
    // lfDontFail matches neither half, so it can fail only through an exception.
    const bool fails = (FailIfCondition == TListEmptyFailCondition::lfFailIfEmpty && empty) ||
      (FailIfCondition == TListEmptyFailCondition::lfFailIfNotEmpty && !empty);
    // A failure says why, in an error line a catch reads.
    if (fails)
      SendMessage(type + " [" + ListName + "] is " + state + "; the action is set to fail when it is " + state,
                  TStatusTag::Error);
    else
      SendMessage(type + " is " + state, TStatusTag::Information);
    // Saved before returning in both cases, so the variable holds the answer even when the action
    // is about to fail.
    SaveToVariable(Variant(empty));
    return !fails;
  } catch (const std::exception& e) {
    return Fail(type + " is Empty operation failed", e.what());
  }
}

// Clear

const TClassMeta& TZBListClearAction::ClassMeta()
{
  static const TClassMeta& meta =
    UserClass<TZBListClearAction>("TZBListClearAction", "action.stack-queue.clear", false).Register();
  return meta;
}

bool TZBListClearAction::DoListOperation(const IZBListPtr& List)
{
  // Read outside the try because the handler's message needs it as well.
  const std::string type = ListTypeText();
  try {
    List->ClearList();
    SendMessage(type + " cleared", TStatusTag::Information);
    return true;
  } catch (const std::exception& e) {
    return Fail("Clear " + type + " failed", e.what());
  }
}

// Contains

const TClassMeta& TZBListContainsAction::ClassMeta()
{
  using A = TZBListContainsAction;
  static const TClassMeta& meta = UserClass<A>("TZBListContainsAction", "action.stack-queue.contains", true)
                                    .Field("ContainsValue", &A::ContainsValue)
                                    .Field("FailIfCondition", &A::FailIfCondition)
                                    .Default(TListContainsFailCondition::lcFailIfContains)
                                    .Register();
  return meta;
}

// Puts the type before the verb, the reverse of the base class, so that the text reads as a
// statement about the list.
std::string TZBListContainsAction::GetFormattedDescription()
{
  const std::string type = ListTypeText();
  if (type == "List")
    return InternalGetActionName();
  return type + " " + GetActionVerb() + " [" + ListName + "]";
}

bool TZBListContainsAction::DoListOperation(const IZBListPtr& List)
{
  const std::string type = ListTypeText();
  // Declared outside the try so that the handler can name the value; it is still empty there if
  // the expansion itself raised.
  std::string value;
  try {
    value = ExpandExpression(ContainsValue, true);
    const bool found = List->GetListItems()->IndexOf(value) >= 0;
    // Has to precede the switch, whose failing cases return directly; the variable is therefore
    // set whether or not the action fails.
    SaveToVariable(Variant(found));
    const std::string contains = type + " contains : " + value;
    const std::string lacks = type + " does not contain : " + value;
    switch (FailIfCondition) {
    case TListContainsFailCondition::lcFailIfContains:
      // The same find is an error here and plain information in the next case: a value that is
      // present fails lcFailIfContains and passes lcFailIfNotContains.
      SendMessage(found ? contains : lacks, found ? TStatusTag::Error : TStatusTag::Information);
      return !found;
    case TListContainsFailCondition::lcFailIfNotContains:
      SendMessage(found ? contains : lacks, found ? TStatusTag::Information : TStatusTag::Error);
      return found;
    case TListContainsFailCondition::lcDontFail:
      break;
    }
    SendMessage(found ? contains : lacks, TStatusTag::Information);
    return true;
  } catch (const std::exception& e) {
    return Fail(type + " contains : " + value + " failed", e.what());
  }
}

// Iterator

const TClassMeta& TStackQueueIteratorAction::ClassMeta()
{
  using A = TStackQueueIteratorAction;
  static const TClassMeta& meta = TClassBuilder<A>("TStackQueueIteratorAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.stack-queue.iterator")
                                    .SerializeClassAlias("TListIteratorAction")
                                    .Field("ExpandVariables", &A::ExpandVariables)
                                    .Default(0)
                                    .Field("ZBVariable", &A::ZBVariable)
                                    .TypeName("TVariableName")
                                    .Field("VariableNotCompulsory", &A::VariableNotCompulsory)
                                    .NotStored()
                                    .Field("FailIfNoIterations", &A::FailIfNoIterations)
                                    .Default(0)
                                    .Field("ListName", &A::ListName)
                                    .Register();
  return meta;
}

void TStackQueueIteratorAction::RegisterAction()
{
  ActionService()->RegisterActionClass(ListActionsCategory, &ClassMeta(), "QITERATOR");
}

TZBActionType TStackQueueIteratorAction::GetActionType()
{
  return TZBActionType::atIteratorAction;
}

std::string TStackQueueIteratorAction::GetActionName()
{
  return "Stack/Queue Iterator";
}

std::string TStackQueueIteratorAction::GetFormattedDescription()
{
  const std::string type = ListTypeOf(GetProjectObjectService(), ListName);
  return type == "List" ? InternalGetActionName() : "Iterate " + type + " [" + ListName + "]";
}

std::string TStackQueueIteratorAction::GetQuickHelpFilename()
{
  return "Plugins\\StackAndQueues.html";
}

int TStackQueueIteratorAction::GetHelpTopicID()
{
  return 7080;
}

// Only raises the flag. The children's current pass is not cut short here; GetNextActionSource
// reads the flag at its next call and then no longer asks for another round.
void TStackQueueIteratorAction::ExitLoop()
{
  FFinished = true;
}

// Clears both loop fields, so that an iterator run again, for instance inside an outer loop,
// starts with a count of zero.
void TStackQueueIteratorAction::Reset()
{
  FFinished = false;
  FIterations = 0;
}

// Handles one item per call; the loop itself comes from GetNextActionSource. With "a" and "b" in
// the list it runs three times: two calls each pop an item, and the third finds the list empty and
// sets FFinished. Items are removed as they are visited, so a completed loop leaves the list
// empty, and items pushed by the children are visited too.
bool TStackQueueIteratorAction::Execute()
{
  if (ListName.empty()) {
    SendMessage("The Stack/Queue name hasn't been set.", TStatusTag::Error);
    return false;
  }
  if (ZBVariable.empty() && !VariableNotCompulsory) {
    SendMessage("The Variable name hasn't been set.", TStatusTag::Error);
    return false;
  }
  std::string value;
  {
    // The block ends the acquisition before the value is expanded and the variable set, so the
    // list is not held during the rest of the step or while the children run.
    TAcquiredList list(GetProjectObjectService(), ListName, ListObjectCategory);
    if (!list) {
      SendMessage(ListTypeOf(GetProjectObjectService(), ListName) + " object not found: " + ListName,
                  TStatusTag::Error);
      return false;
    }
    if (list.Get()->IsEmpty()) {
      FFinished = true;
      SendMessage("Stack/Queue is empty.", TStatusTag::Information);
      // The count tells a list that was empty from the start from one this loop has used up; only
      // the former can fail the action.
      if (FailIfNoIterations && FIterations == 0) {
        SendMessage("No iterations done and Fail if no Iterations is set.", TStatusTag::Error);
        return false;
      }
      return true;
    }
    value = list.Get()->Pop(0);
    ++FIterations;
  }
  if (ExpandVariables)
    value = ExpandExpression(value, false);
  if (!ZBVariable.empty())
    SetVariable(ZBVariable, Variant(value));
  return true;
}

// Turns the flag into control flow. Before the children, a finished loop skips them, hands over to
// the parent and resets itself for the next run. In any other state, an unfinished loop asks to be
// executed again. Where neither applies, next keeps the value the caller passed in.
void TStackQueueIteratorAction::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  if (state == TZBNextActionSourceState::nsBeforeChildren) {
    if (FFinished) {
      next = TZBNextAction::naDelegateToParent;
      Reset();
    }
  } else if (!FFinished) {
    next = TZBNextAction::naSelf;
  }
}

// Needs the action service to be registered already. The define and iterator classes register
// themselves, while those derived from TListBaseAction are listed here, so a new list operation
// has to be added to this function.
void RegisterListActions()
{
  TZBListDefineAction::RegisterAction();
  const ICoreActionServicePtr service = ActionService();
  service->RegisterActionClass(ListActionsCategory, &TZBListLogItemsAction::ClassMeta(), "QLOG");
  service->RegisterActionClass(ListActionsCategory, &TZBListPushAction::ClassMeta(), "QPUSH");
  service->RegisterActionClass(ListActionsCategory, &TZBListPopAction::ClassMeta(), "QPOP");
  service->RegisterActionClass(ListActionsCategory, &TZBListPeekAction::ClassMeta(), "QPEEK");
  service->RegisterActionClass(ListActionsCategory, &TZBListGetCountAction::ClassMeta(), "QCOUNT");
  service->RegisterActionClass(ListActionsCategory, &TZBListInsertAction::ClassMeta(), "QINSERT");
  service->RegisterActionClass(ListActionsCategory, &TZBListIsEmptyAction::ClassMeta(), "QISEMPTY");
  service->RegisterActionClass(ListActionsCategory, &TZBListClearAction::ClassMeta(), "QCLEAR");
  service->RegisterActionClass(ListActionsCategory, &TZBListContainsAction::ClassMeta(), "QPEEK");
  TStackQueueIteratorAction::RegisterAction();
}

} // namespace Kavlo
