#include "Core/DotNetActions/Kavlo.Core.DotNetActions.ManagedActionObject.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Bridge.h"
#include "Core/DotNet/Kavlo.Core.DotNet.Managed.h"
#include "Core/DotNet/Kavlo.Core.DotNet.NativeCalls.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/object.h>

#include <array>
#include <type_traits>
#include <utility>
#include <vector>

namespace Kavlo {

namespace {

constexpr const char* HostAssembly = "KVManagedScriptHost";
constexpr const char* AdapterClass = "Kavlo.ManagedScriptHost.CustomActions.CustomActionAdapter";
// Has to equal the number of TManagedActionInterface enumerators, since it sizes the table of
// makers (1 << 7 = 128 entries) and the mask applied to the adapter's answer. One more interface
// doubles the table and needs its own base in TManagedActionObjectOf.
constexpr std::size_t InterfaceCount = 7;

// The enumerator's position is its bit: CustomAction gives 1, IteratorAction 4, MailboxHandler 64.
// Reordering the enumerators would break the agreement with the managed adapter.
constexpr unsigned Bit(TManagedActionInterface kind)
{
  return 1u << static_cast<unsigned>(kind);
}

} // namespace

// The managed object and its adapter in the managed world.
class TManagedActionCalls
{
public:
  TManagedActionCalls(TManagedObjectPtr object, TManagedObjectPtr adapter, unsigned interfaces)
    : Object(std::move(object)), Adapter(std::move(adapter)), Interfaces(interfaces)
  {}

  // Being const, these can be read by calls on several threads without a lock. It also means that
  // moving a TManagedActionCalls copies the shared pointers, so both copies refer to the same
  // managed objects.
  const TManagedObjectPtr Object;
  const TManagedObjectPtr Adapter;
  const unsigned Interfaces;
};

namespace {

// One call of the adapter on the calling thread, in the object's domain,
// with the stand-ins made for it. Each use of the runtime holds its own
// TRuntimeAccess; the engine's work between them (holding a native object)
// runs in the safe state.
class TCall
{
public:
  explicit TCall(const TManagedActionCalls& calls) : FCalls(calls)
  {
    const TRuntimeAccess access;
    FDomain = mono_object_get_domain(FCalls.Adapter->Get());
    EnterDomain(FDomain);
  }

  // The stand-in of a native object (nullptr for nullptr), which the
  // adapter releases when the call returns.
  MonoObject* StandIn(const IInterfacePtr& native)
  {
    if (!native)
      return nullptr;
    std::int32_t classIdentity = 0;
    // Both the handle and the classIdentity filled in here go to the adapter by address, the way
    // Mono takes value-type arguments.
    std::int64_t handle = HoldForManaged(native, classIdentity);
    try {
      // The wrapper stays in FStandIns until the TCall ends, which covers the managed call it is
      // made for. The raw pointer returned does not depend on the vector's storage, so a second
      // StandIn may grow it.
      const TManagedObjectPtr& standIn =
        FStandIns.emplace_back(std::make_shared<TManagedObject>(Call("StandIn", {&handle, &classIdentity})));
      return standIn->Get();
    } catch (...) {
      ReleaseNativeObject(handle);
      throw;
    }
  }

  MonoObject* Text(const std::string& text) const
  {
    return reinterpret_cast<MonoObject*>(ToManagedText(FDomain, text));
  }

  // The elements of args follow Mono's invoke convention: a managed object goes as its pointer, a
  // number or Boolean as the address of its value. Those addresses have to stay valid until the
  // call returns. An empty list passes a count of 0.
  MonoObject* Call(const char* method, std::vector<void*> args)
  {
    return FCalls.Adapter->Call(method, static_cast<int>(args.size()), args.data());
  }

  // The named method has to return a Boolean: it comes back boxed, and unboxing gives the address
  // of the value inside.
  bool CallBool(const char* method, std::vector<void*> args)
  {
    MonoObject* result = Call(method, std::move(args));
    const TRuntimeAccess access;
    return *static_cast<MonoBoolean*>(mono_object_unbox(result)) != 0;
  }

  std::string CallText(const char* method, std::vector<void*> args)
  {
    return ToUtf8(reinterpret_cast<MonoString*>(Call(method, std::move(args))));
  }

private:
  const TManagedActionCalls& FCalls;
  MonoDomain* FDomain;
  std::vector<TManagedObjectPtr> FStandIns;
};

// TManagedActionObject is a virtual base of this and the other parts, so a class built from
// several parts contains it once, and the single Calls override in TManagedActionObjectOf serves
// them all.
class TManagedCustomAction : public virtual TManagedActionObject, public virtual ICustomAction
{
public:
  TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) override
  {
    TCall call(Calls());
    result = call.CallBool("ActionValidate", {call.StandIn(context)});
    return TNativeResult::Ok();
  }

