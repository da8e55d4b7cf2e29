/*
 * Starts real programs, mostly small scripts from the fixtures folder, through the program-running
 * actions and checks what is logged and how the outcome is judged. A small concrete action
 * supplies the program and arguments, while a helper ties it to a fake project and a recording
 * context and runs it through start, execute and end. The tests then read the records back by
 * level, as whole texts or as an outline with groups. The last tests use the multi-process action,
 * whose processes are made and judged one at a time. Process types have to be registered before a
 * process is made.
 */
#include "Core/Actions/Kavlo.Core.Actions.ExecuteBaseAction.h"
#include "Core/Process/Kavlo.Core.Process.CommandLine.Builder.h"
#include "Core/Process/Kavlo.Core.Process.Impl.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Core/Variables/Kavlo.Core.Variables.Exceptions.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/FakeActionContext.h"
#include "Support/FakeProject.h"
#include "Support/Registrations.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// Ends in a slash, so a script's name can be added directly; the log is expected to show this same
// folder as the starting directory.
const std::string Fixtures = Kavlo::Testing::FixturePath("Process/");

// The one concrete program-running action: a program and its arguments,
// with the base's protected settings open to the tests.
class TRunProgramAction : public TZBExecuteAbstractAction
{
public:
  // One argument as the builder takes it. An empty Value leaves the name on its own, so {"0", ""}
  // becomes the parameter 0.
  struct TArgumentSpec
  {
    std::string Name, Value;
    bool Password = false;
  };

  std::string Program;
  std::vector<TArgumentSpec> Arguments;
  // When set, it is called before any argument is added, which lets a test throw from the middle
  // of building the command line.
  std::function<void()> CommandLineError;
  // Called with each batch of standard output.
  std::function<void(TRunProgramAction&, const std::string&)> OnOutput;

  using TZBExecuteAbstractAction::FCaptureStdErr;
  using TZBExecuteAbstractAction::FInputFile;
  using TZBExecuteAbstractAction::FLiveCapture;
  using TZBExecuteAbstractAction::FWaitForCompletion;

  // The base goes first so that the batch is logged as usual; the test's hook then sees the same
  // text and may act on the running action, for instance to terminate it.
  void OnStdOutData(const IProcessPtr& process, const std::string& text) override
  {
    TZBExecuteAbstractAction::OnStdOutData(process, text);
    if (OnOutput)
      OnOutput(*this, text);
  }

protected:
  std::string GetExecutable() override { return Program; }
  // Arguments are added in their given order with automatic quoting. Passwords take the builder's
  // separate call, which is what lets the log mask them while the program receives the real text.
  bool GetCommandLine(const ICommandLineBuilderPtr& builder) override
  {
    if (CommandLineError)
      CommandLineError();
    for (const TArgumentSpec& argument : Arguments)
      argument.Password ? builder->AddPasswordArgument(argument.Name, argument.Value, TQuoted::qtAutoDouble)
                        : builder->AddArgument(argument.Name, argument.Value, TQuoted::qtAutoDouble);
    return true;
  }
};

// The process types may be registered once per process, whichever test comes first.
void RegisterProcessTypesOnce()
{
  Testing::RegisterUnlessRegistered<IProcess>(&TZBProcess::RegisterTypes);
}

// Holds everything for one run of one program. The fake project is the action's root object, so
// variables added to it can be used in the action's settings.
struct TExecRun
{
  std::shared_ptr<TFakeProject> Project = std::make_shared<TFakeProject>();
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  std::shared_ptr<TRunProgramAction> Action = std::make_shared<TRunProgramAction>();

  explicit TExecRun(const std::string& program, std::vector<TRunProgramAction::TArgumentSpec> arguments = {})
  {
    RegisterProcessTypesOnce();
    Action->SetRootObject(Project);
    Action->Program = program;
    Action->Arguments = std::move(arguments);
  }

  // EndAction gets the result of DoExecute, and the same value is returned for the test to check.
  // The records stay in the context afterwards.
  bool Run()
  {
    Action->StartAction(Context);
    const bool result = Action->DoExecute();
    Action->EndAction(result);
    return result;
  }

