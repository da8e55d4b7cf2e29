#pragma once

#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.h"

#include <string>

namespace Kavlo::Platform {
class Variant;
}

namespace Kavlo {

// The options service as global functions of every script. No state:
// scripts call it on their own thread.
class TOptionsAPIGlobalWrapper : public TGlobalWrapper
{
public:
  TOptionsAPIGlobalWrapper();
  static const TClassMeta& ClassMeta();

  // The option object one of whose script names is name (any case), as
  // scripts see it; Null when none has that name.
  Platform::Variant GetOptionsObject(const std::string& name);
};

// Shows the options service's global functions to scripts.
void InitOptionsService();

} // namespace Kavlo
