#include "VBScript/Kavlo.VBScript.Machine.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Builtins.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"
#include "VBScript/Kavlo.VBScript.Objects.h"
#include "VBScript/Kavlo.VBScript.Operators.h"

#include <algorithm>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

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

// Integer and Long values, which the loop adds and compares in place.
inline bool IsWholeNumber(const Variant& value)
{
  return value.VarType() == varSmallint || value.VarType() == varInteger;
}

} // namespace

void TMachine::Execute(TFrame& f)
{
  std::size_t pc = 0;
  for (;;) {
    try {
      Run(f, pc);
      return;
    } catch (const EScriptInterrupted&) {
      throw;
    } catch (const Exception& error) {
      pc = Recover(f, error);
    }
  }
}

std::size_t TMachine::Recover(TFrame& f, const Exception& error)
{
  const TProcedure& proc = *f.Proc;
  EScriptError scriptError = AsScriptError(error);
  auto next = std::upper_bound(proc.Statements.begin(), proc.Statements.end(), f.Pc,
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
  for (int i = 0; i < proc.StackSize; ++i)
    Release(f.Stack[i]);
  return next == proc.Statements.end() ? proc.Code.size() - 1 : static_cast<std::size_t>(next->Pc);
}

void TMachine::Run(TFrame& f, std::size_t pc)
{
  const TProcedure& proc = *f.Proc;
  const TInstr* const code = proc.Code.data();
  const Variant* const constants = proc.Constants.data();
  Variant* sp = f.Stack;
  // Threaded dispatch: each instruction's code jumps straight to the next
  // one's, so each jump is predicted on its own. The jumps leave from the
  // function's own scope: a computed goto runs no destructors.
  static const void* const Labels[] = {
      &&L_opPushConst,
      &&L_opPushEmpty,
      &&L_opPushNothing,
      &&L_opPushMe,
      &&L_opPop,
      &&L_opLoad,
      &&L_opStore,
      &&L_opSet,
      &&L_opLoadIndexed,
      &&L_opStoreIndexed,
      &&L_opLoadName,
      &&L_opStoreName,
      &&L_opCallName,
      &&L_opStoreIndexedName,
      &&L_opCallProc,
      &&L_opCallMe,
      &&L_opCallBuiltin,
      &&L_opGetMember,
      &&L_opPutMember,
      &&L_opIndexValue,
      &&L_opBinary,
      &&L_opBinaryVarConst,
      &&L_opNegate,
      &&L_opNot,
      &&L_opJump,
      &&L_opLoop,
      &&L_opJumpIfFalse,
      &&L_opJumpIfTrue,
      &&L_opNew,
      &&L_opForInit,
      &&L_opForCheck,
      &&L_opForStep,
      &&L_opForEachInit,
      &&L_opForEachNext,
      &&L_opDimArray,
      &&L_opReDim,
      &&L_opReDimName,
      &&L_opErase,
      &&L_opAppend,
      &&L_opOnError,
      &&L_opReturn,
      &&L_opRaise,
  };
  static_assert(std::size(Labels) == static_cast<std::size_t>(TOp::opRaise) + 1);
  const TInstr* in = nullptr;
  int binaryLiterals = 0;  // the operands of opBinary that are literals
#define KAVLO_NEXT_INSTRUCTION()                    \
  do {                                              \
    f.Pc = pc;                                      \
    in = &code[pc++];                               \
    goto* Labels[static_cast<std::size_t>(in->Op)]; \
  } while (false)
  KAVLO_NEXT_INSTRUCTION();
  L_opPushConst: {
    *sp++ = constants[in->A];
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opPushEmpty: {
    *sp++ = Variant();
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opPushNothing: {
    *sp++ = Nothing();
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opPushMe: {
    if (f.Me)
      *sp++ = Variant(IDispatchPtr(f.Me));
    else
      *sp++ = Variant(R.TopLevelObject());
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opPop: {
    Release(*--sp);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opLoad: {
    if (in->F == static_cast<std::uint8_t>(TVarKind::vkLocal))
      *sp++ = f.Locals[in->A];
    else
      *sp++ = Var(f, in->F, in->A);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opStore: {
    --sp;
    Variant& target = Var(f, in->F, in->A);
    if (sp->IsPlain() || in->C)
      target = std::move(*sp);
    else
      Assign(target, std::move(*sp), false);
    Release(*sp);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opSet: {
    --sp;
    Assign(Var(f, in->F, in->A), std::move(*sp), true);
    *sp = Variant();
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opLoadIndexed: {
    Variant* args = sp - in->B;
    const Variant& source = Var(f, in->F, in->A);
    if (in->B == 0 && !IsObject(source))
      RaiseRuntimeError(source.IsArray() ? reSubscriptOutOfRange : reTypeMismatch);
    Variant value = Index(source, args, in->B);
    for (Variant* p = args; p < sp; ++p)
      Release(*p);
    sp = args;
    *sp++ = std::move(value);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opStoreIndexed: {
    Variant* args = sp - in->B - 1;
    StoreIndexed(Var(f, in->F, in->A), args, in->B, std::move(sp[-1]), in->C == 1, in->C == 2);
    for (Variant* p = args; p < sp; ++p)
      Release(*p);
    sp = args;
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opLoadName: {
    *sp++ = LoadName(f, in->A);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opStoreName: {
    --sp;
    StoreName(f, in->A, std::move(*sp), in->C != 0, nullptr, 0);
    *sp = Variant();
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opStoreIndexedName: {
    Variant* args = sp - in->B - 1;
    StoreName(f, in->A, std::move(sp[-1]), in->C != 0, args, in->B);
    for (Variant* p = args; p < sp; ++p)
      Release(*p);
    sp = args;
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opCallName: {
    Variant* args = sp - in->B;
    Variant value = CallName(f, in->A, args, in->B,
                             &proc.CallSites[static_cast<std::size_t>(in->C)]);
    for (Variant* p = args; p < sp; ++p)
      Release(*p);
    sp = args;
    *sp++ = std::move(value);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opCallProc: {
    Variant* args = sp - in->B;
    TGlobal& global = R.FGlobals[static_cast<std::size_t>(in->A)];
    Variant value = global.Proc
                      ? Call(*global.Proc, args, in->B, &proc.CallSites[static_cast<std::size_t>(in->C)], &f, nullptr)
                      : Index(global.Value, args, in->B);
    for (Variant* p = args; p < sp; ++p)
      Release(*p);
    sp = args;
    *sp++ = std::move(value);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opCallMe: {
    Variant* args = sp - in->B;
    if (!f.Me)
      RaiseRuntimeError(reObjectRequired);
    const TClassMember& member = f.Me->Class()->Members[static_cast<std::size_t>(in->A)];
    const TDispatchFlags flags = in->F == 1   ? DISPATCH_PROPERTYPUT
                                 : in->F == 2 ? DISPATCH_PROPERTYPUTREF
                                             : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
    Variant value = CallMember(*f.Me, member, flags, args, in->B,
                               in->F == 0 ? &proc.CallSites[static_cast<std::size_t>(in->C)] : nullptr, &f);
    for (Variant* p = args; p < sp; ++p)
      Release(*p);
    sp = args;
    *sp++ = std::move(value);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opCallBuiltin: {
    Variant* args = sp - in->B;
    const TBuiltin& builtin = BuiltinAt(in->A);
    if (in->B < builtin.MinArgs || in->B > builtin.MaxArgs)
      RaiseRuntimeError(reWrongArgumentCount);
    TFrame* const outerCaller = R.FBuiltinCaller;
    R.FBuiltinCaller = &f;
    struct TRestore
    {
      TFrame*& Slot;
      TFrame* Value;
      ~TRestore() { Slot = Value; }
    } restore{R.FBuiltinCaller, outerCaller};
    Variant value = builtin.Function(R, std::span<Variant>(args, static_cast<std::size_t>(in->B)));
    for (Variant* p = args; p < sp; ++p)
      Release(*p);
    sp = args;
    *sp++ = std::move(value);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opGetMember: {
    Variant* args = sp - in->B;
    Variant value = Invoke(args[-1], &proc.Names[static_cast<std::size_t>(in->A)],
                           DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, in->B,
                           &proc.CallSites[static_cast<std::size_t>(in->C)], &f);
    for (Variant* p = args - 1; p < sp; ++p)
      Release(*p);
    sp = args - 1;
    *sp++ = std::move(value);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opPutMember: {
    Variant* args = sp - in->B - 1;
    Invoke(args[-1], &proc.Names[static_cast<std::size_t>(in->A)],
           in->F ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, in->B + 1, nullptr, &f);
    for (Variant* p = args - 1; p < sp; ++p)
      Release(*p);
    sp = args - 1;
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opIndexValue: {
    Variant* args = sp - in->B;
    if (in->C == 1 && !IsObject(args[-1]))
      RaiseRuntimeError(reTypeMismatch);
    Variant value = in->C == 1 ? Invoke(args[-1], nullptr, DISPATCH_METHOD, args, in->B, nullptr, &f)
                              : Index(args[-1], args, in->B);
    for (Variant* p = args - 1; p < sp; ++p)
      Release(*p);
    sp = args - 1;
    *sp++ = std::move(value);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opBinaryVarConst: {
    *sp++ = Var(f, static_cast<std::uint8_t>(in->C), in->A);
    *sp++ = constants[in->B];
    binaryLiterals = RightLiteral;
  }
  goto L_binaryOperation;
  L_opBinary:
    binaryLiterals = in->B;
  L_binaryOperation: {
    Variant& left = sp[-2];
    const Variant& right = sp[-1];
    const TVarType lt = left.VarType(), rt = right.VarType();
    const auto op = static_cast<TBinaryOperator>(in->F);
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
      default: left = BinaryOperation(op, left, right, binaryLiterals); done = false; break;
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
      left = BinaryOperation(op, left, right, binaryLiterals);
    }
    Release(*--sp);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opNegate: {
    sp[-1] = Negate(sp[-1]);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opNot: {
    sp[-1] = LogicalNot(sp[-1]);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opJump: {
    pc = static_cast<std::size_t>(in->A);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opLoop: {
    if (R.FInterrupt.load(std::memory_order_relaxed))
      throw EScriptInterrupted();
    pc = static_cast<std::size_t>(in->A);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opJumpIfFalse:
  L_opJumpIfTrue: {
    --sp;
    bool condition;
    if (sp->VarType() == varBoolean)
      condition = sp->AsBoolean();
    else if (sp->IsNull())
      condition = false;
    else
      condition = ToBoolean(*sp);
    Release(*sp);
    if (condition == (in->Op == TOp::opJumpIfTrue))
      pc = static_cast<std::size_t>(in->A);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opNew: {
    TClassPtr cls;
    if (in->F == 0) {
      cls = R.FGlobals[static_cast<std::size_t>(in->A)].Class;
    } else {
      const int global = R.FindGlobal(FoldName(proc.Names[static_cast<std::size_t>(in->A)]));
      if (global >= 0)
        cls = R.FGlobals[static_cast<std::size_t>(global)].Class;
    }
    if (cls) {
      *sp++ = NewObject(cls);
    } else if (IDispatchPtr hosted = in->F == 1 && R.FBuiltinState.Objects
                                         ? R.FBuiltinState.Objects->NewObject(proc.Names[static_cast<std::size_t>(in->A)])
                                         : nullptr) {
      *sp++ = Variant(std::move(hosted));
    } else {
      RaiseRuntimeError(in->F == 1 && R.FindGlobal(FoldName(proc.Names[static_cast<std::size_t>(in->A)])) < 0
                          ? reUndefinedVariable
                          : reUndefinedClass);
    }
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opForInit: {
    Variant& step = sp[-1];
    Variant& limit = sp[-2];
    Variant& start = sp[-3];
    if (IsObject(start))
      start = DefaultValueOf(start);
    ToDouble(limit);
    ToDouble(step);
    if (start.IsNull() || limit.IsNull() || step.IsNull())
      RaiseRuntimeError(reInvalidUseOfNull);
    f.Locals[in->C] = std::move(limit);
    f.Locals[in->C + 1] = step.IsEmpty() ? Variant(std::int16_t{0}) : std::move(step);
    Var(f, in->F, in->A) = VarIsStr(start) ? Variant(ToDouble(start)) : std::move(start);
    sp[-1] = Variant();
    sp[-2] = Variant();
    sp[-3] = Variant();
    sp -= 3;
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opForCheck: {
    const Variant& counter = Var(f, in->F, in->A);
    const Variant& limit = f.Locals[in->C];
    const Variant& step = f.Locals[in->C + 1];
    bool done;
    if (IsWholeNumber(counter) && IsWholeNumber(limit) && IsWholeNumber(step)) {
      const std::int64_t s = step.OrdinalValue();
      done = s >= 0 ? counter.OrdinalValue() > limit.OrdinalValue()
                    : counter.OrdinalValue() < limit.OrdinalValue();
    } else {
      const double s = ToDouble(step);
      done = s >= 0 ? ToDouble(counter) > ToDouble(limit) : ToDouble(counter) < ToDouble(limit);
    }
    if (done)
      pc = static_cast<std::size_t>(in->B);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opForStep: {
    const Variant& step = f.Locals[in->C + 1];
    if (step.IsEmpty())
      RaiseRuntimeError(reForNotInitialized);
    Variant& counter = Var(f, in->F, in->A);
    if (IsWholeNumber(counter) && IsWholeNumber(step)) {
      const std::int64_t next = counter.OrdinalValue() + step.OrdinalValue();
      const bool wide = counter.VarType() == varInteger || step.VarType() == varInteger;
      if (!wide && next >= -32768 && next <= 32767) {
        counter.SetOrdinal(varSmallint, next);
        goto L_opForStep_done;
      }
      if (next >= -2147483648LL && next <= 2147483647LL) {
        counter.SetOrdinal(varInteger, next);
        goto L_opForStep_done;
      }
    }
    counter = BinaryOperation(TBinaryOperator::boAdd, counter, step);
  }
  L_opForStep_done:
    KAVLO_NEXT_INSTRUCTION();
  L_opForEachInit: {
    --sp;
    ForEachInit(f, std::move(*sp), in->C);
    *sp = Variant();
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opForEachNext: {
    Variant item;
    if (!ForEachNext(f, in->C, item)) {
      Var(f, in->F, in->A) = Variant();
      pc = static_cast<std::size_t>(in->B);
      goto L_opForEachNext_done;
    }
    Var(f, in->F, in->A) = std::move(item);
  }
  L_opForEachNext_done:
    KAVLO_NEXT_INSTRUCTION();
  L_opDimArray: {
    Variant* bounds = sp - in->B;
    Var(f, in->F, in->A) = MakeArray(bounds, in->B);
    for (Variant* p = bounds; p < sp; ++p)
      Release(*p);
    sp = bounds;
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opReDim: {
    Variant* bounds = sp - in->B;
    if (in->C & 2)
      RaiseRuntimeError(reArrayLocked);
    ReDim(Var(f, in->F, in->A), bounds, in->B, (in->C & 1) != 0);
    for (Variant* p = bounds; p < sp; ++p)
      Release(*p);
    sp = bounds;
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opReDimName: {
    Variant* bounds = sp - in->B;
    const std::string& name = proc.Names[static_cast<std::size_t>(in->A)];
    int global = R.FindGlobal(FoldName(name));
    if (global < 0) {
      if (proc.OptionExplicit)
        RaiseRuntimeError(reUndefinedVariable);
      global = R.AddGlobal(name);
    }
    ReDim(R.FGlobals[static_cast<std::size_t>(global)].Value, bounds, in->B, (in->C & 1) != 0);
    for (Variant* p = bounds; p < sp; ++p)
      Release(*p);
    sp = bounds;
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opErase: {
    Variant& target = Var(f, in->F, in->A);
    TVarArray* array = target.MutableArrayValue();
    if (!array)
      RaiseRuntimeError(reTypeMismatch);
    if (in->C == 0) {
      // A dynamic array loses its elements and dimensions.
      target = Variant::Array(0, {});
      goto L_opErase_done;
    }
    for (Variant& item : array->Items)
      item = Variant();
  }
  L_opErase_done:
    KAVLO_NEXT_INSTRUCTION();
  L_opAppend: {
    --sp;
    Variant& target = Var(f, in->F, in->A);
    std::string* text = target.TextData();
    if (text && sp->TextData())
      text->append(*sp->TextData());
    else
      target = BinaryOperation(TBinaryOperator::boConcat, target, *sp);
    Release(*sp);
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opOnError: {
    f.ResumeNext = in->F != 0;
    R.FErr->Clear();
  }
  KAVLO_NEXT_INSTRUCTION();
  L_opReturn: {
    while (sp > f.Stack)
      Release(*--sp);
    return;
  }
  L_opRaise: {
    RaiseRuntimeError(in->A);
  }
#undef KAVLO_NEXT_INSTRUCTION
}

} // namespace Kavlo::VBScript
