#pragma once

#include "Core/Actions/Kavlo.Core.Actions.ScriptEngines.h"

#include <memory>

// The engine classes of the languages the script host serves through a
// backend: each supplies its language's procedure texts and makes hosted
// engines, which run scripts on the backend registered for the language.
namespace Kavlo {

// Base of the hosted languages' classes: cacheable, makes a
// TZBHostedScriptEngine.
class TZBHostedEngineClass : public TZBScriptEngineClass, public std::enable_shared_from_this<TZBHostedEngineClass>
{
public:
  bool CanBeCached() const override { return true; }
  IZBActionScriptEnginePtr Create() const override;
};

class TZBVBScriptEngineClass : public TZBHostedEngineClass
{
public:
  std::string EngineLanguage() const override { return "VBScript"; }
  std::string GetScriptFooter() const override { return "End Sub"; }
  std::string GetScriptFunctionFooter() const override { return "End Function"; }
  std::string GetScriptHeader(const std::string& procName, const IZBActionScriptParamsPtr& params,
                              bool markInOutParams) const override;
  std::string GetActionDefScriptProcHeader(const std::string& procName, const std::string& methodPrefix,
                                           const Platform::TStringList& params) const override;
  std::string GetActionDefScriptFunctionHeader(const std::string& procName, const std::string& methodPrefix,
                                               const Platform::TStringList& params) const override;
  std::string GetCommentToken() const override { return "'"; }
};

class TZBJavaScriptEngineClass : public TZBHostedEngineClass
{
public:
  std::string EngineLanguage() const override { return "JavaScript"; }
  std::string GetScriptFooter() const override { return "};"; }
  std::string GetScriptFunctionFooter() const override { return "}"; }
  // In-out parameters get "_" after their names when marked.
  std::string GetScriptHeader(const std::string& procName, const IZBActionScriptParamsPtr& params,
                              bool markInOutParams) const override;
  std::string GetActionDefScriptProcHeader(const std::string& procName, const std::string& methodPrefix,
                                           const Platform::TStringList& params) const override;
  std::string GetActionDefScriptFunctionHeader(const std::string& procName, const std::string& methodPrefix,
                                               const Platform::TStringList& params) const override;
  std::string GetCommentToken() const override { return "//"; }
};

// The managed languages: not pooled, "#" comments, no footers.
class TZBManagedLanguageClass : public TZBHostedEngineClass
{
public:
  bool CanBeCached() const override { return false; }
  std::string GetScriptFooter() const override { return {}; }
  std::string GetScriptFunctionFooter() const override { return {}; }
  std::string GetCommentToken() const override { return "#"; }
};

class TZBPowerShellEngineClass : public TZBManagedLanguageClass
{
public:
  std::string EngineLanguage() const override { return "PowerShell"; }
  // "Parameters : $a, $b"; empty without parameters.
  std::string GetScriptHeader(const std::string& procName, const IZBActionScriptParamsPtr& params,
                              bool markInOutParams) const override;
  std::string GetActionDefScriptProcHeader(const std::string&, const std::string&,
                                           const Platform::TStringList&) const override
  {
    return {};
  }
  std::string GetActionDefScriptFunctionHeader(const std::string&, const std::string&,
                                               const Platform::TStringList&) const override
  {
    return {};
  }
};

class TZBPythonEngineClass : public TZBManagedLanguageClass
{
public:
  std::string EngineLanguage() const override { return "Python"; }
  std::string GetScriptHeader(const std::string& procName, const IZBActionScriptParamsPtr& params,
                              bool markInOutParams) const override;
  std::string GetActionDefScriptProcHeader(const std::string& procName, const std::string& methodPrefix,
                                           const Platform::TStringList& params) const override;
  std::string GetActionDefScriptFunctionHeader(const std::string& procName, const std::string& methodPrefix,
                                               const Platform::TStringList& params) const override;
};

// Registers the VBScript and then the JavaScript class with the provider;
// a language's backend calls it when it attaches.
void RegScriptEngines();

} // namespace Kavlo
