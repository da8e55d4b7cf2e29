#pragma once

#include "Core/Kavlo.Core.RunStatus.h"
#include "Core/Kavlo.Core.Types.h"

#include <cstdint>
#include <string>

// Writing a stored build, one of its action lists or one of its actions to a
// file as XML or as text.
namespace Kavlo {

class TLogDatabase;
class TLogReadSource;
struct THistoryRow;

// What an export starts from.
enum class TLogExportStart : std::uint8_t { esBuild, esActionList, esAction };

// One export of a stored build: its format, titles, where it starts and its options.
struct TStoredLogExport
{
  TExportFormat Format;
  std::string LogTitle;
  std::string ProjectFileName;
  TLogExportStart Start;
  // The action list's or action's ID (a GUID text) for those starts.
  std::string ID;
  // Whether an action export descends into the action's children.
  bool Recurse;
  TZBLogExportOptions Options;
};

// Writes the export into outputFileName (replacing the file); an empty name
// for XML becomes a new temporary file "ZB..." whose name is returned. The
// caller holds the log's lock. True when the file was written.
bool ExportLog(TLogDatabase& database, const TLogReadSource& source, const THistoryRow& build,
               const TStoredLogExport& request, std::string& outputFileName);

// "Running", "Skipped", "Error", "Error Ignored" or "Completed".
std::string ActionStatusText(std::int64_t status);
// "Information", "Success", "Warning", "Error", "Debug" or "Unknown".
std::string StatusTagText(std::int64_t tag);

} // namespace Kavlo
