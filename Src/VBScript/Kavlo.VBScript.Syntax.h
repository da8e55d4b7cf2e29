#pragma once

#include "Platform/Kavlo.Platform.Variant.h"
#include "VBScript/Kavlo.VBScript.Operators.h"

#include <memory>
#include <string>
#include <vector>

// The syntax tree the parser builds and the compiler reads.
namespace Kavlo::VBScript {

struct TExpr;
struct TStmt;
using TExprPtr = std::unique_ptr<TExpr>;
using TStmtPtr = std::unique_ptr<TStmt>;
using TStmtList = std::vector<TStmtPtr>;

enum class TExprKind : std::uint8_t {
  ekLiteral, // Value
  ekName,    // Name
  ekMe,
  ekNothing,
  ekMember, // Object.Name; no Object inside With: ".Name"
  ekCall,   // Object(Args): a call or an index
  ekUnary,  // Op on Left: boSubtract for "-", boEqv for "Not"
  ekBinary, // Left Op Right
  ekNew,    // New Name
};

// Destroyed without recursion: a sum of a million terms is a million deep.
struct TExpr
{
  TExpr() = default;
  TExpr(const TExpr&) = delete;
  TExpr& operator=(const TExpr&) = delete;
  ~TExpr();

  TExprKind Kind;
  TBinaryOperator Op = TBinaryOperator::boAdd;
  int Line = 0;
  int Column = 0;
  Platform::Variant Value;
  std::string Name;
  TExprPtr Left; // operand, callee or member owner
  TExprPtr Right;
  std::vector<TExprPtr> Args; // an omitted argument is null
  bool Parenthesized = false;
};

enum class TStmtKind : std::uint8_t {
  skAssign,  // Target = Value
  skSet,     // Set Target = Value
  skCall,    // Target: a call statement
  skIf,      // Branches, Else
  skSelect,  // Value, Cases
  skFor,     // Name = Value To Limit Step Step: Body
  skForEach, // For Each Name In Value: Body
  skDo,      // Do [While|Until Value] Body Loop / Do Body Loop [While|Until Value]
  skExit,    // Exit What
  skDim,     // Dims
  skReDim,   // Dims (Preserve)
  skConst,   // Consts
  skErase,   // Target
  skWith,    // With Value: Body
  skOnError, // On Error Resume Next (Preserve) / On Error GoTo 0
  skStop,    // Stop
};

enum class TExitKind : std::uint8_t { xkDo, xkFor, xkSub, xkFunction, xkProperty };

struct TIfBranch
{
  TExprPtr Condition;
  TStmtList Body;
};

struct TCase
{
  std::vector<TExprPtr> Values; // empty: Case Else
  TStmtList Body;
};

struct TDimItem
{
  std::string Name;
  TExprPtr Target;              // ReDim: the variable
  std::vector<TExprPtr> Bounds; // upper bounds
  bool IsArray = false;         // "Dim a()" or "Dim a(3)"
  int Line = 0;
  int Column = 0;
};

struct TConstItem
{
  std::string Name;
  TExprPtr Value;
};

// Destroyed without recursion, however deep its blocks nest.
struct TStmt
{
  TStmt() = default;
  TStmt(const TStmt&) = delete;
  TStmt& operator=(const TStmt&) = delete;
  ~TStmt();

  TStmtKind Kind;
  int Line = 0;
  int Column = 0;
  TExprPtr Target;
  TExprPtr Value;
  TExprPtr Limit;
  TExprPtr Step;
  std::string Name;
  TStmtList Body;
  TStmtList Else;
  std::vector<TIfBranch> Branches;
  std::vector<TCase> Cases;
  std::vector<TDimItem> Dims;
  std::vector<TConstItem> Consts;
  TExitKind Exit = TExitKind::xkDo;
  bool Preserve = false;  // ReDim Preserve; On Error Resume Next
  bool TestFirst = false; // Do: the condition comes before the body
  bool Until = false;     // Do: Until rather than While
  bool IsPublic = false;  // module-level Public/Private/Dim
};

enum class TProcKind : std::uint8_t { pkSub, pkFunction, pkPropertyGet, pkPropertyLet, pkPropertySet };

struct TParam
{
  std::string Name;
  bool ByVal = false;
};

struct TProcDecl
{
  TProcKind Kind = TProcKind::pkSub;
  std::string Name;
  std::vector<TParam> Params;
  TStmtList Body;
  bool IsPublic = true;
  bool IsDefault = false;
  int Line = 0;
  int Column = 0;
};

struct TFieldDecl
{
  std::string Name;
  std::vector<TExprPtr> Bounds;
  bool IsArray = false;
  bool IsPublic = true;
};

struct TClassDecl
{
  std::string Name;
  std::vector<TFieldDecl> Fields;
  std::vector<TProcDecl> Procs;
  int Line = 0;
  int Column = 0;
};

// One compiled text: its module statements, procedures and classes.
struct TProgram
{
  bool OptionExplicit = false;
  TStmtList Statements;
  std::vector<TProcDecl> Procs;
  std::vector<TClassDecl> Classes;
};

} // namespace Kavlo::VBScript
