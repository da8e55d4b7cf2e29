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
// Only the parsing thread allocates, from the store made current on it by a
// TYAMLNodeArena::TScope; nodes may be released on any thread, and find
// their store from their own address (blocks are aligned to their size and
// start with the store's address), so a node carries no pointer to it.
namespace Kavlo::YAML {

class TYAMLNodeArena
{
public:
  static constexpr std::size_t BlockSize = 4 * 1024;

  TYAMLNodeArena(const TYAMLNodeArena&) = delete;
  TYAMLNodeArena& operator=(const TYAMLNodeArena&) = delete;

  // A new store with one reference, held by the caller.
  static TYAMLNodeArena* Create() { return new TYAMLNodeArena(); }
  // Gives back the caller's reference from Create, on the thread that took
  // pieces from the store.
  void Release() noexcept;

  // Makes a store the one nodes come from on this thread while it lasts.
  class TScope
  {
  public:
    explicit TScope(TYAMLNodeArena* arena) noexcept;
    ~TScope();
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;

  private:
    TYAMLNodeArena* FPrevious;
  };

  // True while a store is current on this thread.
  static bool AnyCurrent() noexcept;
  // A piece of the store current on this thread; raises without one.
  static void* AllocateInCurrent(std::size_t size, std::size_t alignment);
  // Gives back a piece of size bytes to the store it came from, which may
  // free the store. Under the address sanitizer the piece is poisoned, so a
  // use after its release shows though the store still holds the room.
  static void ReleasePiece(void* piece, std::size_t size) noexcept;

private:
  // The start of every block: the store that owns it.
  struct TBlockHeader
  {
    TYAMLNodeArena* Arena;
  };

  // The creator's reference stands for this many, less one for each piece
  // handed out: handing out a piece needs no atomic operation, and the count
  // cannot reach zero while the creator still holds the store.
  static constexpr std::size_t CreatorReferences = std::size_t(1) << 62;

  TYAMLNodeArena() = default;
  ~TYAMLNodeArena() = default;

  void* Allocate(std::size_t size, std::size_t alignment);
  // Moves to the next block with room for need bytes after its header, in a
  // new slab when the current one has none.
  void NextBlock(std::size_t need);
  void Unreference(std::size_t count) noexcept;

  std::atomic<std::size_t> FReferences{CreatorReferences};
  std::size_t FPieces = 0;
  // Blocks are cut from slabs, each twice as large as the one before, up to
  // a limit; the space before a slab's first block boundary is not used.
  std::vector<std::unique_ptr<std::byte[]>> FSlabs;
  std::byte* FSlabEnd = nullptr;
  std::byte* FBlockEnd = nullptr;
  std::byte* FNext = nullptr;
};

// The allocator that std::allocate_shared takes to put a node in the store
// current on the thread. It holds nothing, so the reference count block that
// shares the node's piece holds no copy of it.
template <class T>
class TYAMLArenaAllocator
{
public:
  using value_type = T;

  TYAMLArenaAllocator() noexcept = default;
  template <class U>
  TYAMLArenaAllocator(const TYAMLArenaAllocator<U>&) noexcept
  {}

  T* allocate(std::size_t count)
  {
    return static_cast<T*>(TYAMLNodeArena::AllocateInCurrent(count * sizeof(T), alignof(T)));
  }
  void deallocate(T* piece, std::size_t count) noexcept { TYAMLNodeArena::ReleasePiece(piece, count * sizeof(T)); }

  template <class U>
  bool operator==(const TYAMLArenaAllocator<U>&) const noexcept
  {
    return true;
  }
};

// A node placed in the store current on this thread.
template <class T, class... TArgs>
std::shared_ptr<T> MakeArenaNode(TArgs&&... args)
{
  return std::allocate_shared<T>(TYAMLArenaAllocator<T>(), std::forward<TArgs>(args)...);
}

} // namespace Kavlo::YAML
