#pragma once

#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Set.h"

namespace Kavlo {

// Which groups of variables the editor's completion lists show.
enum class TZBOstrelListType {
  olLocal,
  olParameters,
  olProject,
  olSystem,
  olEnvironment,
  olPropertySet,
  olFileSet,
  olActionListParameters
};
using TZBOstrelListTypes = Platform::TSet<TZBOstrelListType>;

class KAVLO_API IZBVariableOptions : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{86477771-92EF-4BF6-A5CA-F9007946E81C}");

  // Settings of the variable editors and of resets before partial runs; plain
  // fields that never raise.
  virtual std::int32_t GetVariablesEditDlgProjectWidth() = 0;
  virtual void SetVariablesEditDlgProjectWidth(std::int32_t value) = 0;
  virtual std::int32_t GetVariablesEditDlgSystemWidth() = 0;
  virtual void SetVariablesEditDlgSystemWidth(std::int32_t value) = 0;
  virtual std::int32_t GetVariablesEditDlgCommentPos() = 0;
  virtual void SetVariablesEditDlgCommentPos(std::int32_t value) = 0;
  virtual void SetResetVarsOnRunSelected(bool value) = 0;
  virtual bool GetResetVarsOnRunSelected() = 0;
  virtual void SetResetVarsOnRunSelectedAndChild(bool value) = 0;
  virtual bool GetResetVarsOnRunSelectedAndChild() = 0;
  virtual void SetResetVarsOnRunFromCurrent(bool value) = 0;
  virtual bool GetResetVarsOnRunFromCurrent() = 0;
  virtual TZBOstrelListTypes GetOstrelListTypes() = 0;
  virtual void SetOstrelListTypes(TZBOstrelListTypes value) = 0;
  virtual bool GetEnableOstrel() = 0;
  virtual void SetEnableOstrel(bool value) = 0;
  virtual void SetShowCurrentValueInTooltips(bool value) = 0;
  virtual bool GetShowCurrentValueInTooltips() = 0;
};

class KAVLO_API IZBValidateOptions : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{473070A5-995F-4877-ABA2-919D096D1EA8}");

  // When projects are validated; plain fields that never raise.
  virtual bool GetAutoValidation() = 0;
  virtual bool GetValidateOnRun() = 0;
  virtual bool GetValidateOnRunFrom() = 0;
  virtual bool GetValidateOnRunSel() = 0;
  virtual void SetAutoValidation(bool value) = 0;
  virtual void SetValidateOnRun(bool value) = 0;
  virtual void SetValidateOnRunFrom(bool value) = 0;
  virtual void SetValidateOnRunSel(bool value) = 0;
};

class KAVLO_API IZBScriptOptions : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{EF0A8623-B23B-4828-934C-8BB21C04071F}");

  // Script settings; plain fields that never raise.
  virtual bool GetOptionExplicit() = 0;
  virtual void SetOptionExplicit(bool value) = 0;
  virtual void SetScriptDebugging(bool value) = 0;
  virtual bool GetScriptDebugging() = 0;
  virtual std::string GetPythonLibraryDir() = 0;
  virtual bool GetAddVariablesToGlobalScope() = 0;
  virtual void SetAddVariablesToGlobalScope(bool value) = 0;
  virtual void SetPythonLibraryDir(const std::string& value) = 0;
};

// Registers the variable, validation and script options, in that order.
KAVLO_API void RegisterGeneralOptions();
// The live option objects; nullptr before RegisterGeneralOptions. Raise as
// OptionsService.
KAVLO_API std::shared_ptr<IZBVariableOptions> VariableOptions();
KAVLO_API std::shared_ptr<IZBValidateOptions> ValidateOptions();
KAVLO_API std::shared_ptr<IZBScriptOptions> ScriptOptions();

} // namespace Kavlo
