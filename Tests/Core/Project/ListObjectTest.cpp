/*
 * Tests list objects that work as a queue or a stack, then the containers, type registry and
 * design service around them. Both list types take items from the front; the type decides at which
 * end Push puts them. Pop can wait for an item from another thread, and the waiting tests use real
 * threads for this. The last part sets a process-wide design service and has to take it away again
 * before its checks.
 */
#include "Core/Classes/Kavlo.Core.Classes.InterfacedStringList.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Lists.h"
#include "Support/ObjectTree.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// The type is set before the items are pushed because it decides where each one goes. The items a,
// b, c end up in that order in a queue and as c, b, a in a stack.
std::shared_ptr<TZBListObject> NewList(TZBListType type, std::initializer_list<const char*> items = {})
{
  const auto list = std::make_shared<TZBListObject>();
  list->SetListType(type);
  for (const char* item : items)
    list->Push(item);
  return list;
}

// Gives the items front first without popping them.
std::vector<std::string> Items(IZBList& list)
{
  const IInterfacedStringListPtr items = list.GetListItems();
  std::vector<std::string> result;
  for (int i = 0; i < items->GetCount(); ++i)
    result.push_back(items->GetString(i));
  return result;
}

// Returns the message so that tests can compare its exact text. A call that does not throw gives
// "no failure", which then shows up as a mismatch.
std::string FailureOf(const std::function<void()>& call)
{
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no failure";
}

TEST(ListObject, QueuesAndStacksTakeFromTheFront)
{
  const auto queue = NewList(TZBListType::ltQueue, {"a", "b", "c"});
  EXPECT_EQ(queue->Pop(0), "a");
  EXPECT_EQ(queue->Pop(0), "b");
  EXPECT_EQ(queue->Peek(), "c");
  EXPECT_EQ(queue->GetCount(), 1);

  const auto stack = NewList(TZBListType::ltStack, {"a", "b", "c"});
  EXPECT_EQ(stack->Pop(0), "c");
  EXPECT_EQ(stack->Pop(0), "b");
  EXPECT_EQ(stack->Peek(), "a");
  // The second Peek gives the same item, since peeking does not remove it.
  EXPECT_EQ(stack->Peek(), "a");
  EXPECT_FALSE(stack->IsEmpty());

  stack->Push(""); // ignored
  EXPECT_EQ(stack->GetCount(), 1);
  stack->Reset();
  EXPECT_TRUE(stack->IsEmpty());
}

TEST(ListObject, MultiLinePushSkipsEmptyLinesWhileAddListItemsKeepsThem)
{
  const auto stack = NewList(TZBListType::ltStack);
  Platform::TStringList lines;
  for (const char* line : {"x", "", "\r\n", "y"})
    lines.Add(line);
  // The lines are pushed one after another, skipping the empty one and the one holding only a line
  // break. As y is pushed last, it is at the front of the stack.
  stack->Push(lines);
  EXPECT_EQ(Items(*stack), (std::vector<std::string>{"y", "x"}));

  const auto queue = NewList(TZBListType::ltQueue);
  // The text is split at line breaks, and the empty line between a and b stays as an item,
  // although pushing an empty string is ignored.
  queue->AddListItems("a\r\n\r\nb");
  EXPECT_EQ(Items(*queue), (std::vector<std::string>{"a", "", "b"}));
}

TEST(ListObject, InsertPutsAnItemAtAnIndexForBothTypes)
{
  const auto queue = NewList(TZBListType::ltQueue, {"a", "b"});
  // From a, b the first call gives first, a, b. Index 3 then equals the count, so "last" is
  // appended. The empty string is dropped even at a valid index.
  queue->Insert("first", 0);
  queue->Insert("last", 3);
  queue->Insert("", 0);
  EXPECT_EQ(Items(*queue), (std::vector<std::string>{"first", "a", "b", "last"}));
  EXPECT_EQ(queue->Pop(0), "first");
  // Three items are left after the Pop, so 5 lies past the append position and -1 before the
  // start. The message repeats the rejected index.
  EXPECT_EQ(FailureOf([&] { queue->Insert("x", 5); }), "List index out of bounds (5)");
  EXPECT_EQ(FailureOf([&] { queue->Insert("x", -1); }), "List index out of bounds (-1)");
}

TEST(ListObject, EmptyListsFailToGiveItems)
{
  const auto list = NewList(TZBListType::ltQueue);
  // The argument is a timeout in seconds. Zero and negative values fail at once with the plain
  // message, while 1 really waits, so this test takes about a second.
  EXPECT_EQ(FailureOf([&] { list->Pop(0); }), "No items in the list.");
  EXPECT_EQ(FailureOf([&] { list->Pop(-3); }), "No items in the list.");
  EXPECT_EQ(FailureOf([&] { list->Pop(1); }), "No items in the list. Timed out after 1 seconds.");
  EXPECT_EQ(FailureOf([&] { list->Peek(); }), "No items in the list");
}

TEST(ListObject, AWaitingPopTakesAnItemPushedByAnotherThread)
{
  const auto list = NewList(TZBListType::ltQueue);
  std::thread producer([&] {
    // The delay makes it likely that Pop is already waiting when the item arrives. The 30 seconds
    // are just an upper bound, as the push ends the wait early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    list->Push("late");
  });
  EXPECT_EQ(list->Pop(30), "late");
  producer.join();

  // Insert has to satisfy a waiting thread just as Push does. The list is empty here because
  // "late" was popped, and the result is the same if the insertion happens before the wait begins.
  std::thread second([&] { list->Insert("inserted", 0); });
  EXPECT_TRUE(list->WaitForItem(std::chrono::seconds(30)));
  second.join();
  EXPECT_FALSE(NewList(TZBListType::ltStack)->WaitForItem(std::chrono::milliseconds(1)));
}

