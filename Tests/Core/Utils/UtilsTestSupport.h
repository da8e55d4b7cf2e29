#pragma once

#include <string>

namespace UtilsTest {

// The euro sign: three bytes in UTF-8.
inline const std::string Euro = "\xE2\x82\xAC";

} // namespace UtilsTest
