#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionInfo.h"

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.Arguments.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.EnvironmentBlock.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.MethodNames.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.OptionsObject.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <array>

namespace Kavlo {

using Platform::DISPID;
using Platform::HRESULT;
using Platform::TDispMemberKind;
using Platform::Variant;

namespace {

// The late-bound names of the action info; a name's number is
// FirstMethodID + its position.
constexpr std::array<std::string_view, 49> MethodNames{"Get_Enabled",
                                                       "Set_Enabled",
                                                       "Get_IgnoreFailure",
                                                       "Set_IgnoreFailure",
                                                       "Get_Description",
                                                       "Set_Description",
                                                       "Get_Comment",
                                                       "Set_Comment",
                                                       "Get_PauseInterval",
                                                       "Set_PauseInterval",
                                                       "Get_MaxRetryAttempts",
                                                       "Set_MaxRetryAttempts",
                                                       "Get_RetryPauseInterval",
                                                       "Set_RetryPauseInterval",
                                                       "Get_SuppressStatusMessages",
                                                       "Set_SuppressStatusMessages",
                                                       "Get_LogToVariable",
                                                       "Set_LogToVariable",
                                                       "Get_ExecuteConditionScriptText",
                                                       "Set_ExecuteConditionScriptText",
                                                       "Get_ExecuteConditionScriptLang",
                                                       "Set_ExecuteConditionScriptLang",
                                                       "Get_Copyright",
                                                       "Get_CanTimeout",
                                                       "Get_EnableTimeout",
                                                       "Set_EnableTimeout",
                                                       "Get_TimeoutLength",
                                                       "Set_TimeoutLength",
                                                       "PrivateSendLogMessage",
                                                       "PrivateSendProgressMessage",
                                                       "PrivateExecuteScriptEvent",
                                                       "PrivateExpandExpression",
                                                       "PrivateTryExpandExpression",
                                                       "GetScriptEvents",
                                                       "PrivateSendValidationErrorMessage",
                                                       "PrivateGetVariablesList",
                                                       "PrivateSetVariable",
                                                       "PrivateGetOptionsObject",
                                                       "PrivateTryExpandExpressionValidate",
                                                       "DecryptString",
                                                       "EncryptString",
                                                       "PrivateGetVariable",
                                                       "Get_IsStopSignalled",
                                                       "PrivateStartMessageGroup",
                                                       "PrivateEndMessageGroup",
                                                       "PrivateSendOptionsValidationError",
                                                       "PrivateSendStringMetric",
                                                       "PrivateSendIntegerMetric",
                                                       "PrivateSetLogTitle"};

constexpr DISPID TryExpandID = FirstMethodID + 32;
constexpr DISPID TryExpandValidateID = FirstMethodID + 38;

// The late-bound numbers of the user action info.
constexpr DISPID EnabledID = 999;
constexpr DISPID IgnoreFailureID = 998;
constexpr DISPID DescriptionID = 997;
// The user action info numbers the members of the interfaces from here on,
// clear of the property store's indexes.
constexpr DISPID UserInterfaceMemberOffset = 1 << 24;

template <class I>
std::shared_ptr<I> Supports(const std::shared_ptr<IZBAction>& action)
{
  return std::dynamic_pointer_cast<I>(action);
}

std::int32_t ToInt32(std::uint32_t value)
{
  return static_cast<std::int32_t>(value);
}

std::uint32_t ToCount(std::int32_t value, const char* what)
{
  if (value < 0)
    throw Platform::EArgumentOutOfRangeException(std::string(what) + " cannot be negative: " + std::to_string(value));
  return static_cast<std::uint32_t>(value);
}

void SetScriptParameter(const IZBActionScriptPtr& script, const std::string& name, const Variant& value)
{
  if (const IZBActionScriptParameterPtr parameter = script->GetParams()->GetParamByName(name))
    parameter->SetValue(value);
}

int Int(std::span<const Variant> params, std::size_t index)
{
  return static_cast<int>(ArgumentAt(params, index).AsInt64());
}

std::string Text(std::span<const Variant> params, std::size_t index)
{
  return ArgumentAt(params, index).AsString();
}

bool Bool(std::span<const Variant> params, std::size_t index)
{
  return ArgumentAt(params, index).AsBoolean();
}

} // namespace

std::string OptionsPageTitle(const std::string& optionsName)
{
  if (Platform::Utf8LowerCase(optionsName).find("options") != std::string::npos)
    return optionsName;
  return std::string(Platform::Trim(optionsName)) + " Options";
}

TZBActionInfo::TZBActionInfo(const std::shared_ptr<IZBAction>& action, IPropertyStorePtr propertyStore)
  : FAction(action), FPropertyStore(std::move(propertyStore))
{}

std::shared_ptr<IZBAction> TZBActionInfo::Action() const
{
  std::shared_ptr<IZBAction> action = FAction.lock();
  if (!action)
    throw Exception("The action of this action info has finished");
  return action;
}

// IActionInfo

bool TZBActionInfo::Get_Enabled()
{
  return Action()->GetEnabled();
}

void TZBActionInfo::Set_Enabled(bool value)
{
  Action()->SetEnabled(value);
}

bool TZBActionInfo::Get_IgnoreFailure()
{
  return Action()->GetIgnoreFailure();
}

void TZBActionInfo::Set_IgnoreFailure(bool value)
{
  Action()->SetIgnoreFailure(value);
}

std::string TZBActionInfo::Get_Description()
{
  return Action()->GetDescription();
}

void TZBActionInfo::Set_Description(const std::string& value)
{
  Action()->SetDescription(value);
}

std::string TZBActionInfo::Get_Comment()
{
  return Action()->GetActionComment();
}

void TZBActionInfo::Set_Comment(const std::string& value)
{
  Action()->SetActionComment(value);
}

std::int32_t TZBActionInfo::Get_PauseInterval()
{
  return ToInt32(Action()->GetPauseInterval());
}

void TZBActionInfo::Set_PauseInterval(std::int32_t value)
{
  Action()->SetPauseInterval(ToCount(value, "The pause interval"));
}

std::int32_t TZBActionInfo::Get_MaxRetryAttempts()
{
  return ToInt32(Action()->GetMaxRetryAttempts());
}

void TZBActionInfo::Set_MaxRetryAttempts(std::int32_t value)
{
  Action()->SetMaxRetryAttempts(ToCount(value, "The number of retry attempts"));
}

std::int32_t TZBActionInfo::Get_RetryPauseInterval()
{
  return ToInt32(Action()->GetRetryPauseInterval());
}

void TZBActionInfo::Set_RetryPauseInterval(std::int32_t value)
{
  Action()->SetRtryPauseInterval(ToCount(value, "The retry pause interval"));
}

bool TZBActionInfo::Get_SuppressStatusMessages()
{
  return Action()->GetSuppressStatusMessages();
}

void TZBActionInfo::Set_SuppressStatusMessages(bool value)
{
  Action()->SetSuppressStatusMessages(value);
}

std::string TZBActionInfo::Get_LogToVariable()
{
  return Action()->GetLogToVariable();
}

void TZBActionInfo::Set_LogToVariable(const std::string& value)
{
  Action()->SetLogToVariable(value);
}

std::string TZBActionInfo::Get_ExecuteConditionScriptText()
{
  const IZBActionScriptPtr condition = Action()->GetCondition();
  return condition ? condition->GetScript() : std::string();
}

void TZBActionInfo::Set_ExecuteConditionScriptText(const std::string& value)
{
  if (const IZBActionScriptPtr condition = Action()->GetCondition())
    condition->SetScript(value);
}

std::string TZBActionInfo::Get_ExecuteConditionScriptLang()
{
  const IZBActionScriptPtr condition = Action()->GetCondition();
  return condition ? condition->GetScriptLanguage() : std::string();
}

void TZBActionInfo::Set_ExecuteConditionScriptLang(const std::string& value)
{
  if (const IZBActionScriptPtr condition = Action()->GetCondition())
    condition->SetScriptLanguage(value);
}

std::string TZBActionInfo::Get_Copyright()
{
  const IZBUserActionDefPtr definition = TCoreCustomActions::Services()->FindActionDef(Action()->GetActionTypeID());
  return definition ? definition->GetCopyright() : std::string();
}

bool TZBActionInfo::Get_CanTimeout()
{
  return Action()->GetCanTimeout();
}

bool TZBActionInfo::Get_EnableTimeout()
{
  const auto timeout = Supports<IZBTimeoutAction>(Action());
  return timeout && timeout->GetEnableTimeout();
}

void TZBActionInfo::Set_EnableTimeout(bool value)
{
  if (const auto timeout = Supports<IZBTimeoutAction>(Action()))
    timeout->SetEnableTimeout(value);
}

std::int32_t TZBActionInfo::Get_TimeoutLength()
{
  const auto timeout = Supports<IZBTimeoutAction>(Action());
  return timeout ? ToInt32(timeout->GetTimeoutLength()) : 0;
}

void TZBActionInfo::Set_TimeoutLength(std::int32_t value)
{
  if (const auto timeout = Supports<IZBTimeoutAction>(Action()))
    timeout->SetTimeoutLength(ToCount(value, "The timeout length"));
}

ICustomEnvironmentBlockPtr TZBActionInfo::Get_EnvironmentBlock()
{
  Action();
  if (!FEnvironmentBlock)
    FEnvironmentBlock = CoEnvironmentBlock::Create();
  return FEnvironmentBlock;
}

// IActionInfoPrivate

void TZBActionInfo::PrivateSendLogMessage(const std::string& text, std::int32_t statusTag)
{
  if (statusTag < 0 || statusTag > static_cast<std::int32_t>(TStatusTag::Debug))
    throw Platform::EArgumentOutOfRangeException("No message level has the number " + std::to_string(statusTag));
  Action()->SendMessage(text, static_cast<TStatusTag>(statusTag));
}

void TZBActionInfo::PrivateSendProgressMessage(const std::string& text, std::int32_t progress)
{
  Action()->SendProgress(text, progress);
}

bool TZBActionInfo::PrivateExecuteScriptEvent(const std::string& scriptName)
{
  const std::shared_ptr<IZBAction> action = Action();
  const IZBActionScriptPtr script = action->GetScriptByName(scriptName);
  if (!script)
    return false;
  if (Platform::Trim(script->GetScript()).empty())
    return true;
  const auto clearParameters = [&] {
    SetScriptParameter(script, "Action", Variant::Null());
    SetScriptParameter(script, "ActionProperties", Variant::Null());
  };
  SetScriptParameter(script, "Action", ScriptObjectOf(action));
  SetScriptParameter(script, "ActionProperties", ScriptObjectOf(FPropertyStore));
  bool ran = false;
  try {
    Variant result;
    ran = action->GetObjectImplmentation()->ExecuteScript(script->GetName(), result);
  } catch (...) {
    clearParameters();
    throw;
  }
  clearParameters();
  return ran;
}

std::string TZBActionInfo::PrivateExpandExpression(const std::string& text, bool raiseExceptions)
{
  return Action()->ExpandExpression(text, raiseExceptions);
}

bool TZBActionInfo::PrivateTryExpandExpression(const std::string& propertyName, const std::string& text,
                                               bool failIfBlank, std::string& expanded)
{
  std::string value;
  if (!Action()->TryExpandExpression(propertyName, text, value, failIfBlank))
    return false;
  expanded = value;
  return true;
}

ICustomActionEventsPtr TZBActionInfo::GetScriptEvents()
{
  const auto events = Supports<IZBCustomActionEvents>(Action());
  return events ? std::make_shared<TZBCustomActionEventsWrapper>(events) : nullptr;
}

void TZBActionInfo::PrivateSendValidationErrorMessage(const std::string& title, const std::string& text)
{
  if (const auto validation = Supports<IZBActionValidation>(Action()))
    validation->AddValidationErrorMessage(title, text);
}

IVariablesListPtr TZBActionInfo::PrivateGetVariablesList(bool editableOnly)
{
  const std::shared_ptr<IZBAction> action = Action();
  IVariablesListPtr list = CoVariablesList::Create();
  if (const auto builder = std::dynamic_pointer_cast<IVariablesListBuilder>(list)) {
    Platform::TStringList lines;
    action->GetVariablesList(lines, editableOnly, TVariableScopes(), false, TVariableTypes());
    for (int i = 0; i < lines.Count(); ++i)
      builder->Add(lines.Strings(i));
  }
  return list;
}

void TZBActionInfo::PrivateSetVariable(const std::string& name, const Variant& value)
{
  Action()->SetVariable(name, value);
}

IOptionsObjectPtr TZBActionInfo::PrivateGetOptionsObject(const std::string& category, const std::string& title)
{
  Action();
  const auto options = std::dynamic_pointer_cast<IZBCustomOptionsObject>(OptionsService()->GetOptions(category, title));
  return options ? std::make_shared<TZBCustomOptionsObjectWrapper>(options) : nullptr;
}

bool TZBActionInfo::PrivateTryExpandExpressionValidate(const std::string& propertyName, const std::string& text,
                                                       bool mustNotBeBlank, std::string& expanded)
{
  const std::shared_ptr<IZBAction> action = Action();
  const auto validation = Supports<IZBActionValidation>(action);
  if (!validation) {
    expanded.clear();
    return false;
  }
  std::string value;
  try {
    value = action->ExpandExpression(text, true);
  } catch (const Exception& error) {
    validation->AddValidationErrorMessage(propertyName, error.Message());
    return false;
  }
  if (value.empty() && mustNotBeBlank) {
    validation->AddValidationErrorMessage(propertyName, "Property " + propertyName + " cannot be blank!");
    return false;
  }
  expanded = value;
  return true;
}

std::string TZBActionInfo::DecryptString(const std::string& text)
{
  return Action()->GetObjectImplmentation()->DecryptString(text);
}

std::string TZBActionInfo::EncryptString(const std::string& text)
{
  return Action()->GetObjectImplmentation()->EncryptString(text);
}

Variant TZBActionInfo::PrivateGetVariable(const std::string& name)
{
  return Action()->GetVariableValue(name);
}

bool TZBActionInfo::Get_IsStopSignalled()
{
  return Action()->GetStopSignalled();
}

void TZBActionInfo::PrivateStartMessageGroup(const std::string& title)
{
  Action()->StartMessageGroup(title, TMessageGroupType::gtMessages, TStatusTag::Information);
}

void TZBActionInfo::PrivateEndMessageGroup()
{
  Action()->EndMessageGroup();
}

void TZBActionInfo::PrivateSendOptionsValidationError(const std::string& text)
{
  const std::shared_ptr<IZBAction> action = Action();
  const auto validation = Supports<IZBActionValidation>(action);
  if (!validation)
    return;
  const IZBUserActionPackageDefPtr package =
    TCoreCustomActions::Services()->FindActionPackage(action->GetActionTypeID());
  const IZBUserOptionsDefPtr definition = package ? package->GetOptions() : nullptr;
  if (!definition)
    return;
  if (const IZBOptionsObjectPtr options =
        OptionsService()->GetOptions(definition->GetCategory(), definition->GetTitle())) {
    const std::string name = options->GetOptionsName();
    validation->AddOptionsValidationError(OptionsPageTitle(name), text, name);
  }
}

void TZBActionInfo::PrivateSendStringMetric(const std::string& category, const std::string& metric,
                                            const std::string& value)
{
  Action()->SendMetricString(category, metric, value, false);
}

void TZBActionInfo::PrivateSendIntegerMetric(const std::string& category, const std::string& metric, std::int32_t value)
{
  Action()->SendMetricInt(category, metric, value, false);
}

void TZBActionInfo::PrivateSetLogTitle(const std::string& title)
{
  Action()->SetLogTitle(title);
}

// Late binding

DISPID TZBActionInfo::GetIDOfName(const std::string& name)
{
  return MethodIDOfName(MethodNames, name);
}

TDispMemberKind TZBActionInfo::GetMemberKind(DISPID member)
{
  return MethodKindOf(MethodNames, member);
}

HRESULT TZBActionInfo::CallMethodOrGet(DISPID member, std::span<Variant> args, bool namedArgs, Variant& result,
                                       bool& writeBack)
{
  if (CallTryExpand(member, args, result, writeBack))
    return Platform::S_OK;
  return TZBInterfacedDispatchWrapper::CallMethodOrGet(member, args, namedArgs, result, writeBack);
}

bool TZBActionInfo::CallTryExpand(DISPID member, std::span<Variant> args, Variant& result, bool& writeBack)
{
  if (member != TryExpandID && member != TryExpandValidateID)
    return false;
  const std::span<const Variant> params(args.data(), args.size());
  std::string expanded = args.size() > 3 ? args[3].AsString() : std::string();
  const bool succeeded = member == TryExpandID
    ? PrivateTryExpandExpression(Text(params, 0), Text(params, 1), Bool(params, 2), expanded)
    : PrivateTryExpandExpressionValidate(Text(params, 0), Text(params, 1), Bool(params, 2), expanded);
  if (args.size() > 3) {
    args[3] = Variant(expanded);
    writeBack = true;
  }
  result = Variant(succeeded);
  return true;
}

bool TZBActionInfo::InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant> params)
{
  return InvokeInterfaceMember(dispID, result, params);
}

