/*
 * Turns property values into text and back by visiting the accessor each property carries, with
 * the property's kind deciding how an ordinal is spelled. Reading is lenient: a getter that throws
 * gives an empty string. Writing a single value first makes sure there is a setter and then
 * converts; text that gives no ordinal keeps the old value, while bad float text raises.
 * GetPropertyList gathers the published properties of a class, and ValueToString gives text for
 * variants that belong to no property.
 */
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Utils/Dates/Kavlo.Core.Utils.Dates.Sets.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.FloatFormat.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace Kavlo {

namespace {

// An enumeration value outside its names is written as a number: with three names, 1 gives the
// second name and 7 gives "7". A set takes its members from the low 32 bits of the value.
std::string OrdinalText(const TPropertyMeta& property, std::int64_t value)
{
  switch (property.Kind) {
  case TPropertyKind::pkBoolean:
    return value != 0 ? "True" : "False";
  case TPropertyKind::pkEnumeration:
    if (value >= 0 && static_cast<std::size_t>(value) < property.EnumType->ValueNames.size())
      return property.EnumType->ValueNames[static_cast<std::size_t>(value)];
    return std::to_string(value);
  case TPropertyKind::pkSet:
    return TSetUtils::SetToStringZB(*property.EnumType, static_cast<std::uint32_t>(value));
  default:
    return std::to_string(value);
  }
}

// The ordinal a text stands for, or nothing when the property stays unchanged.
std::optional<std::int64_t> OrdinalFromText(const TPropertyMeta& property, const std::string& text)
{
  switch (property.Kind) {
  case TPropertyKind::pkBoolean: {
    bool value;
    if (!Platform::TryStrToBool(text, value))
      return std::nullopt;
    return value ? 1 : 0;
  }
  case TPropertyKind::pkEnumeration: {
    // Old value names are replaced first, so IndexOf sees the current name.
    const int index = property.EnumType->IndexOf(TSerializationRegistry::GetEnumValueAlias(*property.EnumType, text));
    if (index < 0)
      return std::nullopt;
    return index;
  }
  case TPropertyKind::pkSet:
    return TSetUtils::StringToSetZB(*property.EnumType, text);
  default: {
    // Text that is no number arrives with Value 0 and is written as 0; a number beyond the range
    // is what leaves the property unchanged.
    const TIntegerText read = ReadIntegerText(property, text);
    if (read.Kind == TIntegerTextKind::OutOfRange)
      return std::nullopt;
    return read.Value;
  }
  }
}

// Spaces, an optional sign and decimal digits: a whole number of any size.
bool IsWholeNumeral(std::string_view text)
{
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos)
    return false;
  text.remove_prefix(start);
  if (text.front() == '-' || text.front() == '+')
    text.remove_prefix(1);
  // A lone sign leaves nothing here and is refused, as are trailing spaces: " -12" passes, "-" and
  // "12 " do not.
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

double FloatFromText(const std::string& text)
{
  if (Platform::SameName(text, "NAN") || Platform::SameName(text, "INF"))
    return 0.0;
  return Platform::StrToFloat(text);
}

template <class A>
void RequireWritable(const A& accessor, const TPropertyMeta& property)
{
  if (!accessor.Set)
    throw Exception("Property " + property.Name + " is read-only");
}

} // namespace

TIntegerText ReadIntegerText(const TPropertyMeta& property, const std::string& text)
{
  std::int64_t value = 0;
  bool number;
  // pkInteger is parsed as 32 bits, other kinds as 64. With a range of 0 to 100, "42" gives
  // Number, "150" parses but is OutOfRange, and "abc" gives NotANumber. "3000000000" does not fit
  // 32 bits, and IsWholeNumeral below keeps it from being taken for plain text and stored as 0.
  if (property.Kind == TPropertyKind::pkInteger) {
    std::int32_t narrow = 0;
    number = Platform::TryStrToInt(text, narrow);
    value = narrow;
  } else {
    number = Platform::TryStrToInt64(text, value);
  }
  if (number && value >= property.MinValue && value <= property.MaxValue)
    return {TIntegerTextKind::Number, value};
  // A number too long for 64 bits is as much beyond the range as one that fits.
  if (number || IsWholeNumeral(text))
    return {TIntegerTextKind::OutOfRange, 0};
  return {};
}

bool IsBoolType(const TPropertyMeta& property)
{
  return property.Kind == TPropertyKind::pkBoolean;
}

std::string GetPropAsString(IInterface& instance, const TPropertyMeta* property)
{
  if (!property)
    return {};
  try {
    return std::visit(
      [&](const auto& accessor) -> std::string {
        using A = std::decay_t<decltype(accessor)>;
        if constexpr (std::is_same_v<A, TOrdinalAccessor>)
          return OrdinalText(*property, accessor.Get(instance));
        else if constexpr (std::is_same_v<A, TFloatAccessor>)
          return Platform::FloatToStr(accessor.Get(instance));
        else if constexpr (std::is_same_v<A, TStringAccessor>)
          return accessor.Get(instance);
        else if constexpr (std::is_same_v<A, TVariantAccessor>)
          return Platform::VarToStr(accessor.Get(instance));
        else
          return {};
      },
      property->Accessor);
  } catch (const std::exception&) {
    return {}; // a property that cannot be read reads as empty
  }
}

void SetPropAsString(IInterface& instance, const TPropertyMeta* property, const std::string& text)
{
  if (!property)
    return;
  std::visit(
    [&](const auto& accessor) {
      using A = std::decay_t<decltype(accessor)>;
      if constexpr (std::is_same_v<A, TOrdinalAccessor>) {
        // Checked before the text is converted, so a read-only property raises even for text that
        // would have changed nothing.
        RequireWritable(accessor, *property);
        if (const std::optional<std::int64_t> value = OrdinalFromText(*property, text))
          accessor.Set(instance, *value);
      } else if constexpr (std::is_same_v<A, TFloatAccessor>) {
        RequireWritable(accessor, *property);
        accessor.Set(instance, FloatFromText(text));
      } else if constexpr (std::is_same_v<A, TStringAccessor>) {
        RequireWritable(accessor, *property);
        accessor.Set(instance, text);
      } else if constexpr (std::is_same_v<A, TVariantAccessor>) {
        RequireWritable(accessor, *property);
        accessor.Set(instance, Platform::Variant(text));
      } else if constexpr (std::is_same_v<A, TStringListAccessor>) {
        // Without a setter the text goes straight into the list that Get returns; with one, a
        // temporary list is filled and handed over, so the setter runs.
        if (!accessor.Set)
          return accessor.Get(instance).SetText(text);
        Platform::TStringList lines;
        lines.SetText(text);
        accessor.Set(instance, lines);
      }
    },
    property->Accessor);
}

std::vector<const TPropertyMeta*> GetPropertyList(const TClassMeta& meta, bool sort)
{
  // Collected from the class up to its root and walked backwards, so ancestors come first and a
  // descendant can replace what they declared.
  std::vector<const TClassMeta*> chain;
  for (const TClassMeta* level = &meta; level; level = level->Parent())
    chain.push_back(level);
  std::vector<const TPropertyMeta*> result;
  for (auto level = chain.rbegin(); level != chain.rend(); ++level)
    for (const TPropertyMeta& property : (*level)->OwnProperties()) {
      if (property.Visibility != TMemberVisibility::mvPublished)
        continue;
      // If a base publishes Left and Top, and a descendant redeclares Left and adds Width, the
      // result is the descendant's Left, then Top, then Width. A redeclaration that is not
      // published is skipped above and leaves the ancestor's entry in place.
      const auto taken = std::find_if(result.begin(), result.end(), [&](const TPropertyMeta* candidate) {
        return Platform::SameName(candidate->Name, property.Name);
      });
      if (taken == result.end())
        result.push_back(&property);
      else
        *taken = &property; // a redeclaration keeps the ancestor's place
    }
  if (sort)
    std::stable_sort(result.begin(), result.end(), [](const TPropertyMeta* a, const TPropertyMeta* b) {
      return Platform::CompareNames(a->Name, b->Name) < 0;
    });
  return result;
}

std::string TValueUtils::ValueToString(const Platform::Variant& value)
{
  using namespace Platform;
  // Arrays are refused first because the mask below strips the array flag, and an array of doubles
  // would then look like a single double.
  if (value.IsArray())
    throw Exception("Unable to convert value to string " + VarTypeAsText(value.VarType()));
  switch (value.VarType() & varTypeMask) {
  case varEmpty:
  case varNull:
  case varDispatch:
  case varUnknown:
  case varError:
    return {};
  case varBoolean:
    return value.AsBoolean() ? "True" : "False";
  // Dates and currency go through a double, so a date becomes its day number rather than date
  // text.
  case varSingle:
  case varDouble:
  case varCurrency:
  case varDate:
    return FloatToStr(value.AsDouble());
  default:
    return VarToStr(value);
  }
}

} // namespace Kavlo
