/*
 * Wraps single calls on an ICustomIteratorAction so that a failed result and an exception reach
 * the caller alike, as one Exception whose text names the step. The list made by
 * InitialiseIteratorItems has to be passed on to IteratorItemValue for later passes.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.IteratorObject.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"

#include <string>

namespace Kavlo {

IStringsObjectPtr InitialiseIteratorItems(ICustomIteratorAction& object, const ICustomActionExecuteContextPtr& context,
                                          bool& ok)
{
  IStringsObjectPtr items = CoIteratorItemsImpl::Create();
  try {
    // CheckNativeResult sits inside the try so that a failure the object returns gets the same
    // prefix as one it throws.
    CheckNativeResult(object.OnInitialiseIterator(context, items, ok));
  } catch (const std::exception& e) {
    throw Exception(std::string("Error occurred in OnInitialiseIterator: ") + e.what());
  }
  return items;
}

Platform::Variant IteratorItemValue(ICustomIteratorAction& object, const ICustomActionExecuteContextPtr& context,
                                    const IStringsObjectPtr& items, std::int32_t iteration)
{
  std::string value;
  try {
    CheckNativeResult(object.OnGetCurrentValue(context, items, iteration, value));
  } catch (const std::exception& e) {
    throw Exception(std::string("Error calling OnGetCurrentValue: ") + e.what());
  }
  return Platform::Variant(value);
}

bool IteratorVariableCompulsory(ICustomIteratorAction& object, const ICustomActionExecuteContextPtr& context)
{
  bool result = false;
  // No prefix is added here: a failure passes on with its own text.
  CheckNativeResult(object.IsVariableCompulsory(context, result));
  return result;
}

} // namespace Kavlo
