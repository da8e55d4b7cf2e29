#include "VBScript/Kavlo.VBScript.Runtime.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Builtins.h"
#include "VBScript/Kavlo.VBScript.Compiler.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"
#include "VBScript/Kavlo.VBScript.Objects.h"
#include "VBScript/Kavlo.VBScript.Operators.h"
#include "VBScript/Kavlo.VBScript.Parser.h"

#include <algorithm>
#include <cmath>

#include <pthread.h>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

constexpr std::size_t BlockSize = 16384;
constexpr int MaxDepth = 10000;
// Room left on the thread's stack for what runs after "Out of stack space".
constexpr std::size_t StackReserve = 256 * 1024;

// The lowest address calls may reach on the calling thread's stack.
const char* StackLimit()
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
constexpr std::size_t InlineRefs = 8;

// The error number a failed dispatch call stands for.
[[noreturn]] void RaiseDispatchError(HRESULT hr, const TExcepInfo& info)
{
  if (hr == DISP_E_EXCEPTION) {
    int number = info.Code;
    if (info.SCode != S_OK)
      number = (static_cast<std::uint32_t>(info.SCode) & 0xFFFF0000u) == 0x800A0000u ? info.SCode & 0xFFFF
                                                                                     : info.SCode;
    std::string description = info.Description.empty() && number > 0 ? ErrorText(number) : info.Description;
    throw EScriptError(number, std::move(description), info.Source);
  }
  switch (hr) {
  case DISP_E_MEMBERNOTFOUND:
  case DISP_E_UNKNOWNNAME:
    RaiseRuntimeError(reNoSuchMember);
  case DISP_E_BADPARAMCOUNT:
    RaiseRuntimeError(reWrongArgumentCount);
  case DISP_E_TYPEMISMATCH:
    RaiseRuntimeError(reTypeMismatch);
  case DISP_E_PARAMNOTFOUND:
    RaiseRuntimeError(reArgumentNotOptional);
  default:
    if ((static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x800A0000u)
      RaiseRuntimeError(hr & 0xFFFF);
    throw EScriptError(hr, ErrorText(hr), RuntimeErrorSource);
  }
}

// Any exception of the layers below as the script error it means.
EScriptError AsScriptError(const Exception& error)
{
  if (const auto* script = dynamic_cast<const EScriptError*>(&error))
    return *script;
  if (dynamic_cast<const EVariantOverflowError*>(&error))
    return EScriptError(reOverflow, ErrorText(reOverflow), RuntimeErrorSource);
  if (dynamic_cast<const EVariantBadIndexError*>(&error))
    return EScriptError(reSubscriptOutOfRange, ErrorText(reSubscriptOutOfRange), RuntimeErrorSource);
  if (const auto* ole = dynamic_cast<const EOleException*>(&error))
    return EScriptError(ole->ErrorCode(), ole->Message(), ole->Source());
  if (dynamic_cast<const EVariantError*>(&error))
    return EScriptError(reTypeMismatch, ErrorText(reTypeMismatch), RuntimeErrorSource);
  return EScriptError(reInvalidCall, error.Message(), RuntimeErrorSource);
}

Variant Nothing()
{
  return Variant(IDispatchPtr());
}

TClassInstance* ScriptObject(const Variant& value)
{
  if (value.VarType() != varDispatch)
    return nullptr;
  const IInterfacePtr object = value.AsInterface();
  return CompleteObjectCast<TClassInstance>(object.get());
}

// The element of an array for the indexes (error 9 outside the bounds).
Variant& Element(TVarArray& array, const Variant* indexes, int count)
{
  if (array.Bounds.empty()) {
    if (count != 1)
      RaiseRuntimeError(reSubscriptOutOfRange);
    const long long offset = static_cast<long long>(ToLong(indexes[0])) - array.LowBound;
    if (offset < 0 || offset >= static_cast<long long>(array.Items.size()))
      RaiseRuntimeError(reSubscriptOutOfRange);
    return array.Items[static_cast<std::size_t>(offset)];
  }
  if (count != static_cast<int>(array.Bounds.size()))
    RaiseRuntimeError(reSubscriptOutOfRange);
  std::size_t offset = 0;
  std::size_t stride = 1;
  for (int i = 0; i < count; ++i) {
    const TVarArrayBound& bound = array.Bounds[static_cast<std::size_t>(i)];
    const long long index = static_cast<long long>(ToLong(indexes[i])) - bound.LowBound;
    if (index < 0 || index >= bound.Count)
      RaiseRuntimeError(reSubscriptOutOfRange);
    offset += static_cast<std::size_t>(index) * stride;
    stride *= static_cast<std::size_t>(bound.Count);
  }
  return array.Items[offset];
}

// A new array with upper bounds from the stack.
Variant MakeArray(const Variant* bounds, int count)
{
  if (count == 0)
    return Variant::Array(0, {});
  std::vector<TVarArrayBound> dims;
  std::size_t total = 1;
  for (int i = 0; i < count; ++i) {
    const int upper = ToLong(bounds[i]);
    if (upper < -1)
      RaiseRuntimeError(reSubscriptOutOfRange);
    dims.push_back({0, upper + 1});
    total *= static_cast<std::size_t>(upper + 1);
    if (total > 100000000)
      RaiseRuntimeError(reOutOfMemory);
  }
  Variant result = Variant::Array(0, std::vector<Variant>(total));
  if (count > 1)
    result.MutableArrayValue()->Bounds = std::move(dims);
  return result;
}

// Which arguments are variables, in the order Invoke takes them (last first).
std::unique_ptr<bool[]> ByRefFlags(const TCallSite* site, int argc)
{
  if (!site || argc == 0 ||
      std::none_of(site->Args.begin(), site->Args.end(), [](const TArgRef& arg) { return arg.IsRefLike(); }))
    return nullptr;
  auto flags = std::make_unique<bool[]>(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i)
    flags[static_cast<std::size_t>(argc - 1 - i)] =
      static_cast<std::size_t>(i) < site->Args.size() && site->Args[static_cast<std::size_t>(i)].IsRefLike();
  return flags;
}

int DimensionCount(const TVarArray& array)
{
  return array.Bounds.empty() ? 1 : static_cast<int>(array.Bounds.size());
}

} // namespace

