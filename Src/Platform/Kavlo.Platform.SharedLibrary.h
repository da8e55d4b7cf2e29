#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>

namespace Kavlo::Platform {

// A shared library the engine opens when it first needs it instead of
// linking it. Every failure is an EOSError that names the library by what it
// is for ("The Python runtime library libpython3.11.so could not be loaded:
// it has no PyBool_FromLong"). Closed when destroyed, unless kept open for
// the process. Not shared between threads.
class KAVLO_API TSharedLibrary
{
public:
  // Opens fileName (a name or a path) with dlopen's flags; kind is what the
  // library is for, as its errors say it.
  TSharedLibrary(std::string kind, std::string fileName, int flags);
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // The address of the name in the library or in those it depends on.
  void* Find(const char* name) const;
  // Leaves the library open for the process's life.
  void Keep() { FHandle = nullptr; }
  // Raises the library's EOSError with why it cannot be used, for what the
  // caller finds wrong with it beyond a missing name.
  [[noreturn]] void Unavailable(const std::string& why) const;

private:
  std::string FKind;
  std::string FFileName;
  void* FHandle = nullptr;
};

} // namespace Kavlo::Platform
