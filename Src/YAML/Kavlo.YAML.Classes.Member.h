#pragma once

#include "YAML/Kavlo.YAML.h"

#include <atomic>
#include <concepts>
#include <memory>
#include <new>
#include <string>
#include <string_view>

// One member of a collection: a node, or an untagged scalar held as its type
// and text until someone asks for its node. A read document keeps most of its
// scalars this way, without a node and a reference count for each.
// The node is made once, under a lock all members share, so that readers on
// several threads may ask for the nodes of one document at the same time; a
// member that holds a node is read without it. Lock order: no other lock is
// taken while the member lock is held.
namespace Kavlo::YAML {

class TYAMLValue;

class TYAMLMember
{
public:
  // An empty node reference.
  TYAMLMember() noexcept : FNode() {}
  // A node of any node class.
  template <class TNode>
  requires std::convertible_to<std::shared_ptr<TNode>, IYAMLValuePtr> TYAMLMember(std::shared_ptr<TNode> node)
  noexcept : FNode(std::move(node)) {}
  TYAMLMember(TYAMLValueType valueType, std::string&& text) noexcept
    : FText(std::move(text)), FValueType(valueType), FHoldsNode(false)
  {}
  TYAMLMember(TYAMLValueType valueType, std::string_view text) : FText(text), FValueType(valueType), FHoldsNode(false)
  {}
  TYAMLMember(TYAMLMember&& other) noexcept { TakeFrom(other); }
  TYAMLMember& operator=(TYAMLMember&& other) noexcept
  {
    if (this != &other) {
      Destroy();
      TakeFrom(other);
    }
    return *this;
  }
  ~TYAMLMember() { Destroy(); }

  // The node, made on first call for a scalar held as text, with owner (the
  // collection holding this member) as its parent.
  const IYAMLValuePtr& Node(TYAMLValue* owner) const;
  // The type and text of a scalar held as text, copied into text (another
  // thread may be making its node); false, leaving both alone, for a member
  // that holds a node. Writers read a document this way without making nodes.
  bool CopyText(TYAMLValueType& valueType, std::string& text) const;
  // The node held, or null for a scalar held as text; for the collection
  // that lets go of it or puts another in its place.
  IYAMLValuePtr* HeldNode() noexcept { return FHoldsNode.load(std::memory_order_acquire) ? &FNode : nullptr; }
  const IYAMLValuePtr* HeldNode() const noexcept
  {
    return FHoldsNode.load(std::memory_order_acquire) ? &FNode : nullptr;
  }

private:
  // Moves other's content into this member's empty room.
  void TakeFrom(TYAMLMember& other) noexcept
  {
    const bool holdsNode = other.FHoldsNode.load(std::memory_order_relaxed);
    if (holdsNode)
      new (&FNode) IYAMLValuePtr(std::move(other.FNode));
    else
      new (&FText) std::string(std::move(other.FText));
    FValueType = other.FValueType;
    FHoldsNode.store(holdsNode, std::memory_order_relaxed);
  }
  void Destroy() noexcept
  {
    if (FHoldsNode.load(std::memory_order_relaxed))
      FNode.~IYAMLValuePtr();
    else
      FText.~basic_string();
  }

  union
  {
    mutable IYAMLValuePtr FNode;
    mutable std::string FText;
  };
  TYAMLValueType FValueType = TYAMLValueType::vtNull;
  mutable std::atomic<bool> FHoldsNode{true};
};

} // namespace Kavlo::YAML
