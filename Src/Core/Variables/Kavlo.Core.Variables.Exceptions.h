#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"

namespace Kavlo {

// The errors of variables and namespaces: a host catches them by type.
class KAVLO_API EVariableException : public Exception
{
public:
  using Exception::Exception;
};

class KAVLO_API EVariableDoesNotExist : public EVariableException
{
public:
  using EVariableException::EVariableException;
};

class KAVLO_API EVariableRecursionException : public EVariableException
{
public:
  using EVariableException::EVariableException;
};

class KAVLO_API EVariableFormatException : public EVariableException
{
public:
  using EVariableException::EVariableException;
};

// A value the variable's type cannot take.
class KAVLO_API EVariableTypeException : public EVariableException
{
public:
  using EVariableException::EVariableException;
};

} // namespace Kavlo
