#pragma once

#include "Platform/Kavlo.Platform.Exception.h"

namespace Kavlo {

class EVariableException : public Exception
{
public:
  using Exception::Exception;
};

class EVariableDoesNotExist : public EVariableException
{
public:
  using EVariableException::EVariableException;
};

class EVariableRecursionException : public EVariableException
{
public:
  using EVariableException::EVariableException;
};

class EVariableFormatException : public EVariableException
{
public:
  using EVariableException::EVariableException;
};

// A value the variable's type cannot take.
class EVariableTypeException : public EVariableException
{
public:
  using EVariableException::EVariableException;
};

} // namespace Kavlo
