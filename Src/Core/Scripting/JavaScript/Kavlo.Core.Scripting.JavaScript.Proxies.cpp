#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Proxies.h"

#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Values.h"
#include "Platform/Kavlo.Platform.MemberCall.h"

#include <cstddef>
#include <vector>

// Every native function here follows the rule of TJavaScriptNatives: its
// C++ work runs inside Guard and its JavaScript error is raised afterwards.
namespace Kavlo::JavaScript {

using Platform::DISPID;
using Platform::IDispatch;
using Platform::IDispatchPtr;
using Platform::Variant;

bool LookUp(IDispatch& object, const std::string& name, DISPID& member)
{
  member = Platform::DISPID_UNKNOWN;
  return object.GetIDsOfNames({&name, 1}, {&member, 1}) == Platform::S_OK && member != Platform::DISPID_UNKNOWN;
}

// Pushes the value a native call's C++ work left.
duk_ret_t PushNativeResult(duk_context* ctx)
{
  TJavaScriptNatives& natives = NativesOf(ctx);
  PushValue(ctx, natives.NativeResult);
  natives.NativeResult = Variant();
  return 1;
}

namespace {

// Hidden keys: scripts cannot see them, and Proxy traps never see them.
constexpr const char* DispatchKey = DUK_HIDDEN_SYMBOL("dispatch"); // on a proxy's target
constexpr const char* ObjectKey = DUK_HIDDEN_SYMBOL("object");     // on a method function
constexpr const char* MemberKey = DUK_HIDDEN_SYMBOL("member");     // on a method function
constexpr const char* NameKey = DUK_HIDDEN_SYMBOL("name");         // on a bare-name accessor or a method function
constexpr const char* HandlerKey = DUK_HIDDEN_SYMBOL("handler");   // in the heap stash
// In the heap stash: the handler of an indexed property's proxy.
constexpr const char* IndexerHandlerKey = DUK_HIDDEN_SYMBOL("indexer");

// What a member lookup found: a value read, a method to call, or an
// indexed property, called with its index or indexed with [].
enum class TFound { Nothing, Value, Method, IndexedProperty };

bool IsHiddenOrSymbol(duk_context* ctx, duk_idx_t index)
{
  return !duk_is_string(ctx, index) || duk_is_symbol(ctx, index);
}

// Duktape hands an index such as a[0] to a trap as a number: it becomes the
// name "0", as every other property key is.
void NumberKeyToName(duk_context* ctx, duk_idx_t index)
{
  if (duk_is_number(ctx, index))
    duk_to_string(ctx, index);
}

// Raises the error of a bare name no item knows; the name is on the stack top.
duk_ret_t ThrowUndefined(duk_context* ctx)
{
  duk_push_sprintf(ctx, "identifier '%s' undefined", duk_get_string(ctx, -1));
  return ThrowError(ctx, DUK_ERR_REFERENCE_ERROR, duk_get_string(ctx, -1));
}

// The member of that name as a refused value's error names it.
std::string TakerOf(const std::string& name)
{
  return "'" + name + "'";
}

// Looks a member up by its kind: a property is read, a method or an
// indexed property found to be called.
TFound ReadMember(TJavaScriptNatives& natives, IDispatch& object, DISPID member)
{
  const Platform::TDispMemberKind kind = object.GetMemberKind(member);
  if (Platform::AccessOf(kind) == Platform::TMemberAccess::maCallable) {
    natives.NativeMember = member;
    return kind == Platform::TDispMemberKind::dmkIndexedProperty ? TFound::IndexedProperty : TFound::Method;
  }
  natives.NativeResult = Platform::ReadMember(object, member);
  return TFound::Value;
}

duk_ret_t CallMethod(duk_context* ctx);

// Pushes what a member lookup found: the value read, or a function that
// calls the member with its arguments (the object it belongs to and the
// member's name at the indexes); an indexed property's function is indexed
// with [] as well.
duk_ret_t PushFound(duk_context* ctx, TFound found, duk_idx_t objectIndex, duk_idx_t nameIndex)
{
  if (found == TFound::Value)
    return PushNativeResult(ctx);
  TJavaScriptNatives& natives = NativesOf(ctx);
  duk_push_c_function(ctx, &CallMethod, DUK_VARARGS);
  duk_dup(ctx, objectIndex);
  duk_put_prop_string(ctx, -2, ObjectKey);
  duk_push_int(ctx, natives.NativeMember);
  duk_put_prop_string(ctx, -2, MemberKey);
  duk_dup(ctx, nameIndex);
  duk_put_prop_string(ctx, -2, NameKey);
  if (found == TFound::IndexedProperty) {
    duk_push_heap_stash(ctx);
    duk_get_prop_string(ctx, -1, IndexerHandlerKey);
    duk_remove(ctx, -2);
    duk_push_proxy(ctx, 0);
  }
  return 1;
}

// [target key receiver]
duk_ret_t TrapGet(duk_context* ctx)
{
  NumberKeyToName(ctx, 1);
  TJavaScriptNatives& natives = NativesOf(ctx);
  IDispatchPtr* held = HeldDispatch(ctx, 0);
  TFound found = TFound::Nothing;
  if (held && !IsHiddenOrSymbol(ctx, 1)) {
    if (!natives.Guard([&] {
          DISPID member = Platform::DISPID_UNKNOWN;
          if (LookUp(**held, KeyName(ctx, 1), member))
            found = ReadMember(natives, **held, member);
        }))
      return natives.ThrowNativeError(ctx);
  }
  if (found == TFound::Nothing) {
    duk_dup(ctx, 1);
    duk_get_prop(ctx, 0);
    return 1;
  }
  return PushFound(ctx, found, 2, 1);
}

// [target key value receiver]
duk_ret_t TrapSet(duk_context* ctx)
{
  NumberKeyToName(ctx, 1);
  TJavaScriptNatives& natives = NativesOf(ctx);
  IDispatchPtr* held = HeldDispatch(ctx, 0);
  bool written = false;
  if (held && !IsHiddenOrSymbol(ctx, 1)) {
    if (!natives.Guard([&] {
          DISPID member = Platform::DISPID_UNKNOWN;
          const std::string name = KeyName(ctx, 1);
          if (!LookUp(**held, name, member))
            return;
          Platform::WriteMember(**held, member, {}, ReadValue(ctx, 2, TakerOf(name)));
          written = true;
        }))
      return natives.ThrowNativeError(ctx);
  }
  if (!written) {
    duk_dup(ctx, 1);
    duk_dup(ctx, 2);
    duk_put_prop(ctx, 0);
  }
  duk_push_true(ctx);
  return 1;
}

// [target key]
duk_ret_t TrapHas(duk_context* ctx)
{
  NumberKeyToName(ctx, 1);
  TJavaScriptNatives& natives = NativesOf(ctx);
  IDispatchPtr* held = HeldDispatch(ctx, 0);
  bool known = false;
  if (held && !IsHiddenOrSymbol(ctx, 1)) {
    if (!natives.Guard([&] {
          DISPID member = Platform::DISPID_UNKNOWN;
          known = LookUp(**held, KeyName(ctx, 1), member);
        }))
      return natives.ThrowNativeError(ctx);
  }
  if (!known)
    known = duk_has_prop(ctx, 0) != 0;
  duk_push_boolean(ctx, known);
  return 1;
}

// Calls the member of the held object with the function's arguments (the
// first count of the stack; the member's name above them, none for the
// default member) and pushes the result; gone is the error of an object
// that is gone.
duk_ret_t CallHeld(duk_context* ctx, IDispatchPtr* held, DISPID member, duk_idx_t count, const char* gone)
{
  if (!held)
    return ThrowError(ctx, DUK_ERR_TYPE_ERROR, gone);
  TJavaScriptNatives& natives = NativesOf(ctx);
  const bool named = duk_get_top(ctx) > count;
  const bool done = natives.Guard([&] {
    const std::string taker = named ? TakerOf(KeyName(ctx, count)) : "the default member";
    std::vector<Variant> args;
    args.reserve(static_cast<std::size_t>(count));
    for (duk_idx_t i = 0; i < count; ++i)
      args.push_back(ReadValue(ctx, i, taker));
    natives.NativeResult = Platform::CallMember(**held, member, args);
  });
  // A call that waited may have been ended by an interrupt: the script
  // stops before its next instruction, a catch of the call's error included.
  if (natives.InterruptRequested())
    KavloJavaScriptCheckInterruptNow(ctx);
  if (!done)
    return natives.ThrowNativeError(ctx);
  return PushNativeResult(ctx);
}

// [args...]; the function holds the object, the member and its name.
duk_ret_t CallMethod(duk_context* ctx)
{
  const duk_idx_t count = duk_get_top(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, ObjectKey);
  IDispatchPtr* held = HeldDispatch(ctx, -1);
  duk_get_prop_string(ctx, -2, MemberKey);
  const DISPID member = duk_get_int(ctx, -1);
  duk_get_prop_string(ctx, -3, NameKey);
  duk_replace(ctx, count);
  duk_set_top(ctx, count + 1);
  return CallHeld(ctx, held, member, count, "the method's object is gone");
}

// [args...]; the function is the target of an object's proxy.
duk_ret_t CallDefaultMember(duk_context* ctx)
{
  const duk_idx_t count = duk_get_top(ctx);
  duk_push_current_function(ctx);
  IDispatchPtr* held = HeldDispatch(ctx, -1);
  duk_pop(ctx);
  return CallHeld(ctx, held, Platform::DISPID_VALUE, count, "the object is gone");
}

// The object and member an indexed property's function holds (the target
// at index 0); null when the object is gone. Leaves the member's name on
// the stack.
IDispatchPtr* IndexedMember(duk_context* ctx, DISPID& member)
{
  duk_get_prop_string(ctx, 0, ObjectKey);
  IDispatchPtr* held = HeldDispatch(ctx, -1);
  duk_get_prop_string(ctx, 0, MemberKey);
  member = duk_get_int(ctx, -1);
  duk_pop_2(ctx);
  duk_get_prop_string(ctx, 0, NameKey);
  return held;
}

// [target key receiver]: an indexed property read with [].
duk_ret_t TrapIndexGet(duk_context* ctx)
{
  if (duk_is_symbol(ctx, 1)) {
    duk_dup(ctx, 1);
    duk_get_prop(ctx, 0);
    return 1;
  }
  TJavaScriptNatives& natives = NativesOf(ctx);
  DISPID member = Platform::DISPID_UNKNOWN;
  IDispatchPtr* held = IndexedMember(ctx, member);
  if (!held)
    return ThrowError(ctx, DUK_ERR_TYPE_ERROR, "the property's object is gone");
  if (!natives.Guard([&] {
        const Variant index = ReadValue(ctx, 1, TakerOf(KeyName(ctx, -1)));
        natives.NativeResult = Platform::CallMember(**held, member, {&index, 1});
      }))
    return natives.ThrowNativeError(ctx);
  return PushNativeResult(ctx);
}

// [target key value receiver]: an indexed property written with [].
duk_ret_t TrapIndexSet(duk_context* ctx)
{
  TJavaScriptNatives& natives = NativesOf(ctx);
  DISPID member = Platform::DISPID_UNKNOWN;
  IDispatchPtr* held = IndexedMember(ctx, member);
  if (duk_is_symbol(ctx, 1))
    return ThrowError(ctx, DUK_ERR_TYPE_ERROR, "an indexed property takes no symbol as its index");
  if (!held)
    return ThrowError(ctx, DUK_ERR_TYPE_ERROR, "the property's object is gone");
  if (!natives.Guard([&] {
        const std::string taker = TakerOf(KeyName(ctx, -1));
        const Variant index = ReadValue(ctx, 1, taker);
        Platform::WriteMember(**held, member, {&index, 1}, ReadValue(ctx, 2, taker));
      }))
    return natives.ThrowNativeError(ctx);
  duk_push_true(ctx);
  return 1;
}

duk_ret_t GetBareName(duk_context* ctx)
{
  TJavaScriptNatives& natives = NativesOf(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, NameKey);
  TFound found = TFound::Nothing;
  if (!natives.Guard([&] {
        const std::string name = KeyName(ctx, -1);
        IDispatchPtr owner;
        DISPID member = Platform::DISPID_UNKNOWN;
        if (natives.FindGlobalMember(name, owner, member)) {
          found = ReadMember(natives, *owner, member);
          if (found != TFound::Value)
            natives.NativeResult = Variant(owner);
        }
      }))
    return natives.ThrowNativeError(ctx);
  if (found == TFound::Nothing)
    return ThrowUndefined(ctx);
  if (found != TFound::Value) {
    PushNativeResult(ctx);
    return PushFound(ctx, found, duk_get_top_index(ctx), 1);
  }
  return PushNativeResult(ctx);
}

// [value]
duk_ret_t SetBareName(duk_context* ctx)
{
  TJavaScriptNatives& natives = NativesOf(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, NameKey);
  bool written = false;
  if (!natives.Guard([&] {
        const std::string name = KeyName(ctx, -1);
        IDispatchPtr owner;
        DISPID member = Platform::DISPID_UNKNOWN;
        if (!natives.FindGlobalMember(name, owner, member))
          return;
        Platform::WriteMember(*owner, member, {}, ReadValue(ctx, 0, TakerOf(name)));
        written = true;
      }))
    return natives.ThrowNativeError(ctx);
  if (!written)
    return ThrowUndefined(ctx);
  return 0;
}

// [target]
duk_ret_t FinalizeObject(duk_context* ctx)
{
  duk_get_prop_string(ctx, 0, DispatchKey);
  delete static_cast<IDispatchPtr*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  duk_push_undefined(ctx);
  duk_put_prop_string(ctx, 0, DispatchKey);
  return 0;
}

} // namespace

duk_ret_t TJavaScriptNatives::ThrowNativeError(duk_context* ctx)
{
  return ThrowError(ctx, NativeErrorCode, NativeError.c_str());
}

TJavaScriptNatives& NativesOf(duk_context* ctx)
{
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  return *static_cast<TJavaScriptNatives*>(functions.udata);
}

void InstallProxyHandlers(duk_context* ctx)
{
  duk_push_heap_stash(ctx);
  duk_push_object(ctx);
  const duk_function_list_entry traps[] = {
    {"get", &TrapGet, 3}, {"set", &TrapSet, 4}, {"has", &TrapHas, 2}, {nullptr, nullptr, 0}};
  duk_put_function_list(ctx, -1, traps);
  duk_put_prop_string(ctx, -2, HandlerKey);
  duk_push_object(ctx);
  const duk_function_list_entry indexerTraps[] = {
    {"get", &TrapIndexGet, 3}, {"set", &TrapIndexSet, 4}, {nullptr, nullptr, 0}};
  duk_put_function_list(ctx, -1, indexerTraps);
  duk_put_prop_string(ctx, -2, IndexerHandlerKey);
  duk_pop(ctx);
}

// The proxy's target holds a reference to the object that its finalizer
// gives back.
void PushObject(duk_context* ctx, const IDispatchPtr& object)
{
  if (!object) {
    duk_push_null(ctx);
    return;
  }
  if (Platform::AccessOf(object->GetMemberKind(Platform::DISPID_VALUE)) == Platform::TMemberAccess::maCallable)
    duk_push_c_function(ctx, &CallDefaultMember, DUK_VARARGS);
  else
    duk_push_object(ctx);
  duk_push_c_function(ctx, &FinalizeObject, 1);
  duk_set_finalizer(ctx, -2);
  duk_push_pointer(ctx, new IDispatchPtr(object));
  duk_put_prop_string(ctx, -2, DispatchKey);
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, HandlerKey);
  duk_remove(ctx, -2);
  duk_push_proxy(ctx, 0);
}

IDispatchPtr* HeldDispatch(duk_context* ctx, duk_idx_t index)
{
  if (!duk_is_object(ctx, index))
    return nullptr;
  duk_get_prop_string(ctx, index, DispatchKey);
  auto* held = static_cast<IDispatchPtr*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  return held;
}

void DefineBareName(duk_context* ctx, duk_idx_t global, const std::string& name)
{
  global = duk_normalize_index(ctx, global);
  duk_push_lstring(ctx, name.data(), name.size());
  for (duk_c_function accessor : {&GetBareName, &SetBareName}) {
    duk_push_c_function(ctx, accessor, accessor == &GetBareName ? 0 : 1);
    duk_push_lstring(ctx, name.data(), name.size());
    duk_put_prop_string(ctx, -2, NameKey);
  }
  duk_def_prop(ctx, global,
               DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE |
                 DUK_DEFPROP_SET_ENUMERABLE);
}

} // namespace Kavlo::JavaScript
