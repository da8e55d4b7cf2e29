#pragma once

#include "Platform/Kavlo.Platform.Exception.h"

// The host runtime's argument exceptions, as the URI parser and the HTTP
// client raise them: the platform's own.
namespace Kavlo::Http {

using Platform::EArgumentException;
using Platform::EArgumentOutOfRangeException;

} // namespace Kavlo::Http
