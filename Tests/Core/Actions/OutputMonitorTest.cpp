/*
 * Runs a scripted action with one output monitor attached and checks what the monitor does to the
 * messages, the result and a project variable. TOutputAction sends its prepared lines and returns
 * a fixed result; TMonitorRun wires it to a fake project, a fake context and the monitor, then
 * drives start, execution and end in that order. Messages reach the context only after the monitor
 * has dropped, changed or passed them, so the tests read its effect from the context's log. Most
 * tests are tables in which each row gets a new TMonitorRun, so no output or variable carries
 * over.
 */
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.OutputMonitor.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Support/FakeActionContext.h"
#include "Support/FakeProject.h"
#include "Support/ObjectTree.h"
#include "Support/Registrations.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// An action that logs its output lines and answers a fixed result.
class TOutputAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The static local makes the class register once, on the first call, and later calls return
    // the same description. "test.output" is the name under which the action is serialized.
    static const TClassMeta& meta =
      TClassBuilder<TOutputAction>("TOutputAction", &TZBAction::ClassMeta()).SerializeAs("test.output").Register();
    return meta;
  }
  bool Execute() override
  {
    // Each pair is sent as one message, even when its text holds several lines; splitting it is
    // left to the monitor.
    for (const auto& [text, tag] : Output)
      SendMessage(text, tag);
    return Result;
  }

  std::vector<std::pair<std::string, TStatusTag>> Output;
  bool Result = true;
};

// Initialising this constant registers the class before the tests run. Without it ReadObjectTree
// would have no registered class from which to recreate the action in the persistence test.
const bool OutputActionRegistered = [] {
  TSerializationRegistry::RegisterClass<TOutputAction>();
  return true;
}();

struct TMonitorRun
{
  std::shared_ptr<TFakeProject> Project = std::make_shared<TFakeProject>();
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  std::shared_ptr<TOutputAction> Action = std::make_shared<TOutputAction>();
  std::shared_ptr<TZBActionOutputMonitor> Monitor = std::make_shared<TZBActionOutputMonitor>();

  TMonitorRun(TMonitorBehaviour behaviour, const std::string& matchString,
              TMonitorMatchMode mode = TMonitorMatchMode::mmString)
  {
    // The project becomes the action's root first, so that the variables added below can be found
    // from the action while it runs.
    Action->SetRootObject(Project);
    Monitor->SetBehaviour(behaviour);
    Monitor->SetMatchString(matchString);
    Monitor->SetMatchMode(mode);
    Monitor->SetVariableName("Found");
    // Found exists in every run, though only the collecting behaviours write to it; it starts out
    // empty.
    Add(Project->Variables, "Found", TVariableType::btString, "");
    Action->GetOutputMonitors().push_back(Monitor);
  }

  bool Run(const std::vector<std::string>& lines, bool result = true)
  {
    // Lines are appended to whatever Output already holds, so a second Run on the same object
    // would send the earlier lines again.
    for (const std::string& line : lines)
      Action->Output.emplace_back(line, TStatusTag::Information);
    return RunLogging(result);
  }

  // Runs the action with the messages already in its output.
  bool RunLogging(bool result = true)
  {
    Action->Result = result;
    Action->StartAction(Context);
    // The value returned is that of DoExecute, not of Execute, so it already includes the
    // monitor's verdict. EndAction gets the same value.
    const bool ran = Action->DoExecute();
    Action->EndAction(ran);
    return ran;
  }

  // Holds what got through the monitor plus the monitor's own reports, in the order they were
  // logged.
  TMessages Messages() const { return Context->Messages(); }
};

