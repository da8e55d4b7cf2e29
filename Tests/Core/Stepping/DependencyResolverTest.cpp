#include "ProjectRunSupport.h"

#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyResolver.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <functional>

using namespace ProjectRunTest;

namespace {

class DependencyResolverTest : public ProjectFixture
{
protected:
  // The names of the lists that the dependencies of list name, in the order they run.
  std::vector<std::string> Order(const ITargetPtr& list)
  {
    std::vector<std::string> names;
    for (const ITargetDependencyPtr& dependency : TTargetDependencyResolver::ResolveDependencyOrder(list, Lists()))
      names.push_back(Lists()->GetListByTargetID(dependency->GetTargetID())->GetListName());
    return names;
  }
  using Names = std::vector<std::string>;

  // The dependency tree of list as the names of its lists, each node's
  // children in brackets after it, a repeat marked "*".
  std::string Tree(const ITargetPtr& list)
  {
    return Render(TTargetDependencyResolver::ResolveDependenciesFor(list, Lists()));
  }
  std::string Render(const ITargetDependencyNodePtr& node)
  {
    std::string text = Lists()->GetListByTargetID(node->GetData()->GetTargetID())->GetListName();
    if (node->GetIsRepeat())
      text += "*";
    if (!node->HasChildren())
      return text;
    text += "(";
    for (const ITargetDependencyNodePtr& child : node->GetChildren())
      text += (text.back() == '(' ? "" : " ") + Render(child);
    return text + ")";
  }
  // The names of the tree's entries as Flattern gives them, without the root.
  Names Flat(const ITargetPtr& list)
  {
    Names names;
    for (const ITargetDependencyPtr& dependency : TTargetDependencyResolver::ResolveDependenciesFor(list, Lists())
                                                    ->Flattern(TFlatternOption::Unique | TFlatternOption::ExcludeRoot))
      names.push_back(Lists()->GetListByTargetID(dependency->GetTargetID())->GetListName());
    return names;
  }
};

} // namespace

TEST_F(DependencyResolverTest, FlattensInPostOrderKeepingEachEntryObjectOnce)
{
  const ITargetPtr a = List("A");
  const ITargetPtr b = List("B");
  const ITargetPtr c = List("C");
  const ITargetPtr d = List("D");
  EXPECT_EQ(Order(a), Names{});
  EXPECT_FALSE(TTargetDependencyResolver::TargetHasCircularDependencies(a, Lists()));

  Depend(a, b);
  Depend(a, c);
  Depend(b, d);
  EXPECT_EQ(Order(a), (Names{"D", "B", "C"}));

  // A diamond: two distinct entries naming D both stay; a disabled entry
  // and what it depends on are part of the tree too.
  Depend(c, d)->SetEnabled(false);
  EXPECT_EQ(Order(a), (Names{"D", "B", "D", "C"}));
  // Two entries naming the same list are no cycle.
  Depend(d, List("E"));
  Depend(b, Lists()->GetListByName("E"));
  EXPECT_EQ(Order(b), (Names{"E", "D", "E"}));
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
  EXPECT_THROW(TTargetDependencyResolver::ResolveDependencyOrder(a, Lists()), EDependencyCircularReference);
  a->GetDependencies()->Clear();

  Depend(a, b);
  Depend(b, c);
  Depend(c, b);
  for (const ITargetPtr& list : {a, b, c})
    EXPECT_TRUE(TTargetDependencyResolver::TargetHasCircularDependencies(list, Lists())) << list->GetListName();
  try {
    TTargetDependencyResolver::ResolveDependencyOrder(a, Lists());
    FAIL() << "no cycle reported";
  } catch (const EDependencyCircularReference& e) {
    EXPECT_EQ(std::string(e.what()), "Item [C] and [B] reference each other.");
  }

  // Entries that name B in other letters name the same list.
  b->SetTargetID("ListB");
  Lists()->FixUpIds();
  a->GetDependencies()->GetItem(0)->SetTargetID("ListB");
  c->GetDependencies()->Clear();
  c->GetDependencies()->Add("LISTB", nullptr, false, true);
  EXPECT_THROW(TTargetDependencyResolver::ResolveDependencyOrder(a, Lists()), EDependencyCircularReference);
  c->GetDependencies()->Clear();
  a->GetDependencies()->GetItem(0)->SetTargetID("listb");
  EXPECT_TRUE(TTargetDependencyResolver::TargetIsDependentOf(b, a, Lists()));
}

