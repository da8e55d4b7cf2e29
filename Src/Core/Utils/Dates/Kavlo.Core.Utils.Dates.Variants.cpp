/*
 * Reads a Variant as an integer with Null as 0, and tells from its type code what it is called and
 * whether it has a text form.
 */
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Variants.h"

namespace Kavlo {

using namespace Platform;

std::int32_t VarToInt(const Variant& value)
{
  return value.IsNull() ? 0 : value.AsInteger();
}

bool TVariantUtils::VarIsEmptyOrNull(const Variant& value)
{
  return value.IsEmpty() || value.IsNull();
}

std::string TVariantUtils::VarTypeName(TVarType type)
{
  static constexpr const char* Names[] = {"Integer", "Integer", "Integer", "Integer", "Single",  "Double",   "Currency",
                                          "Date",    "String",  "Object",  "Error",   "Boolean", "Variant",  "Variant",
                                          "Double",  "Integer", "Integer", "Byte",    "Word",    "Cardinal", "Int64"};
  const TVarType base = type & varTypeMask;
  // The table is indexed by the type codes 0 to 20; the string codes lie beyond it and need their
  // own test.
  if (base < std::size(Names))
    return Names[base];
  if (base == varString || base == varUString)
    return "String";
  return "OleVariant";
}

bool TVariantUtils::VarCanConvertToString(const Variant& value)
{
  const TVarType type = value.VarType();
  if (value.IsArray() || type == varUnknown || type == varError)
    return false;
  // The type code cannot tell whether an object has a text, so the conversion is tried and its
  // result dropped.
  if (type == varDispatch) {
    try {
      (void)value.AsString();
      return true;
    } catch (const Kavlo::Exception&) {
      return false;
    }
  }
  return type <= varUInt64 || type == varString || type == varUString;
}

} // namespace Kavlo
