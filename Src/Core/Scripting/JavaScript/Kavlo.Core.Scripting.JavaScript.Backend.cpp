#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Backend.h"

#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.BareNames.h"
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.DebugLink.h"
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Proxies.h"
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Values.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.CreatableObjects.h"
#include "Core/Scripting/Kavlo.Core.Scripting.LanguageClasses.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include "duktape.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Duktape unwinds its errors with longjmp, so two rules hold throughout:
// no C++ exception leaves a function Duktape calls, and no C++ object with
// a destructor is alive on our side of a Duktape call that may throw. The
// native functions follow TJavaScriptNatives's rule; the calls into script
// from C++ all go through duk_pcall or duk_safe_call.
namespace Kavlo {

namespace {

using JavaScript::TJavaScriptNatives;
using Platform::DISPID;
using Platform::IDispatchPtr;
using Platform::Variant;

constexpr const char* BuiltInsKey = DUK_HIDDEN_SYMBOL("builtins"); // in the heap stash
// A global (no identifier) that Reset adds and deletes again to see that
// scripts can still add theirs.
constexpr const char* ExtensibleProbe = "extensible probe";

// The file name scripts compile under (breakpoints name it).
constexpr const char* ScriptFileName = "script";

// What Duktape's error says when an allocation was refused.
constexpr const char* AllocationFailedText = "alloc failed";

std::atomic<std::size_t> MemoryLimit = std::size_t(1) << 30;

class TJavaScriptBackend;

// The backend whose heap has the user data.
TJavaScriptBackend& BackendOf(void* udata);
TJavaScriptBackend& BackendOf(duk_context* ctx);

// The JavaScript backend: one Duktape heap, created on demand and destroyed
// by Close (running no finalizer of a script); Reset keeps it, deletes every
// enumerable global the scripts added (the finalizers of what they held
// run then, under the interrupt check) (declarations and assignments make enumerable ones; one a script
// defines as not enumerable on purpose stays) and defines the named items
// again (a script may have deleted them).
// Dispatch objects appear as proxies (Kavlo.Core.Scripting.JavaScript.Proxies);
// named items are read-only, non-enumerable globals; bare names of the
// script that a global-member item knows become accessors of the global
// object, looked up again through the items (first added first) at every
// use.
//
// Used by one thread at a time; only the interrupt check runs for another
// thread's request (it reads the site's flag).
class TJavaScriptBackend final : public IScriptBackend, public TJavaScriptNatives
{
public:
  ~TJavaScriptBackend() override { DestroyHeap(); }

  void AddNamedItem(const std::string& name, const IDispatchPtr& object, bool globalMembers) override
  {
    auto item = std::ranges::find(FItems, name, &TItem::Name);
    if (item != FItems.end()) {
      Unpublish(*item);
      *item = {name, object, globalMembers};
    } else {
      item = FItems.insert(FItems.end(), {name, object, globalMembers});
    }
    Publish(*item);
  }

  bool RemoveNamedItem(const std::string& name) override
  {
    const auto known = std::ranges::find(FItems, name, &TItem::Name);
    if (known != FItems.end()) {
      Unpublish(*known);
      FItems.erase(known);
    }
    return true;
  }

  bool Open(const std::string& text, IScriptBackendSite& site) override
  {
    FSite = &site;
    EnsureHeap();
    WatchLines(site);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
      return true;
    FTextNames = JavaScript::BareNamesOf(text);
    BindBareNames(FTextNames);
    duk_push_string(FContext, ScriptFileName);
    if (duk_pcompile_lstring_filename(FContext, 0, text.data(), text.size()) != 0)
      return ReportError("compilation error");
    if (duk_pcall(FContext, 0) != 0)
      return ReportError("runtime error");
    duk_pop(FContext);
    return true;
  }

  void Close() override
  {
    DestroyHeap();
    FItems.clear();
    FTextNames.clear();
    FBoundNames.clear();
  }

  bool Reset() override
  {
    FTextNames.clear();
    FBoundNames.clear();
    if (!FContext)
      return true;
    FDebugLink.Unwatch(FContext);
    if (!SafeCall(&DeleteAddedGlobals, nullptr))
      return false;
    for (const TItem& item : FItems)
      Publish(item);
    return true;
  }