  TNativeResult Execute(const ICustomActionExecuteContextPtr& context, bool& result) override
  {
    TCall call(Calls());
    result = call.CallBool("ActionExecute", {call.StandIn(context)});
    return TNativeResult::Ok();
  }

  TNativeResult GetCanTerminate(bool& canTerminate) override
  {
    TCall call(Calls());
    canTerminate = call.CallBool("ActionGetCanTerminate", {});
    return TNativeResult::Ok();
  }

  TNativeResult Terminate(const ICustomActionExecuteContextPtr& context) override
  {
    TCall call(Calls());
    call.Call("ActionTerminate", {call.StandIn(context)});
    return TNativeResult::Ok();
  }
};

class TManagedExecuteAction : public virtual TManagedActionObject, public virtual ICustomExecuteAction
{
public:
  TNativeResult GetExecutablePath(const ICustomActionExecuteContextPtr& context, std::string& path) override
  {
    TCall call(Calls());
    path = call.CallText("ProgramGetExecutablePath", {call.StandIn(context)});
    return TNativeResult::Ok();
  }

  TNativeResult GetCommandLine(const ICustomActionExecuteContextPtr& context, const ICommandLineBuilderPtr& commandLine,
                               bool& result) override
  {
    TCall call(Calls());
    result = call.CallBool("ProgramGetCommandLine", {call.StandIn(context), call.StandIn(commandLine)});
    return TNativeResult::Ok();
  }

  TNativeResult BeforeExecute(const ICustomActionExecuteContextPtr& context, const ICommandLineBuilderPtr& commandLine,
                              TProgramSwitches& switches, bool& result) override
  {
    TCall call(Calls());
    // The addresses of these Mono Booleans are passed, so the managed method can change the
    // switches in place.
    std::array<MonoBoolean, 5> values{switches.RedirectStdOut, switches.RedirectStdErr, switches.LiveCapture,
                                      switches.HideWindow, switches.WaitForCompletion};
    result = call.CallBool(
      "ProgramBeforeExecute",
      {call.StandIn(context), call.StandIn(commandLine), &values[0], &values[1], &values[2], &values[3], &values[4]});
    // Takes over what the managed side left: if HideWindow went in as 0 and was set to 1 there,
    // values[3] is 1 and HideWindow becomes true. The list is positional and has to match the
    // member order of TProgramSwitches. A call that throws never gets here, so switches stays as
    // it was.
    switches = {values[0] != 0, values[1] != 0, values[2] != 0, values[3] != 0, values[4] != 0};
    return TNativeResult::Ok();
  }

  // The custom action and iterator parts have a Validate too. Each overrides the one of its own
  // interface and calls its own adapter method, so a class with several interfaces is asked
  // separately through each.
  TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) override
  {
    TCall call(Calls());
    result = call.CallBool("ProgramValidate", {call.StandIn(context)});
    return TNativeResult::Ok();
  }

  TNativeResult OnInterpretResult(const ICustomActionExecuteContextPtr& context, std::int32_t exitCode,
                                  bool& result) override
  {
    return ExitCodeCall("ProgramOnInterpretResult", context, exitCode, result);
  }

  TNativeResult OnSuccess(const ICustomActionExecuteContextPtr& context, std::int32_t exitCode, bool& result) override
  {
    return ExitCodeCall("ProgramOnSuccess", context, exitCode, result);
  }

  TNativeResult OnFailure(const ICustomActionExecuteContextPtr& context, std::int32_t exitCode, bool& result) override
  {
    return ExitCodeCall("ProgramOnFailure", context, exitCode, result);
  }

  TNativeResult OnStdOut(const ICustomActionExecuteContextPtr& context, const std::string& text) override
  {
    return OutputCall("ProgramOnStdOut", context, text);
  }

  TNativeResult OnStdErr(const ICustomActionExecuteContextPtr& context, const std::string& text) override
  {
    return OutputCall("ProgramOnStdErr", context, text);
  }

  TNativeResult GetStartDir(const ICustomActionExecuteContextPtr& context, std::string& folder) override
  {
    TCall call(Calls());
    folder = call.CallText("ProgramGetStartDir", {call.StandIn(context)});
    return TNativeResult::Ok();
  }

private:
  TNativeResult ExitCodeCall(const char* method, const ICustomActionExecuteContextPtr& context, std::int32_t exitCode,
                             bool& result)
  {
    TCall call(Calls());
    result = call.CallBool(method, {call.StandIn(context), &exitCode});
    return TNativeResult::Ok();
  }

