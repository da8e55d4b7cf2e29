/*
 * Wraps the Mono embedding API so that engine code can load assemblies, create managed objects and
 * call their methods. Each operation opens a TRuntimeAccess guard, switches to the right domain
 * where managed code is to run, finds the method and goes through InvokeChecked. That function
 * collects a managed exception as a return value and only then throws it as a C++ exception, after
 * the runtime call has ended. Texts are converted between UTF-8 and the runtime's UTF-16 on the
 * way. The handler for unloaded domains is process-wide state under its own lock.
 */
#include "Core/DotNet/Kavlo.Core.DotNet.Managed.h"

#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/class.h>
#include <mono/metadata/debug-helpers.h>
#include <mono/metadata/object.h>
#include <mono/metadata/reflection.h>
#include <mono/metadata/threads.h>

#include <limits>
#include <mutex>

// The runtime's thread-state calls; its installed headers do not declare them.
extern "C" {
// These signatures must match what the runtime exports, as no header checks them. The cookie
// returned on entering the unsafe region has to be handed to the matching exit call.
void* mono_threads_enter_gc_unsafe_region(void** stackdata);
void mono_threads_exit_gc_unsafe_region(void* cookie, void** stackdata);
void* mono_threads_enter_gc_safe_region_unbalanced(void** stackdata);
}

namespace Kavlo {

namespace {

// Guards DomainUnloadedHandler, which may be replaced on one thread while another is raising an
// exception.
std::mutex HandlerLock;
std::function<void()> DomainUnloadedHandler;

// "Namespace.Name" of the class, nested names left as the runtime keeps them.
std::string FullClassName(MonoClass* cls)
{
  const std::string space = mono_class_get_namespace(cls);
  return space.empty() ? mono_class_get_name(cls) : space + "." + mono_class_get_name(cls);
}

// The value of a property of the object; nullptr when it has none or when
// reading it fails.
MonoObject* PropertyValue(MonoObject* object, const char* name)
{
  // The lookup also covers base classes, so the properties of System.Exception are found on any
  // exception derived from it.
  MonoProperty* property = mono_class_get_property_from_name(mono_object_get_class(object), name);
  if (!property)
    return nullptr;
  // With a place to put it, an exception thrown by the getter is handed back here instead of going
  // unhandled.
  MonoObject* exception = nullptr;
  MonoObject* value = mono_property_get_value(property, object, nullptr, &exception);
  return exception ? nullptr : value;
}

std::string PropertyText(MonoObject* object, const char* name)
{
  // Usable only for properties of type string, since the cast is not checked. A missing, failing
  // or null property comes out as "".
  return ToUtf8(reinterpret_cast<MonoString*>(PropertyValue(object, name)));
}

// Runs managed code, the getters and ToString, which an exception class may override and which may
// throw in turn. Such failures are absorbed here rather than sent through InvokeChecked, which
// would lead back into RaiseManagedException.
TManagedExceptionInfo Describe(MonoObject* exception)
{
  TManagedExceptionInfo info;
  info.TypeName = FullClassName(mono_object_get_class(exception));
  info.Message = PropertyText(exception, "Message");
  info.StackTrace = PropertyText(exception, "StackTrace");
  info.Source = PropertyText(exception, "Source");
  MonoObject* failure = nullptr;
  MonoString* text = mono_object_to_string(exception, &failure);
  // When ToString itself throws, the text is put together from the parts already read, as
  // "Namespace.Name: message".
  info.FullText = failure ? info.TypeName + ": " + info.Message : ToUtf8(text);
  return info;
}

// Splits at the last dot: "System.Reflection.Assembly" gives "System.Reflection" and "Assembly",
// and "Foo" gives an empty namespace and "Foo".
void SplitTypeName(const std::string& fullName, std::string& space, std::string& name)
{
  const std::size_t dot = fullName.rfind('.');
  space = dot == std::string::npos ? std::string() : fullName.substr(0, dot);
  name = dot == std::string::npos ? fullName : fullName.substr(dot + 1);
}

} // namespace

TRuntimeAccess::TRuntimeAccess()
{
  // The thread must be known to the runtime before its state can be changed.
  AttachThread();
  FCookie = mono_threads_enter_gc_unsafe_region(&FStackMark);
}

TRuntimeAccess::~TRuntimeAccess()
{
  // Goes back to the state found on entry, so the end of a nested guard leaves the thread in the
  // unsafe state that the outer one still needs.
  mono_threads_exit_gc_unsafe_region(FCookie, &FStackMark);
}

void AttachThread()
{
  // The current domain is null only on a thread the runtime does not know yet. An attached thread
  // is left alone, because it may be inside a guard, where LeaveRuntime would take away the state
  // that guard relies on.
  if (!mono_domain_get()) {
    mono_thread_attach(mono_get_root_domain());
    LeaveRuntime();
  }
}

void LeaveRuntime()
{
  void* stackMark = nullptr;
  mono_threads_enter_gc_safe_region_unbalanced(&stackMark);
}

void EnterDomain(MonoDomain* domain)
{
  // An attached thread waits in native code in the runtime's safe state;
  // attaching it again would enter the runtime without leaving that state
  // (a fatal error once the runtime takes a lock), so it only switches domain.
  const TRuntimeAccess access;
  // The domain stays current after the return; nothing switches back, so code that depends on a
  // domain enters it itself.
  mono_domain_set(domain, false);
}

MonoObject* InvokeChecked(MonoMethod* method, void* object, void** args)
{
  // Held across both the call and the handling of its exception, so the raw pointers stay usable
  // in between.
  const TRuntimeAccess access;
  MonoObject* exception = nullptr;
  // The result is null for a void method as well as for a returned null, and a value type comes
  // back boxed.
  MonoObject* result = mono_runtime_invoke(method, object, args, &exception);
  if (exception)
    RaiseManagedException(exception);
  return result;
}

void RaiseManagedException(MonoObject* exception)
{
  const TRuntimeAccess access;
  // Everything is copied into native strings here, so the C++ exception does not depend on the
  // managed object after the guard ends.
  TManagedExceptionInfo outer = Describe(exception);
  std::optional<TManagedExceptionInfo> inner;
  if (MonoObject* innerException = PropertyValue(exception, "InnerException"))
    inner = Describe(innerException);
  if (outer.TypeName == "System.AppDomainUnloadedException") {
    std::function<void()> handler;
    {
      const std::lock_guard guard(HandlerLock);
      // Copied so that it runs after the lock is released; a handler that calls
      // SetDomainUnloadedHandler would otherwise deadlock.
      handler = DomainUnloadedHandler;
    }
    try {
      if (handler)
        handler();
    } catch (...) {
      // The caller learns of the unloaded domain from the exception below.
    }
  }
  throw ECLRException(std::move(outer), std::move(inner));
}

void SetDomainUnloadedHandler(std::function<void()> handler)
{
  const std::lock_guard guard(HandlerLock);
  DomainUnloadedHandler = std::move(handler);
}

std::string ToUtf8(MonoString* text)
{
  const TRuntimeAccess access;
  // A null managed string becomes "", so callers cannot tell it from an empty one.
  if (!text)
    return {};
  // The length counts UTF-16 units and is passed explicitly, which is what keeps NUL characters
  // inside the text.
  return Platform::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(mono_string_chars(text)),
                                                   static_cast<std::size_t>(mono_string_length(text))));
}

