/*
 * Tests how actions form a tree and how a runner walks it. Each test builds a small tree of TNode,
 * whose short names let a child order or a walk be read back as one string through Names and Walk.
 * A TNode answers the base action's questions from fields the test sets and records what the base
 * calls on it. The first tests change the tree and check order, parents and child lookup; later
 * ones script answers and compare the path that GetNextAction takes.
 */
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.Comment.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Support/FakeActionContext.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Kavlo;
using Kavlo::Testing::TFakeActionContext;

namespace {

// A node whose walk decisions and kind a test sets.
class TNode : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TNode>("TTreeTestNode", &TZBAction::ClassMeta()).Register();
    return meta;
  }

  std::string Name;
  std::map<TZBNextActionSourceState, std::vector<TZBNextAction>> Answers; // used up front to back
  TZBActionType Type = TZBActionType::atStandardAction;
  bool AllowedUnderAsync = true;
  // Counts the node's own moves and those of an ancestor, since the base passes a parent change
  // down the subtree.
  int ParentChanges = 0;
  IZBActionContextPtr SeenContext;
  std::string LockID;

  std::string GetActionName() override { return Name; }
  TZBActionType GetActionType() override { return Type; }
  bool CanRunUnderAsync() override { return AllowedUnderAsync; }
  void HandleParentChanged() override { ++ParentChanges; }
  std::string GetObjectLockID() override { return LockID; }
  // Leaves next as the caller set it once the answers for a state are used up. A scripted answer
  // therefore steers the walk one time, which is what lets a node that answers naSelf come to an
  // end.
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override
  {
    // Taken during the call, because a context passed to GetNextAction is installed only while the
    // walk is asking.
    SeenContext = GetActionContext();
    std::vector<TZBNextAction>& answers = Answers[state];
    if (!answers.empty()) {
      next = answers.front();
      answers.erase(answers.begin());
    }
  }
};

// Siblings stand in the order of the calls. The parent keeps its children alive, so a test may
// drop the returned pointer of a node it does not need again.
std::shared_ptr<TNode> Node(const std::string& name, const std::shared_ptr<TNode>& parent = nullptr)
{
  auto node = std::make_shared<TNode>();
  node->Name = name;
  if (parent)
    node->SetParent(parent);
  return node;
}

std::string Names(IZBAction& parent)
{
  std::string names;
  for (int i = 0; i < parent.GetChildActionCount(); ++i)
    names += parent.GetChildAction(i)->InternalGetActionName();
  return names;
}

// The actions a runner visits from the root, as the runner asks.
std::string Walk(const std::shared_ptr<TNode>& root, int limit = 20)
{
  std::string visited;
  IZBActionPtr current = root->GetNextAction(root);
  // The limit turns a walk that would go round for ever into a wrong string, so the test fails
  // instead of hanging.
  while (current && limit-- > 0) {
    visited += current->InternalGetActionName();
    current = current->GetNextAction(current);
  }
  return visited;
}

TEST(ActionTree, MovesPutTheChildWhereTheNameSays)
{
  // Moving A before C takes A out first, which shifts C from index 2 to 1; A then goes in at 1 and
  // gives BAC, where the old index would give BCA. The last three cases change nothing: a node
  // moved before itself, a child that is not the parent's, and a target that is not.
  const struct
  {
    const char* Child;
    bool Before;
    const char* Target;
    const char* Order;
  } cases[] = {{"A", true, "C", "BAC"},  {"C", true, "A", "CAB"}, {"A", false, "B", "BAC"}, {"C", false, "A", "ACB"},
               {"A", false, "C", "BCA"}, {"B", true, "B", "ABC"}, {"X", true, "A", "ABC"},  {"A", true, "X", "ABC"}};
  for (const auto& c : cases) {
    const auto parent = Node("P");
    std::map<std::string, IZBActionPtr> nodes{{"X", Node("X")}};
    for (const char* name : {"A", "B", "C"})
      nodes[name] = Node(name, parent);
    if (c.Before)
      parent->MoveChildBefore(nodes[c.Child], nodes[c.Target]);
    else
      parent->MoveChildAfter(nodes[c.Child], nodes[c.Target]);
    EXPECT_EQ(Names(*parent), c.Order) << c.Child << (c.Before ? " before " : " after ") << c.Target;
  }
}

