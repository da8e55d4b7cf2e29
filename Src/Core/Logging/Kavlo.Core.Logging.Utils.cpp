/*
 * Cleans log file names and keeps track, through small side files, of which process has a log
 * open. The public sanitising functions share SanitiseWith and differ in the characters they keep.
 * WriteLogHolder stores "key=value" lines that HolderRecord reads back, both for LiveLogHolder and
 * for the removal of temporary logs, so the keys must agree between writer and readers.
 */
#include "Core/Logging/Kavlo.Core.Logging.Utils.h"

#include "Core/Utils/Text/Kavlo.Core.Utils.Text.Strings.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.FileNames.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>

namespace Kavlo {

namespace {

bool IsAsciiAlphaNumeric(char32_t c)
{
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// The base name without extension has each code point that keep refuses
// replaced by "_".
template <class TKeep>
std::string SanitiseWith(std::string_view AFileName, TKeep keep)
{
  // For "logs/my.app v1.log5" the base is "my.app v1". Its dot is refused, so SanitiseText gives
  // "logs/my_app v1" and SanitiseTextOld gives "logs/my_app_v1".
  const std::string name = Platform::ExtractFileName(AFileName);
  const std::string base = name.substr(0, name.size() - Platform::ExtractFileExt(name).size());
  std::string result = Platform::ExtractFilePath(AFileName);
  for (std::size_t pos = 0; pos < base.size();) {
    // DecodeUtf8 moves pos past the code point, so a kept one is copied with all its bytes and a
    // refused one of several bytes becomes a single "_".
    const std::size_t start = pos;
    const char32_t c = Platform::DecodeUtf8(base, pos);
    if (keep(c))
      result.append(base, start, pos - start);
    else
      result += '_';
  }
  return result;
}

} // namespace

std::string SanitiseText(std::string_view AFileName)
{
  return SanitiseWith(AFileName, [](char32_t c) { return IsAsciiAlphaNumeric(c) || c == ' ' || c == '-'; });
}

std::string SanitiseTextOld(std::string_view AFileName)
{
  return SanitiseWith(AFileName, IsAsciiAlphaNumeric);
}

std::string SanitiseLogFileName(std::string_view AFileName)
{
  return SanitiseText(AFileName) + Platform::ExtractFileExt(Platform::ExtractFileName(AFileName));
}

std::string SafeSQLString(std::string_view AText)
{
  // The text is altered, not escaped: "it's" becomes "it s". A CR or LF that stands alone is left
  // in.
  std::string result = FastReplace(AText, "'", " ", true);
  result = FastReplace(result, "\"", " ", true);
  return FastReplace(result, "\r\n", " ", true);
}

bool IsZBLogArchiveDB(std::string_view AFileName)
{
  const std::string ext = Platform::Utf8LowerCase(Platform::ExtractFileExt(Platform::ExtractFileName(AFileName)));
  return ext == ".log5" || ext == ".log4";
}

namespace {

constexpr std::string_view TemporaryLogPrefix = "ZBTempLog-";
// A temporary log without a side file is left alone this long: its process
// may be about to write it.
constexpr auto UnclaimedLogAge = std::chrono::hours(24);

// The "key=value" lines of the holder file; empty when there is none.
std::map<std::string, std::string> HolderRecord(const std::string& logFileName)
{
  // A file that does not open makes the first getline fail and leaves the record empty. Lines are
  // split at their first "=", and a repeated key keeps its last value.
  std::map<std::string, std::string> record;
  std::ifstream file(LogHolderFileName(logFileName));
  for (std::string line; std::getline(file, line);)
    if (const std::size_t equals = line.find('='); equals != std::string::npos)
      record[line.substr(0, equals)] = line.substr(equals + 1);
  return record;
}

// The holder's process id; 0 for none.
int HolderProcess(const std::map<std::string, std::string>& record)
{
  const auto found = record.find("process");
  // from_chars leaves this 0 in place when the value does not start with a number or does not fit
  // an int.
  int process = 0;
  if (found != record.end())
    std::from_chars(found->second.data(), found->second.data() + found->second.size(), process);
  return process;
}

bool IsStaleTemporaryLog(const std::filesystem::path& log)
{
  // Without a side file the age decides: a log last written 25 hours ago is stale, one written 23
  // hours ago is not. If the time cannot be read, the log is kept.
  std::error_code error;
  if (!std::filesystem::exists(LogHolderFileName(log.string()), error)) {
    const auto written = std::filesystem::last_write_time(log, error);
    return !error && std::filesystem::file_time_type::clock::now() - written > UnclaimedLogAge;
  }
  // With a side file the age plays no part. A record without a usable process ID gives 0 and keeps
  // the log, and so does one that names this process.
  const int process = HolderProcess(HolderRecord(log.string()));
  return process > 0 && process != ::getpid() && !Platform::ProcessRuns(process);
}

} // namespace

std::string LogHolderFileName(std::string_view logFileName)
{
  // The extension is replaced rather than appended, so "build.log5" and "build.log4" share
  // "build.qv5lck".
  return Platform::ChangeFileExt(std::string(logFileName), ".qv5lck");
}

void WriteLogHolder(const std::string& logFileName)
{
  // The process line decides whether the holder still lives; the other two serve the text of
  // LiveLogHolder.
  const std::string record = "process=" + std::to_string(::getpid()) + "\nprogram=" + program_invocation_short_name +
    "\nopened=" + Platform::FormatDateTime("yyyy-mm-dd hh:nn:ss", Platform::Now()) + "\n";
  try {
    Platform::WriteFileAtomically(LogHolderFileName(logFileName), record);
  } catch (const std::exception&) {
    // Without the record a second opener only learns that the log is in use.
  }
}

std::string LiveLogHolder(const std::string& logFileName)
{
  // Not const, because operator[] below adds an empty entry for a missing key.
  std::map<std::string, std::string> record = HolderRecord(logFileName);
  const int process = HolderProcess(record);
  if (!Platform::ProcessRuns(process))
    return {};
  return record["program"] + " (process " + std::to_string(process) + ", opened " + record["opened"] + ")";
}

void RemoveStaleTemporaryLogs(const std::string& folder)
{
  std::error_code error;
  // The error_code forms do not throw; a folder that cannot be read, or a failing step, ends the
  // loop.
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with(TemporaryLogPrefix) || !name.ends_with(".log5") || !IsStaleTemporaryLog(entry->path()))
      continue;
    // Kept apart from error, so a file that cannot be removed does not end the loop.
    std::error_code ignored;
    const std::string log = entry->path().string();
    // For "ZBTempLog-1.log5" these are the log, "ZBTempLog-1.log5-journal" and
    // "ZBTempLog-1.qv5lck".
    for (const std::string& file : {log, log + "-journal", LogHolderFileName(log)})
      std::filesystem::remove(file, ignored);
  }
}

} // namespace Kavlo
