// The base user action's flows: the contexts handed to the runtime, execute,
// validate, the design-time calls, decision steering and the settings a
// started program takes from the action.
#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionInfo.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.BaseUserAction.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.EnvironmentBlock.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.NativeObjects.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>
#include <filesystem>

namespace Kavlo {

// Calls into an action's runtime code follow one pattern here: a fresh context object is created,
// FillContext loads it with the action's info, property store and services, the DoCustom method
// runs, and TContextFill empties the context again on leaving the scope. Execute, Validate and the
// design-time calls differ mainly in how an exception is reported. For an action that starts a
// program, AskForProgram gathers path, directory and command line into a request, ProcessFor
// configures a process from it, RunProgram runs that process and JudgeProgramResult turns its exit
// code into success or failure.
TContextFill::TContextFill(std::shared_ptr<ICustomActionContextBuilder> builder, std::shared_ptr<TZBActionInfo> info)
  : FBuilder(std::move(builder)), FInfo(std::move(info))
{}

// Returns null when the context does not implement ICustomActionContextBuilder, so callers test
// the result first. The context stays filled only while the returned object lives; the caller must
// hold it across the whole runtime call.
std::unique_ptr<TContextFill> TContextFill::Fill(const IInterfacePtr& context, std::shared_ptr<TZBActionInfo> info,
                                                 IZBAction& action, const IPropertyStorePtr& store)
{
  auto builder = std::dynamic_pointer_cast<ICustomActionContextBuilder>(context);
  if (!builder)
    return nullptr;
  builder->Initialize(std::static_pointer_cast<IActionInfo>(info), store, action.GetPropertySetService(),
                      action.GetProjectObjectService(), action.GetFileSetService());
  return std::make_unique<TContextFill>(std::move(builder), std::move(info));
}

// Undoes Fill: the context is initialized again with nulls and the info is detached from the
// action. Being a destructor, it also runs when the runtime call throws.
TContextFill::~TContextFill()
{
  FBuilder->Initialize(nullptr, nullptr, nullptr, nullptr, nullptr);
  FInfo->Detach();
}

// A new info object is made for each call, so detaching it at the end of one call does not touch
// the info of another.
std::unique_ptr<TContextFill> TZBBaseUserAction::FillContext(const IInterfacePtr& context)
{
  return TContextFill::Fill(context, std::make_shared<TZBUserActionInfo>(Self(), FPropertyStore), *this,
                            FPropertyStore);
}

std::string TZBBaseUserAction::MissingDefinitionMessage()
{
  const std::string name = GetSerializeAs();
  const std::string typeID = GetActionTypeID();
  // With the name Copy and the type ID X1 this gives "Copy" (X1), with the name alone "Copy", and
  // without a name just the bare type ID.
  const std::string type = name.empty() ? typeID : "\"" + name + "\"" + (typeID.empty() ? "" : " (" + typeID + ")");
  const std::string hint = PackageLoadingHint();
  return "Action Definition Missing for this Action! No loaded package defines the action type " + type + "." +
    (hint.empty() ? "" : " " + hint);
}

bool TZBBaseUserAction::Execute()
{
  if (!FIsValid) {
    SendMessage(MissingDefinitionMessage(), TStatusTag::Error);
    return false;
  }
  bool result = false;
  try {
    const ICustomActionExecuteContextPtr context = CoCustomActionExecuteContext::Create();
    // A context that cannot be filled leaves result false, and no message is sent for it. When
    // DoCustomExecute throws, fill is destroyed before the handler below runs.
    if (const auto fill = FillContext(context))
      result = DoCustomExecute(context);
  } catch (const std::exception& e) {
    SendMessage(std::string("Error executing action : ") + e.what(), TStatusTag::Error);
    result = false;
  }
  // Stands after the try block so that it applies to failed runs too: a decision action whose
  // FDecision is false ends as skipped, whatever result says.
  if (GetBaseActionType() == TZBUserActionBaseType::DecisionAction && !FDecision)
    SetActionStatus(TZBActionStatus::bsCompletedSkipped);
  return result;
}

bool TZBBaseUserAction::Validate(const IZBActionValidationErrorPtr& errors)
{
  // Binds to the FValidationError member itself, not to a copy, so the member is reset on every
  // way out, exceptions included. The error list is therefore held only while Validate runs.
  struct TValidationScope
  {
    IZBActionValidationErrorPtr& Errors;
    ~TValidationScope() { Errors.reset(); }
  } scope{FValidationError = errors};
  if (!FIsValid) {
    AddValidationErrorMessage("Action", "Action Definition (zbap) Missing for this action.");
    return false;
  }
  try {
    const ICustomActionValidateContextPtr context = CoCustomActionValidateContext::Create();
    // Named outside the condition, unlike in Execute, so that the context is still filled while
    // its errors are read below.
    const auto fill = FillContext(context);
    const bool valid = fill && DoCustomValidate(context);
    // What the runtime filed in the context is the action's to report.
    for (int index = 0; index < context->GetErrorCount(); ++index)
      AddValidationErrorMessage(context->GetErrorCategory(index), context->GetErrorMessage(index));
    // The verdict is what DoCustomValidate returned. Errors filed in the context are passed on,
    // but they do not turn a true result into false.
    return valid;
  } catch (const std::exception& e) {
    // Each carriage return and each line feed becomes a space, so the message stays on one line; a
    // CR LF pair leaves two spaces.
    std::string message = e.what();
    for (const char lineBreak : {'\r', '\n'})
      std::ranges::replace(message, lineBreak, ' ');
    AddValidationErrorMessage("Error Validating action :", message);
    return false;
  }
}

void TZBBaseUserAction::AddValidationErrorMessage(const std::string& APropertyName, const std::string& AMessage)
{
  if (FValidationError)
    FValidationError->AddError(APropertyName, AMessage);
}

void TZBBaseUserAction::AddOptionsValidationError(const std::string& APropertyName, const std::string& AMessage,
                                                  const std::string& AOptionsPage)
{
  if (FValidationError)
    FValidationError->AddError(APropertyName, AMessage, AOptionsPage);
}

// The base class finishes loading first. An unbound action skips the runtime event, since there is
// no definition to carry it out.
void TZBBaseUserAction::Loaded()
{
  TZBAction::Loaded();
  if (FIsValid)
    CallLoaded();
}

void TZBBaseUserAction::CallLoaded()
{
  // A failure in the event is shown and swallowed, so it does not stop the loading that called it.
  try {
    const ICustomActionDesignTimeContextPtr context = CoCustomActionDesignTimeContext::Create();
    if (const auto fill = FillContext(context))
      DoCustomLoaded(context);
  } catch (const std::exception& e) {
    ShowDesignTimeError(std::string("Error occured in OnLoaded action event:\r\n") + e.what());
  }
}

void TZBBaseUserAction::CallCleanUp()
{
  try {
    const ICustomActionDesignTimeContextPtr context = CoCustomActionDesignTimeContext::Create();
    if (const auto fill = FillContext(context))
      DoCustomCleanUp(context);
  } catch (const std::exception& e) {
    ShowDesignTimeError(std::string("Error occured in Cleanup action event:\r\n") + e.what());
  }
}

void TZBBaseUserAction::ShowDesignTimeError(const std::string& text)
{
  // Without an interactive host there is nobody to show it to.
  if (const TMessageBoxMethod show = MessageBoxMethod().Get())
    show(text, InternalGetActionName(), 0);
}

void TZBBaseUserAction::Updated()
{
  TZBAction::Updated();
  // Here failures are thrown to the caller, unlike in the loaded and clean-up events, which only
  // show them.
  if (!FIsValid)
    throw Exception("[PropertiesChanged] Action Definition Missing for this Action!");
  try {
    const ICustomActionDesignTimeContextPtr context = CoCustomActionDesignTimeContext::Create();
    if (const auto fill = FillContext(context))
      DoCustomPropertiesChanged(context);
  } catch (const std::exception& e) {
    throw Exception(std::string("Error calling OnPropertiesChanged : ") + e.what());
  }
}

// Decision steering

void TZBBaseUserAction::GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next)
{
  // An unbound action counts as a standard one in GetBaseActionType and so takes the base class's
  // route.
  switch (GetBaseActionType()) {
  case TZBUserActionBaseType::IteratorAction:
    IteratorNextActionSource(state, next);
    return;
  case TZBUserActionBaseType::DecisionAction:
    // Children are skipped only when the decision is false before they start. In the other cases
    // next keeps the value the caller put in.
    if (state == TZBNextActionSourceState::nsBeforeChildren && !FDecision)
      next = TZBNextAction::naDelegateToParent;
    return;
  case TZBUserActionBaseType::StandardAction:
  case TZBUserActionBaseType::ExecuteProgramAction:
    TZBAction::GetNextActionSource(state, next);
    return;
  }
}