TEST(ActionTree, SetParentMovesTheActionAndTellsItsSubtree)
{
  const auto first = Node("1");
  const auto second = Node("2");
  const auto moved = Node("M", first);
  const auto grandchild = Node("G", moved);
  EXPECT_EQ(grandchild->ParentChanges, 1);

  // One call does the whole move: the action leaves the first list, joins the second and tells its
  // subtree, so the grandchild counts a change although its own parent is the same.
  moved->SetParent(second);
  EXPECT_EQ(first->GetChildActionCount(), 0);
  EXPECT_EQ(moved->GetParent(), second);
  EXPECT_TRUE(second->IsChildAction(moved));
  EXPECT_EQ(grandchild->ParentChanges, 2);
  EXPECT_TRUE(grandchild->IsUnder(second));
  EXPECT_FALSE(grandchild->IsUnder(first));

  // InternalSetParent sets only the link upwards. The new parent does not list the action and the
  // subtree is not told, so the count stays at 2.
  moved->InternalSetParent(first);
  EXPECT_EQ(moved->GetParent(), first);
  EXPECT_FALSE(first->IsChildAction(moved));
  EXPECT_EQ(grandchild->ParentChanges, 2);

  moved->SetParent(nullptr);
  EXPECT_EQ(moved->GetParent(), nullptr);
  EXPECT_EQ(first->GetChildActionCount(), 0);
}

TEST(ActionTree, NavigationAnswersNothingAtTheEnds)
{
  const auto parent = Node("P");
  const auto a = Node("A", parent);
  const auto b = Node("B", parent);
  EXPECT_EQ(a->GetPrevSibling(), nullptr);
  EXPECT_EQ(a->GetNextSibling(), b);
  EXPECT_EQ(b->GetPrevSibling(), a);
  EXPECT_EQ(b->GetNextSibling(), nullptr);
  EXPECT_EQ(parent->GetNextSibling(), nullptr);
  // An index outside the list answers null on either side instead of throwing.
  EXPECT_EQ(parent->GetChildAction(2), nullptr);
  EXPECT_EQ(parent->GetChildAction(-1), nullptr);
  EXPECT_EQ(parent->GetChildActionIndexOf(parent), -1);
  parent->RemoveChildren();
  EXPECT_FALSE(parent->GetHasChildActions());
}

