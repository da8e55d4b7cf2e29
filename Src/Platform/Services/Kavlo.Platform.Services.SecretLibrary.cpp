#include "Platform/Services/Kavlo.Platform.Services.SecretLibrary.h"

namespace Kavlo::Platform::SecretLibrary {

const TFunctions& Functions()
{
  // A static whose initialisation raised is initialised again by the next call.
  static const TFunctions functions = Open(DefaultFileName);
  return functions;
}

TFunctions Open(const std::string& fileName)
{
  return OpenLibraryTable<TFunctions>("Secret Service", fileName, [](const TSharedLibrary& library, TFunctions& table) {
    KAVLO_SECRET_FUNCTIONS(KAVLO_LIBRARY_TABLE_FIND)
  });
}

} // namespace Kavlo::Platform::SecretLibrary