// Programs

void SetProcessTimeout(IProcess& process, std::uint32_t minutes, bool terminateOnTimeout)
{
  // Zero minutes means no timeout: the process keeps its settings, the terminate flag included.
  if (minutes == 0)
    return;
  // Multiplied in 64 bits because the product outgrows 32 bits from 71583 minutes on: 71582 gives
  // 4294920000, which fits, while 71583 gives 4294980000 and is capped at 4294967294.
  const std::uint64_t milliseconds = static_cast<std::uint64_t>(minutes) * 60000;
  process.SetTimeout(static_cast<std::uint32_t>(std::min<std::uint64_t>(milliseconds, 0xFFFFFFFEu)));
  process.SetTerminateOnTimeout(terminateOnTimeout);
}

// Returns false when the program is not to be started. The steps build on each other: the path
// must be expanded before the start directory can be derived from it, and the command line is read
// last.
bool TZBBaseUserAction::AskForProgram(const ICustomActionExecuteContextPtr& context, ICustomExecuteAction& program,
                                      TProgramRequest& request)
{
  std::string path;
  CheckNativeResult(program.GetExecutablePath(context, path));
  if (!TryExpandExpression("Executable Path", path, request.Path, false))
    return false;
  if (Platform::Trim(request.Path).empty()) {
    SendMessage("Executable Path not set", TStatusTag::Error);
    return false;
  }
  CheckNativeResult(program.GetStartDir(context, request.StartDir));
  // The default is the folder of the expanded path; a bare file name has no parent, so the
  // directory then stays empty.
  if (request.StartDir.empty())
    request.StartDir = std::filesystem::path(request.Path).parent_path().string();
  const ICommandLineBuilderPtr commandLine = CoCommandLineBuilder::Create();
  bool ready = false;
  CheckNativeResult(program.GetCommandLine(context, commandLine, ready));
  if (!ready)
    return false;
  // Gets the command line and the switches before they are used, so Params is taken from the
  // builder only afterwards. It can also still call the start off through ready.
  CheckNativeResult(program.BeforeExecute(context, commandLine, request.Switches, ready));
  request.Params = commandLine->GetAsString();
  return ready;
}

