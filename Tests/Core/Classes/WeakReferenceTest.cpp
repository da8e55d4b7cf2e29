/*
 * Checks weak references that go null when their object dies, and objects whose lifetime a plain
 * owner decides. Tracked nodes count their destruction, so a test can drop the last strong pointer
 * and then look at what the weak references report.
 */
#include "Core/Classes/Kavlo.Core.Classes.NonRefObject.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"

#include <gtest/gtest.h>

using namespace Kavlo;

namespace {

// Virtual inheritance lets a class that also gets IInterface virtually from another base keep a
// single copy of it.
class ISerializable : public virtual IInterface
{
public:
  virtual int Value() = 0;
};

class TNode : public TWeakReferencedObject, public ISerializable
{
public:
  explicit TNode(int* destroyed = nullptr) : FDestroyed(destroyed) {}
  ~TNode() override
  {
    // Taking and dropping a reference to itself while dying is harmless.
    if (std::shared_ptr<ISerializable> self = AsInterface<ISerializable>())
      ADD_FAILURE() << "a dying object handed out a strong reference";
    // The counter is optional; nodes made without one just die.
    if (FDestroyed)
      ++*FDestroyed;
  }
  int Value() override { return 7; }

private:
  int* FDestroyed;
};

// Has the interface but not the weakly referenced base, which the reference's constructor must
// refuse.
class TPlain : public ISerializable
{
public:
  int Value() override { return 1; }
};

} // namespace

TEST(WeakReference, ClearsWhenTheObjectDies)
{
  int destroyed = 0;
  std::shared_ptr<ISerializable> node = std::make_shared<TNode>(&destroyed);
  TWeakReference<ISerializable> first(node);
  TWeakReference<ISerializable> second(node);
  EXPECT_TRUE(first.IsAlive());
  EXPECT_EQ(first.Data()->Value(), 7);
  // This was the only strong pointer; had either weak reference held a share, the node would
  // survive.
  node.reset();
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(first.IsAlive());
  EXPECT_FALSE(second.IsAlive());
  EXPECT_EQ(first.Data(), nullptr);
}

TEST(WeakReference, OutlivedReferenceIsHarmless)
{
  auto node = std::make_shared<TNode>();
  {
    // The weak reference goes first here, and the node must be left with its one owner.
    TWeakReference<ISerializable> weak(std::static_pointer_cast<ISerializable>(node));
  }
  EXPECT_EQ(node->GetRefCount(), 1);
}

TEST(WeakReference, ConstructionErrors)
{
  try {
    TWeakReference<ISerializable> weak{std::shared_ptr<ISerializable>()};
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "[ISerializable] passed to TWeakReference was nil");
  }
  try {
    TWeakReference<ISerializable> weak{std::shared_ptr<ISerializable>(std::make_shared<TPlain>())};
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TWeakReference can only be used with objects derived from TWeakReferencedObject");
  }
}

TEST(WeakReference, RefCountCountsStrongReferencesOnly)
{
  // No shared pointer owns an object on the stack, so there is no count and no strong reference to
  // hand out.
  TNode unowned;
  EXPECT_EQ(unowned.GetRefCount(), 0);
  EXPECT_EQ(unowned.AsInterface<ISerializable>(), nullptr);
  auto node = std::make_shared<TNode>();
  auto other = node;
  TWeakReference<TNode> weak(node);
  // Two shared pointers make 2; the weak reference adds nothing.
  EXPECT_EQ(node->GetRefCount(), 2);
  EXPECT_EQ(Supports<ISerializable>(node)->Value(), 7);
}

TEST(NonReferenceCountedObject, ReferencesOwnNothing)
{
  class TOwned : public TNonReferenceCountedObject, public ISerializable
  {
  public:
    int Value() override { return 3; }
  };
  auto owned = std::make_unique<TOwned>();
  std::shared_ptr<ISerializable> reference = owned->AsInterface<ISerializable>();
  // A count of 0 on a pointer that is not null means it shares no ownership, so it must not be
  // used after the owner is gone.
  EXPECT_EQ(reference.use_count(), 0);
  EXPECT_EQ(reference->Value(), 3);
  reference.reset();
  EXPECT_EQ(owned->Value(), 3); // still alive: its owner decides
}
