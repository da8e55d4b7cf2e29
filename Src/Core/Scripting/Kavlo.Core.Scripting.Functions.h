#pragma once

// Fills the vocabulary every script sees without an object prefix: the
// script members of actions (SendLogMessage, ExpandExpression, SetLogTitle,
// SetVariable, ChildActions, Parent, SendProgress, Sleep, Echo,
// SendIntegerMetric, SendStringMetric, EncryptString, DecryptString), the
// global functions, and the constants of log formats, message boxes, build
// types, file readers and status tags. Raises when no scripting service is
// registered; later calls do nothing.
namespace Kavlo {

void RegisterScriptFunctions();
// For after the script bridge's tables were emptied: the next
// RegisterScriptFunctions registers everything again.
void ResetScriptFunctionsRegistration();

} // namespace Kavlo