namespace {

// A copy that skips the general variant assignment for plain values.
inline void CopyInto(Variant& target, const Variant& source)
{
  if (source.IsPlain() && target.IsPlain()) {
    const TVarType type = source.VarType();
    if (type == varBoolean) {
      target.SetBoolean(source.AsBoolean());
      return;
    }
    if (type == varSmallint || type == varInteger || type == varByte) {
      target.SetOrdinal(type, source.OrdinalValue());
      return;
    }
  }
  target = source;
}

inline void MoveInto(Variant& target, Variant&& source)
{
  if (source.IsPlain() && target.IsPlain())
    CopyInto(target, source);
  else
    target = std::move(source);
}

// Lets go of what a slot holds; plain values stay until overwritten.
inline void Release(Variant& slot)
{
  if (!slot.IsPlain())
    slot = Variant();
}

} // namespace

// Frame storage taken from the runtime's blocks for one call.
class TFrameAllocation
{
public:
  TFrameAllocation(TRuntime& runtime, std::size_t size) : FRuntime(runtime), FSize(size)
  {
    FSavedBlock = runtime.FBlock;
    FSavedUsed = runtime.FBlockUsed;
    if (size > BlockSize)
      RaiseRuntimeError(reOutOfMemory);
    if (runtime.FBlocks.empty() || runtime.FBlockUsed + size > BlockSize) {
      if (!runtime.FBlocks.empty())
        ++runtime.FBlock;
      if (runtime.FBlock >= runtime.FBlocks.size())
        runtime.FBlocks.push_back(std::make_unique<Variant[]>(BlockSize));
      runtime.FBlockUsed = 0;
    }
    FData = runtime.FBlocks[runtime.FBlock].get() + runtime.FBlockUsed;
    runtime.FBlockUsed += size;
  }
  // Locals start Empty; slots keep plain values of earlier frames until then.
  void ClearLocals(std::size_t count)
  {
    for (std::size_t i = 0; i < count; ++i)
      if (!FData[i].IsEmpty())
        FData[i] = Variant();
  }
  ~TFrameAllocation()
  {
    for (std::size_t i = 0; i < FSize; ++i)
      Release(FData[i]);
    FRuntime.FBlock = FSavedBlock;
    FRuntime.FBlockUsed = FSavedUsed;
  }
  Variant* Data() const { return FData; }

private:
  TRuntime& FRuntime;
  std::size_t FSize;
  std::size_t FSavedBlock;
  std::size_t FSavedUsed;
  Variant* FData;
};

struct TRuntime::TNameBinding
{
  int Global = -1;
  int Item = -1;
  DISPID Member = DISPID_UNKNOWN;
  bool ItemItself = false;
};

struct TFrame
{
  const TProcedure* Proc;
  Variant* Locals;
  Variant** Refs;
  Variant* Stack;
  std::shared_ptr<TClassInstance> Me;
  bool ResumeNext = false;
  TFrame* Scope = nullptr;  // Eval and Execute: the frame whose locals they see
};

// Runs compiled procedures over the runtime's state.
class TMachine
{
public:
  explicit TMachine(TRuntime& runtime) : R(runtime) {}

  Variant Call(const TProcedure& proc, Variant* args, int argc, const TCallSite* site, TFrame* caller,
               std::shared_ptr<TClassInstance> me, Variant** directRefs = nullptr, TFrame* scope = nullptr);
  Variant CallMember(TClassInstance& object, const TClassMember& member, TDispatchFlags flags, Variant* args,
                     int argc, const TCallSite* site, TFrame* caller);
  Variant Invoke(const Variant& target, const std::string* name, TDispatchFlags flags, Variant* args, int argc,
                 const TCallSite* site, TFrame* caller);
  Variant NewObject(const TClassPtr& cls);

private:
  void Execute(TFrame& frame);
  Variant& Var(TFrame& frame, std::uint8_t kind, int slot);
  Variant* RefOf(TFrame& frame, const TArgRef& ref);
  void WriteBack(TFrame* caller, const TCallSite* site, Variant* args, int argc);
  Variant LoadName(TFrame& frame, const std::string& name);
  Variant CallName(TFrame& frame, const std::string& name, Variant* args, int argc, const TCallSite* site);
  void StoreName(TFrame& frame, const std::string& name, Variant value, bool isSet, Variant* args, int argc);
  Variant Index(const Variant& value, Variant* args, int argc);
  // raw: an element takes the value as it is (a changed element written back).
  void StoreIndexed(Variant& target, Variant* args, int argc, Variant value, bool isSet, bool raw = false);
  void Assign(Variant& target, Variant&& value, bool isSet);
  void ReDim(Variant& target, const Variant* bounds, int count, bool preserve);
  void ForEachInit(TFrame& frame, Variant&& collection, int temps);
  bool ForEachNext(TFrame& frame, int temps, Variant& item);

  TRuntime& R;
};

// --- TRuntime ---------------------------------------------------------------

TRuntime::TRuntime() : FErr(std::make_shared<TErrObject>()) {}

TRuntime::~TRuntime()
{
  Clear();
}

void TRuntime::Clear()
{
  // Globals first, while the runtime can still run Class_Terminate.
  for (TGlobal& global : FGlobals)
    global.Value = Variant();
  FGlobals.clear();
  FGlobalIndex.clear();
  FNameBindings.clear();
}

int TRuntime::FindGlobal(const std::string& folded) const
{
  auto found = FGlobalIndex.find(folded);
  return found == FGlobalIndex.end() ? -1 : found->second;
}

int TRuntime::AddGlobal(const std::string& name)
{
  const int index = static_cast<int>(FGlobals.size());
  FGlobals.emplace_back();
  FGlobals.back().Name = name;
  FGlobalIndex.emplace(FoldName(name), index);
  FNameBindings.clear();
  return index;
}

void TRuntime::AddNamedItem(const std::string& name, IDispatchPtr object, bool globalMembers)
{
  for (TNamedItem& item : FItems) {
    if (SameName(item.Name, name)) {
      item.Object = std::move(object);
      item.GlobalMembers = globalMembers;
      FNameBindings.clear();
      return;
    }
  }
  FItems.push_back({name, std::move(object), globalMembers});
  FNameBindings.clear();
}

bool TRuntime::IsGlobalMemberName(const std::string& name)
{
  const TNameBinding& binding = BindName(name);
  return binding.Item >= 0;
}

