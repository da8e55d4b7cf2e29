#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.FormatSettings.h"

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace Kavlo::Platform {

// One argument of Format, as the host runtime's open arrays pass them. Texts
// are held by view: an argument list lives only for the call it is built for.
class KAVLO_API TVarRec
{
public:
  enum class TKind { vtInteger, vtInt64, vtUInt64, vtExtended, vtString, vtChar, vtPointer };

  template <std::signed_integral T>
  requires(!std::same_as<T, char>) TVarRec(T value)
    : FKind(sizeof(T) <= 4 ? TKind::vtInteger : TKind::vtInt64), FInt(value)
  {}
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) TVarRec(T value)
    : FKind(sizeof(T) < 4      ? TKind::vtInteger
              : sizeof(T) == 4 ? TKind::vtInt64
                               : TKind::vtUInt64),
      FInt(static_cast<std::int64_t>(value))
  {}
  template <std::floating_point T>
  TVarRec(T value) : FKind(TKind::vtExtended), FFloat(static_cast<double>(value))
  {}
  TVarRec(char value) : FKind(TKind::vtChar), FChar(value) {}
  TVarRec(std::string_view value) : FKind(TKind::vtString), FText(value) {}
  TVarRec(const std::string& value) : FKind(TKind::vtString), FText(value) {}
  TVarRec(const char* value) : FKind(TKind::vtString), FText(value) {}
  TVarRec(const void* value) : FKind(TKind::vtPointer), FInt(reinterpret_cast<std::intptr_t>(value)) {}
  // The runtime's Format takes no Boolean for any conversion.
  TVarRec(bool) = delete;

  // The kind and the value of that kind. Never raise.
  TKind Kind() const { return FKind; }
  std::int64_t Int() const { return FInt; }
  double Float() const { return FFloat; }
  char Char() const { return FChar; }
  std::string_view Text() const { return FText; }

private:
  TKind FKind;
  std::int64_t FInt = 0;
  double FFloat = 0;
  char FChar = 0;
  std::string_view FText;
};

// The host runtime's Format. Each "%[index:][-][width][.precision]type" takes
// the next argument (or the one at index, counting from 0); index, width and
// precision may be "*" to take them from an integer argument; "%%" is "%".
//   d  decimal integer, precision = least digits
//   u  unsigned integer (32-bit arguments wrap as 32-bit)
//   x  upper-case hexadecimal, precision = least digits
//   s  text or character, precision = most characters
//   e  exponent form, precision = significant digits (15)
//   f  fixed form, precision = decimals (2)
//   g  general form, precision = significant digits (15)
//   n  fixed with thousands separators (2)
//   m  currency (the settings' currency decimals)
//   p  pointer in hexadecimal
// Width pads with blanks on the left ("-": on the right) to that many
// characters. A specifier that does not fit its argument raises EConvertError
// "Format '...' invalid or incompatible with argument"; a missing argument
// "No argument for format '...'".
KAVLO_API std::string Format(std::string_view format, std::span<const TVarRec> args,
                             const TFormatSettings& settings = FormatSettings());
KAVLO_API std::string Format(std::string_view format, std::initializer_list<TVarRec> args,
                             const TFormatSettings& settings = FormatSettings());

} // namespace Kavlo::Platform
