#pragma once

#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <string>
#include <string_view>

// The package file's texts read back into enumeration values, and the
// export of a package as an encrypted package file.
namespace Kavlo {

// Each compares the text in upper case with the words the file uses, so any
// mix of cases reads; other texts raise "Unknown <enumeration> : <text>".
KAVLO_API TZBUserActionImplType ZBUserActionStringToType(std::string_view text);
KAVLO_API TZBUserActionBaseType ZBUserActionStringToBaseType(std::string_view text);
KAVLO_API TZBUserActionPropertyType ZBUserPropertyStringToType(std::string_view text);
KAVLO_API TZBEventParamType ZBUserEventStringToType(std::string_view text);

// Writes the package, with the password when one is given, encrypted under
// the built-in package pass phrase. The file is replaced whole or not at
// all; a read-only file raises "Cannot overwrite read only file!".
KAVLO_API void ExportActionPackage(const IZBUserActionPackageDefPtr& package, const std::string& password,
                                   const std::string& fileName);

} // namespace Kavlo
