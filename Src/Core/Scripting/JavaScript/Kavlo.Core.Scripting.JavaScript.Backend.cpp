#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Backend.h"

#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.DebugLink.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.CreatableObjects.h"
#include "Core/Scripting/Kavlo.Core.Scripting.LanguageClasses.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.MemberCall.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include "duktape.h"

#include <algorithm>
#include <atomic>
#include <cmath>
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
// a destructor is alive on our side of a Duktape call that may throw. Every
// native function therefore runs its C++ work inside Guard (which catches
// everything and calls Duktape only through protected calls), keeps what
// outlives that work in the backend's members and raises its JavaScript
// error only afterwards; the calls into script from C++ all go through
// duk_pcall or duk_safe_call.
namespace Kavlo {

namespace {

using Platform::DISPID;
using Platform::IDispatch;
using Platform::IDispatchPtr;
using Platform::Variant;

// Hidden keys: scripts cannot see them, and Proxy traps never see them.
constexpr const char* DispatchKey = DUK_HIDDEN_SYMBOL("dispatch"); // on a proxy's target
constexpr const char* ObjectKey = DUK_HIDDEN_SYMBOL("object");     // on a method function
constexpr const char* MemberKey = DUK_HIDDEN_SYMBOL("member");     // on a method function
constexpr const char* NameKey = DUK_HIDDEN_SYMBOL("name");         // on a bare-name accessor
constexpr const char* HandlerKey = DUK_HIDDEN_SYMBOL("handler");   // in the heap stash
// In the heap stash: the handler of an indexed property's proxy.
constexpr const char* IndexerHandlerKey = DUK_HIDDEN_SYMBOL("indexer");
constexpr const char* BuiltInsKey = DUK_HIDDEN_SYMBOL("builtins"); // in the heap stash
// A global (no identifier) that Reset adds and deletes again to see that
// scripts can still add theirs.
constexpr const char* ExtensibleProbe = "extensible probe";

// The file name scripts compile under (breakpoints name it).
constexpr const char* ScriptFileName = "script";

constexpr const char* OutOfMemoryText = "Out of memory";
// What Duktape's error says when an allocation was refused.
constexpr const char* AllocationFailedText = "alloc failed";

std::atomic<std::size_t> MemoryLimit = std::size_t(1) << 30;

// Duktape's flag that makes an error raised from C name the script's line,
// not the line of our source that raised it.
constexpr duk_errcode_t BlameTheScript = 1L << 24;

// Raises a JavaScript error of the kind, with the message.
duk_ret_t ThrowError(duk_context* ctx, duk_errcode_t code, const char* message)
{
  duk_error_raw(ctx, code | BlameTheScript, nullptr, 0, "%s", message);
  return 0; // not reached: duk_error_raw unwinds
}

bool IsIdentifierStart(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool IsIdentifierPart(char c)
{
  return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

// Where the comment or string literal starting at i ends (i itself when
// none starts there); an unterminated one runs to the end of the text.
std::size_t SkipCommentOrString(const std::string& text, std::size_t i)
{
  const char c = text[i];
  const char next = i + 1 < text.size() ? text[i + 1] : '\0';
  if (c == '/' && next == '/')
    return std::min(text.find('\n', i), text.size());
  if (c == '/' && next == '*') {
    const std::size_t end = text.find("*/", i + 2);
    return end == std::string::npos ? text.size() : end + 2;
  }
  if (c != '"' && c != '\'')
    return i;
  for (std::size_t end = i + 1; end < text.size(); ++end) {
    if (text[end] == '\\')
      ++end;
    else if (text[end] == c || text[end] == '\n')
      return end + 1;
  }
  return text.size();
}

// The names a text may use as bare identifiers: every identifier outside
// comments and string literals that does not follow a '.' (extra names, as
// in a regular expression literal, cost only a lookup).
std::set<std::string> BareNamesOf(const std::string& text)
{
  std::set<std::string> names;
  for (std::size_t i = 0; i < text.size();) {
    if (const std::size_t end = SkipCommentOrString(text, i); end != i) {
      i = end;
      continue;
    }
    if (!IsIdentifierStart(text[i]) || (i > 0 && IsIdentifierPart(text[i - 1]))) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && IsIdentifierPart(text[end]))
      ++end;
    if (i == 0 || text[i - 1] != '.')
      names.insert(text.substr(i, end - i));
    i = end;
  }
  return names;
}

// JavaScript texts are UTF-16: Duktape keeps a character beyond U+FFFF as
// two surrogates of three bytes each, while the host's UTF-8 writes it as
// one four-byte sequence. These two convert at the border.

// The surrogate whose three bytes start at the offset, else 0.
char32_t SurrogateAt(std::string_view bytes, std::size_t at)
{
  const auto byte = [bytes](std::size_t offset) { return static_cast<unsigned char>(bytes[offset]); };
  if (at + 3 > bytes.size() || byte(at) != 0xED || byte(at + 1) < 0xA0 || (byte(at + 2) & 0xC0) != 0x80)
    return 0;
  return 0xD000 | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
}

// The UTF-8 of a Duktape text: each surrogate pair becomes its character, a
// surrogate without its partner U+FFFD.
std::string Utf8OfScriptText(const char* text, duk_size_t length)
{
  const std::string_view bytes = text ? std::string_view(text, length) : std::string_view();
  if (bytes.find('\xED') == std::string_view::npos)
    return std::string(bytes);
  std::string utf8;
  utf8.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const char32_t high = SurrogateAt(bytes, at);
    if (high == 0) {
      utf8 += bytes[at++];
      continue;
    }
    at += 3;
    const char32_t low = high < 0xDC00 ? SurrogateAt(bytes, at) : 0;
    if (low < 0xDC00) {
      Platform::AppendUtf8(utf8, Platform::ReplacementCharacter);
      continue;
    }
    at += 3;
    Platform::AppendUtf8(utf8, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
  }
  return utf8;
}

// Pushes UTF-8 as a Duktape text: a character beyond U+FFFF as its two
// surrogates, so that scripts count and index it as JavaScript does.
void PushScriptText(duk_context* ctx, std::string_view utf8)
{
  const auto beyondPlane = [](char c) { return static_cast<unsigned char>(c) >= 0xF0; };
  if (std::none_of(utf8.begin(), utf8.end(), beyondPlane)) {
    duk_push_lstring(ctx, utf8.data(), utf8.size());
    return;
  }
  std::string text;
  text.reserve(utf8.size() + utf8.size() / 2);
  const auto appendUnit = [&text](char32_t unit) {
    text += static_cast<char>(0xE0 | (unit >> 12));
    text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (unit & 0x3F));
  };
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t start = at;
    const char32_t character = Platform::DecodeUtf8(utf8, at);
    if (character <= 0xFFFF) {
      text.append(utf8.substr(start, at - start));
      continue;
    }
    appendUnit(0xD800 + ((character - 0x10000) >> 10));
    appendUnit(0xDC00 + ((character - 0x10000) & 0x3FF));
  }
  duk_push_lstring(ctx, text.data(), text.size());
}

// The IDispatchPtr a dispatch proxy holds, or null for any other value.
IDispatchPtr* HeldDispatch(duk_context* ctx, duk_idx_t index)
{
  if (!duk_is_object(ctx, index))
    return nullptr;
  duk_get_prop_string(ctx, index, DispatchKey);
  auto* held = static_cast<IDispatchPtr*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  return held;
}

// The value a JavaScript value stands for in the host.
Variant ReadValue(duk_context* ctx, duk_idx_t index)
{
  switch (duk_get_type(ctx, index)) {
  case DUK_TYPE_NULL:
    return Variant::Null();
  case DUK_TYPE_BOOLEAN:
    return Variant(duk_get_boolean(ctx, index) != 0);
  case DUK_TYPE_NUMBER: {
    const double number = duk_get_number(ctx, index);
    if (std::trunc(number) == number && number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max())
      return Variant(static_cast<std::int32_t>(number));
    return Variant(number);
  }
  case DUK_TYPE_STRING: {
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, index, &length);
    return Variant(Utf8OfScriptText(text, length));
  }
  case DUK_TYPE_OBJECT:
    if (IDispatchPtr* held = HeldDispatch(ctx, index))
      return Variant(*held);
    if (duk_is_function(ctx, index))
      return {};
    duk_dup(ctx, index);
    {
      duk_size_t length = 0;
      const char* text = duk_safe_to_lstring(ctx, -1, &length);
      Variant value{Utf8OfScriptText(text, length)};
      duk_pop(ctx);
      return value;
    }
  default:
    return {};
  }
}