// The membership test and the index lookup must both agree with the child order after each kind of
// change, including the changes that do nothing.
TEST(ActionTree, ChildrenAreKnownAsSuchThroughEveryChange)
{
  const struct
  {
    const char* Change;
    std::function<void(TNode& parent, std::map<std::string, IZBActionPtr>& nodes)> Make;
    const char* Order;
    // Names of the nodes that must not count as children afterwards; X starts outside the parent.
    const char* Strangers;
  } cases[] = {
    {"added again", [](TNode& p, auto& n) { p.AddChildAction(n["A"]); }, "ABC", "X"},
    {"removed", [](TNode& p, auto& n) { p.RemoveChildAction(n["B"]); }, "AC", "BX"},
    {"removed and added",
     [](TNode& p, auto& n) {
       // Removing A first is what sends it to the end: adding a child that is already there keeps
       // its place.
       p.RemoveChildAction(n["A"]);
       p.AddChildAction(n["A"]);
     },
     "BCA", "X"},
    {"moved before", [](TNode& p, auto& n) { p.MoveChildBefore(n["C"], n["A"]); }, "CAB", "X"},
    {"moved after", [](TNode& p, auto& n) { p.MoveChildAfter(n["A"], n["C"]); }, "BCA", "X"},
    {"a stranger moved", [](TNode& p, auto& n) { p.MoveChildBefore(n["X"], n["A"]); }, "ABC", "X"},
    {"all removed", [](TNode& p, auto&) { p.RemoveChildren(); }, "", "ABCX"},
    {"cleared", [](TNode& p, auto&) { p.Clear(); }, "", "ABCX"},
    {"moved to another parent", [](TNode&, auto& n) { n["B"]->SetParent(n["X"]); }, "AC", "BX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Change);
    const auto parent = Node("P");
    std::map<std::string, IZBActionPtr> nodes{{"X", Node("X")}};
    for (const char* name : {"A", "B", "C"})
      nodes[name] = Node(name, parent);
    c.Make(*parent, nodes);
    EXPECT_EQ(Names(*parent), c.Order);
    for (const auto& [name, node] : nodes) {
      const bool stranger = std::string(c.Strangers).find(name) != std::string::npos;
      EXPECT_EQ(parent->IsChildAction(node), !stranger) << name;
      // In the order BCA, A is found at 2. A name that is not found gives npos, which becomes -1
      // as an int, the index expected for a stranger.
      EXPECT_EQ(parent->GetChildActionIndexOf(node), static_cast<int>(std::string(c.Order).find(name))) << name;
    }
  }
}

// Both D, one level down, and 2 carry the ID, which compares without regard to case. 2 must win
// although a depth-first search would meet D first.
TEST(ActionTree, OriginalIdSearchChecksEveryDirectChildFirst)
{
  const auto root = Node("R");
  const auto first = Node("1", root);
  const auto deep = Node("D", first);
  const auto second = Node("2", root);
  deep->SetOriginalActionID("{TWIN}");
  second->SetOriginalActionID("{twin}");
  EXPECT_EQ(root->GetActionByOriginalID("{Twin}"), second);
  // The object ID of D does not match, because D now has a different original ID.
  EXPECT_EQ(root->GetActionByOriginalID(deep->GetObjectID()), nullptr);
  second->SetOriginalActionID("{other}");
  EXPECT_EQ(root->GetActionByOriginalID("{TWIN}"), deep);
}

TEST(ActionTree, WalkSkipsCommentsAndDisabledSubtrees)
{
  const auto root = Node("R");
  const auto a = Node("A", root);
  Node("a", a);
  const auto disabled = Node("D", a);
  Node("d", disabled);
  // Disabling D also takes its child d out of the walk.
  disabled->SetEnabled(false);
  auto comment = std::make_shared<TCommentAction>();
  comment->SetParent(root);
  const auto c = Node("C", root);
  Node("c", c);
  const auto finished = Node("F", root);
  finished->SetActionStatus(TZBActionStatus::bsError);
  Node("E", root);

  // F runs (a runnable child) but, no longer ready, hands the walk on at once.
  EXPECT_EQ(Walk(root), "AaCcFE");
  // A disabled action can still be asked. It does not enter d, finds no sibling in A, and goes on
  // past the comment to C.
  EXPECT_EQ(disabled->GetNextAction(disabled), c);
}

TEST(ActionTree, AnActionWithNoRunnableChildDelegatesToItsParent)
{
  const auto root = Node("R");
  const auto group = Node("G", root);
  Node("x", group)->SetEnabled(false);
  std::make_shared<TCommentAction>()->SetParent(group);
  const auto next = Node("N", root);
  EXPECT_EQ(group->GetFirstExcutableChildAction(), nullptr);
  // G has children, but one is disabled and the other a comment, so the parent answers with G's
  // next sibling.
  EXPECT_EQ(group->GetNextAction(group), next);
  EXPECT_EQ(Walk(root), "GN");
}

TEST(ActionTree, ActionsSteerTheWalkThroughTheirNextActionSource)
{
  const auto root = Node("R");
  const auto loop = Node("L", root);
  Node("l", loop);
  // A single answer: after the first pass the walk returns to L, after the second the list is
  // empty and it moves on.
  loop->Answers[TZBNextActionSourceState::nsAfterChildren] = {TZBNextAction::naSelf};
  const auto skipper = Node("S", root);
  Node("s", skipper);
  skipper->Answers[TZBNextActionSourceState::nsBeforeChildren] = {TZBNextAction::naDelegateToParent};
  const auto outer = Node("O", root);
  const auto ifBlock = Node("I", outer);
  Node("i", ifBlock);
  ifBlock->Answers[TZBNextActionSourceState::nsBeforeChildren] = {TZBNextAction::naParentNextSibling};
  Node("o", outer);
  Node("T", root);
  const auto exit = Node("X", root);
  // naNone ends the whole walk, not just this branch, so Z is not reached.
  exit->Answers[TZBNextActionSourceState::nsBeforeChildren] = {TZBNextAction::naNone};
  Node("Z", root);

  // L runs its child twice, S skips its child, I skips to O's next sibling T.
  EXPECT_EQ(Walk(root), "LlLlSOITX");
}

TEST(ActionTree, TheGivenContextIsInstalledForTheWalkAndRestored)
{
  const auto root = Node("R");
  const auto a = Node("A", root);
  const auto own = std::make_shared<TFakeActionContext>();
  const auto runner = std::make_shared<TFakeActionContext>();
  a->StartAction(own);
  // A is the last action, so the answer is null; what matters is which context it saw while it was
  // asked.
  EXPECT_EQ(a->GetNextAction(runner, a), nullptr);
  EXPECT_EQ(a->SeenContext, runner);
  EXPECT_EQ(a->GetActionContext(), own);
}

TEST(ActionTree, AsyncGroupsRefuseBannedSubtrees)
{
  const auto root = Node("R");
  const auto group = Node("G", root);
  // The type of the group alone puts everything inside it under async.
  group->Type = TZBActionType::atAsyncAction;
  const auto inside = Node("I", group);
  const auto candidate = Node("C", root);
  const auto banned = Node("B", candidate);
  banned->AllowedUnderAsync = false;

  EXPECT_TRUE(inside->IsUnderAsync());
  EXPECT_FALSE(candidate->IsUnderAsync());
  EXPECT_TRUE(candidate->IsActionOrKidsBannedUnderAsync());
  // C may run there itself, but it would carry B along. A target inside the group and the group
  // itself are both refused.
  EXPECT_FALSE(candidate->CanMoveTo(inside));
  EXPECT_FALSE(candidate->CanMoveTo(group));
  EXPECT_TRUE(candidate->CanMoveTo(root));
  // Moving out is allowed: the ban on B concerns B's own place, not what is put beside it.
  EXPECT_TRUE(inside->CanMoveTo(candidate));
}

TEST(ActionTree, EffectiveLockIdFallsBackToTheObjectId)
{
  const auto node = Node("N");
  EXPECT_EQ(node->GetEffectiveLockID(), node->GetObjectID());
  node->LockID = "shared-folder";
  EXPECT_EQ(node->GetEffectiveLockID(), "shared-folder");
}

} // namespace
