#pragma once

#include "Platform/Kavlo.Platform.Variant.h"
#include "VBScript/Kavlo.VBScript.Syntax.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The compiled form of a script: procedures as arrays of instructions for
// the stack machine of the runtime, and the classes they belong to.
namespace Kavlo::VBScript {

// Where a variable lives, resolved by the compiler.
enum class TVarKind : std::uint8_t {
  vkLocal,  // the frame's own slot
  vkRef,    // a ByRef parameter: the frame's pointer to the caller's variable
  vkGlobal, // a script global
  vkField,  // a field of the running object (Me)
};

enum class TOp : std::uint8_t {
  opPushConst, // A: constant
  opPushEmpty,
  opPushNothing,
  opPushMe,
  opPop,
  opLoad,             // F: kind, A: slot
  opStore,            // F: kind, A: slot; Let: objects give their default value (C = 1: as it is)
  opSet,              // F: kind, A: slot; Set: objects only
  opLoadIndexed,      // F: kind, A: slot, B: argument count; an element or the default member
  opStoreIndexed,     // F: kind, A: slot, B: argument count, C: 1 Set, 2 raw, 3 an element's value back
                      // from a call (when the array still has it); value above the arguments
  opLoadName,         // A: name; a name resolved at run time
  opStoreName,        // A: name; C: 1 for Set
  opCallName,         // A: name, B: argument count, C: call site
  opStoreIndexedName, // A: name, B: argument count
  opCallProc,         // A: global slot, B: argument count, C: call site
  opCallMe,           // A: class member, B: argument count, C: call site
  opCallBuiltin,      // A: builtin, B: argument count, C: call site
  opGetMember,        // A: name, B: argument count, C: call site; object below the arguments
  opPutMember,        // A: name, B: argument count, F: 1 for Set; object, arguments, value
  opIndexValue,       // B: argument count, C: 1 as a statement (objects only); value below the arguments
  opBinary,           // F: operator
  opBinaryVarConst,   // F: operator, A: slot, B: constant, C: kind; "variable op literal"
  opNegate,
  opNot,
  opJump,        // A: target
  opLoop,        // A: target; a backward jump that polls the interrupt
  opJumpIfFalse, // A: target
  opJumpIfTrue,  // A: target
  opNew,         // A: global slot of the class (or name when F = 1)
  opForInit,     // F: kind, A: slot, C: temps (limit, step); value, limit, step on the stack
  opForCheck,    // F: kind, A: slot, B: exit target, C: temps
  opForStep,     // F: kind, A: slot, C: temps
  opForEachInit, // C: temps, B: exit target; collection on the stack
  opForEachNext, // F: kind, A: slot, B: exit target, C: temps
  opDimArray,    // F: kind, A: slot, B: dimension count
  opReDim,       // F: kind, A: slot, B: dimension count, C: 1 for Preserve, 2 fixed array
  opReDimName,   // A: name, B: dimension count, C: 1 for Preserve
  opErase,       // F: kind, A: slot, C: 1 for a fixed array
  opAppend,      // F: kind, A: slot; "x = x & value" in place
  opOnError,     // F: 1 for Resume Next
  opReturn,
  opLine,  // A: line, F: 1 for Stop; only in code compiled while a line hook is set
  opRaise, // A: runtime error number
};

struct TInstr
{
  TOp Op;
  std::uint8_t F = 0;
  std::int32_t A = 0;
  std::int32_t B = 0;
  std::int32_t C = 0;
};

// Which arguments of a call are variables, which a ByRef parameter then
// refers to (or a host object may change).
struct TArgRef
{
  bool IsRef = false;
  bool IsElement = false; // an element of an array variable, passed by value
  bool IsRefLike() const { return IsRef || IsElement; }
  TVarKind Kind = TVarKind::vkLocal;
  std::int32_t Slot = 0;
};

// The member of a host object a call site reached last: calling the same
// object again skips the name look-up. The weak reference only tells the
// object apart (its control block outlives it while the cache holds it).
struct TMemberCache
{
  std::weak_ptr<Platform::IInterface> Object;
  Platform::IDispatch* Dispatch = nullptr;
  std::int32_t Member = 0;
};

struct TCallSite
{
  std::vector<TArgRef> Args;
  mutable TMemberCache LastMember; // kept by the runtime
};

struct TNameBinding;

// What a name resolved at run time was bound to, valid while the runtime's
// binding generation is still Generation.
struct TCachedBinding
{
  std::uint64_t Generation = 0;
  TNameBinding* Binding = nullptr;
};

// Where a statement (or a part of one that can fail on its own: a
// condition, a Case, a loop's step) starts, for errors, and where On Error
// Resume Next goes on after it fails.
struct TStatementInfo
{
  std::int32_t Pc;
  std::int32_t Line;
  std::int32_t Column;
  std::int32_t Resume = -1;
};

struct TClass;

struct TProcedure
{
  std::string Name;
  TProcKind Kind = TProcKind::pkSub;
  bool IsPublic = true;
  std::vector<bool> ParamByVal;
  int LocalCount = 0; // parameters first, then the other locals and temporaries
  int StackSize = 0;
  int ResultSlot = -1; // the local holding a Function's or Property Get's value
  std::vector<TInstr> Code;
  std::vector<Platform::Variant> Constants;
  std::vector<std::string> Names;                   // names resolved at run time (as written)
  mutable std::vector<TCachedBinding> NameBindings; // by name, kept by the runtime
  std::vector<TCallSite> CallSites;
  std::vector<TStatementInfo> Statements;
  TClass* Class = nullptr;
  bool OptionExplicit = false;
  // Named locals (folded name, slot, ByRef parameter), for Eval and Execute
  // run inside the procedure.
  struct TLocalName
  {
    std::string Name;
    int Slot;
    bool IsRef;
  };
  std::vector<TLocalName> LocalNames;
};

using TProcedurePtr = std::shared_ptr<TProcedure>;

// A member of a class as scripts reach it by name.
struct TClassMember
{
  std::string Name;
  bool IsPublic = true;
  int Field = -1;       // a variable
  TProcedurePtr Method; // Sub or Function
  TProcedurePtr Get, Let, Set;
};

struct TClass
{
  std::string Name;
  std::vector<std::string> FieldNames;
  std::vector<bool> FieldFixed; // declared with dimensions: ReDim may not change it
  std::vector<TClassMember> Members;
  std::unordered_map<std::string, int> MemberIndex; // folded name -> member
  int DefaultMember = -1;
  TProcedurePtr FieldInit; // dimensions the array fields
  TProcedurePtr Initialize;
  TProcedurePtr Terminate;
};

using TClassPtr = std::shared_ptr<TClass>;

} // namespace Kavlo::VBScript
