// The native plugin of the user action tests: a module package that
// registers three classes, one per native flow, when it is loaded.
//
// "Kavlo.Test.Standard": sets NATIVESAID to its property Text; with Block
// set it waits until it is terminated and sets NATIVETERMINATED to whether
// the terminate call came with the context.
// "Kavlo.Test.Program": runs its property Program with Words as arguments,
// with live capture when Live is set, collecting the output in NATIVEOUT;
// the variable Unset names is taken out of the program's environment.
// "Kavlo.Test.Iterator": hands out the comma-separated Items.
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionInfo.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.EnvironmentBlock.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Core/Packages/Kavlo.Core.Packages.Context.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <condition_variable>
#include <mutex>

// C linkage keeps the plain function name and default visibility exports it, so the entry points
// can be looked up by name in the loaded module.
#define KAVLO_PACKAGE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace Kavlo;
using TContextPtr = std::shared_ptr<ICustomActionContext>;

// A missing property reads as an empty string, so callers cannot tell it from one that is present
// but empty.
std::string Property(const TContextPtr& context, const std::string& name)
{
  const IPropertyPtr property = context->Get_PropertyStore()->ByName(name);
  return property ? property->GetValueAsString() : std::string();
}

// The callers use the result without a check, so the context's action info has to implement the
// private interface.
std::shared_ptr<IActionInfoPrivate> Info(const TContextPtr& context)
{
  return std::dynamic_pointer_cast<IActionInfoPrivate>(context->Get_ActionInfo());
}

// Reads the whole text, extends it and writes it back, so output builds up over several calls.
// Reading and writing are two separate calls, not one atomic step.
void Append(const TContextPtr& context, const std::string& variable, const std::string& text)
{
  const auto info = Info(context);
  info->PrivateSetVariable(variable, Platform::Variant(info->PrivateGetVariable(variable).AsString() + text));
}

// What a blocked standard object waits for.
struct TTermination
{
  // Guards both flags below, which are set on the terminating thread and read on the waiting one.
  std::mutex Lock;
  std::condition_variable Signal;
  bool Terminated = false;
  bool HadContext = false;
};

// One instance serves all objects of the module and outlives each of them. It has room for a
// single pending termination, so only one object should block at a time.
TTermination& Termination()
{
  static TTermination termination;
  return termination;
}

// With Block set, Execute holds its thread until Terminate is called, which therefore has to come
// from another thread. The two meet in the shared termination state and not in members of the
// object.
class TStandard : public TWeakReferencedObject, public virtual ICustomAction
{
public:
  TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) override
  {
    // An empty Text is a result of the check and not a failure of the call, so the method still
    // returns Ok and gives the reason through the context.
    result = !Property(context, "Text").empty();
    if (!result)
      context->AddError("Text", "Text is empty");
    return TNativeResult::Ok();
  }
  TNativeResult Execute(const ICustomActionExecuteContextPtr& context, bool& result) override
  {
    // The text "fail" makes the call itself fail, before any variable is set. That is a different
    // path from an Ok call whose result is false.
    if (Property(context, "Text") == "fail")
      return TNativeResult::Fail("the object refused");
    Info(context)->PrivateSetVariable("NATIVESAID", Platform::Variant(Property(context, "Text")));
    result = true;
    if (Property(context, "Block") == "True" || Property(context, "Block") == "true") {
      TTermination& termination = Termination();
      std::unique_lock lock(termination.Lock);
      // The condition is tested before sleeping, so a terminate call that came first is not lost,
      // and a spurious wake-up goes back to waiting.
      termination.Signal.wait(lock, [&] { return termination.Terminated; });
      // The state outlives this object, so without the reset the next blocking run would return at
      // once.
      termination.Terminated = false;
      Info(context)->PrivateSetVariable("NATIVETERMINATED",
                                        Platform::Variant(termination.HadContext ? "with context" : "without context"));
      // A terminated run counts as not succeeded, although the call itself went well.
      result = false;
    }
    return TNativeResult::Ok();
  }
  TNativeResult GetCanTerminate(bool& canTerminate) override
  {
    canTerminate = true;
    return TNativeResult::Ok();
  }
  TNativeResult Terminate(const ICustomActionExecuteContextPtr& context) override
  {
    TTermination& termination = Termination();
    {
      std::lock_guard lock(termination.Lock);
      termination.Terminated = true;
      termination.HadContext = context != nullptr;
    }
    // Signalled after the lock is released, so the woken thread can take it without waiting again.
    termination.Signal.notify_all();
    return TNativeResult::Ok();
  }
};

