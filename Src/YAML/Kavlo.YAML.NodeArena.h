#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// Where the nodes of one parse live: each node and its reference count are
// cut from large blocks instead of coming from the heap one by one, and the
// blocks go back to the heap together once the parser and every node made
// from them are gone. A node that is freed early gives its room back only
// then, so the store suits documents that are read and dropped as a whole.
// Only the parsing thread allocates; nodes may be released on any thread.
namespace Kavlo::YAML {

class TYAMLNodeArena
{
public:
  static constexpr std::size_t BlockSize = 64 * 1024;

  TYAMLNodeArena(const TYAMLNodeArena&) = delete;
  TYAMLNodeArena& operator=(const TYAMLNodeArena&) = delete;

  // A new store with one reference, held by the caller.
  static TYAMLNodeArena* Create() { return new TYAMLNodeArena(); }

  void AddRef() noexcept { FReferences.fetch_add(1, std::memory_order_relaxed); }
  void Release() noexcept
  {
    if (FReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
      delete this;
  }

  void* Allocate(std::size_t size, std::size_t alignment);

private:
  TYAMLNodeArena() = default;
  ~TYAMLNodeArena() = default;

  std::atomic<std::size_t> FReferences{1};
  std::vector<std::unique_ptr<std::byte[]>> FBlocks;
  std::byte* FNext = nullptr;
  std::size_t FLeft = 0;
};

// The allocator that std::allocate_shared takes to put a node in a store.
// Each piece it hands out holds a reference to the store until it is given
// back; copies of the allocator hold none, so the library may copy it freely
// without touching the count.
template <class T>
class TYAMLArenaAllocator
{
public:
  using value_type = T;

  explicit TYAMLArenaAllocator(TYAMLNodeArena* arena) noexcept : FArena(arena) {}
  template <class U>
  TYAMLArenaAllocator(const TYAMLArenaAllocator<U>& other) noexcept : FArena(other.Arena())
  {
  }

  T* allocate(std::size_t count)
  {
    T* const result = static_cast<T*>(FArena->Allocate(count * sizeof(T), alignof(T)));
    FArena->AddRef();
    return result;
  }
  // May free the store: the allocator is not used again afterwards.
  void deallocate(T*, std::size_t) noexcept { FArena->Release(); }

  TYAMLNodeArena* Arena() const noexcept { return FArena; }

  template <class U>
  bool operator==(const TYAMLArenaAllocator<U>& other) const noexcept
  {
    return FArena == other.Arena();
  }

private:
  TYAMLNodeArena* FArena;
};

// A node placed in a store.
template <class T, class... TArgs>
std::shared_ptr<T> MakeArenaNode(TYAMLNodeArena* arena, TArgs&&... args)
{
  return std::allocate_shared<T>(TYAMLArenaAllocator<T>(arena), std::forward<TArgs>(args)...);
}

} // namespace Kavlo::YAML
