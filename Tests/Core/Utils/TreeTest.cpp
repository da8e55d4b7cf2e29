#include "Core/Utils/Kavlo.Core.Utils.Tree.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

using namespace Kavlo;

namespace {

using TTextNode = ITreeNode<std::string>;
using TTextNodePtr = std::shared_ptr<TTextNode>;

// R with children A (children C and D) and B.
struct TSampleTree
{
  TTextNodePtr Root = TTreeNode<std::string>::Create([](const std::string& value) { return value; });
  TTextNodePtr A;
  TTextNodePtr B;
  TTextNodePtr C;
  TTextNodePtr D;

  TSampleTree()
  {
    Root->SetData("R");
    A = Root->AddChild(std::string("A"));
    B = Root->AddChild(std::string("B"));
    C = A->AddChild(std::string("C"));
    D = A->AddChild(std::string("D"));
  }
};

// Writes down every call a walk makes; Visit answers false at the node
// named StopAt and leaves AVisitChildren false at the one named Prune.
class TRecordingVisitor : public ITreeVisitor<std::string>
{
public:
  bool CanContinue() override
  {
    Calls += "?";
    return true;
  }
  bool CanVisit(const TNode& node) override
  {
    Calls += "c" + node->GetData();
    return true;
  }
  bool VisitComplete(const TNode& node) override
  {
    Calls += "." + node->GetData() + " ";
    return true;
  }
  bool Visit(const TNode& node, bool& AVisitChildren) override
  {
    Calls += "v" + node->GetData();
    AVisitChildren = node->GetData() != Prune;
    return node->GetData() != StopAt;
  }
  void BeginVisit(const TNode& node) override { Calls += "<" + node->GetData() + " "; }
  void EndVisit(const TNode& node) override { Calls += ">" + node->GetData(); }

