/*
 * Turns the events of an action definition into script runs. A flow asks for a script by event
 * name and ends in ExecuteAScript, which borrows an engine, and RunOnEngine, which fills the
 * parameters and reads the answer back. ActionDefLoaded has to come first, since it sets the
 * language and the common scripts those two use. While the action has a context, errors from
 * getting or running an engine are logged and become false; without one they are raised to the
 * caller. FEngineLock guards the engine that a stop or terminate request interrupts.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.ScriptBasedAction.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.Iterators.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Context.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.EnvironmentBlock.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DefinitionScripts.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Engine.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <filesystem>

namespace Kavlo {

using Platform::Variant;

namespace {

// A definition script's answer as a Boolean. A null answer is false; one
// that is no Boolean ('abc') raises the conversion's error, which fails
// the action saying why.
bool IsTrue(const Variant& value)
{
  return !value.IsNull() && value.AsBoolean();
}

// Whether there is no script to run: none, or only blanks.
bool IsBlank(const IZBUserScriptDefPtr& def)
{
  return !def || Platform::Trim(def->GetScript()).empty();
}

// Gives an engine back to the provider's pool when a script is over.
struct TEngineLoan
{
  IZBScriptEngineProviderPtr Provider;
  IZBActionScriptEnginePtr Engine;
  ~TEngineLoan()
  {
    // The action is detached before the release, so the engine does not go back to the pool still
    // pointing at it.
    Engine->SetAction(nullptr);
    Provider->ReleaseScriptEngine(Engine, true);
  }
};

} // namespace

TZBScriptBasedAction::TZBScriptBasedAction() = default;

TZBScriptBasedAction::~TZBScriptBasedAction() = default;

const TClassMeta& TZBScriptBasedAction::ClassMeta()
{
  // A function-local static is initialised once, so repeated calls return the same registered
  // meta. The base class's meta is fetched first, as an argument of the builder.
  static const TClassMeta& meta =
    TClassBuilder<TZBScriptBasedAction>("TZBScriptBasedAction", &TZBBaseUserAction::ClassMeta()).Register();
  return meta;
}

void TZBScriptBasedAction::ActionDefLoaded(const IZBUserActionDefPtr& def)
{
  TZBBaseUserAction::ActionDefLoaded(def);
  FScriptLanguage = def->GetScriptLanguage();
  FActionCommonScript = def->GetCommonScript();
  const IZBUserActionPackageDefPtr package = TCoreCustomActions::Services()->FindActionPackage(def->GetActionID());
  // An action whose package is not found runs with an empty global script; it is not an error.
  FGlobalCommonScript = package ? package->GetCommonScript(FScriptLanguage) : std::string();
  if (def->GetBaseType() == TZBUserActionBaseType::IteratorAction)
    AddIteratorScriptsInConstructor(*this);
}

void TZBScriptBasedAction::StopSignalled()
{
  // The base class handles the stop before the interrupt, so its own work is done by the time the
  // running script is broken off.
  TZBBaseUserAction::StopSignalled();
  InterruptCurrentScript();
}

void TZBScriptBasedAction::TerminateAction()
{
  TZBBaseUserAction::TerminateAction();
  InterruptCurrentScript();
}

void TZBScriptBasedAction::InterruptCurrentScript()
{
  // Under the lock: the engine cannot go back to the pool meanwhile.
  std::lock_guard lock(FEngineLock);
  if (FCurrentScriptEngine)
    FCurrentScriptEngine->InterruptScript();
}

// Scripts

IZBUserScriptDefPtr TZBScriptBasedAction::GetActionScriptDef(const std::string& eventName, bool required)
{
  IZBUserScriptDefPtr def = GetActionDef()->FindScript(eventName, false);
  if (!def && required)
    throw Exception(eventName + " Script not found!");
  return def;
}

bool TZBScriptBasedAction::ExecuteActionScript(const std::string& eventName, const IInterfacePtr& context,
                                               bool required, Variant& result)
{
  TDefinitionScriptArgs none;
  return ExecuteActionScript(eventName, context, required, result, none);
}

bool TZBScriptBasedAction::ExecuteActionScript(const std::string& eventName, const IInterfacePtr& context,
                                               bool required, Variant& result, TDefinitionScriptArgs& args)
{
  const IZBUserScriptDefPtr def = GetActionScriptDef(eventName, required);
  // A missing optional script and a blank one both give false here, so callers that ignore the
  // result treat them alike.
  return def && ExecuteAScript(def, true, result, context, args);
}

// The arguments are taken by value: what a script writes to its in-out parameters is dropped here.
// A caller that needs those values back must use ExecuteActionScript with its own map, as
// PrepareProgram does for BeforeExecute.
bool TZBScriptBasedAction::ScriptAnswersTrue(const std::string& eventName, const IInterfacePtr& context,
                                             TDefinitionScriptArgs args)
{
  Variant result;
  const IZBUserScriptDefPtr def = GetActionScriptDef(eventName, true);
  return ExecuteAScript(def, true, result, context, args) && IsTrue(result);
}

// The return value tells whether the script ran, and result holds what it answered; a script
// answering false still returns true here. A blank script returns false before an engine is
// borrowed, and without a message. An action context marks a real run, where failures are logged,
// while design-time callers get the exception.
bool TZBScriptBasedAction::ExecuteAScript(const IZBUserScriptDefPtr& def, bool track, Variant& result,
                                          const IInterfacePtr& context, TDefinitionScriptArgs& args)
{
  if (IsBlank(def))
    return false;
  const bool running = GetActionContext() != nullptr;
  const IZBScriptEngineProviderPtr provider = TCoreScripting::Provider();
  IZBActionScriptEnginePtr engine;
  try {
    if (!provider)
      throw Exception("No script engines are registered");
    engine = provider->GetScriptEngine(FScriptLanguage, false);
  } catch (const std::exception& e) {
    if (!running)
      throw;
    SendMessage(std::string("Error loading Script Engine : ") + e.what(), TStatusTag::Error);
    return false;
  }
  // Declared before the tracking and stop scopes, and so destroyed after them:
  // FCurrentScriptEngine is cleared before the engine returns to the pool. In the other order, a
  // stop could interrupt an engine that is already serving another script.
  const TEngineLoan loan{provider, engine};
  engine->SetAction(Self());
  // Debugging needs both the switch and an unencrypted package: with the switch on and an
  // encrypted package, the expression is false || true, so the debugger is disabled.
  engine->SetDisableDebugger(!FScriptDebuggerEnable || GetEncryptedPackage());
  // While a tracked script runs, the action offers termination.
  struct TTrack
  {
    TZBScriptBasedAction& Action;
    bool On;
    bool CouldTerminate = false;
    ~TTrack()
    {
      if (!On)
        return;
      {
        std::lock_guard lock(Action.FEngineLock);
        Action.FCurrentScriptEngine.reset();
      }
      Action.SetCanTerminate(CouldTerminate);
    }
  } tracking{*this, track};
  if (track) {
    {
      std::lock_guard lock(FEngineLock);
      FCurrentScriptEngine = engine;
    }
    // The earlier value is kept and put back afterwards. In an execute-program action it is
    // already true, so termination stays on offer between the scripts and while the program runs.
    tracking.CouldTerminate = GetCanTerminate();
    SetCanTerminate(true);
  }
  const TScriptStopScope stopScope(StopSignalledFlag());
  try {
    return RunOnEngine(*engine, def, result, context, args);
  } catch (const std::exception& e) {
    if (!running)
      throw;
    SendMessage(std::string("Error Executing Script : ") + e.what(), TStatusTag::Error);
    return false;
  }
}

bool TZBScriptBasedAction::RunOnEngine(IZBActionScriptEngine& engine, const IZBUserScriptDefPtr& def, Variant& result,
                                       const IInterfacePtr& context, TDefinitionScriptArgs& args)
{
  // Running definition scripts is a separate interface of the engine, so an engine may serve the
  // language and still be refused here.
  auto* runner = dynamic_cast<IDefinitionScriptRunner*>(&engine);
  if (!runner)
    throw Exception("The " + FScriptLanguage + " engine cannot run the scripts of action definitions");
  engine.SetDisableVariables(true);
  TDefinitionScript script{def->GetName(), def->GetScriptType(), def->GetScript(), {}};
  // Outside a run nobody reads the action's log: the failure goes to the
  // design-time caller instead.
  script.RaiseErrors = GetActionContext() == nullptr;
  // The definition decides which parameters the script gets. "Context" is filled from the context
  // argument, the others from args by exact name, and one without a given value stays an empty
  // Variant. An entry of args that the script does not declare is not passed.
  const IZBUserActionScriptParamsDefPtr params = def->GetParams();
  for (int index = 0; index < params->GetCount(); ++index) {
    const IZBUserActionScriptParamDefPtr param = params->GetParam(index);
    const std::string name = param->GetName();
    Variant value;
    if (Platform::SameName(name, "Context"))
      value = ScriptObjectOf(context);
    else if (const auto given = args.find(name); given != args.end())
      value = given->second;
    script.Params.push_back({name, param->GetParamType(), value});
  }
  // Preset to true, which also wipes the answer of an earlier script when the caller reuses its
  // variable, as DoCustomExecuteProcess does.
  result = Variant(true);
  const bool ran = runner->ExecuteDefinitionScript(script, result, FActionCommonScript, FGlobalCommonScript);
  // A script that sets no result leaves it true.
  if (result.IsEmpty())
    result = Variant(true);
  // In-out values go back under their declared names, also when the runner returns false; an
  // exception skips this step and leaves args unchanged.
  for (const TDefinitionScriptParam& param : script.Params)
    if (param.Kind == TZBEventParamType::ptInOut)
      args[param.Name] = param.Value;
  return ran;
}

// Flows

bool TZBScriptBasedAction::DoCustomExecute(const ICustomActionExecuteContextPtr& context)
{
  // Cleared first, so a decision from an earlier run cannot survive a script that fails.
  FDecision = false;
  Variant result;
  switch (GetBaseActionType()) {
  case TZBUserActionBaseType::StandardAction:
    return ExecuteActionScript("OnExecute", context, true, result) && IsTrue(result);
  case TZBUserActionBaseType::ExecuteProgramAction:
    SetCanTerminate(true);
    return DoCustomExecuteProcess(context);
  case TZBUserActionBaseType::IteratorAction:
    return DoIteratorCustomExecute(context);
  case TZBUserActionBaseType::DecisionAction: {
    const IZBUserScriptDefPtr def = GetActionScriptDef("OnExecute", true);
    TDefinitionScriptArgs none;
    const bool ran = ExecuteAScript(def, true, result, context, none);
    // The decision and the success of the action are separate: a script that answers false gives
    // FDecision false and returns true, while one that fails gives false for both.
    FDecision = ran && IsTrue(result);
    // A blank script decides false; one that failed fails the action.
    return ran || IsBlank(def);
  }
  }
  return false;
}

bool TZBScriptBasedAction::DoCustomValidate(const ICustomActionValidateContextPtr& context)
{
  // A missing OnValidate script raises inside the try block as well, so it becomes a validation
  // error instead of escaping to the caller.
  try {
    Variant result;
    return ExecuteActionScript("OnValidate", context, true, result) && IsTrue(result);
  } catch (const std::exception& e) {
    context->AddError("Script", std::string("Script Execution Failed : ") + e.what());
    return false;
  }
}

void TZBScriptBasedAction::DoCustomLoaded(const ICustomActionDesignTimeContextPtr& context)
{
  // The script is optional, so the returned false of a missing or blank one is ignored. Only an
  // exception counts as failure, and it is raised again with the event's name in front.
  try {
    Variant result;
    ExecuteActionScript("OnLoaded", context, false, result);
  } catch (const std::exception& e) {
    throw Exception(std::string("OnLoaded script execution failed : ") + e.what());
  }
}

void TZBScriptBasedAction::DoCustomPropertiesChanged(const ICustomActionDesignTimeContextPtr& context)
{
  try {
    Variant result;
    ExecuteActionScript("OnPropertiesChanged", context, false, result);
  } catch (const std::exception& e) {
    throw Exception(std::string("OnPropertiesChanged script execution failed : ") + e.what());
  }
}

void TZBScriptBasedAction::RenameVariableReference(const Platform::TStringList& /*renamedVariables*/)
{
  // An action that is not bound is left alone, before a context is created for it.
  if (!IsBound())
    return;
  try {
    const ICustomActionDesignTimeContextPtr context = CoCustomActionDesignTimeContext::Create();
    if (const auto fill = FillContext(context)) {
      Variant result;
      ExecuteActionScript("OnRenameVariables", context, false, result);
    }
  } catch (const std::exception& e) {
    ShowDesignTimeError(std::string("Error occured in OnRenameVariables action event:\r\n") + e.what());
  }
}