IProcessPtr TZBBaseUserAction::ProcessFor(const ICustomActionExecuteContextPtr& context, const TProgramRequest& request)
{
  const IProcessPtr process = CreateProcess();
  process->SetExecutable(request.Path);
  process->SetParams(request.Params);
  process->SetStartDir(request.StartDir);
  process->SetWaitForCompletion(request.Switches.WaitForCompletion);
  process->SetHideWindow(request.Switches.HideWindow);
  process->SetRedirectStdOut(request.Switches.RedirectStdOut);
  process->SetRedirectStdErr(request.Switches.RedirectStdErr);
  SetTimeoutOptions(*process);
  // Environment changes are picked up only from an info object of the engine's own TZBActionInfo
  // type; with another one the process keeps its environment.
  if (const auto info = std::dynamic_pointer_cast<TZBActionInfo>(context->Get_ActionInfo()))
    ApplyEnvironmentBlock(info->RequestedEnvironmentBlock(), *process);
  return process;
}

bool TZBBaseUserAction::JudgeProgramResult(const ICustomActionExecuteContextPtr& context, ICustomExecuteAction& program,
                                           IProcess& process, std::int32_t exitCode)
{
  // A timeout is recorded and reported, but does not decide the outcome; the exit code still goes
  // to OnInterpretResult.
  FTimedOut = process.GetTimedOut();
  if (FTimedOut)
    SendMessage("Execution timed out.", TStatusTag::Error);
  bool result = false;
  CheckNativeResult(program.OnInterpretResult(context, exitCode, result));
  // The handler gets result as well, and what it leaves there is what the method returns.
  if (result)
    CheckNativeResult(program.OnSuccess(context, exitCode, result));
  else
    CheckNativeResult(program.OnFailure(context, exitCode, result));
  return result;
}

