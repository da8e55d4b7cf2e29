/*
 * Exercises the list actions on queues and stacks. A define action owns a list object and
 * registers it with the project under a name; the other actions find it by that name, work on it
 * and report through messages and, where set, a variable. The list type decides which item comes
 * out next and the word Queue or Stack in many messages. The waiting tests use a second thread
 * that pushes an item or signals a stop while a pop is blocked, and join it before the fixture
 * goes away.
 */
#include "ActionTestSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.Lists.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Lists.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/ObjectTree.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Kavlo;
using namespace Kavlo::Testing;
using Platform::Variant;

namespace {

// A context of an asynchronous action list.
class TAsyncContext : public TFakeActionContext
{
public:
  // This answer makes a pop honour its WaitTime.
  bool GetIsAsync() override { return true; }
};

// A project with a defined list "Q" and the variable Out.
struct TListFixture : TActionFixture<TZBListDefineAction>
{
  std::shared_ptr<TZBListObject> List = std::make_shared<TZBListObject>();

  explicit TListFixture(TZBListType type = TZBListType::ltQueue, std::initializer_list<const char*> items = {})
  {
    Add(Project->Variables, "Out", TVariableType::btVariant, "");
    List->SetListType(type);
    Action->SetListName("Q");
    Action->AddChildObject(List);
    // Pushed straight into the list and not through an action, so no messages arise. Of "a", "b",
    // "c" a queue gives a first and a stack gives c.
    for (const char* item : items)
      List->Push(item);
  }

  template <class A>
  std::shared_ptr<A> User(const std::string& listName = "Q")
  {
    const auto action = NewAction<A>();
    action->ListName = listName;
    return action;
  }

