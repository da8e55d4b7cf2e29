// JavaScript text compiled and run by the script backend, with an interrupt
// after a few checks so endless loops end, then run again after a reset:
// any text opens, or reports errors whose lines lie in the text.
#include "Core/Scripting/JavaScript/Kavlo.Core.Scripting.JavaScript.Backend.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Backend.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <string>

namespace {

class TFuzzSite : public Kavlo::IScriptBackendSite
{
public:
  void ScriptError(const Kavlo::TScriptError& error) override { Lines.push_back(error.Line); }
  bool InterruptRequested() override { return ++Polls > 20; }
  std::vector<int> BreakPoints() override { return {}; }
  void DebugBreak(int) override {}

  std::vector<int> Lines;
  int Polls = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(Kavlo::Fuzzing::TextOf(data, size));
  const int lines = Kavlo::Fuzzing::JavaScriptLineCount(text);
  TFuzzSite site;
  const auto backend = Kavlo::CreateJavaScriptBackend();
  if (backend->CheckSyntax(text, site) && backend->Open(text, site)) {
    Kavlo::Platform::Variant result;
    backend->Evaluate(text, result);
    site.Polls = 0;
    if (backend->Reset())
      backend->Open(text, site);
  }
  for (int line : site.Lines)
    Kavlo::Fuzzing::Check(line >= 0 && line <= lines + 1, "error line outside the text", text);
  return 0;
}
