#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

#include <cstdint>
#include <string>

namespace Kavlo {

using Platform::Variant;

// 0 for Null, else the variant's integer conversion (which raises for what
// cannot convert).
std::int32_t VarToInt(const Variant& value);

class TVariantUtils
{
public:
  TVariantUtils() = delete;

  static bool VarIsEmptyOrNull(const Variant& value);
  // The engine's short type names, on the type without its array and
  // by-reference flags: "Integer", "Double", "String", "Boolean"... and
  // "OleVariant" for the rest.
  static std::string VarTypeName(Platform::TVarType type);
  // Whether the value has a text form: not for interfaces, arrays, error
  // codes, unknown type codes, nor dispatch objects whose default value
  // gives no text.
  static bool VarCanConvertToString(const Variant& value);
};

} // namespace Kavlo
