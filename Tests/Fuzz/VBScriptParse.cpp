// VBScript text through the parser and compiler's syntax check: any text
// gives either no error or a compilation error with a position in the text.
#include "Fuzz/FuzzSupport.h"
#include "VBScript/Kavlo.VBScript.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string text(Kavlo::Fuzzing::TextOf(data, size));
  const auto error = Kavlo::VBScript::TEngine::CheckSyntax(text);
  if (error) {
    // CR, LF and CR LF each end a line.
    int lines = 1;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
        ++lines;
    Kavlo::Fuzzing::Check(error->Line >= 1 && error->Line <= lines && error->Column >= 0,
                          "syntax error outside the text", text);
  }
  return 0;
}
