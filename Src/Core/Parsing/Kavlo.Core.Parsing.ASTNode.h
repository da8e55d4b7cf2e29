#pragma once

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Interfaces.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextPosition.h"
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextRange.h"

#include <typeinfo>

namespace Kavlo {

template <class N>
class TASTNodeBase;

// The children of a node. It refers back to the node that owns it without
// keeping it alive, and tells that node of every child added.
template <class N>
class TASTNodeList final : public IASTNodeList<N>
{
public:
  explicit TASTNodeList(const IASTNodePtr<N>& parentNode) : TASTNodeList(parentNode, OwnerOf(parentNode)) {}
  // The list of owner's children, owner being parentNode.
  TASTNodeList(const IASTNodePtr<N>& parentNode, TASTNodeBase<N>* owner) : FParentNode(parentNode), FOwner(owner) {}

  int GetCount() override { return static_cast<int>(FItems.size()); }

  IASTNodePtr<N> GetItem(int index) override
  {
    return index >= 0 && index < GetCount() ? FItems[static_cast<std::size_t>(index)] : nullptr;
  }

  const std::vector<IASTNodePtr<N>>& GetItems() override { return FItems; }

  int Add(const IASTNodePtr<N>& node) override
  {
    if (FItems.empty())
      FItems.reserve(InitialCapacity);
    FItems.push_back(node);
    if (FOwner && !FParentNode.expired())
      FOwner->ChildAdded(node);
    return GetCount() - 1;
  }

  IASTNodePtr<N> GetParentNode() override { return FParentNode.lock(); }

  void SetParentNode(const IASTNodePtr<N>& value) override
  {
    FParentNode = value;
    FOwner = OwnerOf(value);
  }

private:
  static TASTNodeBase<N>* OwnerOf(const IASTNodePtr<N>& node) { return dynamic_cast<TASTNodeBase<N>*>(node.get()); }

  // Most nodes have a few children: room for them at the first one saves
  // growing the list child by child.
  static constexpr std::size_t InitialCapacity = 4;

  std::weak_ptr<IASTNode<N>> FParentNode;
  // The parent as the node base it is told through; valid while FParentNode lives.
  TASTNodeBase<N>* FOwner;
  std::vector<IASTNodePtr<N>> FItems;
};

// Base of a language's syntax-tree nodes over the node types N. A node owns
// its children; its parent reference is weak and is set only by the
// language (SetParentNode). Nodes live in std::shared_ptr.
template <class N>
class TASTNodeBase : public TWeakReferencedObject, public virtual IASTNode<N>
{
public:
  // From an empty position to an empty position, without children or parent.
  TASTNodeBase() : FTextPositionRange(std::make_shared<TTextPositionRange>()) {}

  N GetNodeType() override = 0;
  IASTNodePtr<N> GetParentNode() override { return FParentNode.lock(); }
  void SetParentNode(const IASTNodePtr<N>& node) { FParentNode = node; }
  int GetChildNodeCount() override { return FChildNodes ? FChildNodes->GetCount() : 0; }

  // Made on first use.
  IASTNodeListPtr<N> GetChildNodes() override
  {
    if (!FChildNodes)
      FChildNodes = std::make_shared<TASTNodeList<N>>(IASTNodePtr<N>(weak_from_this().lock(), this), this);
    return FChildNodes;
  }

  std::string GetDisplayText() override { return {}; }
  // The node's class name.
  std::string ToString() override { return Platform::TypeShortName(typeid(*this)); }
  bool GetIsRoot() override { return false; }
  int GetLength() override { return FTextPositionRange->GetLength(); }
  int GetStartOffset() { return FTextPositionRange->GetStartPosition()->GetOffset(); }

  // From the start position's offset to the end position's offset.
  ITextRangePtr GetTextRange() override { return std::make_shared<TTextRange>(OffsetRange()); }
  ITextPositionRangePtr GetTextPositionRange() override { return FTextPositionRange; }
  ITextPositionPtr GetStartTextPosition() override { return FTextPositionRange->GetStartPosition()->Clone(); }
  void SetStartTextPosition(const ITextPositionPtr& position) override
  {
    FTextPositionRange->SetStartPosition(position);
  }
  ITextPositionPtr GetEndTextPosition() override { return FTextPositionRange->GetEndPosition()->Clone(); }
  void SetEndTextPosition(const ITextPositionPtr& position) override { FTextPositionRange->SetEndPosition(position); }

  bool Contains(int offset) override { return OffsetRange().Contains(offset); }
  bool IntersectsWith(int offset) override { return OffsetRange().IntersectsWith(offset); }
  bool IsType(N nodeType) override { return GetNodeType() == nodeType; }

  // The nearest ancestor of the type.
  IASTNodePtr<N> FindAncestor(N nodeType) override
  {
    const IASTNodePtr<N> parent = GetParentNode();
    if (!parent || parent->IsType(nodeType))
      return parent;
    return parent->FindAncestor(nodeType);
  }

  // The deepest node of the type on the path of children containing offset.
  IASTNodePtr<N> FindDescendant(int offset, N nodeType) override
  {
    const IASTNodePtr<N> child = FindNode(offset);
    if (!child)
      return nullptr;
    if (IASTNodePtr<N> descendant = child->FindDescendant(offset, nodeType))
      return descendant;
    return child->IsType(nodeType) ? child : nullptr;
  }

  // The first child containing offset.
  IASTNodePtr<N> FindNode(int offset) override
  {
    if (FChildNodes)
      for (const IASTNodePtr<N>& child : FChildNodes->GetItems())
        if (child->Contains(offset))
          return child;
    return nullptr;
  }

  // The deepest node on the path of children containing offset.
  IASTNodePtr<N> FindNodeRecursive(int offset) override
  {
    const IASTNodePtr<N> child = FindNode(offset);
    if (!child)
      return nullptr;
    IASTNodePtr<N> deeper = child->FindNodeRecursive(offset);
    return deeper ? deeper : child;
  }

protected:
  // Called by the child list after node was appended.
  virtual void ChildAdded(const IASTNodePtr<N>& node) { (void)node; }

private:
  friend class TASTNodeList<N>;

  TTextRange OffsetRange()
  {
    return TTextRange(FTextPositionRange->GetStartPosition()->GetOffset(),
                      FTextPositionRange->GetEndPosition()->GetOffset());
  }

  std::weak_ptr<IASTNode<N>> FParentNode;
  IASTNodeListPtr<N> FChildNodes;
  ITextPositionRangePtr FTextPositionRange;
};

} // namespace Kavlo
