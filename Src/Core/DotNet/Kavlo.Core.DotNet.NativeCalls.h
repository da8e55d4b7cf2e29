#pragma once

#include <cstdint>
#include <memory>

namespace Kavlo::Platform {
class IDispatch;
}

// The internal calls through which the stand-ins of our assembly reach
// native objects: member calls by name through the dispatch interface,
// release, and class descriptions. A failure goes back as text, never as an
// exception across the runtime.
namespace Kavlo {

// Registers the calls with the runtime; once per process, before the
// assembly's stand-ins run.
void RegisterNativeCalls();

// Keeps the object for the managed side until it is released there (its
// stand-in disposed, collected, or its domain unloaded); the handle it goes
// by there, never 0.
std::int64_t HoldNativeObject(std::shared_ptr<Platform::IDispatch> object);
void ReleaseNativeObject(std::int64_t handle);
// How many objects the managed side holds.
std::size_t HeldNativeObjectCount();

} // namespace Kavlo
