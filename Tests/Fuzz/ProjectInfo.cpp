// Project information side files read from any bytes. One that loads is
// saved and read again: what it shows must not change, and saving the
// reread file must give the same bytes.
#include "Core/Project/Kavlo.Core.Project.Info.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Support/TempFolder.h"

#include <cstdlib>
#include <string>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;

namespace {

// What the file keeps of the information that can be asked for by name.
std::string Shown(const TZBProjectInfo& info)
{
  Platform::TStringList list;
  info.GetWatchesList(list);
  std::string shown = "watches:" + list.CommaText();
  info.GetCollapsedNodeStates(list);
  return shown + "\ncollapsed:" + list.CommaText() + "\nauthor:" + info.GetProjectAuthor() +
    "\nnotes:" + info.GetProjectNotes() + "\nrun:" + Platform::FormatDateTime("hh:nn:ss", info.GetLastBuildRun()) +
    "\nstart:" + Platform::DateTimeToStr(info.GetLastBuildStart()) +
    "\nstate:" + Platform::BoolToStr(info.GetLastBuildState(), true);
}

// Saves the information as the project file name's information file and
// returns its bytes.
std::string SavedAs(TZBProjectInfo& info, const std::string& projectFile)
{
  info.SetProjectFilename(projectFile);
  info.Save();
  return TTempFolder::Read(info.GetProjectInfoFilename());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const TTempFolder folder;
  static const bool locks = ::setenv("QUENVALE_LOCK_DIR", folder.Path().c_str(), 1) == 0;
  (void)locks;
  folder.Write("input.qvpInf", std::string(Fuzzing::TextOf(data, size)));
  TZBProjectInfo info(folder.File("input.qvp"));
  try {
    info.Load(false);
  } catch (const Kavlo::Exception&) {
    return 0;
  }
  const std::string shown = Shown(info);
  const std::string saved = SavedAs(info, folder.File("first.qvp"));

  TZBProjectInfo reread(folder.File("first.qvp"));
  reread.Load(false);
  Fuzzing::Check(Shown(reread) == shown, "saved information reads back otherwise",
                 shown + "\n---- read back ----\n" + Shown(reread));
  Fuzzing::Check(SavedAs(reread, folder.File("second.qvp")) == saved, "saved information saves otherwise", saved);
  return 0;
}