class TJavaScriptBackend;

TJavaScriptBackend& BackendOf(duk_context* ctx);

// The JavaScript backend: one Duktape heap, created on demand and destroyed
// by Close; Reset keeps it and deletes every enumerable global the scripts
// added (declarations and assignments make enumerable ones; one a script
// defines as not enumerable on purpose stays).
// Dispatch objects appear as Proxy objects whose get, set and has traps go
// through the dispatch interface; named items are read-only, non-enumerable
// globals; bare names of the script that a global-member item knows become
// accessors of the global object, looked up again through the items (first
// added first) at every use.
//
// Used by one thread at a time; only the interrupt check runs for another
// thread's request (it reads the site's flag).
class TJavaScriptBackend final : public IScriptBackend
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
    FTextNames = BareNamesOf(text);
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
    if (FContext)
      FDebugLink.Unwatch(FContext);
    return !FContext || SafeCall(&DeleteAddedGlobals, nullptr);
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
    BindBareNames(BareNamesOf(expression));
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

  // The value on the stack top, as the host's.
  void ReadResult(Variant& result)
  {
    try {
      result = ReadValue(FContext, -1);
    } catch (const std::bad_alloc&) {
      ReportOutOfMemory();
    }
  }

  bool InterruptRequested() noexcept
  {
    try {
      return FSite && FSite->InterruptRequested();
    } catch (...) {
      // Asked from inside the interpreter, which cannot take an exception:
      // a site that cannot answer has not asked for an interrupt.
      return false;
    }
  }

  // The native functions: Duktape calls them with the backend's heap.
  static duk_ret_t TrapGet(duk_context* ctx);
  static duk_ret_t TrapSet(duk_context* ctx);
  static duk_ret_t TrapHas(duk_context* ctx);
  static duk_ret_t CallMethod(duk_context* ctx);
  static duk_ret_t CallDefaultMember(duk_context* ctx);
  static duk_ret_t TrapIndexGet(duk_context* ctx);
  static duk_ret_t TrapIndexSet(duk_context* ctx);
  static duk_ret_t GetBareName(duk_context* ctx);
  static duk_ret_t SetBareName(duk_context* ctx);
  static duk_ret_t FinalizeObject(duk_context* ctx);
  static duk_ret_t CreateActiveXObject(duk_context* ctx);

