/*
 * Finds a script language through a registry resolved anew on each call, so a registry registered
 * later is picked up without restarting.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Languages.h"

#include "Core/Kavlo.Core.IoC.h"

namespace Kavlo::TCoreScripting {

IZBScriptLanguagePtr FindLanguage(const std::string& language)
{
  IZBScriptLanguageRegistryPtr registry;
  try {
    registry = TCoreIoC::Resolve<IZBScriptLanguageRegistry>();
  } catch (const EIoCResolutionException&) {
    return nullptr;
  }
  return registry->FindLanguage(language);
}

} // namespace Kavlo::TCoreScripting
