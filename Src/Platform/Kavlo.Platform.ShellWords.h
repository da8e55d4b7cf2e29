#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>
#include <string_view>
#include <vector>

// Command-line texts split into program arguments the way a POSIX shell
// quotes, without anything else a shell does (no expansion of variables,
// globs or "~", no operators).
namespace Kavlo::Platform {

// Blanks, tabs and line breaks separate words. Inside single quotes every
// character stands for itself; inside double quotes a backslash escapes only
// "$", "`", "\"", "\\" and a line break; elsewhere a backslash escapes any
// character, and a backslash before a line break joins the lines. Quotes
// that meet ('' or "") make an empty word. Raises EArgumentException naming
// the text for a quote that is never closed.
KAVLO_API std::vector<std::string> SplitShellWords(std::string_view text);

} // namespace Kavlo::Platform
