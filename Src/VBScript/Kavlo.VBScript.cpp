#include "VBScript/Kavlo.VBScript.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Compiler.h"
#include "VBScript/Kavlo.VBScript.Parser.h"
#include "VBScript/Kavlo.VBScript.Runtime.h"

namespace Kavlo::VBScript {

using Platform::Variant;

TEngine::TEngine() : FRuntime(std::make_shared<TRuntime>()) {}

TEngine::~TEngine()
{
  FRuntime->Clear();
}

void TEngine::AddNamedItem(const std::string& name, Platform::IDispatchPtr object, bool globalMembers)
{
  FRuntime->AddNamedItem(name, std::move(object), globalMembers);
}

void TEngine::SetObjectFactory(std::shared_ptr<IObjectFactory> objects)
{
  FRuntime->BuiltinState().Objects = std::move(objects);
}

void TEngine::BeginRun()
{
  FRuntime->InterruptFlag().store(false);
}

void TEngine::Execute(std::string_view text)
{
  BeginRun();
  TProgram program = ParseProgram(text);
  TProcedurePtr module = CompileProgram(*FRuntime, program);
  FRuntime->Run(*module, {}, nullptr, false);
}

bool TEngine::HasProcedure(std::string_view name) const
{
  const int global = FRuntime->FindGlobal(Platform::FoldName(name));
  return global >= 0 && FRuntime->Global(global).Proc != nullptr;
}

Variant TEngine::Call(std::string_view name, std::span<Variant> args)
{
  BeginRun();
  const int global = FRuntime->FindGlobal(Platform::FoldName(name));
  if (global < 0 || !FRuntime->Global(global).Proc)
    RaiseRuntimeError(reUndefinedProcedure);
  const TProcedurePtr proc = FRuntime->Global(global).Proc;
  return FRuntime->Run(*proc, args, nullptr, true);
}

Variant TEngine::Evaluate(std::string_view expression)
{
  BeginRun();
  return FRuntime->EvaluateText(expression);
}

void TEngine::Reset()
{
  FRuntime->Reset();
}

std::optional<TSyntaxError> TEngine::CheckSyntax(std::string_view text)
{
  try {
    ParseProgram(text);
    return std::nullopt;
  } catch (const EScriptError& error) {
    return TSyntaxError{error.Number(), error.Description(), error.Line(), error.Column()};
  }
}

void TEngine::Interrupt()
{
  FRuntime->InterruptFlag().store(true);
}

} // namespace Kavlo::VBScript
