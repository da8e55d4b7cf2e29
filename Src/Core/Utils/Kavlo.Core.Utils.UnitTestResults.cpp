/*
 * Writes unit test results as XML and totals a list of them. GetResultsTotal builds a run from the
 * results and counts them. The run's AsXmlString writes those totals as attributes, then appends
 * the XML of each result in list order. It computes nothing itself, so a run filled in by other
 * means shows whatever its fields hold.
 */
#include "Core/Utils/Kavlo.Core.Utils.UnitTestResults.h"

#include "Core/Utils/Kavlo.Core.Utils.XML.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace Kavlo {

namespace {

const char* BoolText(bool value)
{
  return value ? "true" : "false";
}

// yyyy-mm-ddThh:nn:ss.zzz of a date-time counted in days since 1899-12-30;
// the time of day of a negative value counts forward from its day's start.
std::string FormatTimeStamp(double dateTime)
{
  using namespace std::chrono;
  constexpr long long MSecsPerDay = 86400000;
  constexpr long long UnixEpochDay = 25569;  // 1970-01-01
  // Truncation goes toward zero, so the time of day is the size of the remainder: -1.25 gives day
  // -1 (1899-12-29) and a quarter day, 21600000 ms, hence 06:00.
  const double wholeDays = std::trunc(dateTime);
  long long day = static_cast<long long>(wholeDays);
  long long msecs = std::llround(std::fabs(dateTime - wholeDays) * MSecsPerDay);
  // Rounding can fill the whole day: 1.9999999999 rounds to 86400000 ms, which would print as hour
  // 24, so it becomes midnight of day 2.
  if (msecs == MSecsPerDay) {
    ++day;
    msecs = 0;
  }
  const year_month_day date{sys_days{days{day - UnixEpochDay}}};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), msecs / 3600000,
                msecs / 60000 % 60, msecs / 1000 % 60, msecs % 1000);
  return text;
}

// The general floating-point form: up to 15 significant digits, no trailing
// zeros, an exponent as "E" and its digits ("1E20", "1.5E-7").
std::string FormatGeneral(double value)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.15G", value);
  std::string result = text;
  const std::size_t exponent = result.find('E');
  // printf writes a sign and at least two exponent digits. A plus is dropped, a minus is stepped
  // over, and leading zeros go until one digit is left, so "1E-07" becomes "1E-7".
  if (exponent != std::string::npos) {
    std::size_t digits = exponent + 1;
    if (result[digits] == '+')
      result.erase(digits, 1);
    else if (result[digits] == '-')
      ++digits;
    while (digits + 1 < result.size() && result[digits] == '0')
      result.erase(digits, 1);
  }
  return result;
}

} // namespace

std::string TZBUnitTestResult::AsXmlString() const
{
  return "<ZBUnitTestResult Name=\"" + EscapeForXML(Name, true) + "\" Executed=\"" + BoolText(Executed) +
         "\" Result=\"" + BoolText(Result) + "\" Time=\"" + std::to_string(Time) + "\" StartTime=\"" +
         FormatTimeStamp(StartTime) + "\" EndTime=\"" + FormatTimeStamp(EndTime) + "\"> <Message><![CDATA[" +
         EscapeForXML(Message, false, true) + "]]></Message> <StackTrace><![CDATA[" +
         EscapeForXML(StackTrace, false, true) + "]]></StackTrace></ZBUnitTestResult>";
}

std::string TZBUnitTestRun::AsXmlString() const
{
  std::string result = "<ZBUnitTestRun Name=\"" + EscapeForXML(Name, true) + "\" TotalRun=\"" +
                       std::to_string(TotalRun) + "\" TotalNotRun=\"" + std::to_string(TotalNotRun) +
                       "\" TotalPassed=\"" + std::to_string(TotalPassed) + "\" TotalFailed=\"" +
                       std::to_string(TotalFailed) + "\" TotalDuration=\"" + FormatGeneral(TotalDuration) +
                       "\"><Results>";
  for (const TZBUnitTestResult& item : Results)
    result += item.AsXmlString();
  return result + "</Results></ZBUnitTestRun>";
}

TZBUnitTestRun GetResultsTotal(const TZBArrayOfNUnitTestResult& AResults, const std::string& name)
{
  TZBUnitTestRun run(AResults);
  run.Name = name;
  for (const TZBUnitTestResult& item : AResults) {
    // A result that was not executed counts only as such: neither its Result nor its Time enters
    // the totals.
    if (!item.Executed) {
      ++run.TotalNotRun;
      continue;
    }
    ++(item.Result ? run.TotalPassed : run.TotalFailed);
    run.TotalDuration += static_cast<double>(item.Time);
  }
  // The total includes results that were not executed: 3 passed, 1 failed and 2 not executed give
  // 6.
  run.TotalRun = run.TotalPassed + run.TotalFailed + run.TotalNotRun;
  return run;
}

} // namespace Kavlo
