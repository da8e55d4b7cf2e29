/*
 * Runs one external program as an action step. Execute collects the arguments in a builder,
 * resolves the program and its folders, prepares a process object, logs its parameters and hands
 * it to RunProcess, and a failure at one stage keeps the later ones from starting. Concrete
 * actions steer this through virtual hooks, of which GetExecutable is the one they must supply.
 * The exit code passes through InterpretResult and then an optional script before OnSuccess or
 * OnFailure is called.
 */
#include "Core/Actions/Kavlo.Core.Actions.ExecuteBaseAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Process/Kavlo.Core.Process.CommandLine.Builder.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Variables/Kavlo.Core.Variables.Exceptions.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Variant.h"

namespace Kavlo {

namespace {} // namespace

TZBExecuteAbstractAction::TZBExecuteAbstractAction()
{
  SetCanTerminate(true);
}

const TClassMeta& TZBExecuteAbstractAction::ClassMeta()
{
  using A = TZBExecuteAbstractAction;
  // The default of 1 mirrors the initial true of FLogProcessParameters, so change both together.
  // The environment list is stored just when it has lines.
  static const TClassMeta& meta =
    TClassBuilder<A>("TZBExecuteAbstractAction", &TZBMultiExecAction::ClassMeta())
      .Property("ExtraCmdLineParamsAtStart", &A::GetExtraCmdLineParamsAtStart, &A::SetExtraCmdLineParamsAtStart)
      .Property("ExtraCmdLineParamsAtEnd", &A::GetExtraCmdLineParamsAtEnd, &A::SetExtraCmdLineParamsAtEnd)
      .Property("LogProcessParameters", &A::GetLogProcessParameters, &A::SetLogProcessParameters)
      .Default(1)
      .StringList("EnvironmentVariables", &A::GetEnvironmentVariables)
      .Stored(&A::HasEnvironmentVariables)
      .Register();
  return meta;
}

// Scripts

void TZBExecuteAbstractAction::AddActionScripts()
{
  // OnInterpretResult is slipped in right before AfterAction, so the script list follows the order
  // of a run. It gets its parameters from InitialiseScriptParams, while the standard scripts get
  // theirs from DeclareStandardScriptParams.
  for (const char* name : StandardScriptNames) {
    if (std::string_view(name) == "AfterAction")
      InitialiseScriptParams(AddScript("OnInterpretResult"));
    DeclareStandardScriptParams(AddScript(name), false);
  }
}

void TZBExecuteAbstractAction::InitialiseScriptParams(const IZBActionScriptPtr& script)
{
  TZBMultiExecAction::InitialiseScriptParams(script);
  // ActionResult is a var parameter because OnInterpretResultScript reads it back after the script
  // has run; Action is passed as a constant.
  if (script->GetName() == "OnInterpretResult")
    DeclareScriptParams(script, {{"Action", TScriptParamType::ptConst}, {"ActionResult", TScriptParamType::ptVar}});
}

// Designer texts

void TZBExecuteAbstractAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBMultiExecAction::GetPropertyAlias(alias);
  for (const char* line :
       {"[MSBuild]", "BuildFile=Build File", "Properties=Properties", "LogLevel=Log Level", "OutputToLog=Output To Log",
        "Targets=Targets", "NoLogo=No Logo", "StructuredLogging=Structured Logging", "MaxCPUCount=Max CPU Count",
        "DesignTimeShowAllTargets=Design Time Show All Targets",
        "DesignTimeShowAllProperties=Design Time Show All Properties", "DisableNodeReuse=Disable Node Reuse",
        "MSBuildVersion=MSBuild Version", "WorkingDirectory=Working Directory"})
    alias.Add(line);
}

void TZBExecuteAbstractAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBMultiExecAction::GetPropertyHelp(desc);
  for (const char* line : {
         "ExtraCmdLineParamsAtStart=Allows you to specify additional command line parameters - they are added "
         "before any other command line parameters that are added by the action",
         "ExtraCmdLineParamsAtEnd=Allows you to specify additional command line parameters - they are added after "
         "all the other command line parameters that are added by the action",
         "LogProcessParameters=Allows you to disable logging the process parameters in the action output.",
       })
    desc.Add(line);
}

// Hooks

