/*
 * Checks how single test results are added up into a run and written as XML. GetResultsTotal takes
 * the results and a name and fills the totals; AsXmlString then writes the run or a single result.
 * The expected text is compared exactly, so attribute order, spacing and escaping are all part of
 * what is tested.
 */
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.UnitTestResults.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Kavlo;

namespace {

constexpr double Jan2nd2024At030405678 = 45293.0 + (3 * 3600 + 4 * 60 + 5.678) / 86400;

// Start and end are the same moment, and the message and stack trace stay empty unless a test sets
// them.
TZBUnitTestResult Result(std::string name, bool executed, bool passed, std::int64_t time)
{
  TZBUnitTestResult result;
  result.Name = std::move(name);
  result.Executed = executed;
  result.Result = passed;
  result.Time = time;
  result.StartTime = Jan2nd2024At030405678;
  result.EndTime = Jan2nd2024At030405678;
  return result;
}

} // namespace

TEST(UnitTestResults, RunIsWrittenByteForByte)
{
  TZBUnitTestResult failed = Result("b \"q\" & <x>", true, false, 5);
  // Contains the sequence that ends a CDATA section, so the writer has to split the text over two
  // sections.
  failed.Message = "expected ]]> got <&>";
  failed.StackTrace = "at line 1\r\nat line 2";
  // Half a day past midnight, written as 12:00:00.000.
  failed.EndTime = 45293.5;
  const TZBUnitTestRun run =
    GetResultsTotal({Result("a", true, true, 10), failed, Result("c", false, false, 7)}, "Suite 'one'");

  EXPECT_EQ(run.TotalRun, 3);
  EXPECT_EQ(run.TotalPassed, 1);
  EXPECT_EQ(run.TotalFailed, 1);
  EXPECT_EQ(run.TotalNotRun, 1);
  // 10 + 5; the 7 of the result that was not executed is left out.
  EXPECT_EQ(run.TotalDuration, 15);
  // Names are escaped as attribute values, while messages keep "<&>" as it is inside CDATA. The
  // "]]>" is divided so that the first section ends after "]]" and the next starts with ">".
  EXPECT_EQ(run.AsXmlString(),
            "<ZBUnitTestRun Name=\"Suite &#39;one&#39;\" TotalRun=\"3\" TotalNotRun=\"1\" TotalPassed=\"1\" "
            "TotalFailed=\"1\" TotalDuration=\"15\"><Results>"
            "<ZBUnitTestResult Name=\"a\" Executed=\"true\" Result=\"true\" Time=\"10\" "
            "StartTime=\"2024-01-02T03:04:05.678\" EndTime=\"2024-01-02T03:04:05.678\"> "
            "<Message><![CDATA[]]></Message> <StackTrace><![CDATA[]]></StackTrace></ZBUnitTestResult>"
            "<ZBUnitTestResult Name=\"b &quot;q&quot; &amp; &lt;x&gt;\" Executed=\"true\" Result=\"false\" Time=\"5\" "
            "StartTime=\"2024-01-02T03:04:05.678\" EndTime=\"2024-01-02T12:00:00.000\"> "
            "<Message><![CDATA[expected ]]]]><![CDATA[> got <&>]]></Message> "
            "<StackTrace><![CDATA[at line 1\r\nat line 2]]></StackTrace></ZBUnitTestResult>"
            "<ZBUnitTestResult Name=\"c\" Executed=\"false\" Result=\"false\" Time=\"7\" "
            "StartTime=\"2024-01-02T03:04:05.678\" EndTime=\"2024-01-02T03:04:05.678\"> "
            "<Message><![CDATA[]]></Message> <StackTrace><![CDATA[]]></StackTrace></ZBUnitTestResult>"
            "</Results></ZBUnitTestRun>");
}

// A run without results still gets its Results element, written as a start and an end tag and not
// as a single empty tag.
TEST(UnitTestResults, EmptyRun)
{
  const TZBUnitTestRun run = GetResultsTotal({}, "none");
  EXPECT_EQ(run.TotalRun, 0);
  EXPECT_EQ(run.AsXmlString(),
            "<ZBUnitTestRun Name=\"none\" TotalRun=\"0\" TotalNotRun=\"0\" TotalPassed=\"0\" TotalFailed=\"0\" "
            "TotalDuration=\"0\"><Results></Results></ZBUnitTestRun>");
}

TEST(UnitTestResults, TimeStampsAndDurations)
{
  // Day 0 is 30 December 1899. For negative values the fraction still counts forward from
  // midnight: -1.25 is one day earlier at 06:00, not 18:00 two days earlier. The third value is
  // 23:59:59.9996, which rounds up to midnight and must carry into the date.
  const std::pair<double, std::string> stamps[] = {
    {0, "1899-12-30T00:00:00.000"},
    {-1.25, "1899-12-29T06:00:00.000"},
    {45293.0 + (86400 - 0.0004) / 86400, "2024-01-03T00:00:00.000"}, // rounds into the next day
    {2958465.5, "9999-12-31T12:00:00.000"},
  };
  for (const auto& [value, expected] : stamps) {
    TZBUnitTestResult result;
    result.StartTime = value;
    const std::string xml = result.AsXmlString();
    EXPECT_NE(xml.find("StartTime=\"" + expected + "\""), std::string::npos) << value << ": " << xml;
  }

  // The sum is 18446744073709551614, twice what a signed 64-bit integer can hold. The total must
  // not wrap around; it is written as a floating-point number with 15 significant digits.
  const TZBUnitTestRun run =
    GetResultsTotal({Result("big", true, true, INT64_MAX), Result("more", true, true, INT64_MAX)}, "r");
  EXPECT_NE(run.AsXmlString().find("TotalDuration=\"1.84467440737096E19\""), std::string::npos) << run.AsXmlString();
}
