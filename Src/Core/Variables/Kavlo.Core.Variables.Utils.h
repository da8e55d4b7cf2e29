#pragma once

#include "Core/Kavlo.Core.Types.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <memory>
#include <string>

namespace Kavlo {

class IVariableNameSpace;

// What a message shows in place of a secret value.
inline constexpr const char* SecretMask = "****";

// Whether the name resolves in the namespace (and its parents) to a password
// variable; false for no namespace or an unknown name.
bool IsPasswordVariableIn(const std::shared_ptr<IVariableNameSpace>& nameSpace, const std::string& name);

// The most specific value a default text stands for: a 32-bit integer, a
// double, a Boolean ("True"/"False" in any case) or the text itself. Texts
// in hexadecimal notation ("$FF", "0x1F", "x1") stay text; an empty or
// Null value gives the empty text.
Platform::Variant CreateDefaultValue(const Platform::Variant& value);
// The value a variable of the type takes from its default text: an integer
// variable reads the text itself as a 64-bit integer (a double on the way
// would lose digits and the range above 2^63 - 2^10); every other type takes
// CreateDefaultValue. An empty or Null value gives a number, date or Boolean
// variable its type's zero, which the empty text cannot be converted to.
Platform::Variant CreateDefaultValue(TVariableType type, const Platform::Variant& value);

} // namespace Kavlo