void TZBExecuteAbstractAction::SetLogProcessParameters(bool value)
{
  FLogProcessParameters = value;
}

bool TZBExecuteAbstractAction::GetLogProcessParameters()
{
  return FLogProcessParameters;
}

std::string TZBExecuteAbstractAction::GetParametersStrToLog(const ICommandLineBuilderPtr& builder)
{
  // The builder's log form goes to the log, while the process receives GetAsString. An override
  // that hides or shortens parameters here does not alter what is run.
  return builder->GetAsLogString();
}

bool TZBExecuteAbstractAction::GetCommandLine(const ICommandLineBuilderPtr& /*builder*/)
{
  return true;
}

std::string TZBExecuteAbstractAction::GetStartingDir(const std::string& program)
{
  return Platform::ExtractFilePath(program);
}

bool TZBExecuteAbstractAction::BeforeGetCommandLine()
{
  return true;
}

bool TZBExecuteAbstractAction::AfterGetCommandLine()
{
  return true;
}

void TZBExecuteAbstractAction::BeforeExecute(const ICommandLineBuilderPtr& /*builder*/)
{
  // Clears what an earlier run left behind. An override that does not call this base method keeps
  // the old process identifier, since RunProcess sets a new one just for programs it does not wait
  // for.
  SetTimedOut(false);
  FProcessID = 0;
}

bool TZBExecuteAbstractAction::InterpretResult(std::int32_t exitCode)
{
  return exitCode == 0;
}

void TZBExecuteAbstractAction::OnSuccess(std::int32_t /*exitCode*/) {}

void TZBExecuteAbstractAction::OnFailure(std::int32_t exitCode)
{
  // A killed process tree adds no message here. The codes -998 and -999 do reach this text, as
  // "returned : -998" for instance, and the program is named as written, before expansion.
  if (exitCode != static_cast<std::int32_t>(ProcessTreeKilled))
    SendMessage("Action Failed\r\n" + GetExecutable() + " returned : " + std::to_string(exitCode), TStatusTag::Error);
}

void TZBExecuteAbstractAction::OnExeNotFound(const std::string& program)
{
  SendMessage("Exe : " + program + " - does not exist!", TStatusTag::Error);
}

// Called just when output is captured without live capture. The list is logged after this hook and
// the result check, so changes an override makes to it show up in the log.
void TZBExecuteAbstractAction::OnProcessOutput(Platform::TStringList& /*lines*/) {}

bool TZBExecuteAbstractAction::LogWithGroups()
{
  return true;
}

bool TZBExecuteAbstractAction::GetTimedOut()
{
  return TZBMultiExecAction::GetTimedOut();
}

// Output

bool TZBExecuteAbstractAction::RequiresSync()
{
  return false;
}

void TZBExecuteAbstractAction::OnStdOutData(const IProcessPtr& /*process*/, const std::string& text)
{
  SendMessage(text, TStatusTag::Information);
}

void TZBExecuteAbstractAction::OnStdErrData(const IProcessPtr& /*process*/, const std::string& text)
{
  SendMessage(text, TStatusTag::Error);
}

// The run

