#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>

namespace Kavlo {

// The name of a process return code of the command-line host, such as
// "BUILDFAILED" for 1; "Unknown Error Code" for a code without a name.
KAVLO_API std::string ReturnCodeToText(int code);

} // namespace Kavlo
