#pragma once

#include "Core/Scripting/Kavlo.Core.Scripting.DefinitionScripts.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Engine.h"
#include "Core/Scripting/Kavlo.Core.Scripting.LanguageClasses.h"
#include "Core/Scripting/Python/Kavlo.Core.Scripting.Python.Interpreter.h"
#include "Platform/Kavlo.Platform.Event.h"

#include <optional>
#include <string>
#include <vector>

namespace Kavlo {

// The engine of Python scripts. An action script runs as module code whose
// global names are the script's parameters and the objects every script of
// the action sees (QVVariables, ...); the project's global script runs
// first in the same namespace. In-out parameters and "Result" are read back
// after the run; printed lines go to the action's log (error-stream lines
// as errors, failing the run). A condition runs as "Result = " followed by
// its text. A custom action definition's script runs as module code after
// the action's and the package's common scripts, with the script's
// parameters, "Result" (True) and the action as "WScript" as global names;
// a Result of None comes back as Null.
// Every script sees the registered script constants and global objects, and
// the property sets and file sets of its action's project, as global names;
// its variables object also offers SetVariable(name,
// value) and GetVariableList(). A failing script is logged; a failing
// condition only raises. Not pooled: the provider makes one for each use.
//
// One caller uses an engine at a time; IsRunning and InterruptScript may be
// called from any thread.
class TZBPythonScriptEngine : public TZBScriptEngine, public IDefinitionScriptRunner, private Python::IPythonOutput
{
public:
  explicit TZBPythonScriptEngine(TZBScriptEngineClassPtr engineClass);

  bool IsRunning() override;
  bool Evaluate(const std::string& scriptName) override;
  bool EvaluateScript(const std::string& name, const std::string& scriptText, const std::string& language) override;
  bool ExecuteScript(const std::string& scriptName, Platform::Variant& result, const std::string& globalCode,
                     std::string& errorText) override;
  // Compiles the text without running it.
  bool CheckScriptSyntax(const std::string& scriptText, int& errLine, int& errChar, std::string& errMessage) override;
  void InterruptScript() override;
  void EngineReleased() override {}
  void EngineAllocated() override {}
  // Raises: scripts of this engine see only their parameters and the
  // action's objects.
  void AddItem(const std::string& name, const std::shared_ptr<Platform::IDispatch>& disp, bool isGlobal) override;
  bool ExecuteDefinitionScript(TDefinitionScript& script, Platform::Variant& result,
                               const std::string& actionCommonScript, const std::string& packageCommonScript) override;
  // Compiles the script's text as the module code it runs as.
  bool CheckDefinitionScriptSyntax(const TDefinitionScript& script, int& errLine, int& errChar,
                                   std::string& errMessage) override;

private:
  // What a run is for: which names it sees beyond its parameters and
  // whether its failure is logged.
  enum class TRunKind { rkActionScript, rkCondition, rkDefinitionScript };

  // A global name of a run and, after it, the value the script left. The
  // result of an action script or a condition (the first named "Result" in
  // any case) also gets the value's truth by Python's rules.
  struct TRunParam
  {
    std::string Name;
    Platform::Variant Value;
    std::optional<bool> Truth = std::nullopt;
  };

  // Runs the global code, then the script; false with errorText (which
  // names the failing line) when the code raised, was interrupted or wrote
  // to its error stream. An empty script text runs nothing.
  bool Run(const std::string& scriptName, Python::TPythonSection script, const std::string& globalCode,
           std::vector<TRunParam>& params, std::string& errorText, TRunKind kind);
  // Runs the sections in order in one namespace; a failure is logged
  // through the bound action when logFailure is set.
  bool RunSections(const std::string& scriptName, std::vector<Python::TPythonSection> sections,
                   std::vector<TRunParam>& params, std::string& errorText, TRunKind kind, bool logFailure);
  // The global names of the action's objects (with the action itself for a
  // definition script), the registered constants, the registered global
  // objects (Pontivar, ...) and the project's property sets and file sets.
  void AddGlobalObjects(Python::TPythonJob& job, const IZBActionPtr& action, TRunKind kind);
  bool EvaluateText(const std::string& scriptName, const std::string& text);
  // Where the run stops for an attached debugger (nullopt with none, or
  // with debugging disabled).
  std::optional<Python::TPythonBreaks> Breaks(const std::string& scriptName);

  // IPythonOutput: whole lines go to the log.
  void WriteOutput(std::string_view text, bool isError) override;
  void FlushOutput();

  Python::TPythonRun FRun{*this};
  // Set by InterruptScript, reset as each script starts: what the global
  // functions of a running script wait on.
  Platform::TEvent FInterruptEvent{true, false};
  std::string FPendingOutput[2]; // the unfinished line of stdout, stderr
  std::string FErrorOutput;      // the error-stream lines of the run
  std::vector<int> FBreakPoints; // of the action script being run
};

// The Python engine class: makes TZBPythonScriptEngine objects.
class TZBPythonScriptEngineClass : public TZBPythonEngineClass
{
public:
  IZBActionScriptEnginePtr Create() const override;
  // Starts the interpreter unless it runs: true when it runs.
  bool IsInstalled() const override { return Python::InterpreterStarts(); }
};

// Registers the Python engine class with the script engine provider.
void RegisterPythonScriptEngine();

} // namespace Kavlo
