/*
 * Turns the syntax tree of a script, an Execute text or an Eval expression into instructions for
 * the runtime's stack machine, going over the tree and emitting code as it goes. Program reads a
 * text twice: names, classes and procedures come first, then the module statements one by one, all
 * written through the scope S points to. Resolve decides what a name means, and the statement and
 * expression methods pick the opcode from its answer. Expressions leave one value on the stack,
 * and Emit keeps count of the depth to size the frame. Jumps forward are emitted with no target
 * and patched once it is known, and marks record where a failing statement goes on under On Error
 * Resume Next.
 */
#include "VBScript/Kavlo.VBScript.Compiler.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Builtins.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.Operators.h"
#include "VBScript/Kavlo.VBScript.Parser.h"
#include "VBScript/Kavlo.VBScript.Runtime.h"
#include "VBScript/Kavlo.VBScript.StackGuard.h"

#include <algorithm>

namespace Kavlo::VBScript {

using Platform::FoldName;
using Platform::Variant;

namespace {

// What Resolve found behind a name. bkDynamic is the fallback: the name is kept as text in the
// procedure's Names and looked up when the code runs.
enum class TBindingKind { bkVar, bkProc, bkMember, bkBuiltin, bkConstant, bkDynamic };

// The answer of Resolve. VarKind, IsConst and FixedArray matter for variables, Value for
// bkConstant, and the sense of Slot depends on Kind.
struct TBinding
{
  TBindingKind Kind = TBindingKind::bkDynamic;
  TVarKind VarKind = TVarKind::vkLocal;
  // For bkVar a frame, field or global slot, for bkProc a global slot, for bkMember an index into
  // the class's Members, for bkBuiltin the built-in's index, and for bkDynamic an index into
  // Names.
  int Slot = 0;
  bool IsConst = false;
  bool FixedArray = false;
  Variant Value;
};

// A named variable in a procedure's frame. Module code has none of these, as its names become
// globals. IsRef marks a ByRef parameter, which Resolve turns into vkRef so that loads and stores
// go through to the caller's variable.
struct TLocal
{
  int Slot;
  bool IsRef;
  bool IsConst = false;
  bool FixedArray = false;
};

// A loop whose body is being compiled, kept on the scope's Loops with the innermost last so that
// Exit can find the one it leaves.
struct TLoop
{
  // True for For Each as well, since Exit For leaves either kind; false for Do.
  bool IsFor;
  // Positions of the jumps emitted by Exit, patched when the end of the loop is known.
  std::vector<std::size_t> Exits;
  int StateSlot = -1; // For and For Each: the temporary that marks the loop started
};

// An array element passed to a call that may change it: the array
// variable, the temporaries holding its indexes, and the one the call
// refers to, whose value goes back into the element afterwards.
struct TElementArg
{
  TVarKind Kind;
  int Slot;
  std::vector<int> IndexTemps;
  int ValueTemp;
};

// The state of compiling one procedure, one module or one expression. It lives on the C++ stack of
// the method that compiles it, and S points to it for that time, so a method that nests another
// scope has to put the old S back.
struct TScope
{
  TProcedure* Proc = nullptr;
  TClass* Class = nullptr;
  bool IsModule = false;
  std::unordered_map<std::string, TLocal> Locals;
  std::string FunctionName; // folded; a Function's or Property Get's own name
  // Values on the operand stack at this point of the code, as the sum of the deltas given to Emit.
  // Statements start again from 0.
  int Depth = 0;
  // Temporaries holding the objects of the open With blocks, innermost last; ".Name" reads the
  // last one.
  std::vector<int> WithSlots;
  std::vector<TLoop> Loops;
};

class TCompiler
{
public:
  TCompiler(TRuntime& runtime, bool optionExplicit, const TProcedure* scope)
    : FRuntime(runtime), FExplicit(optionExplicit), FScope(scope)
  {}

  TProcedurePtr Program(std::string_view text);
  TProcedurePtr Expression(TExpr& expr);

private:
  // Emission.
  std::size_t Emit(TOp op, int delta, std::uint8_t f = 0, int a = 0, int b = 0, int c = 0);
  int Here() const { return static_cast<int>(S->Proc->Code.size()); }
  // Jump instructions keep their target in A, whereas opForCheck, opForEachInit and opForEachNext
  // keep the exit in B because A is their variable's slot. Patching the wrong field would
  // overwrite the slot.
  void PatchTo(std::size_t at, int target) { S->Proc->Code[at].A = target; }
  void PatchB(std::size_t at, int target) { S->Proc->Code[at].B = target; }
  // Turns the three instructions from start, "load a variable, push a
  // literal, operate on them", into one when they are just that.
  void FuseVariableAndLiteral(int start);
  int Constant(Variant value);
  int NameIndex(const std::string& name);
  int NewTemp();
  // Records where a statement or a part of one starts (here), for errors;
  // its index.
  int Mark(int line, int column);
  // Where On Error Resume Next goes on after the marked code fails.
  void ResumeAt(int mark, int target) { S->Proc->Statements[static_cast<std::size_t>(mark)].Resume = target; }
  // Lets go of a loop's state, so it starts afresh when next entered.
  void ClearLoopState(const TLoop& loop);
  [[noreturn]] void Fail(int error, int line, int column) { RaiseCompileError(error, line, column); }

  // Names.
  // declare: a name nothing else knows becomes a variable (without Option
  // Explicit; by default when it is assigned).
  TBinding Resolve(const std::string& name, bool forStore, int line, int column, int declare = -1);
  void DeclareLocal(const std::string& name, int line, int column, bool isConst = false, bool fixed = false);
  // A module-level Dim or Const (anywhere in the module code) declares a
  // global: the names of one statement, and their declaration.
  struct TModuleName
  {
    std::string Name;
    int Line;
    int Column;
    bool IsConst;
    bool FixedArray;
    // Such a name also goes into FUnitConstants, so procedures can use the value even when the
    // Const stands below them in the text.
    bool HasValue; // a Const of a literal value, used in place
    Variant Value;
  };
  void CollectModuleNames(const TStmt& stmt, std::vector<TModuleName>& names);
  void DeclareModuleNames(const std::vector<TModuleName>& names);
  // A procedure's Dim anywhere in its body declares the local for all of it.
  void DeclareProcedureNames(const TStmtList& body);
  bool ConstantValue(const TExpr& expr, Variant& value) const;

  // Expressions.
  void Expr(const TExpr& expr);
  // Unary and binary operators over their operands.
  void Operators(const TExpr& root);
  // The arguments of a call; its call site. With elements, array elements
  // go through temporaries the callee may change (see TElementArg).
  int Args(const std::vector<TExprPtr>& args, std::vector<TElementArg>* elements = nullptr);
  // Pushes the element as a temporary that refers back to it; false when
  // the argument is no element of an array variable.
  bool ElementArg(const TExpr& arg, TArgRef& ref, std::vector<TElementArg>& elements);
  // After the call: the temporaries' values back into their elements.
  void WriteBackElements(const std::vector<TElementArg>& elements);
  void Call(const TExpr& callee, const std::vector<TExprPtr>* args, int line, int column);
  void MemberObject(const TExpr& member);

  // Statements.
  void Block(const TStmtList& body);
  void Statement(const TStmt& stmt);
  void StatementCode(const TStmt& stmt, int mark);
  void Assign(const TStmt& stmt, bool isSet);
  void StoreBinding(const TBinding& binding, bool isSet, const std::string& name);
  // When value is a chain of "&" that starts with the variable name: the
  // code of what the chain appends to it, on the stack; false otherwise.
  bool AppendTo(const std::string& name, const TExpr& value);
  // The statements with parts of their own take the mark of their start.
  void If(const TStmt& stmt, int mark);
  void Select(const TStmt& stmt, int mark);
  void For(const TStmt& stmt, int mark);
  void ForEach(const TStmt& stmt, int mark);
  void Do(const TStmt& stmt, int mark);
  void With(const TStmt& stmt, int mark);
  void Dim(const TStmt& stmt);
  void ReDim(const TStmt& stmt);
  void Const(const TStmt& stmt);
  void Exit(const TStmt& stmt);
  void LoopVariable(const std::string& name, int line, int column, TVarKind& kind, int& slot);

  // Declarations.
  // The classes and procedures of a text, compiled before its module code.
  void Declarations(const TProgram& program);
  TProcedurePtr Procedure(const TProcDecl& decl, TClass* cls);
  TClassPtr Class(const TClassDecl& decl);

