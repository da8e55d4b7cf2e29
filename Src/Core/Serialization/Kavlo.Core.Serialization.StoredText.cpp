/*
 * Turns a property into the text a stored document holds and sets it again from such a text. One
 * pair of functions passes the text through encryption when the property has an encryption key;
 * the other leaves out ordinals equal to their default and handles the special float names. Both
 * rest mainly on GetPropAsString and SetPropAsString. The checked setter works out its complaint
 * from the text and the property's metadata, then sets the value and returns the complaint as a
 * sentence.
 */
#include "Core/Serialization/Kavlo.Core.Serialization.StoredText.h"

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cctype>
#include <limits>

namespace Kavlo {

namespace {

// Whether SetPropAsString reads the text as a value of the Boolean or
// enumeration property (otherwise it leaves the property as it was).
bool NamesAValue(const TPropertyMeta& property, const std::string& text)
{
  if (property.Kind == TPropertyKind::pkBoolean) {
    bool value;
    return Platform::TryStrToBool(text, value);
  }
  // The text goes through the alias lookup first, so a name stored under an alias counts as a
  // value too; an index below 0 means the type has no such name.
  return property.EnumType->IndexOf(TSerializationRegistry::GetEnumValueAlias(*property.EnumType, text)) >= 0;
}

// What SetPersistentText makes of a text it cannot read as written, "" when
// it can. An empty text reads as written.
std::string PersistentTextProblem(const TPropertyMeta& property, const std::string& text)
{
  // A property without an ordinal accessor leaves here with no problem, whatever its text; an
  // error in such a text shows only if the setter raises.
  if (text.empty() || !std::holds_alternative<TOrdinalAccessor>(property.Accessor))
    return {};
  const std::string given = "\"" + text + "\"";
  switch (property.Kind) {
  case TPropertyKind::pkBoolean:
    return NamesAValue(property, text) ? std::string()
                                       : "takes True or False, not " + given + "; it was left as it was";
  case TPropertyKind::pkEnumeration: {
    if (NamesAValue(property, text))
      return {};
    std::string names;
    for (const std::string& name : property.EnumType->ValueNames)
      names += (names.empty() ? "" : ", ") + name;
    return "has no value " + given + " (it takes " + names + "); it was left as it was";
  }
  case TPropertyKind::pkInteger:
  case TPropertyKind::pkInt64:
    switch (ReadIntegerText(property, text).Kind) {
    case TIntegerTextKind::Number:
      return {};
    case TIntegerTextKind::NotANumber:
      return "takes a whole number, not " + given + "; it was read as 0";
    case TIntegerTextKind::OutOfRange:
      return "takes " + property.WholeNumberRangeText() + ", not " + given + "; it was left as it was";
    }
    return {};
  default:
    return {};
  }
}

} // namespace

std::string GetStoredPropAsString(IInterface& instance, const TPropertyMeta* property, TCryptoAlgorithm algorithm)
{
  std::string text = GetPropAsString(instance, property);
  if (!property || !property->EncryptionKey)
    return text;
  const std::string key = EncryptionKeyOf(*property);
  // An empty key selects the algorithm's built-in key. SetStoredPropAsString makes the same
  // choice, and the two must stay in step or stored values no longer decrypt.
  return key.empty() ? TCryptoUtils::EncryptString(algorithm, text)
                     : TCryptoUtils::EncryptStringWithKey(algorithm, text, key);
}

void SetStoredPropAsString(IInterface& instance, const TPropertyMeta* property, const std::string& text,
                           TCryptoAlgorithm algorithm)
{
  // A null property takes the plain path as well, so the key lookup below can dereference it.
  if (!property || !property->EncryptionKey) {
    SetPropAsString(instance, property, text);
    return;
  }
  const std::string key = EncryptionKeyOf(*property);
  SetPropAsString(instance, property,
                  key.empty() ? TCryptoUtils::DecryptString(algorithm, text)
                              : TCryptoUtils::DecryptStringWithKey(algorithm, text, key));
}

std::string GetPersistentText(IInterface& instance, const TPropertyMeta& property)
{
  switch (property.Kind) {
  case TPropertyKind::pkString:
  case TPropertyKind::pkFloat:
  case TPropertyKind::pkDateTime:
  case TPropertyKind::pkSet:
    return GetPropAsString(instance, &property);
  case TPropertyKind::pkStringList:
    return std::get<TStringListAccessor>(property.Accessor).Get(instance).Text();
  case TPropertyKind::pkInteger:
  case TPropertyKind::pkInt64:
  case TPropertyKind::pkBoolean:
  case TPropertyKind::pkEnumeration: {
    // An ordinal equal to its default gives an empty text: with a default of 5, the value 5 yields
    // "" and 7 yields its text. With no default declared, 0 is still stored.
    const std::int64_t value = std::get<TOrdinalAccessor>(property.Accessor).Get(instance);
    // Declared without a default, only the least 32-bit value is left out.
    if (value == property.Default.value_or(std::numeric_limits<std::int32_t>::min()))
      return {};
    std::string text = GetPropAsString(instance, &property);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    if (property.Kind == TPropertyKind::pkBoolean)
      for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  case TPropertyKind::pkObject:
  case TPropertyKind::pkVariant:
    break;
  }
  return {};
}

void SetPersistentText(IInterface& instance, const TPropertyMeta& property, const std::string& text)
{
  // The special names must be matched before the general setter gets the text. A float property
  // without a Set function falls through to SetPropAsString even for these names.
  const auto* floatAccessor = std::get_if<TFloatAccessor>(&property.Accessor);
  if (floatAccessor && floatAccessor->Set) {
    constexpr double infinity = std::numeric_limits<double>::infinity();
    if (Platform::SameName(text, "NAN"))
      return floatAccessor->Set(instance, std::numeric_limits<double>::quiet_NaN());
    if (Platform::SameName(text, "INF"))
      return floatAccessor->Set(instance, infinity);
    if (Platform::SameName(text, "-INF"))
      return floatAccessor->Set(instance, -infinity);
  }
  SetPropAsString(instance, &property, text);
}

std::string SetPersistentTextChecked(IInterface& instance, const TPropertyMeta& property, const std::string& text)
{
  // The problem only describes the outcome and does not stop the setter. When the setter raises,
  // the exception takes the place of the returned sentence.
  const std::string problem = PersistentTextProblem(property, text);
  SetPersistentText(instance, property, text);
  return problem.empty() ? problem : "The property \"" + property.Name + "\" " + problem + ".";
}

std::string EncryptionKeyOf(const TPropertyMeta& property)
{
  // A setting function wins over the fixed key and is called each time, so a value reads back only
  // while the setting gives the key it was stored under. Without one, EncryptionKey must be
  // present, since it is dereferenced; the callers here check that first.
  return property.EncryptionKeySetting ? property.EncryptionKeySetting() : *property.EncryptionKey;
}

} // namespace Kavlo
