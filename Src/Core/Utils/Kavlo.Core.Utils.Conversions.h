#pragma once

#include <string>
#include <string_view>

namespace Kavlo {

// "True" or "False".
std::string BooleanToString(bool value);
std::string BooleanToText(bool value);
// True exactly when the text upper-cased is "TRUE".
bool StringToBoolean(std::string_view text);
// "+" or "-".
std::string BooleanToPlusMinus(bool value);
// The character's code as upper-case hexadecimal, at least two digits.
std::string CharToHex(char32_t character);
// Exactly two hexadecimal digits to the character of that code; raises
// Kavlo::Exception "Bad format of HexStr : <text>" otherwise.
std::string HexToChar(std::string_view text);

} // namespace Kavlo
