#pragma once

#include "Core/Ostrel/Kavlo.Core.Ostrel.Descriptor.Base.h"

namespace Kavlo {

// A variable and the descriptor of the value read from it when first asked
// for: a text, a number (an integer one for integer variables), a date-time
// or a Boolean by the variable's type; a password reads "****" while
// masking. Its members are those of that value. Resolving a name makes one
// without reading it, so a macro is evaluated only where its value is used.
class TVariableDescriptor : public TBaseDescriptor, public IVariableDescriptor
{
public:
  TVariableDescriptor(IVariablePtr variable, bool maskPasswords, const IVariableAntiRecursionPtr& antiRecursion);

  std::string GetObjectTypeName() override;
  // The variable's type: "variant", "string", "integer", "float",
  // "datetime", "boolean" or "password".
  std::string GetReturnTypeName() override;
  // The variable's comment.
  std::string GetDescription() override;
  std::vector<std::string> GetMemberNames() override;
  bool TryGetMember(const std::string& name, IDescriptorPtr& descriptor) override;
  TDescriptorValue GetValue() override;
  std::string ToString() override;
  IVariablePtr Variable() override;
  bool GetUseDefault() override;
  void SetUseDefault(bool value) override;

private:
  // The descriptor of the value, read on the first call.
  const IDescriptorPtr& Actual();

  IVariablePtr FVariable;
  bool FMaskPasswords;
  IVariableAntiRecursionPtr FAntiRecursion;
  IDescriptorPtr FActualDescriptor;
  bool FUseDefault = false;
};

// Whether making a descriptor of the variable only reads it: it is no macro
// (whose read resets it) and no proxy, reads no environment and has no format
// that can fail. Such a read can be left out where its value goes unused.
bool ReadsWithoutEffect(IVariable& variable);

// The value of a plain text variable, with its full name folded when asked,
// read at once (TCustomVariable::TryReadPlainText); false for any other
// variable, which the caller reads the general way.
bool ReadPlainText(IVariable& variable, std::string& text, std::string* foldedFullName);

// Whether the variable's current value is marked literal
// (TCustomVariable::SetAsLiteralString), through any proxies.
bool HoldsLiteralValue(IVariable& variable);

} // namespace Kavlo
