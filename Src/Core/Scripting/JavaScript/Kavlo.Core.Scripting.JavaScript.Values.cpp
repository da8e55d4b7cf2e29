/*
 * Converts values and texts between the host's variants and the Duktape stack. ReadValue and
 * PushValue choose the conversion by type, leaving dispatch objects to the proxies and texts to
 * Utf8OfScriptText and PushScriptText. Failures take two roads: ReadValue throws a C++ exception,
 * so native functions call it inside Guard, while ThrowError unwinds through Duktape and must run
 * after that work is done. RememberDates has to run on a heap before ReadValue can recognise a
 * Date there.
 */
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Values.h"

#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Proxies.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <limits>

namespace Kavlo::JavaScript {

using Platform::IDispatchPtr;
using Platform::Variant;

namespace {

// In the heap stash: the language's Date.prototype.getTime, which answers
// only for a Date (a script cannot fake one).
constexpr const char* TimeValueKey = DUK_HIDDEN_SYMBOL("timevalue");

// Duktape's flag that makes an error raised from C name the script's line,
// not the line of our source that raised it.
constexpr duk_errcode_t BlameTheScript = 1L << 24;

// JavaScript texts are UTF-16: Duktape keeps a character beyond U+FFFF as
// two surrogates of three bytes each, while the host's UTF-8 writes it as
// one four-byte sequence.

// The surrogate whose three bytes start at the offset, else 0.
char32_t SurrogateAt(std::string_view bytes, std::size_t at)
{
  const auto byte = [bytes](std::size_t offset) { return static_cast<unsigned char>(bytes[offset]); };
  // The length test comes first, as it guards the reads after it. ED followed by 80 to 9F is an
  // ordinary character below U+D800, so only A0 and up counts: ED A0 BD gives 0xD83D.
  if (at + 3 > bytes.size() || byte(at) != 0xED || byte(at + 1) < 0xA0 || (byte(at + 2) & 0xC0) != 0x80)
    return 0;
  return 0xD000 | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
}

// The milliseconds since 1970 UTC of the Date at the index (NaN for an
// invalid one); false for any other value.
bool TimeValueOf(duk_context* ctx, duk_idx_t index, double& milliseconds)
{
  // The pushes below would shift a negative index.
  index = duk_normalize_index(ctx, index);
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, TimeValueKey);
  duk_dup(ctx, index);
  // For anything but a Date getTime throws; the protected call leaves the error in place of the
  // result, so two values are popped either way. An invalid Date answers NaN, which is still a
  // number.
  const bool isDate = duk_pcall_method(ctx, 0) == DUK_EXEC_SUCCESS && duk_is_number(ctx, -1);
  milliseconds = isDate ? duk_get_number(ctx, -1) : 0;
  duk_pop_2(ctx);
  return isDate;
}

// The local date-time of the moment, as the Date's own local parts read it;
// false for NaN and outside the years the host's dates hold.
bool LocalDateTimeOf(double milliseconds, Platform::TDateTime& result)
{
  if (!std::isfinite(milliseconds))
    return false;
  // Rounding down keeps the remainder from going negative before 1970: -1 ms gives second -1 and
  // millisecond 999.
  const double seconds = std::floor(milliseconds / 1000);
  const auto moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&moment, &local))
    return false;
  Platform::TDateTime date = 0;
  Platform::TDateTime time = 0;
  const int millisecond = static_cast<int>(milliseconds - seconds * 1000);
  // A leap second reads as 60 and is held at 59.
  if (!Platform::TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date) ||
      !Platform::TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), millisecond, time))
    return false;
  result = Platform::ComposeDateTime(date, time);
  return true;
}

} // namespace

void RememberDates(duk_context* ctx)
{
  duk_push_heap_stash(ctx);
  duk_get_global_string(ctx, "Date");
  duk_get_prop_string(ctx, -1, "prototype");
  duk_get_prop_string(ctx, -1, "getTime");
  // The stash is at -4, below Date, its prototype and getTime. A script that later replaces
  // Date.prototype.getTime does not change the function kept here.
  duk_put_prop_string(ctx, -4, TimeValueKey);
  duk_pop_3(ctx);
}

duk_ret_t ThrowError(duk_context* ctx, duk_errcode_t code, const char* message)
{
  // The message goes through "%s" so that a percent sign in it is not read as a format.
  duk_error_raw(ctx, code | BlameTheScript, nullptr, 0, "%s", message);
  return 0; // not reached: duk_error_raw unwinds
}

std::string Utf8OfScriptText(const char* text, duk_size_t length)
{
  const std::string_view bytes = text ? std::string_view(text, length) : std::string_view();
  // Each surrogate starts with ED, so a text without that byte is copied as it is.
  if (bytes.find('\xED') == std::string_view::npos)
    return std::string(bytes);
  std::string utf8;
  utf8.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const char32_t high = SurrogateAt(bytes, at);
    if (high == 0) {
      utf8 += bytes[at++];
      continue;
    }
    at += 3;
    const char32_t low = high < 0xDC00 ? SurrogateAt(bytes, at) : 0;
    // Catches a low surrogate that came first, and a high one followed by anything but a low one.
    // Only the first unit has been passed, so what follows is looked at afresh.
    if (low < 0xDC00) {
      Platform::AppendUtf8(utf8, Platform::ReplacementCharacter);
      continue;
    }
    at += 3;
    // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = U+1F600.
    Platform::AppendUtf8(utf8, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
  }
  return utf8;
}

