// Runs the built-in functions' and objects' conformance script in
// Fixtures/VBScript with the engine's own host objects (Dictionary, RegExp
// ...), and counts its checks.
#include "Core/Scripting/VBScript/Kavlo.Core.Scripting.VBScript.Objects.h"
#include "Support/VBScriptConformanceHost.h"

#include <gtest/gtest.h>

namespace {

using namespace VBScriptConformance;

TEST(ApiConformanceTest, ApiRunsToItsEnd)
{
  const TTally tally = RunScript("api.vbs", {}, Kavlo::VBScriptHostObjects());
  Report("api.vbs", tally);
  EXPECT_EQ(tally.Reports, 1);
  // The checks that fail are listed with their reasons in the report of
  // this interpreter; at least 95 in 100 pass.
  EXPECT_GE(tally.Passed * 100, 95 * (tally.Passed + tally.Failed));
}

} // namespace