TRuntime::TNameBinding& TRuntime::BindName(const std::string& name)
{
  const std::string folded = FoldName(name);
  auto found = FNameBindings.find(folded);
  if (found != FNameBindings.end())
    return *found->second;
  auto binding = std::make_unique<TNameBinding>();
  binding->Global = FindGlobal(folded);
  if (binding->Global < 0) {
    const std::string names[] = {name};
    for (std::size_t i = 0; i < FItems.size() && binding->Item < 0; ++i) {
      if (SameName(FItems[i].Name, name)) {
        binding->Item = static_cast<int>(i);
        binding->ItemItself = true;
        break;
      }
    }
    for (std::size_t i = 0; i < FItems.size() && binding->Item < 0; ++i) {
      if (!FItems[i].GlobalMembers || !FItems[i].Object)
        continue;
      DISPID id = DISPID_UNKNOWN;
      if (Succeeded(FItems[i].Object->GetIDsOfNames(names, std::span<DISPID>(&id, 1))) && id != DISPID_UNKNOWN) {
        binding->Item = static_cast<int>(i);
        binding->Member = id;
      }
    }
  }
  // A name nobody knows yet is looked up again next time: hosts may add it.
  if (binding->Global < 0 && binding->Item < 0) {
    FUnbound = std::move(binding);
    return *FUnbound;
  }
  TNameBinding& result = *binding;
  FNameBindings.emplace(folded, std::move(binding));
  return result;
}

IDispatchPtr TRuntime::TopLevelObject() const
{
  for (const TNamedItem& item : FItems)
    if (item.GlobalMembers)
      return item.Object;
  return nullptr;
}

IDispatchPtr TRuntime::ErrDispatch()
{
  return FErr;
}

Variant TRuntime::Run(const TProcedure& proc, std::span<Variant> args, const std::shared_ptr<TClassInstance>& me,
                      bool writeBack)
{
  TMachine machine(*this);
  std::vector<Variant*> refs;
  if (writeBack)
    for (Variant& arg : args)
      refs.push_back(&arg);
  return machine.Call(proc, args.data(), static_cast<int>(args.size()), nullptr, nullptr, me,
                      writeBack ? refs.data() : nullptr);
}

Variant TRuntime::CallMember(TClassInstance& object, const TClassMember& member, TDispatchFlags flags,
                             std::span<Variant> args)
{
  TMachine machine(*this);
  return machine.CallMember(object, member, flags, args.data(), static_cast<int>(args.size()), nullptr, nullptr);
}

Variant TRuntime::EvaluateText(std::string_view text)
{
  TFrame* scope = FBuiltinCaller;
  TExprPtr expr = ParseExpression(text);
  TProcedurePtr proc = CompileExpression(*this, *expr, scope ? scope->Proc : nullptr);
  TMachine machine(*this);
  return machine.Call(*proc, nullptr, 0, nullptr, nullptr, nullptr, nullptr, scope);
}

void TRuntime::ExecuteText(std::string_view text, bool global)
{
  TFrame* scope = global ? nullptr : FBuiltinCaller;
  TProgram program = ParseProgram(text);
  TProcedurePtr proc = CompileProgram(*this, program, scope ? scope->Proc : nullptr);
  TMachine machine(*this);
  machine.Call(*proc, nullptr, 0, nullptr, nullptr, nullptr, nullptr, scope);
}

// --- TMachine ---------------------------------------------------------------

Variant& TMachine::Var(TFrame& frame, std::uint8_t kind, int slot)
{
  switch (static_cast<TVarKind>(kind)) {
  case TVarKind::vkLocal:
    return frame.Locals[slot];
  case TVarKind::vkRef:
    return *frame.Refs[slot];
  case TVarKind::vkGlobal:
    return R.FGlobals[static_cast<std::size_t>(slot)].Value;
  case TVarKind::vkField:
    if (!frame.Me)
      RaiseRuntimeError(reObjectRequired);
    return frame.Me->Fields[static_cast<std::size_t>(slot)];
  }
  RaiseRuntimeError(reInvalidCall);
}

Variant* TMachine::RefOf(TFrame& frame, const TArgRef& ref)
{
  if (!ref.IsRef)
    return nullptr;
  return &Var(frame, static_cast<std::uint8_t>(ref.Kind), ref.Slot);
}

Variant TMachine::Call(const TProcedure& proc, Variant* args, int argc, const TCallSite* site, TFrame* caller,
                       std::shared_ptr<TClassInstance> me, Variant** directRefs, TFrame* scope)
{
  if (R.FInterrupt.load(std::memory_order_relaxed))
    throw EScriptInterrupted();
  const int params = static_cast<int>(proc.ParamByVal.size());
  if (argc != params)
    RaiseRuntimeError(reWrongArgumentCount);
  // The frame address, not a local's: sanitizers may keep locals elsewhere.
  const char* const stackNow = static_cast<const char*>(__builtin_frame_address(0));
  if (R.FDepth == 0) {
    thread_local const char* const limit = StackLimit();
    R.FStackLimit = limit;
  }
  if (R.FDepth >= MaxDepth || (R.FStackLimit && stackNow < R.FStackLimit))
    RaiseRuntimeError(reOutOfStack);
  struct TDepth
  {
    int& Depth;
    explicit TDepth(int& depth) : Depth(depth) { ++Depth; }
    ~TDepth() { --Depth; }
  } depth(R.FDepth);
  TFrameAllocation storage(R, static_cast<std::size_t>(proc.LocalCount + proc.StackSize + 1));
  Variant* inlineRefs[InlineRefs];
  std::vector<Variant*> heapRefs;
  Variant** refs = inlineRefs;
  if (static_cast<std::size_t>(params) > InlineRefs) {
    heapRefs.resize(static_cast<std::size_t>(params));
    refs = heapRefs.data();
  }
  storage.ClearLocals(static_cast<std::size_t>(proc.LocalCount));
  TFrame frame{&proc, storage.Data(), refs, storage.Data() + proc.LocalCount, std::move(me)};
  frame.Scope = scope;
  if (scope && !frame.Me)
    frame.Me = scope->Me;
  for (int i = 0; i < params; ++i) {
    Variant* ref = nullptr;
    if (!proc.ParamByVal[static_cast<std::size_t>(i)]) {
      if (directRefs)
        ref = directRefs[i];
      else if (site && caller && static_cast<std::size_t>(i) < site->Args.size())
        ref = RefOf(*caller, site->Args[static_cast<std::size_t>(i)]);
    }
    if (ref) {
      refs[i] = ref;
    } else {
      // The embedder's arguments stay as they were; the machine's own stack
      // gives its values up.
      if (directRefs)
        frame.Locals[i] = args[i];
      else
        MoveInto(frame.Locals[i], std::move(args[i]));
      refs[i] = &frame.Locals[i];
    }
  }
  Execute(frame);
  return proc.ResultSlot >= 0 ? std::move(frame.Locals[proc.ResultSlot]) : Variant();
}

