#pragma once

#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.InfoObjects.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <memory>
#include <string>

// The action info: how the code that carries out an action (a script, a
// native object or a managed class) reaches the action that runs it.
namespace Kavlo {

class IZBAction;
class ICustomEnvironmentBlock;
using ICustomEnvironmentBlockPtr = std::shared_ptr<ICustomEnvironmentBlock>;

// The action's own settings. Once the action has gone every call of an
// action info raises Exception "The action of this action info has
// finished"; what else a call raises its comment says.
class KAVLO_API IActionInfo : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{1A0CF56B-1E22-4D24-AF59-583C0AA8E369}");

  // The action's settings of these names (Comment is its action comment);
  // setting one raises nothing more.
  virtual bool Get_Enabled() = 0;
  virtual void Set_Enabled(bool value) = 0;
  virtual bool Get_IgnoreFailure() = 0;
  virtual void Set_IgnoreFailure(bool value) = 0;
  virtual std::string Get_Description() = 0;
  virtual void Set_Description(const std::string& value) = 0;
  virtual std::string Get_Comment() = 0;
  virtual void Set_Comment(const std::string& value) = 0;
  // The pause before the action, the retry attempts and the pause between
  // them; a negative value raises EArgumentOutOfRangeException "<setting>
  // cannot be negative: <value>".
  virtual std::int32_t Get_PauseInterval() = 0;
  virtual void Set_PauseInterval(std::int32_t value) = 0;
  virtual std::int32_t Get_MaxRetryAttempts() = 0;
  virtual void Set_MaxRetryAttempts(std::int32_t value) = 0;
  virtual std::int32_t Get_RetryPauseInterval() = 0;
  virtual void Set_RetryPauseInterval(std::int32_t value) = 0;
  // Whether the action's status messages are left out of the log, and the
  // variable its log lines are collected into; setting one raises nothing
  // more.
  virtual bool Get_SuppressStatusMessages() = 0;
  virtual void Set_SuppressStatusMessages(bool value) = 0;
  virtual std::string Get_LogToVariable() = 0;
  virtual void Set_LogToVariable(const std::string& value) = 0;
  // The text and language of the action's execute condition; empty, and
  // setting does nothing, for an action without one. Raise nothing more.
  virtual std::string Get_ExecuteConditionScriptText() = 0;
  virtual void Set_ExecuteConditionScriptText(const std::string& value) = 0;
  virtual std::string Get_ExecuteConditionScriptLang() = 0;
  virtual void Set_ExecuteConditionScriptLang(const std::string& value) = 0;
  // The copyright of the action's package definition; empty for other
  // actions. Raises nothing more.
  virtual std::string Get_Copyright() = 0;
  // Whether the action can time out at all; raises nothing more.
  virtual bool Get_CanTimeout() = 0;
  // The timeout of an action that has one (IZBTimeoutAction), the length in
  // minutes; other actions answer false and 0 and ignore settings. A
  // negative length raises EArgumentOutOfRangeException "The timeout length
  // cannot be negative: <value>".
  virtual bool Get_EnableTimeout() = 0;
  virtual void Set_EnableTimeout(bool value) = 0;
  virtual std::int32_t Get_TimeoutLength() = 0;
  virtual void Set_TimeoutLength(std::int32_t value) = 0;
  // The environment of the program the engine starts for a package's
  // execute-program action carried out by a native object: one block per
  // action info, made on first use, which once edited is the program's
  // whole environment. Other actions' code applies its edits to the
  // programs it starts itself (ApplyEnvironmentBlock). Raises nothing more.
  virtual ICustomEnvironmentBlockPtr Get_EnvironmentBlock() = 0;
};