void PushScriptText(duk_context* ctx, std::string_view utf8)
{
  // Only four-byte sequences, which start at F0 or above, need splitting.
  const auto beyondPlane = [](char c) { return static_cast<unsigned char>(c) >= 0xF0; };
  if (std::none_of(utf8.begin(), utf8.end(), beyondPlane)) {
    duk_push_lstring(ctx, utf8.data(), utf8.size());
    return;
  }
  std::string text;
  // Four bytes become at most six, hence the extra half.
  text.reserve(utf8.size() + utf8.size() / 2);
  const auto appendUnit = [&text](char32_t unit) {
    text += static_cast<char>(0xE0 | (unit >> 12));
    text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (unit & 0x3F));
  };
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t start = at;
    const char32_t character = Platform::DecodeUtf8(utf8, at);
    if (character <= 0xFFFF) {
      text.append(utf8.substr(start, at - start));
      continue;
    }
    appendUnit(0xD800 + ((character - 0x10000) >> 10));
    appendUnit(0xDC00 + ((character - 0x10000) & 0x3FF));
  }
  duk_push_lstring(ctx, text.data(), text.size());
}

std::string KeyName(duk_context* ctx, duk_idx_t index)
{
  duk_size_t length = 0;
  // Nothing is converted here: a value that is no string gives an empty name, so the proxy traps
  // turn number keys into strings beforehand.
  const char* text = duk_get_lstring(ctx, index, &length);
  return Utf8OfScriptText(text, length);
}

Variant ReadValue(duk_context* ctx, duk_idx_t index, std::string_view taker)
{
  // Must precede the switch, because Duktape reports a symbol as a string.
  if (duk_is_symbol(ctx, index))
    throw EJavaScriptTypeError(std::string(taker) + " takes no symbol");
  switch (duk_get_type(ctx, index)) {
  case DUK_TYPE_NULL:
    return Variant::Null();
  case DUK_TYPE_BOOLEAN:
    return Variant(duk_get_boolean(ctx, index) != 0);
  case DUK_TYPE_NUMBER: {
    const double number = duk_get_number(ctx, index);
    // 3.0 becomes the integer 3, while 2147483648 and 0.5 stay doubles; NaN fails the first
    // comparison and the infinities fail the range.
    if (std::trunc(number) == number && number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max())
      return Variant(static_cast<std::int32_t>(number));
    return Variant(number);
  }
  case DUK_TYPE_STRING:
    return Variant(KeyName(ctx, index));
  case DUK_TYPE_OBJECT:
    // Asked before the function test, since the proxy of an object with a callable default member
    // is itself a function.
    if (IDispatchPtr* held = HeldDispatch(ctx, index))
      return Variant(*held);
    if (duk_is_function(ctx, index))
      return {};
    if (double milliseconds = 0; TimeValueOf(ctx, index, milliseconds)) {
      Platform::TDateTime date = 0;
      if (LocalDateTimeOf(milliseconds, date))
        return Variant::FromDate(date);
    }
    // The conversion to text replaces the value in its slot, so it works on a copy. The safe form
    // also turns an error thrown by a script's toString into text instead of unwinding past the
    // C++ objects alive here.
    duk_dup(ctx, index);
    {
      duk_size_t length = 0;
      const char* text = duk_safe_to_lstring(ctx, -1, &length);
      Variant value{Utf8OfScriptText(text, length)};
      duk_pop(ctx);
      return value;
    }
  default:
    return {};
  }
}

void PushValue(duk_context* ctx, const Variant& value)
{
  if (value.IsArray()) {
    const duk_idx_t array = duk_push_array(ctx);
    duk_uarridx_t index = 0;
    // Host bounds may start anywhere; the script's array starts at 0, so bounds 1 to 3 become 0 to
    // 2.
    for (int i = value.ArrayLowBound(); i <= value.ArrayHighBound(); ++i) {
      PushValue(ctx, value.ArrayItem(i));
      duk_put_prop_index(ctx, array, index++);
    }
    return;
  }
  switch (value.VarType() & Platform::varTypeMask) {
  case Platform::varNull:
    duk_push_null(ctx);
    break;
  case Platform::varBoolean:
    duk_push_boolean(ctx, value.AsBoolean());
    break;
  case Platform::varSmallint:
  case Platform::varInteger:
  case Platform::varSingle:
  case Platform::varDouble:
  case Platform::varCurrency:
  case Platform::varDate:
  case Platform::varShortInt:
  case Platform::varByte:
  case Platform::varWord:
  case Platform::varLongWord:
  case Platform::varInt64:
  case Platform::varUInt64:
    // A double holds whole numbers exactly only up to 2^53, so larger 64-bit values are rounded. A
    // Date passed to the host and read back arrives as a number.
    duk_push_number(ctx, value.AsDouble());
    break;
  case Platform::varOleStr:
  case Platform::varString:
  case Platform::varUString:
    if (const std::string* text = value.TextData())
      PushScriptText(ctx, *text);
    else
      duk_push_string(ctx, "");
    break;
  case Platform::varDispatch:
  case Platform::varUnknown:
    PushObject(ctx, value.AsDispatch());
    break;
  default:
    // An empty variant ends here, so undefined survives a round trip.
    duk_push_undefined(ctx);
  }
}

} // namespace Kavlo::JavaScript