// Iterator

bool TZBScriptBasedAction::IteratorBeforeFirstIteration(const ICustomActionExecuteContextPtr& context)
{
  // A new list is made for each loop, so items from an earlier run are gone. The script fills this
  // object, and IteratorCurrentValue hands the same one to OnGetCurrentValue.
  FIteratorList = CoIteratorItemsImpl::Create();
  return ScriptAnswersTrue("OnInitialiseIterator", context, {{"IteratorList", ScriptObjectOf(FIteratorList)}});
}

Variant TZBScriptBasedAction::IteratorCurrentValue(const ICustomActionExecuteContextPtr& context)
{
  const IZBUserScriptDefPtr def = GetActionScriptDef("OnGetCurrentValue", true);
  // Blank is tested here because ExecuteAScript would return a silent false for it, and the loop
  // would then fail with nothing in the log.
  if (IsBlank(def)) {
    SendMessage("Action OnGetCurrentValue Script is empty!", TStatusTag::Error);
    return Variant(false);
  }
  TDefinitionScriptArgs args{{"IteratorList", ScriptObjectOf(FIteratorList)},
                             {"CurrentIteration", Variant(GetCurrentIteration())}};
  Variant result(false);
  // The script's failure is logged already: the loop fails without a word more.
  if (!ExecuteAScript(def, true, result, context, args))
    throw EIteratorException("");
  return result;
}

