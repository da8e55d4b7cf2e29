/*
 * The code gives scripts and other late-bound callers access to one action and, in the user
 * variant, to that action's properties. A name becomes a number through a member table,
 * CallMethodOrGet takes the call, and InvokeInterfaceMember unpacks the arguments and calls the
 * typed method, which forwards to the action. The action is held weakly and fetched through
 * Action(), which throws once it is gone. Two expansion methods take a separate path through
 * CallTryExpand because they change an argument. The user variant puts its own three properties,
 * the property store and the shared methods into one number space.
 */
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

namespace Kavlo {

using Platform::DISPID;
using Platform::HRESULT;
using Platform::TDispMemberKind;
using Platform::Variant;

namespace {

// The late-bound members of the action info, numbered from FirstMethodID.
enum class TActionInfoMember : Platform::DISPID {
  // The numbers run on without gaps, so SetEnabled is FirstMethodID + 1 and GetIgnoreFailure is
  // FirstMethodID + 2. Inserting a value in the middle renumbers all that follow; the table and
  // the switch use the names and follow along.
  GetEnabled = FirstMethodID,
  SetEnabled,
  GetIgnoreFailure,
  SetIgnoreFailure,
  GetDescription,
  SetDescription,
  GetComment,
  SetComment,
  GetPauseInterval,
  SetPauseInterval,
  GetMaxRetryAttempts,
  SetMaxRetryAttempts,
  GetRetryPauseInterval,
  SetRetryPauseInterval,
  GetSuppressStatusMessages,
  SetSuppressStatusMessages,
  GetLogToVariable,
  SetLogToVariable,
  GetExecuteConditionScriptText,
  SetExecuteConditionScriptText,
  GetExecuteConditionScriptLang,
  SetExecuteConditionScriptLang,
  GetCopyright,
  GetCanTimeout,
  GetEnableTimeout,
  SetEnableTimeout,
  GetTimeoutLength,
  SetTimeoutLength,
  PrivateSendLogMessage,
  PrivateSendProgressMessage,
  PrivateExecuteScriptEvent,
  PrivateExpandExpression,
  PrivateTryExpandExpression,
  GetScriptEvents,
  PrivateSendValidationErrorMessage,
  PrivateGetVariablesList,
  PrivateSetVariable,
  PrivateGetOptionsObject,
  PrivateTryExpandExpressionValidate,
  DecryptString,
  EncryptString,
  PrivateGetVariable,
  GetIsStopSignalled,
  PrivateStartMessageGroup,
  PrivateEndMessageGroup,
  PrivateSendOptionsValidationError,
  PrivateSendStringMetric,
  PrivateSendIntegerMetric,
  PrivateSetLogTitle,
};

// Getters and setters are registered as methods too, so a script calls get_enabled() and
// set_enabled(x) and does not assign a property. A new member needs an enum value, a row here and
// a case in InvokeInterfaceMember, or handling in CallTryExpand if it must write to an argument.
constexpr Platform::TScriptMember ActionInfoMembers[] = {
  Platform::ScriptMethod("get_enabled", TActionInfoMember::GetEnabled),
  Platform::ScriptMethod("set_enabled", TActionInfoMember::SetEnabled),
  Platform::ScriptMethod("get_ignorefailure", TActionInfoMember::GetIgnoreFailure),
  Platform::ScriptMethod("set_ignorefailure", TActionInfoMember::SetIgnoreFailure),
  Platform::ScriptMethod("get_description", TActionInfoMember::GetDescription),
  Platform::ScriptMethod("set_description", TActionInfoMember::SetDescription),
  Platform::ScriptMethod("get_comment", TActionInfoMember::GetComment),
  Platform::ScriptMethod("set_comment", TActionInfoMember::SetComment),
  Platform::ScriptMethod("get_pauseinterval", TActionInfoMember::GetPauseInterval),
  Platform::ScriptMethod("set_pauseinterval", TActionInfoMember::SetPauseInterval),
  Platform::ScriptMethod("get_maxretryattempts", TActionInfoMember::GetMaxRetryAttempts),
  Platform::ScriptMethod("set_maxretryattempts", TActionInfoMember::SetMaxRetryAttempts),
  Platform::ScriptMethod("get_retrypauseinterval", TActionInfoMember::GetRetryPauseInterval),
  Platform::ScriptMethod("set_retrypauseinterval", TActionInfoMember::SetRetryPauseInterval),
  Platform::ScriptMethod("get_suppressstatusmessages", TActionInfoMember::GetSuppressStatusMessages),
  Platform::ScriptMethod("set_suppressstatusmessages", TActionInfoMember::SetSuppressStatusMessages),
  Platform::ScriptMethod("get_logtovariable", TActionInfoMember::GetLogToVariable),
  Platform::ScriptMethod("set_logtovariable", TActionInfoMember::SetLogToVariable),
  Platform::ScriptMethod("get_executeconditionscripttext", TActionInfoMember::GetExecuteConditionScriptText),
  Platform::ScriptMethod("set_executeconditionscripttext", TActionInfoMember::SetExecuteConditionScriptText),
  Platform::ScriptMethod("get_executeconditionscriptlang", TActionInfoMember::GetExecuteConditionScriptLang),
  Platform::ScriptMethod("set_executeconditionscriptlang", TActionInfoMember::SetExecuteConditionScriptLang),
  Platform::ScriptMethod("get_copyright", TActionInfoMember::GetCopyright),
  Platform::ScriptMethod("get_cantimeout", TActionInfoMember::GetCanTimeout),
  Platform::ScriptMethod("get_enabletimeout", TActionInfoMember::GetEnableTimeout),
  Platform::ScriptMethod("set_enabletimeout", TActionInfoMember::SetEnableTimeout),
  Platform::ScriptMethod("get_timeoutlength", TActionInfoMember::GetTimeoutLength),
  Platform::ScriptMethod("set_timeoutlength", TActionInfoMember::SetTimeoutLength),
  Platform::ScriptMethod("privatesendlogmessage", TActionInfoMember::PrivateSendLogMessage),
  Platform::ScriptMethod("privatesendprogressmessage", TActionInfoMember::PrivateSendProgressMessage),
  Platform::ScriptMethod("privateexecutescriptevent", TActionInfoMember::PrivateExecuteScriptEvent),
  Platform::ScriptMethod("privateexpandexpression", TActionInfoMember::PrivateExpandExpression),
  Platform::ScriptMethod("privatetryexpandexpression", TActionInfoMember::PrivateTryExpandExpression),
  Platform::ScriptMethod("getscriptevents", TActionInfoMember::GetScriptEvents),
  Platform::ScriptMethod("privatesendvalidationerrormessage", TActionInfoMember::PrivateSendValidationErrorMessage),
  Platform::ScriptMethod("privategetvariableslist", TActionInfoMember::PrivateGetVariablesList),
  Platform::ScriptMethod("privatesetvariable", TActionInfoMember::PrivateSetVariable),
  Platform::ScriptMethod("privategetoptionsobject", TActionInfoMember::PrivateGetOptionsObject),
  Platform::ScriptMethod("privatetryexpandexpressionvalidate", TActionInfoMember::PrivateTryExpandExpressionValidate),
  Platform::ScriptMethod("decryptstring", TActionInfoMember::DecryptString),
  Platform::ScriptMethod("encryptstring", TActionInfoMember::EncryptString),
  Platform::ScriptMethod("privategetvariable", TActionInfoMember::PrivateGetVariable),
  Platform::ScriptMethod("get_isstopsignalled", TActionInfoMember::GetIsStopSignalled),
  Platform::ScriptMethod("privatestartmessagegroup", TActionInfoMember::PrivateStartMessageGroup),
  Platform::ScriptMethod("privateendmessagegroup", TActionInfoMember::PrivateEndMessageGroup),
  Platform::ScriptMethod("privatesendoptionsvalidationerror", TActionInfoMember::PrivateSendOptionsValidationError),
  Platform::ScriptMethod("privatesendstringmetric", TActionInfoMember::PrivateSendStringMetric),
  Platform::ScriptMethod("privatesendintegermetric", TActionInfoMember::PrivateSendIntegerMetric),
  Platform::ScriptMethod("privatesetlogtitle", TActionInfoMember::PrivateSetLogTitle),
};
const Platform::TScriptMemberTable ActionInfoMemberTable("custom action info", ActionInfoMembers);

// The late-bound members of the user action info beyond the property
// store's properties.
enum class TUserMember : DISPID { Description = 997, IgnoreFailure, Enabled };

// These are registered as properties, unlike the rows of ActionInfoMembers, so they are read
// through InvokeMethodOrGet and assigned through InvokePropertyPut. Their numbers follow from the
// first one: 997 for Description, 998 for IgnoreFailure and 999 for Enabled.
constexpr Platform::TScriptMember UserMembers[] = {
  Platform::ScriptProperty("enabled", TUserMember::Enabled),
  Platform::ScriptProperty("ignorefailure", TUserMember::IgnoreFailure),
  Platform::ScriptProperty("description", TUserMember::Description),
};
const Platform::TScriptMemberTable UserMemberTable("custom action user action info", UserMembers);
// The user action info numbers the members of the interfaces from here on,
// clear of the property store's indexes.
constexpr DISPID UserInterfaceMemberOffset = 1 << 24;

// The result is null when the action does not implement I, which callers here take to mean that
// the feature is not supported. A result that is not null shares ownership, so it keeps the action
// alive while it is in use.
template <class I>
std::shared_ptr<I> Supports(const std::shared_ptr<IZBAction>& action)
{
  return std::dynamic_pointer_cast<I>(action);
}

// The action keeps its counts unsigned, while the script interface is signed. A count stored
// through the setters here has passed ToCount, so it is at most 2147483647 and comes back
// unchanged.
std::int32_t ToInt32(std::uint32_t value)
{
  return static_cast<std::int32_t>(value);
}

// Without the check, -1 would be converted to 4294967295 and become an enormous interval or count.
// The text in what opens the message, as in "The pause interval cannot be negative: -1".
std::uint32_t ToCount(std::int32_t value, const char* what)
{
  if (value < 0)
    throw Platform::EArgumentOutOfRangeException(std::string(what) + " cannot be negative: " + std::to_string(value));
  return static_cast<std::uint32_t>(value);
}

// A parameter that the script does not have is skipped silently, so a script need not declare both
// of the parameters that PrivateExecuteScriptEvent offers.
void SetScriptParameter(const IZBActionScriptPtr& script, const std::string& name, const Variant& value)
{
  if (const IZBActionScriptParameterPtr parameter = script->GetParams()->GetParamByName(name))
    parameter->SetValue(value);
}

// Int, Text and Bool read the argument at a position counted from 0 and convert it to the type the
// typed method expects. A missing argument is left to ArgumentAt, so the cases of the switch do
// not check the argument count themselves.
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

// The word is looked for anywhere in the name and in any letter case: "Mail" becomes "Mail
// Options", while "Mail Options" and "MAILOPTIONS" are returned as they are. Spaces at the ends
// are trimmed only when the suffix is added.
std::string OptionsPageTitle(const std::string& optionsName)
{
  if (Platform::Utf8LowerCase(optionsName).find("options") != std::string::npos)
    return optionsName;
  return std::string(Platform::Trim(optionsName)) + " Options";
}

// The action is kept as a weak reference, so a script that holds on to this object does not
// prolong the life of the action. The property store is held through the pointer passed in and may
// be null; the user variant tests for that before using it.
TZBActionInfo::TZBActionInfo(const std::shared_ptr<IZBAction>& action, IPropertyStorePtr propertyStore)
  : FAction(action), FPropertyStore(std::move(propertyStore))
{}

// The returned pointer owns a share of the action, so the action cannot vanish in the middle of
// the call that uses it. Fetch it anew for each operation and do not store it in a field, or the
// weak reference loses its purpose.
std::shared_ptr<IZBAction> TZBActionInfo::Action() const
{
  std::shared_ptr<IZBAction> action = FAction.lock();
  // A script may still hold this object when the action is gone; it then gets an exception with a
  // clear message where it would otherwise meet a null pointer.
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
  // A negative interval throws before the setter runs, so the action keeps its former value. The
  // retry count and the retry pause below behave the same way.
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

// An action without a condition gives an empty string, so the caller cannot tell a missing
// condition from one whose script is empty.
std::string TZBActionInfo::Get_ExecuteConditionScriptText()
{
  const IZBActionScriptPtr condition = Action()->GetCondition();
  return condition ? condition->GetScript() : std::string();
}

void TZBActionInfo::Set_ExecuteConditionScriptText(const std::string& value)
{
  // Without a condition the text is dropped without an error, and none is created here. The
  // language setter below does the same, so reading the value back is the way to learn whether it
  // was stored.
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
  // This asks the action itself, while the three timeout members that follow depend on whether it
  // implements IZBTimeoutAction.
  return Action()->GetCanTimeout();
}

bool TZBActionInfo::Get_EnableTimeout()
{
  const auto timeout = Supports<IZBTimeoutAction>(Action());
  // An action without timeout support reports false, the same answer as one whose timeout is
  // switched off.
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
  // Zero stands in for the length when the action has no timeout support.
  return timeout ? ToInt32(timeout->GetTimeoutLength()) : 0;
}

void TZBActionInfo::Set_TimeoutLength(std::int32_t value)
{
  // The conversion takes place inside the branch, so a negative length throws for an action with
  // timeout support and is ignored, like any other length, for one without.
  if (const auto timeout = Supports<IZBTimeoutAction>(Action()))
    timeout->SetTimeoutLength(ToCount(value, "The timeout length"));
}

ICustomEnvironmentBlockPtr TZBActionInfo::Get_EnvironmentBlock()
{
  // The result is not needed; the call is there to throw if the action has finished, since nothing
  // else in this method touches it.
  Action();
  // The block is created on first use and kept, so later calls return the same object and changes
  // made through it stay visible.
  if (!FEnvironmentBlock)
    FEnvironmentBlock = CoEnvironmentBlock::Create();
  return FEnvironmentBlock;
}

// IActionInfoPrivate

void TZBActionInfo::PrivateSendLogMessage(const std::string& text, std::int32_t statusTag)
{
  // The number comes from the caller and is cast to an enum, which would accept any value, so the
  // range is tested first. The test relies on Debug being the highest level and on levels starting
  // at 0; a level added after Debug would be refused until this bound is changed.
  if (statusTag < 0 || statusTag > static_cast<std::int32_t>(TStatusTag::Debug))
    throw Platform::EArgumentOutOfRangeException("No message level has the number " + std::to_string(statusTag));
  Action()->SendMessage(text, static_cast<TStatusTag>(statusTag));
}

void TZBActionInfo::PrivateSendProgressMessage(const std::string& text, std::int32_t progress)
{
  Action()->SendProgress(text, progress);
}

// The result is false when the action has no script of that name and true when the script is
// blank, although nothing runs then. Otherwise it is what ExecuteScript returned. An exception
// from the script reaches the caller after the parameters have been cleared.
bool TZBActionInfo::PrivateExecuteScriptEvent(const std::string& scriptName)
{
  // The pointer is held in a local for the whole method, so the action outlives the script run
  // even if its other owners let go meanwhile.
  const std::shared_ptr<IZBAction> action = Action();
  const IZBActionScriptPtr script = action->GetScriptByName(scriptName);
  if (!script)
    return false;
  // A script of nothing but white space counts as done, which spares setting up the parameters and
  // starting the script engine.
  if (Platform::Trim(script->GetScript()).empty())
    return true;
  // Clearing stops the script's parameters from holding on to the action and property objects
  // after the run. It is a lambda because both the normal and the failing path need it.
  const auto clearParameters = [&] {
    SetScriptParameter(script, "Action", Variant::Null());
    SetScriptParameter(script, "ActionProperties", Variant::Null());
  };
  // The parameters must be filled before ExecuteScript, since the script is run by name and is
  // given nothing else here.
  SetScriptParameter(script, "Action", ScriptObjectOf(action));
  SetScriptParameter(script, "ActionProperties", ScriptObjectOf(FPropertyStore));
  bool ran = false;
  try {
    // The value that the script returns is received because the call requires it, and is then
    // dropped; callers learn only whether the script ran.
    Variant result;
    ran = action->GetObjectImplmentation()->ExecuteScript(script->GetName(), result);
  } catch (...) {
    // All exception types are caught so that the clearing happens in each case, and the bare throw
    // passes on the original exception unchanged.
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
  // The expansion goes into a local first, so the caller's text keeps its old value when the
  // expansion fails. CallTryExpand relies on this when it writes the fourth argument back.
  std::string value;
  if (!Action()->TryExpandExpression(propertyName, text, value, failIfBlank))
    return false;
  expanded = value;
  return true;
}

ICustomActionEventsPtr TZBActionInfo::GetScriptEvents()
{
  const auto events = Supports<IZBCustomActionEvents>(Action());
  // A new wrapper is made on each call, so two calls return different objects around the same
  // action. An action without script events gives null.
  return events ? std::make_shared<TZBCustomActionEventsWrapper>(events) : nullptr;
}

void TZBActionInfo::PrivateSendValidationErrorMessage(const std::string& title, const std::string& text)
{
  // An action that does not take part in validation drops the message silently, so scripts can
  // call this without asking first.
  if (const auto validation = Supports<IZBActionValidation>(Action()))
    validation->AddValidationErrorMessage(title, text);
}

IVariablesListPtr TZBActionInfo::PrivateGetVariablesList(bool editableOnly)
{
  const std::shared_ptr<IZBAction> action = Action();
  IVariablesListPtr list = CoVariablesList::Create();
  // The list is returned through its reading interface, and filling it needs the builder
  // interface. If the object does not offer that, the caller gets the list as it was created, not
  // null.
  if (const auto builder = std::dynamic_pointer_cast<IVariablesListBuilder>(list)) {
    Platform::TStringList lines;
    action->GetVariablesList(lines, editableOnly, TVariableScopes(), false, TVariableTypes());
    // The action delivers its variables as lines of text, and the builder receives them one at a
    // time in the same order.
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
  // The lookup below does not involve the action; this call makes the method fail, like the
  // others, once the action has finished.
  Action();
  const auto options = std::dynamic_pointer_cast<IZBCustomOptionsObject>(OptionsService()->GetOptions(category, title));
  // The cast gives null both when no options object is found and when the one found is not of the
  // custom kind, and the caller receives null in both cases.
  return options ? std::make_shared<TZBCustomOptionsObjectWrapper>(options) : nullptr;
}

// Unlike PrivateTryExpandExpression, this reports the reason for a failure itself, as a validation
// message under the property name, so the script only needs to look at the result.
bool TZBActionInfo::PrivateTryExpandExpressionValidate(const std::string& propertyName, const std::string& text,
                                                       bool mustNotBeBlank, std::string& expanded)
{
  const std::shared_ptr<IZBAction> action = Action();
  const auto validation = Supports<IZBActionValidation>(action);
  // With nowhere to report errors, the text is not expanded at all. This is the one failure that
  // also empties the output; the two below leave it as it was.
  if (!validation) {
    expanded.clear();
    return false;
  }
  std::string value;
  try {
    // Passing true asks for an exception on a bad expression, and its message becomes the
    // validation text. Exceptions not derived from Exception are not caught and go on to the
    // caller.
    value = action->ExpandExpression(text, true);
  } catch (const Exception& error) {
    validation->AddValidationErrorMessage(propertyName, error.Message());
    return false;
  }
  // The test is made on the expanded value, so an expression that is not blank itself but expands
  // to nothing is refused too. For a property called Path the message reads "Property Path cannot
  // be blank!". When blanks are allowed, an empty value is a success.
  if (value.empty() && mustNotBeBlank) {
    validation->AddValidationErrorMessage(propertyName, "Property " + propertyName + " cannot be blank!");
    return false;
  }
  expanded = value;
  return true;
}

std::string TZBActionInfo::DecryptString(const std::string& text)
{
  // Both string conversions are left to the action's implementation object, so this class holds no
  // key or method of its own.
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
  // The flag is read from the action on each call and not remembered, so a long script can ask
  // repeatedly and notice a stop that arrives while it runs.
  return Action()->GetStopSignalled();
}

void TZBActionInfo::PrivateStartMessageGroup(const std::string& title)
{
  // The caller chooses only the title; the group type and the level are fixed. Ending a group
  // takes no title or handle, so the caller has to pair the two calls, also when an error cuts its
  // work short.
  Action()->StartMessageGroup(title, TMessageGroupType::gtMessages, TStatusTag::Information);
}

void TZBActionInfo::PrivateEndMessageGroup()
{
  Action()->EndMessageGroup();
}

// The options page is found from the action alone: its type ID leads to the package, the package
// to its options definition, and the category and title of that to the options object. If any link
// is missing, the message is dropped without an error.
void TZBActionInfo::PrivateSendOptionsValidationError(const std::string& text)
{
  const std::shared_ptr<IZBAction> action = Action();
  const auto validation = Supports<IZBActionValidation>(action);
  if (!validation)
    return;
  const IZBUserActionPackageDefPtr package =
    TCoreCustomActions::Services()->FindActionPackage(action->GetActionTypeID());
  // The package may be missing, so it is tested before its options are asked for; both cases then
  // end at the one check below.
  const IZBUserOptionsDefPtr definition = package ? package->GetOptions() : nullptr;
  if (!definition)
    return;
  if (const IZBOptionsObjectPtr options =
        OptionsService()->GetOptions(definition->GetCategory(), definition->GetTitle())) {
    // The name is used twice, once turned into a page title and once unchanged. For an options
    // name of "Mail" the error carries the title "Mail Options" and the name "Mail".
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

const Platform::TScriptMemberTable& TZBActionInfo::MemberTable() const
{
  return ActionInfoMemberTable;
}

// The two expansion methods are tried first because they return text through an argument, and
// InvokeMethodOrGet receives its arguments as const. All other members take the base class's
// route.
HRESULT TZBActionInfo::CallMethodOrGet(DISPID member, std::span<Variant> args, bool namedArgs, Variant& result,
                                       bool& writeBack)
{
  if (CallTryExpand(member, args, result, writeBack))
    return Platform::S_OK;
  return TZBInterfacedDispatchWrapper::CallMethodOrGet(member, args, namedArgs, result, writeBack);
}

bool TZBActionInfo::CallTryExpand(DISPID member, std::span<Variant> args, Variant& result, bool& writeBack)
{
  const auto id = static_cast<TActionInfoMember>(member);
  // Returning false here means that the member is not one of the two, not that an expansion
  // failed; a failed expansion is reported through result.
  if (id != TActionInfoMember::PrivateTryExpandExpression &&
      id != TActionInfoMember::PrivateTryExpandExpressionValidate)
    return false;
  const std::span<const Variant> params(args.data(), args.size());
  // The output argument is optional: with three arguments the caller learns only whether the
  // expansion succeeded. Its present text is taken as the starting value, so a failure that leaves
  // the output alone writes back what was there. With "old" as the fourth argument and a failing
  // PrivateTryExpandExpression, the argument remains "old" and result is false.
  std::string expanded = args.size() > 3 ? args[3].AsString() : std::string();
  const bool succeeded = id == TActionInfoMember::PrivateTryExpandExpression
    ? PrivateTryExpandExpression(Text(params, 0), Text(params, 1), Bool(params, 2), expanded)
    : PrivateTryExpandExpressionValidate(Text(params, 0), Text(params, 1), Bool(params, 2), expanded);
  // The flag is raised only when there is a fourth argument to hand back, and this happens after
  // success and failure alike.
  if (args.size() > 3) {
    args[3] = Variant(expanded);
    writeBack = true;
  }
  result = Variant(succeeded);
  return true;
}

// The work sits in InvokeInterfaceMember so that the user variant can override this method and
// still reach the same switch after removing its offset.
bool TZBActionInfo::InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant> params)
{
  return InvokeInterfaceMember(dispID, result, params);
}

// The result tells whether the number was recognised, not whether the action did anything. Errors
// from the typed methods leave as exceptions, and result is then not assigned.
bool TZBActionInfo::InvokeInterfaceMember(DISPID dispID, Variant& result, std::span<const Variant> params)
{
  // Called without a value, this sets result to an empty Variant, so a setter does not leave an
  // earlier value in it.
  const auto done = [&result](Variant value = Variant()) {
    result = std::move(value);
    return true;
  };
  switch (static_cast<TActionInfoMember>(dispID)) {
  case TActionInfoMember::GetEnabled:
    return done(Variant(Get_Enabled()));
  case TActionInfoMember::SetEnabled:
    Set_Enabled(Bool(params, 0));
    return done();
  case TActionInfoMember::GetIgnoreFailure:
    return done(Variant(Get_IgnoreFailure()));
  case TActionInfoMember::SetIgnoreFailure:
    Set_IgnoreFailure(Bool(params, 0));
    return done();
  case TActionInfoMember::GetDescription:
    return done(Variant(Get_Description()));
  case TActionInfoMember::SetDescription:
    Set_Description(Text(params, 0));
    return done();
  case TActionInfoMember::GetComment:
    return done(Variant(Get_Comment()));
  case TActionInfoMember::SetComment:
    Set_Comment(Text(params, 0));
    return done();
  case TActionInfoMember::GetPauseInterval:
    return done(Variant(Get_PauseInterval()));
  case TActionInfoMember::SetPauseInterval:
    Set_PauseInterval(Int(params, 0));
    return done();
  case TActionInfoMember::GetMaxRetryAttempts:
    return done(Variant(Get_MaxRetryAttempts()));
  case TActionInfoMember::SetMaxRetryAttempts:
    Set_MaxRetryAttempts(Int(params, 0));
    return done();
  case TActionInfoMember::GetRetryPauseInterval:
    return done(Variant(Get_RetryPauseInterval()));
  case TActionInfoMember::SetRetryPauseInterval:
    Set_RetryPauseInterval(Int(params, 0));
    return done();
  case TActionInfoMember::GetSuppressStatusMessages:
    return done(Variant(Get_SuppressStatusMessages()));
  case TActionInfoMember::SetSuppressStatusMessages:
    Set_SuppressStatusMessages(Bool(params, 0));
    return done();
  case TActionInfoMember::GetLogToVariable:
    return done(Variant(Get_LogToVariable()));
  case TActionInfoMember::SetLogToVariable:
    Set_LogToVariable(Text(params, 0));
    return done();
  case TActionInfoMember::GetExecuteConditionScriptText:
    return done(Variant(Get_ExecuteConditionScriptText()));
  case TActionInfoMember::SetExecuteConditionScriptText:
    Set_ExecuteConditionScriptText(Text(params, 0));
    return done();
  case TActionInfoMember::GetExecuteConditionScriptLang:
    return done(Variant(Get_ExecuteConditionScriptLang()));
  case TActionInfoMember::SetExecuteConditionScriptLang:
    Set_ExecuteConditionScriptLang(Text(params, 0));
    return done();
  case TActionInfoMember::GetCopyright:
    return done(Variant(Get_Copyright()));
  case TActionInfoMember::GetCanTimeout:
    return done(Variant(Get_CanTimeout()));
  case TActionInfoMember::GetEnableTimeout:
    return done(Variant(Get_EnableTimeout()));
  case TActionInfoMember::SetEnableTimeout:
    Set_EnableTimeout(Bool(params, 0));
    return done();
  case TActionInfoMember::GetTimeoutLength:
    return done(Variant(Get_TimeoutLength()));
  case TActionInfoMember::SetTimeoutLength:
    Set_TimeoutLength(Int(params, 0));
    return done();
  case TActionInfoMember::PrivateSendLogMessage:
    PrivateSendLogMessage(Text(params, 0), Int(params, 1));
    return done();
  case TActionInfoMember::PrivateSendProgressMessage:
    PrivateSendProgressMessage(Text(params, 0), Int(params, 1));
    return done();
  case TActionInfoMember::PrivateExecuteScriptEvent:
    // The boolean of the script run becomes the script-visible result, while done separately
    // reports that the member exists.
    return done(Variant(PrivateExecuteScriptEvent(Text(params, 0))));
  case TActionInfoMember::PrivateExpandExpression:
    return done(Variant(PrivateExpandExpression(Text(params, 0), Bool(params, 1))));
  case TActionInfoMember::GetScriptEvents:
    // The wrapper is converted to the common interface pointer before it goes into the Variant; a
    // null wrapper is passed on as a null pointer.
    return done(Variant(IInterfacePtr(GetScriptEvents())));
  case TActionInfoMember::PrivateSendValidationErrorMessage:
    PrivateSendValidationErrorMessage(Text(params, 0), Text(params, 1));
    return done();
  case TActionInfoMember::PrivateGetVariablesList:
    return done(Variant(IInterfacePtr(PrivateGetVariablesList(Bool(params, 0)))));
  case TActionInfoMember::PrivateSetVariable:
    // The value is handed over as the Variant it came in, so it is not turned into text on the way
    // to the variable.
    PrivateSetVariable(Text(params, 0), ArgumentAt(params, 1));
    return done();
  case TActionInfoMember::PrivateGetOptionsObject:
    return done(Variant(IInterfacePtr(PrivateGetOptionsObject(Text(params, 0), Text(params, 1)))));
  case TActionInfoMember::DecryptString:
    return done(Variant(DecryptString(Text(params, 0))));
  case TActionInfoMember::EncryptString:
    return done(Variant(EncryptString(Text(params, 0))));
  case TActionInfoMember::PrivateGetVariable:
    // The variable already comes as a Variant, so it is passed on without being wrapped again.
    return done(PrivateGetVariable(Text(params, 0)));
  case TActionInfoMember::GetIsStopSignalled:
    return done(Variant(Get_IsStopSignalled()));
  case TActionInfoMember::PrivateStartMessageGroup:
    PrivateStartMessageGroup(Text(params, 0));
    return done();
  case TActionInfoMember::PrivateEndMessageGroup:
    PrivateEndMessageGroup();
    return done();
  case TActionInfoMember::PrivateSendOptionsValidationError:
    PrivateSendOptionsValidationError(Text(params, 0));
    return done();
  case TActionInfoMember::PrivateSendStringMetric:
    PrivateSendStringMetric(Text(params, 0), Text(params, 1), Text(params, 2));
    return done();
  case TActionInfoMember::PrivateSendIntegerMetric:
    PrivateSendIntegerMetric(Text(params, 0), Text(params, 1), Int(params, 2));
    return done();
  case TActionInfoMember::PrivateSetLogTitle:
    PrivateSetLogTitle(Text(params, 0));
    return done();
  // The two try-expand members have no case here, because CallTryExpand handles them before a call
  // gets this far.
  default:
    return false;
  }
}

// TZBUserActionInfo

const Platform::TScriptMemberTable& TZBUserActionInfo::MemberTable() const
{
  // This table holds just the three properties of the user variant. The store's properties and the
  // shared methods are added by GetIDOfName and GetMemberKind.
  return UserMemberTable;
}

// The order of the lookups settles name clashes: the three own properties win over the property
// store, and the store wins over the shared methods. A stored property called "description" is
// therefore not reachable by name here, while one called "encryptstring" hides the method.
DISPID TZBUserActionInfo::GetIDOfName(const std::string& name)
{
  if (const DISPID own = UserMemberTable.NumberOf(name); own != Platform::DISPID_UNKNOWN)
    return own;
  const DISPID property = PropertyStore() ? PropertyStore()->IndexOf(name) : Platform::DISPID_UNKNOWN;
  // The store's index serves directly as the member number, which is why the methods have to be
  // moved out of its way. The comparison relies on IndexOf reporting a missing name with the same
  // value as DISPID_UNKNOWN.
  if (property != Platform::DISPID_UNKNOWN)
    return property;
  const DISPID member = ActionInfoMemberTable.NumberOf(name);
  // The unknown marker must be returned as it is; with the offset added it would look like an
  // ordinary member number. For a known method the offset of 16777216 is added, and the calls
  // below subtract it again.
  return member == Platform::DISPID_UNKNOWN ? member : member + UserInterfaceMemberOffset;
}

TDispMemberKind TZBUserActionInfo::GetMemberKind(DISPID member)
{
  // Numbers from the offset upwards are looked up in the method table once the offset is removed.
  // Below it, a number is a property if it is one of the three own ones or the store has an item
  // for it.
  if (member >= UserInterfaceMemberOffset)
    return ActionInfoMemberTable.KindOf(member - UserInterfaceMemberOffset);
  const bool known =
    UserMemberTable.KindOf(member) != TDispMemberKind::dmkUnknown || (PropertyStore() && PropertyStore()->Item(member));
  return known ? TDispMemberKind::dmkProperty : TDispMemberKind::dmkUnknown;
}

HRESULT TZBUserActionInfo::CallMethodOrGet(DISPID member, std::span<Variant> args, bool namedArgs, Variant& result,
                                           bool& writeBack)
{
  // The range is tested before the subtraction, so that a property is never mistaken for an
  // expansion method. The base call below gets the number with its offset still in place, because
  // InvokeMethodOrGet removes it itself.
  if (member >= UserInterfaceMemberOffset && CallTryExpand(member - UserInterfaceMemberOffset, args, result, writeBack))
    return Platform::S_OK;
  return TZBInterfacedDispatchWrapper::CallMethodOrGet(member, args, namedArgs, result, writeBack);
}

bool TZBUserActionInfo::InvokeMethodOrGet(DISPID dispID, Variant& result, std::span<const Variant> params)
{
  if (dispID >= UserInterfaceMemberOffset)
    return InvokeInterfaceMember(dispID - UserInterfaceMemberOffset, result, params);
  // A number that matches none of the three names is still valid for the cast, since the enum has
  // a fixed underlying type, and it falls through to the property store.
  switch (static_cast<TUserMember>(dispID)) {
  case TUserMember::Description:
    result = Variant(Get_Description());
    return true;
  case TUserMember::IgnoreFailure:
    result = Variant(Get_IgnoreFailure());
    return true;
  case TUserMember::Enabled:
    result = Variant(Get_Enabled());
    return true;
  default:
    break;
  }
  // The store could still answer after the action is gone; this call makes reading a property fail
  // in the same way as the other members.
  Action();
  const IPropertyPtr property = PropertyStore() ? PropertyStore()->Item(dispID) : nullptr;
  // A missing store and an index without an item are treated alike, and false tells the caller
  // that there is no such member.
  if (!property)
    return false;
  result = property->GetValue();
  return true;
}

// The three own properties go through the same setters as the shared methods, so both routes
// change the same action. Index arguments are ignored, and numbers of shared methods have no
// branch here because methods cannot be assigned.
bool TZBUserActionInfo::InvokePropertyPut(DISPID dispID, const Variant& value, std::span<const Variant> /*index*/)
{
  switch (static_cast<TUserMember>(dispID)) {
  case TUserMember::Description:
    Set_Description(value.AsString());
    return true;
  case TUserMember::IgnoreFailure:
    Set_IgnoreFailure(value.AsBoolean());
    return true;
  case TUserMember::Enabled:
    Set_Enabled(value.AsBoolean());
    return true;
  default:
    break;
  }
  // As with reading, this refuses to change a stored property once the action has finished.
  Action();
  const IPropertyPtr property = PropertyStore() ? PropertyStore()->Item(dispID) : nullptr;
  if (!property)
    return false;
  // The value is stored as the Variant it came in, without the conversion to text or boolean that
  // the three own properties apply.
  property->SetValue(value);
  return true;
}

} // namespace Kavlo
