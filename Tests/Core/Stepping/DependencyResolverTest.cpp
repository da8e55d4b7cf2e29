#include "ProjectRunSupport.h"

#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyResolver.h"

using namespace ProjectRunTest;

namespace {

class DependencyResolverTest : public ProjectFixture
{
protected:
  // The names of the flattened dependencies of list.
  std::vector<std::string> Flat(const ITargetPtr& list, TFlatternOptions options)
  {
    std::vector<std::string> names;
    for (const ITargetDependencyPtr& dependency :
         TTargetDependencyResolver::ResolveDependenciesFor(list, Lists())->Flattern(options))
      names.push_back(Lists()->GetListByTargetID(dependency->GetTargetID())->GetListName());
    return names;
  }
  static constexpr TFlatternOptions UniqueNoRoot = TFlatternOption::Unique | TFlatternOption::ExcludeRoot;
  using Names = std::vector<std::string>;
};

} // namespace

TEST_F(DependencyResolverTest, FlattensInPostOrderKeepingEachEntryObjectOnce)
{
  const ITargetPtr a = List("A");
  const ITargetPtr b = List("B");
  const ITargetPtr c = List("C");
  const ITargetPtr d = List("D");
  EXPECT_EQ(Flat(a, UniqueNoRoot), Names{});
  EXPECT_FALSE(TTargetDependencyResolver::TargetHasCircularDependencies(a, Lists()));

  Depend(a, b);
  Depend(a, c);
  Depend(b, d);
  EXPECT_EQ(Flat(a, UniqueNoRoot), (Names{"D", "B", "C"}));
  EXPECT_EQ(Flat(a, static_cast<TFlatternOptions>(TFlatternOption::Unique)), (Names{"D", "B", "C", "A"}));

  // A diamond: two distinct entries naming D both stay; a disabled entry
  // and what it depends on are part of the tree too.
  Depend(c, d)->SetEnabled(false);
  EXPECT_EQ(Flat(a, UniqueNoRoot), (Names{"D", "B", "D", "C"}));
  // Two entries naming the same list are no cycle.
  Depend(d, List("E"));
  Depend(b, Lists()->GetListByName("E"));
  EXPECT_EQ(Flat(b, UniqueNoRoot), (Names{"E", "D", "E"}));
  EXPECT_FALSE(TTargetDependencyResolver::TargetHasCircularDependencies(a, Lists()));

  EXPECT_TRUE(TTargetDependencyResolver::TargetIsDependentOf(d, a, Lists()));
  EXPECT_TRUE(TTargetDependencyResolver::TargetIsDependentOf(a, a, Lists()));
  EXPECT_FALSE(TTargetDependencyResolver::TargetIsDependentOf(a, d, Lists()));
}

TEST_F(DependencyResolverTest, CyclesAreFoundAtAnyDepthAndWithoutRegardToCase)
{
  const ITargetPtr a = List("A");
  const ITargetPtr b = List("B");
  const ITargetPtr c = List("C");

  Depend(a, a);
  EXPECT_THROW(TTargetDependencyResolver::ResolveDependenciesFor(a, Lists()), EDependencyCircularReference);
  a->GetDependencies()->Clear();

  Depend(a, b);
  Depend(b, c);
  Depend(c, b);
  for (const ITargetPtr& list : {a, b, c})
    EXPECT_TRUE(TTargetDependencyResolver::TargetHasCircularDependencies(list, Lists())) << list->GetListName();
  try {
    TTargetDependencyResolver::ResolveDependenciesFor(a, Lists());
    FAIL() << "no cycle reported";
  } catch (const EDependencyCircularReference& e) {
    EXPECT_EQ(std::string(e.what()), "Item [B] and [C] reference each other.");
  }

  // Entries that name B in other letters name the same list.
  b->SetTargetID("ListB");
  Lists()->FixUpIds();
  a->GetDependencies()->GetItem(0)->SetTargetID("ListB");
  c->GetDependencies()->Clear();
  c->GetDependencies()->Add("LISTB", nullptr, false, true);
  EXPECT_THROW(TTargetDependencyResolver::ResolveDependenciesFor(a, Lists()), EDependencyCircularReference);
  c->GetDependencies()->Clear();
  a->GetDependencies()->GetItem(0)->SetTargetID("listb");
  EXPECT_TRUE(TTargetDependencyResolver::TargetIsDependentOf(b, a, Lists()));
}

TEST_F(DependencyResolverTest, AMissingListIsNamedAtAnyDepth)
{
  const ITargetPtr a = List("A");
  const ITargetPtr b = List("B");
  Depend(a, b);
  b->GetDependencies()->Add("{deleted-list}", nullptr, false, true);
  try {
    TTargetDependencyResolver::ResolveDependenciesFor(a, Lists());
    FAIL() << "missing list not reported";
  } catch (const EDependencyNotFound& e) {
    EXPECT_EQ(std::string(e.what()), "Action List [{deleted-list}] not found in Action List Collection provided");
  }
  EXPECT_THROW(TTargetDependencyResolver::TargetHasCircularDependencies(a, Lists()), EDependencyNotFound);
}
