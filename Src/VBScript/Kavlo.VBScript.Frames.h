#pragma once

#include "Platform/Kavlo.Platform.Variant.h"
#include "VBScript/Kavlo.VBScript.Code.h"

#include <cstddef>
#include <memory>
#include <vector>

// The frames of running script procedures and the stack that holds them.
namespace Kavlo::VBScript {

class TClassInstance;

// One running call of a script procedure: its slots (locals, then the
// operand stack), the variables its ByRef parameters refer to, and where it
// stands.
struct TFrame
{
  const TProcedure* Proc = nullptr;
  const TInstr* Code = nullptr;                 // the procedure's
  const Platform::Variant* Constants = nullptr; // the procedure's
  Platform::Variant* Locals = nullptr;
  Platform::Variant** Refs = nullptr;
  Platform::Variant* Stack = nullptr;
  std::shared_ptr<TClassInstance> Me;
  std::size_t Pc = 0; // the instruction running; in a caller, the call
  bool ResumeNext = false;
  TFrame* Scope = nullptr; // Eval and Execute: the frame whose locals they see
  // A call the instruction loop runs itself: the frame it goes back to, and
  // the caller's operand slots from ResultAt up to CallerTop, which the
  // result replaces (or which go when the call gives no value).
  TFrame* Caller = nullptr;
  Platform::Variant* ResultAt = nullptr;
  Platform::Variant* CallerTop = nullptr;
  bool PushesResult = true;

private:
  friend class TFrameStack;
  std::vector<Platform::Variant*> FRefs; // keeps its room while the record is reused
  std::size_t FSlotCount = 0;
  std::size_t FSavedBlock = 0;
  std::size_t FSavedUsed = 0;
};

// The frames of one runtime, last in first out across every instruction
// loop running on it (a host object that calls back into scripts runs a
// loop of its own on top). Frame records and slots stay where they are while
// frames above them come and go. No lock: its runtime is used by one thread
// at a time.
class TFrameStack
{
public:
  TFrameStack();
  ~TFrameStack();
  TFrameStack(const TFrameStack&) = delete;
  TFrameStack& operator=(const TFrameStack&) = delete;

  // A new top frame for the procedure: its locals but the parameters Empty,
  // Refs with room for its parameters, no scope, no On Error Resume Next.
  TFrame& Push(const TProcedure& proc)
  {
    const std::size_t count = SlotCount(proc);
    if (FDepth < FFrames.size() && FBlockUsed + count <= FBlockSize &&
        FFrames[FDepth]->FRefs.size() >= proc.ParamByVal.size()) [[likely]]
      return Place(*FFrames[FDepth], proc, count);
    return PushGrowing(proc);
  }
  // Ends the top frame, letting go of what its slots hold (plain values
  // may stay). Whatever that runs (Class_Terminate) may push frames of its
  // own meanwhile.
  void Pop() noexcept { Leave(FFrames[FDepth - 1]->FSlotCount); }
  // Pop for a frame that returned: its operand stack holds nothing more.
  void PopReturned() noexcept { Leave(static_cast<std::size_t>(FFrames[FDepth - 1]->Proc->LocalCount)); }
  std::size_t Depth() const { return FDepth; }

private:
  // Locals, the operand stack, and one slot above its deepest point.
  static std::size_t SlotCount(const TProcedure& proc)
  {
    return static_cast<std::size_t>(proc.LocalCount) + static_cast<std::size_t>(proc.StackSize) + 1;
  }
  // Push when a record, its room for references or the current block
  // falls short.
  TFrame& PushGrowing(const TProcedure& proc);
  // Makes the frame the top one, on the next slots of the current block.
  TFrame& Place(TFrame& frame, const TProcedure& proc, std::size_t count)
  {
    Platform::Variant* const slots = FBlockBase + FBlockUsed;
    const auto locals = static_cast<std::size_t>(proc.LocalCount);
    // The slots may hold plain values an earlier frame left in its operand
    // stack; the parameters' are set by the caller.
    for (std::size_t i = proc.ParamByVal.size(); i < locals; ++i)
      slots[i] = Platform::Variant();
    frame.Proc = &proc;
    frame.Code = proc.Code.data();
    frame.Constants = proc.Constants.data();
    frame.Locals = slots;
    frame.Refs = frame.FRefs.data();
    frame.Stack = slots + locals;
    frame.ResumeNext = false;
    frame.Scope = nullptr;
    frame.FSlotCount = count;
    frame.FSavedBlock = FBlock;
    frame.FSavedUsed = FBlockUsed;
    FBlockUsed += count;
    ++FDepth;
    return frame;
  }
  void SelectBlock(std::size_t block);
  // Ends the top frame, whose values lie in its first slots.
  void Leave(std::size_t liveSlots) noexcept
  {
    TFrame& frame = *FFrames[FDepth - 1];
    Platform::Variant* const slots = frame.Locals;
    for (std::size_t i = 0; i < liveSlots; ++i)
      if (!slots[i].IsPlain())
        slots[i] = Platform::Variant();
    // Me ends last, once the record is free for reuse.
    const std::shared_ptr<TClassInstance> me = std::move(frame.Me);
    if (frame.FSavedBlock != FBlock)
      SelectBlock(frame.FSavedBlock);
    FBlockUsed = frame.FSavedUsed;
    --FDepth;
  }

  std::vector<std::unique_ptr<TFrame>> FFrames; // records, reused
  std::size_t FDepth = 0;
  // Slot storage: blocks of variants that stay where they are. The first is
  // small (most runs are a condition or a short script); each later one is
  // larger.
  struct TBlock
  {
    std::unique_ptr<Platform::Variant[]> Slots;
    std::size_t Size = 0;
  };
  std::vector<TBlock> FBlocks;
  std::size_t FBlock = 0;
  std::size_t FBlockUsed = 0;
  // The current block's slots and size.
  Platform::Variant* FBlockBase = nullptr;
  std::size_t FBlockSize = 0;
};

} // namespace Kavlo::VBScript
