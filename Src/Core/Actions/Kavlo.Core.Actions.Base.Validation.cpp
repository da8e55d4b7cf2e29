// The base action's validation.

#include "Core/Actions/Kavlo.Core.Actions.Base.h"

namespace Kavlo {

// Validates an action and, on request, its enabled children, gathering the errors in one list;
// Validate is the hook, and accepts everything unless overridden.
bool TZBAction::Validate(const IZBActionValidationErrorPtr& /*errors*/)
{
  return true;
}

bool TZBAction::InternalValidate(const IZBApplicationInstancePtr& AApplicationInstance,
                                 const IZBActionValidateErrorListPtr& AErrorList, bool validateChildActions)
{
  // The destructor clears both fields on every way out, including an exception from a child's
  // validation, which the try below does not cover.
  struct TValidationScope
  {
    TZBAction& Action;
    ~TValidationScope()
    {
      Action.FValidationInstance.reset();
      Action.FValidating = false;
    }
  } scope{*this};
  FValidationInstance = AApplicationInstance;
  FValidating = true;

  // The entry is added first so that Validate can write to it, and removed again on success.
  const IZBActionValidationErrorPtr errors = AErrorList->AddActionValidationError(Self());
  bool result = false;
  try {
    result = Validate(errors);
  } catch (const std::exception& e) {
    errors->AddError("", e.what());
    result = false;
  }
  if (result)
    AErrorList->Remove(errors);

  // Each enabled child is validated before its answer is combined with result, so an earlier
  // failure does not skip later children.
  if (validateChildActions)
    for (const IZBActionPtr& child : std::vector<IZBActionPtr>(ChildActions()))
      if (child->GetEnabled())
        result = child->InternalValidate(AApplicationInstance, AErrorList, true) && result;
  return result;
}

} // namespace Kavlo
