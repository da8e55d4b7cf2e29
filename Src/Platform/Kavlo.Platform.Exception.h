#pragma once

#include <exception>
#include <string>

namespace Kavlo {

// Base of every exception the engine and its libraries raise. The message is
// the text a user sees.
class Exception : public std::exception
{
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}

  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const noexcept { return FMessage; }

  // The short name of the exception's dynamic class, such as "EIoCException".
  std::string ClassName() const;

private:
  std::string FMessage;
};

} // namespace Kavlo

namespace Kavlo::Platform {

// A text could not be converted to the value asked for (the host runtime's
// conversion error).
class EConvertError : public Exception
{
public:
  using Exception::Exception;
};

// An argument a routine cannot work with (the host runtime's argument errors).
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

class EArgumentNilException : public EArgumentException
{
public:
  using EArgumentException::EArgumentException;
};

} // namespace Kavlo::Platform
