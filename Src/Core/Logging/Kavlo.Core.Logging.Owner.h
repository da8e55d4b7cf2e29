#pragma once

#include <string>

// Which project's runs a log holds. Two project files of one folder can map
// to one log name ("build.v2.qvp5" and "build_v2.qvp5" both to
// "build_v2.log5"); the log records the project file it writes the runs of
// (a "Project" row of its administration table), so that the other one is
// refused instead of writing into it. Files are compared as the file system
// finds them, links followed: a file reached through a link to its folder is
// the same project, and its log the same log.
namespace Kavlo {

class TLogDatabase;
struct TLogTableNames;

// Records projectFile (an absolute file name) as the project whose runs the
// log holds, unless the log records another project file that exists and
// whose runs it is named for. A projectFile that is no existing absolute
// file name (a host's own title) records nothing. Runs in the caller's
// transaction; raises EZBLogDatabaseError when the write fails.
void ClaimLogForProject(TLogDatabase& database, const TLogTableNames& names, const std::string& logFile,
                        const std::string& projectFile);

// The project file the log logFile holds the runs of, when that is another
// project than projectFile (not the same file but for its extension), the
// file exists and logFile is its log name; else "". The log is only read; a
// log that is missing, in use or cannot be read gives "", for its opening
// to report. Never raises.
std::string OtherProjectOfLog(const std::string& logFile, const std::string& projectFile);

} // namespace Kavlo
