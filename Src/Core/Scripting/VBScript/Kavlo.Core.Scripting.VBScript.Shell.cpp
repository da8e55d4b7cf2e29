#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Shell.h"

#include "Core/Actions/Kavlo.Core.Actions.RunningScript.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.ShellProgram.h"
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.TextStream.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.ShellWords.h"
#include "VBScript/Kavlo.VBScript.Conversions.h"
#include "VBScript/Kavlo.VBScript.Errors.h"
#include "VBScript/Kavlo.VBScript.HostObjects.h"

namespace Kavlo {

using namespace Platform;
using VBScript::CheckArgCount;
using VBScript::IsPut;
using VBScript::RaiseRuntimeError;

namespace {

// %NAME% replaced by the variable's value; unknown names stay as written.
std::string ExpandEnvironment(const std::string& text)
{
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('%', pos);
    const std::size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
    if (close == std::string::npos) {
      result.append(text, pos);
      break;
    }
    std::string value;
    if (close > open + 1 &&
        TEnvironment::TryGetVariable(std::string_view(text).substr(open + 1, close - open - 1), value)) {
      result.append(text, pos, open - pos).append(value);
      pos = close + 1;
    } else {
      result.append(text, pos, close - pos);
      pos = close;
    }
  }
  return result;
}

enum class TEnvironmentMember : DISPID { Item = DISPID_VALUE, Count = 1, Remove, NewEnum = DISPID_NEWENUM };

constexpr TScriptMember EnvironmentMembers[] = {
  ScriptIndexedProperty("item", TEnvironmentMember::Item),
  ScriptProperty("count", TEnvironmentMember::Count),
  ScriptMethod("remove", TEnvironmentMember::Remove),
  ScriptMethod("_newenum", TEnvironmentMember::NewEnum),
};
const TScriptMemberTable EnvironmentMemberTable("WScript.Shell Environment", EnvironmentMembers);

// The process environment as WshEnvironment: Item(name) read and written,
// Count, Remove(name), For Each over "NAME=value".
class TEnvironmentObject : public VBScript::TAutomationObject
{
public:
  std::string TypeName() const override { return "Environment"; }

protected:
  const TScriptMemberTable& MemberTable() const override { return EnvironmentMemberTable; }

  Variant CallMember(DISPID member, TDispatchFlags flags, std::span<Variant> args) override
  {
    const auto id = static_cast<TEnvironmentMember>(member);
    if (id == TEnvironmentMember::Item && IsPut(flags)) {
      CheckArgCount(args, 2, 2);
      TEnvironment::SetVariable(VBScript::ToText(args[0]), VBScript::ToText(args[1]));
      return Variant();
    }
    if (IsPut(flags))
      RaiseRuntimeError(VBScript::reNoSuchMember);
    switch (id) {
    case TEnvironmentMember::Item: {
      CheckArgCount(args, 1, 1);
      std::string value;
      TEnvironment::TryGetVariable(VBScript::ToText(args[0]), value);
      return Variant(value);
    }
    case TEnvironmentMember::Count:
      CheckArgCount(args, 0, 0);
      return Variant(static_cast<std::int32_t>(TEnvironment::Strings().size()));
    case TEnvironmentMember::Remove:
      CheckArgCount(args, 1, 1);
      TEnvironment::DeleteVariable(VBScript::ToText(args[0]));
      return Variant();
    case TEnvironmentMember::NewEnum:
    default: {
      std::vector<Variant> entries;
      for (std::string& entry : TEnvironment::Strings())
        entries.emplace_back(std::move(entry));
      return Variant(IInterfacePtr(std::make_shared<VBScript::TSnapshotEnumerator>(std::move(entries))));
    }
    }
  }
};

enum class TExecMember : DISPID { Status = 1, ExitCode, ProcessID, StdOut, StdErr, Terminate };

constexpr TScriptMember ExecMembers[] = {
  ScriptProperty("status", TExecMember::Status),       ScriptProperty("exitcode", TExecMember::ExitCode),
  ScriptProperty("processid", TExecMember::ProcessID), ScriptProperty("stdout", TExecMember::StdOut),
  ScriptProperty("stderr", TExecMember::StdErr),       ScriptMethod("terminate", TExecMember::Terminate),
};
const TScriptMemberTable ExecMemberTable("WScript.Shell Exec", ExecMembers);

// WshScriptExec of a finished child: Status 1, ExitCode, ProcessID, StdOut
// and StdErr as streams to read.
class TExecObject : public VBScript::TAutomationObject
{
public:
  explicit TExecObject(const TShellProgramResult& program)
    : FExitCode(static_cast<std::int32_t>(program.ExitCode)),
      FProcessId(program.ProcessID),
      FStdOut(NewVBScriptTextReader(program.StdOut)),
      FStdErr(NewVBScriptTextReader(program.StdErr))
  {}
  std::string TypeName() const override { return "Exec"; }

protected:
  const TScriptMemberTable& MemberTable() const override { return ExecMemberTable; }