bool TZBScriptBasedAction::IteratorIsVariableCompulsory(const ICustomActionExecuteContextPtr& context)
{
  Variant result;
  // ScriptAnswersTrue would not do here: it gives false both for a script that failed and for one
  // that answered false, and only the first must raise.
  if (!ExecuteActionScript("IsVariableCompulsory", context, true, result))
    throw Exception("IsVariableCompulsory script failed.");
  return IsTrue(result);
}

// Execute program

bool TZBScriptBasedAction::DoCustomExecuteProcess(const ICustomActionExecuteContextPtr& context)
{
  // Both are reset because the object can run more than once; otherwise old output and an old
  // live-capture choice would carry over.
  FLiveCapture = false;
  FOutPut.Clear();
  Variant result;
  if (!ExecuteActionScript("GetExecutablePath", context, true, result)) {
    SendMessage("GetExecutablePath failed.", TStatusTag::Error);
    return false;
  }
  FExePath = result.AsString();
  if (Platform::Trim(FExePath).empty()) {
    SendMessage("No path to the executable has been provided.", TStatusTag::Error);
    return false;
  }
  if (!ExecuteActionScript("GetStartDir", context, true, result)) {
    SendMessage("GetStartDir script failed.", TStatusTag::Error);
    return false;
  }
  FStartDir = result.AsString();
  // Without a start directory the program starts in its own folder: "C:/Tools/app.exe" gives
  // "C:/Tools".
  if (FStartDir.empty())
    FStartDir = std::filesystem::path(FExePath).parent_path().string();
  const IProcessPtr process = CreateProcess();
  if (!PrepareProgram(context, process))
    return false;
  try {
    SetTimeoutOptions(*process);
    const std::uint32_t exitCode = RunProgram(context, *process);
    FTimedOut = process->GetTimedOut();
    // A timeout is reported but does not end the method: unless the action was terminated, the
    // scripts in InterpretResult still decide the outcome.
    if (FTimedOut)
      SendMessage("Execution timed out.", TStatusTag::Error);
    if (GetTerminated()) {
      SendMessage("Terminated", TStatusTag::Error);
      return false;
    }
    return InterpretResult(context, exitCode);
  } catch (const std::exception& e) {
    SendMessage(std::string("Error executing program : ") + e.what(), TStatusTag::Error);
    return false;
  }
}