private:
  struct TItem
  {
    std::string Name;
    IDispatchPtr Object;
    bool Global;
  };

  // Calls the member of the held object with the function's arguments (all
  // of the stack) and pushes the result; gone is the error of an object
  // that is gone.
  static duk_ret_t CallHeld(duk_context* ctx, IDispatchPtr* held, DISPID member, const char* gone);

  // What a member lookup found: a value read, a method to call, or an
  // indexed property, called with its index or indexed with [].
  enum class TFound { Nothing, Value, Method, IndexedProperty };

  struct TCallRequest
  {
    const char* Name;
    std::span<Variant> Args;
    bool Found;
  };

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
    FContext = duk_create_heap(&Allocate, &Reallocate, &Free, this, &Fatal);
    if (!FContext)
      throw Exception("Could not create the JavaScript interpreter");
    duk_push_heap_stash(FContext);
    duk_push_object(FContext);
    const duk_function_list_entry traps[] = {
      {"get", &TrapGet, 3}, {"set", &TrapSet, 4}, {"has", &TrapHas, 2}, {nullptr, nullptr, 0}};
    duk_put_function_list(FContext, -1, traps);
    duk_put_prop_string(FContext, -2, HandlerKey);
    duk_push_object(FContext);
    const duk_function_list_entry indexerTraps[] = {
      {"get", &TrapIndexGet, 3}, {"set", &TrapIndexSet, 4}, {nullptr, nullptr, 0}};
    duk_put_function_list(FContext, -1, indexerTraps);
    duk_put_prop_string(FContext, -2, IndexerHandlerKey);
    duk_pop(FContext);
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
    auto& self = *static_cast<TJavaScriptBackend*>(udata);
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
    static_cast<TJavaScriptBackend*>(udata)->FAllocated -= header->Size;
    std::free(header);
  }

  // Memory our side of a call could not get becomes the script's error.
  void ReportOutOfMemory()
  {
    if (FSite)
      FSite->ScriptError({"runtime error", std::string("Error: ") + OutOfMemoryText, 0, -1});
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
      duk_push_lstring(FContext, name.data(), name.size());
      for (duk_c_function accessor : {&GetBareName, &SetBareName}) {
        duk_push_c_function(FContext, accessor, accessor == &GetBareName ? 0 : 1);
        duk_push_lstring(FContext, name.data(), name.size());
        duk_put_prop_string(FContext, -2, NameKey);
      }
      duk_def_prop(FContext, -4,
                   DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_HAVE_SETTER | DUK_DEFPROP_SET_CONFIGURABLE |
                     DUK_DEFPROP_SET_ENUMERABLE);
    }
    duk_pop(FContext);
  }

  bool FindGlobalMember(const std::string& name, IDispatchPtr& owner, DISPID& member)
  {
    for (const TItem& item : FItems) {
      if (!item.Global || !item.Object)
        continue;
      DISPID id = Platform::DISPID_UNKNOWN;
      if (item.Object->GetIDsOfNames({&name, 1}, {&id, 1}) == Platform::S_OK && id != Platform::DISPID_UNKNOWN) {
        owner = item.Object;
        member = id;
        return true;
      }
    }
    return false;
  }

  // Pushes a proxy of the object (null for none). Its target holds a
  // reference to the object that its finalizer gives back; an object whose
  // default member takes arguments is callable: obj(0).
  void PushObject(const IDispatchPtr& object)
  {
    if (!object) {
      duk_push_null(FContext);
      return;
    }
    if (Platform::AccessOf(object->GetMemberKind(Platform::DISPID_VALUE)) == Platform::TMemberAccess::maCallable)
      duk_push_c_function(FContext, &CallDefaultMember, DUK_VARARGS);
    else
      duk_push_object(FContext);
    duk_push_c_function(FContext, &FinalizeObject, 1);
    duk_set_finalizer(FContext, -2);
    duk_push_pointer(FContext, new IDispatchPtr(object));
    duk_put_prop_string(FContext, -2, DispatchKey);
    duk_push_heap_stash(FContext);
    duk_get_prop_string(FContext, -1, HandlerKey);
    duk_remove(FContext, -2);
    duk_push_proxy(FContext, 0);
  }

  void PushValue(const Variant& value)
  {
    if (value.IsArray()) {
      const duk_idx_t array = duk_push_array(FContext);
      duk_uarridx_t index = 0;
      for (int i = value.ArrayLowBound(); i <= value.ArrayHighBound(); ++i) {
        PushValue(value.ArrayItem(i));
        duk_put_prop_index(FContext, array, index++);
      }
      return;
    }
    switch (value.VarType() & Platform::varTypeMask) {
    case Platform::varNull:
      duk_push_null(FContext);
      break;
    case Platform::varBoolean:
      duk_push_boolean(FContext, value.AsBoolean());
      break;
    case Platform::varSmallint:
    case Platform::varInteger:
    case Platform::varSingle:
    case Platform::varDouble:
    case Platform::varCurrency:
    case Platform::varDate:
    case Platform::varShortInt:
    case Platform::varByte:
    case Platform::varWord:
    case Platform::varLongWord:
    case Platform::varInt64:
    case Platform::varUInt64:
      duk_push_number(FContext, value.AsDouble());
      break;
    case Platform::varOleStr:
    case Platform::varString:
    case Platform::varUString:
      if (const std::string* text = value.TextData())
        PushScriptText(FContext, *text);
      else
        duk_push_string(FContext, "");
      break;
    case Platform::varDispatch:
    case Platform::varUnknown:
      PushObject(value.AsDispatch());
      break;
    default:
      duk_push_undefined(FContext);
    }
  }

  // Runs C++ work of a native function: true when it finished; otherwise
  // the error to raise is in FNativeError.
  template <class F>
  bool Guard(F&& work) noexcept
  {
    try {
      work();
      return true;
    } catch (const std::bad_alloc&) {
      FNativeError = OutOfMemoryText;
    } catch (const std::exception& error) {
      FNativeError = error.what();
    } catch (...) {
      FNativeError = "Unknown error in a native call";
    }
    return false;
  }

  duk_ret_t ThrowNativeError(duk_errcode_t code = DUK_ERR_ERROR)
  {
    return ThrowError(FContext, code, FNativeError.c_str());
  }

  // Pushes what a member lookup found: the value read, or a function that
  // calls the member with its arguments; an indexed property's function is
  // indexed with [] as well: obj.Values("a"), obj.Values["a"] = "1".
  duk_ret_t PushFound(TFound found, duk_idx_t objectIndex)
  {
    if (found == TFound::Value) {
      PushValue(FNativeResult);
      FNativeResult = Variant();
      return 1;
    }
    duk_push_c_function(FContext, &CallMethod, DUK_VARARGS);
    duk_dup(FContext, objectIndex);
    duk_put_prop_string(FContext, -2, ObjectKey);
    duk_push_int(FContext, FNativeMember);
    duk_put_prop_string(FContext, -2, MemberKey);
    if (found == TFound::IndexedProperty) {
      duk_push_heap_stash(FContext);
      duk_get_prop_string(FContext, -1, IndexerHandlerKey);
      duk_remove(FContext, -2);
      duk_push_proxy(FContext, 0);
    }
    return 1;
  }

  // Looks a member up by its kind: a property is read, a method or an
  // indexed property found to be called.
  TFound ReadMember(IDispatch& object, DISPID member)
  {
    const Platform::TDispMemberKind kind = object.GetMemberKind(member);
    if (Platform::AccessOf(kind) == Platform::TMemberAccess::maCallable) {
      FNativeMember = member;
      return kind == Platform::TDispMemberKind::dmkIndexedProperty ? TFound::IndexedProperty : TFound::Method;
    }
    FNativeResult = Platform::ReadMember(object, member);
    return TFound::Value;
  }

  static bool LookUp(IDispatch& object, const std::string& name, DISPID& member)
  {
    member = Platform::DISPID_UNKNOWN;
    return object.GetIDsOfNames({&name, 1}, {&member, 1}) == Platform::S_OK && member != Platform::DISPID_UNKNOWN;
  }

  static std::string KeyName(duk_context* ctx, duk_idx_t index)
  {
    duk_size_t length = 0;
    const char* text = duk_get_lstring(ctx, index, &length);
    return Utf8OfScriptText(text, length);
  }

  duk_context* FContext = nullptr;
  std::size_t FAllocated = 0; // by the heap now
  IScriptBackendSite* FSite = nullptr;
  std::vector<TItem> FItems; // in the order added
  std::set<std::string> FTextNames;
  std::set<std::string> FBoundNames;
  // What a native function hands from its C++ work to its Duktape side.
  Variant FNativeResult;
  DISPID FNativeMember = Platform::DISPID_UNKNOWN;
  std::string FNativeError;
  TJavaScriptDebugLink FDebugLink{[this](int line) { DebugBreak(line); }};

  static duk_ret_t CallProcedure(duk_context* ctx, void* data);
  static duk_ret_t DefineBuiltIns(duk_context* ctx, void* data);
  static duk_ret_t RecordBuiltIns(duk_context* ctx, void* data);
  static duk_ret_t DefineItemGlobal(duk_context* ctx, void* data);
  static duk_ret_t DeleteGlobal(duk_context* ctx, void* data);
  static duk_ret_t DeleteAddedGlobals(duk_context* ctx, void* data);
  static duk_ret_t DescribeError(duk_context* ctx, void* data);
  bool ReportError(const char* source, IScriptBackendSite* site = nullptr);
};

