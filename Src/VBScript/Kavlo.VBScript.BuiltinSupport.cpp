/*
 * Reads the arguments of built-in functions and carries script text to and from UTF-16, raising a
 * runtime error for a value that does not fit. NumberArg first has ValueArg replace an object by
 * its default value, then treats Null, text and other kinds apart. TextCompareArg asks HasArg
 * before it reads a mode through IntArg, so an omitted mode means binary. No state is kept between
 * calls.
 */
#include "VBScript/Kavlo.VBScript.BuiltinSupport.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

namespace Kavlo::VBScript {

using namespace Platform;

std::u16string ToText16(const Variant& value)
{
  if (const std::string* text = value.TextData())
    return Utf8ToUtf16(*text);
  return Utf8ToUtf16(ToText(value));
}

Variant FromText16(std::u16string_view text)
{
  return Variant(Utf16ToUtf8(text));
}

bool HasArg(TBuiltinArgs args, std::size_t index)
{
  return index < args.size() && !args[index].IsEmpty();
}

double NumberArg(const Variant& argument)
{
  const Variant value = ValueArg(argument);
  if (value.IsNull())
    RaiseRuntimeError(reInvalidUseOfNull);
  if (const std::string* text = value.TextData()) {
    double number;
    if (!TryTextToNumber(*text, number))
      RaiseRuntimeError(reTypeMismatch);
    return number;
  }
  return ToDouble(value);
}

std::int32_t IntArg(const Variant& value)
{
  return ToLong(value);
}

bool TextCompareArg(TBuiltinArgs args, std::size_t index)
{
  if (!HasArg(args, index))
    return false;
  const std::int32_t mode = IntArg(args[index]);
  if (mode != 0 && mode != 1)
    RaiseRuntimeError(reInvalidCall);
  return mode == 1;
}

Variant ValueArg(const Variant& value)
{
  return IsObject(value) ? DefaultValueOf(value) : value;
}

std::u16string FoldCase16(std::u16string_view text)
{
  std::u16string folded(text);
  for (char16_t& c : folded) {
    if (c < 0x80) {
      if (c >= u'A' && c <= u'Z')
        c = static_cast<char16_t>(c + 32);
      continue;
    }
    // Only a lower case of exactly one code unit is taken, so the folded text keeps the input's
    // length and a position in one is valid in the other.
    const std::u16string lower = Utf8ToUtf16(Utf8LowerCase(Utf16ToUtf8(std::u16string_view(&c, 1))));
    if (lower.size() == 1)
      c = lower[0];
  }
  return folded;
}

} // namespace Kavlo::VBScript
