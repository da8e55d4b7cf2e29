/*
 * Tests the replaceable hooks for error reports and stack traces, and the file that collects bug
 * reports. The hooks are global, so each test removes what it installed and counts on finding none
 * at its start. The bug report tests point the state folder into a temporary one, write a report
 * and read the file back as UTF-8.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.BugReport.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Kavlo;

namespace {

// The bug report lands in a state folder of the test's own.
class BugReport : public ::testing::Test
{
protected:
  void SetUp() override { FEnvironment.Set("XDG_STATE_HOME", FFolder.File("state")); }

  std::string ReportText() const
  {
    // The file starts with the byte order mark of little-endian UTF-16.
    const std::string bytes = Testing::TTempFolder::Read(BugReportFileName());
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
    std::u16string units;
    // Joins two bytes into a unit, low byte first: E9 00 becomes 0x00E9. The casts to unsigned
    // char keep bytes from 0x80 up from being sign-extended.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return Platform::Utf16ToUtf8(units);
  }

  Testing::TTempFolder FFolder;
  // Declared after the folder and so destroyed before it, which ends the override while the folder
  // still exists.
  Testing::TScopedEnvironment FEnvironment;
};

} // namespace

TEST(ErrorReporting, ReportsGoToTheInstalledProcedureOnly)
{
  try {
    ReportGlobalError("disk full");
    FAIL() << "no exception";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Unable to report global error : disk full");
  }

  std::string received;
  // Only the addresses matter: they identify who installed the procedure, and a removal with
  // another address changes nothing.
  int owner = 0, stranger = 0;
  AssignGlobalErrorReportingProcedure([&](const std::string& text) { received = text; }, &owner);
  ReportGlobalError("first");
  EXPECT_EQ(received, "first");
  RemoveGlobalErrorReportingProcedure(&stranger);
  ReportGlobalError("second");
  EXPECT_EQ(received, "second");
  RemoveGlobalErrorReportingProcedure(&owner);
  EXPECT_THROW(ReportGlobalError("third"), Exception);
  EXPECT_EQ(received, "second");
}

TEST(ErrorReporting, StackTraceComesFromTheInstalledFunction)
{
  EXPECT_EQ(GetStackTrace(true, false, true), "");
  AssignStackTraceProc(
    [](bool a, bool b, bool c) { return std::string(a ? "a" : "") + (b ? "b" : "") + (c ? "c" : ""); });
  EXPECT_EQ(GetStackTrace(true, false, true), "ac");
  // Null brings back the empty trace, and keeps the function from staying installed for later
  // tests.
  AssignStackTraceProc(nullptr);
  EXPECT_EQ(GetStackTrace(true, true, true), "");
}

TEST_F(BugReport, NewTextComesFirstInAPrivateUtf16File)
{
  EXPECT_EQ(BugReportFileName(), FFolder.File("state/quenvale BugReport.txt"));
  WriteBugReportFile("first report");
  EXPECT_EQ(ReportText(), "first report\r\n");
  struct stat info;
  ASSERT_EQ(::stat(BugReportFileName().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  std::string earlier;
  for (int i = 1; i <= 10; ++i)
    earlier += "line " + std::to_string(i) + "\r\n";
  // The earlier text is stored without a byte order mark, yet must come back intact below the new
  // report in the UTF-16 file.
  FFolder.Write("state/quenvale BugReport.txt", earlier);
  WriteBugReportFile("new report\r\nsecond line");
  EXPECT_EQ(ReportText(), "new report\r\nsecond line\r\n" + earlier);
}

TEST_F(BugReport, EarlierReportsAreTrimmed)
{
  ::mkdir(FFolder.File("state").c_str(), 0700);
  // 600000 characters of two bytes each: the limit counts characters.
  const std::string line = std::string(99, 'x') + "\xC3\xA9"; // 100 characters
  std::string earlier;
  // Each line counts 102 characters once it ends in CR LF, so 6000 lines make 612000, well over
  // the limit of 524288.
  for (int i = 0; i < 6000; ++i)
    earlier += line + "\n";
  FFolder.Write("state/quenvale BugReport.txt", earlier);

  WriteBugReportFile("latest");
  const std::string text = ReportText();
  ASSERT_EQ(text.rfind("latest\r\n", 0), 0u);
  const std::string marker = "(Excess information trimmed.)\r\n";
  ASSERT_GE(text.size(), marker.size());
  EXPECT_EQ(text.substr(text.size() - marker.size()), marker);
  // The first 524288 characters of the earlier lines (102 characters each
  // with CR LF) end 8 characters into a line, which gets its line break.
  const std::string kept = text.substr(8, text.size() - 8 - marker.size());
  // 5140 whole lines make 524280 characters and 8 of the next line reach 524288; the added 2 are
  // the CR LF that closes the cut line.
  EXPECT_EQ(Platform::Utf8Length(kept), 524288u + 2u);
  EXPECT_EQ(kept.substr(kept.size() - 10), "xxxxxxxx\r\n");
}

TEST_F(BugReport, ALinkInItsPlaceIsNotFollowed)
{
  ::mkdir(FFolder.File("state").c_str(), 0700);
  const std::string target = FFolder.Write("target.txt", "keep me");
  ASSERT_EQ(::symlink(target.c_str(), BugReportFileName().c_str()), 0);
  WriteBugReportFile("report");
  // The file the link points to keeps its text. What becomes of the link itself is not checked.
  EXPECT_EQ(Testing::TTempFolder::Read(target), "keep me");
}
