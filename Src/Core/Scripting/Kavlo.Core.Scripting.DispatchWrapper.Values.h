#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Kavlo::Platform {
class Variant;
}

// How values cross between scripts and the members of declared classes.
namespace Kavlo {

struct TParameterMeta;
struct TPropertyMeta;

// Whether a script argument of the actual variant type may be passed to a
// parameter of the parameter's variant type: equal types, a Variant
// parameter, or both types in one group (texts; integers of any width and
// sign, and Booleans; empty and objects; floating values and dates).
bool ArgumentFits(std::uint16_t actual, std::uint16_t parameter);

// Raises Exception naming the method as scripts name it (scriptName), the
// argument's position (from 1) and the parameter's range when a whole
// number given for a whole-number parameter lies outside the parameter's
// type, which would keep only the number's low bits. The range follows the
// parameter's variant type (a 32-bit one takes -2147483648 to 2147483647).
void CheckWholeNumberArgument(const TParameterMeta& parameter, const std::string& scriptName, std::size_t position,
                              const Platform::Variant& argument);

// The argument as the parameter receives it: a script object the bridge
// made stands for the object it wraps.
Platform::Variant ArgumentFor(const TParameterMeta& parameter, const Platform::Variant& argument);

// The property's value as scripts see it. owner keeps the instance alive
// for script objects of values that live inside it (string lists).
Platform::Variant ReadProperty(const TPropertyMeta& property, IInterface& instance, const IInterfacePtr& owner);

// Writes the value converted to the property's type; false when the
// property cannot be written or takes no such value. A whole number outside
// an integer property's range raises Exception naming the property as
// scripts name it (scriptName) and leaves it as it was.
bool WriteProperty(const TPropertyMeta& property, const std::string& scriptName, IInterface& instance,
                   const Platform::Variant& value);

// A method's result as scripts see it: objects as script objects, a null
// object as Nothing.
Platform::Variant ScriptValueOf(Platform::Variant value);

} // namespace Kavlo