  std::string Out() { return Platform::VarToStr(Project->Variables->GetVariableValue("Out")); }
  bool Locked() { return ObjectListLocked(); }
  // Asked after failed runs too, since an action has to release the list on its error paths as
  // well.
  bool ObjectListLocked() { return Project->ObjectList->HasEntryLock(List); }
};

TEST(ListDefineAction, RegistersItsListAndClearsItWhenRun)
{
  // The item is there to show that running the define action empties the list. Registration does
  // not wait for the run: the lookup as "q" succeeds before it, ignoring case.
  TListFixture run(TZBListType::ltQueue, {"stale"});
  EXPECT_EQ(run.Project->ObjectService->GetRegisteredObject("q", "ListObject"), run.List);
  EXPECT_EQ(run.List->GetName(), "Q");
  EXPECT_EQ(run.Action->GetDescription(), "Define queue [Q]");
  EXPECT_TRUE(run.Action->GetIsQueue());
  // The type set on the action must reach the list object; the message of the next run then says
  // Stack.
  run.Action->SetIsStack(true);
  EXPECT_EQ(run.List->GetListType(), TZBListType::ltStack);

  ASSERT_TRUE(run.Run());
  EXPECT_TRUE(run.List->IsEmpty());
  EXPECT_EQ(run.Messages(), (TMessages{{"Stack [Q] defined", TStatusTag::Information}}));

  run.ClearMessages();
  // run.List still holds the object, so the failed lookup shows a removed registration and not
  // just a destroyed list.
  run.Action.reset(); // destruction unregisters
  EXPECT_EQ(run.Project->ObjectService->GetRegisteredObject("Q", "ListObject"), nullptr);
}

TEST(ListDefineAction, RefusesBadDefinitions)
{
  const struct
  {
    const char* Name;
    bool WithList;
    const char* Message;
  } cases[] = {
    {"", true, "List name is blank"},
    {"Q", false, "List object is nil - have you set the list name?"},
    {"My List", true, "List names cannot contain spaces."},
  };
  for (const auto& c : cases) {
    // The bare fixture is used because TListFixture would already supply a name and a list.
    TActionFixture<TZBListDefineAction> run;
    run.Action->SetListName(c.Name);
    if (c.WithList)
      run.Action->AddChildObject(std::make_shared<TZBListObject>());
    EXPECT_FALSE(run.Run()) << c.Name;
    EXPECT_EQ(run.Messages(), (TMessages{{c.Message, TStatusTag::Error}})) << c.Name;
  }
}

TEST(ListDefineAction, ATakenNameBecomesACopy)
{
  TListFixture run;
  const auto second = run.NewAction<TZBListDefineAction>();
  const auto secondList = std::make_shared<TZBListObject>();
  second->AddChildObject(secondList);
  second->SetListName("Q");
  EXPECT_EQ(second->GetListName(), "Copy_of_Q");
  const auto third = run.NewAction<TZBListDefineAction>();
  third->AddChildObject(std::make_shared<TZBListObject>());
  // "q" is taken by "Q", then "Copy_of_q" by the second list, so the prefix is added twice.
  third->SetListName("q");
  EXPECT_EQ(third->GetListName(), "Copy_of_Copy_of_q"); // Copy_of_Q is taken: compared without case
  // "Q" goes through the same steps and arrives at the name this action holds itself. Its own
  // entry must not count as taken, or a third prefix would be added.
  third->SetListName("Q");                              // the same name as its own, in other letters
  EXPECT_EQ(third->GetListName(), "Copy_of_Copy_of_Q");
  EXPECT_EQ(secondList->GetName(), "Copy_of_Q");
  EXPECT_EQ(run.Project->ObjectService->GetRegisteredObject("Copy_of_Q", "ListObject"), secondList);

  // Renaming to its own name keeps it.
  second->SetListName("Copy_of_Q");
  EXPECT_EQ(second->GetListName(), "Copy_of_Q");
  // Three lists, three entries: renaming must leave nothing behind under an older name.
  EXPECT_EQ(run.Project->ObjectList->GetCount(), 3);
}

TEST(ListDefineAction, ReadsItsListFromAProject)
{
  TSerializationRegistry::RegisterClass<TZBListDefineAction>();
  TListFixture run(TZBListType::ltStack);
  const TObjectRecord record = WriteObjectTree(run.Action);
  ASSERT_EQ(record.Children.size(), 1u);
  EXPECT_EQ(record.Children[0].SerializeName, "list");
  EXPECT_EQ(*record.Find("ListName"), "Q");

  // A second project, where the name Q is free; in the first the copy would collide with
  // run.Action. The copy is not run: reading alone must attach the list, restore its type and
  // register it.
  TActionFixture<TZBListDefineAction> other;
  const auto copy = std::dynamic_pointer_cast<TZBListDefineAction>(ReadObjectTree(record, other.Project));
  ASSERT_TRUE(copy);
  ASSERT_TRUE(copy->GetListObject());
  EXPECT_EQ(copy->GetListObject()->GetListType(), TZBListType::ltStack);
  EXPECT_EQ(other.Project->ObjectService->GetRegisteredObject("Q", "ListObject"), copy->GetListObject());
}

TEST(ListActions, PopAndPeekFollowTheListType)
{
  TListFixture queue(TZBListType::ltQueue, {"a", "b", "c"});
  const auto pop = queue.User<TZBListPopAction>();
  pop->FSaveToVariable = "Out";
  ASSERT_TRUE(queue.Run(*pop));
  EXPECT_EQ(queue.Out(), "a");
  EXPECT_EQ(queue.Messages(), (TMessages{{"Item popped: a", TStatusTag::Information}}));
  EXPECT_FALSE(queue.Locked());

  TListFixture stack(TZBListType::ltStack, {"a", "b", "c"});
  const auto stackPop = stack.User<TZBListPopAction>();
  stackPop->FSaveToVariable = "Out";
  ASSERT_TRUE(stack.Run(*stackPop));
  EXPECT_EQ(stack.Out(), "c");
  const auto peek = stack.User<TZBListPeekAction>();
  peek->FSaveToVariable = "Out";
  // The pop took c and left a and b. Peek reads b, the next to be popped, and the count stays at
  // 2.
  ASSERT_TRUE(stack.Run(*peek));
  EXPECT_EQ(stack.Out(), "b");
  EXPECT_EQ(stack.List->GetCount(), 2);
  EXPECT_EQ(peek->GetDescription(), "Peek item from Stack [Q]");
}

TEST(ListActions, EmptyListsAndMissingListsFail)
{
  TListFixture run;
  const auto pop = run.User<TZBListPopAction>();
  // An empty list gives two error lines: the operation that failed, then the reason.
  EXPECT_FALSE(run.Run(*pop));
  EXPECT_EQ(run.Messages(),
            (TMessages{{"Pop operation failed", TStatusTag::Error}, {"No items in the list.", TStatusTag::Error}}));
  run.ClearMessages();
  const auto peek = run.User<TZBListPeekAction>();
  EXPECT_FALSE(run.Run(*peek));
  EXPECT_EQ(run.Messages(),
            (TMessages{{"Peek operation failed", TStatusTag::Error}, {"No items in the list", TStatusTag::Error}}));

  run.ClearMessages();
  // An unknown name and a blank one have different messages. With no list to tell its type, the
  // description names both kinds.
  const auto missing = run.User<TZBListPopAction>("Nowhere");
  EXPECT_FALSE(run.Run(*missing));
  EXPECT_EQ(missing->GetDescription(), "Stack/Queue Pop");
  const auto unnamed = run.User<TZBListPopAction>("");
  EXPECT_FALSE(run.Run(*unnamed));
  EXPECT_EQ(
    run.Messages(),
    (TMessages{{"List object not found: Nowhere", TStatusTag::Error}, {"List name is not set", TStatusTag::Error}}));
  EXPECT_FALSE(run.Locked());
}

// A project object of the list category that is no list.
class TNotAList : public TWeakReferencedObject, public IProjectObject
{
public:
  // The category under which lists are looked up, so this object is found by name although it is
  // of another class.
  std::string Get_Category() override { return "ListObject"; }
  std::string Get_Name() override { return "Odd"; }
  void Set_Name(const std::string&) override {}
  void Reset() override {}
};

TEST(ListActions, AnObjectOfTheWrongKindIsReleasedAgain)
{
  TListFixture run;
  const auto odd = std::make_shared<TNotAList>();
  run.Project->ObjectService->RegisterObject(odd);
  // The entry is found before its class proves wrong, so a lock taken on the way must be released.
  // The message is the same as for a name that does not exist.
  const auto count = run.User<TZBListGetCountAction>("Odd");
  EXPECT_FALSE(run.Run(*count));
  EXPECT_EQ(run.Messages(), (TMessages{{"List object not found: Odd", TStatusTag::Error}}));
  EXPECT_FALSE(run.Project->ObjectList->HasEntryLock(odd));
}

TEST(ListActions, PushReportsWhatItPushed)
{
  TListFixture run;
  Add(run.Project->Variables, "Word", TVariableType::btString, "value");
  // Long items are shortened in the message alone: it shows the first 20 of the 30 digits and
  // three dots, while the list gets them all. A line break is likewise shown as one space but
  // stored unchanged. With Multiple, x, a blank line and y are reported as 3 items, while the list
  // receives x and y. An empty item succeeds with nothing pushed and no message.
  const struct
  {
    std::string Item;
    bool Multiple;
    bool Expand;
    std::vector<std::string> Items;
    TMessages Messages;
  } cases[] = {
    {"%Word%", false, true, {"value"}, {{"Pushed: value", TStatusTag::Information}}},
    {"%Word%", false, false, {"%Word%"}, {{"Pushed: %Word%", TStatusTag::Information}}},
    {"123456789012345678901234567890",
     false,
     true,
     {"123456789012345678901234567890"},
     {{"Pushed: 12345678901234567890...", TStatusTag::Information}}},
    {"a\r\nb", false, true, {"a\r\nb"}, {{"Pushed: a b", TStatusTag::Information}}},
    {"x\r\n\r\ny", true, true, {"x", "y"}, {{"Pushed: 3 items", TStatusTag::Information}}},
    {"", false, true, {}, {}},
  };
  for (const auto& c : cases) {
    run.List->ClearList();
    run.ClearMessages();
    const auto push = run.User<TZBListPushAction>();
    push->Item = c.Item;
    push->AddMultipleItems = c.Multiple;
    push->ExpandVars = c.Expand;
    ASSERT_TRUE(run.Run(*push)) << c.Item;
    std::vector<std::string> items;
    // Popping a queue until it is empty gives the items in the order they were pushed.
    while (!run.List->IsEmpty())
      items.push_back(run.List->Pop(0));
    EXPECT_EQ(items, c.Items) << c.Item;
    EXPECT_EQ(run.Messages(), c.Messages) << c.Item;
  }
}

TEST(ListActions, CountInsertAndClear)
{
  TListFixture run(TZBListType::ltQueue, {"a", "b"});
  const auto count = run.User<TZBListGetCountAction>();
  count->FSaveToVariable = "Out";
  ASSERT_TRUE(run.Run(*count));
  EXPECT_EQ(run.Out(), "2");

  const auto insert = run.User<TZBListInsertAction>();
  insert->Item = "front";
  // The index is text and can fail in two ways: "two" is no number, and 9 lies beyond the three
  // items present after the first insert.
  insert->Index = "0";
  ASSERT_TRUE(run.Run(*insert));
  EXPECT_EQ(run.List->Peek(), "front");

  insert->Index = "two";
  EXPECT_FALSE(run.Run(*insert));
  insert->Index = "9";
  EXPECT_FALSE(run.Run(*insert));
  EXPECT_FALSE(run.Locked());

  const auto clear = run.User<TZBListClearAction>();
  ASSERT_TRUE(run.Run(*clear));
  EXPECT_TRUE(run.List->IsEmpty());
  EXPECT_EQ(run.Messages(),
            (TMessages{{"Items in Queue: 2", TStatusTag::Information},
                       {"Added (at index 0): front", TStatusTag::Information},
                       {"Invalid index: two", TStatusTag::Error},
                       {"'two' is not a valid integer value", TStatusTag::Error},
                       {"Queue operation failed:", TStatusTag::Error},
                       {"List index out of bounds (9)", TStatusTag::Error},
                       {"Queue cleared", TStatusTag::Information}}));
}

TEST(ListActions, IsEmptyAndContainsDecideByTheirCondition)
{
  using E = TListEmptyFailCondition;
  // Result is what the run returns. It is false just when the list's state is the one named by the
  // condition, so lfDontFail gives true for both states.
  const struct
  {
    E Condition;
    bool Empty;
    bool Result;
  } emptyCases[] = {
    {E::lfFailIfEmpty, true, false},     {E::lfFailIfEmpty, false, true}, {E::lfFailIfNotEmpty, true, true},
    {E::lfFailIfNotEmpty, false, false}, {E::lfDontFail, true, true},     {E::lfDontFail, false, true},
  };
  for (const auto& c : emptyCases) {
    TListFixture run;
    if (!c.Empty)
      run.List->Push("a");
    const auto action = run.User<TZBListIsEmptyAction>();
    action->FailIfCondition = c.Condition;
    action->FSaveToVariable = "Out";
    EXPECT_EQ(run.Run(*action), c.Result);
    // A failure says why in an error line.
    const std::string state = c.Empty ? "empty" : "not empty";
    EXPECT_EQ(run.Messages().at(0),
              c.Result ? std::make_pair("Queue is " + state, TStatusTag::Information)
                       : std::make_pair("Queue [Q] is " + state + "; the action is set to fail when it is " + state,
                                        TStatusTag::Error));
    // The variable receives the answer even when the condition makes the action fail.
    EXPECT_EQ(run.Project->Variables->GetVariableValue("Out").AsBoolean(), c.Empty);
  }

  using C = TListContainsFailCondition;
  // The search ignores case: "B" finds the item "b". The text states what was found in either
  // outcome; failing changes its status from information to error.
  const struct
  {
    C Condition;
    const char* Value;
    bool Result;
    TMessages Messages;
  } containsCases[] = {
    {C::lcFailIfContains, "b", false, {{"Queue contains : b", TStatusTag::Error}}},
    {C::lcFailIfContains, "z", true, {{"Queue does not contain : z", TStatusTag::Information}}},
    {C::lcFailIfNotContains, "B", true, {{"Queue contains : B", TStatusTag::Information}}},
    {C::lcFailIfNotContains, "z", false, {{"Queue does not contain : z", TStatusTag::Error}}},
    {C::lcDontFail, "z", true, {{"Queue does not contain : z", TStatusTag::Information}}},
  };
  for (const auto& c : containsCases) {
    TListFixture run(TZBListType::ltQueue, {"a", "b"});
    const auto action = run.User<TZBListContainsAction>();
    action->ContainsValue = c.Value;
    action->FailIfCondition = c.Condition;
    EXPECT_EQ(run.Run(*action), c.Result) << c.Value;
    EXPECT_EQ(run.Messages(), c.Messages) << c.Value;
    EXPECT_EQ(action->GetDescription(), "Queue Contains [Q]");
  }
}

TEST(ListActions, LogItemsSendsTheItemsFrontFirst)
{
  // b lies on top of a, so the log begins with the item a pop would take next.
  TListFixture run(TZBListType::ltStack, {"a", "b"});
  const auto log = run.User<TZBListLogItemsAction>();
  ASSERT_TRUE(run.Run(*log));
  EXPECT_EQ(run.Messages(), (TMessages{{"b\r\na", TStatusTag::Information}}));
}

TEST(ListActions, AWaitingPopInAnAsynchronousListTakesALateItem)
{
  TListFixture run;
  run.Context = std::make_shared<TAsyncContext>();
  // The new context replaces the fixture's, so the project has to be set on it by hand.
  run.Context->Project = run.Project;
  const auto pop = run.User<TZBListPopAction>();
  pop->WaitTime = 30;
  pop->FSaveToVariable = "Out";
  // The delay gives the pop time to find the list empty and start waiting. The push has a context
  // of its own, and its item can arrive in time only if the waiting pop leaves the list open to
  // other actions.
  std::thread producer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const auto push = run.User<TZBListPushAction>();
    push->Item = "late";
    push->ExpandVars = false;
    push->StartAction(std::make_shared<TFakeActionContext>());
    push->DoExecute();
    push->EndAction(true);
  });
  const bool result = run.Run(*pop);
  // Joined before the checks: the thread uses locals by reference, and destroying a thread that is
  // still joinable ends the program.
  producer.join();
  EXPECT_TRUE(result);
  EXPECT_EQ(run.Out(), "late");
  EXPECT_FALSE(run.Locked());
}

