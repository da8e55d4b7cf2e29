#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _MonoDomain MonoDomain;
typedef struct _MonoObject MonoObject;
typedef struct _MonoAssembly MonoAssembly;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoString MonoString;

// Native handles of the runtime's domains, assemblies and objects, and the
// checked way into managed code: every entry attaches the calling thread to
// the runtime first and holds a TRuntimeAccess, and a managed exception
// comes back as ECLRException.
// No C++ exception is ever thrown through a runtime call.
namespace Kavlo {

class TManagedAssembly;
class TManagedObject;
using TManagedAssemblyPtr = std::shared_ptr<TManagedAssembly>;
using TManagedObjectPtr = std::shared_ptr<TManagedObject>;

// Attaches the calling thread to the runtime, in its first domain, unless
// it is attached, and leaves it in the runtime's safe state (LeaveRuntime).
KAVLO_API void AttachThread();
// Puts the calling thread, which the runtime has just registered (attached
// or started it) in its unsafe state, into the safe state for good: the
// thread goes back to engine code, which may wait, and the collector
// suspends only threads in the safe state without their help.
KAVLO_API void LeaveRuntime();
// Attaches the calling thread to the runtime (once per thread) and makes
// the domain its current one.
KAVLO_API void EnterDomain(MonoDomain* domain);

// Holds the calling thread in the state in which native code may touch
// managed objects and call the runtime (the collector's unsafe state), for
// the guard's life; attaches the thread first. The runtime keeps attached
// threads in its safe state while they run native code, internal calls
// included, and most of its calls do not leave that state themselves: an
// allocation that starts a collection there aborts the process. Every
// native use of the runtime is inside one; guards nest. A managed object
// made inside a guard stays visible to the collector while a native frame
// holds it. Nothing inside a guard may wait for the engine or take an engine
// lock: a collection waits for the thread to leave the guard, and the
// collector stops threads in the safe state wherever they are.
class KAVLO_API TRuntimeAccess
{
public:
  TRuntimeAccess();
  ~TRuntimeAccess();
  TRuntimeAccess(const TRuntimeAccess&) = delete;
  TRuntimeAccess& operator=(const TRuntimeAccess&) = delete;

private:
  void* FCookie;
  // Where the runtime takes the stack to scan from when the thread leaves
  // the state again.
  void* FStackMark = nullptr;
};

// Runs the method on the object (nullptr for a static method) with the
// runtime's argument array; a managed exception is raised as ECLRException.
KAVLO_API MonoObject* InvokeChecked(MonoMethod* method, void* object, void** args);
// Raises the managed exception as ECLRException with one inner level.
[[noreturn]] KAVLO_API void RaiseManagedException(MonoObject* exception);
// Called once a managed call reports that its domain was unloaded under it,
// before the exception is raised; what it raises is dropped.
KAVLO_API void SetDomainUnloadedHandler(std::function<void()> handler);

// Texts cross whole, NUL characters included; a lone surrogate of a managed
// text and a byte of the engine's text that is not UTF-8 become U+FFFD.
KAVLO_API std::string ToUtf8(MonoString* text);
KAVLO_API MonoString* ToManagedText(MonoDomain* domain, std::string_view text);
// A method of the corlib by description ("System.AppDomain:get_CurrentDomain()").
KAVLO_API MonoMethod* CorlibMethod(const char* className, const char* description);

// A managed object kept from the collector while the native side holds it.
// It must go before its domain unloads (listen to the assembly cache).
class KAVLO_API TManagedObject
{
public:
  explicit TManagedObject(MonoObject* object);
  ~TManagedObject();
  TManagedObject(const TManagedObject&) = delete;
  TManagedObject& operator=(const TManagedObject&) = delete;

  // Attaches the calling thread first.
  MonoObject* Get() const;
  // The full name of its class, "Namespace.Name".
  std::string ClassName() const;
  // Calls a public method by name and argument count; raises ECLRException,
  // or when the class has no such method.
  MonoObject* Call(const char* method, int argCount, void** args) const;

private:
  MonoDomain* FDomain;
  std::uint32_t FHandle;
};

// An assembly loaded into a domain.
class KAVLO_API TManagedAssembly
{
public:
  TManagedAssembly(MonoDomain* domain, MonoAssembly* assembly) : FDomain(domain), FAssembly(assembly) {}

  std::string GetFullName() const;
  // A new object of the type (full name; when no type has it exactly, one
  // whose name differs only in letter case) made by its constructor without
  // arguments; raises when the assembly has no such type.
  TManagedObjectPtr CreateInstance(const std::string& typeName) const;
  // Whether the object is of the type (full name) this assembly declares.
  bool IsInstanceOf(const TManagedObject& object, const std::string& typeName) const;

private:
  MonoDomain* FDomain;
  MonoAssembly* FAssembly;
};

// An application domain of the runtime.
class KAVLO_API TAppDomain
{
public:
  explicit TAppDomain(MonoDomain* domain) : FDomain(domain) {}

  MonoDomain* Handle() const { return FDomain; }
  std::string GetFriendlyName() const;
  std::string GetBaseDirectory() const;
  std::string GetPrivateBinPath() const;
  // Loads by display name ("Foo" or "Foo, Version=1.0.0.0, ..."); raises
  // ECLRException when the runtime cannot.
  TManagedAssemblyPtr Load(const std::string& name);
  // Adds a folder below the application base to where the domain looks.
  void AppendPrivatePath(const std::string& path);

private:
  // A method of System.AppDomain on this domain.
  MonoObject* Invoke(const char* description, void** args) const;

  MonoDomain* FDomain;
};

using TAppDomainPtr = std::shared_ptr<TAppDomain>;

} // namespace Kavlo
