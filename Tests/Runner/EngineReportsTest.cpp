#include "RunnerTestSupport.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Runner/Kavlo.Runner.EngineReports.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

using namespace Kavlo;
using namespace Kavlo::Runner;
using RunnerTest::TCapturedConsole;

namespace {

// The printed lines without their times.
std::string WithoutTimes(const std::string& printed)
{
  return std::regex_replace(printed, std::regex("^\\d\\d:\\d\\d:\\d\\d ", std::regex::multiline), "");
}

} // namespace

TEST(RunnerEngineReports, AReportKeepsItsLinesWithoutTheBlankOnes)
{
  EXPECT_EQ(ReportLines("one"), "one");
  EXPECT_EQ(ReportLines("first\r\nStack trace :\r\n\r\nlast \r\n"), "first\nStack trace :\nlast");
  EXPECT_EQ(ReportLines("\n\r\n"), "");
}

// While the object lives every report of the engine and every failure of a
// record handler on the watched channel is printed; afterwards the engine
// has no reporting of the runner's left.
TEST(RunnerEngineReports, ReportsAndHandlerFailuresArePrintedWhileTheObjectLives)
{
  TCapturedConsole output({});
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  {
    TEngineReports reports(output.Console);
    reports.Watch(channel);
    ReportGlobalError("The log file Build.log5 is corrupt.\r\nThe corrupt log file will be renamed to Build.1.log5");
    channel->HandleError("Unable to find parent id of action");
    EXPECT_EQ(WithoutTimes(output.Text()),
              "warning The log file Build.log5 is corrupt.\n"
              "warning The corrupt log file will be renamed to Build.1.log5\n"
              "error   A record of the run was not handled: Unable to find parent id of "
              "action\n");
  }
  EXPECT_FALSE(channel->GetOnError());
  try {
    ReportGlobalError("after");
    ADD_FAILURE() << "a report was taken after the object went";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Unable to report global error : after");
  }
}
