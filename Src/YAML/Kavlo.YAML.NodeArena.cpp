#include "YAML/Kavlo.YAML.NodeArena.h"

#include <cstdint>

namespace Kavlo::YAML {

void* TYAMLNodeArena::Allocate(std::size_t size, std::size_t alignment)
{
  // Alignments are powers of two.
  const auto padding = [&] { return (0 - reinterpret_cast<std::uintptr_t>(FNext)) & (alignment - 1); };
  if (FNext == nullptr || padding() + size > FLeft) {
    // A piece larger than a quarter block gets a block of its own, so that
    // the current block's rest is not lost.
    const std::size_t blockSize = size + alignment > BlockSize / 4 ? size + alignment : BlockSize;
    FBlocks.emplace_back(new std::byte[blockSize]);
    std::byte* const block = FBlocks.back().get();
    if (blockSize != BlockSize) {
      const std::size_t offset = (0 - reinterpret_cast<std::uintptr_t>(block)) & (alignment - 1);
      return block + offset;
    }
    FNext = block;
    FLeft = BlockSize;
  }
  const std::size_t skip = padding();
  std::byte* const result = FNext + skip;
  FNext += skip + size;
  FLeft -= skip + size;
  return result;
}

} // namespace Kavlo::YAML