  Variant CallMember(DISPID member, TDispatchFlags flags, std::span<Variant> args) override
  {
    if (IsPut(flags))
      RaiseRuntimeError(VBScript::reNoSuchMember);
    CheckArgCount(args, 0, 0);
    switch (static_cast<TExecMember>(member)) {
    case TExecMember::Status:
      return Variant(std::int32_t{1});
    case TExecMember::ExitCode:
      return Variant(FExitCode);
    case TExecMember::ProcessID:
      return Variant(FProcessId);
    case TExecMember::StdOut:
      return Variant(FStdOut);
    case TExecMember::StdErr:
      return Variant(FStdErr);
    case TExecMember::Terminate:
    default:
      return Variant();
    }
  }

private:
  std::int32_t FExitCode;
  std::int32_t FProcessId;
  IDispatchPtr FStdOut;
  IDispatchPtr FStdErr;
};

// The words of a command line: the program and its arguments (5 for a
// command that is empty or has an open quote).
std::vector<std::string> CommandWords(const std::string& command)
{
  std::vector<std::string> words;
  try {
    words = SplitShellWords(command);
  } catch (const Exception&) {
    RaiseRuntimeError(VBScript::reInvalidCall);
  }
  if (words.empty())
    RaiseRuntimeError(VBScript::reInvalidCall);
  return words;
}

// A process for a command line: its first word is the program, the other
// words its arguments.
IProcessPtr ProcessFor(const std::string& command)
{
  const std::vector<std::string> words = CommandWords(command);
  // Each argument single-quoted, so the process layer splits out the same words.
  std::string params;
  for (std::size_t i = 1; i < words.size(); ++i) {
    params += i > 1 ? " '" : "'";
    for (const char c : words[i])
      params += c == '\'' ? std::string("'\\''") : std::string(1, c);
    params += '\'';
  }
  IProcessPtr process = TProcess::NewProcess();
  process->SetExecutable(words[0]);
  process->SetParams(params);
  return process;
}

// Runs start; a program that cannot start is error 53 with the reason.
template <class TStart>
auto Started(const TStart& start)
{
  try {
    return start();
  } catch (const VBScript::EScriptError&) {
    throw;
  } catch (const Exception& error) {
    throw VBScript::EScriptError(VBScript::reFileNotFound, error.Message(), VBScript::RuntimeErrorSource);
  }
}

enum class TShellMember : DISPID { Environment = 1, ExpandEnvironmentStrings, Run, Exec };

constexpr TScriptMember ShellMembers[] = {
  ScriptIndexedProperty("environment", TShellMember::Environment), // with an optional index
  ScriptMethod("expandenvironmentstrings", TShellMember::ExpandEnvironmentStrings),
  ScriptMethod("run", TShellMember::Run),
  ScriptMethod("exec", TShellMember::Exec),
};
const TScriptMemberTable ShellMemberTable("WScript.Shell", ShellMembers);

class TShellObject : public VBScript::TAutomationObject
{
public:
  std::string TypeName() const override { return "Shell"; }

protected:
  const TScriptMemberTable& MemberTable() const override { return ShellMemberTable; }

  Variant CallMember(DISPID member, TDispatchFlags flags, std::span<Variant> args) override
  {
    if (IsPut(flags))
      RaiseRuntimeError(VBScript::reNoSuchMember);
    switch (static_cast<TShellMember>(member)) {
    case TShellMember::Environment:
      CheckArgCount(args, 0, 1);
      return Variant(IDispatchPtr(std::make_shared<TEnvironmentObject>()));
    case TShellMember::ExpandEnvironmentStrings:
      CheckArgCount(args, 1, 1);
      return Variant(ExpandEnvironment(VBScript::ToText(args[0])));
    case TShellMember::Run:
      CheckArgCount(args, 1, 3);
      return Run(VBScript::ToText(args[0]), args.size() > 2 && VBScript::ToBoolean(args[2]));
    case TShellMember::Exec:
    default:
      CheckArgCount(args, 1, 1);
      return Exec(VBScript::ToText(args[0]));
    }
  }

private:
  // Run(command[, window style[, wait]]): the exit code when waiting, else 0.
  // A stop of the script ends the program it waits for, and the script
  // there.
  static Variant Run(const std::string& command, bool wait)
  {
    const IProcessPtr process = ProcessFor(command);
    process->SetWaitForCompletion(wait);
    if (wait)
      process->SetTerminateEvent(TRunningScriptScope::CurrentInterrupt());
    const std::uint32_t exitCode = Started([&process] { return process->Execute(); });
    if (wait)
      StopIfInterrupted();
    return Variant(wait ? static_cast<std::int32_t>(exitCode) : std::int32_t{0});
  }

  // Exec(command): the program run to its end (or to a stop of the script,
  // which ends the script there), with its output as it wrote it.
  static Variant Exec(const std::string& command)
  {
    const std::vector<std::string> words = CommandWords(command);
    const TShellProgramResult program =
      Started([&words] { return RunShellProgram(words, TRunningScriptScope::CurrentInterrupt()); });
    StopIfInterrupted();
    return Variant(IDispatchPtr(std::make_shared<TExecObject>(program)));
  }

  // After a wait the script's interrupt may have ended: the script stops at
  // the call, whatever error handler it has.
  static void StopIfInterrupted()
  {
    if (ScriptInterruptCame())
      throw VBScript::EScriptInterrupted();
  }
};

} // namespace

IDispatchPtr NewVBScriptShell()
{
  return std::make_shared<TShellObject>();
}

} // namespace Kavlo
