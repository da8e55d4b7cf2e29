// The texts of the stat and io files of /proc, which a process reaches
// through the name it gives itself: the fields after the name are never
// empty, hold no blank and lie after its last parenthesis, and a text
// without a name has no fields.
#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.Utils.h"
#include "Fuzz/FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using Kavlo::Fuzzing::Check;
  const std::string_view text = Kavlo::Fuzzing::TextOf(data, size);
  const std::size_t nameEnd = text.rfind(')');
  std::vector<std::string_view> fields;
  Check(Kavlo::ParseStatFields(text, fields) == (nameEnd != std::string_view::npos),
        "a stat text is read without a name or refused with one", text);
  for (const std::string_view field : fields) {
    Check(!field.empty() && field.find(' ') == std::string_view::npos, "a stat field is empty or holds a blank",
          std::string(field));
    Check(field.data() > text.data() + nameEnd, "a stat field lies inside the name", text);
  }
  std::uint64_t operations = 0;
  Kavlo::ParseIoOperations(text, operations);
  return 0;
}
