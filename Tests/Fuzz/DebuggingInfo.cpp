// Breakpoint side files read from any bytes. One that loads is saved and
// read again: every breakpoint must come back with the same fields.
#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.BreakPoint.h"
#include "Core/Project/Kavlo.Core.Project.DebuggingInfo.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Support/Registrations.h"
#include "Support/TempFolder.h"

#include <cstdlib>
#include <string>

using namespace Kavlo;

namespace {

// Flattens the list into one text so that a single string comparison covers count, order and
// fields. An enabled breakpoint on A1 with no condition or language and pass count 3 gives
// "[A1|on|||3]".
std::string Shown(TProjectDebuggingInfo& info)
{
  const IActionBreakPointListPtr list = info.GetBreakpoints();
  std::string shown;
  for (int index = 0; index < list->GetCount(); ++index) {
    const IActionBreakPointPtr breakPoint = list->GetByIndex(index);
    shown += "[" + breakPoint->GetActionID() + "|" + (breakPoint->GetEnabled() ? "on" : "off") + "|" +
      breakPoint->GetCondition() + "|" + breakPoint->GetConditionLang() + "|" +
      std::to_string(breakPoint->GetPassCount()) + "]\n";
  }
  return shown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const Kavlo::Testing::TTempFolder folder;
  // The folder is declared first because its path is needed here, and the variable is set once,
  // before the first Load or Save.
  static const bool locks = ::setenv("QUENVALE_LOCK_DIR", folder.Path().c_str(), 1) == 0;
  (void)locks;
  static const bool registered =
    (Kavlo::Testing::RegisterUnlessRegistered<IActionBreakPointList>(&TActionBreakPointList::RegisterTypes), true);
  (void)registered;
  // The bytes go into the side file, while the object below is given the project name with the
  // same stem.
  folder.Write("input.qvpbrk", std::string(Fuzzing::TextOf(data, size)));
  TProjectDebuggingInfo info(folder.File("input.qvp"));
  try {
    info.Load();
  } catch (const Kavlo::Exception&) {
    return 0;
  }
  // Taken before the file name changes and Save runs, so the comparison is against what was
  // loaded.
  const std::string shown = Shown(info);
  // Saving under another name keeps the input file out of the second read.
  info.SetProjectFilename(folder.File("saved.qvp"));
  info.Save();

  TProjectDebuggingInfo reread(folder.File("saved.qvp"));
  // Outside the try block on purpose: input may be refused, but an exception on a file just saved
  // must surface as a failure.
  reread.Load();
  Fuzzing::Check(Shown(reread) == shown, "saved breakpoints read back otherwise",
                 shown + "---- read back ----\n" + Shown(reread));
  return 0;
}
