#pragma once

#include "Platform/Kavlo.Platform.Variant.h"

#include <cstdint>
#include <memory>

// The iterator steps of the runtimes whose code is an object implementing
// ICustomIteratorAction (native and managed), with the texts their
// failures raise.
namespace Kavlo {

class ICustomIteratorAction;
class ICustomActionExecuteContext;
class IStringsObject;
using ICustomActionExecuteContextPtr = std::shared_ptr<ICustomActionExecuteContext>;
using IStringsObjectPtr = std::shared_ptr<IStringsObject>;

// A new item list the object fills; ok is the object's answer. Raises
// "Error occurred in OnInitialiseIterator: " and the failure's text.
IStringsObjectPtr InitialiseIteratorItems(ICustomIteratorAction& object, const ICustomActionExecuteContextPtr& context,
                                          bool& ok);
// The value of the iteration (counted from 1) as text. Raises "Error
// calling OnGetCurrentValue: " and the failure's text.
Platform::Variant IteratorItemValue(ICustomIteratorAction& object, const ICustomActionExecuteContextPtr& context,
                                    const IStringsObjectPtr& items, std::int32_t iteration);
bool IteratorVariableCompulsory(ICustomIteratorAction& object, const ICustomActionExecuteContextPtr& context);

} // namespace Kavlo