  std::string Calls;
  std::string StopAt;
  std::string Prune;
};

// The four function walks, and a walk that a false answer ends.
TEST(Tree, FunctionWalksVisitInTheirOrderAndStopAtAFalseAnswer)
{
  TSampleTree tree;
  const struct
  {
    TTextNodePtr Start;
    TRecursionMethod Method;
    TVisitorDirection Direction;
    const char* StopAt;
    const char* Visited;
    bool Result;
  } cases[] = {
    {tree.Root, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren, "", "RACDB", true},
    {tree.Root, TRecursionMethod::TailRecursion, TVisitorDirection::VisitChildren, "", "CDABR", true},
    {tree.D, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitParents, "", "DAR", true},
    {tree.D, TRecursionMethod::TailRecursion, TVisitorDirection::VisitParents, "", "RAD", true},
    // The first false ends the walk: later siblings are not walked.
    {tree.Root, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren, "C", "RAC", false},
    {tree.Root, TRecursionMethod::TailRecursion, TVisitorDirection::VisitChildren, "D", "CD", false},
    {tree.D, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitParents, "A", "DA", false},
  };
  for (const auto& c : cases) {
    std::string visited;
    const bool result = c.Start->Accept(
      [&](const TTextNodePtr& node) {
        visited += node->GetData();
        return node->GetData() != c.StopAt;
      },
      c.Method, c.Direction);
    EXPECT_EQ(visited, c.Visited) << c.Visited;
    EXPECT_EQ(result, c.Result) << c.Visited;
  }
}

// The visitor walks: the calls at each node in each mode, a visit that
// prunes the children of a head walk, and the two walks that may not be
// pruned, which raise and still end the visit.
TEST(Tree, VisitorWalksCallTheVisitorInOrderAndRefuseAPruneTheyCannotHonour)
{
  TSampleTree tree;
  const std::string parents = "Can not stop children call when recursing parents!";
  const std::string tail = "Can not stop children call when using tail recursion!";
  const struct
  {
    TTextNodePtr Start;
    TRecursionMethod Method;
    TVisitorDirection Direction;
    const char* Prune;
    const char* StopAt;
    std::string Calls;
    std::string Raised;
  } cases[] = {
    {tree.A, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren, "", "", "<A ?cAvA?cCvC.C ?cDvD.D .A >A",
     ""},
    {tree.A, TRecursionMethod::TailRecursion, TVisitorDirection::VisitChildren, "", "", "<A ?cA?cCvC.C ?cDvD.D vA.A >A",
     ""},
    {tree.C, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitParents, "", "", "<C ?cCvC?cAvA?cRvR.R .A .C >C",
     ""},
    {tree.C, TRecursionMethod::TailRecursion, TVisitorDirection::VisitParents, "", "", "<C ?cC?cA?cRvR.R vA.A vC.C >C",
     ""},
    {tree.Root, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren, "A", "",
     "<R ?cRvR?cAvA.A ?cBvB.B .R >R", ""},
    {tree.Root, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren, "", "C", "<R ?cRvR?cAvA?cCvC>R", ""},
    {tree.A, TRecursionMethod::TailRecursion, TVisitorDirection::VisitChildren, "A", "", "<A ?cA?cCvC.C ?cDvD.D vA>A",
     tail},
    {tree.C, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitParents, "A", "", "<C ?cCvC?cAvA?cRvR.R >C",
     parents},
    {tree.C, TRecursionMethod::TailRecursion, TVisitorDirection::VisitParents, "C", "", "<C ?cC?cA?cRvR.R vA.A vC>C",
     parents},
  };
  for (const auto& c : cases) {
    TRecordingVisitor visitor;
    visitor.Prune = c.Prune;
    visitor.StopAt = c.StopAt;
    std::string raised;
    bool result = false;
    try {
      result = c.Start->Accept(visitor, c.Method, c.Direction);
    } catch (const Exception& error) {
      raised = error.Message();
    }
    EXPECT_EQ(visitor.Calls, c.Calls);
    EXPECT_EQ(raised, c.Raised) << c.Calls;
    EXPECT_EQ(result, c.Raised.empty() && std::string(c.StopAt).empty()) << c.Calls;
  }
}

// Post-order, the root dropped on request, and a value object met twice
// taken once (by identity: an equal value of another object stays).
TEST(Tree, FlatteningGivesPostOrderFilteredByItsOptions)
{
  using TValue = std::shared_ptr<const std::string>;
  const auto value = [](const char* text) { return std::make_shared<const std::string>(text); };
  const TValue shared = value("S");
  const auto root = TTreeNode<TValue>::Create();
  root->SetData(value("R"));
  const auto a = root->AddChild(value("A"));
  a->AddChild(shared);
  a->AddChild(value("S"));
  root->AddChild(shared);
  const struct
  {
    TFlatternOptions Options;
    const char* Values;
  } cases[] = {
    {0, "SSASR"},
    {static_cast<TFlatternOptions>(TFlatternOption::Unique), "SSAR"},
    {static_cast<TFlatternOptions>(TFlatternOption::ExcludeRoot), "SSAS"},
    {TFlatternOption::Unique | TFlatternOption::ExcludeRoot, "SSA"},
  };
  for (const auto& c : cases) {
    std::string values;
    for (const TValue& each : root->Flattern(c.Options))
      values += *each;
    EXPECT_EQ(values, c.Values) << int(c.Options);
  }
  // Flattening a subtree takes its top as the node without a parent only
  // when it has none.
  EXPECT_EQ(a->Flattern(TFlatternOption::Unique | TFlatternOption::ExcludeRoot).size(), 3u);
}

// The check walks from the node it is called on (the node given takes no
// part) and names the value met again and the one before it on the walk.
TEST(Tree, CheckForDuplicatesFindsAValueMetTwiceOnItsWalk)
{
  TSampleTree tree;
  const auto sameLetter = [](const std::string& left, const std::string& right) {
    return std::tolower(left[0]) == std::tolower(right[0]);
  };
  const TTextNodePtr again = tree.C->AddChild(std::string("a"));
  const struct
  {
    TTextNodePtr Node;
    TVisitorDirection Direction;
    std::string Raised;
  } cases[] = {
    // From C up through A to R: nothing twice.
    {tree.C, TVisitorDirection::VisitParents, ""},
    // From the new node up: "a" is "A" again.
    {again, TVisitorDirection::VisitParents, "Item [A] and [C] reference each other."},
    // Down from A: C, D and "a" below it.
    {tree.A, TVisitorDirection::VisitChildren, "Item [a] and [C] reference each other."},
    {tree.B, TVisitorDirection::VisitChildren, ""},
  };
  for (const auto& c : cases) {
    std::string raised;
    try {
      c.Node->CheckForDuplicates(tree.Root, sameLetter, c.Direction);
    } catch (const ETreeNodeAlreadyExists& error) {
      raised = error.Message();
    }
    EXPECT_EQ(raised, c.Raised) << c.Node->GetData();
  }
  // Two siblings with one value are no repetition on a path to the root.
  tree.Root->AddChild(std::string("b"));
  EXPECT_NO_THROW(tree.B->CheckForDuplicates(nullptr, sameLetter, TVisitorDirection::VisitParents));
}

// Parents are weak, children are kept; a child's parent cannot be nullptr;
// sorting orders the children by their values.
TEST(Tree, NodesKeepTheirChildrenAndKnowTheirParentWeakly)
{
  TTextNodePtr orphan;
  {
    TSampleTree tree;
    EXPECT_EQ(tree.D->GetParent(), tree.A);
    EXPECT_TRUE(tree.A->HasChildren());
    EXPECT_FALSE(tree.B->HasChildren());
    EXPECT_FALSE(tree.B->GetIsRepeat());
    tree.B->SetIsRepeat(true);
    EXPECT_TRUE(tree.B->GetIsRepeat());
    EXPECT_THROW(tree.B->SetParent(nullptr), Exception);
    tree.A->SortChildren([](const std::string& left, const std::string& right) { return right.compare(left); });
    EXPECT_EQ(tree.A->GetChildren().front(), tree.D);
    orphan = tree.A;
  }
  // The subtree held outside outlives the tree with its children.
  EXPECT_EQ(orphan->GetParent(), nullptr);
  ASSERT_EQ(orphan->GetChildren().size(), 2u);
  EXPECT_EQ(orphan->GetChildren().back()->GetData(), "C");

  // A tree deeper than recursion could free goes in a loop.
  TTextNodePtr top = TTreeNode<std::string>::Create();
  TTextNodePtr at = top;
  for (int level = 0; level < 200000; ++level)
    at = at->AddChild();
  at.reset();
  top.reset();
}

} // namespace