  // Picks out the messages of one level in the order they were logged; the starts and ends of
  // groups are left out whatever their level.
  std::vector<std::string> Texts(TStatusTag tag) const
  {
    std::vector<std::string> texts;
    for (const TContextRecord& record : Context->Records)
      if (record.Kind == "Message" && record.Tag == tag)
        texts.push_back(record.Text);
    return texts;
  }
  // Compares the whole text, line ends included, and accepts a message of any level.
  bool Logged(const std::string& text) const
  {
    return std::any_of(Context->Records.begin(), Context->Records.end(),
                       [&](const TContextRecord& record) { return record.Kind == "Message" && record.Text == text; });
  }
  // The records as "kind/level:text" lines, groups included and Error
  // messages left out (standard error arrives on a thread of its own), the
  // output batches joined so that the reader's batching does not matter.
  std::vector<std::string> Outline() const
  {
    std::vector<std::string> lines;
    for (const TContextRecord& record : Context->Records) {
      if ((record.Kind != "Message" && record.Kind != "GroupStart" && record.Kind != "GroupEnd") ||
          (record.Kind == "Message" && record.Tag == TStatusTag::Error))
        continue;
      const std::string tag = record.Tag == TStatusTag::Error ? "E" : record.Tag == TStatusTag::Information ? "I" : "?";
      std::string line = record.Kind + "/" + tag + ":" + record.Text;
      // A message is joined to the line before when that line is output beginning with "out". So
      // "out1", "out2" and "no line end" become one line whether they came as one batch or three.
      // A group end is not a message and starts a new line.
      if (!lines.empty() && record.Kind == "Message" && lines.back().starts_with("Message/I:out") && tag == "I")
        lines.back() += "\r\n" + record.Text;
      else
        lines.push_back(line);
    }
    return lines;
  }
};

TEST(ExecuteAction, RunsTheProgramWithItsParametersAndOutputInGroups)
{
  // The script exits with the code given as its argument, so 0 makes this a successful run. It
  // writes to both output streams, and the last line has no line end.
  const std::string program = Fixtures + "mixed-output.sh";
  TExecRun run(program, {{"0", ""}});
  run.Action->FCaptureStdErr = true;
  EXPECT_TRUE(run.Run());
  // Standard error is checked apart from the outline, because its place among the other records
  // can change from run to run.
  EXPECT_EQ(run.Texts(TStatusTag::Error), std::vector<std::string>{"err1"});
  EXPECT_EQ(run.Outline(),
            (std::vector<std::string>{
              "GroupStart/I:Executing external process: " + program,
              "Message/I:Starting Directory: " + Fixtures,
              "Message/I:Parameters: 0",
              "GroupStart/I:Output from " + program,
              "Message/I:out1\r\nout2\r\nno line end",
              "GroupEnd/I:Output from " + program,
              "GroupEnd/I:Executing external process: " + program,
            }));
  EXPECT_EQ(run.Action->LastCommandLine(), "0");
  // The ID goes back to 0 once the program that was waited for has ended.
  EXPECT_EQ(run.Action->GetProcessID(), 0);

  // Captured whole instead of live, the output is one message.
  TExecRun whole(program, {{"0", ""}});
  // Without live capture the text is logged once at the end, and the unfinished last line has a
  // line end added.
  whole.Action->FLiveCapture = false;
  EXPECT_TRUE(whole.Run());
  EXPECT_TRUE(whole.Logged("out1\r\nout2\r\nno line end\r\n"));
}

