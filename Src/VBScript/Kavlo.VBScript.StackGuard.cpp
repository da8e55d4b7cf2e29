#include "VBScript/Kavlo.VBScript.StackGuard.h"

#include <cstddef>

#include <pthread.h>

namespace Kavlo::VBScript {

namespace {

// Room left on the thread's stack for what runs after "Out of stack space".
constexpr std::size_t StackReserve = 256 * 1024;

const char* ThreadStackLimit()
{
  pthread_attr_t attributes;
  void* base = nullptr;
  std::size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0)
    return nullptr;
  pthread_attr_getstack(&attributes, &base, &size);
  pthread_attr_destroy(&attributes);
  return size > 2 * StackReserve ? static_cast<const char*>(base) + StackReserve : nullptr;
}

} // namespace

const char* StackLimit()
{
  thread_local const char* const limit = ThreadStackLimit();
  return limit;
}

} // namespace Kavlo::VBScript
