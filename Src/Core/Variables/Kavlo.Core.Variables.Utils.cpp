/*
 * Turns default texts into typed variants and tells whether a name stands for a password variable.
 * The typed CreateDefaultValue handles empty values and integers itself and leaves the rest to the
 * untyped one.
 */
#include "Core/Variables/Kavlo.Core.Variables.Utils.h"

#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <cstdint>

namespace Kavlo {

using Platform::Variant;

Variant CreateDefaultValue(const Variant& value)
{
  if (value.IsEmpty() || value.IsNull())
    return Variant(std::string());
  const std::string text = Platform::VarToStr(value);
  const std::string lower = Platform::FoldName(text);
  if (lower.starts_with("0x") || lower.starts_with('x') || lower.starts_with('$'))
    return value;
  // Integers are tried before doubles, which would accept them as well. "5000000000" exceeds 32
  // bits, fails here and becomes a double; "1.0" is kept out by its point and becomes a double
  // too.
  if (std::int32_t number = 0; lower.find('.') == std::string::npos && Platform::TryStrToInt(text, number))
    return Variant(number);
  if (double number = 0; Platform::TryStrToFloat(text, number))
    return Variant(number);
  if (lower == "true" || lower == "false")
    return Variant(lower == "true");
  if (text.empty())
    return Variant(std::string());
  return value;
}

Variant CreateDefaultValue(TVariableType type, const Variant& value)
{
  if (value.IsEmpty() || value.IsNull() || Platform::VarToStr(value).empty())
    switch (type) {
    case TVariableType::btInteger:
      return Variant(std::int64_t{0});
    case TVariableType::btDouble:
      return Variant(0.0);
    case TVariableType::btBoolean:
      return Variant(false);
    case TVariableType::btDateTime:
      return Variant::FromDate(0);
    // The remaining types have no zero of their own and go on to receive the empty text.
    default:
      break;
    }
  // Returned as text; the conversion to a number happens when the value is stored in the variable.
  if (type == TVariableType::btInteger)
    return Variant(Platform::VarToStr(value));
  return CreateDefaultValue(value);
}

bool IsPasswordVariableIn(const std::shared_ptr<IVariableNameSpace>& nameSpace, const std::string& name)
{
  IVariablePtr variable;
  return nameSpace && !name.empty() && nameSpace->TryResolveVariable(name, variable) && variable &&
    variable->GetIsPassword();
}

} // namespace Kavlo