void TZBBaseUserAction::SetTimeoutOptions(IProcess& process)
{
  if (GetEnableTimeout())
    SetProcessTimeout(process, FTimeoutLength, FTerminateOnTimeout);
}

// Returns null for a code page outside this list, so the caller has to cope with having no
// encoding.
const Platform::TEncoding* TZBBaseUserAction::EncodingOfCodePage(std::int32_t codePage)
{
  switch (codePage) {
  case 1200:
    return Platform::TEncoding::Unicode();
  case 1201:
    return Platform::TEncoding::BigEndianUnicode();
  case 1252:
    return Platform::TEncoding::ANSI();
  case 20127:
    return Platform::TEncoding::ASCII();
  case 65001:
    return Platform::TEncoding::UTF8();
  default:
    return nullptr;
  }
}

void TZBBaseUserAction::SetImpersonation(IProcess& process)
{
  const TImpersonation& impersonation = Impersonation();
  process.SetImpersonateUser(impersonation.User);
  process.SetImpersonateUserNetCredsOnly(impersonation.UseNetCredOnly);
  // Without impersonation the two flags are still written, but no user name or password is handed
  // over.
  if (!impersonation.User)
    return;
  process.SetImpersonateUserName(ExpandExpression(impersonation.UserName, true));
  process.SetImpersonateUserPassword(impersonation.Token);
}

std::uint32_t TZBBaseUserAction::RunProgram(IProcess& process, const std::shared_ptr<IStdIOCallback>& liveOutput,
                                            Platform::TStringList& output)
{
  // Nobody stays to read the output of a program that is not waited for, so redirection is
  // switched off, and neither callback nor terminate event is attached.
  if (!process.GetWaitForCompletion()) {
    process.SetRedirectStdOut(false);
    process.SetRedirectStdErr(false);
    return process.Execute();
  }
  const std::shared_ptr<Platform::TEvent> terminate = RunEvent();
  // The process holds the event as a raw pointer. This scope is declared after terminate and so
  // destroyed before it, which clears the pointer while the event still exists.
  struct TRunScope
  {
    IProcess& Process;
    ~TRunScope()
    {
      Process.SetCallBack(nullptr);
      Process.SetTerminateEvent(nullptr);
    }
  } scope{process};
  process.SetTerminateEvent(terminate.get());
  SetCanTerminate(true);
  // Live output takes precedence: the text goes to the callback and the output list stays as it
  // was. The list is filled only without a callback and with at least one stream redirected.
  if (liveOutput) {
    process.SetCallBack(liveOutput);
    return process.Execute();
  }
  if (!process.GetRedirectStdOut() && !process.GetRedirectStdErr())
    return process.Execute();
  return process.ExecuteToStrings(output);
}

} // namespace Kavlo