Variant TMachine::NewObject(const TClassPtr& cls)
{
  auto object = std::make_shared<TClassInstance>(cls, R.weak_from_this());
  if (cls->FieldInit)
    Call(*cls->FieldInit, nullptr, 0, nullptr, nullptr, object);
  if (cls->Initialize)
    Call(*cls->Initialize, nullptr, 0, nullptr, nullptr, object);
  return Variant(IDispatchPtr(object));
}

Variant TMachine::CallMember(TClassInstance& object, const TClassMember& member, TDispatchFlags flags,
                             Variant* args, int argc, const TCallSite* site, TFrame* caller)
{
  std::shared_ptr<TClassInstance> me = object.shared_from_this();
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (member.Field >= 0) {
      Variant& field = object.Fields[static_cast<std::size_t>(member.Field)];
      if (argc == 1)
        Assign(field, std::move(args[0]), (flags & DISPATCH_PROPERTYPUTREF) != 0);
      else if (!field.IsArray() && !IsObject(field))
        RaiseRuntimeError(reNoSuchMember);
      else
        StoreIndexed(field, args, argc - 1, std::move(args[argc - 1]), (flags & DISPATCH_PROPERTYPUTREF) != 0);
      return Variant();
    }
    const TProcedurePtr& setter = (flags & DISPATCH_PROPERTYPUTREF) ? member.Set : member.Let;
    if (!setter)
      RaiseRuntimeError(member.Method || (member.Get && !member.Let && !member.Set) ? reIllegalAssignment
                                                                                   : reNoSuchMember);
    Call(*setter, args, argc, site, caller, me);
    return Variant();
  }
  if (member.Field >= 0) {
    const Variant& field = object.Fields[static_cast<std::size_t>(member.Field)];
    if (argc > 0 && !field.IsArray() && !IsObject(field))
      RaiseRuntimeError(reNoSuchMember);
    return argc == 0 ? field : Index(field, args, argc);
  }
  if (member.Method)
    return Call(*member.Method, args, argc, site, caller, me);
  if (member.Get)
    return Call(*member.Get, args, argc, site, caller, me);
  RaiseRuntimeError(reNoSuchMember);
}

void TMachine::WriteBack(TFrame* caller, const TCallSite* site, Variant* args, int argc)
{
  if (!site || !caller)
    return;
  for (int i = 0; i < argc && static_cast<std::size_t>(i) < site->Args.size(); ++i)
    if (Variant* ref = RefOf(*caller, site->Args[static_cast<std::size_t>(i)]))
      *ref = std::move(args[i]);
}

Variant TMachine::Invoke(const Variant& target, const std::string* name, TDispatchFlags flags, Variant* args,
                         int argc, const TCallSite* site, TFrame* caller)
{
  if (!IsObject(target))
    RaiseRuntimeError(reObjectRequired);
  if (TClassInstance* object = ScriptObject(target)) {
    const TClassMember* member = nullptr;
    if (name) {
      member = object->FindMember(*name, !caller || !caller->Me || caller->Me.get() != object);
    } else if (object->Class()->DefaultMember >= 0) {
      member = &object->Class()->Members[static_cast<std::size_t>(object->Class()->DefaultMember)];
    }
    if (!member)
      RaiseRuntimeError(reNoSuchMember);
    return CallMember(*object, *member, flags, args, argc, site, caller);
  }
  const IDispatchPtr dispatch = target.VarType() == varDispatch ? target.AsDispatch() : nullptr;
  if (!dispatch)
    RaiseRuntimeError(target.AsInterface() ? reNoSuchMember : reObjectNotSet);
  DISPID id = DISPID_VALUE;
  if (name) {
    const std::string names[] = {*name};
    if (Failed(dispatch->GetIDsOfNames(names, std::span<DISPID>(&id, 1))) || id == DISPID_UNKNOWN)
      RaiseRuntimeError(reNoSuchMember);
  }
  // The arguments last first, as Invoke takes them.
  std::reverse(args, args + argc);
  static const DISPID putId = DISPID_PROPERTYPUT;
  TDispParams params;
  params.Args = std::span<Variant>(args, static_cast<std::size_t>(argc));
  std::unique_ptr<bool[]> byRef = ByRefFlags(site, argc);
  if (byRef)
    params.ByRef = std::span<const bool>(byRef.get(), static_cast<std::size_t>(argc));
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
    params.NamedArgs = std::span<const DISPID>(&putId, 1);
  Variant result;
  TExcepInfo info;
  const HRESULT hr = dispatch->Invoke(id, flags, params, &result, &info, nullptr);
  if (Failed(hr))
    RaiseDispatchError(hr, info);
  std::reverse(args, args + argc);
  if (site && caller)
    WriteBack(caller, site, args, argc);
  return result;
}

Variant TMachine::Index(const Variant& value, Variant* args, int argc)
{
  if (const TVarArray* array = value.ArrayValue()) {
    if (argc == 0)
      return value;
    return Element(const_cast<TVarArray&>(*array), args, argc);
  }
  if (IsObject(value))
    return Invoke(value, nullptr, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, argc, nullptr, nullptr);
  if (argc == 0)
    return value;
  RaiseRuntimeError(reTypeMismatch);
}

void TMachine::Assign(Variant& target, Variant&& value, bool isSet)
{
  if (isSet) {
    if (!IsObject(value))
      RaiseRuntimeError(reObjectRequired);
    target = std::move(value);
    return;
  }
  if (IsObject(value)) {
    Variant plain = DefaultValueOf(value);
    target = std::move(plain);
    return;
  }
  target = std::move(value);
}

