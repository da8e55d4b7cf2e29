#pragma once

#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Values.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include "duktape.h"

#include <exception>
#include <new>
#include <string>

// Dispatch objects in JavaScript: each appears as a Proxy object whose get,
// set and has traps go through the dispatch interface; a method or an
// indexed property read from it is a function that calls the member (an
// indexed property's is indexed with [] as well: obj.Values("a"),
// obj.Values["a"] = "1"); an object whose default member takes arguments is
// callable itself: obj(0). Bare names of a script that a global-member item
// knows become accessors of the global object, looked up again at each use.
namespace Kavlo::JavaScript {

// The message of an allocation that failed on our side of a native call.
inline constexpr const char* OutOfMemoryText = "Out of memory";

// What the native functions of one heap share with the backend that owns
// it (the heap's user data): the global-member items bare names are found
// in, and where a native function's C++ work leaves its result or error for
// its Duktape side. Duktape unwinds its errors with longjmp, so no C++
// object with a destructor may be alive on our side when it raises: the
// C++ work runs inside Guard, keeps what outlives it here, and the error is
// raised only afterwards.
class TJavaScriptNatives
{
public:
  // Whether the script is to stop (asked from the interpreter's thread
  // while it runs). Never raises.
  virtual bool InterruptRequested() noexcept = 0;

  // The global-member item that knows the name, first added first.
  virtual bool FindGlobalMember(const std::string& name, Platform::IDispatchPtr& owner, Platform::DISPID& member) = 0;

  // Runs C++ work of a native function: true when it finished; otherwise
  // the error to raise is in NativeError, of the kind NativeErrorCode.
  template <class F>
  bool Guard(F&& work) noexcept
  {
    NativeErrorCode = DUK_ERR_ERROR;
    try {
      work();
      return true;
    } catch (const EJavaScriptTypeError& error) {
      NativeError = error.what();
      NativeErrorCode = DUK_ERR_TYPE_ERROR;
    } catch (const std::bad_alloc&) {
      NativeError = OutOfMemoryText;
    } catch (const std::exception& error) {
      NativeError = error.what();
    } catch (...) {
      NativeError = "Unknown error in a native call";
    }
    return false;
  }

  // Raises NativeError as a JavaScript error. Never returns.
  duk_ret_t ThrowNativeError(duk_context* ctx);

  Platform::Variant NativeResult;
  Platform::DISPID NativeMember = Platform::DISPID_UNKNOWN;
  std::string NativeError;
  duk_errcode_t NativeErrorCode = DUK_ERR_ERROR;

protected:
  ~TJavaScriptNatives() = default;
};

// The natives of the heap the context belongs to.
TJavaScriptNatives& NativesOf(duk_context* ctx);

// Whether the object knows the name, and its member then. Raises what the
// object's lookup raises.
bool LookUp(Platform::IDispatch& object, const std::string& name, Platform::DISPID& member);

// Pushes the value a native call's C++ work left in the natives, and clears
// it; 1, the count of values a native function returns.
duk_ret_t PushNativeResult(duk_context* ctx);

// Keeps the proxies' handlers in the heap's stash; once, as the heap starts.
void InstallProxyHandlers(duk_context* ctx);

// Pushes a proxy of the object (null for none); the proxy holds a reference
// to the object until it is collected.
void PushObject(duk_context* ctx, const Platform::IDispatchPtr& object);

// The object a proxy holds, or null for any other value.
Platform::IDispatchPtr* HeldDispatch(duk_context* ctx, duk_idx_t index);

// Defines the name on the object at the index (the global object) as an
// accessor that reads and writes the global-member item's member of that
// name, raising a ReferenceError when no item knows it any more.
void DefineBareName(duk_context* ctx, duk_idx_t global, const std::string& name);

} // namespace Kavlo::JavaScript