bool TZBActionInfo::InvokeInterfaceMember(DISPID dispID, Variant& result, std::span<const Variant> params)
{
  const auto done = [&result](Variant value = Variant()) {
    result = std::move(value);
    return true;
  };
  switch (dispID - FirstMethodID) {
  case 0:
    return done(Variant(Get_Enabled()));
  case 1:
    Set_Enabled(Bool(params, 0));
    return done();
  case 2:
    return done(Variant(Get_IgnoreFailure()));
  case 3:
    Set_IgnoreFailure(Bool(params, 0));
    return done();
  case 4:
    return done(Variant(Get_Description()));
  case 5:
    Set_Description(Text(params, 0));
    return done();
  case 6:
    return done(Variant(Get_Comment()));
  case 7:
    Set_Comment(Text(params, 0));
    return done();
  case 8:
    return done(Variant(Get_PauseInterval()));
  case 9:
    Set_PauseInterval(Int(params, 0));
    return done();
  case 10:
    return done(Variant(Get_MaxRetryAttempts()));
  case 11:
    Set_MaxRetryAttempts(Int(params, 0));
    return done();
  case 12:
    return done(Variant(Get_RetryPauseInterval()));
  case 13:
    Set_RetryPauseInterval(Int(params, 0));
    return done();
  case 14:
    return done(Variant(Get_SuppressStatusMessages()));
  case 15:
    Set_SuppressStatusMessages(Bool(params, 0));
    return done();
  case 16:
    return done(Variant(Get_LogToVariable()));
  case 17:
    Set_LogToVariable(Text(params, 0));
    return done();
  case 18:
    return done(Variant(Get_ExecuteConditionScriptText()));
  case 19:
    Set_ExecuteConditionScriptText(Text(params, 0));
    return done();
  case 20:
    return done(Variant(Get_ExecuteConditionScriptLang()));
  case 21:
    Set_ExecuteConditionScriptLang(Text(params, 0));
    return done();
  case 22:
    return done(Variant(Get_Copyright()));
  case 23:
    return done(Variant(Get_CanTimeout()));
  case 24:
    return done(Variant(Get_EnableTimeout()));
  case 25:
    Set_EnableTimeout(Bool(params, 0));
    return done();
  case 26:
    return done(Variant(Get_TimeoutLength()));
  case 27:
    Set_TimeoutLength(Int(params, 0));
    return done();
  case 28:
    PrivateSendLogMessage(Text(params, 0), Int(params, 1));
    return done();
  case 29:
    PrivateSendProgressMessage(Text(params, 0), Int(params, 1));
    return done();
  case 30:
    return done(Variant(PrivateExecuteScriptEvent(Text(params, 0))));
  case 31:
    return done(Variant(PrivateExpandExpression(Text(params, 0), Bool(params, 1))));
  case 33:
    return done(Variant(IInterfacePtr(GetScriptEvents())));
  case 34:
    PrivateSendValidationErrorMessage(Text(params, 0), Text(params, 1));
    return done();
  case 35:
    return done(Variant(IInterfacePtr(PrivateGetVariablesList(Bool(params, 0)))));
  case 36:
    PrivateSetVariable(Text(params, 0), ArgumentAt(params, 1));
    return done();
  case 37:
    return done(Variant(IInterfacePtr(PrivateGetOptionsObject(Text(params, 0), Text(params, 1)))));
  case 39:
    return done(Variant(DecryptString(Text(params, 0))));
  case 40:
    return done(Variant(EncryptString(Text(params, 0))));
  case 41:
    return done(PrivateGetVariable(Text(params, 0)));
  case 42:
    return done(Variant(Get_IsStopSignalled()));
  case 43:
    PrivateStartMessageGroup(Text(params, 0));
    return done();
  case 44:
    PrivateEndMessageGroup();
    return done();
  case 45:
    PrivateSendOptionsValidationError(Text(params, 0));
    return done();
  case 46:
    PrivateSendStringMetric(Text(params, 0), Text(params, 1), Text(params, 2));
    return done();
  case 47:
    PrivateSendIntegerMetric(Text(params, 0), Text(params, 1), Int(params, 2));
    return done();
  case 48:
    PrivateSetLogTitle(Text(params, 0));
    return done();
  default:
    return false;
  }
}

