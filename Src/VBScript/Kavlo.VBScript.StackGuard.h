#pragma once

// Bounds the recursion that a script's text or data controls (the parser,
// the compiler, calls of script procedures): each step checks that the
// calling thread's stack still has room for what runs after an error.
namespace Kavlo::VBScript {

// The lowest address recursion may reach on the calling thread's stack,
// leaving a reserve below it; nullptr when the stack is too small to tell.
const char* StackLimit();

// Whether the caller's frame lies below the calling thread's limit. The
// frame address, not a local's: sanitizers may keep locals elsewhere.
inline bool StackNearlyFull()
{
  const char* const limit = StackLimit();
  return limit && static_cast<const char*>(__builtin_frame_address(0)) < limit;
}

} // namespace Kavlo::VBScript