TJavaScriptBackend& BackendOf(duk_context* ctx)
{
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  return *static_cast<TJavaScriptBackend*>(functions.udata);
}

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

// [target key receiver]
duk_ret_t TJavaScriptBackend::TrapGet(duk_context* ctx)
{
  NumberKeyToName(ctx, 1);
  TJavaScriptBackend& self = BackendOf(ctx);
  IDispatchPtr* held = HeldDispatch(ctx, 0);
  TFound found = TFound::Nothing;
  if (held && !IsHiddenOrSymbol(ctx, 1)) {
    if (!self.Guard([&] {
          DISPID member = Platform::DISPID_UNKNOWN;
          if (LookUp(**held, KeyName(ctx, 1), member))
            found = self.ReadMember(**held, member);
        }))
      return self.ThrowNativeError();
  }
  if (found == TFound::Nothing) {
    duk_dup(ctx, 1);
    duk_get_prop(ctx, 0);
    return 1;
  }
  return self.PushFound(found, 2);
}

// [target key value receiver]
duk_ret_t TJavaScriptBackend::TrapSet(duk_context* ctx)
{
  NumberKeyToName(ctx, 1);
  TJavaScriptBackend& self = BackendOf(ctx);
  IDispatchPtr* held = HeldDispatch(ctx, 0);
  bool written = false;
  if (held && !IsHiddenOrSymbol(ctx, 1)) {
    if (!self.Guard([&] {
          DISPID member = Platform::DISPID_UNKNOWN;
          if (!LookUp(**held, KeyName(ctx, 1), member))
            return;
          Platform::WriteMember(**held, member, {}, ReadValue(ctx, 2));
          written = true;
        }))
      return self.ThrowNativeError();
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
duk_ret_t TJavaScriptBackend::TrapHas(duk_context* ctx)
{
  NumberKeyToName(ctx, 1);
  TJavaScriptBackend& self = BackendOf(ctx);
  IDispatchPtr* held = HeldDispatch(ctx, 0);
  bool known = false;
  if (held && !IsHiddenOrSymbol(ctx, 1)) {
    if (!self.Guard([&] {
          DISPID member = Platform::DISPID_UNKNOWN;
          known = LookUp(**held, KeyName(ctx, 1), member);
        }))
      return self.ThrowNativeError();
  }
  if (!known)
    known = duk_has_prop(ctx, 0) != 0;
  duk_push_boolean(ctx, known);
  return 1;
}

duk_ret_t TJavaScriptBackend::CallHeld(duk_context* ctx, IDispatchPtr* held, DISPID member, const char* gone)
{
  if (!held)
    return ThrowError(ctx, DUK_ERR_TYPE_ERROR, gone);
  TJavaScriptBackend& self = BackendOf(ctx);
  const duk_idx_t count = duk_get_top(ctx);
  if (!self.Guard([&] {
        std::vector<Variant> args;
        args.reserve(static_cast<std::size_t>(count));
        for (duk_idx_t i = 0; i < count; ++i)
          args.push_back(ReadValue(ctx, i));
        self.FNativeResult = Platform::CallMember(**held, member, args);
      }))
    return self.ThrowNativeError();
  return self.PushFound(TFound::Value, 0);
}

// [args...]; the function holds the object and the member.
duk_ret_t TJavaScriptBackend::CallMethod(duk_context* ctx)
{
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, ObjectKey);
  IDispatchPtr* held = HeldDispatch(ctx, -1);
  duk_get_prop_string(ctx, -2, MemberKey);
  const DISPID member = duk_get_int(ctx, -1);
  duk_pop_3(ctx);
  return CallHeld(ctx, held, member, "the method's object is gone");
}

// [args...]; the function is the target of an object's proxy.
duk_ret_t TJavaScriptBackend::CallDefaultMember(duk_context* ctx)
{
  duk_push_current_function(ctx);
  IDispatchPtr* held = HeldDispatch(ctx, -1);
  duk_pop(ctx);
  return CallHeld(ctx, held, Platform::DISPID_VALUE, "the object is gone");
}

// The object and member an indexed property's function holds (the target
// at index 0); null when the object is gone.
IDispatchPtr* IndexedMember(duk_context* ctx, DISPID& member)
{
  duk_get_prop_string(ctx, 0, ObjectKey);
  IDispatchPtr* held = HeldDispatch(ctx, -1);
  duk_get_prop_string(ctx, 0, MemberKey);
  member = duk_get_int(ctx, -1);
  duk_pop_2(ctx);
  return held;
}

// [target key receiver]: an indexed property read with [].
duk_ret_t TJavaScriptBackend::TrapIndexGet(duk_context* ctx)
{
  if (duk_is_symbol(ctx, 1)) {
    duk_dup(ctx, 1);
    duk_get_prop(ctx, 0);
    return 1;
  }
  TJavaScriptBackend& self = BackendOf(ctx);
  DISPID member = Platform::DISPID_UNKNOWN;
  IDispatchPtr* held = IndexedMember(ctx, member);
  if (!held)
    return ThrowError(ctx, DUK_ERR_TYPE_ERROR, "the property's object is gone");
  if (!self.Guard([&] {
        const Variant index = ReadValue(ctx, 1);
        self.FNativeResult = Platform::CallMember(**held, member, {&index, 1});
      }))
    return self.ThrowNativeError();
  return self.PushFound(TFound::Value, 0);
}

// [target key value receiver]: an indexed property written with [].
duk_ret_t TJavaScriptBackend::TrapIndexSet(duk_context* ctx)
{
  TJavaScriptBackend& self = BackendOf(ctx);
  DISPID member = Platform::DISPID_UNKNOWN;
  IDispatchPtr* held = IndexedMember(ctx, member);
  if (duk_is_symbol(ctx, 1))
    return ThrowError(ctx, DUK_ERR_TYPE_ERROR, "an indexed property takes no symbol as its index");
  if (!held)
    return ThrowError(ctx, DUK_ERR_TYPE_ERROR, "the property's object is gone");
  if (!self.Guard([&] {
        const Variant index = ReadValue(ctx, 1);
        Platform::WriteMember(**held, member, {&index, 1}, ReadValue(ctx, 2));
      }))
    return self.ThrowNativeError();
  duk_push_true(ctx);
  return 1;
}

duk_ret_t TJavaScriptBackend::GetBareName(duk_context* ctx)
{
  TJavaScriptBackend& self = BackendOf(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, NameKey);
  TFound found = TFound::Nothing;
  if (!self.Guard([&] {
        const std::string name = KeyName(ctx, -1);
        IDispatchPtr owner;
        DISPID member = Platform::DISPID_UNKNOWN;
        if (self.FindGlobalMember(name, owner, member)) {
          found = self.ReadMember(*owner, member);
          if (found != TFound::Value)
            self.FNativeResult = Variant(owner);
        }
      }))
    return self.ThrowNativeError();
  if (found == TFound::Nothing)
    return ThrowUndefined(ctx);
  if (found != TFound::Value) {
    self.PushValue(self.FNativeResult);
    self.FNativeResult = Variant();
    return self.PushFound(found, duk_get_top_index(ctx));
  }
  return self.PushFound(found, 0);
}

// [value]
duk_ret_t TJavaScriptBackend::SetBareName(duk_context* ctx)
{
  TJavaScriptBackend& self = BackendOf(ctx);
  duk_push_current_function(ctx);
  duk_get_prop_string(ctx, -1, NameKey);
  bool written = false;
  if (!self.Guard([&] {
        const std::string name = KeyName(ctx, -1);
        IDispatchPtr owner;
        DISPID member = Platform::DISPID_UNKNOWN;
        if (!self.FindGlobalMember(name, owner, member))
          return;
        Platform::WriteMember(*owner, member, {}, ReadValue(ctx, 0));
        written = true;
      }))
    return self.ThrowNativeError();
  if (!written)
    return ThrowUndefined(ctx);
  return 0;
}

// [target]
duk_ret_t TJavaScriptBackend::FinalizeObject(duk_context* ctx)
{
  duk_get_prop_string(ctx, 0, DispatchKey);
  delete static_cast<IDispatchPtr*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  duk_push_undefined(ctx);
  duk_put_prop_string(ctx, 0, DispatchKey);
  return 0;
}

// Pushes the procedure's result; the request says whether it exists.
duk_ret_t TJavaScriptBackend::CallProcedure(duk_context* ctx, void* data)
{
  auto& request = *static_cast<TCallRequest*>(data);
  TJavaScriptBackend& self = BackendOf(ctx);
  duk_get_global_string(ctx, request.Name);
  request.Found = duk_is_function(ctx, -1) != 0;
  if (!request.Found)
    return 1;
  for (const Variant& arg : request.Args)
    self.PushValue(arg);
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
// creatable-object table.
duk_ret_t TJavaScriptBackend::DefineBuiltIns(duk_context* ctx, void*)
{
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
        const std::string wanted = Utf8OfScriptText(name, length);
        IDispatchPtr object = TCreatableObjects::Create(wanted);
        if (!object)
          throw Exception("ActiveX component can't create object: '" + std::string(wanted) + "'");
        self.FNativeResult = Variant(std::move(object));
      }))
    return self.ThrowNativeError();
  self.PushValue(self.FNativeResult);
  self.FNativeResult = Variant();
  return 1;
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
  BackendOf(ctx).PushObject(item.Object);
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
  TScriptError error{source, Utf8OfScriptText(description, length), duk_get_int(FContext, -2), -1};
  duk_pop_2(FContext);
  // Compilation errors name their line only in the text: "... (line N)".
  const std::size_t mark = error.Description.rfind(" (line ");
  if (mark != std::string::npos && error.Description.back() == ')') {
    error.Line = std::atoi(error.Description.c_str() + mark + 7);
    error.Description.erase(mark);
  }
  if (error.Description.ends_with(AllocationFailedText))
    error.Description = error.Description.substr(0, error.Description.size() - std::strlen(AllocationFailedText)) +
      OutOfMemoryText + " (a JavaScript interpreter may use " + std::to_string(GetJavaScriptMemoryLimit() >> 20) +
      " MiB)";
  if (site && !InterruptRequested())
    site->ScriptError(error);
  return false;
}

} // namespace

} // namespace Kavlo

extern "C" duk_bool_t KavloJavaScriptInterruptRequested(void* udata)
{
  return udata && static_cast<Kavlo::TJavaScriptBackend*>(udata)->InterruptRequested();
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