TEST(ExecuteAction, TheExitCodeDecidesUnlessOnInterpretResultSaysOtherwise)
{
  const std::string program = Fixtures + "mixed-output.sh";
  // The script has the last word in both directions: it can turn code 3 into success and code 0
  // into failure. The failure text names the exit code even when that code was 0.
  const struct
  {
    const char* ExitCode;
    const char* Script; // what the script does; "" for no script
    bool Result;
    std::vector<std::string> Errors;
  } cases[] = {
    {"3", "", false, {"Action Failed\r\n" + program + " returned : 3"}},
    {"3", "succeed", true, {}},
    {"0", "fail", false, {"Action Failed\r\n" + program + " returned : 0"}},
    {"0",
     "broken",
     false,
     {"Script OnInterpretResult failed", "Error in OnInterpretResult : JavaScript",
      "Action Failed\r\n" + program + " returned : 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ExitCode) + " " + c.Script);
    TExecRun run(program, {{c.ExitCode, ""}});
    bool resultIn = !c.Result;
    if (*c.Script) {
      // The script's text serves as a label here. For "succeed" and "fail" the fake context is
      // given an answer below; "broken" gets none, and its run ends in a script error.
      run.Action->GetScriptByName("OnInterpretResult")->SetScript(c.Script);
      if (std::string(c.Script) != "broken")
        run.Context->Scripts.On("OnInterpretResult", [&](IZBActionScript& script, Platform::Variant&) {
          // On entry the parameter holds the verdict drawn from the exit code, and the value left
          // in it becomes the action's result. The verdict is kept in resultIn so it can be
          // compared with the code.
          const IZBActionScriptParameterPtr result = script.GetParams()->GetParamByName("ActionResult");
          resultIn = result->GetValue().AsBoolean();
          result->SetValue(Platform::Variant(std::string(c.Script) == "succeed"));
        });
    }
    EXPECT_EQ(run.Run(), c.Result);
    EXPECT_EQ(run.Texts(TStatusTag::Error), c.Errors);
    if (std::string(c.Script) == "succeed" || std::string(c.Script) == "fail") {
      EXPECT_EQ(resultIn, std::string(c.ExitCode) == "0");
    }
    if (std::string(c.Script) == "broken") {
      // The failed run returned nothing, which reads as a failure.
      EXPECT_TRUE(run.Logged("This Action did execute but failed, and an error occurred in the OnInterpretResult "
                             "Script."));
    }
  }
}

TEST(ExecuteAction, NothingStartsWhenTheProgramOrItsFilesAreWrong)
{
  // Each row breaks one thing that is needed before a start: the variable in the program's name,
  // the name itself, its folder, its file, the input file or the command line.
  const struct
  {
    std::string Program;
    std::string InputFile;
    bool CommandLineError;
    std::string Error; // the one Error line, or its beginning when it ends in "..."
  } cases[] = {
    {"%NOPE%", "", false, "Failed to get executable : ..."},
    {"", "", false, "Target executable not specified."},
    {"/no/such/folder/tool", "", false, "Error: The specified starting directory does not exist."},
    {Fixtures + "missing.sh", "", false, "Exe : " + Fixtures + "missing.sh - does not exist!"},
    {Fixtures + "show-args.sh", "missing.txt", false, "Input file doesn't exist: missing.txt"},
    {Fixtures + "show-args.sh", "", true, "Failed to get command line : no such variable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Program);
    TExecRun run(c.Program);
    run.Action->FInputFile = c.InputFile;
    // The exception must not leave the action; it is turned into an error line with its text
    // behind a prefix.
    if (c.CommandLineError)
      run.Action->CommandLineError = [] { throw EVariableException("no such variable"); };
    EXPECT_FALSE(run.Run());
    const std::vector<std::string> errors = run.Texts(TStatusTag::Error);
    ASSERT_EQ(errors.size(), 1u);
    // Here only the beginning is fixed, so the three dots are cut off and the rest is compared as
    // a prefix.
    if (c.Error.ends_with("..."))
      EXPECT_TRUE(errors[0].starts_with(c.Error.substr(0, c.Error.size() - 3))) << errors[0];
    else
      EXPECT_EQ(errors[0], c.Error);
    // No command line was kept and no group was opened, which shows that the action gave up before
    // the start and not after it.
    EXPECT_TRUE(run.Action->LastCommandLine().empty());
    EXPECT_EQ(std::count_if(run.Context->Records.begin(), run.Context->Records.end(),
                            [](const TContextRecord& record) { return record.Kind == "GroupStart"; }),
              0);
  }
}

TEST(ExecuteAction, ArgumentsStayWholeAndPasswordsAreMaskedInTheLog)
{
  // The first value holds spaces and quotes, which have to reach the program as one argument with
  // the quotes intact.
  TExecRun run(Fixtures + "show-args.sh", {{"--msg", "say \"hi\" there"}, {"--pw", "hunter2", true}});
  // Extra parameters are given as a piece of command line and split by its quotes, so this one
  // makes two arguments, "-a" and "b c".
  run.Action->SetExtraCmdLineParamsAtStart("-a 'b c'");
  run.Action->SetExtraCmdLineParamsAtEnd("-z");
  EXPECT_TRUE(run.Run());
  // The script prints each argument in brackets on a line of its own. Taking only texts that begin
  // with a bracket leaves out the action's own messages, and adding the line end makes the result
  // the same however the output was batched.
  std::string output;
  for (const std::string& text : run.Texts(TStatusTag::Information))
    if (text.starts_with("["))
      output += text + "\r\n";
  EXPECT_EQ(output, "[-a]\r\n[b c]\r\n[--msg]\r\n[say \"hi\" there]\r\n[--pw]\r\n[hunter2]\r\n[-z]\r\n");
  const std::vector<std::string> informations = run.Texts(TStatusTag::Information);
  const auto parameters = std::find_if(informations.begin(), informations.end(),
                                       [](const std::string& text) { return text.starts_with("Parameters: "); });
  ASSERT_NE(parameters, informations.end());
  EXPECT_TRUE(parameters->starts_with("Parameters: -a 'b c' --msg ")) << *parameters;
  EXPECT_TRUE(parameters->ends_with(" -z")) << *parameters;
  // The program printed the real password above, so the mask belongs to the logged command line
  // alone.
  EXPECT_NE(parameters->find("****"), std::string::npos);
  EXPECT_EQ(parameters->find("hunter2"), std::string::npos);

  // Without parameter logging neither the folder nor the parameters appear.
  TExecRun quiet(Fixtures + "show-args.sh", {{"x", ""}});
  quiet.Action->SetLogProcessParameters(false);
  EXPECT_TRUE(quiet.Run());
  for (const std::string& text : quiet.Texts(TStatusTag::Information))
    EXPECT_FALSE(text.starts_with("Starting Directory: ") || text.starts_with("Parameters: ")) << text;
}

TEST(ExecuteAction, EnvironmentLinesAreExpandedForTheProgram)
{
  TExecRun run(Fixtures + "environment.sh");
  Add(run.Project->Variables, "Target", TVariableType::btString, "release");
  // The value is expanded through the project's variables before the program starts, so the script
  // sees "release". The blank line after it must do no harm.
  run.Action->GetEnvironmentVariables().Add("KV_TARGET=%Target%");
  run.Action->GetEnvironmentVariables().Add("");
  EXPECT_TRUE(run.Run());
  std::string output;
  for (const std::string& text : run.Texts(TStatusTag::Information))
    output += text + "\n";
  EXPECT_NE(output.find("KV_TARGET=release"), std::string::npos) << output;
}

TEST(ExecuteAction, AnEnvironmentLineWithoutEqualsIsLeftOutWithAWarning)
{
  TExecRun run(Fixtures + "environment.sh");
  Add(run.Project->Variables, "PW", TVariableType::btPassword, "hunter2");
  run.Action->GetEnvironmentVariables().Add("KV_TARGET=release");
  // The separator is missing, so there is no name to set. The variable holds a password, which
  // makes it matter how the warning quotes the line.
  run.Action->GetEnvironmentVariables().Add("KV_PASS %PW%");
  // An empty value is still a proper setting and has to reach the program, unlike a line with no
  // equals sign.
  run.Action->GetEnvironmentVariables().Add("KV_EMPTY=");
  EXPECT_TRUE(run.Run());
  // Named as written, so the expanded password never shows.
  EXPECT_EQ(run.Texts(TStatusTag::Warning),
            std::vector<std::string>{
              "The environment line \"KV_PASS %PW%\" has no \"=\" between a name and a value; it is ignored"});
  // Looks through every record, not just the warnings, for the expanded password.
  for (const TContextRecord& record : run.Context->Records)
    EXPECT_EQ(record.Text.find("hunter2"), std::string::npos) << record.Text;
  std::vector<std::string> lines;
  for (const std::string& text : run.Texts(TStatusTag::Information)) {
    std::istringstream in(text);
    // A batch may hold several lines ending in a carriage return and a line feed. getline removes
    // the line feed and the carriage return is cut off here, so whole lines can be compared.
    for (std::string line; std::getline(in, line);)
      lines.push_back(line.ends_with('\r') ? line.substr(0, line.size() - 1) : line);
  }
  const auto printed = [&](const std::string& line) { return std::ranges::find(lines, line) != lines.end(); };
  EXPECT_TRUE(printed("KV_EMPTY="));
  EXPECT_TRUE(printed("KV_TARGET=release"));
  // Exactly two names with this prefix were printed, so the ignored line did not reach the program
  // under some other form.
  EXPECT_EQ(std::ranges::count_if(lines, [](const std::string& line) { return line.starts_with("KV_"); }), 2);
}

TEST(ExecuteAction, TerminatingTheActionKillsTheProgramWithoutActionFailed)
{
  TExecRun run(Fixtures + "family.sh", {{"/dev/null", ""}});
  // Waits for the script to report that it has started, so that the termination hits a running
  // program and not one still being launched.
  run.Action->OnOutput = [](TRunProgramAction& action, const std::string& text) {
    if (text.find("started") != std::string::npos)
      action.TerminateAction();
  };
  EXPECT_FALSE(run.Run());
  EXPECT_TRUE(run.Logged("Process was terminated."));
  for (const std::string& text : run.Texts(TStatusTag::Error))
    EXPECT_FALSE(text.starts_with("Action Failed")) << text;
  // Stopping the action by hand is kept apart from running out of time, though both can end in a
  // killed process.
  EXPECT_FALSE(run.Action->GetTimedOut());
}

TEST(ExecuteAction, WithoutWaitingTheStillRunningCodeIsJudged)
{
  const std::string program = Fixtures + "show-args.sh";
  TExecRun run(program);
  // The action does not wait, so the exit code it reads is the one for a process still running,
  // 259. That is not zero and is judged as a failure.
  run.Action->FWaitForCompletion = false;
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(run.Texts(TStatusTag::Error),
            (std::vector<std::string>{"Action Failed\r\n" + program + " returned : 259"}));
  // The ID is kept here, in contrast to a run that was waited for, where it returns to 0.
  EXPECT_GT(run.Action->GetProcessID(), 0);
}

TEST(MultiExecAction, ATimedOutProcessFailsAsTheSettingsSay)
{
  RegisterProcessTypesOnce();
  for (const bool terminate : {false, true}) {
    const auto action = std::make_shared<TZBMultiExecAction>();
    action->SetEnableTimeout(true);
    action->SetTerminateOnTimeout(terminate);
    // Execute comes before NewActionProcess here and in the next test; the processes are then made
    // and judged by hand.
    action->Execute();
    const IProcessPtr process = action->NewActionProcess();
    EXPECT_EQ(process->GetTerminateOnTimeout(), terminate);
    // Replaces the budget the process got from the action. The message below still speaks of 2
    // minutes, because it is built from the action's setting and not from these 100 ms.
    process->SetTimeout(100); // the budget of a test
    process->SetExecutable("sleep");
    process->SetParams("30");
    process->Execute();
    std::string text;
    EXPECT_FALSE(action->CheckProcessCleanExit(process, text));
    EXPECT_EQ(text, terminate ? "Process was terminated." : "Execution timed out after 2 minutes.");
    // The action counts as timed out only when the process was left running; a process killed at
    // the limit is reported as terminated.
    EXPECT_EQ(action->GetTimedOut(), !terminate);
    // With termination off the sleeping process is still alive, so the test ends it and does not
    // leave it to run for the rest of its 30 seconds.
    if (!terminate)
      ::kill(process->GetProcessID(), SIGKILL);
  }
}

TEST(MultiExecAction, TheTimeBudgetIsCountedIn64Bits)
{
  RegisterProcessTypesOnce();
  const auto action = std::make_shared<TZBMultiExecAction>();
  action->Execute();
  EXPECT_EQ(action->NewActionProcess()->GetTimeout(), 0u); // no time-out
  action->SetEnableTimeout(true);
  // A length of zero means no limit even with the time-out switched on, and not a limit that has
  // already passed.
  action->SetTimeoutLength(0);
  EXPECT_EQ(action->NewActionProcess()->GetTimeout(), 0u);
  // 100000 minutes times 60000 is 6000000000 ms. Cut to 32 bits that would be 1705032704, which
  // the next check would catch because it asks for more than 4000000000.
  action->SetTimeoutLength(100000); // 6e9 ms: wraps in 32 bits
  EXPECT_GT(action->NewActionProcess()->GetTimeout(), 4000000000u);
  action->SetTimeoutLength(2);
  const std::uint32_t budget = action->NewActionProcess()->GetTimeout();
  EXPECT_GT(budget, 0u);
  // Two minutes are 120000 ms. The check accepts less, so a budget that has shrunk a little since
  // the start still passes.
  EXPECT_LE(budget, 120000u);
}

TEST(MultiExecAction, AffinityIsTrimmedToTheMachineOnceLoaded)
{
  const auto action = std::make_shared<TZBMultiExecAction>();
  // Before Loaded the mask is kept bit for bit, so a project made on a machine with more
  // processors does not lose any by being read here.
  action->SetProcessorAffinity(0xFFFFFFFF);
  EXPECT_EQ(action->GetProcessorAffinity(), 0xFFFFFFFFu); // as a project file stored it
  action->Loaded();
  // Set again after Loaded, the same value is cut down to the processors this machine has; the
  // expected mask is worked out from the system, so the test fits any machine.
  action->SetProcessorAffinity(0xFFFFFFFF);
  EXPECT_EQ(action->GetProcessorAffinity(),
            static_cast<std::uint32_t>(0xFFFFFFFF & TSystemUtils::GetSystemProcessorAffinity()));
}

} // namespace
