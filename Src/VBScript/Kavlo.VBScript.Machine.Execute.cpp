/*
 * Runs compiled procedures in one loop that jumps from instruction to instruction. Run keeps the
 * running frame, the top of its operand stack and the current instruction in locals. For a script
 * call the instructions do not nest Run: Enter pushes a frame, FEntered hands it over, the loop
 * goes on at L_enterFrame, and opReturn takes it back to the caller. Errors end in the handlers at
 * the bottom, where Recover looks outwards for a frame with On Error Resume Next, while an
 * interrupt pops the frames and leaves. The entry frame belongs to Run's caller, and Run does not
 * pop it.
 */
#include "VBScript/Kavlo.VBScript.Machine.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Builtins.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"
#include "VBScript/Kavlo.VBScript.Objects.h"
#include "VBScript/Kavlo.VBScript.Operators.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

namespace Kavlo::VBScript {

using namespace Platform;

namespace {

// With this many frames on the stack the next call raises an out-of-stack error, which a script
// can handle like any other.
constexpr std::size_t MaxDepth = 10000;

// Any exception of the layers below as the script error it means.
EScriptError AsScriptError(const Exception& error)
{
  if (const auto* script = dynamic_cast<const EScriptError*>(&error))
    return *script;
  if (dynamic_cast<const EVariantOverflowError*>(&error))
    return EScriptError(reOverflow, ErrorText(reOverflow), RuntimeErrorSource);
  if (dynamic_cast<const EVariantBadIndexError*>(&error))
    return EScriptError(reSubscriptOutOfRange, ErrorText(reSubscriptOutOfRange), RuntimeErrorSource);
  if (const auto* ole = dynamic_cast<const EOleException*>(&error)) {
    EScriptError script(ScriptErrorNumber(ole->ErrorCode()), ole->Message(), ole->Source());
    script.SetHelp(ole->HelpFile(), static_cast<int>(ole->HelpContext()));
    return script;
  }
  // Tested below the overflow and index errors, which have numbers of their own; every other
  // variant error is a type mismatch.
  if (dynamic_cast<const EVariantError*>(&error))
    return EScriptError(reTypeMismatch, ErrorText(reTypeMismatch), RuntimeErrorSource);
  return EScriptError(reInvalidCall, error.Message(), RuntimeErrorSource);
}

// Memory that ran out, as the script error it means.
EScriptError OutOfMemory()
{
  return EScriptError(reOutOfMemory, ErrorText(reOutOfMemory), RuntimeErrorSource);
}

// An object value without an object: IsObject holds for it, unlike for Empty.
Variant Nothing()
{
  return Variant(IDispatchPtr());
}

// Integer and Long values, which the loop adds and compares in place.
inline bool IsWholeNumber(const Variant& value)
{
  return value.VarType() == varSmallint || value.VarType() == varInteger;
}

// Adds, subtracts, multiplies or compares Integer and Long operands into
// result (which may be the left one), an Integer growing to Long and then
// Double; false for other operands or operators.
inline bool WholeNumberOperation(TBinaryOperator op, const Variant& left, const Variant& right, Variant& result)
{
  if (!IsWholeNumber(left) || !IsWholeNumber(right))
    return false;
  // Both values fit in 32 bits, so 64 bits hold any sum, difference or product. They are read
  // before result is written, which lets result be the left operand.
  const std::int64_t a = left.OrdinalValue(), b = right.OrdinalValue();
  const bool wide = left.VarType() == varInteger || right.VarType() == varInteger;
  std::int64_t r = 0;
  switch (op) {
  case TBinaryOperator::boAdd:
    r = a + b;
    break;
  case TBinaryOperator::boSubtract:
    r = a - b;
    break;
  case TBinaryOperator::boMultiply:
    r = a * b;
    break;
  case TBinaryOperator::boEqual:
    result.SetBoolean(a == b);
    return true;
  case TBinaryOperator::boNotEqual:
    result.SetBoolean(a != b);
    return true;
  case TBinaryOperator::boLess:
    result.SetBoolean(a < b);
    return true;
  case TBinaryOperator::boGreater:
    result.SetBoolean(a > b);
    return true;
  case TBinaryOperator::boLessEqual:
    result.SetBoolean(a <= b);
    return true;
  case TBinaryOperator::boGreaterEqual:
    result.SetBoolean(a >= b);
    return true;
  default:
    return false;
  }
  // An Integer result needs two Integer operands: 32767 + 1 becomes the Long 32768, while a Long 5
  // plus 1 stays a Long 6. Past the Long range the result is a Double instead of an error.
  if (!wide && r >= -32768 && r <= 32767)
    result.SetOrdinal(varSmallint, r);
  else if (r >= -2147483648LL && r <= 2147483647LL)
    result.SetOrdinal(varInteger, r);
  else
    result = Variant(static_cast<double>(r));
  return true;
}

// Lets go of the operands from first up to top; the new top.
inline Variant* DropOperands(Variant* first, Variant* top)
{
  for (Variant* p = first; p < top; ++p)
    Release(*p);
  return first;
}

// Puts the value of a call in place of its operands; the new top.
inline Variant* ReplaceOperands(Variant* first, Variant* top, Variant&& value)
{
  // The value must lie outside first to top, as those slots are released before it is moved in.
  // With first equal to top this is a plain push.
  DropOperands(first, top);
  *first = std::move(value);
  return first + 1;
}

} // namespace

// FCallInLoop is set while call runs, which lets a script procedure it reaches leave its frame in
// FEntered instead of running to its end; the value returned then counts for nothing.
template <class TCall>
decltype(auto) TMachine::CallInLoop(TCall call)
{
  struct TClear
  {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{FCallInLoop};
  FCallInLoop = true;
  return call();
}

TFrame& TMachine::Enter(const TProcedure& proc, Variant* args, int argc, const TCallSite* site, TFrame* caller,
                        Variant** directRefs)
{
  // Checked on each entry as opLoop does on each pass, so endless recursion and endless loops can
  // both be stopped.
  if (R.FInterrupt.load(std::memory_order_relaxed))
    throw EScriptInterrupted();
  const int params = static_cast<int>(proc.ParamByVal.size());
  if (argc != params)
    RaiseRuntimeError(reWrongArgumentCount);
  if (R.FFrames.Depth() >= MaxDepth)
    RaiseRuntimeError(reOutOfStack);
  TFrame& frame = R.FFrames.Push(proc);
  const TArgRef* const passed = site && caller ? site->Args.data() : nullptr;
  const int passedCount = passed ? static_cast<int>(site->Args.size()) : 0;
  try {
    for (int i = 0; i < params; ++i) {
      Variant* ref = nullptr;
      // A parameter not passed by value refers to the caller's variable: directRefs from the
      // embedder decides when given, else the call site. Without a reference, as for an
      // expression, it gets a local of its own.
      if (!proc.ParamByVal[static_cast<std::size_t>(i)]) {
        if (directRefs)
          ref = directRefs[i];
        else if (i < passedCount && passed[i].IsRef)
          ref = &Var(*caller, static_cast<std::uint8_t>(passed[i].Kind), passed[i].Slot);
      }
      if (ref) {
        frame.Refs[i] = ref;
      } else {
        // The embedder's arguments stay as they were; the machine's own stack
        // gives its values up.
        if (directRefs)
          frame.Locals[i] = args[i];
        else
          frame.Locals[i] = std::move(args[i]);
        // Refs is set for local values too, so a by-reference parameter is read the same way
        // whatever was passed.
        frame.Refs[i] = &frame.Locals[i];
      }
    }
  } catch (...) {
    // The caller has not seen the frame yet, so it must be popped here.
    R.FFrames.Pop();
    throw;
  }
  return frame;
}

// Walks from the failing frame outwards to the first with ResumeNext and returns it, with the
// place to go on in pc. Callers saved their Pc at L_enterFrame, so each one fails at the statement
// that made the call.
TFrame& TMachine::Recover(TFrame& failing, const TFrame& entry, const Exception& error, std::size_t& pc)
{
  EScriptError scriptError = AsScriptError(error);
  for (TFrame* f = &failing;;) {
    const TProcedure& proc = *f->Proc;
    // The statement (or part of one) the failing instruction belongs to.
    const auto next = std::upper_bound(
      proc.Statements.begin(), proc.Statements.end(), f->Pc,
      [](std::size_t at, const TStatementInfo& info) { return at < static_cast<std::size_t>(info.Pc); });
    // The last statement that starts at or before Pc: with statements at 0, 4 and 9, a Pc of 6
    // belongs to the one at 4. None is found before the first statement.
    const TStatementInfo* const failed = next == proc.Statements.begin() ? nullptr : &*(next - 1);
    if (f->ResumeNext) {
      R.FErr->Set(scriptError);
      // The whole stack is released, as its top is not known here.
      for (int i = 0; i < proc.StackSize; ++i)
        Release(f->Stack[i]);
      // Without a statement to resume at, the procedure goes on at its last instruction.
      pc = failed && failed->Resume >= 0 ? static_cast<std::size_t>(failed->Resume) : proc.Code.size() - 1;
      return *f;
    }
    // A position is set once, so the innermost known statement is reported and not the calls
    // around it.
    if (!scriptError.HasPosition() && failed)
      scriptError.SetPosition(failed->Line, failed->Column);
    R.FErr->Set(scriptError);
    if (f == &entry)
      throw scriptError;
    // The caller goes on as if its call had failed.
    TFrame* const caller = f->Caller;
    R.FFrames.Pop();
    f = caller;
  }
}

// Pops every frame above entry for exceptions that On Error Resume Next must not catch. The caller
// is read first, as Pop ends the frame.
void TMachine::LeaveFrames(TFrame* top, const TFrame& entry) noexcept
{
  while (top != &entry) {
    TFrame* const caller = top->Caller;
    R.FFrames.Pop();
    top = caller;
  }
}

// Starts at the first instruction of entry and ends when entry returns or an error leaves it. The
// result stays in entry's own result slot.
void TMachine::Run(TFrame& entry)
{
  // The loop's state: the frame running, its operand stack's top and its
  // instruction running.
  TFrame* f = &entry;
  Variant* sp = f->Stack;
  const TInstr* in = f->Code;
  // Threaded dispatch: each instruction's code jumps straight to the next
  // one's, so each jump is predicted on its own. The jumps leave from the
  // function's own scope: a computed goto runs no destructors.
  static const void* const Labels[] = {
    &&L_opPushConst,   &&L_opPushEmpty,
    &&L_opPushNothing, &&L_opPushMe,
    &&L_opPop,         &&L_opLoad,
    &&L_opStore,       &&L_opSet,
    &&L_opLoadIndexed, &&L_opStoreIndexed,
    &&L_opLoadName,    &&L_opStoreName,
    &&L_opCallName,    &&L_opStoreIndexedName,
    &&L_opCallProc,    &&L_opCallMe,
    &&L_opCallBuiltin, &&L_opGetMember,
    &&L_opPutMember,   &&L_opIndexValue,
    &&L_opBinary,      &&L_opBinaryVarConst,
    &&L_opNegate,      &&L_opNot,
    &&L_opJump,        &&L_opLoop,
    &&L_opJumpIfFalse, &&L_opJumpIfTrue,
    &&L_opNew,         &&L_opForInit,
    &&L_opForCheck,    &&L_opForStep,
    &&L_opForEachInit, &&L_opForEachNext,
    &&L_opDimArray,    &&L_opReDim,
    &&L_opReDimName,   &&L_opErase,
    &&L_opAppend,      &&L_opOnError,
    &&L_opReturn,      &&L_opLine,
    &&L_opRaise,
  };
  // Labels is indexed by opcode and must follow the order of TOp. The check compares the count
  // alone, so two swapped labels would go unnoticed.
  static_assert(std::size(Labels) == static_cast<std::size_t>(TOp::opRaise) + 1);
  int binaryLiterals = 0; // the operands of opBinary that are literals
  // The operands a call replaces (from resultAt up), and whether its value
  // takes their place.
  Variant* resultAt = nullptr;
  bool pushesResult = true;
#define KAVLO_DISPATCH() goto* Labels[static_cast<std::size_t>(in->Op)]
#define KAVLO_NEXT_INSTRUCTION()                                                                                       \
  do {                                                                                                                 \
    ++in;                                                                                                              \
    KAVLO_DISPATCH();                                                                                                  \
  } while (false)
#define KAVLO_JUMP(target)                                                                                             \
  do {                                                                                                                 \
    in = f->Code + static_cast<std::size_t>(target);                                                                   \
    KAVLO_DISPATCH();                                                                                                  \
  } while (false)
  // Goes on where On Error Resume Next sends the loop after an error, or
  // raises it.
  auto resume = [&](const Exception& error) {
    // The loop keeps its position in a local, so the frame's Pc is stale until stored here, at a
    // call or at opLine.
    f->Pc = static_cast<std::size_t>(in - f->Code);
    std::size_t pc = 0;
    f = &Recover(*f, entry, error, pc);
    sp = f->Stack;
    in = f->Code + pc;
  };
  // Errors come back here: the loop goes on where On Error Resume Next
  // sends it. The labels all lie inside the try block.
  for (;;) {
    try {
      KAVLO_DISPATCH();
    L_opPushConst : {
      *sp++ = f->Constants[in->A];
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opPushEmpty : {
      *sp++ = Variant();
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opPushNothing : {
      *sp++ = Nothing();
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opPushMe : {
      if (f->Me)
        *sp++ = Variant(IDispatchPtr(f->Me));
      else
        *sp++ = Variant(R.TopLevelObject());
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opPop : {
      Release(*--sp);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opLoad : {
      if (in->F == static_cast<std::uint8_t>(TVarKind::vkLocal))
        *sp++ = f->Locals[in->A];
      else
        *sp++ = Var(*f, in->F, in->A);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opStore : {
      --sp;
      Variant& target = Var(*f, in->F, in->A);
      // Plain values, and any value when C is set, are moved in unchanged; Assign handles the rest
      // as an assignment without Set.
      if (sp->IsPlain() || in->C)
        target = std::move(*sp);
      else
        Assign(target, std::move(*sp), false);
      Release(*sp);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opSet : {
      --sp;
      Assign(Var(*f, in->F, in->A), std::move(*sp), true);
      *sp = Variant();
    }
      KAVLO_NEXT_INSTRUCTION();
    // The instructions that call: one that reaches a script procedure pushes
    // its frame, which the loop goes on with at L_enterFrame; any other call
    // gives its value at once, in place of its operands from resultAt up.
    L_opLoadIndexed : {
      resultAt = sp - in->B;
      pushesResult = true;
      const Variant& source = Var(*f, in->F, in->A);
      // Index gives the value back when there are no arguments, so empty parentheses on an array
      // or plain value are refused here.
      if (in->B == 0 && !IsObject(source))
        RaiseRuntimeError(source.IsArray() ? reSubscriptOutOfRange : reTypeMismatch);
      Variant value = CallInLoop([&] { return Index(source, resultAt, in->B); });
      // An ordinary goto runs the destructor of value, which a computed one would skip.
      if (FEntered)
        goto L_enterFrame;
      sp = ReplaceOperands(resultAt, sp, std::move(value));
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opStoreIndexed : {
      resultAt = sp - in->B - 1;
      pushesResult = false;
      // C gives the kind of store: 1 is Set, 2 moves the value in raw, 3 writes back and drops the
      // value if no element fits.
      if (in->C == 3) {
        WriteBackElement(Var(*f, in->F, in->A), resultAt, in->B, std::move(sp[-1]));
        sp = DropOperands(resultAt, sp);
        KAVLO_NEXT_INSTRUCTION();
      }
      CallInLoop(
        [&] { StoreIndexed(Var(*f, in->F, in->A), resultAt, in->B, std::move(sp[-1]), in->C == 1, in->C == 2); });
      if (FEntered)
        goto L_enterFrame;
      sp = DropOperands(resultAt, sp);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opLoadName : {
      resultAt = sp;
      pushesResult = true;
      // The slot above the top takes the value (Empty for a frame pushed).
      *sp = CallInLoop([&] { return LoadName(*f, in->A); });
      if (FEntered)
        goto L_enterFrame;
      ++sp;
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opStoreName : {
      resultAt = sp - 1;
      pushesResult = false;
      CallInLoop([&] { StoreName(*f, in->A, std::move(sp[-1]), in->C != 0, nullptr, 0); });
      if (FEntered)
        goto L_enterFrame;
      sp = DropOperands(resultAt, sp);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opStoreIndexedName : {
      resultAt = sp - in->B - 1;
      pushesResult = false;
      CallInLoop([&] { StoreName(*f, in->A, std::move(sp[-1]), in->C != 0, resultAt, in->B); });
      // An indexed store on an object can enter a script property procedure; with pushesResult
      // false its value is dropped on return.
      if (FEntered)
        goto L_enterFrame;
      sp = DropOperands(resultAt, sp);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opCallName : {
      resultAt = sp - in->B;
      pushesResult = true;
      Variant value = CallInLoop(
        [&] { return CallName(*f, in->A, resultAt, in->B, &f->Proc->CallSites[static_cast<std::size_t>(in->C)]); });
      if (FEntered)
        goto L_enterFrame;
      sp = ReplaceOperands(resultAt, sp, std::move(value));
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opCallProc : {
      resultAt = sp - in->B;
      pushesResult = true;
      const TGlobal& global = R.FGlobals[static_cast<std::size_t>(in->A)];
      if (global.Proc) {
        FEntered = &Enter(*global.Proc, resultAt, in->B, &f->Proc->CallSites[static_cast<std::size_t>(in->C)], f);
        goto L_enterFrame;
      }
      Variant value = CallInLoop([&] { return Index(global.Value, resultAt, in->B); });
      if (FEntered)
        goto L_enterFrame;
      sp = ReplaceOperands(resultAt, sp, std::move(value));
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opCallMe : {
      resultAt = sp - in->B;
      pushesResult = true;
      if (!f->Me)
        RaiseRuntimeError(reObjectRequired);
      const TClassMember& member = f->Me->Class()->Members[static_cast<std::size_t>(in->A)];
      // F tells a call from the two kinds of put, which pass no call site. Unlike opPutMember, a
      // put here leaves a value on the stack as well.
      const TDispatchFlags flags = in->F == 1 ? DISPATCH_PROPERTYPUT
        : in->F == 2                          ? DISPATCH_PROPERTYPUTREF
                                              : DISPATCH_METHOD | DISPATCH_PROPERTYGET;
      Variant value = CallInLoop([&] {
        return CallMember(*f->Me, member, flags, resultAt, in->B,
                          in->F == 0 ? &f->Proc->CallSites[static_cast<std::size_t>(in->C)] : nullptr, f);
      });
      if (FEntered)
        goto L_enterFrame;
      sp = ReplaceOperands(resultAt, sp, std::move(value));
    }
      KAVLO_NEXT_INSTRUCTION();
    L_enterFrame : {
      // FEntered is cleared as it is read, or the next instruction would take its own call for one
      // that entered a frame.
      TFrame* const callee = std::exchange(FEntered, nullptr);
      callee->Caller = f;
      // The operands stay on the caller's stack during the call, among them the target of a member
      // call, and are dropped on return.
      callee->ResultAt = resultAt;
      callee->CallerTop = sp;
      callee->PushesResult = pushesResult;
      // Pc names the calling instruction, not the next one: Recover finds the statement by it, and
      // opReturn steps over it.
      f->Pc = static_cast<std::size_t>(in - f->Code);
      f = callee;
      sp = f->Stack;
      in = f->Code;
    }
      KAVLO_DISPATCH();
    L_opCallBuiltin : {
      Variant* args = sp - in->B;
      const TBuiltin& builtin = BuiltinAt(in->A);
      if (in->B < builtin.MinArgs || in->B > builtin.MaxArgs)
        RaiseRuntimeError(reWrongArgumentCount);
      // The outer caller is put back on return and on a throw, so a builtin run inside another
      // leaves the outer one's value intact.
      TFrame* const outerCaller = R.FBuiltinCaller;
      R.FBuiltinCaller = f;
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
    L_opGetMember : {
      Variant* args = sp - in->B;
      resultAt = args - 1;
      pushesResult = true;
      Variant value = CallInLoop([&] {
        return Invoke(args[-1], &f->Proc->Names[static_cast<std::size_t>(in->A)],
                      DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, in->B,
                      &f->Proc->CallSites[static_cast<std::size_t>(in->C)], f);
      });
      if (FEntered)
        goto L_enterFrame;
      sp = ReplaceOperands(resultAt, sp, std::move(value));
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opPutMember : {
      // For o.Item(1) = 5, B is 1 and the stack holds o, 1, 5: args starts at the 1 and takes B +
      // 1 values, while resultAt points at o.
      Variant* args = sp - in->B - 1;
      resultAt = args - 1;
      pushesResult = false;
      CallInLoop([&] {
        return Invoke(args[-1], &f->Proc->Names[static_cast<std::size_t>(in->A)],
                      in->F ? DISPATCH_PROPERTYPUTREF : DISPATCH_PROPERTYPUT, args, in->B + 1, nullptr, f);
      });
      if (FEntered)
        goto L_enterFrame;
      sp = DropOperands(resultAt, sp);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opIndexValue : {
      Variant* args = sp - in->B;
      resultAt = args - 1;
      pushesResult = true;
      // C set to 1 calls the object's default member as a method and refuses other values;
      // otherwise an array can be indexed too.
      if (in->C == 1 && !IsObject(args[-1]))
        RaiseRuntimeError(reTypeMismatch);
      Variant value = CallInLoop([&] {
        return in->C == 1 ? Invoke(args[-1], nullptr, DISPATCH_METHOD, args, in->B, nullptr, f)
                          : Index(args[-1], args, in->B);
      });
      if (FEntered)
        goto L_enterFrame;
      sp = ReplaceOperands(resultAt, sp, std::move(value));
    }
      KAVLO_NEXT_INSTRUCTION();
    // Joins a load, a constant and an operator. Whole numbers need no operand slots; other values
    // are pushed as two operands for the shared code below.
    L_opBinaryVarConst : {
      const Variant& left = Var(*f, static_cast<std::uint8_t>(in->C), in->A);
      // The slot above the stack's top holds a plain value at most.
      if (WholeNumberOperation(static_cast<TBinaryOperator>(in->F), left, f->Constants[in->B], *sp)) {
        ++sp;
        KAVLO_NEXT_INSTRUCTION();
      }
      *sp++ = left;
      *sp++ = f->Constants[in->B];
      binaryLiterals = RightLiteral;
    }
      // Skips opBinary's own line, where B means the literal flags; here B is the constant's
      // index.
      goto L_binaryOperation;
    L_opBinary:
      binaryLiterals = in->B;
    L_binaryOperation : {
      Variant& left = sp[-2];
      const Variant& right = sp[-1];
      const auto op = static_cast<TBinaryOperator>(in->F);
      if (WholeNumberOperation(op, left, right, left)) {
      } else if (op == TBinaryOperator::boConcat && left.TextData() && right.TextData()) {
        // The left text is extended in place, so a chain of & does not build a new string at each
        // step.
        left.TextData()->append(*right.TextData());
      } else {
        left = BinaryOperation(op, left, right, binaryLiterals);
      }
      Release(*--sp);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opNegate : {
      sp[-1] = Negate(sp[-1]);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opNot : {
      sp[-1] = LogicalNot(sp[-1]);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opJump:
      KAVLO_JUMP(in->A);
    L_opLoop : {
      // opJump has no such check, so a jump that closes a loop must be an opLoop, or the loop
      // could not be interrupted.
      if (R.FInterrupt.load(std::memory_order_relaxed))
        throw EScriptInterrupted();
    }
      KAVLO_JUMP(in->A);
    L_opJumpIfFalse:
    L_opJumpIfTrue : {
      --sp;
      bool condition;
      // Null counts as false instead of raising an error, so opJumpIfFalse jumps on it and
      // opJumpIfTrue goes on.
      if (sp->VarType() == varBoolean)
        condition = sp->OrdinalValue() != 0; // a Boolean's bits are those of an integer
      else if (sp->IsNull())
        condition = false;
      else
        condition = ToBoolean(*sp);
      Release(*sp);
      if (condition == (in->Op == TOp::opJumpIfTrue))
        KAVLO_JUMP(in->A);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opNew : {
      TClassPtr cls;
      // With F 0, A is the index of the global holding the class; otherwise A is a name looked up
      // now.
      if (in->F == 0) {
        cls = R.FGlobals[static_cast<std::size_t>(in->A)].Class;
      } else {
        const int global = R.FindGlobal(FoldName(f->Proc->Names[static_cast<std::size_t>(in->A)]));
        if (global >= 0)
          cls = R.FGlobals[static_cast<std::size_t>(global)].Class;
      }
      if (cls) {
        *sp++ = NewObject(cls);
      } else if (IDispatchPtr hosted = in->F == 1 && R.FBuiltinState.Objects
                   ? R.FBuiltinState.Objects->NewObject(f->Proc->Names[static_cast<std::size_t>(in->A)])
                   : nullptr) {
        *sp++ = Variant(std::move(hosted));
      } else {
        // A name that is no global is an undefined variable; a global that holds no class is an
        // undefined class.
        RaiseRuntimeError(in->F == 1 && R.FindGlobal(FoldName(f->Proc->Names[static_cast<std::size_t>(in->A)])) < 0
                            ? reUndefinedVariable
                            : reUndefinedClass);
      }
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opForInit : {
      Variant& step = sp[-1];
      Variant& limit = sp[-2];
      Variant& start = sp[-3];
      if (IsObject(start))
        start = DefaultValueOf(start);
      // The results are dropped: the calls raise the conversion error now, before the loop's
      // locals or the counter change.
      ToDouble(limit);
      ToDouble(step);
      if (start.IsNull() || limit.IsNull() || step.IsNull())
        RaiseRuntimeError(reInvalidUseOfNull);
      f->Locals[in->C] = std::move(limit);
      // An Empty step is stored as 0, because opForStep takes an Empty slot for a loop that was
      // never set up.
      f->Locals[in->C + 1] = step.IsEmpty() ? Variant(std::int16_t{0}) : std::move(step);
      Var(*f, in->F, in->A) = VarIsStr(start) ? Variant(ToDouble(start)) : std::move(start);
      sp[-1] = Variant();
      sp[-2] = Variant();
      sp[-3] = Variant();
      sp -= 3;
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opForCheck : {
      const Variant& counter = Var(*f, in->F, in->A);
      const Variant& limit = f->Locals[in->C];
      const Variant& step = f->Locals[in->C + 1];
      // A step of 0 counts as upward. For 10 To 1 with step 1, 10 > 1 ends the loop before its
      // body runs.
      bool done;
      if (IsWholeNumber(counter) && IsWholeNumber(limit) && IsWholeNumber(step)) {
        const std::int64_t s = step.OrdinalValue();
        done = s >= 0 ? counter.OrdinalValue() > limit.OrdinalValue() : counter.OrdinalValue() < limit.OrdinalValue();
      } else {
        const double s = ToDouble(step);
        done = s >= 0 ? ToDouble(counter) > ToDouble(limit) : ToDouble(counter) < ToDouble(limit);
      }
      if (done)
        KAVLO_JUMP(in->B);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opForStep : {
      const Variant& step = f->Locals[in->C + 1];
      // Reached with an Empty step when opForInit failed and On Error Resume Next went on inside
      // the loop.
      if (step.IsEmpty())
        RaiseRuntimeError(reForNotInitialized);
      Variant& counter = Var(*f, in->F, in->A);
      if (IsWholeNumber(counter) && IsWholeNumber(step)) {
        const std::int64_t next = counter.OrdinalValue() + step.OrdinalValue();
        const bool wide = counter.VarType() == varInteger || step.VarType() == varInteger;
        // Same growth as in WholeNumberOperation: an Integer counter at 32767 steps to the Long
        // 32768. A sum past the Long range is left to BinaryOperation.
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
    L_opForEachInit : {
      --sp;
      ForEachInit(*f, std::move(*sp), in->C);
      *sp = Variant();
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opForEachNext : {
      Variant item;
      if (!ForEachNext(*f, in->C, item)) {
        Var(*f, in->F, in->A) = Variant();
        // The item must be destroyed before the jump, so the computed goto stands outside its
        // scope.
        goto L_opForEachNext_end;
      }
      Var(*f, in->F, in->A) = std::move(item);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opForEachNext_end:
      KAVLO_JUMP(in->B);
    L_opDimArray : {
      Variant* bounds = sp - in->B;
      Var(*f, in->F, in->A) = MakeArray(bounds, in->B);
      for (Variant* p = bounds; p < sp; ++p)
        Release(*p);
      sp = bounds;
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opReDim : {
      Variant* bounds = sp - in->B;
      // C holds two flags: 2 marks an array that may not be resized, 1 asks for Preserve.
      if (in->C & 2)
        RaiseRuntimeError(reArrayLocked);
      ReDim(Var(*f, in->F, in->A), bounds, in->B, (in->C & 1) != 0);
      for (Variant* p = bounds; p < sp; ++p)
        Release(*p);
      sp = bounds;
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opReDimName : {
      Variant* bounds = sp - in->B;
      const std::string& name = f->Proc->Names[static_cast<std::size_t>(in->A)];
      int global = R.FindGlobal(FoldName(name));
      if (global < 0) {
        if (f->Proc->OptionExplicit)
          RaiseRuntimeError(reUndefinedVariable);
        global = R.AddGlobal(name);
      }
      ReDim(R.FGlobals[static_cast<std::size_t>(global)].Value, bounds, in->B, (in->C & 1) != 0);
      for (Variant* p = bounds; p < sp; ++p)
        Release(*p);
      sp = bounds;
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opErase : {
      Variant& target = Var(*f, in->F, in->A);
      TVarArray* array = target.MutableArrayValue();
      if (!array)
        RaiseRuntimeError(reTypeMismatch);
      if (in->C == 0) {
        // A dynamic array loses its elements and dimensions.
        target = UnsizedArray();
        goto L_opErase_done;
      }
      // A fixed array keeps its size and bounds; its elements become Empty.
      for (Variant& item : array->Items)
        item = Variant();
    }
    L_opErase_done:
      KAVLO_NEXT_INSTRUCTION();
    L_opAppend : {
      --sp;
      Variant& target = Var(*f, in->F, in->A);
      std::string* text = target.TextData();
      // Extends the variable's text in place, so building a string in a loop does not copy it on
      // each pass.
      if (text && sp->TextData())
        text->append(*sp->TextData());
      else
        target = BinaryOperation(TBinaryOperator::boConcat, target, *sp);
      Release(*sp);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opOnError : {
      // The setting belongs to the frame and ends with the procedure. Turning it on or off clears
      // Err as well.
      f->ResumeNext = in->F != 0;
      R.FErr->Clear();
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opReturn : {
      while (sp > f->Stack)
        Release(*--sp);
      if (f == &entry)
        return;
      // Back to the caller, whose operand slots from ResultAt up take the
      // value in place of the call's operands.
      TFrame* const caller = f->Caller;
      if (!f->PushesResult)
        sp = DropOperands(f->ResultAt, f->CallerTop);
      else if (f->Proc->ResultSlot >= 0)
        sp = ReplaceOperands(f->ResultAt, f->CallerTop, std::move(f->Locals[f->Proc->ResultSlot]));
      else
        sp = ReplaceOperands(f->ResultAt, f->CallerTop, Variant());
      // The frame goes last, as the result is moved out of its Locals above.
      R.FFrames.PopReturned();
      f = caller;
      in = f->Code + f->Pc;
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opLine : {
      f->Pc = static_cast<std::size_t>(in - f->Code);
      R.ReachLine(in->A, in->F != 0);
    }
      KAVLO_NEXT_INSTRUCTION();
    L_opRaise : {
      RaiseRuntimeError(in->A);
    }
    } catch (const EScriptInterrupted&) {
      // This handler comes first, so a script cannot hold off an interrupt with On Error Resume
      // Next.
      LeaveFrames(f, entry);
      throw;
    } catch (const Exception& error) {
      // If no frame resumes, the error thrown by Recover leaves Run from here, with the frames
      // above entry already popped.
      resume(error);
    } catch (const std::bad_alloc&) {
      resume(OutOfMemory());
    } catch (const std::length_error&) {
      resume(OutOfMemory());
    } catch (...) {
      // Exceptions of unknown type are not turned into script errors; they pass on once the frames
      // are popped.
      LeaveFrames(f, entry);
      throw;
    }
  }
#undef KAVLO_JUMP
#undef KAVLO_DISPATCH
#undef KAVLO_NEXT_INSTRUCTION
}

} // namespace Kavlo::VBScript