TEST(OutputMonitor, MatchModesCaseAndWholeWords)
{
  using M = TMonitorMatchMode;
  // Patterns may match anywhere in a line unless they carry anchors. In string mode the dot and
  // brackets are plain characters, so "a.b" misses "axb". In wildcard mode ? stands for exactly
  // one character: "b?d" finds "bad" in "a bad day" but nothing in "a bd day". With whole words
  // on, "err" is not found inside "error", while "err: disk" is found in "err: disk full".
  const struct
  {
    M Mode;
    const char* MatchString;
    bool CaseSensitive;
    bool WholeWords;
    const char* Line;
    bool Found;
  } cases[] = {
    {M::mmString, "a.b", false, false, "see a.b here", true},
    {M::mmString, "a.b", false, false, "see axb here", false},
    {M::mmString, "(x)", false, false, "f(x) = 1", true},
    {M::mmWildcard, "build *", false, false, "build finished ok", true},
    {M::mmWildcard, "b?d", false, false, "a bad day", true},
    {M::mmWildcard, "b?d", false, false, "a bd day", false},
    {M::mmString, "err", false, true, "an error", false},
    {M::mmString, "err: disk", false, true, "err: disk full", true},
    {M::mmString, "error", false, false, "FATAL ERROR", true},
    {M::mmString, "error", true, false, "FATAL ERROR", false},
    {M::mmRegex, "v[0-9]+\\.[0-9]+", false, false, "version v1.25", true},
    {M::mmRegex, "^done$", false, false, "not done", false},
  };
  for (const auto& c : cases) {
    TMonitorRun run(TMonitorBehaviour::mbFailIfFound, c.MatchString, c.Mode);
    run.Monitor->SetCaseSensitive(c.CaseSensitive);
    run.Monitor->SetWholeWords(c.WholeWords);
    // The action itself succeeds and the monitor fails it on a match, so the run's result is the
    // opposite of Found.
    EXPECT_EQ(run.Run({c.Line}), !c.Found) << c.MatchString << " in " << c.Line;
  }
}

TEST(OutputMonitor, BehavioursGiveTheirLevelsAndVerdicts)
{
  // A line no rule gives a level to passes at Information, whatever level
  // the action gave it: the action's result is decided apart from it.
  using B = TMonitorBehaviour;
  const auto I = TStatusTag::Information, S = TStatusTag::Success, E = TStatusTag::Error, W = TStatusTag::Warning;
  // ActionResult is what Execute returns and Result is what is left after the monitor. A verdict
  // replaces the action's result in either direction and adds a report at the end; when the
  // condition is not met, the action's own result stands and no report follows. Levels are set
  // line by line: in the first row "compile error 42" becomes an Error while "ok" stays at
  // Information. The two suppressing behaviours drop lines without touching the result.
  const struct
  {
    B Behaviour;
    TMessages Lines;
    bool ActionResult;
    bool Result;
    TMessages Logged;
  } cases[] = {
    {B::mbFailIfFound,
     {{"compile error 42", I}, {"ok", I}},
     true,
     false,
     {{"compile error 42", E}, {"ok", I}, {"Output Monitor : Failing because \"error\" found.", E}}},
    {B::mbFailIfFound, {{"ok", I}}, true, true, {{"ok", I}}},
    {B::mbFailIfFound, {{"disk full", E}, {"careful", W}}, false, false, {{"disk full", I}, {"careful", I}}},
    {B::mbFailIfFound,
     {{"an error, but fine", W}},
     true,
     false,
     {{"an error, but fine", E}, {"Output Monitor : Failing because \"error\" found.", E}}},
    {B::mbFailIfNotFound,
     {{"ok", I}},
     true,
     false,
     {{"ok", E}, {"Output Monitor : Failing because \"error\" not found.", E}}},
    {B::mbFailIfNotFound,
     {{"done", S}},
     true,
     false,
     {{"done", E}, {"Output Monitor : Failing because \"error\" not found.", E}}},
    {B::mbSucceedIfFound,
     {{"1 error fixed", I}},
     false,
     true,
     {{"1 error fixed", S}, {"Output Monitor : Succeeding because \"error\" found", S}}},
    {B::mbSucceedIfFound,
     {{"1 error fixed", E}},
     false,
     true,
     {{"1 error fixed", S}, {"Output Monitor : Succeeding because \"error\" found", S}}},
    {B::mbSucceedIfFound, {{"nothing", I}}, false, false, {{"nothing", I}}},
    {B::mbSucceedIfFound, {{"no such file", E}}, false, false, {{"no such file", I}}},
    {B::mbSucceedIfNotFound,
     {{"clean", I}},
     false,
     true,
     {{"clean", S}, {"Output Monitor : Succeeding because \"error\" not found", S}}},
    {B::mbSucceedIfNotFound,
     {{"clean", W}},
     false,
     true,
     {{"clean", S}, {"Output Monitor : Succeeding because \"error\" not found", S}}},
    {B::mbSuppress, {{"error noise", E}, {"kept", I}, {"kept too", E}}, true, true, {{"kept", I}, {"kept too", I}}},
    {B::mbSuppressNonMatching, {{"error kept", W}, {"dropped", E}}, true, true, {{"error kept", I}}},
    {B::mbTerminateIfFound, {{"all fine", I}, {"not fine", E}}, true, true, {{"all fine", I}, {"not fine", I}}},
  };
  for (const auto& c : cases) {
    TMonitorRun run(c.Behaviour, "error");
    // Output is filled directly instead of through Run, because Run would give every line the
    // Information tag.
    run.Action->Output = c.Lines;
    EXPECT_EQ(run.RunLogging(c.ActionResult), c.Result) << static_cast<int>(c.Behaviour);
    EXPECT_EQ(run.Messages(), c.Logged) << static_cast<int>(c.Behaviour) << " " << c.Lines.front().first;
  }
}

