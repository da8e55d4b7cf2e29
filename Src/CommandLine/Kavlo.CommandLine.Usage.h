#pragma once

#include "CommandLine/Kavlo.CommandLine.Options.h"
#include "Platform/Kavlo.Platform.Api.h"

namespace Kavlo::CommandLine {

// The usage text of everything: the visible commands, then the global options.
// printDefaultUsage adds the "Usage : <program> [options]" line when no command
// is registered.
KAVLO_API void PrintAllUsage(const TPrintUsageProc& proc, bool printDefaultUsage);

// The usage text of one command, its options followed by the global ones, and
// its examples.
KAVLO_API void PrintCommandUsage(const ICommandDefinitionPtr& command, const TPrintUsageProc& proc);

} // namespace Kavlo::CommandLine
