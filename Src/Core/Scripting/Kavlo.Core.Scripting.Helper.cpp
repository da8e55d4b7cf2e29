/*
 * Answers the header and footer text of a script procedure by asking the engine class that the
 * current provider names for the language. Both questions share one lookup, made anew at each
 * call. With no provider, or no engine class for the language, the answer is an empty text and
 * nothing is raised.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.Helper.h"

#include "Core/Kavlo.Core.IoC.Register.h"

namespace Kavlo {

namespace {

TZBScriptEngineClassPtr EngineClassOf(const std::string& language)
{
  const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
  return provider ? provider->GetScriptEngineClass(language) : nullptr;
}

} // namespace

void TZBScriptEngineHelper::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IZBScriptEngineHelper, TZBScriptEngineHelper>(true);
}

std::string TZBScriptEngineHelper::GetScriptFooter(const std::string& language)
{
  const TZBScriptEngineClassPtr engineClass = EngineClassOf(language);
  return engineClass ? engineClass->GetScriptFooter() : std::string();
}

std::string TZBScriptEngineHelper::GetScriptHeader(const std::string& language, const std::string& procName,
                                                   const IZBActionScriptParamsPtr& params, bool markInOutParams)
{
  const TZBScriptEngineClassPtr engineClass = EngineClassOf(language);
  return engineClass ? engineClass->GetScriptHeader(procName, params, markInOutParams) : std::string();
}

} // namespace Kavlo