  bool Call(const std::string& name, std::span<Variant> args, Variant& result) override
  {
    EnsureHeap();
    BindBareNames(FTextNames);
    TCallRequest request{name.c_str(), args, false};
    if (duk_safe_call(FContext, &CallProcedure, &request, 0, 1) != 0) {
      ReportError("runtime error");
      return request.Found;
    }
    if (request.Found)
      ReadResult(result);
    duk_pop(FContext);
    return request.Found;
  }

  void Evaluate(const std::string& expression, Variant& result) override
  {
    EnsureHeap();
    BindBareNames(JavaScript::BareNamesOf(expression));
    duk_push_string(FContext, "expression");
    if (duk_pcompile_lstring_filename(FContext, DUK_COMPILE_EVAL, expression.data(), expression.size()) != 0) {
      ReportError("compilation error");
      return;
    }
    if (duk_pcall(FContext, 0) != 0) {
      ReportError("runtime error");
      return;
    }
    ReadResult(result);
    duk_pop(FContext);
  }

  bool CheckSyntax(const std::string& text, IScriptBackendSite& site) override
  {
    EnsureHeap();
    duk_push_string(FContext, ScriptFileName);
    const bool ok = duk_pcompile_lstring_filename(FContext, 0, text.data(), text.size()) == 0;
    if (!ok)
      ReportError("compilation error", &site);
    else
      duk_pop(FContext);
    return ok;
  }

  bool FindGlobalMember(const std::string& name, IDispatchPtr& owner, DISPID& member) override
  {
    for (const TItem& item : FItems) {
      if (item.Global && item.Object && JavaScript::LookUp(*item.Object, name, member)) {
        owner = item.Object;
        return true;
      }
    }
    return false;
  }

  bool InterruptRequested() noexcept override
  {
    try {
      return FSite && FSite->InterruptRequested();
    } catch (...) {
      // Asked from inside the interpreter, which cannot take an exception:
      // a site that cannot answer has not asked for an interrupt.
      return false;
    }
  }

private:
  struct TItem
  {
    std::string Name;
    IDispatchPtr Object;
    bool Global;
  };

  struct TCallRequest
  {
    const char* Name;
    std::span<Variant> Args;
    bool Found;
  };

  // The value on the stack top, as the host's.
  void ReadResult(Variant& result)
  {
    try {
      result = JavaScript::ReadValue(FContext, -1, "a script's result");
    } catch (const JavaScript::EJavaScriptTypeError& error) {
      if (FSite)
        FSite->ScriptError({"runtime error", std::string("TypeError: ") + error.what(), 0, -1});
    } catch (const std::bad_alloc&) {
      ReportOutOfMemory();
    }
  }

  // With a debugger listening, the heap stops at the site's breakpoint
  // lines and at debugger statements; otherwise it runs unchecked.
  void WatchLines(IScriptBackendSite& site)
  {
    if (!site.Debugging())
      FDebugLink.Unwatch(FContext);
    else if (!FDebugLink.Watch(FContext, ScriptFileName, site.BreakPoints()))
      ReportOutOfMemory();
  }

  void DebugBreak(int line)
  {
    if (FSite)
      FSite->DebugBreak(line);
  }

  static void Fatal(void*, const char* message)
  {
    std::fprintf(stderr, "JavaScript interpreter failure: %s\n", message ? message : "");
    std::abort();
  }

  void EnsureHeap()
  {
    if (FContext)
      return;
    FContext = duk_create_heap(&Allocate, &Reallocate, &Free, static_cast<TJavaScriptNatives*>(this), &Fatal);
    if (!FContext)
      throw Exception("Could not create the JavaScript interpreter");
    JavaScript::InstallProxyHandlers(FContext);
    if (!SafeCall(&DefineBuiltIns, nullptr) || !SafeCall(&RecordBuiltIns, nullptr)) {
      DestroyHeap();
      throw Exception("Could not create the JavaScript interpreter");
    }
    for (const TItem& item : FItems)
      Publish(item);
  }

  // Each block the interpreter gets starts with its size, so that what the
  // heap holds can be counted against the limit.
  struct alignas(std::max_align_t) TBlockHeader
  {
    std::size_t Size;
  };

