#include "Platform/Kavlo.Platform.Stack.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

namespace Kavlo::Platform {

namespace {

// The lowest address of the calling thread's stack; 0 when unknown.
std::uintptr_t StackLimit()
{
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0)
    return 0;
  void* lowest = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attributes, &lowest, &size) == 0;
  pthread_attr_destroy(&attributes);
  return known ? reinterpret_cast<std::uintptr_t>(lowest) : 0;
}

} // namespace

std::size_t StackSpaceLeft()
{
  thread_local const std::uintptr_t limit = StackLimit();
  // The frame address, not a local's: instrumented builds may keep locals
  // on a stack of their own.
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (limit == 0 || frame <= limit)
    return std::numeric_limits<std::size_t>::max();
  return frame - limit;
}

} // namespace Kavlo::Platform