TEST(ListActions, AWaitingPopEndsAtItsTimeOrAStop)
{
  TListFixture run;
  run.Context = std::make_shared<TAsyncContext>();
  run.Context->Project = run.Project;
  // A marker value: neither the timeout nor the stop may write to the variable.
  run.Project->Variables->SetVariableValue("Out", Variant("kept"));
  const auto pop = run.User<TZBListPopAction>();
  pop->WaitTime = 1;
  pop->FSaveToVariable = "Out";
  EXPECT_FALSE(run.Run(*pop));
  EXPECT_EQ(run.Messages(),
            (TMessages{{"Pop operation failed", TStatusTag::Error},
                       {"Timeout occured while waiting on the list", TStatusTag::Error}}));

  run.ClearMessages();
  // Taken as seconds, this is 4,000,000,000 ms, above the signed 32-bit limit of 2,147,483,647.
  // The stop has to end such a wait early.
  pop->WaitTime = 4000000; // far beyond 32 bits of milliseconds
  // Started before the thread exists, so that the stop cannot arrive ahead of the start.
  pop->StartAction(run.Context);
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pop->StopSignalled();
  });
  EXPECT_FALSE(pop->DoExecute());
  stopper.join();
  pop->EndAction(false);
  EXPECT_EQ(run.Out(), "kept");
  EXPECT_FALSE(run.Locked());

  // Without an asynchronous list the wait does not apply.
  TListFixture sync;
  const auto plain = sync.User<TZBListPopAction>();
  // Here the pop fails with the empty-list message and not with the timeout.
  plain->WaitTime = 30;
  EXPECT_FALSE(sync.Run(*plain));
  EXPECT_EQ(sync.Messages().at(1).first, "No items in the list.");
}