bool TZBExecuteAbstractAction::Execute()
{
  TZBMultiExecAction::Execute();
  // Asked once and kept, so that each group opened below is matched with the same answer when it
  // is to be closed.
  const bool groups = LogWithGroups();
  if (!BeforeGetCommandLine())
    return false;
  const ICommandLineBuilderPtr builder = std::make_shared<TCommandLine>();
  // Arguments join the builder in the order of these calls: the start extras, those of
  // GetCommandLine, then the end extras. Moving a call changes the command line of the program.
  if (!AddExtraParams(builder, "ExtraCmdLineParamsAtStart", FExtraCmdLineParamsAtStart))
    return false;
  // A variable that fails to expand becomes a logged failure; exceptions of other kinds leave
  // Execute and reach the caller.
  try {
    if (!GetCommandLine(builder))
      return false;
  } catch (const EVariableException& e) {
    SendMessage(std::string("Failed to get command line : ") + e.what(), TStatusTag::Error);
    return false;
  }
  // The hook after the command line is skipped when the end extras fail to expand.
  if (!AddExtraParams(builder, "ExtraCmdLineParamsAtEnd", FExtraCmdLineParamsAtEnd) || !AfterGetCommandLine())
    return false;

  std::string program, startFolder, inputFile;
  if (!ResolveProgram(program, startFolder, inputFile))
    return false;
  // The terminate request's event, kept alive while the program runs.
  const std::shared_ptr<Platform::TEvent> terminateEvent = RunEvent();
  // Declared after terminateEvent so that this reference is dropped first; the process is given a
  // bare pointer to the event and does not own it.
  IProcessPtr process;
  try {
    // Two kinds of failure: a null process means the message has already been sent, and OnFailure
    // is not called. An exception is logged here and reported to OnFailure as -998.
    process = PrepareProcess(builder, program, startFolder, inputFile);
    if (!process)
      return false;
    process->SetTerminateEvent(terminateEvent.get());
  } catch (const std::exception& e) {
    SendMessage(e.what(), TStatusTag::Error);
    OnFailure(PrepareFailedCode);
    return false;
  }

  // Opened after preparation, so messages about a missing program or a bad environment line stand
  // outside the group. RunProcess turns standard exceptions into a false result, which lets the
  // closing call below run for them too.
  if (groups)
    StartMessageGroup("Executing external process: " + program, TMessageGroupType::gtMessages, TStatusTag::Information);
  LogParameters(builder, startFolder, process);
  const bool result = RunProcess(process, program, groups);
  if (groups)
    EndMessageGroup(result ? TStatusTag::Information : TStatusTag::Error);
  return result;
}

bool TZBExecuteAbstractAction::AddExtraParams(const ICommandLineBuilderPtr& builder, const char* name,
                                              const std::string& text)
{
  std::string expanded;
  // A failed expansion stops the run, but a text that expands to nothing adds no argument and
  // counts as success.
  if (!TryExpandExpression(name, text, expanded, false))
    return false;
  // A lone name is not quoted: the text goes in as written.
  if (!expanded.empty())
    builder->AddArgument(expanded, "", TQuoted::qtDouble);
  return true;
}

// The order matters: the start folder is derived from the expanded program, and the program and
// input file are then checked against that folder. The three outputs are complete only when the
// result is true. Of the failures here, just an exception from the start folder hook is passed to
// OnFailure.
bool TZBExecuteAbstractAction::ResolveProgram(std::string& program, std::string& startFolder, std::string& inputFile)
{
  try {
    program = ExpandExpression(GetExecutable(), true);
  } catch (const std::exception& e) {
    SendMessage(std::string("Failed to get executable : ") + e.what(), TStatusTag::Error);
    return false;
  }
  if (program.empty()) {
    SendMessage("Target executable not specified.", TStatusTag::Error);
    return false;
  }
  try {
    startFolder = Platform::Trim(GetStartingDir(program));
  } catch (const std::exception& e) {
    SendMessage(std::string("Failed to get starting directory : ") + e.what(), TStatusTag::Error);
    OnFailure(PrepareFailedCode);
    return false;
  }
  // An empty start folder is allowed and leaves the choice to the process; a folder that was given
  // must exist.
  if (!startFolder.empty() && !TPathUtils::DirectoryExists(startFolder)) {
    SendMessage("Error: The specified starting directory does not exist.", TStatusTag::Error);
    return false;
  }
  // Paths are resolved by text against the start folder (this process's
  // current folder when there is none), never by changing folders.
  const std::string base = startFolder.empty() ? Platform::GetCurrentDir() : startFolder;
  // With the start folder "/work", "tools/run" becomes "/work/tools/run" if that file exists.
  // Otherwise the program keeps its expanded text for the next test.
  if (const std::string fullPath = TPathUtils::ExpandRelativePath(program, base); TPathUtils::FileExists(fullPath))
    program = fullPath;
  // A bare name such as "make" passes even when no such file was found, so that starting the
  // process can look it up. A name with a "/" points at one place and must exist there.
  if (program.find('/') != std::string::npos && !TPathUtils::FileExists(program)) {
    OnExeNotFound(program);
    return false;
  }
  if (!TryExpandExpression("InputFile", FInputFile, inputFile, false))
    return false;
  // The full path serves this check alone; inputFile keeps its expanded text, and that is what the
  // process is given.
  if (!inputFile.empty() && !TPathUtils::FileExists(TPathUtils::ExpandRelativePath(inputFile, base))) {
    SendMessage("Input file doesn't exist: " + inputFile, TStatusTag::Error);
    return false;
  }
  return true;
}

