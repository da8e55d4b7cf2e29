#pragma once

#include "VBScript/Kavlo.VBScript.Syntax.h"

#include <functional>
#include <string_view>

// Reads VBScript text into a syntax tree; raises EScriptError with the
// compilation error's number, line and column on the first fault.
namespace Kavlo::VBScript {

// Takes each module statement of a text as soon as it is read.
using TStatementSink = std::function<void(TStmtPtr)>;

// A whole text: module statements, procedures and classes.
TProgram ParseProgram(std::string_view text);
// A whole text whose module statements go to sink, in order, instead of
// into the program.
TProgram ParseProgram(std::string_view text, const TStatementSink& sink);
// One expression, the whole text (conditions, Eval).
TExprPtr ParseExpression(std::string_view text);

} // namespace Kavlo::VBScript