// A message takes Information from each monitor unless its rule sets a
// level; one of several lines takes the level its last line set.
TEST(OutputMonitor, MessagesPassAtInformationUnlessARuleSetsALevel)
{
  using B = TMonitorBehaviour;
  const auto I = TStatusTag::Information, S = TStatusTag::Success, E = TStatusTag::Error, W = TStatusTag::Warning;
  // A message of several lines is logged as one, with a line break after each line, the last
  // included. For "needle here" followed by "then fine" the first line sets Error and the second
  // sets nothing, so Error stays. With mbFailIfNotFound both lines set a level, so "no match"
  // followed by "needle" ends at Success and the reverse order at Error.
  const struct
  {
    B Behaviour;
    TMessages Lines;
    TMessages Logged;
  } cases[] = {
    {B::mbFailIfFound, {{"needle here\r\nthen fine", I}}, {{"needle here\r\nthen fine\r\n", E}}},
    {B::mbFailIfFound, {{"fine\r\nneedle last", W}}, {{"fine\r\nneedle last\r\n", E}}},
    {B::mbFailIfFound, {{"fine\r\nstill fine", E}}, {{"fine\r\nstill fine\r\n", I}}},
    {B::mbSucceedIfFound, {{"needle\r\nend", E}}, {{"needle\r\nend\r\n", S}}},
    {B::mbFailIfNotFound, {{"needle\r\nno match", I}}, {{"needle\r\nno match\r\n", E}}},
    {B::mbFailIfNotFound, {{"no match\r\nneedle", E}}, {{"no match\r\nneedle\r\n", S}}},
  };
  for (const auto& c : cases) {
    TMonitorRun run(c.Behaviour, "needle");
    run.Action->Output = c.Lines;
    run.RunLogging(true);
    TMessages logged = run.Messages();
    // Verdict reports are removed so that only the level of the message itself is compared; the
    // verdicts have their own test above.
    std::erase_if(logged, [](const auto& message) { return message.first.starts_with("Output Monitor"); });
    EXPECT_EQ(logged, c.Logged) << c.Lines.front().first;
  }
}

TEST(OutputMonitor, TerminateIfFoundTerminatesWhenItCan)
{
  // When the action can't be terminated, the notice about it appears once although two lines
  // match, and the closing report says the action fails instead. The run returns false in both
  // cases.
  const struct
  {
    bool CanTerminate;
    TMessages Logged;
  } cases[] = {
    // The action's notice comes after the monitor's work, through the
    // monitor again: no rule of its sets its level.
    {true,
     {{"FATAL: stop", TStatusTag::Error},
      {"Terminating...", TStatusTag::Information},
      {"Ouptut Monitor : Terminated because \"FATAL\" found.", TStatusTag::Error}}},
    {false,
     {{"FATAL: stop", TStatusTag::Error},
      {"Output Monitor Error : Cannot terminate this action.", TStatusTag::Error},
      {"FATAL: again", TStatusTag::Error},
      {"Output Monitor : Failing because \"FATAL\" found. Unable to terminate action.", TStatusTag::Error}}},
  };
  for (const auto& c : cases) {
    TMonitorRun run(TMonitorBehaviour::mbTerminateIfFound, "FATAL");
    run.Action->SetCanTerminate(c.CanTerminate);
    EXPECT_FALSE(run.Run({"FATAL: stop", "FATAL: again"}));
    TMessages logged = run.Messages();
    // Removes the two entries at positions 2 and 3, which belong to the second line, so that the
    // closing report moves up to third place.
    if (c.CanTerminate)
      logged.erase(logged.begin() + 2, logged.begin() + 4); // the second line is terminated again
    EXPECT_EQ(logged, c.Logged);
  }
}

