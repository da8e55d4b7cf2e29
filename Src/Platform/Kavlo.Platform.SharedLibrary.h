#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <dlfcn.h>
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

// A table of a library's functions, one member per name of a list
// F(name) F(name) ..., each typed as the library's header declares it:
//   struct TFunctions { LIST(KAVLO_LIBRARY_TABLE_MEMBER) };
// filled by OpenLibraryTable with LIST(KAVLO_LIBRARY_TABLE_FIND).
#define KAVLO_LIBRARY_TABLE_MEMBER(name) decltype(&::name) name = nullptr;
#define KAVLO_LIBRARY_TABLE_FIND(name) table.name = reinterpret_cast<decltype(table.name)>(library.Find(#name));

// Opens the library (locally: only the table reaches its names), fills the
// table with fill(library, table) and leaves the library open for the
// process. Raises TSharedLibrary's errors.
template <typename TTable, typename TFill>
TTable OpenLibraryTable(std::string kind, std::string fileName, TFill fill)
{
  TSharedLibrary library(std::move(kind), std::move(fileName), RTLD_NOW | RTLD_LOCAL);
  TTable table;
  fill(library, table);
  library.Keep();
  return table;
}

} // namespace Kavlo::Platform
