/*
 * Builds the opening line of a procedure in VBScript, JavaScript, PowerShell and Python, and
 * creates the hosted engines that run such scripts. Action script headers take their names from
 * parameter objects, definition script headers from a string list with a method prefix put before
 * the procedure name. The header functions keep no state, so a header depends on the arguments
 * alone, and what it opens is closed by the footer of the same class. RegScriptEngines hands the
 * VBScript and JavaScript classes to the provider.
 */
#include "Core/Scripting/Kavlo.Core.Scripting.LanguageClasses.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostedEngine.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Types.h"

namespace Kavlo {

namespace {

// The parameters' names joined with ", "; marked in-out ones end in "_".
std::string ParamNames(const IZBActionScriptParamsPtr& params, bool markInOutParams)
{
  // A null list gives an empty string, just as an empty list does. For an input parameter a and a
  // ptVar parameter b the result is "a, b_" when marking is on and "a, b" when it is off.
  std::string names;
  for (int i = 0; params && i < params->GetCount(); ++i) {
    const IZBActionScriptParameterPtr param = params->GetParam(i);
    names += (i > 0 ? ", " : "") + param->GetName();
    if (markInOutParams && param->GetParamType() == TScriptParamType::ptVar)
      names += "_";
  }
  return names;
}

} // namespace

IZBActionScriptEnginePtr TZBHostedEngineClass::Create() const
{
  // shared_from_this needs this object to be owned by a shared_ptr already, as make_shared
  // arranges in RegScriptEngines; otherwise it throws std::bad_weak_ptr.
  return std::make_shared<TZBHostedScriptEngine>(shared_from_this());
}

std::string TZBVBScriptEngineClass::GetScriptHeader(const std::string& procName, const IZBActionScriptParamsPtr& params,
                                                    bool) const
{
  // The marking flag is ignored here, so in-out parameters keep their plain names in VBScript.
  return "Sub " + procName + "(" + ParamNames(params, false) + ")";
}

std::string TZBVBScriptEngineClass::GetActionDefScriptProcHeader(const std::string& procName,
                                                                 const std::string& methodPrefix,
                                                                 const Platform::TStringList& params) const
{
  return "Sub " + methodPrefix + procName + "(" + GenerateParameterString(params, ", ") + ")";
}

std::string TZBVBScriptEngineClass::GetActionDefScriptFunctionHeader(const std::string& procName,
                                                                     const std::string& methodPrefix,
                                                                     const Platform::TStringList& params) const
{
  return "Function " + methodPrefix + procName + "(" + GenerateParameterString(params, ", ") + ")";
}

std::string TZBJavaScriptEngineClass::GetScriptHeader(const std::string& procName,
                                                      const IZBActionScriptParamsPtr& params,
                                                      bool markInOutParams) const
{
  // The brace opened here is closed by GetScriptFooter, so header and footer must change together.
  return "function " + procName + "(" + ParamNames(params, markInOutParams) + ") {";
}

std::string TZBJavaScriptEngineClass::GetActionDefScriptProcHeader(const std::string& procName,
                                                                   const std::string& methodPrefix,
                                                                   const Platform::TStringList& params) const
{
  // JavaScript declares procedures and functions alike, so both kinds share one header.
  return GetActionDefScriptFunctionHeader(procName, methodPrefix, params);
}

std::string TZBJavaScriptEngineClass::GetActionDefScriptFunctionHeader(const std::string& procName,
                                                                       const std::string& methodPrefix,
                                                                       const Platform::TStringList& params) const
{
  return "function " + methodPrefix + procName + "(" + GenerateParameterString(params, ", ") + ") {";
}

std::string TZBPowerShellEngineClass::GetScriptHeader(const std::string&, const IZBActionScriptParamsPtr& params,
                                                      bool) const
{
  std::string header;
  // The label is added together with the first name, so a null or empty list leaves the header
  // empty instead of a label with nothing after it.
  for (int i = 0; params && i < params->GetCount(); ++i)
    header += (i == 0 ? "Parameters : $" : ", $") + params->GetParam(i)->GetName();
  return header;
}

std::string TZBPythonEngineClass::GetScriptHeader(const std::string& procName, const IZBActionScriptParamsPtr& params,
                                                  bool) const
{
  // Python reads everything after "#" as a comment, so the script body has to start on a new line,
  // as TProcedureFrame::Around places it.
  return "def " + procName + "(" + ParamNames(params, false) +
    "): #NOTE : Iron Python causes memory leaks, we recommend not using Python until further notice";
}

std::string TZBPythonEngineClass::GetActionDefScriptProcHeader(const std::string& procName,
                                                               const std::string& methodPrefix,
                                                               const Platform::TStringList& params) const
{
  // Python uses def whether or not a value is returned.
  return GetActionDefScriptFunctionHeader(procName, methodPrefix, params);
}

std::string TZBPythonEngineClass::GetActionDefScriptFunctionHeader(const std::string& procName,
                                                                   const std::string& methodPrefix,
                                                                   const Platform::TStringList& params) const
{
  return "def " + methodPrefix + procName + "(" + GenerateParameterString(params, ", ") + "):";
}

void RegScriptEngines()
{
  const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
  // Checked before the first registration, so this failure leaves no language registered by this
  // call.
  if (!provider)
    throw Exception("No script engine provider is registered");
  provider->RegisterScriptEngine(std::make_shared<TZBVBScriptEngineClass>());
  provider->RegisterScriptEngine(std::make_shared<TZBJavaScriptEngineClass>());
}

} // namespace Kavlo
