#pragma once

#include "VBScript/Kavlo.VBScript.Code.h"
#include "VBScript/Kavlo.VBScript.Syntax.h"

// Turns a syntax tree into procedures of the runtime's stack machine,
// resolving every name it can to a local, global or field slot.
namespace Kavlo::VBScript {

class TRuntime;

// Declares the program's globals, procedures and classes in the runtime and
// returns the procedure of its module code.
TProcedurePtr CompileProgram(TRuntime& runtime, TProgram& program);
// A procedure that returns the expression's value.
TProcedurePtr CompileExpression(TRuntime& runtime, TExpr& expr);

} // namespace Kavlo::VBScript