  TRuntime& FRuntime;
  // For a program it becomes known after the first reading of the text; for an expression it comes
  // from the procedure the expression runs in.
  bool FExplicit;
  TScope* S = nullptr;
  // The procedure an Eval or Execute text runs inside, or null. Its locals are in a frame this
  // code has no slots for, so Resolve leaves their names to run time.
  const TProcedure* FScope;
  // Module constants of this text with literal values, used in place.
  std::unordered_map<std::string, Variant> FUnitConstants;
};

// Appends one instruction and returns its index, which callers keep for patching. The delta is
// what the instruction adds to the stack in total: a call with two arguments takes 2 and leaves 1,
// so it passes 1 - 2 = -1. A wrong delta gives a wrong StackSize.
std::size_t TCompiler::Emit(TOp op, int delta, std::uint8_t f, int a, int b, int c)
{
  // The procedure carries the setting with it, because an expression compiled later to run inside
  // it takes Option Explicit from there.
  S->Proc->OptionExplicit = FExplicit;
  TInstr instr;
  instr.Op = op;
  instr.F = f;
  instr.A = a;
  instr.B = b;
  instr.C = c;
  S->Proc->Code.push_back(instr);
  S->Depth += delta;
  if (S->Depth > S->Proc->StackSize)
    S->Proc->StackSize = S->Depth;
  return S->Proc->Code.size() - 1;
}

// For "x + 1" the code from start is opLoad, opPushConst, opBinary; it becomes one
// opBinaryVarConst with x's slot in A, the constant in B and x's kind in C. It must be called
// right after the opBinary is emitted. An Empty literal is emitted as opPushEmpty and so stays as
// it is. StackSize keeps the higher count of the three instructions, which does no harm.
void TCompiler::FuseVariableAndLiteral(int start)
{
  std::vector<TInstr>& code = S->Proc->Code;
  if (Here() != start + 3)
    return;
  // Copies, since the resize below drops the originals.
  const TInstr load = code[static_cast<std::size_t>(start)];
  const TInstr literal = code[static_cast<std::size_t>(start) + 1];
  const TInstr binary = code[static_cast<std::size_t>(start) + 2];
  // Three instructions alone prove nothing: "a + b * 2" ends as opLoad, an already fused "b * 2"
  // and opBinary, which is also three long.
  if (load.Op != TOp::opLoad || literal.Op != TOp::opPushConst)
    return;
  code.resize(static_cast<std::size_t>(start));
  TInstr fused;
  fused.Op = TOp::opBinaryVarConst;
  fused.F = binary.F;
  fused.A = load.A;
  fused.B = literal.A;
  fused.C = load.F;
  code.push_back(fused);
}

// Appends without looking for an equal value, so the same literal used twice takes two entries.
int TCompiler::Constant(Variant value)
{
  S->Proc->Constants.push_back(std::move(value));
  return static_cast<int>(S->Proc->Constants.size() - 1);
}

// Shares entries by exact spelling. "Foo" and "foo" get an entry each, as the names are kept as
// written.
int TCompiler::NameIndex(const std::string& name)
{
  auto& names = S->Proc->Names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name)
      return static_cast<int>(i);
  names.push_back(name);
  return static_cast<int>(names.size() - 1);
}

// Takes the next free slot of the frame. Slots are not given back, so nested loops and With blocks
// cannot share one, and two calls in a row give neighbouring slots, which For and For Each rely
// on. Module code gets temporaries too, although its named variables are globals.
int TCompiler::NewTemp()
{
  return S->Proc->LocalCount++;
}

// The entry is added before opLine is emitted, so the line instruction belongs to the statement it
// announces. Marks are made as the code grows, which keeps Statements in order of Pc; a statement
// without code shares its Pc with the next one.
int TCompiler::Mark(int line, int column)
{
  S->Proc->Statements.push_back({Here(), line, column});
  if (FRuntime.GetLineHook())
    Emit(TOp::opLine, 0, 0, line);
  return static_cast<int>(S->Proc->Statements.size() - 1);
}

// Stores Empty as it is (C = 1) into the state slot. Without it a loop entered a second time would
// still hold the state of the first run, and a failing start could then go on with the old limit
// or step.
void TCompiler::ClearLoopState(const TLoop& loop)
{
  Emit(TOp::opPushEmpty, 1);
  Emit(TOp::opStore, -1, 0, loop.StateSlot, 0, 1);
}

// In module code the name becomes a global, and one that already exists is taken over with its
// slot while its flags are set anew. In a procedure it becomes a new local, and a Const that meets
// an existing local of that name is an error.
void TCompiler::DeclareLocal(const std::string& name, int line, int column, bool isConst, bool fixed)
{
  const std::string folded = FoldName(name);
  if (S->IsModule) {
    int index = FRuntime.FindGlobal(folded);
    if (index < 0)
      index = FRuntime.AddGlobal(name);
    FRuntime.Global(index).IsConst = isConst;
    FRuntime.Global(index).FixedArray = fixed;
    return;
  }
  auto found = S->Locals.find(folded);
  if (found != S->Locals.end()) {
    if (found->second.IsConst || isConst)
      Fail(ceNameRedefined, line, column);
    found->second.FixedArray = fixed;
    return;
  }
  S->Locals.emplace(folded, TLocal{NewTemp(), false, isConst, fixed});
}

// Looks a name up from the nearest place outwards: the procedure's locals, the class's members,
// the locals of the procedure an Eval runs in, this text's constants, globals, built-in functions
// and built-in constants. The order is what lets a script's own Function hide a built-in of the
// same name. With declare at -1 an unknown name becomes a variable when it is stored to, with 0 it
// does not, and with 1 it does even when only read.
TBinding TCompiler::Resolve(const std::string& name, bool forStore, int line, int column, int declare)
{
  const std::string folded = FoldName(name);
  TBinding binding;
  if (!S->IsModule) {
    auto found = S->Locals.find(folded);
    if (found != S->Locals.end()) {
      binding.Kind = TBindingKind::bkVar;
      binding.VarKind = found->second.IsRef ? TVarKind::vkRef : TVarKind::vkLocal;
      binding.Slot = found->second.Slot;
      binding.IsConst = found->second.IsConst;
      binding.FixedArray = found->second.FixedArray;
      return binding;
    }
  }
  // Methods reach fields and members of their own class by bare name, ahead of globals. A field is
  // a variable in the object, while a method or property is called on Me.
  if (S->Class) {
    auto found = S->Class->MemberIndex.find(folded);
    if (found != S->Class->MemberIndex.end()) {
      const TClassMember& member = S->Class->Members[static_cast<std::size_t>(found->second)];
      if (member.Field >= 0) {
        binding.Kind = TBindingKind::bkVar;
        binding.VarKind = TVarKind::vkField;
        binding.Slot = member.Field;
        binding.FixedArray = S->Class->FieldFixed[static_cast<std::size_t>(member.Field)];
      } else {
        binding.Kind = TBindingKind::bkMember;
        binding.Slot = found->second;
      }
      return binding;
    }
  }
  // These names stay dynamic even though a global of the same name may exist, because the local of
  // the surrounding procedure has to win when the text runs.
  if (FScope && S->IsModule) {
    for (const TProcedure::TLocalName& local : FScope->LocalNames) {
      if (local.Name == folded) {
        binding.Kind = TBindingKind::bkDynamic;
        binding.Slot = NameIndex(name);
        return binding;
      }
    }
  }
  auto constant = FUnitConstants.find(folded);
  // A store passes by this table and finds the global instead, which is marked IsConst, so
  // StoreBinding can raise the illegal assignment.
  if (constant != FUnitConstants.end() && !forStore) {
    binding.Kind = TBindingKind::bkConstant;
    binding.Value = constant->second;
    return binding;
  }
  const int global = FRuntime.FindGlobal(folded);
  if (global >= 0) {
    const TGlobal& entry = FRuntime.Global(global);
    // A procedure's slot has its placeholder by the time bodies are compiled, so a call above the
    // procedure's own text is bound as bkProc and not as a variable.
    binding.Kind = entry.Proc ? TBindingKind::bkProc : TBindingKind::bkVar;
    binding.VarKind = TVarKind::vkGlobal;
    binding.Slot = global;
    binding.IsConst = entry.IsConst;
    binding.FixedArray = entry.FixedArray;
    return binding;
  }
  const int builtin = FindBuiltin(name);
  if (builtin >= 0) {
    binding.Kind = TBindingKind::bkBuiltin;
    binding.Slot = builtin;
    return binding;
  }
  if (FindBuiltinConstant(name, binding.Value)) {
    binding.Kind = TBindingKind::bkConstant;
    return binding;
  }
  // Without Option Explicit a name first used declares a variable.
  if ((declare < 0 ? forStore : declare != 0) && !FExplicit && !(FScope && S->IsModule) &&
      !FRuntime.IsGlobalMemberName(name)) {
    DeclareLocal(name, line, column);
    // The second look-up finds the name just declared, as a local in a procedure and as a global
    // in module code, so this goes one level deep.
    return Resolve(name, false, line, column);
  }
  // Reached under Option Explicit, in text run inside a procedure, for names the runtime knows as
  // global members, and for names that may not be declared here. The outcome is settled when the
  // instruction runs.
  binding.Kind = TBindingKind::bkDynamic;
  binding.Slot = NameIndex(name);
  return binding;
}

// Gathers Dim and Const names from a module statement and all statements nested in it, so "If c
// Then Dim x" still makes x a global of the whole text. Nothing is declared yet; that waits for
// the end of the first reading.
void TCompiler::CollectModuleNames(const TStmt& stmt, std::vector<TModuleName>& names)
{
  // The walk recurses once per level of nesting, so deeply nested text ends in a compile error
  // here rather than in an overflow of the C++ stack.
  if (StackNearlyFull())
    Fail(reOutOfStack, stmt.Line, stmt.Column);
  switch (stmt.Kind) {
  case TStmtKind::skDim:
    for (const TDimItem& item : stmt.Dims)
      names.push_back({item.Name, item.Line, item.Column, false, !item.Bounds.empty(), false, {}});
    break;
  case TStmtKind::skConst:
    for (const TConstItem& item : stmt.Consts) {
      TModuleName name{item.Name, stmt.Line, stmt.Column, true, false, false, {}};
      name.HasValue = ConstantValue(*item.Value, name.Value);
      names.push_back(std::move(name));
    }
    break;
  default:
    break;
  }
  auto collect = [&](const TStmtList& body) {
    for (const TStmtPtr& inner : body)
      CollectModuleNames(*inner, names);
  };
  collect(stmt.Body);
  collect(stmt.Else);
  for (const TIfBranch& branch : stmt.Branches)
    collect(branch.Body);
  for (const TCase& item : stmt.Cases)
    collect(item.Body);
}

// Gives each name its global. A literal Const is stored twice: in the global, where texts compiled
// later find it, and in FUnitConstants, from which this text puts the value straight into its
// code.
void TCompiler::DeclareModuleNames(const std::vector<TModuleName>& names)
{
  for (const TModuleName& name : names) {
    DeclareLocal(name.Name, name.Line, name.Column, name.IsConst, name.FixedArray);
    if (name.HasValue) {
      FRuntime.Global(FRuntime.FindGlobal(FoldName(name.Name))).Value = name.Value;
      FUnitConstants[FoldName(name.Name)] = name.Value;
    }
  }
}

// Runs before the body is compiled, so a name used above its Dim is already the local and not a
// global of the same name. Parameters and the function's own name are in Locals by then, so a Dim
// that repeats one of them fails like a Dim given twice.
void TCompiler::DeclareProcedureNames(const TStmtList& body)
{
  for (const TStmtPtr& stmt : body) {
    if (StackNearlyFull())
      Fail(reOutOfStack, stmt->Line, stmt->Column);
    if (stmt->Kind == TStmtKind::skDim) {
      for (const TDimItem& item : stmt->Dims) {
        if (S->Locals.count(FoldName(item.Name)))
          Fail(ceNameRedefined, item.Line, item.Column);
        DeclareLocal(item.Name, item.Line, item.Column, false, !item.Bounds.empty());
      }
    }
    DeclareProcedureNames(stmt->Body);
    DeclareProcedureNames(stmt->Else);
    for (const TIfBranch& branch : stmt->Branches)
      DeclareProcedureNames(branch.Body);
    for (const TCase& item : stmt->Cases)
      DeclareProcedureNames(item.Body);
  }
}

// Tells whether an expression can be worked out now, and its value. For "Not -1" the operators are
// gathered outermost first as Not, minus, then applied from the inside: 1 becomes -1, and Not
// makes that 0. The loop instead of recursion lets a long run of signs pass without using stack.
bool TCompiler::ConstantValue(const TExpr& expr, Variant& value) const
{
  // A literal under any run of signs and Nots.
  std::vector<TBinaryOperator> operators;
  const TExpr* operand = &expr;
  for (; operand->Kind == TExprKind::ekUnary && operand->Left; operand = operand->Left.get())
    operators.push_back(operand->Op);
  if (operand->Kind != TExprKind::ekLiteral)
    return false;
  value = operand->Value;
  for (auto op = operators.rbegin(); op != operators.rend(); ++op) {
    // In a unary expression boSubtract is the minus sign and boEqv is Not; another operator leaves
    // the value as it is.
    if (*op == TBinaryOperator::boSubtract)
      value = Negate(value);
    else if (*op == TBinaryOperator::boEqv)
      value = LogicalNot(value);
  }
  return true;
}

// Pushes one value per argument from left to right and records beside it what a ByRef parameter
// could refer to. The site is added after the arguments are compiled, so calls nested in them have
// lower indexes. A missing argument, as in "F(1, , 3)", is passed as Empty and still takes its
// place.
int TCompiler::Args(const std::vector<TExprPtr>& args, std::vector<TElementArg>* elements)
{
  TCallSite site;
  for (const TExprPtr& arg : args) {
    TArgRef ref;
    if (!arg) {
      Emit(TOp::opPushEmpty, 1);
    } else if (arg->Kind == TExprKind::ekName) {
      // Declares an unknown name where that is allowed, since the callee may be the one to give
      // the variable its first value.
      const TBinding binding = Resolve(arg->Name, false, arg->Line, arg->Column, 1);
      // A constant is passed as a plain value, so a ByRef parameter has no variable behind it to
      // change.
      if (binding.Kind == TBindingKind::bkVar && !binding.IsConst) {
        ref.IsRef = true;
        ref.Kind = binding.VarKind;
        ref.Slot = binding.Slot;
      }
      Expr(*arg);
    } else if (elements && ElementArg(*arg, ref, *elements)) {
    } else {
      // Reached where no temporaries are used, as for built-ins. The flag still tells the runtime
      // that the value came from something indexed.
      if (arg->Kind == TExprKind::ekCall && arg->Left->Kind == TExprKind::ekName) {
        const TBinding binding = Resolve(arg->Left->Name, false, arg->Line, arg->Column);
        ref.IsElement = binding.Kind == TBindingKind::bkVar;
      }
      Expr(*arg);
    }
    site.Args.push_back(ref);
  }
  S->Proc->CallSites.push_back(std::move(site));
  return static_cast<int>(S->Proc->CallSites.size() - 1);
}

// For "F a(i, 2)" the indexes go into temporaries t1 and t2, the element is loaded into t3, and
// the call refers to t3 as a local. Keeping the indexes means they are evaluated once, and that
// the value goes back to the same element even when F changes i.
bool TCompiler::ElementArg(const TExpr& arg, TArgRef& ref, std::vector<TElementArg>& elements)
{
  if (arg.Kind != TExprKind::ekCall || arg.Left->Kind != TExprKind::ekName || arg.Args.empty() ||
      std::ranges::any_of(arg.Args, [](const TExprPtr& index) { return !index; }))
    return false;
  const TBinding binding = Resolve(arg.Left->Name, false, arg.Line, arg.Column);
  // Inside Function F the name F resolves to its result variable, but "F(x)" is a call, so it must
  // not be treated as an array element.
  const bool ownResult = !S->IsModule && FoldName(arg.Left->Name) == S->FunctionName; // a call of itself
  if (binding.Kind != TBindingKind::bkVar || binding.IsConst || ownResult)
    return false;
  TElementArg element{binding.VarKind, binding.Slot, {}, 0};
  for (const TExprPtr& index : arg.Args) {
    Expr(*index);
    element.IndexTemps.push_back(NewTemp());
    Emit(TOp::opStore, -1, 0, element.IndexTemps.back(), 0, 1);
  }
  for (int temp : element.IndexTemps)
    Emit(TOp::opLoad, 1, 0, temp);
  const int count = static_cast<int>(element.IndexTemps.size());
  Emit(TOp::opLoadIndexed, 1 - count, static_cast<std::uint8_t>(binding.VarKind), binding.Slot, count);
  element.ValueTemp = NewTemp();
  Emit(TOp::opStore, -1, 0, element.ValueTemp, 0, 1);
  // The value is needed twice: on the stack as the argument and in the temporary as the variable
  // the callee may change.
  Emit(TOp::opLoad, 1, 0, element.ValueTemp);
  ref.IsRef = true;
  ref.Kind = TVarKind::vkLocal;
  ref.Slot = element.ValueTemp;
  elements.push_back(std::move(element));
  return true;
}

// Runs with the call's result already on the stack; each element pushes its indexes and value and
// the store takes them off again, so the result stays on top. Elements are written in argument
// order, so the later one wins when two arguments name the same element.
void TCompiler::WriteBackElements(const std::vector<TElementArg>& elements)
{
  for (const TElementArg& element : elements) {
    for (int temp : element.IndexTemps)
      Emit(TOp::opLoad, 1, 0, temp);
    Emit(TOp::opLoad, 1, 0, element.ValueTemp);
    const int count = static_cast<int>(element.IndexTemps.size());
    Emit(TOp::opStoreIndexed, -1 - count, static_cast<std::uint8_t>(element.Kind), element.Slot, count, 3);
    // Emptying the temporary lets go of an object or array that would otherwise be held until the
    // procedure ends.
    Emit(TOp::opPushEmpty, 1);
    Emit(TOp::opStore, -1, 0, element.ValueTemp, 0, 1);
  }
}

// Pushes the object a member belongs to, one value in all cases, so the callers can count on the
// object lying below the arguments.
void TCompiler::MemberObject(const TExpr& member)
{
  if (member.Left) {
    Expr(*member.Left);
    return;
  }
  if (S->WithSlots.empty()) {
    // ".Name" outside any With fails when it runs.
    Emit(TOp::opRaise, 0, 0, reUnqualifiedReference);
    Emit(TOp::opPushEmpty, 1);
    return;
  }
  Emit(TOp::opLoad, 1, static_cast<std::uint8_t>(TVarKind::vkLocal), S->WithSlots.back());
}

// Compiles a use of a name, member or value and leaves one result on the stack. Null args means
// there were no parentheses, which differs from an empty list: "f" inside Function f reads the
// result variable, while "f()" calls it again.
void TCompiler::Call(const TExpr& callee, const std::vector<TExprPtr>* args, int line, int column)
{
  const int argc = args ? static_cast<int>(args->size()) : 0;
  static const std::vector<TExprPtr> none;
  const std::vector<TExprPtr>& list = args ? *args : none;
  std::vector<TElementArg> elements;
  switch (callee.Kind) {
  case TExprKind::ekName: {
    // With parentheses an unknown name is not made a variable, since it may be a procedure that is
    // known when the code runs.
    TBinding binding = Resolve(callee.Name, false, callee.Line, callee.Column, args ? 0 : 1);
    if (args && binding.Kind == TBindingKind::bkVar && binding.VarKind == TVarKind::vkLocal && !S->IsModule &&
        FoldName(callee.Name) == S->FunctionName) {
      // "F(x)" inside Function F calls F again.
      binding = TBinding();
      if (S->Class) {
        binding.Kind = TBindingKind::bkMember;
        // The member also covers a Property Get, which refers to itself by name in the same way as
        // a Function.
        binding.Slot = S->Class->MemberIndex.at(S->FunctionName);
      } else {
        binding.Kind = TBindingKind::bkProc;
        binding.Slot = FRuntime.FindGlobal(S->FunctionName);
      }
    }
    switch (binding.Kind) {
    case TBindingKind::bkVar:
      if (!args) {
        Emit(TOp::opLoad, 1, static_cast<std::uint8_t>(binding.VarKind), binding.Slot);
        return;
      }
      {
        const int site = Args(list);
        (void)site;
        // Takes the arguments and leaves one value. The variable may hold an array or an object,
        // so whether this is an element or a default member is decided at run time.
        Emit(TOp::opLoadIndexed, 1 - argc, static_cast<std::uint8_t>(binding.VarKind), binding.Slot, argc);
      }
      return;
    case TBindingKind::bkProc: {
      const int site = Args(list, &elements);
      Emit(TOp::opCallProc, 1 - argc, 0, binding.Slot, argc, site);
      WriteBackElements(elements);
      return;
    }
    case TBindingKind::bkMember: {
      const int site = Args(list, &elements);
      Emit(TOp::opCallMe, 1 - argc, 0, binding.Slot, argc, site);
      WriteBackElements(elements);
      return;
    }
    case TBindingKind::bkBuiltin: {
      // No element list is passed, so array elements go to a built-in as values and nothing is
      // written back after it.
      const int site = Args(list);
      Emit(TOp::opCallBuiltin, 1 - argc, 0, binding.Slot, argc, site);
      return;
    }
    case TBindingKind::bkConstant:
      Emit(TOp::opPushConst, 1, 0, Constant(binding.Value));
      if (args) {
        Args(list);
        // The value lies below its arguments and is replaced by the result, so the depth falls by
        // argc and not by argc - 1.
        Emit(TOp::opIndexValue, -argc, 0, 0, argc);
      }
      return;
    case TBindingKind::bkDynamic: {
      if (!args) {
        Emit(TOp::opLoadName, 1, 0, binding.Slot);
        return;
      }
      const int site = Args(list, &elements);
      Emit(TOp::opCallName, 1 - argc, 0, binding.Slot, argc, site);
      WriteBackElements(elements);
      return;
    }
    }
    return;
  }
  case TExprKind::ekMember: {
    MemberObject(callee);
    const int site = Args(list, &elements);
    // The object is taken along with the arguments and the result put in its place, which again
    // makes the change -argc.
    Emit(TOp::opGetMember, -argc, 0, NameIndex(callee.Name), argc, site);
    WriteBackElements(elements);
    return;
  }
  default:
    // The callee is itself a value, as in "f(1)(2)": the result of f(1) is pushed, then 2, and
    // opIndexValue applies the one to the other.
    Expr(callee);
    if (args) {
      Args(list);
      Emit(TOp::opIndexValue, -argc, 0, 0, argc);
    }
    (void)line;
    (void)column;
    return;
  }
}

// Leaves one value on the stack whatever the kind of expression. Nested calls and arguments
// recurse through here, so the stack check sits at this point.
void TCompiler::Expr(const TExpr& expr)
{
  if (StackNearlyFull())
    Fail(reOutOfStack, expr.Line, expr.Column);
  switch (expr.Kind) {
  case TExprKind::ekLiteral:
    if (expr.Value.IsEmpty())
      Emit(TOp::opPushEmpty, 1);
    else
      Emit(TOp::opPushConst, 1, 0, Constant(expr.Value));
    return;
  case TExprKind::ekName:
    Call(expr, nullptr, expr.Line, expr.Column);
    return;
  case TExprKind::ekMe:
    if (!S->Class && !S->IsModule)
      Emit(TOp::opPushMe, 1);
    else
      Emit(TOp::opPushMe, 1);
    return;
  case TExprKind::ekNothing:
    Emit(TOp::opPushNothing, 1);
    return;
  case TExprKind::ekMember:
    Call(expr, nullptr, expr.Line, expr.Column);
    return;
  case TExprKind::ekCall:
    Call(*expr.Left, &expr.Args, expr.Line, expr.Column);
    return;
  case TExprKind::ekUnary:
  case TExprKind::ekBinary:
    Operators(expr);
    return;
  case TExprKind::ekNew: {
    // A class whose slot is filled is named by slot, otherwise by name at run time. The second
    // happens within a class's own methods too, when it is first declared, because the slot is
    // filled after its bodies are compiled.
    const int global = FRuntime.FindGlobal(FoldName(expr.Name));
    if (global >= 0 && FRuntime.Global(global).Class)
      Emit(TOp::opNew, 1, 0, global);
    else
      Emit(TOp::opNew, 1, 1, NameIndex(expr.Name));
    return;
  }
  }
}

// Each operator is visited twice. The first visit notes where its code starts and puts the
// operands on the list, right below left so that the left is compiled first; the second, with both
// operands emitted, adds the operator. "a + b * 2" gives load a, the fused b * 2, then the
// addition.
void TCompiler::Operators(const TExpr& root)
{
  // Operands before their operator, on a list of its own rather than by
  // recursion: a sum of a million terms is a million deep on its left.
  struct TPending
  {
    const TExpr* Expr;
    int Start = -1; // where its code starts, once its operands are on the list
  };
  std::vector<TPending> pending{{&root}};
  while (!pending.empty()) {
    // Refers into the syntax tree and not into the list, so it stays valid while pending grows.
    const TExpr& expr = *pending.back().Expr;
    if (expr.Kind != TExprKind::ekUnary && expr.Kind != TExprKind::ekBinary) {
      pending.pop_back();
      Expr(expr);
      continue;
    }
    if (pending.back().Start < 0) {
      pending.back().Start = Here();
      if (expr.Kind == TExprKind::ekBinary)
        pending.push_back({expr.Right.get()});
      pending.push_back({expr.Left.get()});
      continue;
    }
    const int start = pending.back().Start;
    pending.pop_back();
    // A unary plus emits nothing and leaves its operand as it is.
    if (expr.Kind == TExprKind::ekUnary) {
      if (expr.Op == TBinaryOperator::boEqv)
        Emit(TOp::opNot, 0);
      else if (expr.Op == TBinaryOperator::boSubtract)
        Emit(TOp::opNegate, 0);
      continue;
    }
    auto isLiteral = [](const TExpr& operand) { return operand.Kind == TExprKind::ekLiteral; };
    // Tells opBinary which operands were written as literals in the script.
    const int literals = (isLiteral(*expr.Left) ? LeftLiteral : 0) | (isLiteral(*expr.Right) ? RightLiteral : 0);
    Emit(TOp::opBinary, -1, static_cast<std::uint8_t>(expr.Op), 0, literals);
    FuseVariableAndLiteral(start);
  }
}

void TCompiler::Block(const TStmtList& body)
{
  for (const TStmtPtr& stmt : body)
    Statement(*stmt);
}

// Marks the start, compiles the statement and sets where to go on after an error. Compound
// statements choose that place themselves, for instance the start of their body; for the others it
// is the code right behind them.
void TCompiler::Statement(const TStmt& stmt)
{
  if (StackNearlyFull())
    Fail(reOutOfStack, stmt.Line, stmt.Column);
  const int mark = Mark(stmt.Line, stmt.Column);
  S->Depth = 0;
  StatementCode(stmt, mark);
  // After a failing statement the code that follows it goes on.
  if (S->Proc->Statements[static_cast<std::size_t>(mark)].Resume < 0)
    ResumeAt(mark, Here());
}

void TCompiler::StatementCode(const TStmt& stmt, int mark)
{
  switch (stmt.Kind) {
  case TStmtKind::skAssign:
    Assign(stmt, false);
    return;
  case TStmtKind::skSet:
    Assign(stmt, true);
    return;
  case TStmtKind::skCall:
    if (stmt.Target->Kind == TExprKind::ekName) {
      // A variable alone as a statement calls the object it holds.
      const TBinding binding = Resolve(stmt.Target->Name, false, stmt.Line, stmt.Column, 0);
      if (binding.Kind == TBindingKind::bkVar) {
        Emit(TOp::opLoad, 1, static_cast<std::uint8_t>(binding.VarKind), binding.Slot);
        Emit(TOp::opIndexValue, 0, 0, 0, 0, 1);
        Emit(TOp::opPop, -1);
        return;
      }
    }
    // Expressions leave a value even when it is not wanted, so it is popped to keep the stack
    // level.
    Expr(*stmt.Target);
    Emit(TOp::opPop, -1);
    return;
  case TStmtKind::skIf:
    If(stmt, mark);
    return;
  case TStmtKind::skSelect:
    Select(stmt, mark);
    return;
  case TStmtKind::skFor:
    For(stmt, mark);
    return;
  case TStmtKind::skForEach:
    ForEach(stmt, mark);
    return;
  case TStmtKind::skDo:
    Do(stmt, mark);
    return;
  case TStmtKind::skExit:
    Exit(stmt);
    return;
  case TStmtKind::skDim:
    Dim(stmt);
    return;
  case TStmtKind::skReDim:
    ReDim(stmt);
    return;
  case TStmtKind::skConst:
    Const(stmt);
    return;
  case TStmtKind::skStop:
    if (FRuntime.GetLineHook())
      Emit(TOp::opLine, 0, 1, stmt.Line);
    return;
  case TStmtKind::skErase: {
    if (stmt.Target->Kind != TExprKind::ekName)
      Fail(ceExpectedIdentifier, stmt.Line, stmt.Column);
    const TBinding binding = Resolve(stmt.Target->Name, false, stmt.Line, stmt.Column);
    if (binding.Kind != TBindingKind::bkVar) {
      // Raised when the statement runs and not while compiling, so the rest of the script still
      // works and On Error Resume Next can pass over it.
      Emit(TOp::opRaise, 0, 0,
           binding.Kind == TBindingKind::bkDynamic && FExplicit ? reUndefinedVariable : reTypeMismatch);
      return;
    }
    // A ByRef parameter may name a fixed array: its elements are emptied.
    const bool keepDimensions = binding.FixedArray || binding.VarKind == TVarKind::vkRef;
    Emit(TOp::opErase, 0, static_cast<std::uint8_t>(binding.VarKind), binding.Slot, 0, keepDimensions ? 1 : 0);
    return;
  }
  case TStmtKind::skWith:
    With(stmt, mark);
    return;
  case TStmtKind::skOnError:
    // The parser's Preserve flag is used here to mean Resume Next.
    Emit(TOp::opOnError, 0, stmt.Preserve ? 1 : 0);
    return;
  }
}

// Consumes the value on top of the stack whatever the binding. Where storing is not allowed the
// value is popped first and the error raised at run time.
void TCompiler::StoreBinding(const TBinding& binding, bool isSet, const std::string& name)
{
  switch (binding.Kind) {
  case TBindingKind::bkVar:
    if (binding.IsConst) {
      Emit(TOp::opPop, -1);
      Emit(TOp::opRaise, 0, 0, reIllegalAssignment);
      return;
    }
    Emit(isSet ? TOp::opSet : TOp::opStore, -1, static_cast<std::uint8_t>(binding.VarKind), binding.Slot);
    return;
  case TBindingKind::bkMember:
    // The value is the one argument of the property procedure, with F at 1 for Let and 2 for Set.
    // The call puts a result in its place, which is popped next.
    Emit(TOp::opCallMe, -1 + 1, isSet ? 2 : 1, binding.Slot, 1, 0);
    Emit(TOp::opPop, -1);
    return;
  case TBindingKind::bkDynamic:
    Emit(TOp::opStoreName, -1, 0, NameIndex(name), 0, isSet ? 1 : 0);
    return;
  default:
    Emit(TOp::opPop, -1);
    Emit(TOp::opRaise, 0, 0, reIllegalAssignment);
    return;
  }
}

// Compiles "target = value" and Set. The order on the stack is fixed by the opcodes: object if
// there is one, then arguments, then value. The target is resolved before the value is compiled,
// so in "x = x + 1" the x on the right is already the variable declared by the left.
void TCompiler::Assign(const TStmt& stmt, bool isSet)
{
  const TExpr& target = *stmt.Target;
  switch (target.Kind) {
  case TExprKind::ekName: {
    const TBinding binding = Resolve(target.Name, true, target.Line, target.Column);
    const TExpr& value = *stmt.Value;
    // Set is left out because it stores objects, and a constant is left out so that it reaches
    // StoreBinding and its error.
    if (!isSet && binding.Kind == TBindingKind::bkVar && !binding.IsConst && AppendTo(target.Name, value)) {
      Emit(TOp::opAppend, -1, static_cast<std::uint8_t>(binding.VarKind), binding.Slot);
      return;
    }
    Expr(value);
    StoreBinding(binding, isSet, target.Name);
    return;
  }
  case TExprKind::ekMember:
    MemberObject(target);
    Expr(*stmt.Value);
    Emit(TOp::opPutMember, -2, isSet ? 1 : 0, NameIndex(target.Name), 0);
    return;
  case TExprKind::ekCall: {
    const TExpr& callee = *target.Left;
    const int argc = static_cast<int>(target.Args.size());
    if (callee.Kind == TExprKind::ekMember) {
      MemberObject(callee);
      Args(target.Args);
      Expr(*stmt.Value);
      Emit(TOp::opPutMember, -2 - argc, isSet ? 1 : 0, NameIndex(callee.Name), argc);
      return;
    }
    if (callee.Kind == TExprKind::ekName) {
      const TBinding binding = Resolve(callee.Name, true, callee.Line, callee.Column);
      Args(target.Args);
      Expr(*stmt.Value);
      switch (binding.Kind) {
      case TBindingKind::bkVar:
        Emit(TOp::opStoreIndexed, -1 - argc, static_cast<std::uint8_t>(binding.VarKind), binding.Slot, argc,
             isSet ? 1 : 0);
        return;
      case TBindingKind::bkMember:
        // The property procedure receives the indexes and then the value as its last argument, so
        // "P(1) = 5" calls P's Let with two arguments.
        Emit(TOp::opCallMe, -argc, isSet ? 2 : 1, binding.Slot, argc + 1, 0);
        Emit(TOp::opPop, -1);
        return;
      case TBindingKind::bkDynamic:
        Emit(TOp::opStoreIndexedName, -1 - argc, 0, NameIndex(callee.Name), argc, isSet ? 1 : 0);
        return;
      default:
        Emit(TOp::opRaise, 0, 0, reIllegalAssignment);
        return;
      }
    }
    if (callee.Kind == TExprKind::ekCall && callee.Left->Kind == TExprKind::ekName) {
      // "a(i)(j) = v": the element a(i) is read, changed and written back.
      const TBinding binding = Resolve(callee.Left->Name, false, callee.Line, callee.Column);
      if (binding.Kind != TBindingKind::bkVar) {
        Emit(TOp::opRaise, 0, 0, reTypeMismatch);
        return;
      }
      // The inner array is held here while its element changes. For "a(1)(2) = v" the temporary
      // gets a(1), its element 2 becomes v, and the whole is stored into a(1) again, raw (C = 2).
      const int temp = NewTemp();
      Expr(callee);
      Emit(TOp::opStore, -1, 0, temp, 0, 1);
      Args(target.Args);
      Expr(*stmt.Value);
      Emit(TOp::opStoreIndexed, -1 - argc, static_cast<std::uint8_t>(TVarKind::vkLocal), temp, argc, isSet ? 1 : 0);
      const int innerArgc = static_cast<int>(callee.Args.size());
      Args(callee.Args);
      Emit(TOp::opLoad, 1, 0, temp);
      Emit(TOp::opStoreIndexed, -1 - innerArgc, static_cast<std::uint8_t>(binding.VarKind), binding.Slot, innerArgc, 2);
      Emit(TOp::opPushEmpty, 1);
      Emit(TOp::opStore, -1, 0, temp);
      return;
    }
    Fail(ceExpectedStatement, stmt.Line, stmt.Column);
  }
  default:
    Fail(ceExpectedStatement, stmt.Line, stmt.Column);
  }
}

// For "s = s & a & b" the tree is ((s & a) & b). Going down the left side gathers b, then a, and
// ends at s, so a is compiled first, then b, and one "&" joins them for opAppend. When the chain
// does not start with the variable it returns false before emitting anything, so the caller can
// compile the value the usual way.
bool TCompiler::AppendTo(const std::string& name, const TExpr& value)
{
  // "s = s & a & b" is "s = s & (a & b)", as "&" is associative: the text
  // of a & b is appended to s where it is, without a copy of s.
  std::vector<const TExpr*> operands;
  const TExpr* leftmost = &value;
  for (; leftmost->Kind == TExprKind::ekBinary && leftmost->Op == TBinaryOperator::boConcat;
       leftmost = leftmost->Left.get())
    operands.push_back(leftmost->Right.get());
  if (operands.empty() || leftmost->Kind != TExprKind::ekName || FoldName(leftmost->Name) != FoldName(name))
    return false;
  Expr(*operands.back());
  // The first operand is on the stack already, so the loop starts at the second; with "s = s & a"
  // it does not run.
  for (auto operand = operands.rbegin() + 1; operand != operands.rend(); ++operand) {
    Expr(**operand);
    Emit(TOp::opBinary, -1, static_cast<std::uint8_t>(TBinaryOperator::boConcat));
  }
  return true;
}

// A condition that fails enters its branch; a failing statement at the end
// of a branch goes on after End If.
void TCompiler::If(const TStmt& stmt, int mark)
{
  std::vector<std::size_t> ends;
  for (const TIfBranch& branch : stmt.Branches) {
    // The first condition belongs to the mark of the whole If; each ElseIf gets a mark of its own,
    // so that an error is reported at its line and resumes in its own branch.
    const int condition =
      &branch == &stmt.Branches.front() ? mark : Mark(branch.Condition->Line, branch.Condition->Column);
    Expr(*branch.Condition);
    const std::size_t skip = Emit(TOp::opJumpIfFalse, -1);
    // Set before the body is compiled, so it points to the first instruction after the conditional
    // jump.
    ResumeAt(condition, Here());
    Block(branch.Body);
    ends.push_back(Emit(TOp::opJump, 0));
    PatchTo(skip, Here());
  }
  Block(stmt.Else);
  for (std::size_t at : ends)
    PatchTo(at, Here());
}

// A failing value runs no branch; a Case whose expression fails runs its
// branch.
void TCompiler::Select(const TStmt& stmt, int mark)
{
  // The selected value is worked out once and reloaded for each comparison, so a function call in
  // it is not repeated.
  const int value = NewTemp();
  Expr(*stmt.Value);
  Emit(TOp::opStore, -1, 0, value);
  std::vector<std::size_t> ends;
  for (const TCase& item : stmt.Cases) {
    // A Case without values is Case Else: it has no test, so there is neither a mark nor a jump
    // past it.
    const int caseMark = item.Values.empty() ? -1 : Mark(item.Values.front()->Line, item.Values.front()->Column);
    std::vector<std::size_t> matches;
    for (const TExprPtr& candidate : item.Values) {
      S->Depth = 0;
      Emit(TOp::opLoad, 1, 0, value);
      Expr(*candidate);
      Emit(TOp::opBinary, -1, static_cast<std::uint8_t>(TBinaryOperator::boEqual));
      matches.push_back(Emit(TOp::opJumpIfTrue, -1));
    }
    std::size_t next = 0;
    // Reached when no candidate matched, and leads to the next Case. For "Case 1, 2" the code is
    // two comparisons that jump into the body, then this jump past it.
    if (!item.Values.empty())
      next = Emit(TOp::opJump, 0);
    for (std::size_t at : matches)
      PatchTo(at, Here());
    if (caseMark >= 0)
      ResumeAt(caseMark, Here());
    Block(item.Body);
    ends.push_back(Emit(TOp::opJump, 0));
    if (!item.Values.empty())
      PatchTo(next, Here());
  }
  for (std::size_t at : ends)
    PatchTo(at, Here());
  // Points past all branches to the code that empties the temporary, so that it is also released
  // after a failing value.
  ResumeAt(mark, Here());
  Emit(TOp::opPushEmpty, 1);
  Emit(TOp::opStore, -1, 0, value);
}

// Finds the control variable, declaring it where that is allowed. It has to be one with a slot,
// since the loop instructions address it by kind and slot; a name left to run time is a compile
// error here.
void TCompiler::LoopVariable(const std::string& name, int line, int column, TVarKind& kind, int& slot)
{
  const TBinding binding = Resolve(name, true, line, column);
  if (binding.Kind != TBindingKind::bkVar)
    Fail(ceInvalidForVariable, line, column);
  kind = binding.VarKind;
  slot = binding.Slot;
}

// A failing start, end or step runs the body once with the variable as it
// was; "Next" then fails with the loop not started (its step still Empty),
// and goes on after the loop.
void TCompiler::For(const TStmt& stmt, int mark)
{
  // The code is start, limit, step, opForInit, then at top opForCheck, the body, opForStep and
  // opLoop back to top. "For i = 1 To 3" runs with 1, 2 and 3; the step then makes i 4 and the
  // check leaves the loop, so i ends as 4.
  TVarKind kind;
  int slot;
  Expr(*stmt.Value);
  Expr(*stmt.Limit);
  if (stmt.Step)
    Expr(*stmt.Step);
  else
    Emit(TOp::opPushConst, 1, 0, Constant(Variant(std::int16_t{1})));
  LoopVariable(stmt.Name, stmt.Line, stmt.Column, kind, slot);
  // The limit goes into this slot and the step into the next, which is why the second NewTemp
  // follows at once and its result is not kept.
  const int temps = NewTemp();
  NewTemp();
  Emit(TOp::opForInit, -3, static_cast<std::uint8_t>(kind), slot, 0, temps);
  const int top = Here();
  const int checkMark = Mark(stmt.Line, stmt.Column);
  const std::size_t check = Emit(TOp::opForCheck, 0, static_cast<std::uint8_t>(kind), slot, 0, temps);
  // An error in the start values resumes in the body, past the check, which could not work without
  // a limit and a step.
  ResumeAt(mark, Here());
  S->Loops.push_back({true, {}, temps + 1});
  Block(stmt.Body);
  S->Depth = 0;
  // "Next" is a statement of its own: an error before it resumes there.
  const int nextMark = Mark(stmt.Line, stmt.Column);
  Emit(TOp::opForStep, 0, static_cast<std::uint8_t>(kind), slot, 0, temps);
  Emit(TOp::opLoop, 0, 0, top);
  PatchB(check, Here());
  ResumeAt(checkMark, Here());
  ResumeAt(nextMark, Here());
  // Taken off the list before the code after the loop, but kept in hand because its exits still
  // need patching. They land before the clearing below, so the normal end and Exit For both empty
  // the state.
  const TLoop loop = std::move(S->Loops.back());
  S->Loops.pop_back();
  for (std::size_t at : loop.Exits)
    PatchTo(at, Here());
  ClearLoopState(loop);
}

// A failing collection (or one that is none) runs the body once with the
// variable as it was; "Next" then fails with 451 and goes on after the loop.
void TCompiler::ForEach(const TStmt& stmt, int mark)
{
  TVarKind kind;
  int slot;
  Expr(*stmt.Value);
  LoopVariable(stmt.Name, stmt.Line, stmt.Column, kind, slot);
  const int temps = NewTemp();
  NewTemp();
  // Its exit is patched to the end of the loop together with that of opForEachNext, since either
  // instruction can leave the loop.
  const std::size_t init = Emit(TOp::opForEachInit, -1, 0, 0, 0, temps);
  const int top = Here();
  const int nextMark = Mark(stmt.Line, stmt.Column);
  const std::size_t next = Emit(TOp::opForEachNext, 0, static_cast<std::uint8_t>(kind), slot, 0, temps);
  ResumeAt(mark, Here());
  S->Loops.push_back({true, {}, temps});
  Block(stmt.Body);
  S->Depth = 0;
  // Goes back to opForEachNext, which fetches the next element, so "Next" needs no instruction of
  // its own here.
  Emit(TOp::opLoop, 0, 0, top);
  PatchB(init, Here());
  PatchB(next, Here());
  ResumeAt(nextMark, Here());
  const TLoop loop = std::move(S->Loops.back());
  S->Loops.pop_back();
  for (std::size_t at : loop.Exits)
    PatchTo(at, Here());
  ClearLoopState(loop);
}

// "Do While" or "Do Until" with a failing condition enters the body; "Loop
// While" or "Loop Until" with one leaves the loop.
void TCompiler::Do(const TStmt& stmt, int mark)
{
  // A test at the start is part of each round, so the loop jumps back to before it; with a test at
  // the end the same place is simply the start of the body.
  const int top = Here();
  std::size_t exitTest = 0;
  // Until turns this round: the loop is left when the condition is true.
  const bool jumpOut = !stmt.Until; // While: leave when false
  if (stmt.TestFirst && stmt.Value) {
    Expr(*stmt.Value);
    exitTest = Emit(jumpOut ? TOp::opJumpIfFalse : TOp::opJumpIfTrue, -1);
  }
  ResumeAt(mark, Here());
  S->Loops.push_back({false, {}});
  Block(stmt.Body);
  S->Depth = 0;
  // "Loop" (with its test) is a statement of its own: an error in the last
  // statement of the body resumes there and goes round again.
  const int loopMark = Mark(stmt.Line, stmt.Column);
  if (!stmt.TestFirst && stmt.Value) {
    Expr(*stmt.Value);
    exitTest = Emit(jumpOut ? TOp::opJumpIfFalse : TOp::opJumpIfTrue, -1);
  }
  Emit(TOp::opLoop, 0, 0, top);
  // A Do without a condition has no test to patch and goes round until something in its body
  // leaves it.
  if (stmt.Value)
    PatchTo(exitTest, Here());
  ResumeAt(loopMark, Here());
  for (std::size_t at : S->Loops.back().Exits)
    PatchTo(at, Here());
  S->Loops.pop_back();
}

// A failing object goes on into the block, whose members then fail.
void TCompiler::With(const TStmt& stmt, int mark)
{
  // Every With has a temporary of its own, so an inner block does not disturb the object of the
  // outer one, which is current again after End With.
  const int slot = NewTemp();
  Expr(*stmt.Value);
  Emit(TOp::opSet, -1, 0, slot);
  ResumeAt(mark, Here());
  S->WithSlots.push_back(slot);
  Block(stmt.Body);
  S->WithSlots.pop_back();
  S->Depth = 0;
  Emit(TOp::opPushEmpty, 1);
  Emit(TOp::opStore, -1, 0, slot);
}

// The names were declared before any code was compiled, so what is left is to give arrays their
// dimensions, each time the statement runs. A plain variable emits nothing.
void TCompiler::Dim(const TStmt& stmt)
{
  for (const TDimItem& item : stmt.Dims) {
    if (!item.IsArray)
      continue;
    const TBinding binding = Resolve(item.Name, false, item.Line, item.Column);
    for (const TExprPtr& bound : item.Bounds)
      Expr(*bound);
    const int count = static_cast<int>(item.Bounds.size());
    Emit(TOp::opDimArray, -count, static_cast<std::uint8_t>(binding.VarKind), binding.Slot, count);
  }
}

// The bounds are pushed in order and taken off by one instruction. For a slot variable C combines
// 1 for Preserve and 2 for an array declared with fixed dimensions, which leaves the verdict on
// such an array to the runtime.
void TCompiler::ReDim(const TStmt& stmt)
{
  for (const TDimItem& item : stmt.Dims) {
    // Looked up as a store, so without Option Explicit the name is declared here already; the
    // branch below serves the case where it was left dynamic.
    TBinding binding = Resolve(item.Name, true, item.Line, item.Column);
    if (binding.Kind == TBindingKind::bkDynamic && !FRuntime.IsGlobalMemberName(item.Name)) {
      // ReDim declares the variable it names.
      DeclareLocal(item.Name, item.Line, item.Column);
      binding = Resolve(item.Name, false, item.Line, item.Column);
    }
    for (const TExprPtr& bound : item.Bounds)
      Expr(*bound);
    const int count = static_cast<int>(item.Bounds.size());
    if (binding.Kind == TBindingKind::bkVar)
      Emit(TOp::opReDim, -count, static_cast<std::uint8_t>(binding.VarKind), binding.Slot, count,
           (stmt.Preserve ? 1 : 0) | (binding.FixedArray ? 2 : 0));
    else if (binding.Kind == TBindingKind::bkDynamic)
      Emit(TOp::opReDimName, -count, 0, binding.Slot, count, stmt.Preserve ? 1 : 0);
    else
      Fail(ceExpectedIdentifier, item.Line, item.Column);
  }
}

// In a procedure the constant is declared when its statement is reached, unlike a Dim. If the name
// was used as a variable further up, DeclareLocal reports it as redefined.
void TCompiler::Const(const TStmt& stmt)
{
  for (const TConstItem& item : stmt.Consts) {
    if (!S->IsModule)
      DeclareLocal(item.Name, stmt.Line, stmt.Column, true);
    Variant value;
    if (S->IsModule && ConstantValue(*item.Value, value))
      continue; // set when the module was compiled
    const TBinding binding = Resolve(item.Name, false, stmt.Line, stmt.Column);
    Expr(*item.Value);
    // Emitted directly because StoreBinding would refuse a constant; this is the one store that
    // gives it its value. C = 1 stores the value as it is.
    Emit(TOp::opStore, -1, static_cast<std::uint8_t>(binding.VarKind), binding.Slot, 0, 1);
  }
}

void TCompiler::Exit(const TStmt& stmt)
{
  switch (stmt.Exit) {
  case TExitKind::xkDo:
  case TExitKind::xkFor:
    // Searches from the innermost loop outwards, so "Exit Do" inside a For within a Do passes over
    // the For, empties its state and jumps to the end of the Do. The loop it leaves does its own
    // clearing where the jump lands.
    for (auto loop = S->Loops.rbegin(); loop != S->Loops.rend(); ++loop) {
      if (loop->IsFor == (stmt.Exit == TExitKind::xkFor)) {
        // The For loops left on the way end here.
        for (auto crossed = S->Loops.rbegin(); crossed != loop; ++crossed)
          if (crossed->StateSlot >= 0)
            ClearLoopState(*crossed);
        loop->Exits.push_back(Emit(TOp::opJump, 0));
        return;
      }
    }
    Fail(ceInvalidExit, stmt.Line, stmt.Column);
  case TExitKind::xkSub:
    if (S->IsModule || S->Proc->Kind != TProcKind::pkSub)
      Fail(ceInvalidExit, stmt.Line, stmt.Column);
    break;
  case TExitKind::xkFunction:
    if (S->IsModule || S->Proc->Kind != TProcKind::pkFunction)
      Fail(ceInvalidExit, stmt.Line, stmt.Column);
    break;
  case TExitKind::xkProperty:
    // Relies on the order of TProcKind: pkPropertyGet and the kinds after it count as property
    // procedures.
    if (S->IsModule || S->Proc->Kind < TProcKind::pkPropertyGet)
      Fail(ceInvalidExit, stmt.Line, stmt.Column);
    break;
  }
  Emit(TOp::opReturn, 0);
}

// Compiles one body into a scope of its own. Slots are given out in a fixed order: for "Function
// F(a, ByVal b)" a is 0, b is 1, the result is 2, and the names from Dim start at 3. Parameters
// must come first so that their slot equals their position in the call.
TProcedurePtr TCompiler::Procedure(const TProcDecl& decl, TClass* cls)
{
  auto proc = std::make_shared<TProcedure>();
  proc->Name = decl.Name;
  proc->Kind = decl.Kind;
  proc->IsPublic = decl.IsPublic;
  // A plain pointer, as the class owns its procedures through shared pointers; an owning one would
  // make a cycle that is not freed.
  proc->Class = cls;
  TScope scope;
  scope.Proc = proc.get();
  scope.Class = cls;
  TScope* outer = S;
  S = &scope;
  for (const TParam& param : decl.Params) {
    const std::string folded = FoldName(param.Name);
    if (scope.Locals.count(folded))
      Fail(ceNameRedefined, decl.Line, decl.Column);
    scope.Locals.emplace(folded, TLocal{NewTemp(), !param.ByVal});
    proc->ParamByVal.push_back(param.ByVal);
  }
  if (decl.Kind == TProcKind::pkFunction || decl.Kind == TProcKind::pkPropertyGet) {
    proc->ResultSlot = NewTemp();
    scope.FunctionName = FoldName(decl.Name);
    // The function's name is an ordinary local for the body, so "F = 5" sets the result with no
    // special case; Call handles the form with parentheses.
    scope.Locals.emplace(scope.FunctionName, TLocal{proc->ResultSlot, false});
  }
  DeclareProcedureNames(decl.Body);
  Block(decl.Body);
  S->Depth = 0;
  Emit(TOp::opReturn, 0);
  // Done after the body, so that variables declared by first use and constants are included.
  // Temporaries have no name and stay out of reach of Eval and Execute.
  for (const auto& [name, local] : scope.Locals)
    proc->LocalNames.push_back({name, local.Slot, local.IsRef});
  S = outer;
  return proc;
}

// Works in three passes: fields, the names of all procedures, then their bodies, followed by a
// hidden procedure that dimensions array fields if there are any.
TClassPtr TCompiler::Class(const TClassDecl& decl)
{
  auto cls = std::make_shared<TClass>();
  cls->Name = decl.Name;
  // Finds a member or makes it, so the Get, Let and Set of one property share an entry. The
  // reference it returns is good until the next call, which may grow the vector; the index in
  // MemberIndex stays valid.
  auto memberFor = [&](const std::string& name, bool isPublic) -> TClassMember& {
    const std::string folded = FoldName(name);
    auto found = cls->MemberIndex.find(folded);
    if (found != cls->MemberIndex.end())
      return cls->Members[static_cast<std::size_t>(found->second)];
    cls->MemberIndex.emplace(folded, static_cast<int>(cls->Members.size()));
    TClassMember member;
    member.Name = name;
    member.IsPublic = isPublic;
    cls->Members.push_back(std::move(member));
    return cls->Members.back();
  };
  for (const TFieldDecl& field : decl.Fields) {
    if (cls->MemberIndex.count(FoldName(field.Name)))
      Fail(ceNameRedefined, decl.Line, decl.Column);
    TClassMember& member = memberFor(field.Name, field.IsPublic);
    member.Field = static_cast<int>(cls->FieldNames.size());
    cls->FieldNames.push_back(field.Name);
    cls->FieldFixed.push_back(!field.Bounds.empty());
  }
  for (const TProcDecl& proc : decl.Procs) {
    TClassMember& member = memberFor(proc.Name, proc.IsPublic);
    if (member.Field >= 0)
      Fail(ceNameRedefined, proc.Line, proc.Column);
    if (proc.IsDefault) {
      // Get and Let of the same property may both be marked as default, since they are one member;
      // a second member is an error.
      if (cls->DefaultMember >= 0 && cls->DefaultMember != cls->MemberIndex[FoldName(proc.Name)])
        Fail(ceMultipleDefaults, proc.Line, proc.Column);
      cls->DefaultMember = cls->MemberIndex[FoldName(proc.Name)];
    }
  }
  // Bodies after every member is known, so they can call each other.
  for (const TProcDecl& decl2 : decl.Procs) {
    // No members are added from here on, so the reference holds while the body is compiled.
    TClassMember& member = cls->Members[static_cast<std::size_t>(cls->MemberIndex[FoldName(decl2.Name)])];
    TProcedurePtr proc = Procedure(decl2, cls.get());
    switch (decl2.Kind) {
    case TProcKind::pkSub:
    case TProcKind::pkFunction:
      // A Sub or Function shares its name with nothing else, whereas a property may have one each
      // of Get, Let and Set.
      if (member.Method || member.Get || member.Let || member.Set)
        Fail(ceNameRedefined, decl2.Line, decl2.Column);
      member.Method = proc;
      break;
    case TProcKind::pkPropertyGet:
      if (member.Method || member.Get)
        Fail(ceNameRedefined, decl2.Line, decl2.Column);
      member.Get = proc;
      break;
    case TProcKind::pkPropertyLet:
      if (member.Method || member.Let)
        Fail(ceNameRedefined, decl2.Line, decl2.Column);
      member.Let = proc;
      break;
    case TProcKind::pkPropertySet:
      if (member.Method || member.Set)
        Fail(ceNameRedefined, decl2.Line, decl2.Column);
      member.Set = proc;
      break;
    }
    const std::string folded = FoldName(decl2.Name);
    if (folded == "class_initialize" || folded == "class_terminate") {
      // The two special methods stay ordinary members as well, and may not take parameters.
      if (!decl2.Params.empty())
        Fail(ceInitTerminateArguments, decl2.Line, decl2.Column);
      (folded == "class_initialize" ? cls->Initialize : cls->Terminate) = proc;
    }
  }
  // Array fields get their dimensions when an object is made.
  bool anyArray = false;
  for (const TFieldDecl& field : decl.Fields)
    anyArray = anyArray || field.IsArray;
  if (anyArray) {
    auto init = std::make_shared<TProcedure>();
    init->Name = decl.Name;
    init->Class = cls.get();
    TScope scope;
    scope.Proc = init.get();
    scope.Class = cls.get();
    TScope* outer = S;
    S = &scope;
    for (const TFieldDecl& field : decl.Fields) {
      if (!field.IsArray)
        continue;
      for (const TExprPtr& bound : field.Bounds)
        Expr(*bound);
      const int count = static_cast<int>(field.Bounds.size());
      Emit(TOp::opDimArray, -count, static_cast<std::uint8_t>(TVarKind::vkField),
           cls->Members[static_cast<std::size_t>(cls->MemberIndex[FoldName(field.Name)])].Field, count);
    }
    Emit(TOp::opReturn, 0);
    S = outer;
    cls->FieldInit = init;
  }
  return cls;
}

TProcedurePtr TCompiler::Program(std::string_view text)
{
  auto module = std::make_shared<TProcedure>();
  module->Name = "<module>";
  TScope scope;
  scope.Proc = module.get();
  scope.IsModule = true;
  S = &scope;
  // The text is read twice, so that the module code's syntax tree is never
  // whole: first for its classes, procedures and module-level names, which
  // module code may use before their text, then compiling each module
  // statement as it is read.
  std::vector<TModuleName> names;
  // The callback takes each module statement and frees it when it returns, so only the names are
  // kept.
  TProgram program = ParseProgram(text, [&](TStmtPtr stmt) { CollectModuleNames(*stmt, names); });
  FExplicit = program.OptionExplicit;
  // Must come before Declarations: otherwise a procedure that assigns to a module variable would
  // find no global and declare a local of its own.
  DeclareModuleNames(names);
  Declarations(program);
  // The trees of the classes and procedures are compiled by now and are freed before the second
  // reading.
  program = TProgram();
  // The classes and procedures this reading returns are dropped; just the module statements handed
  // to the callback are used.
  ParseProgram(text, [&](TStmtPtr stmt) { Statement(*stmt); });
  S->Depth = 0;
  Emit(TOp::opReturn, 0);
  S = nullptr;
  return module;
}

// Gives all classes and procedures their global slots before compiling any body, so that they can
// refer to each other in whatever order they are written.
void TCompiler::Declarations(const TProgram& program)
{
  std::vector<int> classSlots;
  for (const TClassDecl& decl : program.Classes) {
    const std::string folded = FoldName(decl.Name);
    int slot = FRuntime.FindGlobal(folded);
    if (slot < 0)
      slot = FRuntime.AddGlobal(decl.Name);
    classSlots.push_back(slot);
  }
  std::vector<int> procSlots;
  for (const TProcDecl& decl : program.Procs) {
    const std::string folded = FoldName(decl.Name);
    int slot = FRuntime.FindGlobal(folded);
    if (slot < 0)
      slot = FRuntime.AddGlobal(decl.Name);
    // A placeholder, so calls compiled before the body resolve to it.
    auto placeholder = std::make_shared<TProcedure>();
    placeholder->Kind = decl.Kind;
    // An existing procedure is left in place until the new body is ready, which is enough for
    // calls to resolve to the slot.
    if (!FRuntime.Global(slot).Proc)
      FRuntime.Global(slot).Proc = placeholder;
    procSlots.push_back(slot);
  }
  for (std::size_t i = 0; i < program.Classes.size(); ++i) {
    TGlobal& global = FRuntime.Global(classSlots[i]);
    global.Class = Class(program.Classes[i]);
    global.Proc = nullptr;
  }
  for (std::size_t i = 0; i < program.Procs.size(); ++i) {
    TProcedurePtr proc = Procedure(program.Procs[i], nullptr);
    TGlobal& global = FRuntime.Global(procSlots[i]);
    // Compiled code ends with opReturn and so is not empty, which makes empty code the sign of a
    // placeholder. A placeholder is filled in place; a procedure compiled earlier is replaced by
    // pointer, so a holder of the old one keeps it unchanged.
    if (global.Proc && global.Proc->Code.empty())
      *global.Proc = std::move(*proc);
    else
      global.Proc = proc;
  }
}

// Wraps an expression as a function without parameters whose result is slot 0, the first temporary
// taken. The scope counts as module code, so bare names refer to globals, or to the surrounding
// procedure's locals by name.
TProcedurePtr TCompiler::Expression(TExpr& expr)
{
  auto proc = std::make_shared<TProcedure>();
  proc->Name = "<expression>";
  proc->Kind = TProcKind::pkFunction;
  TScope scope;
  scope.Proc = proc.get();
  scope.IsModule = true;
  S = &scope;
  proc->ResultSlot = NewTemp();
  const int mark = Mark(expr.Line, expr.Column);
  Expr(expr);
  Emit(TOp::opStore, -1, static_cast<std::uint8_t>(TVarKind::vkLocal), proc->ResultSlot);
  // If the expression fails under On Error Resume Next, the code goes on at the return with
  // nothing stored in the result.
  ResumeAt(mark, Here());
  Emit(TOp::opReturn, 0);
  S = nullptr;
  return proc;
}

} // namespace

// Starts without Option Explicit, as the text itself says whether it applies. The procedures and
// classes go into the runtime's globals as a side effect; what is returned is the module code.
TProcedurePtr CompileProgram(TRuntime& runtime, std::string_view text, const TProcedure* scope)
{
  TCompiler compiler(runtime, false, scope);
  return compiler.Program(text);
}

// Option Explicit follows the procedure the expression runs in, and is off when there is none.
TProcedurePtr CompileExpression(TRuntime& runtime, TExpr& expr, const TProcedure* scope)
{
  TCompiler compiler(runtime, scope && scope->OptionExplicit, scope);
  return compiler.Expression(expr);
}

} // namespace Kavlo::VBScript
