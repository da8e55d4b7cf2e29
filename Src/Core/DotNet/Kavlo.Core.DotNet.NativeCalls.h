#pragma once

#include <cstdint>
#include <memory>

typedef struct _MonoObject MonoObject;

namespace Kavlo::Platform {
class IDispatch;
class Variant;
} // namespace Kavlo::Platform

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

// A managed string, Boolean or number as a variant (null as empty); raises
// for a value of another type.
Platform::Variant VariantFromManaged(MonoObject* value);
// An empty, Boolean, number, date or text variant as a managed value in the
// calling thread's domain (empty and null as null); raises for an object
// or another type.
MonoObject* ManagedFromVariant(const Platform::Variant& value);

} // namespace Kavlo
