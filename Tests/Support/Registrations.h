#pragma once

#include "Core/Kavlo.Core.Services.Internal.h"
#include "Platform/Kavlo.Platform.Interface.h"

namespace Kavlo::Testing {

// Registers a module's services through registerTypes unless the service
// container already holds the implementation of I, the first interface
// that registerTypes registers: tests of one process may ask for the same
// module in any order, also after InitCore has registered it.
template <class I, class F>
void RegisterUnlessRegistered(F registerTypes)
{
  if (!IocContainerInfo().Find(IocKey(Platform::TypeShortName<I>(), "")))
    registerTypes();
}

} // namespace Kavlo::Testing