// Keeps no state of its own: what it needs comes from the context's properties, and what it
// collects goes into the variable NATIVEOUT. Each outcome is given through result, while the
// returned Ok says only that the call worked.
class TProgram : public TWeakReferencedObject, public virtual ICustomExecuteAction
{
public:
  TNativeResult GetExecutablePath(const ICustomActionExecuteContextPtr& context, std::string& path) override
  {
    path = Property(context, "Program");
    return TNativeResult::Ok();
  }
  TNativeResult GetCommandLine(const ICustomActionExecuteContextPtr& context, const ICommandLineBuilderPtr& commandLine,
                               bool& result) override
  {
    // The words go in without an argument name and unquoted, so that spaces in the property can
    // separate several arguments.
    commandLine->AddArgument("", Property(context, "Words"), TQuoted::qtNone);
    result = true;
    return TNativeResult::Ok();
  }
  TNativeResult BeforeExecute(const ICustomActionExecuteContextPtr& context, const ICommandLineBuilderPtr&,
                              TProgramSwitches& switches, bool& result) override
  {
    switches.LiveCapture = Property(context, "Live") == "True" || Property(context, "Live") == "true";
    // The environment is left alone when Unset is empty. This goes through the public action info,
    // since the environment block is reached there.
    if (const std::string unset = Property(context, "Unset"); !unset.empty())
      std::dynamic_pointer_cast<IActionInfo>(context->Get_ActionInfo())->Get_EnvironmentBlock()->RemoveVariable(unset);
    result = true;
    return TNativeResult::Ok();
  }
  TNativeResult Validate(const ICustomActionValidateContextPtr&, bool& result) override
  {
    result = true;
    return TNativeResult::Ok();
  }
  TNativeResult OnInterpretResult(const ICustomActionExecuteContextPtr&, std::int32_t exitCode, bool& result) override
  {
    // Only exit code 0 is a success; 1 and -1 both give false.
    result = exitCode == 0;
    return TNativeResult::Ok();
  }
  TNativeResult OnSuccess(const ICustomActionExecuteContextPtr& context, std::int32_t, bool& result) override
  {
    // The mark shows that this method ran and where it came: output "a" collected before it leaves
    // "a|success".
    Append(context, "NATIVEOUT", "|success");
    result = true;
    return TNativeResult::Ok();
  }
  TNativeResult OnFailure(const ICustomActionExecuteContextPtr&, std::int32_t, bool& result) override
  {
    result = false;
    return TNativeResult::Ok();
  }
  TNativeResult OnStdOut(const ICustomActionExecuteContextPtr& context, const std::string& text) override
  {
    // Pieces are joined as they come with nothing between them, so the result does not depend on
    // how the output was split.
    Append(context, "NATIVEOUT", text);
    return TNativeResult::Ok();
  }
  TNativeResult OnStdErr(const ICustomActionExecuteContextPtr&, const std::string&) override
  {
    // Error output is dropped, so it cannot mix with the text a test compares.
    return TNativeResult::Ok();
  }
  TNativeResult GetStartDir(const ICustomActionExecuteContextPtr&, std::string& folder) override
  {
    // An empty folder names no start directory of the object's own.
    folder.clear();
    return TNativeResult::Ok();
  }
};

class TIterator : public TWeakReferencedObject, public virtual ICustomIteratorAction
{
public:
  TNativeResult Validate(const ICustomActionValidateContextPtr&, bool& result) override
  {
    result = true;
    return TNativeResult::Ok();
  }
  TNativeResult OnInitialiseIterator(const ICustomActionExecuteContextPtr& context, const IStringsObjectPtr& items,
                                     bool& result) override
  {
    std::string list = Property(context, "Items");
    // Empty parts are skipped. For "a,,b", a is added and start becomes 2, the empty part moves it
    // to 3, then find gives npos, which min turns into the length 4. So b is added and start 5
    // ends the loop.
    for (std::size_t start = 0; start < list.size();) {
      const std::size_t end = std::min(list.find(',', start), list.size());
      if (end > start)
        items->Add(list.substr(start, end - start));
      start = end + 1;
    }
    result = true;
    return TNativeResult::Ok();
  }
  TNativeResult OnGetCurrentValue(const ICustomActionExecuteContextPtr&, const IStringsObjectPtr& items,
                                  std::int32_t iteration, std::string& value) override
  {
    // Iterations count from 1 and items from 0, so iteration 1 takes item 0.
    value = items->Item(iteration - 1);
    return TNativeResult::Ok();
  }
  TNativeResult IsVariableCompulsory(const ICustomActionExecuteContextPtr&, bool& result) override
  {
    result = true;
    return TNativeResult::Ok();
  }
};

// These must match the names registered in ZBRegister: one left out here would stay registered
// after the module is gone.
constexpr const char* ProgIDs[] = {"Kavlo.Test.Standard", "Kavlo.Test.Program", "Kavlo.Test.Iterator"};

// The classes go before the module's code does.
struct TUnregisterAtUnload
{
  // As a static object it is destroyed when the module is unloaded. The registered factories are
  // code of this module, so calling one after that would jump into unmapped memory.
  ~TUnregisterAtUnload()
  {
    for (const char* progID : ProgIDs)
      TNativeActionClasses::Unregister(progID);
  }
} UnregisterAtUnload;

} // namespace

// There is nothing to set up here; the classes are registered in ZBRegister.
KAVLO_PACKAGE_EXPORT void Initialize() {}

KAVLO_PACKAGE_EXPORT void ZBRegister(Kavlo::IPackageLoadContext&)
{
  // Each call of a factory makes a new object, so runs share nothing except the termination state.
  TNativeActionClasses::Register("Kavlo.Test.Standard", [] { return std::make_shared<TStandard>(); });
  TNativeActionClasses::Register("Kavlo.Test.Program", [] { return std::make_shared<TProgram>(); });
  TNativeActionClasses::Register("Kavlo.Test.Iterator", [] { return std::make_shared<TIterator>(); });
}
