#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Kavlo {

// Standard Base64 (A-Z, a-z, 0-9, "+", "/"), "=" padding, no line breaks.
std::string Base64Encode(std::span<const std::uint8_t> bytes);
// Raises Kavlo::Exception naming the offending character or length.
std::vector<std::uint8_t> Base64Decode(std::string_view text);

} // namespace Kavlo
