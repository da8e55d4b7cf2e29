#pragma once

#include "Core/Actions/Kavlo.Core.Actions.MultiExecAction.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cstdint>
#include <string>

namespace Kavlo::Platform {
class TEncoding;
}

namespace Kavlo {

class ICommandLineBuilder;
using ICommandLineBuilderPtr = std::shared_ptr<ICommandLineBuilder>;

// The base of actions that run one program per execution: it builds the
// parameters through a command-line builder with hooks for the concrete
// action, checks the program, start folder and input file, runs the program
// with its output logged in message groups, and turns the exit code into
// the result, with the OnInterpretResult script having the last word.
// Output arrives on the program's reader threads and is only logged there.
class KAVLO_API TZBExecuteAbstractAction : public TZBMultiExecAction, public virtual IStdIOCallback
{
public:
  // Codes OnFailure gets in place of an exit code.
  static constexpr std::int32_t PrepareFailedCode = -998;
  static constexpr std::int32_t RunFailedCode = -999;

  TZBExecuteAbstractAction();
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  bool GetTimedOut() override;
  void AddActionScripts() override;
  void InitialiseScriptParams(const IZBActionScriptPtr& script) override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  // IStdIOCallback
  bool RequiresSync() override;
  void OnStdOutData(const IProcessPtr& process, const std::string& text) override;
  void OnStdErrData(const IProcessPtr& process, const std::string& text) override;

  const std::string& GetExtraCmdLineParamsAtStart() const { return FExtraCmdLineParamsAtStart; }
  void SetExtraCmdLineParamsAtStart(const std::string& value) { FExtraCmdLineParamsAtStart = value; }
  const std::string& GetExtraCmdLineParamsAtEnd() const { return FExtraCmdLineParamsAtEnd; }
  void SetExtraCmdLineParamsAtEnd(const std::string& value) { FExtraCmdLineParamsAtEnd = value; }
  virtual void SetLogProcessParameters(bool value);
  virtual bool GetLogProcessParameters();
  // name=value lines for the program; empty when there are none.
  Platform::TStringList& GetEnvironmentVariables() { return FEnvironmentVariables; }
  void SetEnvironmentVariables(const Platform::TStringList& value) { FEnvironmentVariables.SetText(value.Text()); }
  // The encoding the program's output is read in; none keeps the process's own.
  const Platform::TEncoding* GetOutputEncoding() const { return FOutputEncoding; }
  void SetOutputEncoding(const Platform::TEncoding* value) { FOutputEncoding = value; }
  // The parameter text of the last start.
  const std::string& LastCommandLine() const { return FLastCommandLine; }
  // The process identifier of a program started without waiting, else 0.
  int GetProcessID() const { return FProcessID; }

protected:
  virtual std::string GetParametersStrToLog(const ICommandLineBuilderPtr& builder);
  // Fills the builder; false vetoes the run.
  virtual bool GetCommandLine(const ICommandLineBuilderPtr& builder);
  // The program, before expansion.
  virtual std::string GetExecutable() = 0;
  // The program's folder with a trailing "/".
  virtual std::string GetStartingDir(const std::string& program);
  virtual bool BeforeGetCommandLine();
  virtual bool AfterGetCommandLine();
  virtual void BeforeExecute(const ICommandLineBuilderPtr& builder);
  // True exactly for exit code 0.
  virtual bool InterpretResult(std::int32_t exitCode);
  virtual void OnSuccess(std::int32_t exitCode);
  virtual void OnFailure(std::int32_t exitCode);
  virtual void OnExeNotFound(const std::string& program);
  virtual void OnProcessOutput(Platform::TStringList& lines);
  virtual bool LogWithGroups();

  bool FWaitForCompletion = true;
  bool FHideWindow = true;
  bool FCaptureOutput = true;
  bool FLiveCapture = true;
  bool FCaptureStdErr = false;
  std::string FInputFile;

private:
  bool HasEnvironmentVariables() { return FEnvironmentVariables.Count() > 0; }
  // Expands an extra-parameters text and adds it as one unquoted argument;
  // false when the expansion failed.
  bool AddExtraParams(const ICommandLineBuilderPtr& builder, const char* name, const std::string& text);
  // The checked program, start folder and input file; false stops the run.
  bool ResolveProgram(std::string& program, std::string& startFolder, std::string& inputFile);
  IProcessPtr PrepareProcess(const ICommandLineBuilderPtr& builder, const std::string& program,
                             const std::string& startFolder, const std::string& inputFile);
  void LogParameters(const ICommandLineBuilderPtr& builder, const std::string& startFolder, const IProcessPtr& process);
  bool RunProcess(const IProcessPtr& process, const std::string& program, bool groups);
  bool InterpretProcessResult(const IProcessPtr& process, std::string& text);
  bool OnInterpretResultScript(bool result, std::int32_t exitCode);

  std::string FExtraCmdLineParamsAtStart;
  std::string FExtraCmdLineParamsAtEnd;
  bool FLogProcessParameters = true;
  Platform::TStringList FEnvironmentVariables;
  const Platform::TEncoding* FOutputEncoding = nullptr;
  std::string FLastCommandLine;
  int FProcessID = 0;
};

} // namespace Kavlo
