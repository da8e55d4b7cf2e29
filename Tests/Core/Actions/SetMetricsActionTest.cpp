/*
 * Runs the Set Metrics action against a fake context and compares what it sent. TMetricsFixture
 * turns a vector of lines into the action's list and sets up two variables for the lines to refer
 * to. Sent then reduces the context's records to short strings, so that one comparison covers
 * metrics, warnings and errors in their order. The test class calls InitCore before each test,
 * because the variable references in the lines need the engine's expander.
 */
#include "ActionTestSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.SetMetricsAction.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Support/VariableNamespaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// A Set Metrics action over the lines, in a project whose variable COUNT
// is "42" and NAME is "green".
struct TMetricsFixture : TActionFixture<TZBSetMetricsAction>
{
  // The variables must be in the project before Run, which is when the references in the lines are
  // expanded. The list is handed over as it is, so "%COUNT%" is still unexpanded in the action.
  explicit TMetricsFixture(const std::vector<std::string>& lines)
  {
    Add(Project->Variables, "COUNT", TVariableType::btString, "42");
    Add(Project->Variables, "NAME", TVariableType::btString, "green");
    Platform::TStringList list;
    for (const std::string& line : lines)
      list.Add(line);
    Action->SetMetricsList(list);
  }

  // What the run sent, in order: "int category/metric=value",
  // "string category/metric=value" and "<tag> message".
  std::vector<std::string> Sent() const
  {
    std::vector<std::string> sent;
    // An integer metric keeps its value apart in the record and has it appended here, while a
    // string metric's text already contains "=value". Information messages are left out, and a
    // message that is neither information nor a warning is listed with "error".
    for (const TContextRecord& record : Context->Records)
      if (record.Kind == "MetricInt")
        sent.push_back("int " + record.Text + "=" + std::to_string(record.Value));
      else if (record.Kind == "MetricString")
        sent.push_back("string " + record.Text);
      else if (record.Kind == "Message" && record.Tag != TStatusTag::Information)
        sent.push_back((record.Tag == TStatusTag::Warning ? "warning " : "error ") + record.Text);
    return sent;
  }
};

class SetMetricsAction : public testing::Test
{
protected:
  // Variable references expand through the engine's expander.
  void SetUp() override { InitCore(); }
};

// A line holds category, metric, value and type, separated by bars. In these cases type 0 sends an
// integer and type 1, or no type, a string, and BuildInfo is sent as Build_Info. In the fourth
// case %COUNT% becomes 42 and is sent, "green" fails as an integer, and TestsIgnored is not
// reached: metrics sent before the failure stay sent. An empty list gives a warning and still
// succeeds.
TEST_F(SetMetricsAction, SendsEachLineAsItsTypeAndStopsAtABadValue)
{
  const struct
  {
    std::vector<std::string> Lines;
    bool Succeeds;
    std::vector<std::string> Sent;
  } cases[] = {
    {{}, true, {"warning No Metrics to set!"}},
    {{"BuildInfo|BuildStatus|%NAME%|1", "UnitTests|TestsRun|%COUNT%|0", "Artifacts|ExeFile|out/app"},
     true,
     {"string Build_Info/Build_Status=green", "int Unit_Tests/Tests_Run=42", "string Artifacts/Exe_File=out/app"}},
    // Types that are not numbers count as strings; other numbers send nothing.
    {{"Compiler|Warnings|7|x", "Compiler|Errors|7|2", "Compiler|Hints|a \"quoted\" value|1"},
     true,
     {"string Compiler/Warnings=7", "string Compiler/Hints=a \"quoted\" value"}},
    {{"UnitTests|TestsRun|%COUNT%|0", "UnitTests|TestsFailed|%NAME%|0", "UnitTests|TestsIgnored|1|0"},
     false,
     {"int Unit_Tests/Tests_Run=42", "error Error Sending Metric : Unit_Tests,Tests_Failed,%NAME%",
      "error 'green' is not a valid integer value"}},
    {{"JustACategory"},
     false,
     {"error Error Sending Metric : the line \"JustACategory\" names no category or no metric"}},
  };
  // A new fixture for each case keeps the records of one run out of the next.
  for (const auto& c : cases) {
    TMetricsFixture run(c.Lines);
    EXPECT_EQ(run.Run(), c.Succeeds) << testing::PrintToString(c.Lines);
    EXPECT_EQ(run.Sent(), c.Sent) << testing::PrintToString(c.Lines);
  }
}

TEST_F(SetMetricsAction, AValueThatDoesNotExpandFailsWithTheExpansionsError)
{
  // The line has type 1, so no conversion to an integer can be the cause of the failure. The
  // second line is valid, and its absence from the result shows that the run stopped.
  TMetricsFixture run({"UnitTests|TestsRun|x%(%|1", "UnitTests|TestsFailed|1|0"});
  EXPECT_FALSE(run.Run());
  const std::vector<std::string> sent = run.Sent();
  ASSERT_EQ(sent.size(), 1u);
  // Finding the text at position 0 is a prefix test. What follows is the expander's own message,
  // which this test leaves open.
  EXPECT_EQ(sent.front().rfind("error Error expanding Value : ", 0), 0u) << sent.front();
}

// The description keeps BuildInfo as the line has it, without the underscore used for sending, and
// leaves out the values. One metric stands alone in the brackets, while several are each put in
// parentheses and joined by commas.
TEST_F(SetMetricsAction, DescribesItsMetricsByDisplayName)
{
  const struct
  {
    std::vector<std::string> Lines;
    const char* Description;
  } cases[] = {
    {{}, "Set Metrics []"},
    {{"BuildInfo|BuildStatus|%NAME%|1"}, "Set Metrics [BuildInfo - BuildStatus]"},
    {{"BuildInfo|BuildStatus|x|1", "UnitTests|TestsRun|1|0"},
     "Set Metrics [(BuildInfo - BuildStatus),(UnitTests - TestsRun)]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TMetricsFixture(c.Lines).Action->GetFormattedDescription(), c.Description);
}

TEST_F(SetMetricsAction, KeepsItsListOutOfThePropertyGridAndCopiesWhatItIsGiven)
{
  TMetricsFixture run({"A|B|1|0"});
  Platform::TStringList hidden;
  // The test asks that MetricsList be among the hidden names and accepts others beside it, such as
  // those a base class may add.
  run.Action->GetHiddenProperties(hidden);
  EXPECT_GE(hidden.IndexOf("MetricsList"), 0);

  Platform::TStringList given;
  given.Add("C|D|2|0");
  // Replaces the line the fixture gave, so the count below is 1 and not 2.
  run.Action->SetMetricsList(given);
  // Changing the caller's list afterwards must not reach the action, which has to hold a copy of
  // its own.
  given.SetString(0, "changed");
  ASSERT_EQ(run.Action->GetMetricsList().Count(), 1);
  EXPECT_EQ(run.Action->GetMetricsList().Strings(0), "C|D|2|0");
}

} // namespace
