#pragma once

#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"

namespace Kavlo {

// The procedure texts of the registered engine classes, for editors and
// engines; it keeps no state.
class TZBScriptEngineHelper : public TWeakReferencedObject, public virtual IZBScriptEngineHelper
{
public:
  // Registers the helper (a singleton) with the service container.
  static void RegisterTypes();

  std::string GetScriptFooter(const std::string& language) override;
  std::string GetScriptHeader(const std::string& language, const std::string& procName,
                              const IZBActionScriptParamsPtr& params, bool markInOutParams) override;
};

} // namespace Kavlo
