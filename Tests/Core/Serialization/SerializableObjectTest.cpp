/*
 * Checks the identity and family links that TSerializableObject gives its descendants. TTreeNode
 * supplies real children, MakeTree builds a small tree of them, and IdsOf takes a snapshot of the
 * IDs so that a test can compare them before and after a reset. Other tests cover setting an ID by
 * hand, asking for one from several threads, and the weak link to the root.
 */
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Kavlo;

namespace {

class TTreeNode : public TSerializableObject
{
public:
  // The base class reaches the children only through this callback; a child not handed to proc
  // would keep its ID when the tree is reset.
  void GetChildren(const TSerializeChildProc& proc) override
  {
    for (const auto& child : FChildren)
      proc(child);
  }
  void AddChildObject(const ISerializablePtr& child) override { FChildren.push_back(child); }

  std::string ParentSeen;

  // The base call records originalClass and must stay, or OriginalClass() would not return it. A
  // null parent is allowed.
  void CreateEx(const ISerializablePtr& parentObject, const std::string& originalClass) override
  {
    TSerializableObject::CreateEx(parentObject, originalClass);
    ParentSeen = parentObject ? parentObject->GetObjectID() : "";
  }

private:
  std::vector<ISerializablePtr> FChildren;
};

// Fills all with five nodes in a fixed order: root, then each child followed by its grandchild.
// Whatever the vector held before is replaced.
std::shared_ptr<TTreeNode> MakeTree(std::vector<std::shared_ptr<TTreeNode>>& all)
{
  auto root = std::make_shared<TTreeNode>();
  all = {root};
  for (int i = 0; i < 2; ++i) {
    auto child = std::make_shared<TTreeNode>();
    auto grandChild = std::make_shared<TTreeNode>();
    child->AddChildObject(grandChild);
    root->AddChildObject(child);
    all.push_back(child);
    all.push_back(grandChild);
  }
  return root;
}

std::vector<std::string> IdsOf(const std::vector<std::shared_ptr<TTreeNode>>& nodes)
{
  std::vector<std::string> ids;
  for (const auto& node : nodes)
    ids.push_back(node->GetObjectID());
  return ids;
}

} // namespace

TEST(SerializableObject, IdsAreFreshBracedGuids)
{
  TSerializableObject first;
  TSerializableObject second;
  EXPECT_NE(first.GetObjectID(), second.GetObjectID());
  // 32 hexadecimal digits, four hyphens and two braces make 38.
  EXPECT_EQ(first.GetObjectID().size(), 38u);
  EXPECT_EQ(first.GetObjectID().front(), '{');
  EXPECT_EQ(first.GetRenamedProperty("OldName"), "OldName");
}

TEST(SerializableObject, AnIdSetBeforeFirstUseIsTheOneKept)
{
  for (const std::string set : {"{SET}", ""}) {
    TSerializableObject object;
    object.SetObjectID(set);
    EXPECT_EQ(object.GetObjectID(), set);
    // Read twice, since neither the first read nor a later one may replace the ID that was set.
    EXPECT_EQ(object.GetObjectID(), set);
  }
  TSerializableObject unset;
  const std::string made = unset.GetObjectID();
  EXPECT_EQ(unset.GetObjectID(), made);
}

TEST(SerializableObject, ThreadsAskingANewObjectAtOnceGetOneId)
{
  TSerializableObject object;
  // Sized up front, so the references held by the threads stay valid and each thread writes to its
  // own element.
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::string& id : seen)
    threads.emplace_back([&object, &id] { id = object.GetObjectID(); });
  // All threads must have finished before their results are read.
  for (std::thread& thread : threads)
    thread.join();
  for (const std::string& id : seen)
    EXPECT_EQ(id, object.GetObjectID());
}

TEST(SerializableObject, RootLinkIsWeak)
{
  auto root = std::make_shared<TTreeNode>();
  auto child = std::make_shared<TTreeNode>();
  child->SetRootObject(root);
  EXPECT_EQ(child->GetRootObject(), root);
  // Drops the last owning reference; had the child held one too, the root would still be alive.
  root.reset();
  EXPECT_EQ(child->GetRootObject(), nullptr);
  child->SetObjectStates({TObjectState::osReading});
  EXPECT_TRUE(child->GetObjectStates().Contains(TObjectState::osReading));
  child->SetRootObject(nullptr);
  EXPECT_EQ(child->GetRootObject(), nullptr);
}

TEST(SerializableObject, ResetFamilyWalksTheTree)
{
  std::vector<std::shared_ptr<TTreeNode>> all;
  auto root = MakeTree(all);
  const std::vector<std::string> before = IdsOf(all);

  // Without a reset before it, restoring changes no ID.
  root->RestoreID();
  EXPECT_EQ(IdsOf(all), before);

  root->ResetID();
  const std::vector<std::string> afterReset = IdsOf(all);
  // Both snapshots follow the order of all, so index i is the same node in each; grandchildren are
  // included.
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_NE(afterReset[i], before[i]) << "node " << i;

  root->ResetAllIDs();
  const std::vector<std::string> afterResetAll = IdsOf(all);
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_NE(afterResetAll[i], afterReset[i]) << "node " << i;
}

TEST(SerializableObject, CreateExKeepsTheOriginalClass)
{
  auto parent = std::make_shared<TTreeNode>();
  auto node = std::make_shared<TTreeNode>();
  node->CreateEx(parent, "TOldClass");
  EXPECT_EQ(node->OriginalClass(), "TOldClass");
  EXPECT_EQ(node->ParentSeen, parent->GetObjectID());
}
