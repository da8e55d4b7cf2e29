#include "Platform/Services/Kavlo.Platform.Services.DisplayLibrary.h"

#include "Platform/Kavlo.Platform.SharedLibrary.h"

#include <dlfcn.h>

namespace Kavlo::Platform::DisplayLibrary {

const TFunctions& Functions()
{
  // A static whose initialisation raised is initialised again by the next call.
  static const TFunctions functions = Open(DefaultFileName);
  return functions;
}

TFunctions Open(const std::string& fileName)
{
  // Local: only the table reaches the library's names.
  TSharedLibrary library("X11 display", fileName, RTLD_NOW | RTLD_LOCAL);
  TFunctions functions;
#define KAVLO_DISPLAY_FIND(name) functions.name = reinterpret_cast<decltype(functions.name)>(library.Find(#name));
  KAVLO_DISPLAY_FUNCTIONS(KAVLO_DISPLAY_FIND)
#undef KAVLO_DISPLAY_FIND
  library.Keep();
  return functions;
}

} // namespace Kavlo::Platform::DisplayLibrary
