#pragma once

#include "VBScript/Kavlo.VBScript.Runtime.h"

#include <cstdint>
#include <memory>
#include <string>

// The stack machine that runs compiled procedures over a runtime's state;
// its parts live in Kavlo.VBScript.Machine*.cpp: calls and frames, the
// instruction loop, arrays, and objects and names reached at run time.
namespace Kavlo::VBScript {

// What a name resolved at run time stands for: a global, an item itself, or
// a member of an item with global members.
struct TNameBinding
{
  int Global = -1;
  int Item = -1;
  Platform::DISPID Member = Platform::DISPID_UNKNOWN;
  bool ItemItself = false;
};

// Runs compiled procedures over the runtime's state. Lives for one entry
// from the embedder (or one call into a script object); takes no lock, as
// its runtime is used by one thread at a time. Script calls run in the
// instruction loop that makes them, on the runtime's frame stack; a call
// that crosses a host object runs a loop of its own.
class TMachine
{
public:
  explicit TMachine(TRuntime& runtime) : R(runtime) {}

  Platform::Variant Call(const TProcedure& proc, Platform::Variant* args, int argc, const TCallSite* site,
                         TFrame* caller, std::shared_ptr<TClassInstance> me, Platform::Variant** directRefs = nullptr,
                         TFrame* scope = nullptr);
  Platform::Variant CallMember(TClassInstance& object, const TClassMember& member, Platform::TDispatchFlags flags,
                               Platform::Variant* args, int argc, const TCallSite* site, TFrame* caller);
  Platform::Variant Invoke(const Platform::Variant& target, const std::string* name, Platform::TDispatchFlags flags,
                           Platform::Variant* args, int argc, const TCallSite* site, TFrame* caller);
  Platform::Variant NewObject(const TClassPtr& cls);

private:
  // A new frame for a call with its arguments bound, after the interrupt
  // flag, the argument count and the depth are checked. ByRef parameters
  // refer to directRefs, or to the variables the call site passes (other
  // values move from args).
  TFrame& Enter(const TProcedure& proc, Platform::Variant* args, int argc, const TCallSite* site, TFrame* caller,
                Platform::Variant** directRefs = nullptr);
  // Runs the entry frame to its end; the script calls it makes on the way
  // run in the same loop.
  void Run(TFrame& entry);
  // The frame that goes on after an error under On Error Resume Next (the
  // failing one or a caller, the frames above it ended) and its next
  // instruction; raises the error as a script error from the entry frame
  // when none does.
  TFrame& Recover(TFrame& failing, const TFrame& entry, const Exception& error, std::size_t& pc);
  // Ends the loop's frames from the top one down to the entry frame.
  void LeaveFrames(TFrame* top, const TFrame& entry) noexcept;
  // A variable by kind and slot.
  Platform::Variant& Var(TFrame& frame, std::uint8_t kind, int slot)
  {
    if (kind == static_cast<std::uint8_t>(TVarKind::vkLocal))
      return frame.Locals[slot];
    if (kind == static_cast<std::uint8_t>(TVarKind::vkRef))
      return *frame.Refs[slot];
    return OuterVar(frame, kind, slot);
  }
  // A global or a field of Me.
  Platform::Variant& OuterVar(TFrame& frame, std::uint8_t kind, int slot);
  Platform::Variant* RefOf(TFrame& frame, const TArgRef& ref);
  void WriteBack(TFrame* caller, const TCallSite* site, Platform::Variant* args, int argc);
  // Names resolved at run time, by their index in the frame's procedure.
  Platform::Variant LoadName(TFrame& frame, int nameIndex);
  Platform::Variant CallName(TFrame& frame, int nameIndex, Platform::Variant* args, int argc, const TCallSite* site);
  void StoreName(TFrame& frame, int nameIndex, Platform::Variant value, bool isSet, Platform::Variant* args, int argc);
  Platform::Variant Index(const Platform::Variant& value, Platform::Variant* args, int argc);
  // raw: an element takes the value as it is (a changed element written back).
  void StoreIndexed(Platform::Variant& target, Platform::Variant* args, int argc, Platform::Variant value, bool isSet,
                    bool raw = false);
  void Assign(Platform::Variant& target, Platform::Variant&& value, bool isSet);
  void ReDim(Platform::Variant& target, const Platform::Variant* bounds, int count, bool preserve);
  void ForEachInit(TFrame& frame, Platform::Variant&& collection, int temps);
  bool ForEachNext(TFrame& frame, int temps, Platform::Variant& item);

  // Runs a call the loop can go on with itself: a script procedure the call
  // reaches (as its last step) only gets its frame, FEntered.
  template <class TCall>
  decltype(auto) CallInLoop(TCall call);

  TRuntime& R;
  bool FCallInLoop = false; // set by CallInLoop
  TFrame* FEntered = nullptr;
};

// A new array with upper bounds from the stack; with none, a dynamic array
// not sized yet.
Platform::Variant MakeArray(const Platform::Variant* bounds, int count);
// A dynamic array declared without dimensions or erased: one dimension of
// no elements kept in Bounds (where the machine's own arrays keep only two
// dimensions or more), which UBound and LBound refuse.
Platform::Variant UnsizedArray();
bool IsUnsized(const Platform::TVarArray& array);
// Puts the value an element passed to a call had at its end back into the
// element, when the variable still holds an array that has it.
void WriteBackElement(Platform::Variant& target, const Platform::Variant* indexes, int count,
                      Platform::Variant&& value);

// Lets go of what a slot holds; plain values stay until overwritten.
inline void Release(Platform::Variant& slot)
{
  if (!slot.IsPlain())
    slot = Platform::Variant();
}

} // namespace Kavlo::VBScript
