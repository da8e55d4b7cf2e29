#pragma once

#include "Platform/Kavlo.Platform.Exception.h"

namespace Kavlo {

// A namespace reset met variables whose defaults refer to each other in a
// circle.
class EZBVariableRecursionException : public Exception
{
public:
  using Exception::Exception;
};

} // namespace Kavlo