// The host's services for the action's code. They raise as IActionInfo's
// calls once the action has gone.
class KAVLO_API IActionInfoPrivate : public virtual IInterface
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{9C33202C-393B-424E-815B-51AC7667F196}");

  // Posts a log line or a progress record as IZBAction::SendMessage and
  // SendProgress do. statusTag: a TStatusTag by its position; one outside 0
  // (Information) to 4 (Debug) raises EArgumentOutOfRangeException "No
  // message level has the number <n>".
  virtual void PrivateSendLogMessage(const std::string& text, std::int32_t statusTag) = 0;
  virtual void PrivateSendProgressMessage(const std::string& text, std::int32_t progress) = 0;
  // False when the action has no script of that name; true for a blank one,
  // which is not run. Otherwise runs it, with the action and its property
  // store as its "Action" and "ActionProperties" parameters for the run,
  // and answers whether it ran; raises what the run raises.
  virtual bool PrivateExecuteScriptEvent(const std::string& scriptName) = 0;
  // IZBAction::ExpandExpression: with raiseExceptions a bad expression
  // raises EInvalidExpressionException.
  virtual std::string PrivateExpandExpression(const std::string& text, bool raiseExceptions) = 0;
  // IZBAction::TryExpandExpression: a failing expansion, or an empty one
  // with failIfBlank, is logged as an Error line naming the property and
  // answers false. expanded is set only on success.
  virtual bool PrivateTryExpandExpression(const std::string& propertyName, const std::string& text, bool failIfBlank,
                                          std::string& expanded) = 0;
  // The event scripts of a package-defined action; nullptr for another.
  virtual ICustomActionEventsPtr GetScriptEvents() = 0;
  // Files a validation error of the action under title; nothing for an
  // action that takes none (not an IZBActionValidation).
  virtual void PrivateSendValidationErrorMessage(const std::string& title, const std::string& text) = 0;
  // A new list holding the lines IZBAction::GetVariablesList gives for
  // editableOnly, without type information.
  virtual IVariablesListPtr PrivateGetVariablesList(bool editableOnly) = 0;
  // IZBAction::SetVariable, raising as it does.
  virtual void PrivateSetVariable(const std::string& name, const Platform::Variant& value) = 0;
  // nullptr unless the options of that category and title come from a package.
  virtual IOptionsObjectPtr PrivateGetOptionsObject(const std::string& category, const std::string& title) = 0;
  // Expands the text; a failing expansion, or an empty one when
  // mustNotBeBlank is set, files a validation error under the property's
  // name and answers false. An action that takes no validation errors
  // answers false with expanded emptied. Raises nothing more.
  virtual bool PrivateTryExpandExpressionValidate(const std::string& propertyName, const std::string& text,
                                                  bool mustNotBeBlank, std::string& expanded) = 0;
  // Under the project's algorithm and built-in key; "" stays "". Decrypting
  // raises ECryptoError for a text that does not decrypt.
  virtual std::string DecryptString(const std::string& text) = 0;
  virtual std::string EncryptString(const std::string& text) = 0;
  // IZBAction::GetVariableValue, raising as it does.
  virtual Platform::Variant PrivateGetVariable(const std::string& name) = 0;
  // Whether the run was told to stop.
  virtual bool Get_IsStopSignalled() = 0;
  // Open a group of Information lines titled title, and close the last one
  // opened, as IZBAction::StartMessageGroup and EndMessageGroup do.
  virtual void PrivateStartMessageGroup(const std::string& title) = 0;
  virtual void PrivateEndMessageGroup() = 0;
  // Files the error under the options page of the action's package;
  // nothing for an action that takes no validation errors or whose
  // package has no such options. Raises nothing more.
  virtual void PrivateSendOptionsValidationError(const std::string& text) = 0;
  // Post a metric of the action as IZBAction::SendMetricString and
  // SendMetricInt do, not as a singleton; and set the action's log title.
  virtual void PrivateSendStringMetric(const std::string& category, const std::string& metric,
                                       const std::string& value) = 0;
  virtual void PrivateSendIntegerMetric(const std::string& category, const std::string& metric, std::int32_t value) = 0;
  virtual void PrivateSetLogTitle(const std::string& title) = 0;
};

using IActionInfoPtr = std::shared_ptr<IActionInfo>;

// The title an options validation error is filed under: the options' name
// when it holds "options" in any case, else the trimmed name + " Options".
KAVLO_API std::string OptionsPageTitle(const std::string& optionsName);

