#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

// WScript.Shell, limited to what build scripts need from it: Environment,
// ExpandEnvironmentStrings, and Run and Exec. A command is split into its
// program and arguments as a POSIX shell quotes words and started without a
// shell, so nothing in it is expanded: Run through the process layer, Exec
// through RunShellProgram, which keeps the output as the program wrote it.
// A stop of the script ends the program that Exec or Run(..., True) waits
// for.
namespace Kavlo {

Platform::IDispatchPtr NewVBScriptShell();

} // namespace Kavlo
