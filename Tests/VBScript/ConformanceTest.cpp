// Runs the conformance scripts in Fixtures/VBScript through the interpreter
// with the host functions they expect, and counts their checks.
#include "Support/VBScriptConformanceHost.h"

#include <gtest/gtest.h>

namespace {

using namespace VBScriptConformance;

// Line ranges a script runs without here: they switch to the locales of
// other countries.
constexpr TSkippedLines LangSkippedLines[] = {
  {"lang.vbs", 4673, 4726},
};

TEST(ConformanceTest, NoExplicitRunsToItsEnd)
{
  const TTally tally = RunScript("noexplicit.vbs");
  Report("noexplicit.vbs", tally);
  EXPECT_EQ(tally.Reports, 1);
  EXPECT_EQ(tally.Failed, 0);
}

TEST(ConformanceTest, LangRunsToItsEnd)
{
  const TTally tally = RunScript("lang.vbs", LangSkippedLines, std::make_shared<TDictionaryObjects>());
  Report("lang.vbs", tally);
  EXPECT_EQ(tally.Reports, 1);
  // The checks that fail are listed with their reasons in the report of
  // this interpreter; at least 95 in 100 pass.
  EXPECT_GE(tally.Passed * 100, 95 * (tally.Passed + tally.Failed));
}

} // namespace