TEST(OutputMonitor, CollectingBehavioursWriteTheirVariable)
{
  using B = TMonitorBehaviour;
  // The input is "v1 v2", an empty line and "got v3 v4". Regex mode collects the matched text and
  // counts every match, which gives 4 for "v[0-9]". String and wildcard mode collect the whole
  // line, so "v3" yields "got v3 v4" and "v? *" gives 2 matches, one for each non-empty line.
  // Several matches are joined with line breaks, with none after the last.
  const struct
  {
    B Behaviour;
    TMonitorMatchMode Mode;
    const char* MatchString;
    const char* Variable;
    const char* Report;
  } cases[] = {
    {B::mbFirstMatchToVariable, TMonitorMatchMode::mmRegex, "v[0-9]", "v1",
     "Output Monitor : Matching string for \"v[0-9]\" written to variable Found"},
    {B::mbLastMatchToVariable, TMonitorMatchMode::mmRegex, "v[0-9]", "v4",
     "Output Monitor : Matching string for \"v[0-9]\" written to variable Found"},
    {B::mbLastMatchToVariable, TMonitorMatchMode::mmString, "v3", "got v3 v4",
     "Output Monitor : Matching string for \"v3\" written to variable Found"},
    {B::mbAllMatchesToVariable, TMonitorMatchMode::mmRegex, "v[0-9]", "v1\r\nv2\r\nv3\r\nv4",
     "Output Monitor : 4 matches for \"v[0-9]\" written to variable Found"},
    {B::mbAllMatchesToVariable, TMonitorMatchMode::mmWildcard, "v? *", "v1 v2\r\ngot v3 v4",
     "Output Monitor : 2 matches for \"v? *\" written to variable Found"},
    {B::mbMatchCountToVariable, TMonitorMatchMode::mmRegex, "v[0-9]", "4",
     "Output Monitor : 4 matches for \"v[0-9]\". Count written to variable Found"},
    {B::mbMatchCountToVariable, TMonitorMatchMode::mmString, "absent", "0",
     "Output Monitor : 0 matches for \"absent\". Count written to variable Found"},
  };
  for (const auto& c : cases) {
    TMonitorRun run(c.Behaviour, c.MatchString, c.Mode);
    // None of these behaviours changes the verdict, so the run succeeds even when nothing matches
    // and the count written is 0.
    EXPECT_TRUE(run.Run({"v1 v2", "", "got v3 v4"}));
    EXPECT_EQ(run.Action->GetVariableAsString("Found"), c.Variable) << c.MatchString;
    const TMessages logged = run.Messages();
    // Calling back() on an empty log would be undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), std::make_pair(std::string(c.Report), TStatusTag::Information));
  }
}

TEST(OutputMonitor, MultiLineMessagesAreExaminedLineByLine)
{
  // Matching lines are cut out and the rest is rebuilt with a line break after each line. If no
  // line is left, no message is logged at all, not even an empty one. An empty line that doesn't
  // match is kept, which is why the last row starts with a line break.
  const struct
  {
    const char* Message;
    TMessages Logged;
  } cases[] = {
    {"keep\r\ndrop this", {{"keep\r\n", TStatusTag::Information}}},
    {"drop one\r\ndrop two", {}},
    {"drop one\r\n\r\nkeep", {{"\r\nkeep\r\n", TStatusTag::Information}}},
  };
  for (const auto& c : cases) {
    TMonitorRun run(TMonitorBehaviour::mbSuppress, "drop");
    EXPECT_TRUE(run.Run({c.Message}));
    EXPECT_EQ(run.Messages(), c.Logged) << c.Message;
  }
}