  TNativeResult OutputCall(const char* method, const ICustomActionExecuteContextPtr& context, const std::string& text)
  {
    TCall call(Calls());
    MonoObject* standIn = call.StandIn(context);
    call.Call(method, {standIn, call.Text(text)});
    return TNativeResult::Ok();
  }
};

class TManagedIteratorAction : public virtual TManagedActionObject, public virtual ICustomIteratorAction
{
public:
  TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) override
  {
    TCall call(Calls());
    result = call.CallBool("IteratorValidate", {call.StandIn(context)});
    return TNativeResult::Ok();
  }

  TNativeResult OnInitialiseIterator(const ICustomActionExecuteContextPtr& context, const IStringsObjectPtr& items,
                                     bool& result) override
  {
    TCall call(Calls());
    result = call.CallBool("IteratorOnInitialiseIterator", {call.StandIn(context), call.StandIn(items)});
    return TNativeResult::Ok();
  }

  TNativeResult OnGetCurrentValue(const ICustomActionExecuteContextPtr& context, const IStringsObjectPtr& items,
                                  std::int32_t iteration, std::string& value) override
  {
    TCall call(Calls());
    value = call.CallText("IteratorOnGetCurrentValue", {call.StandIn(context), call.StandIn(items), &iteration});
    return TNativeResult::Ok();
  }

  TNativeResult IsVariableCompulsory(const ICustomActionExecuteContextPtr& context, bool& result) override
  {
    TCall call(Calls());
    result = call.CallBool("IteratorIsVariableCompulsory", {call.StandIn(context)});
    return TNativeResult::Ok();
  }
};

class TManagedDesignTime : public virtual TManagedActionObject, public virtual ICustomActionDesignTime
{
public:
  TNativeResult OnLoaded(const ICustomActionDesignTimeContextPtr& context) override
  {
    TCall call(Calls());
    call.Call("DesignTimeOnLoaded", {call.StandIn(context)});
    return TNativeResult::Ok();
  }

  TNativeResult OnPropertiesChanged(const ICustomActionDesignTimeContextPtr& context) override
  {
    TCall call(Calls());
    call.Call("DesignTimeOnPropertiesChanged", {call.StandIn(context)});
    return TNativeResult::Ok();
  }
};

class TManagedDesignTimeCleanup : public virtual TManagedActionObject, public virtual ICustomActionDesignTimeCleanup
{
public:
  TNativeResult CleanUp(const ICustomActionDesignTimeContextPtr& context) override
  {
    TCall call(Calls());
    call.Call("DesignTimeCleanUp", {call.StandIn(context)});
    return TNativeResult::Ok();
  }
};

class TManagedRenameVariables : public virtual TManagedActionObject, public virtual ICustomActionRenameVariables
{
public:
  TNativeResult OnRenameVariables(const ICustomActionDesignTimeContextPtr& context,
                                  const IStringsObjectPtr& names) override
  {
    TCall call(Calls());
    call.Call("OnRenameVariables", {call.StandIn(context), call.StandIn(names)});
    return TNativeResult::Ok();
  }
};

class TManagedMailboxHandler : public virtual TManagedActionObject, public virtual ICustomActionMailboxHandler
{
public:
  TNativeResult AttachMailbox(const ICustomActionMailboxPtr& mailbox) override
  {
    TCall call(Calls());
    call.Call("MailboxAttach", {call.StandIn(mailbox)});
    return TNativeResult::Ok();
  }

  TNativeResult DetachMailbox(const ICustomActionMailboxPtr& mailbox) override
  {
    TCall call(Calls());
    call.Call("MailboxDetach", {call.StandIn(mailbox)});
    return TNativeResult::Ok();
  }

  TNativeResult DeliverMessage(const ICustomActionMessagePtr& message,
                               const ICustomActionMailboxContextPtr& context) override
  {
    TCall call(Calls());
    call.Call("MailboxDeliverMessage", {call.StandIn(message), call.StandIn(context)});
    return TNativeResult::Ok();
  }
};

// Stands where the class lacks the interface; one type per interface, so
// the bases stay distinct.
template <TManagedActionInterface Kind>
class TNoInterface
{};

// Picks one base per interface. With Interfaces = 5 (binary 101), Bit(CustomAction) = 1 and
// Bit(IteratorAction) = 4 are set, so those two parts become bases and the other five places get
// an empty TNoInterface. Supports then finds just the two interfaces.
template <unsigned Interfaces, TManagedActionInterface Kind, class Implementation>
using TInterfaceIf = std::conditional_t<(Interfaces & Bit(Kind)) != 0, Implementation, TNoInterface<Kind>>;

