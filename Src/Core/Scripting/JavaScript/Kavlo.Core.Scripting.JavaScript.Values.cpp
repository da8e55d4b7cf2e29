#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Values.h"

#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Proxies.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Kavlo::JavaScript {

using Platform::IDispatchPtr;
using Platform::Variant;

namespace {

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
  if (at + 3 > bytes.size() || byte(at) != 0xED || byte(at + 1) < 0xA0 || (byte(at + 2) & 0xC0) != 0x80)
    return 0;
  return 0xD000 | ((byte(at + 1) & 0x3F) << 6) | (byte(at + 2) & 0x3F);
}

} // namespace

duk_ret_t ThrowError(duk_context* ctx, duk_errcode_t code, const char* message)
{
  duk_error_raw(ctx, code | BlameTheScript, nullptr, 0, "%s", message);
  return 0; // not reached: duk_error_raw unwinds
}

std::string Utf8OfScriptText(const char* text, duk_size_t length)
{
  const std::string_view bytes = text ? std::string_view(text, length) : std::string_view();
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
    if (low < 0xDC00) {
      Platform::AppendUtf8(utf8, Platform::ReplacementCharacter);
      continue;
    }
    at += 3;
    Platform::AppendUtf8(utf8, 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
  }
  return utf8;
}

void PushScriptText(duk_context* ctx, std::string_view utf8)
{
  const auto beyondPlane = [](char c) { return static_cast<unsigned char>(c) >= 0xF0; };
  if (std::none_of(utf8.begin(), utf8.end(), beyondPlane)) {
    duk_push_lstring(ctx, utf8.data(), utf8.size());
    return;
  }
  std::string text;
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
  const char* text = duk_get_lstring(ctx, index, &length);
  return Utf8OfScriptText(text, length);
}

Variant ReadValue(duk_context* ctx, duk_idx_t index)
{
  switch (duk_get_type(ctx, index)) {
  case DUK_TYPE_NULL:
    return Variant::Null();
  case DUK_TYPE_BOOLEAN:
    return Variant(duk_get_boolean(ctx, index) != 0);
  case DUK_TYPE_NUMBER: {
    const double number = duk_get_number(ctx, index);
    if (std::trunc(number) == number && number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max())
      return Variant(static_cast<std::int32_t>(number));
    return Variant(number);
  }
  case DUK_TYPE_STRING:
    return Variant(KeyName(ctx, index));
  case DUK_TYPE_OBJECT:
    if (IDispatchPtr* held = HeldDispatch(ctx, index))
      return Variant(*held);
    if (duk_is_function(ctx, index))
      return {};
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
    duk_push_undefined(ctx);
  }
}

} // namespace Kavlo::JavaScript
