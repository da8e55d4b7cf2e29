#include "Platform/Services/Kavlo.Platform.Services.SecretLibrary.h"

#include "Platform/Kavlo.Platform.SharedLibrary.h"

#include <dlfcn.h>

namespace Kavlo::Platform::SecretLibrary {

const TFunctions& Functions()
{
  // A static whose initialisation raised is initialised again by the next call.
  static const TFunctions functions = Open(DefaultFileName);
  return functions;
}

TFunctions Open(const std::string& fileName)
{
  // Local: only the table reaches the library's names.
  TSharedLibrary library("Secret Service", fileName, RTLD_NOW | RTLD_LOCAL);
  TFunctions functions;
#define KAVLO_SECRET_FIND(name) functions.name = reinterpret_cast<decltype(functions.name)>(library.Find(#name));
  KAVLO_SECRET_FUNCTIONS(KAVLO_SECRET_FIND)
#undef KAVLO_SECRET_FIND
  library.Keep();
  return functions;
}

} // namespace Kavlo::Platform::SecretLibrary