// The adapter of a class implementing the interfaces whose bits are set.
template <unsigned Interfaces>
class TManagedActionObjectOf final
  : public virtual TManagedActionObject,
    public TInterfaceIf<Interfaces, TManagedActionInterface::CustomAction, TManagedCustomAction>,
    public TInterfaceIf<Interfaces, TManagedActionInterface::ExecuteAction, TManagedExecuteAction>,
    public TInterfaceIf<Interfaces, TManagedActionInterface::IteratorAction, TManagedIteratorAction>,
    public TInterfaceIf<Interfaces, TManagedActionInterface::DesignTime, TManagedDesignTime>,
    public TInterfaceIf<Interfaces, TManagedActionInterface::DesignTimeCleanup, TManagedDesignTimeCleanup>,
    public TInterfaceIf<Interfaces, TManagedActionInterface::RenameVariables, TManagedRenameVariables>,
    public TInterfaceIf<Interfaces, TManagedActionInterface::MailboxHandler, TManagedMailboxHandler>
{
public:
  explicit TManagedActionObjectOf(TManagedActionCalls calls) : FCalls(std::move(calls)) {}

protected:
  const TManagedActionCalls& Calls() const override { return FCalls; }

private:
  const TManagedActionCalls FCalls;
};

using TAdapterMaker = std::shared_ptr<TManagedActionObject> (*)(TManagedActionCalls);

template <unsigned Interfaces>
std::shared_ptr<TManagedActionObject> MakeAdapter(TManagedActionCalls calls)
{
  return std::make_shared<TManagedActionObjectOf<Interfaces>>(std::move(calls));
}

// Expands to one function pointer per index in ascending order, so entry n makes the class for
// mask n. Create relies on this when it indexes the table by mask.
template <std::size_t... Interfaces>
constexpr std::array<TAdapterMaker, sizeof...(Interfaces)> AdapterMakers(std::index_sequence<Interfaces...>)
{
  return {&MakeAdapter<static_cast<unsigned>(Interfaces)>...};
}

} // namespace

std::shared_ptr<TManagedActionObject> TManagedActionObject::Create(TManagedObjectPtr object, IAssemblyCache& cache)
{
  RegisterNativeCalls();
  static constexpr auto makers = AdapterMakers(std::make_index_sequence<1u << InterfaceCount>());
  const TManagedAssemblyPtr host = cache.LoadAssembly(HostAssembly);
  if (!host)
    throw Exception(std::string("The assembly ") + HostAssembly + " is not available");
  TManagedObjectPtr adapter = host->CreateInstance(AdapterClass);
  // Held to the end of Create, because raw managed pointers are in use from here on: the argument,
  // the boxed answer and the address inside it.
  const TRuntimeAccess access;
  void* args[] = {object->Get()};
  // Attach ties the adapter to the object and answers the interface bits as a boxed 32-bit
  // integer. The mask of 127 drops bits without a counterpart here and keeps the index inside the
  // table: an answer of 133 becomes 133 & 127 = 5.
  const auto interfaces =
    static_cast<unsigned>(*static_cast<std::int32_t*>(mono_object_unbox(adapter->Call("Attach", 1, args)))) &
    ((1u << InterfaceCount) - 1);
  return makers[interfaces](TManagedActionCalls(std::move(object), std::move(adapter), interfaces));
}

const TManagedObjectPtr& TManagedActionObject::GetObject() const
{
  return Calls().Object;
}

// Tests the same mask that chose the class, so it agrees with the bases the object has: with mask
// 5, DesignTime gives 5 & 8 = 0, hence false.
bool TManagedActionObject::Implements(TManagedActionInterface kind) const
{
  return (Calls().Interfaces & Bit(kind)) != 0;
}

Platform::Variant TManagedActionObject::InvokeMethod(const std::string& name, const Platform::Variant& parameter)
{
  TCall call(Calls());
  MonoObject* managedName = call.Text(name);
  const Platform::TVarType type = parameter.VarType();
  // A variant holding an interface goes through StandIn, where a null interface becomes a managed
  // null; other types go through ManagedFromVariant.
  MonoObject* managedParameter = type == Platform::varDispatch || type == Platform::varUnknown
    ? call.StandIn(parameter.AsInterface())
    : ManagedFromVariant(parameter);
  return VariantFromManaged(call.Call("InvokeMethod", {managedName, managedParameter}));
}

} // namespace Kavlo
