#pragma once

#include "Platform/Kavlo.Platform.Exception.h"

// The host runtime's argument exceptions, as the URI parser and the HTTP
// client raise them.
namespace Kavlo::Http {

class EArgumentException : public Exception
{
public:
  using Exception::Exception;
};

class EArgumentOutOfRangeException : public EArgumentException
{
public:
  using EArgumentException::EArgumentException;
};

} // namespace Kavlo::Http