bool TZBScriptBasedAction::PrepareProgram(const ICustomActionExecuteContextPtr& context, const IProcessPtr& process)
{
  const ICustomEnvironmentBlockPtr environment = CoEnvironmentBlock::Create();
  if (!ScriptAnswersTrue("GetEnvironmentBlock", context, {{"EnvironmentBlock", ScriptObjectOf(environment)}})) {
    SendMessage("GetEnvironmentVars script failed.", TStatusTag::Error);
    return false;
  }
  const ICommandLineBuilderPtr commandLine = CoCommandLineBuilder::Create();
  // One script object wraps the builder for both GetCommandLine and BeforeExecute, so the second
  // script sees what the first one added. The text is read from the builder only after both have
  // run.
  const Variant commandLineObject = ScriptObjectOf(commandLine);
  if (!ScriptAnswersTrue("GetCommandLine", context, {{"CommandLine", commandLineObject}}))
    return false;
  std::string path;
  // Expansion comes before the file test, which needs the final path, and before BeforeExecute, so
  // a bad path stops the action without running that script.
  if (!TryExpandExpression("Executable Path", FExePath, path, false))
    return false;
  FExePath = path;
  if (!TPathUtils::FileExists(FExePath)) {
    SendMessage("File not found at the provided executable path (" + FExePath + ")", TStatusTag::Error);
    return false;
  }
  SetImpersonation(*process);
  // The current settings go in as starting values, so a switch the script leaves alone comes back
  // unchanged. The keys must match the script's parameter names exactly, since they are looked up
  // in a std::map.
  TDefinitionScriptArgs switches{{"CommandLine", commandLineObject},
                                 {"RedirectStdOut", Variant(process->GetRedirectStdOut())},
                                 {"RedirectStdErr", Variant(process->GetRedirectStdErr())},
                                 {"LiveCapture", Variant(FLiveCapture)},
                                 {"HideWindow", Variant(process->GetHideWindow())},
                                 {"WaitForCompletion", Variant(process->GetWaitForCompletion())}};
  Variant result;
  if (!ExecuteActionScript("BeforeExecute", context, true, result, switches) || !IsTrue(result))
    return false;
  // The script may change the switches, its in-out parameters.
  process->SetRedirectStdOut(IsTrue(switches["RedirectStdOut"]));
  process->SetRedirectStdErr(IsTrue(switches["RedirectStdErr"]));
  FLiveCapture = IsTrue(switches["LiveCapture"]);
  process->SetHideWindow(IsTrue(switches["HideWindow"]));
  process->SetWaitForCompletion(IsTrue(switches["WaitForCompletion"]));
  process->SetExecutable(FExePath);
  process->SetParams(commandLine->GetAsString());
  process->SetStartDir(FStartDir);
  process->SetEncoding(EncodingOfCodePage(GetActionDef()->GetCodePage()));
  ApplyEnvironmentBlock(environment, *process);
  return true;
}

