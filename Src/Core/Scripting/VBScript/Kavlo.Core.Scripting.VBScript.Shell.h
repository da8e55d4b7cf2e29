#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

// WScript.Shell, limited to what build scripts need from it: Environment,
// ExpandEnvironmentStrings, and Run and Exec. A command is split into its
// program and arguments as a POSIX shell quotes words, and started through
// the process layer: no shell runs it, so nothing in it is expanded.
namespace Kavlo {

Platform::IDispatchPtr NewVBScriptShell();

} // namespace Kavlo
