#pragma once

#include "VBScript/Kavlo.VBScript.Syntax.h"

#include <string_view>

// Reads VBScript text into a syntax tree; raises EScriptError with the
// compilation error's number, line and column on the first fault.
namespace Kavlo::VBScript {

// A whole text: module statements, procedures and classes.
TProgram ParseProgram(std::string_view text);
// One expression, the whole text (conditions, Eval).
TExprPtr ParseExpression(std::string_view text);

} // namespace Kavlo::VBScript
