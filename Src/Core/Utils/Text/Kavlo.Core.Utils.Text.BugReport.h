#pragma once

#include <string>

// The bug-report file the engine writes on an unexpected failure, and the
// line that asks the user to send it.
namespace Kavlo {

// The line that asks the user to report an unexpected failure to the
// maker's support, naming its address.
std::string SupportRequestText();

// "quenvale BugReport.txt" in the user's state folder.
std::string BugReportFileName();
// Puts the text in front of the bug-report file, which keeps at most 524288
// characters of earlier reports (then ending in the line "(Excess
// information trimmed.)"). Written as UTF-16 LE with a byte-order mark,
// mode 0600, never through a link. Never raises.
void WriteBugReportFile(const std::string& text);

} // namespace Kavlo
