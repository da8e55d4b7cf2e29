#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <exception>
#include <string>

namespace Kavlo {

// Base of every exception the engine and its libraries raise. The message is
// the text a user sees.
class KAVLO_API Exception : public std::exception
{
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}

  // The message; never raise.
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
class KAVLO_API EConvertError : public Exception
{
public:
  using Exception::Exception;
};

// An argument a routine cannot work with (the host runtime's argument errors).
class KAVLO_API EArgumentException : public Exception
{
public:
  using Exception::Exception;
};

class KAVLO_API EArgumentOutOfRangeException : public EArgumentException
{
public:
  using EArgumentException::EArgumentException;
};

class KAVLO_API EArgumentNilException : public EArgumentException
{
public:
  using EArgumentException::EArgumentException;
};

// A value lies outside the range allowed for it.
class KAVLO_API ERangeError : public Exception
{
public:
  using Exception::Exception;
};

// A fact of the system the engine was designed around that Linux does not
// have or cannot change.
class KAVLO_API ENotAvailableOnPlatform : public Exception
{
public:
  using Exception::Exception;
};

// An operation that is declared but has no implementation.
class KAVLO_API ENotImplemented : public Exception
{
public:
  using Exception::Exception;
};

// An operating-system call failed; carries its error number.
class KAVLO_API EOSError : public Exception
{
public:
  EOSError(std::string message, int errorCode) : Exception(std::move(message)), FErrorCode(errorCode) {}
  // The error number (errno) of the failed call.
  int ErrorCode() const { return FErrorCode; }

private:
  int FErrorCode;
};

// Raises EOSError for the error number, naming what failed ("the file x").
[[noreturn]] KAVLO_API void RaiseOSError(int errorCode, const std::string& what);
// The same for the calling thread's errno.
[[noreturn]] KAVLO_API void RaiseLastOSError(const std::string& what);

} // namespace Kavlo::Platform
