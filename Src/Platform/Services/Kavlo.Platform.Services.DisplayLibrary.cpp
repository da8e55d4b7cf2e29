/*
 * Fills tables of xcb function pointers at run time. Each accessor keeps one table in a static,
 * while the open functions return a new table for the file named.
 */
#include "Platform/Services/Kavlo.Platform.Services.DisplayLibrary.h"

namespace Kavlo::Platform::DisplayLibrary {

const TFunctions& Functions()
{
  // A static whose initialisation raised is initialised again by the next call.
  static const TFunctions functions = Open(DefaultFileName);
  return functions;
}

TFunctions Open(const std::string& fileName)
{
  // The name list drives both the table's members and this step, so the two stay matched.
  return OpenLibraryTable<TFunctions>("X11 display", fileName, [](const TSharedLibrary& library, TFunctions& table) {
    KAVLO_DISPLAY_FUNCTIONS(KAVLO_LIBRARY_TABLE_FIND)
  });
}

const TResourceFunctions& ResourceFunctions()
{
  // Kept apart from Functions, so a missing extension library does not fail the core table.
  static const TResourceFunctions functions = OpenResource(ResourceFileName);
  return functions;
}

TResourceFunctions OpenResource(const std::string& fileName)
{
  return OpenLibraryTable<TResourceFunctions>("X11 resource extension", fileName,
                                              [](const TSharedLibrary& library, TResourceFunctions& table) {
                                                KAVLO_DISPLAY_RESOURCE_FUNCTIONS(KAVLO_LIBRARY_TABLE_FIND)
                                              });
}

} // namespace Kavlo::Platform::DisplayLibrary
