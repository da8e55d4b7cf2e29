#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <functional>
#include <string>
#include <vector>

// The hook through which a designer edits a text field of an action in its
// large text editor.
namespace Kavlo {

using TEditTextFieldFunc =
  std::function<bool(IInterface* AOwner, std::string& stringvalue, bool AUsePerc, bool AUseCurrentForEvaluation,
                     const IStringExpandPtr& AStringExpander, int ICursorPosition)>;

// The host's editor; empty without a host.
KAVLO_API TEditTextFieldFunc EditTextFieldFunc();
KAVLO_API void SetEditTextFieldFunc(TEditTextFieldFunc func);

// The host's editor's answer; false, leaving the text alone, without a host.
KAVLO_API bool EditTextField(IInterface* AOwner, std::string& stringvalue, bool AUsePerc, bool AUseCurrentForEvaluation,
                             const IStringExpandPtr& AStringExpander, int ICursorPosition);

// Shows the action property page of that name in the host; nothing without a host.
using TZBShowActionPropertiesMethod = std::function<void(const std::string& page)>;

KAVLO_API TZBShowActionPropertiesMethod ZBShowActionPropertiesMethod();
KAVLO_API void SetZBShowActionPropertiesMethod(TZBShowActionPropertiesMethod method);
KAVLO_API void ShowActionProperties(const std::string& page);

// The values a variable-name property offers: the names of the variables
// the edited component may assign, in its order; none when it cannot list them.
KAVLO_API std::vector<std::string> VariableNameValues(IInterface& component);
// The value a variable-name property takes for value: value when it is one
// of those names (compared without regard to case), else the first of them, else "".
KAVLO_API std::string VariableNameValue(IInterface& component, const std::string& value);

} // namespace Kavlo
