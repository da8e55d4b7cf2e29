/*
 * Turns a call on a procedure, a class member or a class into a frame, and moves values between
 * arguments and variables. CallMember and NewObject reach script code through Call, which either
 * runs the new frame to its end or leaves it in FEntered for the loop already running. OuterVar
 * and RefOf find the storage behind a variable; WriteBack and Assign store into it. Failures leave
 * as raised script errors, not as results to check.
 */
#include "VBScript/Kavlo.VBScript.Machine.h"

#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.Objects.h"
#include "VBScript/Kavlo.VBScript.StackGuard.h"

#include <utility>

namespace Kavlo::VBScript {

using namespace Platform;

// Var settles vkLocal and vkRef itself, so only the other kinds get here. The slot must already be
// valid for its table, and a field also needs a frame whose Me is set.
Variant& TMachine::OuterVar(TFrame& frame, std::uint8_t kind, int slot)
{
  switch (static_cast<TVarKind>(kind)) {
  case TVarKind::vkGlobal:
    return R.FGlobals[static_cast<std::size_t>(slot)].Value;
  case TVarKind::vkField:
    if (!frame.Me)
      RaiseRuntimeError(reObjectRequired);
    return frame.Me->Fields[static_cast<std::size_t>(slot)];
  default:
    break;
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
  // Taking the flag and clearing it at once keeps it for this call alone; a call made further down
  // would otherwise return without having run.
  const bool inLoop = std::exchange(FCallInLoop, false);
  if (!inLoop) {
    // A call that runs a loop of its own takes room on the thread's stack.
    // The frame address, not a local's: sanitizers may keep locals elsewhere.
    const char* const stackNow = static_cast<const char*>(__builtin_frame_address(0));
    // With no frame open this is a fresh entry, perhaps on another thread than the last one, so
    // the limit is read anew.
    if (R.FFrames.Depth() == 0)
      R.FStackLimit = StackLimit();
    if (R.FStackLimit && stackNow < R.FStackLimit)
      RaiseRuntimeError(reOutOfStack);
  }
  TFrame& frame = Enter(proc, args, argc, site, caller, directRefs);
  frame.Me = scope && !me ? scope->Me : std::move(me);
  frame.Scope = scope;
  if (inLoop) {
    FEntered = &frame;
    return Variant();
  }
  // Declared after Enter has returned: if Enter raises, there is no guard yet and nothing is
  // popped here.
  struct TLeave
  {
    TFrameStack& Frames;
    ~TLeave() { Frames.Pop(); }
  } leave{R.FFrames};
  Run(frame);
  // The result is moved out before the guard pops the frame that holds it; a negative ResultSlot
  // yields Empty.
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

Variant TMachine::CallMember(TClassInstance& object, const TClassMember& member, TDispatchFlags flags, Variant* args,
                             int argc, const TCallSite* site, TFrame* caller)
{
  std::shared_ptr<TClassInstance> me = object.shared_from_this();
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (member.Field >= 0) {
      Variant& field = object.Fields[static_cast<std::size_t>(member.Field)];
      // The value comes last, after any indexes: for o.F(2) = 7, args is {2, 7} and argc is 2, so
      // one index goes to StoreIndexed with args[1] as the value.
      if (argc == 1)
        Assign(field, std::move(args[0]), (flags & DISPATCH_PROPERTYPUTREF) != 0);
      else if (!field.IsArray() && !IsObject(field))
        RaiseRuntimeError(reNoSuchMember);
      else
        StoreIndexed(field, args, argc - 1, std::move(args[argc - 1]), (flags & DISPATCH_PROPERTYPUTREF) != 0);
      return Variant();
    }
    const TProcedurePtr& setter = (flags & DISPATCH_PROPERTYPUTREF) ? member.Set : member.Let;
    // A method or a read-only property refuses assignment as such; a property that has only the
    // other kind of setter counts as having no such member.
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

// Arguments without a variable behind them are skipped. When one variable is passed twice, the
// later argument's value stays.
void TMachine::WriteBack(TFrame* caller, const TCallSite* site, Variant* args, int argc)
{
  if (!site || !caller)
    return;
  for (int i = 0; i < argc && static_cast<std::size_t>(i) < site->Args.size(); ++i)
    if (Variant* ref = RefOf(*caller, site->Args[static_cast<std::size_t>(i)]))
      *ref = std::move(args[i]);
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
    // Without Set an object is reduced to its default value; an error on the way leaves target as
    // it was.
    Variant plain = DefaultValueOf(value);
    target = std::move(plain);
    return;
  }
  target = std::move(value);
}

} // namespace Kavlo::VBScript