// Walks an iterator as the runner does: execute, then the children (here
// only recorded), until the iterator hands back to its parent.
std::vector<std::string> Iterate(TListFixture& run, TStackQueueIteratorAction& iterator, bool& result)
{
  std::vector<std::string> seen;
  // Bounds the walk, so that an iterator which did not end would give a wrong result and not hang.
  // Three items need four rounds.
  for (int guard = 0; guard < 20; ++guard) {
    // A run puts the next item in Out or finds the list empty; the question before the children
    // tells which, as an empty list hands back to the parent.
    result = run.Run(iterator);
    if (!result)
      return seen;
    TZBNextAction next = TZBNextAction::naFirstChild;
    iterator.GetNextActionSource(TZBNextActionSourceState::nsBeforeChildren, next);
    if (next == TZBNextAction::naDelegateToParent)
      return seen;
    seen.push_back(run.Out());
    // Preset to the opposite answer, so that naSelf has to come from the iterator. It sends the
    // runner back for the next item.
    next = TZBNextAction::naDelegateToParent;
    iterator.GetNextActionSource(TZBNextActionSourceState::nsAfterChildren, next);
    EXPECT_EQ(next, TZBNextAction::naSelf);
  }
  return seen;
}

TEST(StackQueueIterator, RunsItsChildrenOncePerItem)
{
  for (const auto& [type, order] : {std::pair{TZBListType::ltQueue, std::vector<std::string>{"a", "b", "c"}},
                                    std::pair{TZBListType::ltStack, std::vector<std::string>{"c", "b", "a"}}}) {
    TListFixture run(type, {"a", "b", "c"});
    const auto iterator = run.NewAction<TStackQueueIteratorAction>();
    iterator->ListName = "Q";
    iterator->ZBVariable = "Out";
    bool result = false;
    // The fourth run meets the empty list. That counts as success and ends the walk, which is why
    // its message is the last one.
    EXPECT_EQ(Iterate(run, *iterator, result), order);
    EXPECT_TRUE(result);
    EXPECT_FALSE(run.Locked());
    EXPECT_EQ(run.Messages().back(), std::make_pair(std::string("Stack/Queue is empty."), TStatusTag::Information));
  }
}