TEST(ListObject, PersistsNameAndTypeButNotItems)
{
  // Reading the record back needs the class registered under its serialized name, "list".
  TZBListObject::RegisterTypes();
  const auto list = NewList(TZBListType::ltStack, {"a"});
  list->Set_Name("Work");
  // The item "a" is not part of the record, so the copy read from it starts empty.
  const TObjectRecord record = WriteObjectTree(list);
  EXPECT_EQ(record.SerializeName, "list");
  EXPECT_EQ(record.Properties,
            (std::vector<std::pair<std::string, std::string>>{{"ListType", "ltStack"}, {"Name", "Work"}}));
  const auto copy = std::dynamic_pointer_cast<IZBList>(ReadObjectTree(record, nullptr));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetName(), "Work");
  EXPECT_EQ(copy->GetListType(), TZBListType::ltStack);
  EXPECT_TRUE(copy->IsEmpty());
  EXPECT_EQ(copy->Get_Category(), "ListObject");
  EXPECT_EQ(copy->TypeName(), "BaseList");
}

TEST(ListList, FindsByNameInAnyCaseAndKeepsOrder)
{
  TZBListList lists;
  const auto first = NewList(TZBListType::ltQueue);
  first->SetName("Jobs");
  const auto second = NewList(TZBListType::ltStack);
  second->SetName("JOBS");
  lists.AddList(first);
  lists.AddList(second);
  EXPECT_EQ(lists.GetCount(), 2);
  // Two lists may have names that differ only in case. The search returns the one added first, and
  // the other is still reachable by index.
  EXPECT_EQ(lists.FindListByName("jobs"), first);
  EXPECT_EQ(lists.FindListByName("other"), nullptr);
  EXPECT_EQ(lists.GetList(1), second);
  EXPECT_THROW(lists.GetList(2), Exception);
}

TEST(ListTypeRegistry, KeepsTheFirstClassOfATypeName)
{
  TZBListTypeRegistry registry;
  registry.RegisterListClass(ListClassOf<TZBListObject>());
  // The second class under the name "BaseList" is ignored, so the first stays in place and the
  // name is listed once.
  registry.RegisterListClass({&TSerializableObject::ClassMeta(), "BaseList"});
  EXPECT_EQ(registry.FindListClass("BaseList").Meta, &TZBListObject::ClassMeta());
  // Type names are case-sensitive, unlike list names. A miss gives an entry whose Meta is null.
  EXPECT_EQ(registry.FindListClass("baselist").Meta, nullptr);
  Platform::TStringList names;
  registry.GetListClassNames(names);
  EXPECT_EQ(names.Count(), 1);
  // The process-wide registry knows the built-in class once it is registered.
  TZBListObject::RegisterTypes();
  EXPECT_EQ(ZBListTypeRegistry()->FindListClass("BaseList").Meta, &TZBListObject::ClassMeta());
}

} // namespace

namespace {

// A list class of another type name.
class TOtherList : public TZBListObject
{
public:
  std::string TypeName() override { return "OtherList"; }
};

// The designer's view of a project holding the given objects.
class TDesignService : public TWeakReferencedObject, public IProjectObjectDesignService
{
public:
  std::shared_ptr<TZBProjectObjectList> Objects = std::make_shared<TZBProjectObjectList>();
  std::string AskedFor;

  IProjectObjectPtr GetRegisteredObject(const std::string& name, const std::string& category) override
  {
    return Objects->GetObjectByName(name, category);
  }
  // The category is recorded for the test but not used as a filter; the whole list is handed out.
  IProjectObjectListPtr GetObjectList(const std::string& category) override
  {
    AskedFor = category;
    return Objects;
  }
};

TEST(ListDesignServices, ListsTheDesignersListsOfTheAskedTypes)
{
  EXPECT_EQ(ZBListDesignServices()->GetLists("")->GetCount(), 0); // no designer

  const auto design = std::make_shared<TDesignService>();
  const auto base = NewList(TZBListType::ltQueue);
  base->SetName("Base");
  const auto other = std::make_shared<TOtherList>();
  other->SetName("Other");
  design->Objects->AddObject(base);
  design->Objects->AddObject(other);
  // This setting is process-wide. Both results are fetched and the service is removed before any
  // check, since a failed ASSERT leaves the test at once and would leave the service set for later
  // tests.
  SetZBProjectObjectDesignServices(design);
  const IZBListListPtr all = ZBListDesignServices()->GetLists("");
  // The filter is a comma-separated list of type names. A name without a matching list, such as
  // Unknown, adds nothing and is no error.
  const IZBListListPtr others = ZBListDesignServices()->GetLists("OtherList,Unknown");
  SetZBProjectObjectDesignServices(nullptr);

  EXPECT_EQ(design->AskedFor, "ListObject");
  ASSERT_EQ(all->GetCount(), 2);
  EXPECT_EQ(all->GetList(0), base);
  ASSERT_EQ(others->GetCount(), 1);
  EXPECT_EQ(others->GetList(0), other);
}

} // namespace