// TZBUserActionInfo

DISPID TZBUserActionInfo::GetIDOfName(const std::string& name)
{
  if (Platform::SameName(name, "enabled"))
    return EnabledID;
  if (Platform::SameName(name, "ignorefailure"))
    return IgnoreFailureID;
  if (Platform::SameName(name, "description"))
    return DescriptionID;
  const DISPID property = PropertyStore() ? PropertyStore()->IndexOf(name) : Platform::DISPID_UNKNOWN;
  if (property != Platform::DISPID_UNKNOWN)
    return property;
  const DISPID member = TZBActionInfo::GetIDOfName(name);
  return member == Platform::DISPID_UNKNOWN ? member : member + UserInterfaceMemberOffset;
}

TDispMemberKind TZBUserActionInfo::GetMemberKind(DISPID member)
{
  if (member >= UserInterfaceMemberOffset)
    return TZBActionInfo::GetMemberKind(member - UserInterfaceMemberOffset);
  const bool known = member == EnabledID || member == IgnoreFailureID || member == DescriptionID ||
    (PropertyStore() && PropertyStore()->Item(member));
  return known ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkUnknown;
}

HRESULT TZBUserActionInfo::CallMethodOrGet(DISPID member, std::span<Variant> args, bool namedArgs, Variant& result,
                                           bool& writeBack)
{
  if (member >= UserInterfaceMemberOffset && CallTryExpand(member - UserInterfaceMemberOffset, args, result, writeBack))
    return Platform::S_OK;
  return TZBInterfacedDispatchWrapper::CallMethodOrGet(member, args, namedArgs, result, writeBack);
}

