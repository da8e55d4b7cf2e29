/*
 * Supplies the slow half of pushing a frame: it adds a record, widens its room for references or
 * moves on to another slot block, then lets Place make the frame the top one.
 */
#include "VBScript/Kavlo.VBScript.Frames.h"

#include "VBScript/Kavlo.VBScript.Errors.h"

#include <algorithm>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

constexpr std::size_t FirstBlockSize = 256;
constexpr std::size_t MaxBlockSize = 16384;

} // namespace

TFrameStack::TFrameStack() = default;

TFrameStack::~TFrameStack() = default;

TFrame& TFrameStack::PushGrowing(const TProcedure& proc)
{
  if (FDepth == FFrames.size())
    FFrames.push_back(std::make_unique<TFrame>());
  TFrame& frame = *FFrames[FDepth];
  if (frame.FRefs.size() < proc.ParamByVal.size())
    frame.FRefs.resize(proc.ParamByVal.size());
  const std::size_t count = SlotCount(proc);
  if (count > MaxBlockSize)
    RaiseRuntimeError(reOutOfMemory);
  if (FBlockUsed + count > FBlockSize) {
    const std::size_t next = FBlocks.empty() ? 0 : FBlock + 1;
    // Blocks after the current one hold no frame: one too small is replaced.
    if (next >= FBlocks.size() || FBlocks[next].Size < count) {
      const std::size_t previous = next == 0 ? 0 : FBlocks[next - 1].Size;
      // Doubles the previous block within 256 to 16384 slots, but gives a larger request its full
      // size: after a block of 256, a frame of 600 slots gets 600 rather than 512.
      const std::size_t size = std::max(count, std::clamp(2 * previous, FirstBlockSize, MaxBlockSize));
      TBlock block{std::make_unique<Variant[]>(size), size};
      if (next < FBlocks.size())
        FBlocks[next] = std::move(block);
      else
        FBlocks.push_back(std::move(block));
    }
    SelectBlock(next);
    // Place saves this block with nothing used, so the older block comes back when a frame lying
    // in it ends.
    FBlockUsed = 0;
  }
  return Place(frame, proc, count);
}

void TFrameStack::SelectBlock(std::size_t block)
{
  FBlock = block;
  FBlockBase = FBlocks[block].Slots.get();
  FBlockSize = FBlocks[block].Size;
}

} // namespace Kavlo::VBScript
