/*
 * Converts booleans, characters and byte strings to text and back, mostly as hexadecimal.
 * BooleanToText and the bitmap helpers only hand on to the general functions. Reading hexadecimal
 * is strict and raises on bad input, while reading a boolean does not fail.
 */
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Conversions.h"

#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Hex.h"
#include "Platform/Kavlo.Platform.Utf8.h"

namespace Kavlo {

std::string BooleanToString(bool value)
{
  return value ? "True" : "False";
}

std::string BooleanToText(bool value)
{
  return BooleanToString(value);
}

bool StringToBoolean(std::string_view text)
{
  // Any other text, such as "1" or " true" with its blank, gives false without an error.
  return Platform::Utf8UpperCase(text) == "TRUE";
}

std::string BooleanToPlusMinus(bool value)
{
  return value ? "+" : "-";
}

std::string CharToHex(char32_t character)
{
  return Platform::IntToHex(static_cast<std::int64_t>(character), 2);
}

std::string HexToChar(std::string_view text)
{
  // A wrong length sets both digits to -1, so it shares the error below and the text is not
  // indexed out of range.
  const int high = text.size() == 2 ? Platform::HexDigitValue(text[0]) : -1;
  const int low = text.size() == 2 ? Platform::HexDigitValue(text[1]) : -1;
  if (high < 0 || low < 0)
    throw Exception("Bad format of HexStr : " + std::string(text));
  std::string character;
  // The code, 0 to 255, is appended as UTF-8: "E9" is 14 * 16 + 9 = 233 and becomes two bytes.
  Platform::AppendUtf8(character, static_cast<char32_t>(high * 16 + low));
  return character;
}

std::string BytesToHex(std::string_view bytes)
{
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 2);
  // Unsigned, because a negative char would index outside the digit table.
  for (const unsigned char byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

std::string HexToBytes(std::string_view text)
{
  if (text.size() % 2 != 0)
    throw Exception("Invalid hexadecimal text: its length " + std::to_string(text.size()) + " is odd");
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = Platform::HexDigitValue(text[i]);
    const int low = Platform::HexDigitValue(text[i + 1]);
    // The position reported counts from 1, and the first bad digit of a pair wins: "0G" names
    // character 2.
    if (high < 0 || low < 0)
      throw Exception("Invalid hexadecimal text: character " + std::to_string(i + (high < 0 ? 1 : 2)) +
                      " is not a hexadecimal digit");
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

std::string TBitmapUtils::GetBitmapAsString(std::string_view ABitmap)
{
  return BytesToHex(ABitmap);
}

void TBitmapUtils::SetBitmapFromString(std::string_view AString, std::string& ABitmap)
{
  ABitmap = HexToBytes(AString);
}

} // namespace Kavlo
