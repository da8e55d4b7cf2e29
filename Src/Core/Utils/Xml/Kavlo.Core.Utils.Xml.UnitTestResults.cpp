/*
 * Totals unit test results and renders them as XML by joining strings. GetResultsTotal copies the
 * results into a run and counts them; the run's AsXmlString then wraps its totals around the
 * element each result builds for itself. Names are escaped as attribute values, while messages and
 * stack traces go into CDATA sections.
 */
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.UnitTestResults.h"

#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"

#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.FloatFormat.h"

namespace Kavlo {

namespace {

const char* BoolText(bool value)
{
  return value ? "true" : "false";
}

std::string FormatTimeStamp(double dateTime)
{
  // Here mm is the month and nn the minutes; the inner quotes keep the T literal.
  return Platform::FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss.zzz", dateTime);
}

} // namespace

std::string TZBUnitTestResult::AsXmlString() const
{
  return "<ZBUnitTestResult Name=\"" + EscapeForXML(Name, true) + "\" Executed=\"" + BoolText(Executed) +
    "\" Result=\"" + BoolText(Result) + "\" Time=\"" + std::to_string(Time) + "\" StartTime=\"" +
    FormatTimeStamp(StartTime) + "\" EndTime=\"" + FormatTimeStamp(EndTime) + "\"> <Message><![CDATA[" +
    EscapeForXML(Message, false, true) + "]]></Message> <StackTrace><![CDATA[" + EscapeForXML(StackTrace, false, true) +
    "]]></StackTrace></ZBUnitTestResult>";
}

std::string TZBUnitTestRun::AsXmlString() const
{
  std::string result = "<ZBUnitTestRun Name=\"" + EscapeForXML(Name, true) + "\" TotalRun=\"" +
    std::to_string(TotalRun) + "\" TotalNotRun=\"" + std::to_string(TotalNotRun) + "\" TotalPassed=\"" +
    std::to_string(TotalPassed) + "\" TotalFailed=\"" + std::to_string(TotalFailed) + "\" TotalDuration=\"" +
    Platform::FloatToStr(TotalDuration) + "\"><Results>";
  for (const TZBUnitTestResult& item : Results)
    result += item.AsXmlString();
  return result + "</Results></ZBUnitTestRun>";
}

TZBUnitTestRun GetResultsTotal(const TZBArrayOfNUnitTestResult& AResults, const std::string& name)
{
  TZBUnitTestRun run(AResults);
  run.Name = name;
  // For one skipped test, one passed with Time 5 and one failed with Time 7, TotalNotRun,
  // TotalPassed and TotalFailed are 1 each, TotalDuration is 12 and TotalRun is 3.
  for (const TZBUnitTestResult& item : AResults) {
    if (!item.Executed) {
      ++run.TotalNotRun;
      continue;
    }
    ++(item.Result ? run.TotalPassed : run.TotalFailed);
    run.TotalDuration += static_cast<double>(item.Time);
  }
  run.TotalRun = run.TotalPassed + run.TotalFailed + run.TotalNotRun;
  return run;
}

} // namespace Kavlo
