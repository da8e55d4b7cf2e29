#pragma once

#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <string>
#include <vector>

// A read-only collection for scripts: Count, Item as default member and
// For Each over a snapshot of its items. Items are found by position (from
// 0) or, when the collection has names, by name.
namespace Kavlo {

Platform::IDispatchPtr NewVBScriptCollection(std::string typeName, std::vector<Platform::Variant> items,
                                             std::vector<std::string> names = {});

} // namespace Kavlo
