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

// Bytes as upper-case hexadecimal, two digits a byte.
std::string BytesToHex(std::string_view bytes);
// The inverse, digits in either case; raises Kavlo::Exception for an odd
// length or a character that is not a hexadecimal digit.
std::string HexToBytes(std::string_view text);

// Images kept in text form (package icons): the image file's bytes as
// hexadecimal text and back.
class TBitmapUtils
{
public:
  TBitmapUtils() = delete;

  static std::string GetBitmapAsString(std::string_view ABitmap);
  // Raises as HexToBytes; ABitmap is unchanged then.
  static void SetBitmapFromString(std::string_view AString, std::string& ABitmap);
};

} // namespace Kavlo
