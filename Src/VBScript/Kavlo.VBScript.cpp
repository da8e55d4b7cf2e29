/*
 * Passes an embedder's calls on to the one TRuntime that the engine holds: texts are compiled into
 * it, procedures are found among its globals by folded name, and results come back as Variants.
 * Execute, Call and Evaluate start with BeginRun and do their work inside OutOfMemoryAsError, so a
 * failed allocation surfaces as a script error. CheckSyntax is static and only parses, so it
 * touches no engine.
 */
#include "VBScript/Kavlo.VBScript.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "VBScript/Kavlo.VBScript.Compiler.h"
#include "VBScript/Kavlo.VBScript.Parser.h"
#include "VBScript/Kavlo.VBScript.Runtime.h"

#include <new>
#include <stdexcept>

namespace Kavlo::VBScript {

using Platform::Variant;

namespace {

// Runs one of the engine's calls; memory that runs out outside the machine's
// loop (reading or compiling a text) raises error 7 as it does inside.
template <class TAction>
decltype(auto) OutOfMemoryAsError(TAction action)
{
  try {
    return action();
  } catch (const std::bad_alloc&) {
    RaiseRuntimeError(reOutOfMemory);
  } catch (const std::length_error&) {
    // A string or vector asked to grow past its maximum size throws length_error, not bad_alloc; a
    // script sees the same error for both.
    RaiseRuntimeError(reOutOfMemory);
  }
}

} // namespace

TEngine::TEngine() : FRuntime(std::make_shared<TRuntime>()) {}

TEngine::~TEngine() = default;

void TEngine::AddNamedItem(const std::string& name, Platform::IDispatchPtr object, bool globalMembers)
{
  FRuntime->AddNamedItem(name, std::move(object), globalMembers);
}

void TEngine::SetObjectFactory(std::shared_ptr<IObjectFactory> objects)
{
  FRuntime->BuiltinState().Objects = std::move(objects);
}

void TEngine::SetLineHook(TLineHook hook)
{
  FRuntime->SetLineHook(std::move(hook));
}

void TEngine::BeginRun()
{
  FRuntime->BeginRun();
}

void TEngine::Execute(std::string_view text)
{
  BeginRun();
  OutOfMemoryAsError([&] {
    TProcedurePtr module = CompileProgram(*FRuntime, text);
    FRuntime->Run(*module, {}, nullptr, false);
  });
}

bool TEngine::HasProcedure(std::string_view name) const
{
  // A name that is known but holds no procedure gives false, just as an unknown one (negative
  // index) does.
  const int global = FRuntime->FindGlobal(Platform::FoldName(name));
  return global >= 0 && FRuntime->Global(global).Proc != nullptr;
}

Variant TEngine::Call(std::string_view name, std::span<Variant> args)
{
  BeginRun();
  const int global = FRuntime->FindGlobal(Platform::FoldName(name));
  if (global < 0 || !FRuntime->Global(global).Proc)
    RaiseRuntimeError(reUndefinedProcedure);
  // Keeps a pointer of its own, so the running procedure does not hang on its global's slot, which
  // the script may change meanwhile.
  const TProcedurePtr proc = FRuntime->Global(global).Proc;
  return OutOfMemoryAsError([&] { return FRuntime->Run(*proc, args, nullptr, true); });
}

Variant TEngine::Evaluate(std::string_view expression)
{
  BeginRun();
  return OutOfMemoryAsError([&] { return FRuntime->EvaluateText(expression); });
}

void TEngine::Reset()
{
  FRuntime->Reset();
}

std::optional<TSyntaxError> TEngine::CheckSyntax(std::string_view text)
{
  try {
    // The empty callback destroys each statement as the parser hands it over.
    OutOfMemoryAsError([&] { ParseProgram(text, [](TStmtPtr) {}); });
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
