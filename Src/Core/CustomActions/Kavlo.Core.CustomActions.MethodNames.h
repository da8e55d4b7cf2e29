#pragma once

#include "Platform/Kavlo.Platform.Dispatch.h"

#include <span>
#include <string>
#include <string_view>

// Late binding by method name for the context objects that custom-action
// code calls: each object lists its method names, and the method at
// position p of the list has the number FirstMethodID + p.
namespace Kavlo {

inline constexpr Platform::DISPID FirstMethodID = 200;

// The number of the name, compared with regard to case; -1 when the list
// lacks it.
Platform::DISPID MethodIDOfName(std::span<const std::string_view> names, std::string_view name);
// A method for a number of the list; unknown for any other.
Platform::TDispMemberKind MethodKindOf(std::span<const std::string_view> names, Platform::DISPID member);

} // namespace Kavlo
