#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <string>

// The bug-report file a host writes its reports of unexpected failures to,
// and the line that asks the user to send them.
namespace Kavlo {

// The line that asks the user to report an unexpected failure to the
// maker's support, naming its address.
KAVLO_API std::string SupportRequestText();

// "quenvale BugReport.txt" in the user's state folder.
KAVLO_API std::string BugReportFileName();
// Puts the text in front of the bug-report file, which keeps at most 524288
// characters of earlier reports (then ending in the line "(Excess
// information trimmed.)"). Written as UTF-16 LE with a byte-order mark,
// mode 0600, never through a link. Never raises.
KAVLO_API void WriteBugReportFile(const std::string& text);

} // namespace Kavlo