// The action info over any action. The action's timeouts, event scripts and
// validation are reached through IZBTimeoutAction, IZBCustomActionEvents and
// IZBActionValidation; an action without one of them gets the defaults
// (no timeout, no event scripts, validation errors dropped). The action is
// held weakly, and Detach cuts it off: a call after the action has gone
// raises instead of touching it.
//
// Scripts call every member of both interfaces but Get_EnvironmentBlock by
// its exact name as a method (Get_Enabled, Set_Enabled(value), ...,
// PrivateSetLogTitle(title)); the two try-expand calls write the expanded
// text back into their fourth argument. Takes no lock: the action's code
// calls it on the thread that runs the action.
class KAVLO_API TZBActionInfo : public TZBInterfacedDispatchWrapper,
                                public virtual IActionInfo,
                                public virtual IActionInfoPrivate
{
public:
  // The info of action, held weakly, whose property store scripts see as
  // the action's properties; raises nothing.
  TZBActionInfo(const std::shared_ptr<IZBAction>& action, IPropertyStorePtr propertyStore);

  // Forgets the action; every later call raises.
  void Detach() { FAction.reset(); }
  // The block Get_EnvironmentBlock made; nullptr while the action's code
  // asked for none. Raises nothing.
  const ICustomEnvironmentBlockPtr& RequestedEnvironmentBlock() const { return FEnvironmentBlock; }

  // IActionInfo, documented there.
  bool Get_Enabled() override;
  void Set_Enabled(bool value) override;
  bool Get_IgnoreFailure() override;
  void Set_IgnoreFailure(bool value) override;
  std::string Get_Description() override;
  void Set_Description(const std::string& value) override;
  std::string Get_Comment() override;
  void Set_Comment(const std::string& value) override;
  std::int32_t Get_PauseInterval() override;
  void Set_PauseInterval(std::int32_t value) override;
  std::int32_t Get_MaxRetryAttempts() override;
  void Set_MaxRetryAttempts(std::int32_t value) override;
  std::int32_t Get_RetryPauseInterval() override;
  void Set_RetryPauseInterval(std::int32_t value) override;
  bool Get_SuppressStatusMessages() override;
  void Set_SuppressStatusMessages(bool value) override;
  std::string Get_LogToVariable() override;
  void Set_LogToVariable(const std::string& value) override;
  std::string Get_ExecuteConditionScriptText() override;
  void Set_ExecuteConditionScriptText(const std::string& value) override;
  std::string Get_ExecuteConditionScriptLang() override;
  void Set_ExecuteConditionScriptLang(const std::string& value) override;
  std::string Get_Copyright() override;
  bool Get_CanTimeout() override;
  bool Get_EnableTimeout() override;
  void Set_EnableTimeout(bool value) override;
  std::int32_t Get_TimeoutLength() override;
  void Set_TimeoutLength(std::int32_t value) override;
  ICustomEnvironmentBlockPtr Get_EnvironmentBlock() override;

  // IActionInfoPrivate, documented there.
  void PrivateSendLogMessage(const std::string& text, std::int32_t statusTag) override;
  void PrivateSendProgressMessage(const std::string& text, std::int32_t progress) override;
  bool PrivateExecuteScriptEvent(const std::string& scriptName) override;
  std::string PrivateExpandExpression(const std::string& text, bool raiseExceptions) override;
  bool PrivateTryExpandExpression(const std::string& propertyName, const std::string& text, bool failIfBlank,
                                  std::string& expanded) override;
  ICustomActionEventsPtr GetScriptEvents() override;
  void PrivateSendValidationErrorMessage(const std::string& title, const std::string& text) override;
  IVariablesListPtr PrivateGetVariablesList(bool editableOnly) override;
  void PrivateSetVariable(const std::string& name, const Platform::Variant& value) override;
  IOptionsObjectPtr PrivateGetOptionsObject(const std::string& category, const std::string& title) override;
  bool PrivateTryExpandExpressionValidate(const std::string& propertyName, const std::string& text, bool mustNotBeBlank,
                                          std::string& expanded) override;
  std::string DecryptString(const std::string& text) override;
  std::string EncryptString(const std::string& text) override;
  Platform::Variant PrivateGetVariable(const std::string& name) override;
  bool Get_IsStopSignalled() override;
  void PrivateStartMessageGroup(const std::string& title) override;
  void PrivateEndMessageGroup() override;
  void PrivateSendOptionsValidationError(const std::string& text) override;
  void PrivateSendStringMetric(const std::string& category, const std::string& metric,
                               const std::string& value) override;
  void PrivateSendIntegerMetric(const std::string& category, const std::string& metric, std::int32_t value) override;
  void PrivateSetLogTitle(const std::string& title) override;

  // Late binding by the member names.
  const Platform::TScriptMemberTable& MemberTable() const override;
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;

protected:
  // The two try-expand calls give their text back through their arguments.
  Platform::HRESULT CallMethodOrGet(Platform::DISPID member, std::span<Platform::Variant> args, bool namedArgs,
                                    Platform::Variant& result, bool& writeBack) override;
  // The members of both interfaces by the numbers GetIDOfName gives them,
  // for a descendant that numbers its own members differently: a call of
  // one of them (false for another number), and a try-expand call (false
  // for any other member).
  bool InvokeInterfaceMember(Platform::DISPID member, Platform::Variant& result,
                             std::span<const Platform::Variant> params);
  bool CallTryExpand(Platform::DISPID member, std::span<Platform::Variant> args, Platform::Variant& result,
                     bool& writeBack);

  // The action; raises Exception "The action of this action info has
  // finished" once it has gone. The property store raises nothing.
  std::shared_ptr<IZBAction> Action() const;
  const IPropertyStorePtr& PropertyStore() const { return FPropertyStore; }

private:
  std::weak_ptr<IZBAction> FAction;
  IPropertyStorePtr FPropertyStore;
  ICustomEnvironmentBlockPtr FEnvironmentBlock;
};

// The action info of a package-defined action: the same services, but
// scripts see Enabled, IgnoreFailure, Description and every property of the
// action's property store as properties, by name in any letter case
// (Enabled, IgnoreFailure and Description win over properties of those names).
// A name that is none of them is looked up among the members of both
// interfaces (the calls managed action code makes by name).
class KAVLO_API TZBUserActionInfo : public TZBActionInfo
{
public:
  // TZBActionInfo's constructor. The late binding below works as the class
  // comment says; reading or writing a property raises once the action has
  // gone, and as the property's value does.
  using TZBActionInfo::TZBActionInfo;

  const Platform::TScriptMemberTable& MemberTable() const override;
  Platform::DISPID GetIDOfName(const std::string& name) override;
  Platform::TDispMemberKind GetMemberKind(Platform::DISPID member) override;
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override;
  bool InvokePropertyPut(Platform::DISPID dispID, const Platform::Variant& value,
                         std::span<const Platform::Variant> index) override;

protected:
  Platform::HRESULT CallMethodOrGet(Platform::DISPID member, std::span<Platform::Variant> args, bool namedArgs,
                                    Platform::Variant& result, bool& writeBack) override;
};

} // namespace Kavlo