void TMachine::StoreIndexed(Variant& target, Variant* args, int argc, Variant value, bool isSet, bool raw)
{
  if (TVarArray* array = target.MutableArrayValue()) {
    Variant& element = Element(*array, args, argc);
    if (raw)
      element = std::move(value);
    else
      Assign(element, std::move(value), isSet);
    return;
  }
  if (raw && IsObject(value))
    return;  // the object was changed in place
  if (IsObject(target)) {
    std::vector<Variant> all(args, args + argc);
    all.push_back(std::move(value));
    Invoke(target, nullptr, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, all.data(),
           static_cast<int>(all.size()), nullptr, nullptr);
    return;
  }
  RaiseRuntimeError(reTypeMismatch);
}

void TMachine::ReDim(Variant& target, const Variant* bounds, int count, bool preserve)
{
  Variant fresh = MakeArray(bounds, count);
  if (preserve && target.IsArray()) {
    const TVarArray& old = *target.ArrayValue();
    TVarArray& now = *fresh.MutableArrayValue();
    if (DimensionCount(old) != DimensionCount(now))
      RaiseRuntimeError(reSubscriptOutOfRange);
    if (old.Bounds.empty()) {
      const std::size_t keep = std::min(old.Items.size(), now.Items.size());
      for (std::size_t i = 0; i < keep; ++i)
        now.Items[i] = old.Items[i];
    } else {
      for (std::size_t d = 0; d + 1 < old.Bounds.size(); ++d)
        if (old.Bounds[d].Count != now.Bounds[d].Count)
          RaiseRuntimeError(reSubscriptOutOfRange);
      const std::size_t keep = std::min(old.Items.size(), now.Items.size());
      for (std::size_t i = 0; i < keep; ++i)
        now.Items[i] = old.Items[i];
    }
  }
  target = std::move(fresh);
}

// A local of the frame an Eval or Execute runs in, by name.
Variant* ScopeLocal(TFrame& frame, const std::string& name)
{
  if (!frame.Scope)
    return nullptr;
  const std::string folded = FoldName(name);
  for (const TProcedure::TLocalName& local : frame.Scope->Proc->LocalNames)
    if (local.Name == folded)
      return local.IsRef ? frame.Scope->Refs[local.Slot] : &frame.Scope->Locals[local.Slot];
  return nullptr;
}

Variant TMachine::LoadName(TFrame& frame, const std::string& name)
{
  if (Variant* local = ScopeLocal(frame, name))
    return *local;
  TRuntime::TNameBinding& binding = R.BindName(name);
  if (binding.Global >= 0) {
    TGlobal& global = R.FGlobals[static_cast<std::size_t>(binding.Global)];
    if (global.Proc)
      return Call(*global.Proc, nullptr, 0, nullptr, &frame, nullptr);
    return global.Value;
  }
  if (binding.Item >= 0) {
    const TNamedItem& item = R.FItems[static_cast<std::size_t>(binding.Item)];
    if (binding.ItemItself)
      return Variant(item.Object);
    Variant result;
    TDispParams params;
    TExcepInfo info;
    const HRESULT hr = item.Object->Invoke(binding.Member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, params, &result,
                                           &info, nullptr);
    if (Failed(hr))
      RaiseDispatchError(hr, info);
    return result;
  }
  if (frame.Proc->OptionExplicit)
    RaiseRuntimeError(reUndefinedVariable);
  return Variant();
}

Variant TMachine::CallName(TFrame& frame, const std::string& name, Variant* args, int argc, const TCallSite* site)
{
  if (Variant* local = ScopeLocal(frame, name))
    return Index(*local, args, argc);
  TRuntime::TNameBinding& binding = R.BindName(name);
  if (binding.Global >= 0) {
    TGlobal& global = R.FGlobals[static_cast<std::size_t>(binding.Global)];
    if (global.Proc)
      return Call(*global.Proc, args, argc, site, &frame, nullptr);
    return Index(global.Value, args, argc);
  }
  if (binding.Item >= 0) {
    const TNamedItem& item = R.FItems[static_cast<std::size_t>(binding.Item)];
    if (binding.ItemItself)
      return Invoke(Variant(item.Object), nullptr, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, argc, site, &frame);
    std::vector<Variant> reversed(args, args + argc);
    std::reverse(reversed.begin(), reversed.end());
    TDispParams params;
    params.Args = reversed;
    std::unique_ptr<bool[]> byRef = ByRefFlags(site, argc);
    if (byRef)
      params.ByRef = std::span<const bool>(byRef.get(), static_cast<std::size_t>(argc));
    Variant result;
    TExcepInfo info;
    const HRESULT hr = item.Object->Invoke(binding.Member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, &result,
                                           &info, nullptr);
    if (Failed(hr))
      RaiseDispatchError(hr, info);
    for (int i = 0; i < argc; ++i)
      args[i] = std::move(reversed[static_cast<std::size_t>(argc - 1 - i)]);
    WriteBack(&frame, site, args, argc);
    return result;
  }
  if (frame.Proc->OptionExplicit || argc > 0)
    RaiseRuntimeError(argc > 0 ? reTypeMismatch : reUndefinedVariable);
  return Variant();
}

void TMachine::StoreName(TFrame& frame, const std::string& name, Variant value, bool isSet, Variant* args,
                         int argc)
{
  if (Variant* local = ScopeLocal(frame, name)) {
    if (argc == 0)
      Assign(*local, std::move(value), isSet);
    else
      StoreIndexed(*local, args, argc, std::move(value), isSet);
    return;
  }
  TRuntime::TNameBinding& binding = R.BindName(name);
  if (binding.Global >= 0) {
    TGlobal& global = R.FGlobals[static_cast<std::size_t>(binding.Global)];
    if (global.Proc || global.IsConst)
      RaiseRuntimeError(reIllegalAssignment);
    if (argc == 0)
      Assign(global.Value, std::move(value), isSet);
    else
      StoreIndexed(global.Value, args, argc, std::move(value), isSet);
    return;
  }
  if (binding.Item >= 0 && !binding.ItemItself) {
    const TNamedItem& item = R.FItems[static_cast<std::size_t>(binding.Item)];
    std::vector<Variant> reversed;
    reversed.push_back(std::move(value));
    for (int i = argc - 1; i >= 0; --i)
      reversed.push_back(args[i]);
    static const DISPID putId = DISPID_PROPERTYPUT;
    TDispParams params;
    params.Args = reversed;
    params.NamedArgs = std::span<const DISPID>(&putId, 1);
    TExcepInfo info;
    const HRESULT hr = item.Object->Invoke(binding.Member, isSet ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT,
                                           params, nullptr, &info, nullptr);
    if (Failed(hr))
      RaiseDispatchError(hr, info);
    return;
  }
  if (binding.ItemItself || frame.Proc->OptionExplicit)
    RaiseRuntimeError(binding.ItemItself ? reIllegalAssignment : reUndefinedVariable);
  if (argc > 0)
    RaiseRuntimeError(reTypeMismatch);
  const int index = R.AddGlobal(name);
  Assign(R.FGlobals[static_cast<std::size_t>(index)].Value, std::move(value), isSet);
}