  bool MayGrowBy(std::size_t bytes) const
  {
    const std::size_t limit = MemoryLimit.load(std::memory_order_relaxed);
    return FAllocated <= limit && bytes <= limit - FAllocated;
  }

  static void* Allocate(void* udata, duk_size_t size) { return Reallocate(udata, nullptr, size); }

  static void* Reallocate(void* udata, void* block, duk_size_t size)
  {
    TJavaScriptBackend& self = BackendOf(udata);
    TBlockHeader* header = block ? static_cast<TBlockHeader*>(block) - 1 : nullptr;
    const std::size_t held = header ? header->Size : 0;
    if (size > held && !self.MayGrowBy(size - held))
      return nullptr;
    if (size > std::numeric_limits<std::size_t>::max() - sizeof(TBlockHeader))
      return nullptr;
    auto* grown = static_cast<TBlockHeader*>(std::realloc(header, sizeof(TBlockHeader) + size));
    if (!grown)
      return nullptr;
    grown->Size = size;
    self.FAllocated = self.FAllocated - held + size;
    return grown + 1;
  }

  static void Free(void* udata, void* block)
  {
    if (!block)
      return;
    TBlockHeader* header = static_cast<TBlockHeader*>(block) - 1;
    BackendOf(udata).FAllocated -= header->Size;
    std::free(header);
  }

  // Memory our side of a call could not get becomes the script's error.
  void ReportOutOfMemory()
  {
    if (FSite)
      FSite->ScriptError({"runtime error", std::string("Error: ") + JavaScript::OutOfMemoryText, 0, -1});
  }

  // Runs the function on the heap in a protected call; false when it raised.
  bool SafeCall(duk_safe_call_function function, void* data)
  {
    const bool ok = duk_safe_call(FContext, function, data, 0, 1) == 0;
    duk_pop(FContext);
    return ok;
  }

  void DestroyHeap()
  {
    if (!FContext)
      return;
    FDebugLink.Forget(FContext);
    // Closing runs no script code: a finalizer runs while a script of the
    // heap runs or as Reset drops what it held, never after.
    KavloJavaScriptForgetFinalizers(FContext);
    duk_destroy_heap(FContext);
    FContext = nullptr;
  }

  // A named item without global members is a read-only global (one a
  // script defined of the same name gives way).
  void Publish(const TItem& item)
  {
    if (FContext && !item.Global)
      SafeCall(&DefineItemGlobal, const_cast<TItem*>(&item));
  }

  void Unpublish(const TItem& item)
  {
    if (FContext && !item.Global)
      SafeCall(&DeleteGlobal, const_cast<std::string*>(&item.Name));
  }

  bool IsPublishedName(std::string_view name) const
  {
    return std::ranges::any_of(FItems, [name](const TItem& item) { return !item.Global && item.Name == name; });
  }

  // Makes each name the script does not define itself, and some global-member
  // item knows, an accessor of the global object.
  void BindBareNames(const std::set<std::string>& names)
  {
    if (std::none_of(FItems.begin(), FItems.end(), [](const TItem& item) { return item.Global; }))
      return;
    duk_push_global_object(FContext);
    for (const std::string& name : names) {
      if (FBoundNames.contains(name) || duk_has_prop_lstring(FContext, -1, name.data(), name.size()))
        continue;
      IDispatchPtr owner;
      DISPID member = Platform::DISPID_UNKNOWN;
      if (!FindGlobalMember(name, owner, member))
        continue;
      FBoundNames.insert(name);
      JavaScript::DefineBareName(FContext, -1, name);
    }
    duk_pop(FContext);
  }

  duk_context* FContext = nullptr;
  std::size_t FAllocated = 0; // by the heap now
  IScriptBackendSite* FSite = nullptr;
  std::vector<TItem> FItems; // in the order added
  std::set<std::string> FTextNames;
  std::set<std::string> FBoundNames;
  TJavaScriptDebugLink FDebugLink{[this](int line) { DebugBreak(line); }};