// The message names the entry that closes the cycle: the list it belongs
// to, then the list it leads back to, whichever list the walk starts at.
TEST_F(DependencyResolverTest, ACycleIsNamedByTheEntryThatClosesIt)
{
  struct TCase
  {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Entries; // list, the list it depends on, added to the lists so far
    std::string Start;
    std::string Message;
  };
  const std::vector<TCase> cases = {
    {"a list on itself", {{"S", "S"}}, "S", "Item [S] and [S] reference each other."},
    {"two lists", {{"P", "Q"}, {"Q", "P"}}, "P", "Item [Q] and [P] reference each other."},
    {"below the start",
     {{"A", "B"}, {"B", "D"}, {"D", "E"}, {"E", "B"}},
     "A",
     "Item [E] and [B] reference each other."},
    {"the same cycle from inside it", {}, "D", "Item [B] and [D] reference each other."},
    {"after a diamond",
     {{"H", "I"}, {"H", "J"}, {"I", "K"}, {"J", "K"}, {"J", "L"}, {"L", "M"}, {"M", "J"}},
     "H",
     "Item [M] and [J] reference each other."},
  };
  for (const TCase& testCase : cases) {
    const auto list = [this](const std::string& name) {
      const ITargetPtr found = Lists()->GetListByName(name);
      return found ? found : List(name);
    };
    for (const auto& [from, to] : testCase.Entries)
      Depend(list(from), list(to));
    const ITargetPtr start = Lists()->GetListByName(testCase.Start);
    for (const auto& resolve : std::vector<std::function<void()>>{
           [&] { TTargetDependencyResolver::ResolveDependencyOrder(start, Lists()); },
           [&] { TTargetDependencyResolver::ResolveDependenciesFor(start, Lists()); }}) {
      try {
        resolve();
        ADD_FAILURE() << testCase.Name << ": no cycle reported";
      } catch (const EDependencyCircularReference& error) {
        EXPECT_EQ(std::string(error.what()), testCase.Message) << testCase.Name;
      }
    }
  }
}

TEST_F(DependencyResolverTest, AMissingListIsNamedAtAnyDepth)
{
  const ITargetPtr a = List("A");
  const ITargetPtr b = List("B");
  Depend(a, b);
  b->GetDependencies()->Add("{deleted-list}", nullptr, false, true);
  try {
    TTargetDependencyResolver::ResolveDependencyOrder(a, Lists());
    FAIL() << "missing list not reported";
  } catch (const EDependencyNotFound& e) {
    EXPECT_EQ(std::string(e.what()), "Action List [{deleted-list}] not found in Action List Collection provided");
  }
  EXPECT_THROW(TTargetDependencyResolver::TargetHasCircularDependencies(a, Lists()), EDependencyNotFound);
}

