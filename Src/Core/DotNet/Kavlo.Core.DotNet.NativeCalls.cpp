/*
 * Lets managed code work with native objects it knows only by number. A native object is entered
 * in a process-wide table and travels as its handle; Invoke turns the handle back into the object,
 * converts the arguments to variants, calls the member by name and converts the result, which may
 * itself enter the table. Release takes an entry out, and DescribeClass sends a class's members
 * across as rows of text. The calls become reachable once RegisterNativeCalls has bound them to
 * their managed names.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.NativeCalls.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/DotNet/Kavlo.Core.DotNet.ClassInfo.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Managed.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/object.h>

#include <map>
#include <mutex>
#include <vector>

namespace Kavlo {

namespace {

using Platform::IDispatch;
using Platform::Variant;

constexpr const char* NativeMethodsClass = "Kavlo.ManagedScriptHost.NativeBridge.NativeMethods::";

// The native objects the managed side holds, by handle.
//
// Locks: FLock around the map.
class TNativeObjects
{
public:
  // Handles start at 1 and only count up, so the number of a released object is not given out
  // again and a late call with it fails in Get instead of reaching another object. Adding one
  // object twice gives two handles, each needing its own release.
  std::int64_t Add(std::shared_ptr<IDispatch> object)
  {
    const std::lock_guard guard(FLock);
    FObjects.emplace(++FLastHandle, std::move(object));
    return FLastHandle;
  }

  // The caller gets shared ownership, so a Remove on another thread cannot destroy the object in
  // the middle of a call.
  std::shared_ptr<IDispatch> Get(std::int64_t handle)
  {
    const std::lock_guard guard(FLock);
    const auto found = FObjects.find(handle);
    if (found == FObjects.end())
      throw Exception("The native object was released");
    return found->second;
  }

  void Remove(std::int64_t handle)
  {
    // Declared before the guard and so destroyed after it: if this is the last reference, the
    // object's destructor runs with FLock free and may release other handles. The mutex is not
    // recursive, so destroying it under the lock could deadlock. An unknown handle is ignored.
    std::shared_ptr<IDispatch> released;
    const std::lock_guard guard(FLock);
    if (const auto found = FObjects.find(handle); found != FObjects.end()) {
      released = std::move(found->second);
      FObjects.erase(found);
    }
  }

  std::size_t Count()
  {
    const std::lock_guard guard(FLock);
    return FObjects.size();
  }

private:
  std::mutex FLock;
  std::map<std::int64_t, std::shared_ptr<IDispatch>> FObjects;
  std::int64_t FLastHandle = 0;
};

TNativeObjects& NativeObjects()
{
  static TNativeObjects objects;
  return objects;
}

// Reads the boxed bytes as T without any conversion, so the caller must have matched the object's
// class to T first.
template <class T>
T Unboxed(MonoObject* value)
{
  return *static_cast<T*>(mono_object_unbox(value));
}

template <class T>
MonoObject* Boxed(MonoClass* cls, T value)
{
  return mono_value_box(mono_domain_get(), cls, &value);
}

// A native value for the managed side; an object becomes a handle.
MonoObject* ToManaged(const Variant& value, std::int64_t& objectHandle, std::int32_t& objectClass)
{
  const Platform::TVarType type = value.VarType();
  if (type != Platform::varDispatch && type != Platform::varUnknown)
    return ManagedFromVariant(value);
  // A null object leaves handle and class at the zeros Invoke set, so the managed side sees a
  // plain null.
  const std::shared_ptr<IDispatch> dispatch = value.AsDispatch();
  if (!dispatch)
    return nullptr;
  // The class reported is that of the object behind a dispatch wrapper when the registry knows
  // one, else that of the dispatch object itself.
  const IInterfacePtr object = TDispatchWrapperRegistry::ObjectFromVar(value);
  objectClass = NativeClassIdentity(ClassMetaOf(object ? *object : *dispatch));
  // Entered last: if the class lookup throws, no entry stays in the table without a managed owner.
  objectHandle = HoldNativeObject(dispatch);
  return nullptr;
}

MonoString* ErrorText(const char* text)
{
  return ToManagedText(mono_domain_get(), text);
}

// No bounds are checked: T must be the array's element type and index below its length.
template <class T>
T& ArrayItem(MonoArray* array, std::size_t index)
{
  return *reinterpret_cast<T*>(mono_array_addr_with_size(array, sizeof(T), index));
}

// The two arrays run in parallel: a non-zero argHandles[i] stands for a held native object, and
// zero means args[i] holds the value. With args {"a", null} and argHandles {0, 7} the member gets
// the text "a" and the object held under 7.
MonoObject* Invoke(std::int64_t nativeObject, MonoString* member, std::int32_t flags, MonoArray* args,
                   MonoArray* argHandles, std::int64_t* resultHandle, std::int32_t* resultClass, MonoString** error)
{
  *resultHandle = 0;
  *resultClass = 0;
  *error = nullptr;
  try {
    const std::shared_ptr<IDispatch> target = NativeObjects().Get(nativeObject);
    // The engine's work, its locks included, runs in the safe state the
    // call came in, so that a collection never waits for it.
    std::vector<Variant> values;
    std::size_t count = 0;
    {
      const TRuntimeAccess access;
      count = args ? mono_array_length(args) : 0;
    }
    for (std::size_t i = 0; i < count; ++i) {
      std::int64_t handle = 0;
      {
        // Taken anew for each item and given up before the handle lookup below, so this thread
        // does not wait for the table's lock while holding runtime access.
        const TRuntimeAccess access;
        handle = ArrayItem<std::int64_t>(argHandles, i);
        if (handle == 0)
          values.push_back(VariantFromManaged(ArrayItem<MonoObject*>(args, i)));
      }
      if (handle != 0)
        values.push_back(Variant(NativeObjects().Get(handle)));
    }
    const Variant result =
      Platform::DispatchInvoke(*target, ToUtf8(member), static_cast<Platform::TDispatchFlags>(flags), values);
    return ToManaged(result, *resultHandle, *resultClass);
  } catch (const std::exception& failure) {
    *error = ErrorText(failure.what());
  } catch (...) {
    *error = ErrorText("The native object failed");
  }
  return nullptr;
}

void Release(std::int64_t nativeObject)
{
  try {
    ReleaseNativeObject(nativeObject);
  } catch (...) {
    // A finalizer has nobody to tell.
  }
}

// The rows NativeMethods.DescribeClass of our assembly reads.
std::vector<std::string> DescriptionRows(const TNativeClassInfo& info)
{
  // A P row names no method: it belongs to the nearest M row above it, so the order of rows
  // matters. A class TFoo whose method Add returns Integer (class 0) and takes one input Integer
  // gives "TFoo", "M\tAdd\tInteger\t0", "P\tInteger\t0\t1\t0". Fields are not escaped, so names
  // must hold no tab.
  auto flag = [](bool value) { return value ? "1" : "0"; };
  std::vector<std::string> rows{info.ClassName};
  for (const TNativeMethodInfo& method : info.Methods) {
    rows.push_back("M\t" + method.Name + "\t" + method.ResultTypeName + "\t" + std::to_string(method.ResultClass));
    for (const TNativeParameterInfo& parameter : method.Params)
      rows.push_back("P\t" + parameter.TypeName + "\t" + std::to_string(parameter.Class) + "\t" +
                     flag(parameter.IsInParam) + "\t" + flag(parameter.IsOutParam));
  }
  for (const TNativePropertyInfo& property : info.Properties)
    rows.push_back("R\t" + property.PropertyName + "\t" + property.TypeName + "\t" + std::to_string(property.Class) +
                   "\t" + flag(property.CanGet) + "\t" + flag(property.CanSet));
  return rows;
}

MonoArray* DescribeClass(std::int32_t classIdentity, MonoString** error)
{
  *error = nullptr;
  try {
    const std::vector<std::string> rows = DescriptionRows(GetNativeClassInfo(classIdentity));
    const TRuntimeAccess access;
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), rows.size());
    // References go into the managed array through the write barrier, which a generational
    // collector needs to notice them.
    for (std::size_t i = 0; i < rows.size(); ++i)
      mono_gc_wbarrier_set_arrayref(array, &ArrayItem<MonoObject*>(array, i),
                                    reinterpret_cast<MonoObject*>(ToManagedText(mono_domain_get(), rows[i])));
    return array;
  } catch (const std::exception& failure) {
    *error = ErrorText(failure.what());
  } catch (...) {
    *error = ErrorText("The native class could not be described");
  }
  return nullptr;
}

// Mono finds an internal call by its full name, so "Invoke" is bound as the class prefix, which
// already ends in "::", followed by "Invoke". Names must match the managed declarations exactly.
void AddCall(const char* name, const void* function)
{
  mono_add_internal_call((std::string(NativeMethodsClass) + name).c_str(), function);
}

} // namespace

void RegisterNativeCalls()
{
  static std::once_flag registered;
  // Later calls do nothing, but if a registration throws, the next call tries again.
  std::call_once(registered, [] {
    AddCall("Invoke", reinterpret_cast<const void*>(&Invoke));
    AddCall("Release", reinterpret_cast<const void*>(&Release));
    AddCall("DescribeClass", reinterpret_cast<const void*>(&DescribeClass));
  });
}

std::int64_t HoldNativeObject(std::shared_ptr<IDispatch> object)
{
  return NativeObjects().Add(std::move(object));
}

void ReleaseNativeObject(std::int64_t handle)
{
  NativeObjects().Remove(handle);
}

std::size_t HeldNativeObjectCount()
{
  return NativeObjects().Count();
}

Variant VariantFromManaged(MonoObject* value)
{
  const TRuntimeAccess access;
  if (!value)
    return {};
  // Classes are compared for identity, so an enum or a UInt32 falls through to the exception even
  // where its value would fit.
  MonoClass* cls = mono_object_get_class(value);
  if (cls == mono_get_string_class())
    return ToUtf8(reinterpret_cast<MonoString*>(value));
  if (cls == mono_get_boolean_class())
    return Unboxed<MonoBoolean>(value) != 0;
  if (cls == mono_get_int32_class())
    return Unboxed<std::int32_t>(value);
  if (cls == mono_get_int64_class())
    return Unboxed<std::int64_t>(value);
  if (cls == mono_get_int16_class())
    return Unboxed<std::int16_t>(value);
  if (cls == mono_get_byte_class())
    return Unboxed<std::uint8_t>(value);
  if (cls == mono_get_double_class())
    return Unboxed<double>(value);
  if (cls == mono_get_single_class())
    return Unboxed<float>(value);
  throw Exception(std::string("A value of type ") + mono_class_get_name(cls) + " cannot pass to a native object");
}

MonoObject* ManagedFromVariant(const Variant& value)
{
  const TRuntimeAccess access;
  const Platform::TVarType type = value.VarType();
  switch (type) {
  case Platform::varEmpty:
  case Platform::varNull:
    return nullptr;
  case Platform::varBoolean:
    return Boxed<MonoBoolean>(mono_get_boolean_class(), value.AsBoolean());
  // Small integers all widen to Int32, so the original width is lost: a byte of 200 arrives as the
  // Int32 200.
  case Platform::varSmallint:
  case Platform::varInteger:
  case Platform::varShortInt:
  case Platform::varByte:
  case Platform::varWord:
    return Boxed(mono_get_int32_class(), value.AsInteger());
  // An unsigned 32-bit value can reach 4294967295, beyond Int32, hence the step up to Int64.
  case Platform::varLongWord:
  case Platform::varInt64:
  case Platform::varUInt64:
    return Boxed(mono_get_int64_class(), value.AsInt64());
  // Currency and dates arrive as a plain Double, not as Decimal or DateTime.
  case Platform::varSingle:
  case Platform::varDouble:
  case Platform::varCurrency:
  case Platform::varDate:
    return Boxed(mono_get_double_class(), value.AsDouble());
  case Platform::varOleStr:
  case Platform::varString:
  case Platform::varUString:
    return reinterpret_cast<MonoObject*>(ToManagedText(mono_domain_get(), value.AsString()));
  default:
    break;
  }
  // Object variants end here too; ToManaged turns them into handles before it would call this.
  throw Exception("A value of type " + Platform::VarTypeAsText(type) + " cannot pass to managed code");
}

} // namespace Kavlo