  static duk_ret_t CallProcedure(duk_context* ctx, void* data);
  static duk_ret_t DefineBuiltIns(duk_context* ctx, void* data);
  static duk_ret_t CreateActiveXObject(duk_context* ctx);
  static duk_ret_t RecordBuiltIns(duk_context* ctx, void* data);
  static duk_ret_t DefineItemGlobal(duk_context* ctx, void* data);
  static duk_ret_t DeleteGlobal(duk_context* ctx, void* data);
  static duk_ret_t DeleteAddedGlobals(duk_context* ctx, void* data);
  static duk_ret_t DescribeError(duk_context* ctx, void* data);
  bool ReportError(const char* source, IScriptBackendSite* site = nullptr);
};

TJavaScriptBackend& BackendOf(void* udata)
{
  return static_cast<TJavaScriptBackend&>(*static_cast<TJavaScriptNatives*>(udata));
}

TJavaScriptBackend& BackendOf(duk_context* ctx)
{
  return static_cast<TJavaScriptBackend&>(JavaScript::NativesOf(ctx));
}

// Pushes the procedure's result; the request says whether it exists.
duk_ret_t TJavaScriptBackend::CallProcedure(duk_context* ctx, void* data)
{
  auto& request = *static_cast<TCallRequest*>(data);
  duk_get_global_string(ctx, request.Name);
  request.Found = duk_is_function(ctx, -1) != 0;
  if (!request.Found)
    return 1;
  for (const Variant& arg : request.Args)
    JavaScript::PushValue(ctx, arg);
  duk_call(ctx, static_cast<duk_idx_t>(request.Args.size()));
  return 1;
}

// Pushes an enumerator of the global object's own names (with flags, more
// than the enumerable ones); the global object stays below it.
void EnumerateGlobals(duk_context* ctx, duk_uint_t flags = 0)
{
  duk_push_global_object(ctx);
  duk_enum(ctx, -1, DUK_ENUM_OWN_PROPERTIES_ONLY | flags);
}

// Adds our globals to the language's: the constructor of the objects of the
// creatable-object table; keeps what tells a Date.
duk_ret_t TJavaScriptBackend::DefineBuiltIns(duk_context* ctx, void*)
{
  JavaScript::RememberDates(ctx);
  duk_push_global_object(ctx);
  duk_push_c_function(ctx, &CreateActiveXObject, 1);
  duk_put_prop_string(ctx, -2, "ActiveXObject");
  duk_pop(ctx);
  return 0;
}

// new ActiveXObject(name): a new object of the creatable-object table.
duk_ret_t TJavaScriptBackend::CreateActiveXObject(duk_context* ctx)
{
  TJavaScriptBackend& self = BackendOf(ctx);
  duk_size_t length = 0;
  const char* name = duk_safe_to_lstring(ctx, 0, &length);
  if (!self.Guard([&] {
        const std::string wanted = JavaScript::Utf8OfScriptText(name, length);
        IDispatchPtr object = TCreatableObjects::Create(wanted);
        if (!object)
          throw Exception("ActiveX component can't create object: '" + std::string(wanted) + "'");
        self.NativeResult = Variant(std::move(object));
      }))
    return self.ThrowNativeError(ctx);
  return JavaScript::PushNativeResult(ctx);
}

// Marks every name of the fresh global object as built in.
duk_ret_t TJavaScriptBackend::RecordBuiltIns(duk_context* ctx, void*)
{
  duk_push_heap_stash(ctx);
  duk_push_object(ctx);
  EnumerateGlobals(ctx, DUK_ENUM_INCLUDE_NONENUMERABLE);
  while (duk_next(ctx, -1, 0)) {
    duk_push_true(ctx);
    duk_put_prop(ctx, -5);
  }
  duk_pop_2(ctx);
  duk_put_prop_string(ctx, -2, BuiltInsKey);
  return 0;
}

// Defines the item's global; data is the item.
duk_ret_t TJavaScriptBackend::DefineItemGlobal(duk_context* ctx, void* data)
{
  const TItem& item = *static_cast<const TItem*>(data);
  duk_push_global_object(ctx);
  duk_push_lstring(ctx, item.Name.data(), item.Name.size());
  JavaScript::PushObject(ctx, item.Object);
  duk_def_prop(ctx, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_SET_CONFIGURABLE |
                 DUK_DEFPROP_CLEAR_ENUMERABLE | DUK_DEFPROP_FORCE);
  return 0;
}

// Deletes a global, even one a script declared; data is its name.
duk_ret_t TJavaScriptBackend::DeleteGlobal(duk_context* ctx, void* data)
{
  const std::string& name = *static_cast<const std::string*>(data);
  duk_push_global_object(ctx);
  duk_push_lstring(ctx, name.data(), name.size());
  duk_def_prop(ctx, -2, DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
  duk_push_lstring(ctx, name.data(), name.size());
  duk_del_prop(ctx, -2);
  return 0;
}

// Deletes every enumerable global neither built in nor a named item; raises
// when the global object no longer takes new globals (a script prevented it).
duk_ret_t TJavaScriptBackend::DeleteAddedGlobals(duk_context* ctx, void*)
{
  const TJavaScriptBackend& self = BackendOf(ctx);
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, BuiltInsKey); // [stash builtins]
  EnumerateGlobals(ctx);                     // [stash builtins global enum]
  while (duk_next(ctx, -1, 0)) {
    duk_dup(ctx, -1);
    duk_size_t length = 0;
    const char* key = duk_get_lstring(ctx, -1, &length);
    if (duk_has_prop(ctx, -5) || (key && self.IsPublishedName({key, length}))) {
      duk_pop(ctx);
      continue;
    }
    duk_dup(ctx, -1);
    duk_def_prop(ctx, -4, DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_FORCE);
    duk_del_prop(ctx, -3);
  }
  duk_pop(ctx);
  duk_push_true(ctx);
  duk_put_prop_string(ctx, -2, ExtensibleProbe);
  duk_del_prop_string(ctx, -1, ExtensibleProbe);
  return 0;
}

// [error] -> [line description]
duk_ret_t TJavaScriptBackend::DescribeError(duk_context* ctx, void*)
{
  duk_int_t line = 0;
  if (duk_is_error(ctx, 0)) {
    duk_get_prop_string(ctx, 0, "lineNumber");
    line = duk_to_int(ctx, -1);
    duk_pop(ctx);
  }
  duk_push_int(ctx, line);
  duk_dup(ctx, 0);
  duk_to_string(ctx, -1);
  return 2;
}

// Reports the error on the stack top to the site and pops it; false.
bool TJavaScriptBackend::ReportError(const char* source, IScriptBackendSite* site)
{
  if (!site)
    site = FSite;
  if (duk_safe_call(FContext, &DescribeError, nullptr, 1, 2) != 0) {
    duk_pop_2(FContext);
    duk_push_int(FContext, 0);
    duk_push_string(FContext, "Unknown JavaScript error");
  }
  // Duktape reports no column.
  duk_size_t length = 0;
  const char* description = duk_get_lstring(FContext, -1, &length);
  TScriptError error{source, JavaScript::Utf8OfScriptText(description, length), duk_get_int(FContext, -2), -1};
  duk_pop_2(FContext);
  // Compilation errors name their line only in the text: "... (line N)".
  const std::size_t mark = error.Description.rfind(" (line ");
  if (mark != std::string::npos && error.Description.back() == ')') {
    error.Line = std::atoi(error.Description.c_str() + mark + 7);
    error.Description.erase(mark);
  }
  if (error.Description.ends_with(AllocationFailedText))
    error.Description = error.Description.substr(0, error.Description.size() - std::strlen(AllocationFailedText)) +
      JavaScript::OutOfMemoryText + " (a JavaScript interpreter may use " +
      std::to_string(GetJavaScriptMemoryLimit() >> 20) + " MiB)";
  if (site && !InterruptRequested())
    site->ScriptError(error);
  return false;
}

} // namespace

} // namespace Kavlo

extern "C" duk_bool_t KavloJavaScriptInterruptRequested(void* udata)
{
  return udata && Kavlo::BackendOf(udata).InterruptRequested();
}

namespace Kavlo {

std::unique_ptr<IScriptBackend> CreateJavaScriptBackend()
{
  return std::make_unique<TJavaScriptBackend>();
}

void SetJavaScriptMemoryLimit(std::size_t bytes)
{
  MemoryLimit = bytes;
}

std::size_t GetJavaScriptMemoryLimit()
{
  return MemoryLimit;
}

void RegisterJavaScriptBackend()
{
  TScriptBackends::Register("JavaScript", &CreateJavaScriptBackend);
  RegScriptEngines();
}

} // namespace Kavlo