std::uint32_t TZBScriptBasedAction::RunProgram(const ICustomActionExecuteContextPtr& context, IProcess& process)
{
  // Live capture needs a program that is waited for; without waiting, this branch is taken even if
  // the script asked for live capture. Output is gathered in FOutPut and, after a waited run with
  // a redirected stream, given to OnStdOut once as a whole. OnStdErr is not used on this path.
  if (!FLiveCapture || !process.GetWaitForCompletion()) {
    const std::uint32_t exitCode = TZBBaseUserAction::RunProgram(process, nullptr, FOutPut);
    if (process.GetWaitForCompletion() && (process.GetRedirectStdOut() || process.GetRedirectStdErr())) {
      TDefinitionScriptArgs data{{"Data", Variant(FOutPut.Text())}};
      Variant result;
      ExecuteAScript(GetActionScriptDef("OnStdOut", true), true, result, context, data);
    }
    return exitCode;
  }
  // Clears the references on every way out, also when the run throws, so the action does not hold
  // on to the context afterwards.
  struct TLiveScope
  {
    TZBScriptBasedAction& Action;
    ~TLiveScope()
    {
      Action.FContext.reset();
      Action.FStdOutScriptDef.reset();
      Action.FStdErrScriptDef.reset();
    }
  } scope{*this};
  FContext = context;
  // Both scripts are looked up before the program starts: the callbacks need them from the first
  // output on, and a missing one raises while nothing is running yet.
  FStdOutScriptDef = GetActionScriptDef("OnStdOut", true);
  FStdErrScriptDef = GetActionScriptDef("OnStdErr", true);
  return TZBBaseUserAction::RunProgram(process, AsInterface<IStdIOCallback>(), FOutPut);
}

bool TZBScriptBasedAction::InterpretResult(const ICustomActionExecuteContextPtr& context, std::uint32_t exitCode)
{
  // The unsigned exit code is handed over as a signed number, so 4294967295 reaches the script's
  // iRes as -1.
  const TDefinitionScriptArgs result{{"iRes", Variant(static_cast<std::int32_t>(exitCode))}};
  // OnInterpretResult only chooses the branch; the chosen script's answer is the result of the
  // action. An OnFailure script that answers true therefore makes the action succeed, and a blank
  // OnSuccess script makes it fail.
  return ScriptAnswersTrue("OnInterpretResult", context, result) ? ScriptAnswersTrue("OnSuccess", context, result)
                                                                 : ScriptAnswersTrue("OnFailure", context, result);
}

// Output

void TZBScriptBasedAction::RunOutputScript(const IZBUserScriptDefPtr& def, const std::string& text)
{
  TDefinitionScriptArgs data{{"Data", Variant(text)}};
  Variant result;
  // Run untracked, so an output script neither replaces FCurrentScriptEngine nor changes whether
  // the action can be terminated.
  ExecuteAScript(def, false, result, FContext, data);
}

void TZBScriptBasedAction::OnStdOutData(const std::shared_ptr<IProcess>& /*process*/, const std::string& text)
{
  if (FLiveCapture)
    RunOutputScript(FStdOutScriptDef, text);
  else
    FOutPut.Add(text);
}

void TZBScriptBasedAction::OnStdErrData(const std::shared_ptr<IProcess>& /*process*/, const std::string& text)
{
  if (FLiveCapture)
    RunOutputScript(FStdErrScriptDef, text);
  else
    FOutPut.Add(text);
}

} // namespace Kavlo
