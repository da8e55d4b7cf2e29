/*
 * Opens a library with dlopen on construction and looks names up with dlsym; both raise an
 * EOSError through Unavailable on failure. The destructor closes the handle unless Keep has
 * cleared it.
 */
#include "Platform/Kavlo.Platform.SharedLibrary.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <dlfcn.h>

#include <cerrno>

namespace Kavlo::Platform {

TSharedLibrary::TSharedLibrary(std::string kind, std::string fileName, int flags)
  : FKind(std::move(kind)), FFileName(std::move(fileName)), FHandle(::dlopen(FFileName.c_str(), flags))
{
  if (!FHandle) {
    // dlerror forgets its message once read, so the result is kept for the test.
    const char* const error = ::dlerror();
    Unavailable(error ? error : "unknown error");
  }
}

TSharedLibrary::~TSharedLibrary()
{
  // Null after Keep, which is how the library stays loaded.
  if (FHandle)
    ::dlclose(FHandle);
}

void* TSharedLibrary::Find(const char* name) const
{
  void* const address = ::dlsym(FHandle, name);
  if (!address)
    Unavailable(std::string("it has no ") + name);
  return address;
}

void TSharedLibrary::Unavailable(const std::string& why) const
{
  throw EOSError("The " + FKind + " library " + FFileName + " could not be loaded: " + why, ELIBACC);
}

} // namespace Kavlo::Platform