IProcessPtr TZBExecuteAbstractAction::PrepareProcess(const ICommandLineBuilderPtr& builder, const std::string& program,
                                                     const std::string& startFolder, const std::string& inputFile)
{
  const IProcessPtr process = NewActionProcess();
  // Lines are expanded before they are tested, so the "=" may come from a variable. "MODE=fast" is
  // passed on, a blank line is dropped silently, "MODE" alone draws a warning, and a failed
  // expansion abandons the start.
  for (int i = 0; i < FEnvironmentVariables.Count(); ++i) {
    const std::string& stored = FEnvironmentVariables.Strings(i);
    std::string line;
    try {
      line = ExpandExpression(stored, true);
    } catch (const std::exception& e) {
      SendMessage(std::string("Error expanding environment variables : ") + e.what(), TStatusTag::Error);
      return nullptr;
    }
    if (line.find('=') != std::string::npos)
      process->GetEnvironmentVariables().Add(line);
    else if (!Platform::Trim(line).empty())
      // Named as written, so that no expanded secret shows.
      SendMessage("The environment line " + Platform::Quoted(stored) +
                    " has no \"=\" between a name and a value; it is ignored",
                  TStatusTag::Warning);
  }
  // Has to come before the builder is turned into text, so that arguments an override adds here
  // still reach the program and the log.
  BeforeExecute(builder);
  process->SetExecutable(program);
  process->SetStartDir(startFolder);
  // Kept as a member so that LastCommandLine returns the very text the process was given.
  FLastCommandLine = builder->GetAsString();
  process->SetParams(FLastCommandLine);
  process->SetWaitForCompletion(FWaitForCompletion);
  process->SetHideWindow(FHideWindow);
  process->SetInputFile(inputFile);
  process->SetEncoding(FOutputEncoding);
  return process;
}

void TZBExecuteAbstractAction::LogParameters(const ICommandLineBuilderPtr& builder, const std::string& startFolder,
                                             const IProcessPtr& process)
{
  // Runs after PrepareProcess, so it shows the arguments as BeforeExecute left them.
  if (!GetLogProcessParameters())
    return;
  if (!startFolder.empty())
    SendMessage("Starting Directory: " + startFolder, TStatusTag::Information);
  if (const std::string parameters = GetParametersStrToLog(builder); !parameters.empty())
    SendMessage("Parameters: " + parameters, TStatusTag::Information);
  if (Impersonation().User)
    SendMessage("Impersonating User: " + process->GetImpersonateUserName(), TStatusTag::Information);
}

// Takes one of three ways: live capture through the callbacks, capture into a list, or no capture.
// Each one starts the program, notes its identifier if it is not waited for, interprets the result
// and then calls OnSuccess or OnFailure. A standard exception on the way is logged and reported as
// -999.
bool TZBExecuteAbstractAction::RunProcess(const IProcessPtr& process, const std::string& program, bool groups)
{
  bool result = false;
  std::string cleanExitText;
  try {
    if (FCaptureOutput) {
      process->SetRedirectStdOut(true);
      // Error output is redirected just when asked for, so with the default false OnStdErrData is
      // not fed from a redirected stream.
      process->SetRedirectStdErr(FCaptureStdErr);
      std::int32_t exitCode = 0;
      if (FLiveCapture) {
        if (groups)
          StartMessageGroup("Output from " + program, TMessageGroupType::gtConsole, TStatusTag::Information);
        {
          // The process holds the action only while it runs.
          struct TCallbackScope
          {
            const IProcessPtr& Process;
            // Runs during unwinding too, so the callback is already cleared when the catch below
            // handles an exception from Execute.
            ~TCallbackScope() { Process->SetCallBack(nullptr); }
          } scope{process};
          process->SetCallBack(AsInterface<IStdIOCallback>());
          exitCode = static_cast<std::int32_t>(process->Execute());
        }
        // With waiting on, the identifier stays at the 0 set by BeforeExecute.
        if (!FWaitForCompletion)
          FProcessID = process->GetProcessID();
        result = InterpretProcessResult(process, cleanExitText);
      } else {
        Platform::TStringList lines;
        exitCode = static_cast<std::int32_t>(process->ExecuteToStrings(lines));
        if (!FWaitForCompletion)
          FProcessID = process->GetProcessID();
        // The hook sees the whole output before the result is judged, so an override can note
        // something in the lines and use it in InterpretResult. The lines are logged last because
        // the group then closes with the known result.
        OnProcessOutput(lines);
        result = InterpretProcessResult(process, cleanExitText);
        if (groups)
          StartMessageGroup("Output from " + program, TMessageGroupType::gtConsole, TStatusTag::Information);
        SendMessage(lines.Text(), TStatusTag::Information);
      }
      if (groups)
        EndMessageGroup(result ? TStatusTag::Information : TStatusTag::Error);
      // Still inside the try block, so an exception from OnSuccess turns a finished run into a
      // failed one and OnFailure is called with -999.
      result ? OnSuccess(exitCode) : OnFailure(exitCode);
    } else {
      const std::int32_t exitCode = static_cast<std::int32_t>(process->Execute());
      if (!FWaitForCompletion)
        FProcessID = process->GetProcessID();
      result = InterpretProcessResult(process, cleanExitText);
      result ? OnSuccess(exitCode) : OnFailure(exitCode);
    }
  } catch (const std::exception& e) {
    SendMessage(e.what(), TStatusTag::Error);
    OnFailure(RunFailedCode);
    result = false;
  }
  // Filled by CheckProcessCleanExit for a program that was waited for, and sent once the result
  // hooks are done.
  if (!cleanExitText.empty())
    SendMessage(cleanExitText, TStatusTag::Error);
  return result;
}

