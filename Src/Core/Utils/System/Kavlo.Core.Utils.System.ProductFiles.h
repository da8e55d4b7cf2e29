#pragma once

#include <string>

// Where the product keeps its files, from the special folders.
namespace Kavlo {

// The machine options file: the machine's config folder +
// "Kavlo/Quenvale5/Quenvale5.ini".
std::string GetProductIniFileName();
// In "Quenvale5" of the user's config folder: the user options file
// "Quenvale5.ini", "UserVariables.ini" and "PersistentVars.xml".
std::string GetProductUserIniFileName();
std::string GetZBUserVariablesIniFileName();
std::string GetUserPersistentVarFile();
// The documents folder + "Quenvale Projects/", created when missing; "" when
// it cannot be made.
std::string GetDefaultProjectDir();
// The machine options file exists and opens for writing; found out on the
// first call and kept.
bool IsZarnbuildINIWritable();

} // namespace Kavlo