MonoString* ToManagedText(MonoDomain* domain, std::string_view text)
{
  const TRuntimeAccess access;
  const std::u16string units = Platform::Utf8ToUtf16(text);
  // The runtime takes the length as a signed 32-bit number, so a longer text is refused before the
  // cast could change its value.
  if (units.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw Exception("A text of " + std::to_string(text.size()) + " bytes is too long for managed code");
  return mono_string_new_utf16(domain, reinterpret_cast<const mono_unichar2*>(units.data()),
                               static_cast<std::int32_t>(units.size()));
}

MonoMethod* CorlibMethod(const char* className, const char* description)
{
  const TRuntimeAccess access;
  std::string space, name;
  SplitTypeName(className, space, name);
  MonoClass* cls = mono_class_from_name(mono_get_corlib(), space.c_str(), name.c_str());
  // The true says that the description includes the namespace. Its parameter list selects the
  // overload: "Load(string)" does not match a Load with other arguments.
  MonoMethodDesc* desc = mono_method_desc_new(description, true);
  MonoMethod* method = cls && desc ? mono_method_desc_search_in_class(desc, cls) : nullptr;
  // Freed before the check below, so the description is not leaked when that throws.
  if (desc)
    mono_method_desc_free(desc);
  if (!method)
    throw Exception(std::string("The runtime has no method ") + description);
  return method;
}

TManagedObject::TManagedObject(MonoObject* object)
{
  const TRuntimeAccess access;
  // The object must not be null: its domain is read here and kept for later calls.
  FDomain = mono_object_get_domain(object);
  // A strong handle, not a pinned one: the object stays alive but the collector may move it, which
  // is why its address is asked for again through Get instead of being stored.
  FHandle = mono_gchandle_new(object, false);
}

TManagedObject::~TManagedObject()
{
  const TRuntimeAccess access;
  mono_gchandle_free(FHandle);
}

MonoObject* TManagedObject::Get() const
{
  const TRuntimeAccess access;
  return mono_gchandle_get_target(FHandle);
}

std::string TManagedObject::ClassName() const
{
  const TRuntimeAccess access;
  return FullClassName(mono_object_get_class(Get()));
}

MonoObject* TManagedObject::Call(const char* method, int argCount, void** args) const
{
  const TRuntimeAccess access;
  // The method must run in the object's own domain, whichever one the thread used last.
  EnterDomain(FDomain);
  MonoObject* object = Get();
  // Looks only at the name and the number of arguments, so overloads with equal counts are not
  // told apart. The args array must hold argCount entries of the types the method expects.
  MonoMethod* found = mono_class_get_method_from_name(mono_object_get_class(object), method, argCount);
  if (!found)
    throw Exception("The managed class " + ClassName() + " has no method " + method);
  return InvokeChecked(found, object, args);
}

std::string TManagedAssembly::GetFullName() const
{
  const TRuntimeAccess access;
  // The runtime allocates this text; it is copied before mono_free releases it.
  char* text = mono_stringify_assembly_name(mono_assembly_get_name(FAssembly));
  std::string name = text ? text : "";
  mono_free(text);
  return name;
}

TManagedObjectPtr TManagedAssembly::CreateInstance(const std::string& typeName) const
{
  const TRuntimeAccess access;
  std::string space, name;
  SplitTypeName(typeName, space, name);
  EnterDomain(FDomain);
  MonoImage* image = mono_assembly_get_image(FAssembly);
  MonoClass* cls = mono_class_from_name(image, space.c_str(), name.c_str());
  // Tried only after the exact name fails, so a type with the exact spelling wins over one that
  // differs in case.
  if (!cls)
    cls = mono_class_from_name_case(image, space.c_str(), name.c_str());
  MonoMethod* constructor = cls ? mono_class_get_method_from_name(cls, ".ctor", 0) : nullptr;
  if (!constructor)
    throw Exception("The assembly " + GetFullName() + " has no type " + typeName +
                    " with a constructor without arguments");
  // Only allocates the object; no constructor has run yet.
  MonoObject* object = mono_object_new(FDomain, cls);
  // Held before the constructor runs, so a collection cannot take it.
  auto result = std::make_shared<TManagedObject>(object);
  // If the constructor throws, unwinding destroys result and with it the handle, so the half-built
  // object is released.
  InvokeChecked(constructor, object, nullptr);
  return result;
}

bool TManagedAssembly::IsInstanceOf(const TManagedObject& object, const std::string& typeName) const
{
  const TRuntimeAccess access;
  std::string space, name;
  SplitTypeName(typeName, space, name);
  MonoClass* cls = mono_class_from_name(mono_assembly_get_image(FAssembly), space.c_str(), name.c_str());
  // True for derived classes too, not just the exact type. The name must match in case, unlike in
  // CreateInstance, and an unknown name gives false instead of raising.
  return cls && mono_object_isinst(object.Get(), cls);
}

MonoObject* TAppDomain::Invoke(const char* description, void** args) const
{
  const TRuntimeAccess access;
  EnterDomain(FDomain);
  // The managed AppDomain object is obtained by asking for the current domain, so it is the right
  // one only because EnterDomain ran just before.
  MonoObject* self =
    InvokeChecked(CorlibMethod("System.AppDomain", "System.AppDomain:get_CurrentDomain()"), nullptr, nullptr);
  return InvokeChecked(CorlibMethod("System.AppDomain", description), self, args);
}

std::string TAppDomain::GetFriendlyName() const
{
  // Spans both steps: the returned string is a raw managed pointer that must stay usable after the
  // guard inside Invoke has ended and until ToUtf8 has copied it.
  const TRuntimeAccess access;
  return ToUtf8(reinterpret_cast<MonoString*>(Invoke("System.AppDomain:get_FriendlyName()", nullptr)));
}

std::string TAppDomain::GetBaseDirectory() const
{
  const TRuntimeAccess access;
  return ToUtf8(reinterpret_cast<MonoString*>(Invoke("System.AppDomain:get_BaseDirectory()", nullptr)));
}

std::string TAppDomain::GetPrivateBinPath() const
{
  const TRuntimeAccess access;
  // A domain without a private path returns null here, which becomes "".
  return ToUtf8(reinterpret_cast<MonoString*>(Invoke("System.AppDomain:get_RelativeSearchPath()", nullptr)));
}

TManagedAssemblyPtr TAppDomain::Load(const std::string& name)
{
  const TRuntimeAccess access;
  EnterDomain(FDomain);
  // A reference argument goes into the array as the object pointer itself, not as the address of a
  // variable holding it.
  void* args[] = {ToManagedText(FDomain, name)};
  MonoObject* assembly =
    InvokeChecked(CorlibMethod("System.Reflection.Assembly", "System.Reflection.Assembly:Load(string)"), nullptr, args);
  if (!assembly)
    return nullptr;
  // Keeps the runtime's own assembly handle rather than the managed Assembly object, so no
  // collector handle is needed. The domain goes along because CreateInstance needs it.
  return std::make_shared<TManagedAssembly>(
    FDomain, mono_reflection_assembly_get_assembly(reinterpret_cast<MonoReflectionAssembly*>(assembly)));
}

void TAppDomain::AppendPrivatePath(const std::string& path)
{
  const TRuntimeAccess access;
  EnterDomain(FDomain);
  // The string is created in the domain that the call runs in, as managed objects belong to one
  // domain.
  void* args[] = {ToManagedText(FDomain, path)};
  Invoke("System.AppDomain:AppendPrivatePath(string)", args);
}

} // namespace Kavlo
