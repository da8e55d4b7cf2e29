#pragma once

#include <string>
#include <string_view>

// Small routines the log code shares: safe log file names, SQL text
// cleaning and the test for log file names.
namespace Kavlo {

// The folder part of the name (with its trailing "/") followed by the base
// name without its extension, in which every character other than a blank,
// "-", an ASCII digit or letter and "_" becomes "_".
std::string SanitiseText(std::string_view AFileName);
// The same with blanks and "-" also replaced: only ASCII digits, letters
// and "_" remain (the form older log names used).
std::string SanitiseTextOld(std::string_view AFileName);
// SanitiseText of the name with the name's own extension put back.
std::string SanitiseLogFileName(std::string_view AFileName);
// The text with every single quote, every double quote and every CR LF pair
// replaced by a blank. For hosts that build SQL text; the archive binds
// its values instead.
std::string SafeSQLString(std::string_view AText);
// True when the extension is ".log5" or ".log4", ignoring case.
bool IsZBLogArchiveDB(std::string_view AFileName);

// The side file beside a log, named like it with the extension ".qv5lck":
// while a process holds the log open for writing, it names that process.
std::string LogHolderFileName(std::string_view logFileName);
// Records this process as the holder of the log. Never raises: the record
// only explains to others why the log is in use.
void WriteLogHolder(const std::string& logFileName);
// The process holding the log, as "kavlo-run (process 1234, opened
// 2026-12-16 03:40:12)", when its side file names one that runs; else "".
std::string LiveLogHolder(const std::string& logFileName);
// Removes the temporary logs ("ZBTempLog-" ... ".log5") in the folder that a
// process left when it died: their side file names a process that no
// longer runs, or they have none and nobody wrote them for a day. Their
// journal and side file go with them. Never raises.
void RemoveStaleTemporaryLogs(const std::string& folder);

} // namespace Kavlo
