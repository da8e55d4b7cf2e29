// The base action's secret masking: which properties and variables hold
// secrets, and how their values are logged, shown and expanded.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.ExpressionEngine.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Core/Variables/Kavlo.Core.Variables.Namespace.h"
#include "Core/Variables/Kavlo.Core.Variables.Utils.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>

namespace Kavlo {

namespace {

// Names that read as a secret; a property whose name contains one is
// never logged in clear.
constexpr const char* SecretNameParts[] = {"password", "secret", "token", "cookie"};

// Measured with Utf8Length and cut with Utf8Copy, not by byte size. A value of 50 is logged whole;
// one of 60 becomes its first 50 characters and "...".
constexpr std::size_t LoggedValueLength = 50;

} // namespace

bool TZBAction::IsSecretProperty(const TPropertyMeta& property)
{
  // A property with an encryption key is secret whatever its name.
  if (property.EncryptionKey)
    return true;
  // The parts are searched for anywhere in the folded name, so "ProxyPassword" is caught by
  // "password". A new part must be written in the case FoldName produces, or it would not match.
  const std::string name = Platform::FoldName(property.Name);
  return std::any_of(std::begin(SecretNameParts), std::end(SecretNameParts),
                     [&](const char* part) { return name.find(part) != std::string::npos; });
}

void TZBAction::LogActionProperties()
{
  // The group is opened before the try and closed after the catch, so a property that fails to
  // read does not leave it open.
  StartMessageGroup("Action Properties", TMessageGroupType::gtActionProperties, TStatusTag::Information);
  try {
    Platform::TStringList hidden;
    GetHiddenProperties(hidden);
    const TClassMeta* meta = ClassMetaOf(*this);
    if (meta)
      for (const TPropertyMeta* property : GetPropertyList(*meta, true)) {
        bool isHidden = false;
        for (int i = 0; i < hidden.Count() && !isHidden; ++i)
          isHidden = Platform::SameName(hidden.Strings(i), property->Name);
        if (isHidden || property->IsReadOnly() || !property->IsStored(*this))
          continue;
        // For a secret the mask is chosen before the property is read, so its value never enters
        // this string.
        std::string value = IsSecretProperty(*property) ? SecretMask : GetPropAsString(*this, property);
        if (Platform::Utf8Length(value) > LoggedValueLength)
          value = Platform::Utf8Copy(value, 1, LoggedValueLength) + "...";
        // Line breaks become blanks one for one, which keeps each property on a single log line
        // without changing the length just cut.
        std::replace(value.begin(), value.end(), '\r', ' ');
        std::replace(value.begin(), value.end(), '\n', ' ');
        SendMessage(property->Name + " = " + value, TStatusTag::Information);
      }
  } catch (const std::exception& e) {
    // The exception has left the loop: properties after the failing one are not logged.
    SendMessage(std::string("Error logging action properties: ") + e.what(), TStatusTag::Error);
  }
  EndMessageGroup(TStatusTag::Information);
}

bool TZBAction::IsPasswordVariable(const std::string& name)
{
  return IsPasswordVariableIn(GetVariableNameSpace(), name);
}

std::string TZBAction::ShownValueFor(const std::string& variableName, const std::string& text)
{
  return IsPasswordVariable(variableName) ? std::string(SecretMask) : text;
}

void TZBAction::SetVariableToSecret(const std::string& name, const Platform::Variant& value)
{
  // A password variable takes the ordinary SetVariable path; the masking below is for variables
  // that are not marked as such.
  if (IsPasswordVariable(name)) {
    SetVariable(name, value);
    return;
  }
  // The warning names the variable but does not carry the value.
  SendMessage("The variable " + name + " is not a password variable: its value may be shown wherever variables are.",
              TStatusTag::Warning);
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  // Only a TVariableNamespace offers the masked setter. With no namespace, or a name that does not
  // resolve, nothing is set, though the warning has been sent.
  if (const auto variables = std::dynamic_pointer_cast<TVariableNamespace>(nameSpace)) {
    variables->SetVariableValueMasked(name, value);
  } else if (const IVariablePtr variable = nameSpace ? nameSpace->ResolveVariable(name) : nullptr) {
    // No change record to mask: the value is set without one.
    variable->SetAsVariant(value);
  }
}

bool TZBAction::ExpansionReadsPassword(const std::string& text)
{
  // A text without references cannot read a variable, so the namespace is not looked up.
  if (!MayHoldReferences(text))
    return false;
  const IVariableNameSpacePtr nameSpace = GetVariableNameSpace();
  TVariableNamespace* const variables = TVariableNamespace::Of(nameSpace.get());
  return variables && variables->TextReadsPassword(text);
}

std::string TZBAction::ExpandValueText(const std::string& text, bool secret)
{
  // Outside the secret case the expander's own exception reaches the caller with its full message.
  if (!secret)
    return ExpandExpression(text, true);
  try {
    return ExpandExpression(text, true);
  } catch (const std::exception&) {
    // The caught exception is dropped, not logged or nested, so its text goes no further than this
    // handler.
    throw Exception("The secret value could not be expanded; the reason is not shown, as it quotes the value.");
  }
}

} // namespace Kavlo
