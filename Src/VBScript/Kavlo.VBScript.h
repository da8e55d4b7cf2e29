#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Dispatch.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "VBScript/Kavlo.VBScript.Errors.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The VBScript interpreter as an embedder sees it. One engine is one global
// scope: texts added to it share their globals, procedures and classes.
// An engine is used by one thread at a time; Interrupt may be called from
// any thread. Separate engines share nothing and run on threads of their own.
namespace Kavlo::VBScript {

class IObjectFactory;
class TRuntime;

struct KAVLO_API TSyntaxError
{
  int Number = 0;
  std::string Description;
  int Line = 0;   // 1-based
  int Column = 0; // 0-based
};

// Called as statements start on a new line, and at a Stop statement (stop
// true), on the script's thread; set only while someone listens.
using TLineHook = std::function<void(int line, bool stop)>;

class KAVLO_API TEngine
{
public:
  TEngine();
  // Runs no script code: the objects the engine holds end without their
  // Class_Terminate.
  ~TEngine();
  TEngine(const TEngine&) = delete;
  TEngine& operator=(const TEngine&) = delete;

  // An object scripts reach by name; with globalMembers its members are
  // also names of their own. Names resolve: locals, script globals, the
  // members of global-member items, then the items.
  void AddNamedItem(const std::string& name, Platform::IDispatchPtr object, bool globalMembers);
  // What New and CreateObject make beyond the script's own classes.
  void SetObjectFactory(std::shared_ptr<IObjectFactory> objects);

  // Compiles a text into the engine and runs its module code. Raises
  // EScriptError (compilation or runtime error, with line and column).
  void Execute(std::string_view text);
  // Whether a Sub or Function of that name exists.
  bool HasProcedure(std::string_view name) const;
  // Calls a Sub or Function; ByRef parameters write back into args.
  Platform::Variant Call(std::string_view name, std::span<Platform::Variant> args = {});
  // The value of one expression.
  Platform::Variant Evaluate(std::string_view expression);
  // Forgets what the texts defined and did (globals, procedures, classes,
  // the Err object, the locale and the random numbers), keeping the named
  // items and the object factory. The Class_Terminate of the objects it
  // drops runs, and Interrupt stops it.
  void Reset();
  // Checks a text without running it.
  static std::optional<TSyntaxError> CheckSyntax(std::string_view text);

  // Stops the running script at its next loop turn or call with
  // EScriptInterrupted; callable from any thread.
  void Interrupt();
  // The hook applies to texts compiled after it is set; an empty hook
  // compiles texts without line checks (and Stop does nothing).
  void SetLineHook(TLineHook hook);

private:
  void BeginRun();

  std::shared_ptr<TRuntime> FRuntime;
};

} // namespace Kavlo::VBScript
