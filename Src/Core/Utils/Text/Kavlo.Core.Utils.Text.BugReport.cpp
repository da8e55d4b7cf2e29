/*
 * Merges a new failure report with the reports already on disk and writes the result back through
 * the same open descriptor. The old content is read to its end, decoded with the encoding found
 * for it and trimmed, and the new text goes in as the first entry, so the newest report leads. A
 * failure on the way ends the write without telling the caller.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.BugReport.h"

#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.SpecialFolders.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Kavlo.Platform.Transfer.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace Kavlo {

namespace {

constexpr std::size_t MaxEarlierReports = 524288; // characters

std::string ReadAll(int fd)
{
  std::string bytes;
  char block[65536];
  for (;;) {
    const ssize_t count = ::read(fd, block, sizeof block);
    if (count > 0)
      bytes.append(block, static_cast<std::size_t>(count));
    else if (count == 0 || errno != EINTR)
      return bytes;
  }
}

bool WriteAll(int fd, std::string_view bytes)
{
  const ssize_t done = Platform::TransferAll(
    bytes.size(), [&](std::size_t from) { return ::write(fd, bytes.data() + from, bytes.size() - from); });
  return done >= 0 && static_cast<std::size_t>(done) == bytes.size();
}

} // namespace

std::string SupportRequestText()
{
  return "Please report this problem, with the log of this run, to Quenvale support at support@quenvale.com.";
}

std::string BugReportFileName()
{
  return Platform::TSpecialFolders::UserState() + "/quenvale BugReport.txt";
}

void WriteBugReportFile(const std::string& text)
{
  try {
    const std::string fileName = BugReportFileName();
    if (!TPathUtils::ForceDirectories(Platform::TSpecialFolders::UserState(), 0700))
      return;
    // Type and mode are handled on the descriptor, not the path, so the file examined is the one
    // written; O_NOFOLLOW makes the open fail when the name is a symbolic link.
    const Platform::TOwnedDescriptor file(::open(fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    struct stat info;
    if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
      return;
    ::fchmod(file.Get(), 0600);

    Platform::TStringList reports;
    TEncodingPtr encoding = nullptr;
    bool hasByteOrderMark = false;
    reports.SetText(TFileReader::Decode(ReadAll(file.Get()), encoding, hasByteOrderMark));
    const std::string earlier = reports.Text();
    if (Platform::Utf8Length(earlier) > MaxEarlierReports) {
      // The limit counts characters, so it is turned into a byte offset first; cutting at a plain
      // byte count could split a character.
      reports.SetText(earlier.substr(0, Platform::Utf8ByteOffset(earlier, MaxEarlierReports)));
      reports.Add("(Excess information trimmed.)");
    }
    reports.Insert(0, text);

    const TEncodingPtr utf16 = EncodingOfType(TEncodingType::UTF16);
    const std::string bytes = std::string(utf16->Preamble()) + utf16->GetBytes(reports.Text());
    // Cutting comes after a complete write: the new bytes can be fewer than the old ones, and the
    // leftover tail would be read as reports next time.
    if (::lseek(file.Get(), 0, SEEK_SET) == 0 && WriteAll(file.Get(), bytes))
      ::ftruncate(file.Get(), static_cast<off_t>(bytes.size()));
  } catch (...) {
    // Reporting a bug must never raise another.
  }
}

} // namespace Kavlo
