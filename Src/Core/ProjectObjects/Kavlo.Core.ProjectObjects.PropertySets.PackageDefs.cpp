/*
 * Creates named packages through the service container and maps store value types to the types
 * written in project files.
 */
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"

#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo {

IZBUserActionPackageDefPtr TCustomActionPackageDef::NewActionPackageDef(const std::string& name)
{
  IZBUserActionPackageDefPtr package = TCoreIoC::Resolve<IZBUserActionPackageDef>();
  package->SetName(name);
  return package;
}

TCustomPropType ConstToXMLPropType(TPropertyValueType type)
{
  // Booleans share the string result with pvString. Both are listed rather than left to a default
  // label, so a compiler that checks enumeration switches can point out a value added later; until
  // handled, such a value would also be stored as a string.
  switch (type) {
  case TPropertyValueType::pvStrings:
    return TCustomPropType::ptStrings;
  case TPropertyValueType::pvInteger:
    return TCustomPropType::ptInteger;
  case TPropertyValueType::pvDateTime:
    return TCustomPropType::ptDateTime;
  case TPropertyValueType::pvFloat:
    return TCustomPropType::ptDouble;
  case TPropertyValueType::pvString:
  case TPropertyValueType::pvBoolean:
    break;
  }
  return TCustomPropType::ptString;
}

} // namespace Kavlo