bool TZBExecuteAbstractAction::InterpretProcessResult(const IProcessPtr& process, std::string& text)
{
  const auto exitCode = static_cast<std::int32_t>(process->GetExitCode());
  bool result;
  // Timeouts and a clean exit can be judged only for a program that was waited for. If the clean
  // exit check fails, InterpretResult is not asked, so exit code 0 does not rescue such a run. The
  // script below is consulted either way.
  if (FWaitForCompletion) {
    SetTimedOut(GetEnableTimeout() && process->GetTimedOut());
    result = CheckProcessCleanExit(process, text) && InterpretResult(exitCode);
  } else {
    result = InterpretResult(exitCode);
  }
  return OnInterpretResultScript(result, exitCode);
}

bool TZBExecuteAbstractAction::OnInterpretResultScript(bool result, std::int32_t /*exitCode*/)
{
  const IZBActionScriptPtr script = GetScriptByName("OnInterpretResult");
  // A missing or blank script leaves the result as it was computed.
  if (!script || Platform::Trim(script->GetScript()).empty())
    return result;
  const IZBActionScriptParamsPtr params = script->GetParams();
  const TScriptRunObjects runObjects(*params, {{"Action", Self()}});
  const IZBActionScriptParameterPtr actionResult = params->GetParamByName("ActionResult");
  // Seeded with the computed result, so a script that leaves ActionResult alone keeps it: exit
  // code 0 gives true under the default InterpretResult, and true comes back unless the script
  // assigns something else.
  if (actionResult)
    actionResult->SetValue(Platform::Variant(result));
  Platform::Variant returned;
  // After a run without error the parameter decides, not the result passed in; if the script has
  // no ActionResult parameter the outcome is false.
  if (ExecuteScript("OnInterpretResult", returned))
    return actionResult && actionResult->GetValue().AsBoolean();
  // Selects the wording of the message below and nothing more: once the script has failed, the
  // action fails too.
  bool succeeded = false;
  try {
    succeeded = !returned.IsEmpty() && returned.AsBoolean();
  } catch (const std::exception&) {
    // a value that is no Boolean counts as a failed run
  }
  SendMessage(ScriptSeparatorLine, TStatusTag::Information);
  SendMessage("Error in OnInterpretResult : " + script->GetScriptLanguage(), TStatusTag::Error);
  SendMessage(succeeded ? "This Action did execute successfully however an error occurred in the OnInterpretResult "
                          "script."
                        : "This Action did execute but failed, and an error occurred in the OnInterpretResult Script.",
              TStatusTag::Information);
  SendMessage(ScriptSeparatorLine, TStatusTag::Information);
  return false;
}

} // namespace Kavlo
