/*
 * Tests the list that holds project objects by name and category, and the service in front of it.
 * The list also lends objects out: AquireObject locks an entry for the calling thread, the same
 * thread may take it again, and the lock goes with the last matching ReleaseObject. Other threads
 * wait for that, which the tests show with a second thread. The rest covers resets, duplicates and
 * access by numeric member IDs.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace Kavlo;
using Platform::Variant;

namespace {

// A project object whose reset counts its calls and may fail.
class TTestObject : public TWeakReferencedObject, public IProjectObject
{
public:
  TTestObject(std::string name, std::string category) : FName(std::move(name)), FCategory(std::move(category)) {}

  std::string Get_Category() override { return FCategory; }
  std::string Get_Name() override { return FName; }
  void Set_Name(const std::string& Value) override { FName = Value; }
  void Reset() override
  {
    // The throw comes before the counter, so Resets counts just the resets that succeeded.
    if (FailReset)
      throw Exception("reset failed");
    ++Resets;
  }

  bool FailReset = false;
  int Resets = 0;

private:
  std::string FName;
  std::string FCategory;
};

// A second interface only some objects have.
class IMarker : public virtual IInterface
{};

// Differs from its base only by the extra interface, so a typed acquisition can succeed for it and
// fail for a plain TTestObject.
class TMarkedObject : public TTestObject, public IMarker
{
public:
  using TTestObject::TTestObject;
};

std::shared_ptr<TTestObject> Object(const std::string& name, const std::string& category = "FileSetObject")
{
  return std::make_shared<TTestObject>(name, category);
}

} // namespace

TEST(ProjectObjectListTest, EntriesAreKeyedByNameAndCategoryWithoutRegardToCase)
{
  TZBProjectObjectList list;
  const auto files = Object("Sources");
  const auto set = Object("Sources", "PropertySetObject");
  list.AddObject(files);
  // The key equals that of files apart from case, so this object is ignored and the first one
  // stays. Null is ignored as well, which leaves 2 entries.
  list.AddObject(Object("SOURCES", "filesetobject"));
  list.AddObject(set);
  list.AddObject(nullptr);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetObjectByName("sources", "PROPERTYSETOBJECT"), set);
  EXPECT_EQ(list.GetObjectByName("sources", "FileSetObject"), files);
  // Without a category the first entry with a matching name wins, here files at index 0.
  EXPECT_EQ(list.FindObjectByName("sOURCES"), files);
  EXPECT_EQ(list.GetObjectByName("Sources", "ListObject"), nullptr);

  // GetObject answers an index out of range with null, whereas ProjectObjects throws for the same
  // index.
  EXPECT_EQ(list.GetObject(-1), nullptr);
  EXPECT_EQ(list.GetObject(2), nullptr);
  EXPECT_EQ(list.ProjectObjects(1), set);
  EXPECT_THROW(list.ProjectObjects(2), Exception);
  EXPECT_EQ(list.GetIndexOfObject("Sources", "PropertySetObject", 0), 1);
  // The last argument is the index where the search starts. The file set entry is at 0, so a
  // search from 1 misses it.
  EXPECT_EQ(list.GetIndexOfObject("Sources", "FileSetObject", 1), -1);
  EXPECT_EQ(list.GetIndexOfObject(set, 0), 1);

  list.DeleteObject("SOURCES", "fileSetObject");
  EXPECT_EQ(list.Get_Count(), 1);
  EXPECT_EQ(list.GetObject(0), set);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);
}

TEST(ProjectObjectListTest, DuplicatesAndResets)
{
  TZBProjectObjectList list;
  const auto unnamed = Object("");
  const auto second = Object("Second");
  list.AddObject(unnamed);
  list.AddObject(second);
  // An empty name does not count as a duplicate, even though an unnamed object of this category is
  // in the list.
  EXPECT_FALSE(list.IsDuplicateObject("", "FileSetObject"));
  EXPECT_TRUE(list.IsDuplicateObject("second", "FileSetObject"));

  list.ResetObjects();
  EXPECT_EQ(unnamed->Resets, 1);
  EXPECT_EQ(second->Resets, 1);
  unnamed->FailReset = true;
  // The exception leaves ResetObjects at the first object, so the second is not reached and its
  // count stays at 1.
  EXPECT_THROW(list.ResetObjects(), Exception);
  EXPECT_EQ(second->Resets, 1);
}

TEST(ProjectObjectListTest, ScriptMembers)
{
  TZBProjectObjectList list;
  // The property and its getter share one ID, and names are matched without regard to case.
  for (const char* name : {"Count", "count", "GET_COUNT"})
    EXPECT_EQ(list.GetIDOfName(name), 200) << name;
  EXPECT_EQ(list.GetIDOfName("findobjectbyname"), 201);
  EXPECT_EQ(list.GetIDOfName("ProjectObjects"), 202);
  EXPECT_EQ(list.GetIDOfName("Items"), -1);

  const auto object = Object("One");
  list.AddObject(object);
  Variant result;
  // The return value tells whether the ID is known, while the member's own result goes into the
  // second argument.
  ASSERT_TRUE(list.InvokeMethodOrGet(200, result, {}));
  EXPECT_EQ(result.AsInteger(), 1);
  const Variant name[] = {Variant(std::string("ONE"))};
  ASSERT_TRUE(list.InvokeMethodOrGet(201, result, name));
  EXPECT_EQ(result.AsInterface(), object);
  const Variant index[] = {Variant(3)};
  // A known member still reports bad arguments by throwing: index 3 is out of range with one
  // object. An unknown ID such as 203 just gives false.
  EXPECT_THROW(list.InvokeMethodOrGet(202, result, index), Exception);
  EXPECT_FALSE(list.InvokeMethodOrGet(203, result, {}));
}

TEST(ProjectObjectListTest, AcquisitionOfAnAbsentObjectTakesNoLock)
{
  TZBProjectObjectList list;
  EXPECT_EQ(list.AquireObject("Missing", "FileSetObject"), nullptr);
  // Releasing an object that is neither in the list nor held is harmless.
  list.ReleaseObject(Object("Missing"));
  EXPECT_EQ(list.GetHeldCount(), 0);
}

TEST(ProjectObjectListTest, SameThreadAcquiresTwiceAndTheLockGoesWithTheLastRelease)
{
  TZBProjectObjectList list;
  const auto object = Object("Shared");
  list.AddObject(object);
  EXPECT_EQ(list.AquireObject("shared", "FileSetObject"), object);
  // The same thread gets the entry again without waiting for itself. Two acquisitions need two
  // releases, so the lock is still there after the first.
  EXPECT_EQ(list.AquireObject("SHARED", "FileSetObject"), object);
  EXPECT_TRUE(list.HasEntryLock(object));
  list.ReleaseObject(object);
  EXPECT_TRUE(list.HasEntryLock(object));
  list.ReleaseObject(object);
  EXPECT_FALSE(list.HasEntryLock(object));
  list.ReleaseObject(object); // not held: nothing happens
  EXPECT_FALSE(list.HasEntryLock(object));
}

TEST(ProjectObjectListTest, SecondThreadWaitsForTheHolder)
{
  TZBProjectObjectList list;
  const auto object = Object("Shared");
  list.AddObject(object);
  // This assertion has to come before the thread is created, because leaving the test with a
  // joinable std::thread would end the process.
  ASSERT_EQ(list.AquireObject("Shared", "FileSetObject"), object);

  std::promise<void> started;
  std::atomic<bool> acquired = false;
  std::thread second([&] {
    started.set_value();
    const IProjectObjectPtr got = list.AquireObject("Shared", "FileSetObject");
    acquired = true;
    list.ReleaseObject(got);
  });
  started.get_future().wait();
  // The promise shows only that the thread is running; the pause gives it time to reach
  // AquireObject and wait there.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired);
  // The release has to come before the join, as the second thread cannot finish while this one
  // holds the entry.
  list.ReleaseObject(object);
  second.join();
  EXPECT_TRUE(acquired);
  EXPECT_FALSE(list.HasEntryLock(object));
}

TEST(ProjectObjectListTest, HeldEntryOutlivesItsDeletion)
{
  TZBProjectObjectList list;
  const auto object = Object("Shared");
  list.AddObject(object);
  ASSERT_EQ(list.AquireObject("Shared", "FileSetObject"), object);
  std::promise<void> started;
  // Written by the second thread and read after the join, which orders the two accesses, so it
  // need not be atomic.
  IProjectObjectPtr got;
  std::thread second([&] {
    started.set_value();
    got = list.AquireObject("Shared", "FileSetObject");
    list.ReleaseObject(got);
  });
  // Most likely the second thread waits by now; the entry goes while it does.
  started.get_future().wait();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Deletion takes the entry out of the list at once but does not disturb its holder or the
  // waiting thread, which still gets the object after the release.
  list.DeleteObject("Shared", "FileSetObject");
  list.ReleaseObject(object);
  second.join();
  EXPECT_EQ(got, object);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetHeldCount(), 0);
}

// A mark is simply the held count at some moment, and releasing back to it undoes the later
// acquisitions. The check near the end needs a separate thread, because this one could take the
// entry again even if it still held it.
TEST(ProjectObjectListTest, AcquisitionsSinceAMarkAreReleased)
{
  TZBProjectObjectList list;
  const auto outer = Object("Outer");
  const auto inner = Object("Inner");
  list.AddObject(outer);
  list.AddObject(inner);
  list.AquireObject("Outer", "FileSetObject");
  const int mark = list.GetHeldCount();
  list.AquireObject("Inner", "FileSetObject");
  list.AquireObject("Inner", "FileSetObject");
  EXPECT_EQ(list.GetHeldCount(), 3);
  // With the mark at 1 and 3 held, both acquisitions of Inner are released, while Outer, taken
  // before the mark, stays locked.
  list.ReleaseHeldSince(mark);
  EXPECT_EQ(list.GetHeldCount(), 1);
  EXPECT_FALSE(list.HasEntryLock(inner));
  EXPECT_TRUE(list.HasEntryLock(outer));

  // Another thread can take the released entry now.
  std::async(std::launch::async, [&] { list.ReleaseObject(list.AquireObject("Inner", "FileSetObject")); }).get();
  list.ReleaseObject(outer);
}

TEST(ProjectObjectServiceTest, ServiceForwardsToItsList)
{
  const auto list = std::make_shared<TZBProjectObjectList>();
  TZBProjectObjectServiceImpl service(list, nullptr);
  const auto object = Object("Files");
  service.RegisterObject(object);
  EXPECT_TRUE(service.IsDuplicateObject("files", "FileSetObject"));
  EXPECT_EQ(service.GetRegisteredObject("FILES", "FileSetObject"), object);
  EXPECT_EQ(service.AquireProjectObject("Absent", "FileSetObject"), nullptr);
  EXPECT_EQ(service.RootObjectSvc(), nullptr);

  // An acquisition of the wrong type is released at once.
  EXPECT_EQ(AquireProjectObjectAs<IMarker>(service, "Files", "FileSetObject"), nullptr);
  // Files lacks the asked interface, so the caller gets null and has nothing to release. The lock
  // must therefore be gone already.
  EXPECT_FALSE(list->HasEntryLock(object));
  const auto marked = std::make_shared<TMarkedObject>("Marked", "ListObject");
  service.RegisterObject(marked);
  EXPECT_NE(AquireProjectObjectAs<IMarker>(service, "Marked", "ListObject"), nullptr);
  EXPECT_TRUE(list->HasEntryLock(marked));
  // A successful typed acquisition keeps its lock even though the returned pointer was dropped, so
  // it needs an explicit release.
  service.ReleaseObject(marked);
  EXPECT_FALSE(list->HasEntryLock(marked));

  service.UnRegisterObject(object);
  EXPECT_EQ(service.GetRegisteredObject("Files", "FileSetObject"), nullptr);
}
