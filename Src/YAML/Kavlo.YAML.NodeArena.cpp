#include "YAML/Kavlo.YAML.NodeArena.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KAVLO_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#else
#define KAVLO_POISON(address, size) ((void)(address), (void)(size))
#endif

namespace Kavlo::YAML {

namespace {

// Read for every node made; the initial-exec model reads it without a call
// into the loader (one pointer of the static room kept for loaded libraries).
[[gnu::tls_model("initial-exec")]] thread_local TYAMLNodeArena* CurrentArena = nullptr;

// The first slab holds one whole block; later ones double up to this many,
// staying below the size the heap would map from the system on its own.
constexpr std::size_t MaxSlabBlocks = 28;
// Past this many slabs, doubling has long reached the limit.
constexpr std::size_t MaxSlabDoublings = 8;

std::byte* AlignUp(std::byte* address, std::size_t alignment)
{
  const auto value = reinterpret_cast<std::uintptr_t>(address);
  return address + ((0 - value) & (alignment - 1));
}

} // namespace

TYAMLNodeArena::TScope::TScope(TYAMLNodeArena* arena) noexcept : FPrevious(CurrentArena)
{
  CurrentArena = arena;
}

TYAMLNodeArena::TScope::~TScope()
{
  CurrentArena = FPrevious;
}

bool TYAMLNodeArena::AnyCurrent() noexcept
{
  return CurrentArena != nullptr;
}

void* TYAMLNodeArena::AllocateInCurrent(std::size_t size, std::size_t alignment)
{
  TYAMLNodeArena* const arena = CurrentArena;
  if (arena == nullptr)
    throw std::logic_error("No node store is current on this thread");
  return arena->Allocate(size, alignment);
}

void TYAMLNodeArena::ReleasePiece(void* piece, std::size_t size) noexcept
{
  const auto address = reinterpret_cast<std::uintptr_t>(piece) & ~(BlockSize - 1);
  TYAMLNodeArena* const arena = reinterpret_cast<const TBlockHeader*>(address)->Arena;
  KAVLO_POISON(piece, size);
  arena->Unreference(1);
}

void TYAMLNodeArena::Release() noexcept
{
  Unreference(CreatorReferences - FPieces);
}

void TYAMLNodeArena::Unreference(std::size_t count) noexcept
{
  if (FReferences.fetch_sub(count, std::memory_order_acq_rel) == count)
    delete this;
}

void* TYAMLNodeArena::Allocate(std::size_t size, std::size_t alignment)
{
  // Alignments are powers of two; a piece always fits one block.
  const std::size_t need = size + alignment - 1;
  if (need > BlockSize - sizeof(TBlockHeader))
    throw std::bad_alloc();
  std::byte* result = AlignUp(FNext, alignment);
  if (FNext == nullptr || static_cast<std::size_t>(FBlockEnd - FNext) < need) {
    NextBlock(need);
    result = AlignUp(FNext, alignment);
  }
  FNext = result + size;
  ++FPieces;
  return result;
}

void TYAMLNodeArena::NextBlock(std::size_t need)
{
  // The next block starts where the current one ends, while the slab lasts;
  // the last block of a slab may be cut short by the slab's end.
  std::byte* block = FBlockEnd;
  if (block == nullptr || static_cast<std::size_t>(FSlabEnd - block) < sizeof(TBlockHeader) + need) {
    const std::size_t blocks =
      FSlabs.size() < MaxSlabDoublings ? std::min(std::size_t(1) << FSlabs.size(), MaxSlabBlocks) : MaxSlabBlocks;
    // Room for the whole blocks wherever the heap puts the slab.
    const std::size_t slabSize = (blocks + 1) * BlockSize - alignof(std::max_align_t);
    std::unique_ptr<std::byte[]> slab(new std::byte[slabSize]);
    FSlabEnd = slab.get() + slabSize;
    block = AlignUp(slab.get(), BlockSize);
    FSlabs.push_back(std::move(slab));
  }
  FBlockEnd = std::min(block + BlockSize, FSlabEnd);
  new (block) TBlockHeader{this};
  FNext = block + sizeof(TBlockHeader);
}

} // namespace Kavlo::YAML
