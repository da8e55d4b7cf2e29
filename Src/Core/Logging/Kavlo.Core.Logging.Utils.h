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

} // namespace Kavlo