void TMachine::ForEachInit(TFrame& frame, Variant&& collection, int temps)
{
  if (collection.IsArray()) {
    frame.Locals[temps] = std::move(collection);
    frame.Locals[temps + 1] = Variant(std::int32_t{0});
    return;
  }
  if (!IsObject(collection))
    RaiseRuntimeError(reNotACollection);
  const IDispatchPtr dispatch = collection.AsDispatch();
  if (!dispatch)
    RaiseRuntimeError(reObjectNotSet);
  Variant enumerator;
  TDispParams params;
  TExcepInfo info;
  const HRESULT hr = dispatch->Invoke(DISPID_NEWENUM, DISPATCH_METHOD | DISPATCH_PROPERTYGET, params, &enumerator,
                                      &info, nullptr);
  if (Failed(hr) || !IsObject(enumerator) || !Supports<IEnumVariant>(enumerator.AsInterface()))
    RaiseRuntimeError(reNotACollection);
  frame.Locals[temps] = std::move(enumerator);
  frame.Locals[temps + 1] = Variant();
}

bool TMachine::ForEachNext(TFrame& frame, int temps, Variant& item)
{
  Variant& source = frame.Locals[temps];
  if (const TVarArray* array = source.ArrayValue()) {
    const std::int64_t index = frame.Locals[temps + 1].AsInt64();
    if (index >= static_cast<std::int64_t>(array->Items.size()))
      return false;
    item = array->Items[static_cast<std::size_t>(index)];
    frame.Locals[temps + 1] = Variant(static_cast<std::int32_t>(index + 1));
    return true;
  }
  const auto enumerator = Supports<IEnumVariant>(source.AsInterface());
  return enumerator && enumerator->Next(item);
}

