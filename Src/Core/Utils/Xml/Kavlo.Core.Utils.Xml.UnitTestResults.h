#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kavlo {

// The outcome of one unit test as test-running actions and tools report it.
struct KAVLO_API TZBUnitTestResult
{
  bool Result = false; // passed
  bool Executed = false;
  std::string Name;
  std::string Message;
  std::string StackTrace;
  std::int64_t Time = 0; // the test's duration
  double StartTime = 0;  // TDateTime: days since 1899-12-30
  double EndTime = 0;

  // One "ZBUnitTestResult" element, without line breaks.
  std::string AsXmlString() const;
};

using TZBArrayOfNUnitTestResult = std::vector<TZBUnitTestResult>;

// A named run of unit tests with its totals, as GetResultsTotal makes it.
class KAVLO_API TZBUnitTestRun
{
public:
  explicit TZBUnitTestRun(TZBArrayOfNUnitTestResult results) : Results(std::move(results)) {}

  // The "ZBUnitTestRun" element holding every result, without declaration or
  // line breaks.
  std::string AsXmlString() const;

  std::string Name;
  int TotalRun = 0;
  int TotalNotRun = 0;
  int TotalPassed = 0;
  int TotalFailed = 0;
  double TotalDuration = 0; // of the executed tests
  TZBArrayOfNUnitTestResult Results;
};

// A run of the results under the name, with its totals: a result not
// executed counts as not run, an executed one as passed or failed and adds
// its Time to TotalDuration. Never raises.
KAVLO_API TZBUnitTestRun GetResultsTotal(const TZBArrayOfNUnitTestResult& AResults, const std::string& name);

} // namespace Kavlo
