/*
 * Builds system-error messages and raises them as EOSError, and finds an exception's class name
 * from its dynamic type.
 */
#include "Platform/Kavlo.Platform.Exception.h"

#include "Platform/Kavlo.Platform.Interface.h"

#include <cerrno>
#include <cstring>
#include <typeinfo>

namespace Kavlo {

std::string Exception::ClassName() const
{
  return Platform::TypeShortName(typeid(*this));
}

} // namespace Kavlo

namespace Kavlo::Platform {

void RaiseOSError(int errorCode, const std::string& what)
{
  std::string message = "System Error.  Code: " + std::to_string(errorCode) + ".\n" + std::strerror(errorCode);
  if (!what.empty())
    message += " (" + what + ")";
  throw EOSError(std::move(message), errorCode);
}

void RaiseLastOSError(const std::string& what)
{
  // errno is passed by value, so building the message cannot change the code that is reported.
  RaiseOSError(errno, what);
}

} // namespace Kavlo::Platform
