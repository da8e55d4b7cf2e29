#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A generic tree: each node owns its children and knows its parent weakly,
// so the root keeps the whole tree alive.
namespace Kavlo {

enum class TVisitorDirection : std::uint8_t { VisitChildren, VisitParents };
enum class TRecursionMethod : std::uint8_t { HeadRecursion, TailRecursion };
enum class TFlatternOption : std::uint8_t { Unique = 1, ExcludeRoot = 2 };
// A set of TFlatternOption bits.
using TFlatternOptions = std::uint8_t;

constexpr TFlatternOptions operator|(TFlatternOption a, TFlatternOption b)
{
  return static_cast<TFlatternOptions>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

constexpr bool Has(TFlatternOptions options, TFlatternOption option)
{
  return (options & static_cast<std::uint8_t>(option)) != 0;
}

// A value met twice on a walk of a tree.
class ETreeNodeAlreadyExists : public Exception
{
public:
  using Exception::Exception;
};

// The texts of the visitor walks that a visit may not cut short.
[[noreturn]] KAVLO_API void RaiseCannotStopChildren(TVisitorDirection direction);

template <class T>
class ITreeNode;

// Visits the nodes of a tree walk. BeginVisit and EndVisit bracket the walk
// on the node where it starts.
template <class T>
class ITreeVisitor
{
public:
  using TNode = std::shared_ptr<ITreeNode<T>>;
  virtual ~ITreeVisitor() = default;

  // False ends the walk of the node with false.
  virtual bool CanContinue() = 0;
  virtual bool CanVisit(const TNode& node) = 0;
  // Its answer becomes the node's result.
  virtual bool VisitComplete(const TNode& node) = 0;
  // AVisitChildren comes in true.
  virtual bool Visit(const TNode& node, bool& AVisitChildren) = 0;
  virtual void BeginVisit(const TNode& node) = 0;
  virtual void EndVisit(const TNode& node) = 0;
};

// One node of a tree holding a value of type T.
template <class T>
class ITreeNode : public virtual IInterface
{
public:
  using TNode = std::shared_ptr<ITreeNode<T>>;
  using TChildren = std::vector<TNode>;
  using TEqualityComparer = std::function<bool(const T& left, const T& right)>;
  // Negative, zero or positive as left sorts before, with or after right.
  using TComparer = std::function<int(const T& left, const T& right)>;
  using TVisitorProc = std::function<bool(const TNode& node)>;

  virtual bool AcceptChildrenHeadRecursion(ITreeVisitor<T>& visitor) = 0;
  virtual bool AcceptChildrenTailRecursion(ITreeVisitor<T>& visitor) = 0;
  virtual bool AcceptParentsHeadRecursion(ITreeVisitor<T>& visitor) = 0;
  virtual bool AcceptParentsTailRecursion(ITreeVisitor<T>& visitor) = 0;
  // The parent while it is alive.
  virtual TNode GetParent() = 0;
  virtual void SetParent(const TNode& node) = 0;
  virtual const TChildren& GetChildren() = 0;
  virtual T GetData() = 0;
  virtual void SetData(const T& value) = 0;
  virtual TNode AddChild() = 0;
  virtual void AddChild(const TNode& AChild) = 0;
  virtual TNode AddChild(const T& AChild) = 0;
  // Raises ETreeNodeAlreadyExists when the walk from this node (ANode takes
  // no part) meets a value twice.
  virtual void CheckForDuplicates(const TNode& ANode, const TEqualityComparer& AComparer,
                                  TVisitorDirection ADirection) = 0;
  virtual bool HasChildren() = 0;
  virtual bool Accept(ITreeVisitor<T>& ATreeVisitor, TRecursionMethod ARecursionMethod,
                      TVisitorDirection ADirection) = 0;
  virtual bool Accept(const TVisitorProc& AVisitorProc, TRecursionMethod ARecursionMethod,
                      TVisitorDirection ADirection) = 0;
  virtual void SortChildren(const TComparer& AComparer) = 0;
  // The values of the subtree in post-order. Unique takes a value object
  // once (by identity); ExcludeRoot drops the node without a parent.
  virtual std::vector<T> Flattern(TFlatternOptions AOptions) = 0;
  // A repeat stands for a value whose subtree an earlier node of the tree
  // holds, and has no children of its own: a tree of a graph stays as
  // large as the graph. False for a new node.
  virtual bool GetIsRepeat() = 0;
  virtual void SetIsRepeat(bool value) = 0;
};

// The tree node. Names a duplicate by the text that Describe gives a value.
template <class T>
class TTreeNode : public TWeakReferencedObject, public virtual ITreeNode<T>
{
public:
  using typename ITreeNode<T>::TNode;
  using typename ITreeNode<T>::TChildren;
  using typename ITreeNode<T>::TEqualityComparer;
  using typename ITreeNode<T>::TComparer;
  using typename ITreeNode<T>::TVisitorProc;
  using TDescribe = std::function<std::string(const T& value)>;

  ~TTreeNode() override
  {
    // A deep tree is freed in a loop, not one call deeper per level; a
    // subtree someone else still holds keeps its children.
    std::vector<TNode> pending = std::move(FChildren);
    while (!pending.empty()) {
      TNode node = std::move(pending.back());
      pending.pop_back();
      if (node.use_count() != 1)
        continue;
      if (auto* tree = dynamic_cast<TTreeNode<T>*>(node.get())) {
        for (TNode& child : tree->FChildren)
          pending.push_back(std::move(child));
        tree->FChildren.clear();
      }
    }
  }

  static TNode Create(TDescribe describe = nullptr)
  {
    auto node = std::make_shared<TTreeNode<T>>();
    node->FDescribe = std::move(describe);
    return node;
  }

  bool AcceptChildrenHeadRecursion(ITreeVisitor<T>& visitor) override
  {
    return Walk(visitor, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren);
  }
  bool AcceptChildrenTailRecursion(ITreeVisitor<T>& visitor) override
  {
    return Walk(visitor, TRecursionMethod::TailRecursion, TVisitorDirection::VisitChildren);
  }
  bool AcceptParentsHeadRecursion(ITreeVisitor<T>& visitor) override
  {
    return Walk(visitor, TRecursionMethod::HeadRecursion, TVisitorDirection::VisitParents);
  }
  bool AcceptParentsTailRecursion(ITreeVisitor<T>& visitor) override
  {
    return Walk(visitor, TRecursionMethod::TailRecursion, TVisitorDirection::VisitParents);
  }

  TNode GetParent() override { return FParent.lock(); }
  void SetParent(const TNode& node) override
  {
    if (!node)
      RaiseWeakReferenceNil("ITreeNode");
    FParent = node;
  }
  const TChildren& GetChildren() override { return FChildren; }
  T GetData() override { return FData; }
  void SetData(const T& value) override { FData = value; }

  TNode AddChild() override
  {
    TNode child = Create(FDescribe);
    AddChild(child);
    return child;
  }
  void AddChild(const TNode& AChild) override
  {
    AChild->SetParent(Self());
    FChildren.push_back(AChild);
  }
  TNode AddChild(const T& AChild) override
  {
    TNode child = AddChild();
    child->SetData(AChild);
    return child;
  }

  void CheckForDuplicates(const TNode& /*ANode*/, const TEqualityComparer& AComparer,
                          TVisitorDirection ADirection) override
  {
    std::vector<T> seen;
    Accept(
      [&](const TNode& node) {
        const T value = node->GetData();
        for (const T& other : seen)
          if (AComparer(other, value))
            // The value met again, and the one that leads back to it.
            throw ETreeNodeAlreadyExists("Item [" + Describe(value) + "] and [" + Describe(seen.back()) +
                                         "] reference each other.");
        seen.push_back(value);
        return true;
      },
      TRecursionMethod::HeadRecursion, ADirection);
  }

  bool HasChildren() override { return !FChildren.empty(); }

  bool Accept(ITreeVisitor<T>& ATreeVisitor, TRecursionMethod ARecursionMethod, TVisitorDirection ADirection) override
  {
    const TNode self = Self();
    ATreeVisitor.BeginVisit(self);
    struct TEnd
    {
      ITreeVisitor<T>& Visitor;
      const TNode& Node;
      ~TEnd() { Visitor.EndVisit(Node); }
    } end{ATreeVisitor, self};
    return Walk(ATreeVisitor, ARecursionMethod, ADirection);
  }

  bool Accept(const TVisitorProc& AVisitorProc, TRecursionMethod ARecursionMethod,
              TVisitorDirection ADirection) override
  {
    const TNode self = Self();
    const bool head = ARecursionMethod == TRecursionMethod::HeadRecursion;
    if (head && !AVisitorProc(self))
      return false;
    if (ADirection == TVisitorDirection::VisitParents) {
      if (const TNode parent = GetParent(); parent && !parent->Accept(AVisitorProc, ARecursionMethod, ADirection))
        return false;
    } else {
      for (const TNode& child : FChildren)
        if (!child->Accept(AVisitorProc, ARecursionMethod, ADirection))
          return false;
    }
    return head || AVisitorProc(self);
  }

  void SortChildren(const TComparer& AComparer) override
  {
    std::stable_sort(FChildren.begin(), FChildren.end(), [&](const TNode& left, const TNode& right) {
      return AComparer(left->GetData(), right->GetData()) < 0;
    });
  }

  std::vector<T> Flattern(TFlatternOptions AOptions) override
  {
    std::vector<T> result;
    std::vector<T> taken;
    const bool unique = Has(AOptions, TFlatternOption::Unique);
    const bool excludeRoot = Has(AOptions, TFlatternOption::ExcludeRoot);
    Accept(
      [&](const TNode& node) {
        const T value = node->GetData();
        if (unique && std::find(taken.begin(), taken.end(), value) != taken.end())
          return true;
        if (excludeRoot && !node->GetParent())
          return true;
        result.push_back(value);
        if (unique)
          taken.push_back(value);
        return true;
      },
      TRecursionMethod::TailRecursion, TVisitorDirection::VisitChildren);
    return result;
  }

  bool GetIsRepeat() override { return FIsRepeat; }
  void SetIsRepeat(bool value) override { FIsRepeat = value; }

private:
  TNode Self() { return this->template AsInterface<ITreeNode<T>>(); }

  std::string Describe(const T& value) const { return FDescribe ? FDescribe(value) : std::string(); }

  // The visitor walk of one node in one of the four modes.
  bool Walk(ITreeVisitor<T>& visitor, TRecursionMethod method, TVisitorDirection direction)
  {
    const TNode self = Self();
    if (!visitor.CanContinue() || !visitor.CanVisit(self))
      return false;
    const bool head = method == TRecursionMethod::HeadRecursion;
    bool visitChildren = true;
    if (head && !visitor.Visit(self, visitChildren))
      return false;
    if (direction == TVisitorDirection::VisitParents) {
      const TNode parent = GetParent();
      if (parent && !WalkOther(parent, visitor, method, direction))
        return false;
    } else if (!head || visitChildren) {
      for (const TNode& child : FChildren)
        if (!WalkOther(child, visitor, method, direction))
          return false;
    }
    if (!head && !visitor.Visit(self, visitChildren))
      return false;
    if (!visitChildren && (direction == TVisitorDirection::VisitParents || !head))
      RaiseCannotStopChildren(direction);
    return visitor.VisitComplete(self);
  }

  static bool WalkOther(const TNode& node, ITreeVisitor<T>& visitor, TRecursionMethod method,
                        TVisitorDirection direction)
  {
    if (method == TRecursionMethod::HeadRecursion)
      return direction == TVisitorDirection::VisitParents ? node->AcceptParentsHeadRecursion(visitor)
                                                          : node->AcceptChildrenHeadRecursion(visitor);
    return direction == TVisitorDirection::VisitParents ? node->AcceptParentsTailRecursion(visitor)
                                                        : node->AcceptChildrenTailRecursion(visitor);
  }

  std::weak_ptr<ITreeNode<T>> FParent;
  TChildren FChildren;
  T FData{};
  TDescribe FDescribe;
  bool FIsRepeat = false;
};

} // namespace Kavlo
