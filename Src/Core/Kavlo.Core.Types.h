#pragma once

#include <cstdint>
#include <string>

namespace Kavlo {

enum class TVariableType : std::uint8_t { btVariant, btString, btInteger, btDouble, btDateTime, btBoolean, btPassword };

// "Variant", "String", "Integer", "Double", "DateTime", "Boolean", "Password";
// raises "Invalid Variable Type" for any other value.
std::string VariableTypeName(TVariableType type);

} // namespace Kavlo