TEST(StackQueueIterator, FailsWithoutSettingsOrIterations)
{
  // The list name is checked first, then the variable name unless VariableNotCompulsory is set.
  // After that the empty list is met, and FailIfNoIterations turns this from a success into an
  // error.
  TListFixture run;
  const auto iterator = run.NewAction<TStackQueueIteratorAction>();
  EXPECT_FALSE(run.Run(*iterator));
  iterator->ListName = "Q";
  EXPECT_FALSE(run.Run(*iterator));
  iterator->VariableNotCompulsory = true;
  iterator->FailIfNoIterations = true;
  EXPECT_FALSE(run.Run(*iterator));
  EXPECT_EQ(run.Messages(),
            (TMessages{{"The Stack/Queue name hasn't been set.", TStatusTag::Error},
                       {"The Variable name hasn't been set.", TStatusTag::Error},
                       {"Stack/Queue is empty.", TStatusTag::Information},
                       {"No iterations done and Fail if no Iterations is set.", TStatusTag::Error}}));
  EXPECT_EQ(iterator->GetDescription(), "Iterate Queue [Q]");
}

TEST(StackQueueIterator, LoadsUnderItsOlderClassName)
{
  // Registering the class must also make it known under the older name. Comparing addresses shows
  // that both names lead to the same metadata and not to a copy.
  TSerializationRegistry::RegisterClass<TStackQueueIteratorAction>();
  const TClassMeta* meta = TSerializationRegistry::FindClassByClassName("TListIteratorAction");
  ASSERT_NE(meta, nullptr);
  EXPECT_EQ(meta, &TStackQueueIteratorAction::ClassMeta());
}

} // namespace
