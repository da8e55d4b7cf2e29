#pragma once

#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.BuiltinState.h"
#include "VBScript/Kavlo.VBScript.Code.h"
#include "VBScript/Kavlo.VBScript.Frames.h"
#include "VBScript/Kavlo.VBScript.h"

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The state of one interpreter and the stack machine that runs its compiled
// procedures. One thread uses a runtime at a time; only the interrupt flag
// is read across threads.
namespace Kavlo::VBScript {

class TErrObject;
class TClassInstance;

struct TGlobal
{
  std::string Name;
  Platform::Variant Value;
  TProcedurePtr Proc;
  TClassPtr Class;
  bool IsConst = false;
  bool FixedArray = false;
};

struct TNamedItem
{
  std::string Name;
  Platform::IDispatchPtr Object;
  bool GlobalMembers = false;
  Platform::Variant Value; // Object as scripts see it, made once
};

class TRuntime : public std::enable_shared_from_this<TRuntime>
{
public:
  TRuntime();
  ~TRuntime();

  // Globals by folded name.
  int FindGlobal(const std::string& folded) const;
  int AddGlobal(const std::string& name);
  TGlobal& Global(int index) { return FGlobals[static_cast<std::size_t>(index)]; }

  void AddNamedItem(const std::string& name, Platform::IDispatchPtr object, bool globalMembers);
  // Whether an item with global members knows the name.
  bool IsGlobalMemberName(const std::string& name);

  // Runs a procedure: module code, a call by name, an expression.
  Platform::Variant Run(const TProcedure& proc, std::span<Platform::Variant> args,
                        const std::shared_ptr<TClassInstance>& me, bool writeBack);
  // Calls a member of a script object.
  Platform::Variant CallMember(TClassInstance& object, const TClassMember& member, Platform::TDispatchFlags flags,
                               std::span<Platform::Variant> args);

  // Me outside any class: the first item with global members, or Nothing.
  Platform::IDispatchPtr TopLevelObject() const;
  Platform::IDispatchPtr ErrDispatch();
  std::atomic<bool>& InterruptFlag() { return FInterrupt; }
  const TLineHook& GetLineHook() const { return FLineHook; }
  void SetLineHook(TLineHook hook);
  // A run starts: no interrupt pending, no line reported yet.
  void BeginRun();
  // A statement on line starts (stop: a Stop statement): calls the hook
  // when the line differs from the last one reported, or at once for Stop.
  void ReachLine(int line, bool stop);
  TBuiltinState& BuiltinState() { return FBuiltinState; }

  // Evaluation of text at run time: Eval and Execute see the locals of the
  // procedure that calls them, ExecuteGlobal only globals.
  Platform::Variant EvaluateText(std::string_view text);
  void ExecuteText(std::string_view text, bool global);
  // Ends the life of every global (runs Class_Terminate where due).
  void Clear();
  // Clear, and the Err object and built-in state as they start (the object
  // factory stays).
  void Reset();

private:
  friend class TMachine;
  TNameBinding& BindName(const std::string& name);
  // The binding of one of the procedure's run-time names, cached in it.
  TNameBinding& BindName(const TProcedure& proc, int name)
  {
    const auto index = static_cast<std::size_t>(name);
    if (index < proc.NameBindings.size() && proc.NameBindings[index].Generation == FBindingGeneration)
      return *proc.NameBindings[index].Binding;
    return BindUncachedName(proc, name);
  }
  TNameBinding& BindUncachedName(const TProcedure& proc, int name);
  // Forgets every binding (a global or item was added).
  void UnbindNames();

  std::deque<TGlobal> FGlobals;
  std::unordered_map<std::string, int> FGlobalIndex;
  std::vector<TNamedItem> FItems;
  // By name as written, compared without regard to case.
  std::unordered_map<std::string, std::unique_ptr<TNameBinding>, Platform::TNameHash, Platform::TNameEqual>
    FNameBindings;
  std::unique_ptr<TNameBinding> FUnbound;
  std::uint64_t FBindingGeneration = 1;
  std::shared_ptr<TErrObject> FErr;
  std::atomic<bool> FInterrupt{false};
  TLineHook FLineHook;
  int FLastLine = 0;
  TBuiltinState FBuiltinState;
  TFrame* FBuiltinCaller = nullptr; // the frame of the built-in function running
  const char* FStackLimit = nullptr;
  TFrameStack FFrames;
};

} // namespace Kavlo::VBScript