bool TZBUserActionInfo::InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant> params)
{
  if (dispID >= UserInterfaceMemberOffset)
    return InvokeInterfaceMember(dispID - UserInterfaceMemberOffset, result, params);
  switch (dispID) {
  case DescriptionID:
    result = Variant(Get_Description());
    return true;
  case IgnoreFailureID:
    result = Variant(Get_IgnoreFailure());
    return true;
  case EnabledID:
    result = Variant(Get_Enabled());
    return true;
  default:
    break;
  }
  Action();
  const IPropertyPtr property = PropertyStore() ? PropertyStore()->Item(dispID) : nullptr;
  if (!property)
    return false;
  result = property->GetValue();
  return true;
}

bool TZBUserActionInfo::InvokePropertyPut(DISPID dispID, const Variant& value, std::span<const Variant> /*index*/)
{
  switch (dispID) {
  case DescriptionID:
    Set_Description(value.AsString());
    return true;
  case IgnoreFailureID:
    Set_IgnoreFailure(value.AsBoolean());
    return true;
  case EnabledID:
    Set_Enabled(value.AsBoolean());
    return true;
  default:
    break;
  }
  Action();
  const IPropertyPtr property = PropertyStore() ? PropertyStore()->Item(dispID) : nullptr;
  if (!property)
    return false;
  property->SetValue(value);
  return true;
}

} // namespace Kavlo