namespace {

// The order of the whole dependency tree of list walked in post-order, each
// entry object taken once, or the first error met, as the names of the
// lists: what the resolver gives, without expanding each list only once.
std::vector<std::string> TreeOrder(const ITargetPtr& list, const ITargetCollectionPtr& lists)
{
  std::vector<std::string> order;
  std::vector<ITargetDependencyPtr> taken;
  std::vector<std::string> path{list->GetTargetID()};
  const std::function<void(const ITargetPtr&)> walk = [&](const ITargetPtr& at) {
    const auto& dependencies = at->GetDependencies()->GetItems();
    if (!dependencies.empty())
      for (std::size_t index = 0; index + 1 < path.size(); ++index)
        if (Platform::SameName(path[index], path.back()))
          throw EDependencyCircularReference("cycle");
    for (const ITargetDependencyPtr& dependency : dependencies) {
      const ITargetPtr next = lists->GetListByTargetID(dependency->GetTargetID());
      if (!next)
        throw EDependencyNotFound("missing");
      path.push_back(dependency->GetTargetID());
      walk(next);
      path.pop_back();
      if (std::find(taken.begin(), taken.end(), dependency) == taken.end()) {
        taken.push_back(dependency);
        order.push_back(next->GetListName());
      }
    }
  };
  try {
    walk(list);
  } catch (const EDependencyCircularReference&) {
    return {"cycle"};
  } catch (const EDependencyNotFound&) {
    return {"missing"};
  }
  return order;
}

} // namespace

