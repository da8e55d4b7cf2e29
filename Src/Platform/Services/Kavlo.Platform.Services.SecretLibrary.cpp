#include "Platform/Services/Kavlo.Platform.Services.SecretLibrary.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <dlfcn.h>

#include <cerrno>

namespace Kavlo::Platform::SecretLibrary {

namespace {

[[noreturn]] void Unavailable(const std::string& fileName, const std::string& why)
{
  throw EOSError("The Secret Service library " + fileName + " could not be loaded: " + why, ELIBACC);
}

// The address of the name in the library or in the libraries it depends on.
void* Lookup(void* library, const std::string& fileName, const char* name)
{
  void* const address = ::dlsym(library, name);
  if (!address)
    Unavailable(fileName, std::string("it has no ") + name);
  return address;
}

} // namespace

const TFunctions& Functions()
{
  // A static whose initialisation raised is initialised again by the next call.
  static const TFunctions functions = Open(DefaultFileName);
  return functions;
}

TFunctions Open(const std::string& fileName)
{
  // Local: only the table reaches the library's names.
  void* const library = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* const error = ::dlerror();
    Unavailable(fileName, error ? error : "unknown error");
  }
  TFunctions functions;
  try {
#define KAVLO_SECRET_FIND(name)                                                                                        \
  functions.name = reinterpret_cast<decltype(functions.name)>(Lookup(library, fileName, #name));
    KAVLO_SECRET_FUNCTIONS(KAVLO_SECRET_FIND)
#undef KAVLO_SECRET_FIND
  } catch (...) {
    ::dlclose(library);
    throw;
  }
  return functions;
}

} // namespace Kavlo::Platform::SecretLibrary
