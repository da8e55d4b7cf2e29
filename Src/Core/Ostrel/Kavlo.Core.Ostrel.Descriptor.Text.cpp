/*
 * Gives a text its members: a length and a table of string functions found by name in any case.
 * The table serves both text descriptors and the results of functions, whose members
 * NewTextFunctionResultMember makes. The functions work on the value passed when they are called,
 * not on the text as it was at lookup. A text's own Length, by contrast, is computed at lookup.
 */
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Integer.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <array>
#include <string_view>

namespace Kavlo {

namespace {

using Platform::Variant;
using TParameters = std::vector<std::string>;

std::string AsciiUpper(std::string text)
{
  // Bytes of multi-byte UTF-8 characters lie outside the ASCII letters, so they pass unchanged and
  // the text stays valid.
  for (char& ch : text)
    if (ch >= 'a' && ch <= 'z')
      ch = static_cast<char>(ch - 'a' + 'A');
  return text;
}

std::string AsciiLower(std::string text)
{
  for (char& ch : text)
    if (ch >= 'A' && ch <= 'Z')
      ch = static_cast<char>(ch - 'A' + 'a');
  return text;
}

std::string SubStringOf(const std::string& text, const TParameters& parameters)
{
  // With fewer than two parameters the text comes back whole; parameters after the second are
  // ignored.
  if (parameters.size() < 2 || text.empty())
    return text;
  // For "abcdef", the parameters "2" and "3" give "bcd". A start below 1 or not a number counts as
  // 1, while a count that is not a number becomes 0 and gives an empty text.
  const std::int64_t start = std::max<std::int64_t>(1, Platform::StrToInt64Def(parameters[0], 1));
  const std::int64_t count = Platform::StrToInt64Def(parameters[1], 0);
  if (count <= 0)
    return {};
  return Platform::Utf8Copy(text, static_cast<std::ptrdiff_t>(start), static_cast<std::ptrdiff_t>(count));
}

bool ContainsText(const std::string& text, const TParameters& parameters)
{
  // An empty search text is refused explicitly, because find would report it at position 0 of any
  // text.
  return parameters.size() == 1 && !parameters[0].empty() && text.find(parameters[0]) != std::string::npos;
}

std::string DummyOf(const std::string& text, const TParameters& parameters)
{
  // Appends the first parameter, but an empty text stays empty.
  return text.empty() || parameters.empty() ? text : text + parameters[0];
}

std::int64_t LengthOf(const Variant& value)
{
  return static_cast<std::int64_t>(Platform::Utf8Length(Platform::VarToStr(value)));
}

// A case or trim function: applied to a text value, any other value unchanged.
template <std::string (*Apply)(std::string)>
Variant OnText(const Variant& value, const TParameters&)
{
  // Another type keeps its type: the integer 5 passes through ToUpper as an integer. SubString,
  // dummy and Contains instead convert their value to text first.
  return Platform::VarIsStr(value) ? Variant(Apply(Platform::VarToStr(value))) : value;
}

// Characters up to the space are trimmed.
std::string Trim(std::string text)
{
  return std::string(Platform::Trim(text));
}
std::string TrimLeft(std::string text)
{
  return std::string(Platform::TrimLeft(text));
}
std::string TrimRight(std::string text)
{
  return std::string(Platform::TrimRight(text));
}

struct TTextFunction
{
  const char* Name;
  const char* ReturnType;
  TDescriptorFunction Function;
};

const std::array<TTextFunction, 8>& TextFunctions()
{
  // Built on the first call and kept for the life of the program, so the pointers FindTextFunction
  // returns stay valid. The size must match the number of entries: a larger one would leave an
  // entry with a null Name for the search to compare.
  static const std::array<TTextFunction, 8> functions = {{
    {"ToUpper", "string", OnText<AsciiUpper>},
    {"ToLower", "string", OnText<AsciiLower>},
    {"Trim", "string", OnText<Trim>},
    {"TrimLeft", "string", OnText<TrimLeft>},
    {"TrimRight", "string", OnText<TrimRight>},
    {"SubString", "string",
     [](const Variant& value, const TParameters& parameters) {
       return Variant(SubStringOf(Platform::VarToStr(value), parameters));
     }},
    {"dummy", "string",
     [](const Variant& value, const TParameters& parameters) {
       return Variant(DummyOf(Platform::VarToStr(value), parameters));
     }},
    {"Contains", "boolean",
     [](const Variant& value, const TParameters& parameters) {
       return Variant(ContainsText(Platform::VarToStr(value), parameters));
     }},
  }};
  return functions;
}

// The function of that name, nullptr when there is none; Contains only when
// withContains.
const TTextFunction* FindTextFunction(const std::string& name, bool withContains)
{
  for (const TTextFunction& function : TextFunctions())
    if (Platform::SameName(function.Name, name))
      return withContains || std::string_view(function.Name) != "Contains" ? &function : nullptr;
  return nullptr;
}

IDescriptorPtr NewFunction(const IDescriptorPtr& parent, const TTextFunction& function)
{
  return std::make_shared<TFunctionDescriptor>(parent, function.ReturnType, function.Function);
}

} // namespace

TTextDescriptor::TTextDescriptor(std::string value) : FValue(std::move(value)) {}

IDescriptorPtr TTextDescriptor::Create(std::string value)
{
  return std::make_shared<TTextDescriptor>(std::move(value));
}

bool TTextDescriptor::TryGetValue(const IDescriptorPtr& descriptor, std::string& value)
{
  if (const auto text = std::dynamic_pointer_cast<ITextDescriptor>(descriptor)) {
    value = text->TextValue();
    return true;
  }
  value.clear();
  return false;
}

std::string TTextDescriptor::GetObjectTypeName()
{
  return "string";
}

std::vector<std::string> TTextDescriptor::GetMemberNames()
{
  // This list is separate from the function table. A function added to the table can be called at
  // once but is listed only when named here and, for function results, in
  // TextFunctionResultMemberNames.
  return {"Length", "ToUpper", "ToLower", "Trim", "TrimLeft", "TrimRight", "SubString", "Contains"};
}

bool TTextDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  descriptor.reset();
  // Length is a snapshot: a later SetTextValue does not change a descriptor already handed out.
  // The functions get this descriptor as their parent instead.
  if (Platform::SameName(name, "Length"))
    descriptor = TIntegerDescriptor::Create(static_cast<std::int64_t>(Platform::Utf8Length(FValue)));
  else if (const TTextFunction* function = FindTextFunction(name, true))
    descriptor = NewFunction(Self(), *function);
  return descriptor != nullptr;
}

TDescriptorValue TTextDescriptor::GetValue()
{
  return Variant(FValue);
}

std::string TTextDescriptor::ToString()
{
  return FValue;
}

std::string TTextDescriptor::TextValue()
{
  return FValue;
}

void TTextDescriptor::SetTextValue(const std::string& value)
{
  FValue = value;
}

std::vector<std::string> TextFunctionResultMemberNames()
{
  return {"Length", "ToUpper", "ToLower", "Trim", "TrimLeft", "TrimRight", "SubString"};
}

IDescriptorPtr NewTextFunctionResultMember(const IDescriptorPtr& parent, const std::string& name)
{
  // The length of a result is not known until the function has run, so it is a function itself. It
  // gives a float, whereas the Length of a text descriptor is an integer.
  if (Platform::SameName(name, "Length"))
    return std::make_shared<TFunctionDescriptor>(parent, "float", [](const Variant& value, const TParameters&) {
      return Variant(static_cast<double>(LengthOf(value)));
    });
  if (const TTextFunction* function = FindTextFunction(name, false))
    return NewFunction(parent, *function);
  return nullptr;
}

} // namespace Kavlo