void TMachine::Execute(TFrame& f)
{
  const TProcedure& proc = *f.Proc;
  const TInstr* const code = proc.Code.data();
  const Variant* const constants = proc.Constants.data();
  std::size_t pc = 0;
  Variant* sp = f.Stack;
resume:
  try {
    for (;;) {
      const TInstr& in = code[pc++];
      switch (in.Op) {
      case TOp::opPushConst:
        CopyInto(*sp++, constants[in.A]);
        break;
      case TOp::opPushEmpty:
        *sp++ = Variant();
        break;
      case TOp::opPushNothing:
        *sp++ = Nothing();
        break;
      case TOp::opPushMe:
        if (f.Me)
          *sp++ = Variant(IDispatchPtr(f.Me));
        else
          *sp++ = Variant(R.TopLevelObject());
        break;
      case TOp::opPop:
        Release(*--sp);
        break;
      case TOp::opLoad:
        if (in.F == static_cast<std::uint8_t>(TVarKind::vkLocal))
          CopyInto(*sp++, f.Locals[in.A]);
        else
          CopyInto(*sp++, Var(f, in.F, in.A));
        break;
      case TOp::opStore: {
        --sp;
        Variant& target = Var(f, in.F, in.A);
        if (sp->IsPlain())
          CopyInto(target, *sp);
        else if (in.C)
          target = std::move(*sp);
        else
          Assign(target, std::move(*sp), false);
        Release(*sp);
        break;
      }
      case TOp::opSet:
        --sp;
        Assign(Var(f, in.F, in.A), std::move(*sp), true);
        *sp = Variant();
        break;
      case TOp::opLoadIndexed: {
        Variant* args = sp - in.B;
        const Variant& source = Var(f, in.F, in.A);
        if (in.B == 0 && !IsObject(source))
          RaiseRuntimeError(source.IsArray() ? reSubscriptOutOfRange : reTypeMismatch);
        Variant value = Index(source, args, in.B);
        for (Variant* p = args; p < sp; ++p)
          Release(*p);
        sp = args;
        *sp++ = std::move(value);
        break;
      }
      case TOp::opStoreIndexed: {
        Variant* args = sp - in.B - 1;
        StoreIndexed(Var(f, in.F, in.A), args, in.B, std::move(sp[-1]), in.C == 1, in.C == 2);
        for (Variant* p = args; p < sp; ++p)
          Release(*p);
        sp = args;
        break;
      }
      case TOp::opLoadName:
        *sp++ = LoadName(f, proc.Names[static_cast<std::size_t>(in.A)]);
        break;
      case TOp::opStoreName:
        --sp;
        StoreName(f, proc.Names[static_cast<std::size_t>(in.A)], std::move(*sp), in.C != 0, nullptr, 0);
        *sp = Variant();
        break;
      case TOp::opStoreIndexedName: {
        Variant* args = sp - in.B - 1;
        StoreName(f, proc.Names[static_cast<std::size_t>(in.A)], std::move(sp[-1]), in.C != 0, args, in.B);
        for (Variant* p = args; p < sp; ++p)
          Release(*p);
        sp = args;
        break;
      }
      case TOp::opCallName: {
        Variant* args = sp - in.B;
        Variant value = CallName(f, proc.Names[static_cast<std::size_t>(in.A)], args, in.B,
                                 &proc.CallSites[static_cast<std::size_t>(in.C)]);
        for (Variant* p = args; p < sp; ++p)
          Release(*p);
        sp = args;
        *sp++ = std::move(value);
        break;
      }
      case TOp::opCallProc: {
        Variant* args = sp - in.B;
        TGlobal& global = R.FGlobals[static_cast<std::size_t>(in.A)];
        Variant value = global.Proc
                          ? Call(*global.Proc, args, in.B, &proc.CallSites[static_cast<std::size_t>(in.C)], &f, nullptr)
                          : Index(global.Value, args, in.B);
        for (Variant* p = args; p < sp; ++p)
          Release(*p);
        sp = args;
        MoveInto(*sp++, std::move(value));
        break;
      }
      case TOp::opCallMe: {
        Variant* args = sp - in.B;
        if (!f.Me)
          RaiseRuntimeError(reObjectRequired);
        const TClassMember& member = f.Me->Class()->Members[static_cast<std::size_t>(in.A)];
        const TDispatchFlags flags = in.F == 1   ? DISPATCH_PROPERTYPUT
                                     : in.F == 2 ? DISPATCH_PROPERTYPUTREF
                                                 : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
        Variant value = CallMember(*f.Me, member, flags, args, in.B,
                                   in.F == 0 ? &proc.CallSites[static_cast<std::size_t>(in.C)] : nullptr, &f);
        for (Variant* p = args; p < sp; ++p)
          Release(*p);
        sp = args;
        *sp++ = std::move(value);
        break;
      }
      case TOp::opCallBuiltin: {
        Variant* args = sp - in.B;
        const TBuiltin& builtin = BuiltinAt(in.A);
        if (in.B < builtin.MinArgs || in.B > builtin.MaxArgs)
          RaiseRuntimeError(reWrongArgumentCount);
        TFrame* const outerCaller = R.FBuiltinCaller;
        R.FBuiltinCaller = &f;
        struct TRestore
        {
          TFrame*& Slot;
          TFrame* Value;
          ~TRestore() { Slot = Value; }
        } restore{R.FBuiltinCaller, outerCaller};
        Variant value = builtin.Function(R, std::span<Variant>(args, static_cast<std::size_t>(in.B)));
        for (Variant* p = args; p < sp; ++p)
          Release(*p);
        sp = args;
        *sp++ = std::move(value);
        break;
      }
      case TOp::opGetMember: {
        Variant* args = sp - in.B;
        Variant value = Invoke(args[-1], &proc.Names[static_cast<std::size_t>(in.A)],
                               DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, in.B,
                               &proc.CallSites[static_cast<std::size_t>(in.C)], &f);
        for (Variant* p = args - 1; p < sp; ++p)
          Release(*p);
        sp = args - 1;
        *sp++ = std::move(value);
        break;
      }
      case TOp::opPutMember: {
        Variant* args = sp - in.B - 1;
        Invoke(args[-1], &proc.Names[static_cast<std::size_t>(in.A)],
               in.F ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, in.B + 1, nullptr, &f);
        for (Variant* p = args - 1; p < sp; ++p)
          Release(*p);
        sp = args - 1;
        break;
      }
      case TOp::opIndexValue: {
        Variant* args = sp - in.B;
        if (in.C == 1 && !IsObject(args[-1]))
          RaiseRuntimeError(reTypeMismatch);
        Variant value = in.C == 1 ? Invoke(args[-1], nullptr, DISPATCH_METHOD, args, in.B, nullptr, &f)
                                  : Index(args[-1], args, in.B);
        for (Variant* p = args - 1; p < sp; ++p)
          Release(*p);
        sp = args - 1;
        *sp++ = std::move(value);
        break;
      }
      case TOp::opBinary: {
        Variant& left = sp[-2];
        const Variant& right = sp[-1];
        const TVarType lt = left.VarType(), rt = right.VarType();
        const auto op = static_cast<TBinaryOperator>(in.F);
        if ((lt == varSmallint || lt == varInteger) && (rt == varSmallint || rt == varInteger)) {
          const std::int64_t a = left.OrdinalValue(), b = right.OrdinalValue();
          const bool wide = lt == varInteger || rt == varInteger;
          bool done = true;
          std::int64_t r = 0;
          switch (op) {
          case TBinaryOperator::boAdd: r = a + b; break;
          case TBinaryOperator::boSubtract: r = a - b; break;
          case TBinaryOperator::boMultiply: r = a * b; break;
          case TBinaryOperator::boEqual: left.SetBoolean(a == b); done = false; break;
          case TBinaryOperator::boNotEqual: left.SetBoolean(a != b); done = false; break;
          case TBinaryOperator::boLess: left.SetBoolean(a < b); done = false; break;
          case TBinaryOperator::boGreater: left.SetBoolean(a > b); done = false; break;
          case TBinaryOperator::boLessEqual: left.SetBoolean(a <= b); done = false; break;
          case TBinaryOperator::boGreaterEqual: left.SetBoolean(a >= b); done = false; break;
          default: left = BinaryOperation(op, left, right, in.B); done = false; break;
          }
          if (done) {
            if (!wide && r >= -32768 && r <= 32767)
              left.SetOrdinal(varSmallint, r);
            else if (r >= -2147483648LL && r <= 2147483647LL)
              left.SetOrdinal(varInteger, r);
            else
              left = Variant(static_cast<double>(r));
          }
        } else if (op == TBinaryOperator::boConcat && left.TextData() && right.TextData()) {
          left.TextData()->append(*right.TextData());
        } else {
          left = BinaryOperation(op, left, right, in.B);
        }
        Release(*--sp);
        break;
      }
      case TOp::opNegate:
        sp[-1] = Negate(sp[-1]);
        break;
      case TOp::opNot:
        sp[-1] = LogicalNot(sp[-1]);
        break;
      case TOp::opJump:
        pc = static_cast<std::size_t>(in.A);
        break;
      case TOp::opLoop:
        if (R.FInterrupt.load(std::memory_order_relaxed))
          throw EScriptInterrupted();
        pc = static_cast<std::size_t>(in.A);
        break;
      case TOp::opJumpIfFalse:
      case TOp::opJumpIfTrue: {
        --sp;
        bool condition;
        if (sp->VarType() == varBoolean)
          condition = sp->AsBoolean();
        else if (sp->IsNull())
          condition = false;
        else
          condition = ToBoolean(*sp);
        Release(*sp);
        if (condition == (in.Op == TOp::opJumpIfTrue))
          pc = static_cast<std::size_t>(in.A);
        break;
      }
      case TOp::opNew: {
        TClassPtr cls;
        if (in.F == 0) {
          cls = R.FGlobals[static_cast<std::size_t>(in.A)].Class;
        } else {
          const int global = R.FindGlobal(FoldName(proc.Names[static_cast<std::size_t>(in.A)]));
          if (global >= 0)
            cls = R.FGlobals[static_cast<std::size_t>(global)].Class;
        }
        if (!cls && in.F == 1 && R.FBuiltinState.Objects) {
          if (IDispatchPtr object = R.FBuiltinState.Objects->NewObject(proc.Names[static_cast<std::size_t>(in.A)])) {
            *sp++ = Variant(std::move(object));
            break;
          }
        }
        if (!cls)
          RaiseRuntimeError(in.F == 1 && R.FindGlobal(FoldName(proc.Names[static_cast<std::size_t>(in.A)])) < 0
                              ? reUndefinedVariable
                              : reUndefinedClass);
        *sp++ = NewObject(cls);
        break;
      }
      case TOp::opForInit: {
        Variant& step = sp[-1];
        Variant& limit = sp[-2];
        Variant& start = sp[-3];
        if (IsObject(start))
          start = DefaultValueOf(start);
        ToDouble(limit);
        ToDouble(step);
        if (start.IsNull() || limit.IsNull() || step.IsNull())
          RaiseRuntimeError(reInvalidUseOfNull);
        f.Locals[in.C] = std::move(limit);
        f.Locals[in.C + 1] = step.IsEmpty() ? Variant(std::int16_t{0}) : std::move(step);
        Var(f, in.F, in.A) = VarIsStr(start) ? Variant(ToDouble(start)) : std::move(start);
        sp[-1] = Variant();
        sp[-2] = Variant();
        sp[-3] = Variant();
        sp -= 3;
        break;
      }
      case TOp::opForCheck: {
        const Variant& counter = Var(f, in.F, in.A);
        const Variant& limit = f.Locals[in.C];
        const Variant& step = f.Locals[in.C + 1];
        bool done;
        if (counter.VarType() == varSmallint && limit.VarType() == varSmallint &&
            step.VarType() == varSmallint) {
          const std::int64_t s = step.AsInt64();
          done = s >= 0 ? counter.AsInt64() > limit.AsInt64() : counter.AsInt64() < limit.AsInt64();
        } else {
          const double s = ToDouble(step);
          done = s >= 0 ? ToDouble(counter) > ToDouble(limit) : ToDouble(counter) < ToDouble(limit);
        }
        if (done)
          pc = static_cast<std::size_t>(in.B);
        break;
      }
      case TOp::opForStep: {
        const Variant& step = f.Locals[in.C + 1];
        if (step.IsEmpty())
          RaiseRuntimeError(reForNotInitialized);
        Variant& counter = Var(f, in.F, in.A);
        if (counter.VarType() == varSmallint && step.VarType() == varSmallint) {
          const std::int64_t next = counter.OrdinalValue() + step.OrdinalValue();
          if (next >= -32768 && next <= 32767) {
            counter.SetOrdinal(varSmallint, next);
            break;
          }
        }
        counter = BinaryOperation(TBinaryOperator::boAdd, counter, step);
        break;
      }
      case TOp::opForEachInit:
        --sp;
        ForEachInit(f, std::move(*sp), in.C);
        *sp = Variant();
        break;
      case TOp::opForEachNext: {
        Variant item;
        if (!ForEachNext(f, in.C, item)) {
          Var(f, in.F, in.A) = Variant();
          pc = static_cast<std::size_t>(in.B);
          break;
        }
        Var(f, in.F, in.A) = std::move(item);
        break;
      }
      case TOp::opDimArray: {
        Variant* bounds = sp - in.B;
        Var(f, in.F, in.A) = MakeArray(bounds, in.B);
        for (Variant* p = bounds; p < sp; ++p)
          Release(*p);
        sp = bounds;
        break;
      }
      case TOp::opReDim: {
        Variant* bounds = sp - in.B;
        if (in.C & 2)
          RaiseRuntimeError(reArrayLocked);
        ReDim(Var(f, in.F, in.A), bounds, in.B, (in.C & 1) != 0);
        for (Variant* p = bounds; p < sp; ++p)
          Release(*p);
        sp = bounds;
        break;
      }
      case TOp::opReDimName: {
        Variant* bounds = sp - in.B;
        const std::string& name = proc.Names[static_cast<std::size_t>(in.A)];
        int global = R.FindGlobal(FoldName(name));
        if (global < 0) {
          if (proc.OptionExplicit)
            RaiseRuntimeError(reUndefinedVariable);
          global = R.AddGlobal(name);
        }
        ReDim(R.FGlobals[static_cast<std::size_t>(global)].Value, bounds, in.B, (in.C & 1) != 0);
        for (Variant* p = bounds; p < sp; ++p)
          Release(*p);
        sp = bounds;
        break;
      }
      case TOp::opErase: {
        Variant& target = Var(f, in.F, in.A);
        TVarArray* array = target.MutableArrayValue();
        if (!array)
          RaiseRuntimeError(reTypeMismatch);
        if (in.C == 0) {
          // A dynamic array loses its elements and dimensions.
          target = Variant::Array(0, {});
          break;
        }
        for (Variant& item : array->Items)
          item = Variant();
        break;
      }
      case TOp::opAppend: {
        --sp;
        Variant& target = Var(f, in.F, in.A);
        std::string* text = target.TextData();
        if (text && sp->TextData())
          text->append(*sp->TextData());
        else
          target = BinaryOperation(TBinaryOperator::boConcat, target, *sp);
        Release(*sp);
        break;
      }
      case TOp::opOnError:
        f.ResumeNext = in.F != 0;
        R.FErr->Clear();
        break;
      case TOp::opReturn:
        while (sp > f.Stack)
          Release(*--sp);
        return;
      case TOp::opRaise:
        RaiseRuntimeError(in.A);
      }
    }
  } catch (const EScriptInterrupted&) {
    throw;
  } catch (const Exception& error) {
    EScriptError scriptError = AsScriptError(error);
    const std::size_t failed = pc - 1;
    auto next = std::upper_bound(proc.Statements.begin(), proc.Statements.end(), failed,
                                 [](std::size_t at, const TStatementInfo& info) {
                                   return at < static_cast<std::size_t>(info.Pc);
                                 });
    if (!f.ResumeNext) {
      if (!scriptError.HasPosition() && next != proc.Statements.begin()) {
        const TStatementInfo& info = *(next - 1);
        scriptError.SetPosition(info.Line, info.Column);
      }
      R.FErr->Set(scriptError.Number(), scriptError.Description(), scriptError.Source());
      throw scriptError;
    }
    R.FErr->Set(scriptError.Number(), scriptError.Description(), scriptError.Source());
    while (sp > f.Stack)
      *--sp = Variant();
    pc = next == proc.Statements.end() ? proc.Code.size() - 1 : static_cast<std::size_t>(next->Pc);
    goto resume;
  }
}

} // namespace Kavlo::VBScript
