/*
 * Keeps one interpreter's globals, host objects and run state, and turns procedures, object
 * members and text into runs of the stack machine. Names resolve through bindings that point at a
 * global, a named item or a member of an item, and these are cached both here and in each compiled
 * procedure. Adding a global or an item, or clearing the globals, drops those bindings, so the
 * next use of a name searches again. Each entry into script code builds its own TMachine over this
 * shared state.
 */
#include "VBScript/Kavlo.VBScript.Runtime.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Compiler.h"
#include "VBScript/Kavlo.VBScript.Machine.h"
#include "VBScript/Kavlo.VBScript.Objects.h"
#include "VBScript/Kavlo.VBScript.Parser.h"

#include <vector>

namespace Kavlo::VBScript {

using namespace Platform;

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
  // The index and the bindings hold positions in FGlobals, so they must go with it. FItems is left
  // alone, so host objects survive a Clear.
  FGlobalIndex.clear();
  UnbindNames();
}

void TRuntime::SetLineHook(TLineHook hook)
{
  FLineHook = std::move(hook);
  // Forgetting the last line lets a new hook hear of the current line even if the old hook has
  // just seen it.
  FLastLine = 0;
}

void TRuntime::BeginRun()
{
  FInterrupt.store(false);
  FLastLine = 0;
}

void TRuntime::ReachLine(int line, bool stop)
{
  if (!FLineHook || (!stop && line == FLastLine))
    return;
  FLastLine = line;
  FLineHook(line, stop);
}

void TRuntime::Reset()
{
  Clear();
  FErr->Clear();
  FBuiltinState = TBuiltinState{FBuiltinState.Objects};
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
  // A name bound to an item until now must find the new global, which takes precedence.
  UnbindNames();
  return index;
}

void TRuntime::AddNamedItem(const std::string& name, IDispatchPtr object, bool globalMembers)
{
  for (TNamedItem& item : FItems) {
    if (SameName(item.Name, name)) {
      // Replacing in place keeps the item's position, which decides who wins when several items
      // know a name.
      item.Object = std::move(object);
      item.GlobalMembers = globalMembers;
      item.Value = Variant(item.Object);
      UnbindNames();
      return;
    }
  }
  FItems.push_back({name, object, globalMembers, Variant(object)});
  UnbindNames();
}

bool TRuntime::IsGlobalMemberName(const std::string& name)
{
  const TNameBinding& binding = BindName(name);
  // Also true for the name of an item itself; false when a global hides it.
  return binding.Item >= 0;
}

void TRuntime::UnbindNames()
{
  FNameBindings.clear();
  // Procedures hold raw pointers to the bindings just destroyed; the new generation makes those
  // entries stale without visiting each procedure.
  ++FBindingGeneration;
}

TNameBinding& TRuntime::BindUncachedName(const TProcedure& proc, int name)
{
  if (proc.NameBindings.size() != proc.Names.size())
    proc.NameBindings.resize(proc.Names.size());
  TCachedBinding& cached = proc.NameBindings[static_cast<std::size_t>(name)];
  if (cached.Generation == FBindingGeneration)
    return *cached.Binding;
  TNameBinding& binding = BindName(proc.Names[static_cast<std::size_t>(name)]);
  // FUnbound is replaced at the next unknown name, so a cached pointer to it would dangle.
  if (&binding != FUnbound.get()) // unknown names are looked up each time
    cached = {FBindingGeneration, &binding};
  return binding;
}

// Search order is globals, then item names, then members of items with GlobalMembers, where the
// first match wins. For an unknown name the returned reference lasts only until the next unknown
// one.
TNameBinding& TRuntime::BindName(const std::string& name)
{
  auto found = FNameBindings.find(name);
  if (found != FNameBindings.end())
    return *found->second;
  const std::string folded = FoldName(name);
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
  // Taken before the move empties the pointer; the binding itself stays at its address.
  TNameBinding& result = *binding;
  FNameBindings.emplace(name, std::move(binding));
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
  // With writeBack the machine gets the addresses of the caller's own arguments, otherwise null.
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
  // Compiling against the calling procedure and running in its frame go together: the text's
  // locals are that frame's. Without a caller both are null.
  TProcedurePtr proc = CompileExpression(*this, *expr, scope ? scope->Proc : nullptr);
  TMachine machine(*this);
  return machine.Call(*proc, nullptr, 0, nullptr, nullptr, nullptr, nullptr, scope);
}

void TRuntime::ExecuteText(std::string_view text, bool global)
{
  TFrame* scope = global ? nullptr : FBuiltinCaller;
  TProcedurePtr proc = CompileProgram(*this, text, scope ? scope->Proc : nullptr);
  TMachine machine(*this);
  machine.Call(*proc, nullptr, 0, nullptr, nullptr, nullptr, nullptr, scope);
}

} // namespace Kavlo::VBScript
