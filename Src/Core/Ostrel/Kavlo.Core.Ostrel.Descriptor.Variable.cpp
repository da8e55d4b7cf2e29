#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Variable.h"

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Boolean.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.DateTime.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Numeric.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Text.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"

#include <cstdint>
#include <utility>

namespace Kavlo {

namespace {

constexpr const char* DescriptorPasswordMask = "****";

IDescriptorPtr ReadValue(IVariable& variable, bool maskPasswords, const IVariableAntiRecursionPtr& antiRecursion)
{
  // Tried first, so a variable it accepts skips the general reading below and the anti-recursion
  // object is not used.
  if (std::string text; ReadPlainText(variable, text, nullptr))
    return TTextDescriptor::Create(std::move(text));
  switch (variable.GetVariableType()) {
  // The value becomes a text whatever it holds, so a variant offers the members of a text. One
  // that cannot be converted reads as empty.
  case TVariableType::btVariant:
    return TTextDescriptor::Create(variable.CanConvertToString() ? variable.GetAsString(antiRecursion, true)
                                                                 : std::string());
  case TVariableType::btString:
    return TTextDescriptor::Create(variable.GetAsString(antiRecursion, true));
  case TVariableType::btInteger:
    // AsInt64 selects the integer overload of Create, which keeps large values exact; going
    // through a double would not.
    return TNumericDescriptor::Create(variable.GetAsVariant(antiRecursion, true).AsInt64());
  case TVariableType::btDouble:
    return TNumericDescriptor::Create(variable.GetAsVariant(antiRecursion, true).AsDouble());
  case TVariableType::btDateTime:
    return TDateTimeDescriptor::Create(variable.GetAsVariant(antiRecursion, true).AsDate());
  case TVariableType::btBoolean:
    return TBooleanDescriptor::Create(variable.GetAsVariant(antiRecursion, true).AsBoolean());
  case TVariableType::btPassword:
    // While masking, the variable is not read for its password at all, as only the chosen branch
    // is evaluated.
    return TTextDescriptor::Create(maskPasswords ? std::string(DescriptorPasswordMask)
                                                 : variable.GetAsString(antiRecursion, true));
  }
  return TTextDescriptor::Create({});
}

// A descriptor of the kind the variable's value reads as, without reading
// it: a kind's members are named alike whatever its value.
IDescriptorPtr ValueKindOf(IVariable& variable)
{
  switch (variable.GetVariableType()) {
  case TVariableType::btInteger:
    // The explicit type is needed: a plain 0 would be ambiguous between the double and the 64-bit
    // overload.
    return TNumericDescriptor::Create(std::int64_t{0});
  case TVariableType::btDouble:
    return TNumericDescriptor::Create(0.0);
  case TVariableType::btDateTime:
    return TDateTimeDescriptor::Create(Platform::TDateTime{});
  case TVariableType::btBoolean:
    return TBooleanDescriptor::Create(false);
  case TVariableType::btVariant:
  case TVariableType::btString:
  case TVariableType::btPassword:
    break;
  }
  return TTextDescriptor::Create({});
}

} // namespace

bool ReadsWithoutEffect(IVariable& variable)
{
  // These rule a variable out whatever its type. After them a format string matters only for
  // btString, so an integer variable with one still gives true.
  if (variable.GetIsProxy() || variable.GetIsMacro() || variable.GetMakeEnv() ||
      variable.GetVariableScope() == TVariableScope::vtEnvironment)
    return false;
  // Only a text is formatted when read.
  return variable.GetVariableType() != TVariableType::btString || variable.GetFormatString().empty();
}

bool ReadPlainText(IVariable& variable, std::string& text, std::string* foldedFullName)
{
  // A variable that is not a TCustomVariable gives false, with the text left untouched.
  TCustomVariable* const custom = FastCast<TCustomVariable, TVariable>(&variable);
  return custom && custom->TryReadPlainText(text, foldedFullName);
}

bool HoldsLiteralValue(IVariable& variable)
{
  TCustomVariable* const keeper = ValueKeeperOf(variable);
  return keeper && keeper->GetIsLiteralValue();
}

TVariableDescriptor::TVariableDescriptor(IVariablePtr variable, bool maskPasswords,
                                         const IVariableAntiRecursionPtr& antiRecursion)
  : FVariable(std::move(variable)), FMaskPasswords(maskPasswords), FAntiRecursion(antiRecursion)
{}

const IDescriptorPtr& TVariableDescriptor::Actual()
{
  // Later changes to the variable are not seen through this descriptor once the value is stored.
  // If reading throws, nothing is stored and the next call reads again.
  if (!FActualDescriptor)
    FActualDescriptor = ReadValue(*FVariable, FMaskPasswords, FAntiRecursion);
  return FActualDescriptor;
}

std::string TVariableDescriptor::GetObjectTypeName()
{
  return "variable";
}

std::string TVariableDescriptor::GetReturnTypeName()
{
  // Goes by the variable's declared type, not by the descriptor of its value: a btVariant is
  // reported as "variant" although it reads as a text.
  switch (FVariable->GetVariableType()) {
  case TVariableType::btVariant:
    return "variant";
  case TVariableType::btString:
    return "string";
  case TVariableType::btInteger:
    return "integer";
  case TVariableType::btDouble:
    return "float";
  case TVariableType::btDateTime:
    return "datetime";
  case TVariableType::btBoolean:
    return "boolean";
  case TVariableType::btPassword:
    return "password";
  }
  return {};
}

std::string TVariableDescriptor::GetDescription()
{
  return FVariable->GetComment();
}

std::vector<std::string> TVariableDescriptor::GetMemberNames()
{
  return (FActualDescriptor ? FActualDescriptor : ValueKindOf(*FVariable))->GetMemberNames();
}

bool TVariableDescriptor::TryGetMember(const std::string& name, IDescriptorPtr& descriptor)
{
  // Resolving a name asks whether it is a member of the value before it is
  // taken for a variable: a name no value of the kind has is refused
  // without reading the variable, which for a macro is an evaluation.
  if (!FActualDescriptor && !ValueKindOf(*FVariable)->TryGetMember(name, descriptor))
    return false;
  return Actual()->TryGetMember(name, descriptor);
}

TDescriptorValue TVariableDescriptor::GetValue()
{
  return Actual()->GetValue();
}

std::string TVariableDescriptor::ToString()
{
  return Actual()->ToString();
}

IVariablePtr TVariableDescriptor::Variable()
{
  return FVariable;
}

bool TVariableDescriptor::GetUseDefault()
{
  // The flag is only stored for callers; it does not influence how this class reads the value.
  return FUseDefault;
}

void TVariableDescriptor::SetUseDefault(bool value)
{
  FUseDefault = value;
}

} // namespace Kavlo
