#pragma once

#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"

#include <string>

// Properties as the project formats store them: which text a property
// stores, encrypted where it is marked so, and how a stored text is set.
namespace Kavlo {

// The text a project writer stores and a reader reads back: as above, but a
// property marked encrypted goes through the file's algorithm, under its own
// key when it names one, else under the algorithm's built-in key.
std::string GetStoredPropAsString(IInterface& instance, const TPropertyMeta* property, TCryptoAlgorithm algorithm);
// The key an encrypted property is stored under (its setting's current
// value when it has one); "" for the algorithm's built-in key.
std::string EncryptionKeyOf(const TPropertyMeta& property);
void SetStoredPropAsString(IInterface& instance, const TPropertyMeta* property, const std::string& text,
                           TCryptoAlgorithm algorithm);

// The text the project formats store for a property, before encryption:
// empty when nothing is stored (an empty text or list, an ordinal at its
// declared default, an object or a variant); Booleans in lower case, string
// lists as their text, floats, date-times and sets always.
std::string GetPersistentText(IInterface& instance, const TPropertyMeta& property);
// Sets a property from its stored text: SetPropAsString, except that "NAN",
// "INF" and "-INF" give a float NaN and the infinities.
void SetPersistentText(IInterface& instance, const TPropertyMeta& property, const std::string& text);
// SetPersistentText, saying what it made of a text it could not read as
// written ("" when it read it as written): a Boolean or an enumeration left
// as it was for a name the type does not have, a whole number read as 0 for
// a text that is none ("The property \"Delay\" takes a whole number, not
// \"soon\"; it was read as 0."). A set or a float that cannot be read
// raises as in SetPersistentText.
std::string SetPersistentTextChecked(IInterface& instance, const TPropertyMeta& property, const std::string& text);

} // namespace Kavlo
