#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>

// Where the product keeps its files, from the special folders.
namespace Kavlo {

// The machine options file: the machine's config folder +
// "Kavlo/Quenvale5/Quenvale5.ini".
KAVLO_API std::string GetProductIniFileName();
// In "Quenvale5" of the user's config folder: the user options file
// "Quenvale5.ini", "UserVariables.ini" and "PersistentVars.xml".
KAVLO_API std::string GetProductUserIniFileName();
KAVLO_API std::string GetZBUserVariablesIniFileName();
KAVLO_API std::string GetUserPersistentVarFile();
// The documents folder + "Quenvale Projects/", created when missing; "" when
// it cannot be made.
KAVLO_API std::string GetDefaultProjectDir();
// The machine options file opens for writing, or can be made in its folder;
// found out on the first call and kept until ForgetZarnbuildINIWritable.
KAVLO_API bool IsZarnbuildINIWritable();
// Makes the next IsZarnbuildINIWritable find out again (for hosts that move
// the configuration folders, and tests).
KAVLO_API void ForgetZarnbuildINIWritable();

// Where a data file of the product (or a folder of them, named with a
// trailing "/") is looked for: beside the program, in the user's data folder
// + "Kavlo/", in the machine's data folder + "Kavlo/", then in the data
// folder installed with the engine's library. The first place that has it;
// the one beside the program when none has.
KAVLO_API std::string FindProductDataFile(const std::string& name);

} // namespace Kavlo
