#include "Core/Logging/Kavlo.Core.Logging.Owner.h"

#include "Core/Logging/Kavlo.Core.Logging.Database.h"
#include "Core/Logging/Kavlo.Core.Logging.TableGenerator.h"
#include "Core/Logging/Kavlo.Core.Logging.Utils.h"
#include "Platform/Kavlo.Platform.FileNames.h"

#include <filesystem>

namespace Kavlo {

namespace {

// The administration row that names the project file.
constexpr const char* cProjectProperty = "Project";

bool IsFile(const std::string& fileName)
{
  std::error_code ignored;
  return std::filesystem::is_regular_file(fileName, ignored);
}

// The project file the log records; "" when none.
std::string RecordedProject(TLogDatabase& database, const TLogTableNames& names)
{
  TLogStatement& query =
    database.Statement("SELECT IntValue FROM " + QuoteIdentifier(names.Admin) + " WHERE Property = ? LIMIT 1");
  query.Bind(1, std::string_view(cProjectProperty));
  const std::string recorded = query.Step() ? query.ColumnText(0) : std::string();
  query.Reset();
  return recorded;
}

// The name with every link of its existing part followed: two names of one
// file, however their folders are reached, give the same.
std::string RealName(const std::string& fileName)
{
  std::error_code error;
  const std::filesystem::path real = std::filesystem::weakly_canonical(fileName, error);
  return error ? fileName : real.string();
}

// The recorded project file is another project than projectFile (not the
// same file, nor the same file in another format), exists, and logFile is
// the log its name maps to (under the older rule or the current one).
bool HoldsRunsOfAnother(const std::string& recorded, const std::string& projectFile, const std::string& logFile)
{
  if (recorded.empty() || !IsFile(recorded) || RealName(recorded) == RealName(projectFile) ||
      RealName(Platform::ChangeFileExt(recorded, "")) == RealName(Platform::ChangeFileExt(projectFile, "")))
    return false;
  const std::string extension = Platform::ExtractFileExt(logFile);
  const std::string log = RealName(logFile);
  return RealName(SanitiseText(recorded) + extension) == log || RealName(SanitiseTextOld(recorded) + extension) == log;
}

} // namespace

void ClaimLogForProject(TLogDatabase& database, const TLogTableNames& names, const std::string& logFile,
                        const std::string& projectFile)
{
  if (!std::filesystem::path(projectFile).is_absolute() || !IsFile(projectFile))
    return;
  const std::string recorded = RecordedProject(database, names);
  // The project reached by another name keeps the name it was recorded by.
  if ((!recorded.empty() && RealName(recorded) == RealName(projectFile)) ||
      HoldsRunsOfAnother(recorded, projectFile, logFile))
    return;
  const std::string admin = QuoteIdentifier(names.Admin);
  database.Statement("DELETE FROM " + admin + " WHERE Property = ?")
    .Bind(1, std::string_view(cProjectProperty))
    .Execute();
  database.Statement("INSERT INTO " + admin + " (Property, IntValue) VALUES (?, ?)")
    .Bind(1, std::string_view(cProjectProperty))
    .Bind(2, projectFile)
    .Execute();
}

std::string OtherProjectOfLog(const std::string& logFile, const std::string& projectFile)
{
  try {
    if (!IsFile(logFile) || !LooksLikeLogDatabase(logFile))
      return {};
    TLogDatabase database(logFile, true, false);
    const std::string baseName = FindTableBaseName(database);
    if (baseName.empty())
      return {};
    const std::string recorded = RecordedProject(database, TLogTableNames(baseName));
    return HoldsRunsOfAnother(recorded, projectFile, logFile) ? recorded : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

} // namespace Kavlo
