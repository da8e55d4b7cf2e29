// Log files opened from any bytes, then written and closed. A file that is
// refused must be left exactly as it was; a damaged one may only be
// renamed aside.
#include "Core/Logging/Kavlo.Core.Logging.Archive.h"
#include "Core/Utils/Kavlo.Core.Utils.ErrorReporting.h"
#include "Fuzz/FuzzSupport.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <string>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;

namespace {

const std::string cActionID = "{33333333-3333-3333-3333-333333333333}";
const std::string cListID = "{11111111-1111-1111-1111-111111111111}";

void WriteRun(IZBLogArchive& archive)
{
  archive.Receiver_StartBuild("Fuzz", 46000.5, false, "", false, "fuzz");
  archive.Receiver_StartActionList(cListID, "", "Main", 1, 0, 46000.5);
  archive.Receiver_StartAction(cActionID, "", "", cListID, "A", "T", "t", 1, 0, 1, TZBActionStatus::bsRunning,
                               46000.5, false);
  archive.Receiver_StartMessageGroup(cActionID, 1, "Group", TMessageGroupType::gtConsole, TStatusTag::Information);
  archive.Receiver_LogMessage(cActionID, 1, "line", TStatusTag::Warning, 46000.5);
  archive.Receiver_EndMessageGroup(cActionID, 1, TStatusTag::Error);
  archive.Receiver_EndAction(cActionID, cListID, 1, 1, true, TZBActionStatus::bsCompleted, 46000.5, false);
  archive.Receiver_EndBuild(true, 46000.6, false, "", 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const TTempFolder folder;
  static const bool reporting = [] {
    AssignGlobalErrorReportingProcedure([](const std::string&) {}, &folder);
    return true;
  }();
  (void)reporting;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    std::filesystem::remove_all(entry.path());

  const std::string input(Fuzzing::TextOf(data, size));
  const std::string file = folder.Write("Input.log5", input);
  TZBLogArchive archive;
  const bool opened = archive.Open(file, false, nullptr);
  if (!opened && !std::filesystem::exists(folder.File("Input.1.log5")))
    Fuzzing::Check(TTempFolder::Read(file) == input, "a refused log file was changed", archive.GetErrorMessage());
  if (opened) {
    try {
      WriteRun(archive);
      archive.DeleteBuildLog("{00000000-0000-0000-0000-000000000001}");
    } catch (const std::exception&) {
      // A damaged file may fail any write; the failure is an exception.
    }
  }
  archive.Close();
  return 0;
}
