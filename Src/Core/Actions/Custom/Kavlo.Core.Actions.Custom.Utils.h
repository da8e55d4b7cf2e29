#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include <string>
#include <string_view>

// The package file's texts read back into enumeration values, and the
// export of a package as an encrypted package file.
namespace Kavlo {

// Each compares the text in upper case with the words the file uses, so any
// mix of cases reads; other texts raise "Unknown <enumeration> : <text>".
TZBUserActionImplType ZBUserActionStringToType(std::string_view text);
TZBUserActionBaseType ZBUserActionStringToBaseType(std::string_view text);
TZBUserActionPropertyType ZBUserPropertyStringToType(std::string_view text);
TZBEventParamType ZBUserEventStringToType(std::string_view text);

// Writes the package, with the password when one is given, encrypted under
// the built-in package pass phrase. The file is replaced whole or not at
// all; a read-only file raises "Cannot overwrite read only file!".
void ExportActionPackage(const IZBUserActionPackageDefPtr& package, const std::string& password,
                         const std::string& fileName);

} // namespace Kavlo
