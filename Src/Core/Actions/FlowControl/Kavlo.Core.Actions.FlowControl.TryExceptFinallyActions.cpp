/*
 * Implements a try block as sibling actions, Try, Catch, Finally and End, along with an action
 * that always fails. Each block action checks its neighbours both in Validate and at the start of
 * Execute, skipping comments and disabled actions. Failure state is handed to them through
 * SetException, SetErrors and StoreErrors, and must be in place before Execute reads it. Catch
 * spends its flag when asked for the next action before its children, while End keeps the outcome
 * of the block until ResetBuildStatus.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.TryExceptFinallyActions.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Platform/Kavlo.Platform.StringList.h"

namespace Kavlo {

namespace {

// The text with every line break, bare LF or CR among them, as CR LF: the
// errors of several messages are joined by CR LF, a message's own lines may
// end in either.
std::string WithCrLfLineBreaks(std::string_view text)
{
  std::string result;
  // A lower bound only: each bare CR or LF adds one character to the result.
  result.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] == '\r' || text[pos] == '\n') {
      result += "\r\n";
      // A CR LF pair is one break, so its LF is skipped; otherwise text that already has CR LF
      // would get an empty line after every line. LF followed by CR still counts as two breaks.
      if (text[pos] == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n')
        ++pos;
    } else {
      result += text[pos];
    }
  }
  return result;
}

// Needs a non-null action; the sibling loops test for null before they call it.
bool Counts(const IZBActionPtr& action)
{
  return action->GetEnabled() && action->GetActionType() != TZBActionType::atCommentAction;
}

// Null counts as the wrong type, so the structure checks can pass a missing sibling straight in.
bool IsType(const IZBActionPtr& action, TZBActionType type)
{
  return action && action->GetActionType() == type;
}

} // namespace

// For Try, comment, disabled Catch, Finally, the sibling found after Try is Finally, so disabling
// a Catch turns the block into Try and Finally.
IZBActionPtr SignificantNextSibling(const IZBActionPtr& action)
{
  IZBActionPtr sibling = action->GetNextSibling();
  while (sibling && !Counts(sibling))
    sibling = sibling->GetNextSibling();
  return sibling;
}

IZBActionPtr SignificantPrevSibling(const IZBActionPtr& action)
{
  IZBActionPtr sibling = action->GetPrevSibling();
  while (sibling && !Counts(sibling))
    sibling = sibling->GetPrevSibling();
  return sibling;
}

// TZBExceptionBlockAction

const TClassMeta& TZBExceptionBlockAction::ClassMeta()
{
  // Has no SerializeAs name, as the class is abstract and serves only as the base description of
  // the four block actions.
  static const TClassMeta& meta =
    TClassBuilder<TZBExceptionBlockAction>("TZBExceptionBlockAction", &TZBFlowControlAction::ClassMeta()).Register();
  return meta;
}

// Only EProjectStructure becomes a finding; other exceptions pass to the caller. The errors object
// may be null, in which case just the result tells of the failure.
bool TZBExceptionBlockAction::Validate(const IZBActionValidationErrorPtr& errors)
{
  try {
    CheckProjectStructure();
  } catch (const EProjectStructure& e) {
    if (errors)
      errors->AddError("Project Structure", e.Message());
    return false;
  }
  return true;
}

// Catches every standard exception, not only EProjectStructure as Validate does, so Execute gets a
// log line and false instead of a throw.
bool TZBExceptionBlockAction::StructureIsSound()
{
  try {
    CheckProjectStructure();
    return true;
  } catch (const std::exception& e) {
    SendMessage(e.what(), TStatusTag::Error);
    return false;
  }
}

std::string TZBExceptionBlockAction::GetActionKeywords()
{
  return "Try Catch Finally End";
}

std::string TZBExceptionBlockAction::GetQuickHelpFilename()
{
  return "trycatchfinally.html";
}

int TZBExceptionBlockAction::GetHelpTopicID()
{
  return 3060;
}

// TZBTryAction

const TClassMeta& TZBTryAction::ClassMeta()
{
  static const TClassMeta& meta = TClassBuilder<TZBTryAction>("TZBTryAction", &TZBExceptionBlockAction::ClassMeta())
                                    .SerializeAs("action.try")
                                    .Register();
  return meta;
}

// Accepts three shapes: Try Catch End, Try Finally End, and Try Catch Finally End. The variable
// next walks forward through the block, so each test below starts from the last partner accepted.
void TZBTryAction::CheckProjectStructure()
{
  IZBActionPtr next = SignificantNextSibling(Self());
  if (!IsType(next, TZBActionType::atCatchAction) && !IsType(next, TZBActionType::atFinallyAction))
    throw EProjectStructure("Next Sibling Action not Catch or Finally");
  // Steps past the Catch, so that from here on a block with a Catch and one without are checked
  // the same way.
  if (IsType(next, TZBActionType::atCatchAction)) {
    next = SignificantNextSibling(next);
    if (!IsType(next, TZBActionType::atFinallyAction) && !IsType(next, TZBActionType::atEndAction))
      throw EProjectStructure("No Matching End Action Found");
  }
  if (IsType(next, TZBActionType::atFinallyAction)) {
    const IZBActionPtr end = SignificantNextSibling(next);
    // Try, Finally, Catch, End has all its parts but in the wrong order, which gets its own
    // message instead of a report of a missing End.
    if (!IsType(end, TZBActionType::atEndAction))
      throw EProjectStructure(IsType(end, TZBActionType::atCatchAction) ? "Catch Action must be before Finally Action"
                                                                        : "No Matching End Action Found");
  } else if (!IsType(next, TZBActionType::atEndAction)) {
    throw EProjectStructure("No Matching End Action Found");
  }
}

bool TZBTryAction::Execute()
{
  // Cleared ahead of the structure check, so a retry does not start with the failure of the
  // previous try.
  FException = false;
  if (!StructureIsSound())
    return false;
  // The first run is not a retry, hence the 1 added on both sides: retry 1 with 3 attempts allowed
  // logs "try 2 of 4".
  if (const int retry = GetRetryCount(); retry > 0)
    SendMessage("Retrying Try block (try " + std::to_string(retry + 1) + " of " +
                  std::to_string(GetMaxRetryAttempts() + 1) + ")...",
                TStatusTag::Information);
  return true;
}

TZBActionType TZBTryAction::GetActionType()
{
  return TZBActionType::atTryAction;
}

std::string TZBTryAction::GetActionName()
{
  return "Try";
}

// Touches only the retry count; the exception flag is cleared by Execute and ResetBuildStatus.
void TZBTryAction::Reset()
{
  SetRetryCount(0);
}

bool TZBTryAction::GetException()
{
  return FException;
}

void TZBTryAction::SetException(bool value)
{
  FException = value;
}

void TZBTryAction::ResetBuildStatus()
{
  TZBExceptionBlockAction::ResetBuildStatus();
  FException = false;
}

// TZBExceptAction

const TClassMeta& TZBExceptAction::ClassMeta()
{
  using A = TZBExceptAction;
  static const TClassMeta& meta = TClassBuilder<A>("TZBExceptAction", &TZBExceptionBlockAction::ClassMeta())
                                    .SerializeAs("action.catch")
                                    .Field("ErrorsVariableName", &A::ErrorsVariableName)
                                    .TypeName("TVariableName")
                                    .Field("ErrorActionVariableName", &A::ErrorActionVariableName)
                                    .TypeName("TVariableName")
                                    .Field("AppendErrors", &A::AppendErrors)
                                    .Register();
  return meta;
}

// Looks only backwards. Whether an End follows is checked by the Try.
void TZBExceptAction::CheckProjectStructure()
{
  if (!IsType(SignificantPrevSibling(Self()), TZBActionType::atTryAction))
    throw EProjectStructure("Previous Sibling not Try Action");
}

bool TZBExceptAction::Execute()
{
  if (!StructureIsSound())
    return false;
  // The flag is read but not cleared here, because GetNextActionSource still needs it to decide
  // whether the children run.
  if (FException) {
    if (!ErrorsVariableName.empty()) {
      std::string value = FErrors;
      // With "A" in the variable and "B" caught, the result is both, joined by CR LF. An empty
      // variable takes the new text alone, so there is no leading blank line.
      if (AppendErrors)
        if (const std::string current = GetVariableValue(ErrorsVariableName).AsString(); !current.empty())
          value = current + "\r\n" + FErrors;
      SetVariable(ErrorsVariableName, Platform::Variant(value));
    }
    // AppendErrors does not apply here: the description is replaced by that of the latest failure.
    if (!ErrorActionVariableName.empty())
      SetVariable(ErrorActionVariableName, Platform::Variant(FErrorActionDesc));
  } else {
    SetActionStatus(TZBActionStatus::bsCompletedSkipped);
  }
  // Cleared on both paths once the text has been handed over; FErrorActionDesc stays until the
  // next SetErrors.
  FErrors.clear();
  return true;
}

TZBActionType TZBExceptAction::GetActionType()
{
  return TZBActionType::atCatchAction;
}

std::string TZBExceptAction::GetActionName()
{
  return "Catch";
}

std::string TZBExceptAction::GetActionKeywords()
{
  return "Try Catch Finally End Except";
}

// The flag is spent here, after Execute has used it, so a later pass through the same Catch needs
// a new SetException. Other states return early and leave both the flag and next alone.
void TZBExceptAction::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  if (state != TZBNextActionSourceState::nsBeforeChildren)
    return;
  if (!FException)
    next = TZBNextAction::naDelegateToParent;
  FException = false;
}

void TZBExceptAction::SetException(bool value)
{
  FException = value;
}

bool TZBExceptAction::GetException()
{
  return FException;
}

// Stores the texts without raising the flag; unless SetException(true) is called as well, Execute
// drops the errors and marks the Catch as skipped. Line breaks are made uniform here so that
// appended texts do not mix styles.
void TZBExceptAction::SetErrors(const std::string& errorActionDesc, const std::string& errorMsg)
{
  FErrorActionDesc = errorActionDesc;
  FErrors = WithCrLfLineBreaks(errorMsg);
}

void TZBExceptAction::ResetBuildStatus()
{
  TZBExceptionBlockAction::ResetBuildStatus();
  FException = false;
}

// TZBFinallyAction

const TClassMeta& TZBFinallyAction::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBFinallyAction>("TZBFinallyAction", &TZBExceptionBlockAction::ClassMeta())
      .SerializeAs("action.finally")
      .Register();
  return meta;
}

void TZBFinallyAction::CheckProjectStructure()
{
  const IZBActionPtr previous = SignificantPrevSibling(Self());
  if (!IsType(previous, TZBActionType::atTryAction) && !IsType(previous, TZBActionType::atCatchAction))
    throw EProjectStructure("Previous Sibling not Try or Except Action");
}

// Holds no failure state of its own; the only way it fails is a structure error.
bool TZBFinallyAction::Execute()
{
  return StructureIsSound();
}

TZBActionType TZBFinallyAction::GetActionType()
{
  return TZBActionType::atFinallyAction;
}

std::string TZBFinallyAction::GetActionName()
{
  return "Finally";
}

// TZBEndBlockAction

const TClassMeta& TZBEndBlockAction::ClassMeta()
{
  static const TClassMeta& meta =
    TClassBuilder<TZBEndBlockAction>("TZBEndBlockAction", &TZBExceptionBlockAction::ClassMeta())
      .SerializeAs("action.end")
      .Register();
  return meta;
}

// A Try directly before End is refused, in line with the Try's own check that a Catch or Finally
// follows it.
void TZBEndBlockAction::CheckProjectStructure()
{
  const IZBActionPtr previous = SignificantPrevSibling(Self());
  if (!IsType(previous, TZBActionType::atCatchAction) && !IsType(previous, TZBActionType::atFinallyAction))
    throw EProjectStructure("Previous Sibling not Catch or Finally Action");
}

bool TZBEndBlockAction::Execute()
{
  if (!StructureIsSound())
    return false;
  // Passes the stored text on through the inherited one-argument SetErrors. Execute still returns
  // true; the outcome of the block is held apart, in FRunResult.
  if (!FErrors.empty())
    SetErrors(FErrors);
  return true;
}

TZBActionType TZBEndBlockAction::GetActionType()
{
  return TZBActionType::atEndAction;
}

std::string TZBEndBlockAction::GetActionName()
{
  return "End";
}

// Names the action that really failed, not the End, as long as StoreErrors has supplied a
// description.
std::string TZBEndBlockAction::GetErrorActionDescription()
{
  return FErrorActionDesc.empty() ? TZBExceptionBlockAction::GetErrorActionDescription() : FErrorActionDesc;
}

void TZBEndBlockAction::SetRunResult(bool value)
{
  FRunResult = value;
}

bool TZBEndBlockAction::GetRunResult()
{
  return FRunResult;
}

void TZBEndBlockAction::SetException(bool value)
{
  FException = value;
}

bool TZBEndBlockAction::GetException()
{
  return FException;
}

void TZBEndBlockAction::SetStopBuild(bool value)
{
  FStopBuild = value;
}

bool TZBEndBlockAction::GetStopBuild()
{
  return FStopBuild;
}

// Keeps the texts as given until Execute passes the errors on. They replace any earlier pair, and
// ResetBuildStatus empties both.
void TZBEndBlockAction::StoreErrors(const std::string& errorActionDesc, const std::string& errorMsg)
{
  FErrorActionDesc = errorActionDesc;
  FErrors = errorMsg;
}

// Restores the declared defaults. FRunResult goes back to true, so a block counts as successful
// until SetRunResult says otherwise.
void TZBEndBlockAction::ResetBuildStatus()
{
  TZBExceptionBlockAction::ResetBuildStatus();
  FRunResult = true;
  FStopBuild = false;
  FException = false;
  FErrorActionDesc.clear();
  FErrors.clear();
}

// TZBRaiseExceptionAction

const TClassMeta& TZBRaiseExceptionAction::ClassMeta()
{
  using A = TZBRaiseExceptionAction;
  static const TClassMeta& meta = TClassBuilder<A>("TZBRaiseExceptionAction", &TZBFlowControlAction::ClassMeta())
                                    .SerializeAs("action.raise")
                                    .Field("ExceptionMessage", &A::ExceptionMessage)
                                    .Register();
  return meta;
}

// Returns false on every path. A message that expands to nothing is allowed and just leaves out
// the Error line.
bool TZBRaiseExceptionAction::Execute()
{
  std::string message;
  if (TryExpandExpression("ExceptionMessage", ExceptionMessage, message, false) && !message.empty())
    SendMessage(message, TStatusTag::Error);
  return false;
}

bool TZBRaiseExceptionAction::GetIsErrorFatal()
{
  return false;
}

std::string TZBRaiseExceptionAction::GetActionName()
{
  return "Raise Exception";
}

// Shows the message as entered, with its expressions unexpanded; only Execute expands it.
std::string TZBRaiseExceptionAction::GetFormattedDescription()
{
  return GetActionName() + " [" + ExceptionMessage + "]";
}

std::string TZBRaiseExceptionAction::GetActionKeywords()
{
  return "Try Catch Finally End Throw Raise";
}

std::string TZBRaiseExceptionAction::GetQuickHelpFilename()
{
  return "RaiseException.html";
}

int TZBRaiseExceptionAction::GetHelpTopicID()
{
  return 3190;
}

void TZBRaiseExceptionAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBFlowControlAction::GetPropertyAlias(alias);
  alias.Add("ExceptionMessage=Exception Message");
}

void TZBRaiseExceptionAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBFlowControlAction::GetPropertyHelp(desc);
  desc.Add("ExceptionMessage=A message to store in the log when the action runs");
}

// Registers the concrete classes only; the abstract TZBExceptionBlockAction is reached as their
// base through ClassMeta.
void RegisterTryExceptFinallyActions()
{
  const ICoreActionServicePtr service = ActionService();
  service->RegisterActionClass("Flow Control", &TZBTryAction::ClassMeta(), "TRYACTION");
  service->RegisterActionClass("Flow Control", &TZBExceptAction::ClassMeta(), "CATCHACTION");
  service->RegisterActionClass("Flow Control", &TZBFinallyAction::ClassMeta(), "FINALLYACTION");
  service->RegisterActionClass("Flow Control", &TZBEndBlockAction::ClassMeta(), "ENDACTION");
  service->RegisterActionClass("Flow Control", &TZBRaiseExceptionAction::ClassMeta(), "STOPBUILDACTION");
}

} // namespace Kavlo
