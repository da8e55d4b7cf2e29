#pragma once

#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include "duktape.h"

#include <string>
#include <string_view>

// Values crossing between our objects and the JavaScript interpreter:
// variants become JavaScript values and back (dispatch objects as the
// proxies of Kavlo.Core.Scripting.JavaScript.Proxies), and texts convert
// between the host's UTF-8 and the interpreter's UTF-16 form.
namespace Kavlo::JavaScript {

// A value the host cannot take; the script gets it as a TypeError.
class EJavaScriptTypeError : public Exception
{
public:
  using Exception::Exception;
};

// Raises a JavaScript error of the kind, with the message, blaming the
// script's line rather than ours. Never returns.
duk_ret_t ThrowError(duk_context* ctx, duk_errcode_t code, const char* message);

// The UTF-8 of an interpreter text: each surrogate pair becomes its
// character, a surrogate without its partner U+FFFD.
std::string Utf8OfScriptText(const char* text, duk_size_t length);

// Pushes UTF-8 as an interpreter text: a character beyond U+FFFF as its two
// surrogates, so that scripts count and index it as JavaScript does.
void PushScriptText(duk_context* ctx, std::string_view utf8);

// The UTF-8 of the text at the index.
std::string KeyName(duk_context* ctx, duk_idx_t index);

// Keeps what ReadValue knows a Date by in the heap's stash; once, as the
// heap starts (it may raise: call it protected).
void RememberDates(duk_context* ctx);

// The value a JavaScript value stands for in the host: one of our proxies
// its object, a Date its local date-time (an invalid one, or one outside
// the years 1 to 9999, its text), a function empty, any other object its
// text. A symbol, which has no form in the host, raises
// EJavaScriptTypeError "<taker> takes no symbol".
Platform::Variant ReadValue(duk_context* ctx, duk_idx_t index, std::string_view taker);

// Pushes the JavaScript form of a value: arrays become arrays, numbers and
// dates numbers, dispatch objects proxies.
void PushValue(duk_context* ctx, const Platform::Variant& value);

} // namespace Kavlo::JavaScript
