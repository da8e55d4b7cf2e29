/*
 * Checks that a string list shares ownership of the objects attached to its strings, finds them by
 * identity and tolerates deletes outside its range. Objects that count their own destruction show
 * when the list lets go.
 */
#include "Core/Classes/Kavlo.Core.Classes.InterfacedStringList.h"

#include <gtest/gtest.h>

using namespace Kavlo;

namespace {

// The counter is held by reference, so it must outlive the tracked objects.
class TTracked : public TWeakReferencedObject
{
public:
  explicit TTracked(int& destroyed) : FDestroyed(destroyed) {}
  ~TTracked() override { ++FDestroyed; }

private:
  int& FDestroyed;
};

} // namespace

TEST(InterfacedStringList, ListKeepsItsObjectsAlive)
{
  int destroyed = 0;
  auto list = std::make_shared<TInterfacedStringList>();
  list->AddObject("one", std::make_shared<TTracked>(destroyed));
  list->AddObject("two", std::make_shared<TTracked>(destroyed));
  list->AddObject("three", std::make_shared<TTracked>(destroyed));
  list->Add("plain");
  EXPECT_EQ(list->GetObject(3), nullptr);
  EXPECT_EQ(destroyed, 0);
  list->Delete(0);
  EXPECT_EQ(destroyed, 1);
  // Two objects are left after the delete, and "plain" has none, so the count goes from 1 to 3.
  list->Clear();
  EXPECT_EQ(destroyed, 3);
  list->AddObject("four", std::make_shared<TTracked>(destroyed));
  list.reset();
  EXPECT_EQ(destroyed, 4);
}

TEST(InterfacedStringList, RemoveAndIndexOfObjectUseIdentity)
{
  int destroyed = 0;
  IInterfacePtr shared = std::make_shared<TTracked>(destroyed);
  TInterfacedStringList list;
  list.Add("none");
  list.AddObject("a", shared);
  list.AddObject("b", shared);
  // The object sits at 1 and 2; the first match wins.
  EXPECT_EQ(list.IndexOfObject(shared), 1);
  // Removes a single entry, "a", although "b" holds the same object; "b" then moves from index 2
  // to 1.
  list.Remove(shared);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetString(1), "b");
  list.Remove(std::make_shared<TTracked>(destroyed)); // not held: nothing happens
  EXPECT_EQ(list.GetCount(), 2);
}

TEST(InterfacedStringList, DeleteOutOfRangeIsIgnored)
{
  TInterfacedStringList list;
  list.Add("x");
  list.Delete(-1);
  list.Delete(1);
  EXPECT_EQ(list.GetCount(), 1);
  // Reading is stricter than deleting: the same index throws here.
  EXPECT_THROW(list.GetString(1), Platform::EStringListError);
  list.SetObject(0, std::make_shared<TInterfacedStringList>());
  EXPECT_NE(list.GetObject(0), nullptr);
}
