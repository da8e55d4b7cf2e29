/*
 * Turns a collection member held as text into a node on first demand, or copies the text out for a
 * reader that wants no node. Both paths test the flag without the lock, then again under it.
 */
#include "YAML/Kavlo.YAML.Classes.Member.h"

#include "YAML/Kavlo.YAML.Classes.Value.h"
#include "YAML/Kavlo.YAML.NodeArena.h"

#include <mutex>

namespace Kavlo::YAML {

namespace {

std::mutex& MemberLock()
{
  static std::mutex lock;
  return lock;
}

} // namespace

const IYAMLValuePtr& TYAMLMember::Node(TYAMLValue* owner) const
{
  if (FHoldsNode.load(std::memory_order_acquire))
    return FNode;
  const std::lock_guard lock(MemberLock());
  // Another thread may have made the node during the wait, leaving no text to read.
  if (!FHoldsNode.load(std::memory_order_relaxed)) {
    // While a document is read, its nodes come from the reader's store.
    IYAMLValuePtr node = TYAMLNodeArena::AnyCurrent()
      ? MakeArenaNode<TYAMLValue>(owner, FValueType, std::move(FText), std::string_view())
      : std::make_shared<TYAMLValue>(owner, FValueType, std::move(FText), std::string_view());
    // The text goes only once the node exists, so a failed allocation leaves a text member.
    FText.~basic_string();
    new (&FNode) IYAMLValuePtr(std::move(node));
    FHoldsNode.store(true, std::memory_order_release);
  }
  return FNode;
}

bool TYAMLMember::CopyText(TYAMLValueType& valueType, std::string& text) const
{
  if (FHoldsNode.load(std::memory_order_acquire))
    return false;
  const std::lock_guard lock(MemberLock());
  if (FHoldsNode.load(std::memory_order_relaxed))
    return false;
  valueType = FValueType;
  text.assign(FText);
  return true;
}

} // namespace Kavlo::YAML
