// Log files opened from any bytes, read back and exported, then written and
// closed. A file that is refused must be left exactly as it was; a damaged
// one may only be renamed aside; every XML export must be well-formed.
#include "Core/Logging/Kavlo.Core.Logging.Archive.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"
#include "Support/TempFolder.h"

#include <filesystem>
#include <string>

using namespace Kavlo;
using Kavlo::Testing::TTempFolder;

namespace {

const std::string cActionID = "{33333333-3333-3333-3333-333333333333}";
const std::string cListID = "{11111111-1111-1111-1111-111111111111}";

// Plays one small build into the archive. Start events go from the outside in (build, list,
// action, message group), and the group and message carry the action's ID, so they follow its
// start. The group, action and build are then ended from the inside out. It throws on the first
// call that fails, leaving the later events unsent.
void WriteRun(IZBLogArchive& archive)
{
  archive.Receiver_StartBuild("Fuzz", 46000.5, false, "", false, "fuzz");
  archive.Receiver_StartActionList(cListID, "", "Main", 1, 0, 46000.5);
  archive.Receiver_StartAction(cActionID, "", "", cListID, "A", "T", "t", 1, 0, 1, TZBActionStatus::bsRunning, 46000.5,
                               false);
  archive.Receiver_StartMessageGroup(cActionID, 1, "Group", TMessageGroupType::gtConsole, TStatusTag::Information);
  archive.Receiver_LogMessage(cActionID, 1, "line", TStatusTag::Warning, 46000.5);
  archive.Receiver_EndMessageGroup(cActionID, 1, TStatusTag::Error);
  archive.Receiver_EndAction(cActionID, cListID, 1, 1, true, TZBActionStatus::bsCompleted, 46000.5, false);
  archive.Receiver_EndBuild(true, 46000.6, false, "", 0);
}

// Reads and exports the first builds of the file; any step may fail on
// damaged data, with an exception.
void ReadBack(IZBLogArchive& archive, const TTempFolder& folder)
{
  // Each step gets its own try, so one that throws does not keep the later ones from running. A
  // failed Check inside a step still stops the run, because it aborts instead of throwing.
  const auto attempt = [](auto step) {
    try {
      step();
    } catch (const std::exception&) {
    }
  };
  Platform::TStringList ids;
  attempt([&] { archive.GetBuildHistoryIDs(true, ids, true); });
  // At most four builds are read, which bounds the time one input can take. If listing the IDs
  // threw, the loop runs over whatever the list holds by then.
  for (int i = 0; i < ids.Count() && i < 4; ++i) {
    const std::string id = ids.Strings(i);
    attempt([&] {
      const IZBBuildHistoryItemPtr build = archive.GetBuildHistoryItemByID(id);
      if (build->GetLogID() > 0)
        archive.GetLogItems(id, build->GetLogID(), true);
    });
    attempt([&] { archive.FindActionsWithDescription(id, "message:a"); });
    attempt([&] { archive.GetActionsInError(id, 0); });
    attempt([&] {
      std::string output = folder.File("export.xml");
      const TZBLogExportOptions all = TZBLogExportOptions::FromBits(0xFF);
      archive.ExportBuildLog(TExportFormat::efXML, id, "", "p", output, all);
      const std::string xml = TTempFolder::Read(output);
      const auto document = Platform::TXmlDocument::Create();
      // The parser is given the export without its first three bytes. For an export shorter than
      // that, substr throws std::out_of_range, which attempt catches, so the check is not reached.
      Fuzzing::Check(document->LoadXML(xml.substr(3)), "an XML export is not well-formed", xml);
    });
    attempt([&] {
      std::string output = folder.File("export.txt");
      archive.ExportBuildLog(TExportFormat::efText, id, "", "p", output, TZBLogExportOptions::FromBits(0xFF));
    });
  }
  // The loop casts each number from 0 up to bsByMonth, so a statistics type with a higher value
  // would not be exercised until this bound is raised.
  for (int type = 0; type <= static_cast<int>(TBuildStatsType::bsByMonth); ++type)
    attempt([&] { archive.GetBuildHistoryStats(static_cast<TBuildStatsType>(type), true, true, 0, 0); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static const TTempFolder folder;
  // A static initializer runs once per process, while the fuzzer calls this function for many
  // inputs. The lambda can name folder without capturing it because folder is static too.
  static const bool reporting = [] {
    AssignGlobalErrorReportingProcedure([](const std::string&) {}, &folder);
    return true;
  }();
  (void)reporting;
  // The folder outlives a single input, so it is emptied first. A leftover Input.1.log5 would
  // otherwise look like a file renamed aside by this input and switch off the comparison after a
  // refused Open.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    std::filesystem::remove_all(entry.path());

  const std::string input(Fuzzing::TextOf(data, size));
  const std::string file = folder.Write("Input.log5", input);
  TZBLogArchive archive;
  const bool opened = archive.Open(file, false, nullptr);
  // Input.1.log5 is the sign that the file was renamed aside, and then nothing is compared.
  // Without it, a refused file must still hold the input byte for byte.
  if (!opened && !std::filesystem::exists(folder.File("Input.1.log5")))
    Fuzzing::Check(TTempFolder::Read(file) == input, "a refused log file was changed", archive.GetErrorMessage());
  if (opened) {
    ReadBack(archive, folder);
    // Reading comes first, so it sees the data as opened, before this run is added. The deletion
    // shares the try with the writing and is skipped when a write throws.
    try {
      WriteRun(archive);
      archive.DeleteBuildLog("{00000000-0000-0000-0000-000000000001}");
    } catch (const std::exception&) {
      // A damaged file may fail any write; the failure is an exception.
    }
  }
  // Close is called after a refused Open and after failed writes as well. It stands outside the
  // try blocks, so an exception from it would end the run.
  archive.Close();
  return 0;
}
