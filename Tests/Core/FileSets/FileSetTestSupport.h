/*
 * Holds what the file-set tests share: registration of the types, a fake action that answers from
 * tables in memory, and a directory tree with files of chosen size and date. A test fills the
 * action's Texts and Values, passes it to the code under test and then looks through Messages. The
 * tree writes real files below a temporary folder, so searches and filters meet true sizes, modes
 * and dates.
 */
#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.FileSetObject.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Filters.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Patterns.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/Registrations.h"
#include "Support/TempFolder.h"

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace Kavlo::Testing {

// Registers the file-set types with the service container and the filter
// registry unless they are registered.
inline void RegisterFileSetTypes()
{
  RegisterUnlessRegistered<IZBFileSetPattern>(&TZBFileSetPatternList::RegisterTypes);
  // One check covers both calls, so the filter types are registered together with the list and not
  // again for each test.
  RegisterUnlessRegistered<IZBFileSetFilterList>([] {
    TZBFileSetFilterList::RegisterTypes();
    TZBFileSetFilterList::RegisterFilterTypes();
  });
  RegisterUnlessRegistered<IZBFileSet>(&TZBFileSetObject::RegisterTypes);
  RegisterUnlessRegistered<IZBFileSetList>(&TZBFileSetList::RegisterTypes);
  RegisterUnlessRegistered<IZBFileSetDesignServices>(&TZBFileSetDesignServices::RegisterTypes);
}

// An action that expands "%NAME%" from its own table, records its messages
// and stops when told.
class TFakeAction : public IZBActionInternal
{
public:
  std::map<std::string, std::string> Texts;        // name -> value of %name%
  std::map<std::string, Platform::Variant> Values; // what GetVariableValue answers
  std::vector<std::pair<TStatusTag, std::string>> Messages;
  // Atomic, so that a test can set it while another thread runs the search.
  std::atomic<bool> Stop = false;
  // Signals a stop once this many stop checks were made (0: never).
  int StopAfterChecks = 0;

  // Copies literal text and replaces each variable by its value from Texts, looked up with exact
  // case: "*.%EXT%" with EXT set to "txt" gives "*.txt". On an unknown variable it reports an
  // error and returns false, with result holding only what was expanded up to there.
  bool TryExpandExpression(const std::string& label, const std::string& text, std::string& result,
                           bool errorIfEmpty) override
  {
    result.clear();
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t open = text.find('%', pos);
      // Without an opening sign, close becomes npos as well, so the one check below handles both
      // plain text and a lone percent sign; "50%" is copied unchanged.
      const std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
      if (close == std::string::npos) {
        result += text.substr(pos);
        break;
      }
      const auto found = Texts.find(text.substr(open + 1, close - open - 1));
      if (found == Texts.end()) {
        SendMessage("Error expanding " + label + " : unknown variable", TStatusTag::Error);
        return false;
      }
      // The value is appended as it is and the scan goes on behind the closing sign, so a percent
      // sign inside a value is not expanded again.
      result += text.substr(pos, open - pos) + found->second;
      pos = close + 1;
    }
    // Reached also when a known variable has an empty value; the label in the message is what
    // tells a test which setting was empty.
    if (errorIfEmpty && result.empty()) {
      SendMessage(label + " is empty", TStatusTag::Error);
      return false;
    }
    return true;
  }
  void SendMessage(const std::string& text, TStatusTag tag) override { Messages.emplace_back(tag, text); }
  bool IsStopSignalled() override
  {
    // With 20, the twentieth call brings the counter to 0 and sets Stop. Later calls skip the
    // countdown, and Stop remains set.
    if (StopAfterChecks > 0 && --StopAfterChecks == 0)
      Stop = true;
    return Stop;
  }
  Platform::Variant GetVariableValue(const std::string& name) override
  {
    // An unknown name gives an empty variant and no message, unlike an unknown variable in
    // TryExpandExpression.
    const auto found = Values.find(name);
    return found == Values.end() ? Platform::Variant() : found->second;
  }

  // Needs the same tag and the complete text; position and repetition do not matter.
  bool HasMessage(TStatusTag tag, const std::string& text) const
  {
    for (const auto& [messageTag, message] : Messages)
      if (messageTag == tag && message == text)
        return true;
    return false;
  }
};

// A folder of files and directories made for one test.
class TFileTree
{
public:
  const std::string& Base() const { return FFolder.Path(); }
  std::string Path(const std::string& relative) const { return FFolder.File(relative); }

  // Makes the file (and its directories) with content.
  std::string File(const std::string& relative, const std::string& content = "x") const
  {
    // Directories that exist already are left alone, so several files can share a parent.
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    return FFolder.Write(relative, content);
  }
  std::string FileOfSize(const std::string& relative, std::size_t size) const
  {
    // Writes exactly this many bytes; 0 makes an empty file.
    return File(relative, std::string(size, 'z'));
  }
  void Directory(const std::string& relative) const { std::filesystem::create_directories(Path(relative)); }
  // Sets the last-write time, seconds since 1970 UTC.
  void SetModified(const std::string& relative, std::int64_t unixSeconds) const
  {
    // The first element is the access time, which UTIME_OMIT leaves unchanged; the second is the
    // modification time.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(unixSeconds), 0}};
    ::utimensat(AT_FDCWD, Path(relative).c_str(), times, 0);
  }

private:
  TTempFolder FFolder;
};

} // namespace Kavlo::Testing