// Graphs of six lists, with cycles, repeated entries and a missing list:
// the resolver, which expands each list once, gives the order and the
// errors of a walk of the whole tree.
TEST_F(DependencyResolverTest, ExpandingEachListOnceKeepsTheOrderOfTheWholeTree)
{
  constexpr int ListCount = 6;
  std::vector<ITargetPtr> lists;
  for (int index = 0; index < ListCount; ++index)
    lists.push_back(List("L" + std::to_string(index)));
  std::uint32_t seed = 86;
  const auto random = [&seed](std::uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  for (int graph = 0; graph < 400; ++graph) {
    for (const ITargetPtr& list : lists) {
      list->GetDependencies()->Clear();
      const std::uint32_t count = random(4);
      for (std::uint32_t entry = 0; entry < count; ++entry) {
        // Mostly lists further on, so that most graphs have no cycle.
        const std::uint32_t on = random(8) == 0 ? random(ListCount) : random(ListCount + 1);
        if (on == ListCount)
          continue;
        const std::string id = lists[on]->GetTargetID();
        list->GetDependencies()->Add(random(10) == 0 ? "{gone}" : id, nullptr, false, true);
      }
    }
    // The names an order gives, or the error it raises.
    const auto outcome = [&](const std::function<Names(const ITargetPtr&)>& order) -> Names {
      try {
        return order(lists[0]);
      } catch (const EDependencyCircularReference&) {
        return {"cycle"};
      } catch (const EDependencyNotFound&) {
        return {"missing"};
      }
    };
    const Names resolved = outcome([this](const ITargetPtr& list) { return Order(list); });
    EXPECT_EQ(resolved, TreeOrder(lists[0], Lists())) << "graph " << graph;
    EXPECT_EQ(outcome([this](const ITargetPtr& list) { return Flat(list); }), resolved) << "graph " << graph;
  }
}

TEST_F(DependencyResolverTest, LongChainsResolveAndAStopEndsTheResolution)
{
  constexpr int Count = 2000;
  ITargetPtr previous = List("Default");
  const ITargetPtr first = previous;
  for (int index = 1; index < Count; ++index) {
    const ITargetPtr next = List("L" + std::to_string(index));
    Depend(previous, next);
    previous = next;
  }
  // Each list depending on the next two: a tree of millions of nodes.
  for (int index = 1; index + 2 < 40; ++index)
    Depend(Lists()->GetListByName("L" + std::to_string(index)),
           Lists()->GetListByName("L" + std::to_string(index + 2)));
  const std::vector<ITargetDependencyPtr> order = TTargetDependencyResolver::ResolveDependencyOrder(first, Lists());
  EXPECT_EQ(order.size(), Count - 1 + 37);
  EXPECT_EQ(order.front()->GetTargetID(), previous->GetTargetID());

  int asked = 0;
  EXPECT_THROW(TTargetDependencyResolver::ResolveDependencyOrder(first, Lists(), [&asked] { return ++asked == 100; }),
               EDependencyResolutionStopped);
  EXPECT_EQ(asked, 100);
}

// The tree hosts are given: a list reached again below another entry is a
// repeat without children; the order and the errors are the runner's.
TEST_F(DependencyResolverTest, TheTreeExpandsEachListOnceAndMarksRepeats)
{
  const ITargetPtr a = List("A");
  const ITargetPtr b = List("B");
  const ITargetPtr c = List("C");
  const ITargetPtr d = List("D");
  const ITargetPtr e = List("E");
  EXPECT_EQ(Tree(a), "A");
  EXPECT_EQ(Flat(a), Names{});

  Depend(a, b);
  Depend(a, c);
  Depend(b, d);
  EXPECT_EQ(Tree(a), "A(B(D) C)");
  // A list without entries met again has nothing to repeat.
  Depend(c, d)->SetEnabled(false);
  EXPECT_EQ(Tree(a), "A(B(D) C(D))");
  Depend(d, e);
  EXPECT_EQ(Tree(a), "A(B(D(E)) C(D*))");
  EXPECT_EQ(Flat(a), (Names{"E", "D", "B", "D", "C"}));
  Depend(a, b);
  EXPECT_EQ(Tree(a), "A(B(D(E)) C(D*) B*)");
  EXPECT_EQ(Flat(a), Order(a));

  // The root is a new entry naming the list itself.
  const ITargetDependencyNodePtr root = TTargetDependencyResolver::ResolveDependenciesFor(a, Lists());
  EXPECT_EQ(root->GetData()->GetTargetID(), a->GetTargetID());
  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(root->GetChildren().front()->GetData(), a->GetDependencies()->GetItem(0));
  EXPECT_EQ(root->GetChildren().front()->GetParent(), root);

  Depend(e, b);
  try {
    TTargetDependencyResolver::ResolveDependenciesFor(a, Lists());
    FAIL() << "no cycle reported";
  } catch (const EDependencyCircularReference& error) {
    EXPECT_EQ(std::string(error.what()), "Item [E] and [B] reference each other.");
  }
  e->GetDependencies()->Clear();
  e->GetDependencies()->Add("{deleted-list}", nullptr, false, true);
  try {
    TTargetDependencyResolver::ResolveDependenciesFor(a, Lists());
    FAIL() << "missing list not reported";
  } catch (const EDependencyNotFound& error) {
    EXPECT_EQ(std::string(error.what()), "Action List [{deleted-list}] not found in Action List Collection provided");
  }
}

// 32 lists each depending on the next two: the whole tree would hold
// billions of nodes, this one one node for each entry.
TEST_F(DependencyResolverTest, TheTreeOfManyPathsHasANodeForEachEntry)
{
  constexpr int Count = 34;
  std::vector<ITargetPtr> lists;
  for (int index = 0; index < Count; ++index)
    lists.push_back(List("L" + std::to_string(index)));
  int entries = 0;
  for (int index = 0; index + 2 < Count; ++index, entries += 2) {
    Depend(lists[index], lists[index + 1]);
    Depend(lists[index], lists[index + 2]);
  }
  const ITargetDependencyNodePtr root = TTargetDependencyResolver::ResolveDependenciesFor(lists[0], Lists());
  int nodes = 0;
  int repeats = 0;
  root->Accept(
    [&](const ITargetDependencyNodePtr& node) {
      ++nodes;
      repeats += node->GetIsRepeat() ? 1 : 0;
      return true;
    },
    TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren);
  EXPECT_EQ(nodes, entries + 1);
  // Each second entry names a list expanded before; two of them name a
  // list without entries, which has nothing to repeat.
  EXPECT_EQ(repeats, Count - 2 - 2);
  EXPECT_EQ(root->Flattern(TFlatternOption::Unique | TFlatternOption::ExcludeRoot),
            TTargetDependencyResolver::ResolveDependencyOrder(lists[0], Lists()));
}
