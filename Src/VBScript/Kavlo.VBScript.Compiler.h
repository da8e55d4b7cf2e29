#pragma once

#include "VBScript/Kavlo.VBScript.Code.h"
#include "VBScript/Kavlo.VBScript.Syntax.h"

#include <string_view>

// Turns a syntax tree into procedures of the runtime's stack machine,
// resolving every name it can to a local, global or field slot.
namespace Kavlo::VBScript {

class TRuntime;

// Reads a text and declares its globals, procedures and classes in the
// runtime; returns the procedure of its module code. With a scope (Execute
// inside a procedure) the scope's locals are found by name at run time.
TProcedurePtr CompileProgram(TRuntime& runtime, std::string_view text, const TProcedure* scope = nullptr);
// A procedure that returns the expression's value (Eval: scope as above).
TProcedurePtr CompileExpression(TRuntime& runtime, TExpr& expr, const TProcedure* scope);

} // namespace Kavlo::VBScript