TEST(OutputMonitor, MatchStringsAreExpandedButReportedAsWritten)
{
  TMonitorRun run(TMonitorBehaviour::mbFailIfFound, "%Needle%");
  // Needle is added after the match string was set, so the test also shows that expansion happens
  // during the run and not in SetMatchString.
  Add(run.Project->Variables, "Needle", TVariableType::btString, "broken");
  EXPECT_FALSE(run.Run({"build broken"}));
  EXPECT_EQ(run.Messages().back().first, "Output Monitor : Failing because \"%Needle%\" found.");
}

TEST(OutputMonitor, AnErrorWhileMonitoringFailsTheActionAndLeavesMessagesAlone)
{
  // The first pattern is not a valid regex. The second is valid, but its nested repetition can
  // divide the run of a's in a huge number of ways before the final b rules out a match.
  const struct
  {
    const char* Pattern;
    const char* Line;
  } cases[] = {
    {"(unclosed", "(unclosed"},
    {"(a+)+$", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab"}, // ends at the matcher's limits
  };
  for (const auto& c : cases) {
    TMonitorRun run(TMonitorBehaviour::mbSuppress, c.Pattern, TMonitorMatchMode::mmRegex);
    // The first line of the first row equals its pattern, so falling back to plain text matching
    // would have suppressed it. Both lines have to come through unchanged, and the run fails
    // although the action returned true.
    EXPECT_FALSE(run.Run({c.Line, "second"}));
    const TMessages logged = run.Messages();
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[0], std::make_pair(std::string(c.Line), TStatusTag::Information));
    EXPECT_EQ(logged[1], std::make_pair(std::string("second"), TStatusTag::Information));
    // rfind with position 0 tests for a prefix; the text after it comes from the matcher and is
    // not compared.
    EXPECT_EQ(logged[2].first.rfind("Output Monitor : An error occurred while monitoring output : ", 0), 0u)
      << logged[2].first;
    EXPECT_EQ(logged[2].second, TStatusTag::Error);
  }
}

TEST(OutputMonitor, MonitorsPersistWithTheirActionAndComeFromTheContainer)
{
  TMonitorRun run(TMonitorBehaviour::mbLastMatchToVariable, "v[0-9]", TMonitorMatchMode::mmRegex);
  run.Monitor->SetCaseSensitive(true);
  run.Monitor->SetWholeWords(true);
  // The monitor is written as a child record of its action, so reading the action back has to
  // restore the monitor and its settings as well.
  const TObjectRecord record = WriteObjectTree(run.Action);
  ASSERT_EQ(record.Children.size(), 1u);
  EXPECT_EQ(record.Children[0].SerializeName, "action.outputmonitor");
  const auto copy = std::dynamic_pointer_cast<TOutputAction>(ReadObjectTree(record, run.Project));
  ASSERT_TRUE(copy);
  ASSERT_EQ(copy->GetOutputMonitors().size(), 1u);
  const IZBActionOutputMonitorPtr monitor = copy->GetOutputMonitors()[0];
  EXPECT_EQ(monitor->GetBehaviour(), TMonitorBehaviour::mbLastMatchToVariable);
  EXPECT_EQ(monitor->GetMatchMode(), TMonitorMatchMode::mmRegex);
  EXPECT_EQ(monitor->GetMatchString(), "v[0-9]");
  EXPECT_EQ(monitor->GetVariableName(), "Found");
  EXPECT_TRUE(monitor->GetCaseSensitive());
  EXPECT_TRUE(monitor->GetWholeWords());

  // The container is shared by the whole process, so the type is registered only if no other test
  // has done so already.
  Testing::RegisterUnlessRegistered<IZBActionOutputMonitor>(&TZBActionOutputMonitor::RegisterTypes);
  const IZBActionOutputMonitorPtr made = TCoreIoC::Resolve<IZBActionOutputMonitor>();
  // Each Resolve has to give a new monitor, since a shared one would carry its settings from one
  // action to another. As made still holds the first, the two can't share an address by chance.
  EXPECT_NE(made, TCoreIoC::Resolve<IZBActionOutputMonitor>());
  EXPECT_EQ(made->GetBehaviour(), TMonitorBehaviour::mbFailIfFound);
  EXPECT_EQ(made->GetMatchMode(), TMonitorMatchMode::mmString);
}

} // namespace
