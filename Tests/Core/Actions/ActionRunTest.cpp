/*
 * Runs a scripted action against a fake project and context, and checks its attempts, retries,
 * pauses, event scripts, termination, logging and variable expansion. The action plays back a list
 * of results and can call a step from inside an attempt. The fixture connects the parts and takes
 * the action through StartAction, DoExecute and EndAction, in that order. Outcomes are read from
 * the action's status and counters and from the records kept by the context. Tests that must act
 * while a run is waiting replace the context by one with hooks, and send the terminate request
 * from a second thread.
 */
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Actions/Kavlo.Core.Actions.StatusMessage.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/FakeActionContext.h"
#include "Support/FakeProject.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <thread>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// An action whose attempts follow a script of results; each attempt may
// also run a step of its own before answering.
class TRunAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The local static makes the registration happen once, at the first call. Encrypted applies to
    // "Vault", the field before it. "ApiTOKEN" carries no such mark, yet the property log is
    // expected to mask it too.
    static const TClassMeta& meta = TClassBuilder<TRunAction>("TRunAction", &TZBAction::ClassMeta())
                                      .Field("Note", &TRunAction::Note)
                                      .Field("Vault", &TRunAction::Vault)
                                      .Encrypted()
                                      .Field("ApiTOKEN", &TRunAction::ApiToken)
                                      .Field("ImpersonateUsername", &TRunAction::Hidden)
                                      .Register();
    return meta;
  }

  TZBActionType GetActionType() override { return Type; }
  bool Execute() override
  {
    // Counted before the step, so a step sees 1 during the first attempt, and an attempt that ends
    // in an exception is counted as well.
    ++Attempts;
    if (Step)
      Step(*this);
    if (Results.empty())
      return false;
    const bool result = Results.front();
    // The last result is never removed and answers all further attempts: {false, true} fails once
    // and then succeeds for good, while {false} fails for ever.
    if (Results.size() > 1)
      Results.pop_front();
    return result;
  }
  void AfterExecute(bool result) override { AfterResults.push_back(result); }

  // An action fails unless its test sets other results.
  std::deque<bool> Results{false};
  std::function<void(TRunAction&)> Step;
  TZBActionType Type = TZBActionType::atStandardAction;
  int Attempts = 0;
  std::vector<bool> AfterResults;
  std::string Note;
  std::string Vault;
  std::string ApiToken;
  std::string Hidden;
};

// Declares the class during start-up, before a test creates an action. Nothing reads the reference
// afterwards, hence the attribute.
[[maybe_unused]] const TClassMeta& Declared = TRunAction::ClassMeta();

struct TRunFixture
{
  std::shared_ptr<TFakeProject> Project = std::make_shared<TFakeProject>();
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  std::shared_ptr<TRunAction> Action = std::make_shared<TRunAction>();

  TRunFixture()
  {
    Action->SetRootObject(Project);
    // Retries follow at once; a test about the waiting sets its own interval.
    Action->SetRtryPauseInterval(0);
  }

  // The context is handed over here and not in the constructor, so a test may replace Context
  // until it calls this.
  bool Run()
  {
    Action->StartAction(Context);
    const bool result = Action->DoExecute();
    Action->EndAction(result);
    return result;
  }

  TMessages Messages() const { return Context->Messages(); }
};

TEST(ActionRun, FailedAttemptsAreRetriedUpToTheLimit)
{
  // The limit counts retries, not attempts: with 3, a lasting failure takes 1 + 3 = 4 attempts,
  // and {false, true} ends after 2 with a retry count of 1. Ignoring the failure changes the
  // status and its text, but neither the number of attempts nor the false result of the run.
  const struct
  {
    std::deque<bool> Results;
    bool IgnoreFailure;
    int Attempts;
    int Retries;
    TZBActionStatus Status;
    const char* Text;
  } cases[] = {
    {{false}, false, 4, 3, TZBActionStatus::bsError, "Error"},
    {{false}, true, 4, 3, TZBActionStatus::bsErrorIgnored, "Error Ignored"},
    {{false, true}, false, 2, 1, TZBActionStatus::bsCompleted, "Completed"},
  };
  for (const auto& c : cases) {
    TRunFixture run;
    run.Action->Results = c.Results;
    run.Action->SetIgnoreFailure(c.IgnoreFailure);
    run.Action->SetMaxRetryAttempts(3);
    EXPECT_EQ(run.Run(), c.Status == TZBActionStatus::bsCompleted);
    EXPECT_EQ(run.Action->Attempts, c.Attempts);
    EXPECT_EQ(run.Action->GetRetryCount(), c.Retries);
    EXPECT_EQ(run.Action->GetActionStatus(), c.Status);
    EXPECT_EQ(run.Action->GetStatusText(), c.Text);
    TMessages expected;
    // One warning for each retry; the first attempt has none.
    for (int i = 1; i <= c.Retries; ++i)
      expected.emplace_back("Retrying action (" + std::to_string(i) + " of 3)...", TStatusTag::Warning);
    EXPECT_EQ(run.Messages(), expected);
  }
}

TEST(ActionRun, TryActionsAndActionsWithoutRetriesRunOnce)
{
  // The try action has retries left but does not use them, and the standard action has none to
  // use.
  const struct
  {
    TZBActionType Type;
    std::uint32_t MaxRetries;
  } cases[] = {{TZBActionType::atTryAction, 3}, {TZBActionType::atStandardAction, 0}};
  for (const auto& c : cases) {
    TRunFixture run;
    run.Action->Type = c.Type;
    run.Action->SetMaxRetryAttempts(c.MaxRetries);
    // Present to show that the script is not even asked when there will be no retry.
    run.Action->AddScript("OnRetry")->SetScript("allow()");
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(run.Action->Attempts, 1);
    EXPECT_TRUE(run.Context->Scripts.Runs.empty());
    EXPECT_TRUE(run.Messages().empty());
  }
}

TEST(ActionRun, TheOnRetryScriptDecidesEachRetry)
{
  TRunFixture run;
  run.Action->SetMaxRetryAttempts(5);
  run.Action->AddScript("OnRetry")->SetScript("decide()");
  // Holds the retry numbers the script was asked about, in order.
  std::vector<int> asked;
  run.Context->Scripts.On("OnRetry", [&](IZBActionScript& script, Platform::Variant&) {
    const IZBActionScriptParamsPtr params = script.GetParams();
    EXPECT_TRUE(params->GetParamByName("AllowRetry")->GetValue().AsBoolean());
    EXPECT_EQ(ObjectOfScriptValue(params->GetParamByName("Action")->GetValue()), run.Action);
    asked.push_back(params->GetParamByName("CurrentRetry")->GetValue().AsInteger());
    // The script answers through the parameter it was given as true. At the first question the
    // list has 1 entry, so 1 < 2 allows the retry; at the second it has 2 and the retry is
    // refused. The run therefore stops after 2 attempts, well below the limit of 5.
    params->GetParamByName("AllowRetry")->SetValue(Platform::Variant(asked.size() < 2));
  });
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(asked, (std::vector<int>{1, 2}));
  EXPECT_EQ(run.Action->Attempts, 2);
  // The refused retry leaves no message.
  EXPECT_EQ(run.Messages(), (TMessages{{"Retrying action (1 of 5)...", TStatusTag::Warning}}));
}

TEST(ActionRun, AnOnRetryScriptThatCannotRunEndsTheActionInError)
{
  TRunFixture run;
  run.Action->SetMaxRetryAttempts(2);
  // Has no effect here: a script that cannot run gives bsError, not bsErrorIgnored.
  run.Action->SetIgnoreFailure(true);
  run.Action->AddScript("OnRetry")->SetScript("no handler: does not run");
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(run.Action->Attempts, 1);
  EXPECT_EQ(run.Action->GetActionStatus(), TZBActionStatus::bsError);
  const std::vector<std::string> texts = run.Context->Texts();
  // Ends the test before the indexes below could reach past the list.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[1], "An Unhandled Exception occured in Action : " + run.Action->GetDescription());
  EXPECT_EQ(texts[2], "OnRetry script failed to compile.");
  EXPECT_NE(texts[3].find("support"), std::string::npos);
}

TEST(ActionRun, EventScriptsKeepNoReferenceToTheActionOrItsMessage)
{
  // A script's parameters live as long as its action: the action left in
  // them would keep itself alive.
  for (const bool runs : {true, false}) {
    TRunFixture run;
    run.Action->SetMaxRetryAttempts(1);
    run.Action->AddScript("OnRetry")->SetScript("decide()");
    run.Action->AddScript("OnStatusMessage")->SetScript("look()");
    if (runs) {
      // The handlers capture nothing, so they cannot be what keeps the action alive.
      run.Context->Scripts.On("OnRetry", [](IZBActionScript&, Platform::Variant&) {});
      run.Context->Scripts.On("OnStatusMessage", [](IZBActionScript&, Platform::Variant&) {});
      EXPECT_FALSE(run.Run());
      // Run has already ended the action, so it is started once more for a message outside an
      // execution.
      run.Action->StartAction(run.Context);
      run.Action->SendMessage("seen", TStatusTag::Information);
    } else {
      run.Action->StartAction(run.Context);
      EXPECT_THROW(run.Action->SendMessage("lost", TStatusTag::Information), Exception);
      // An empty script is not run. This takes the message script out of the way, so that the next
      // run gets as far as the OnRetry script.
      run.Action->GetScriptByName("OnStatusMessage")->SetScript("");
      EXPECT_FALSE(run.Run());
    }
    run.Action->EndAction(false);
    // With handlers there are three runs: OnRetry, OnStatusMessage for the retry warning, and
    // OnStatusMessage for "seen". Without handlers there are two failed ones: OnStatusMessage for
    // "lost" and then OnRetry.
    EXPECT_EQ(run.Context->Scripts.Runs.size(), runs ? 3u : 2u) << runs;
    for (const auto& [script, param] : {std::pair{"OnRetry", "Action"}, std::pair{"OnStatusMessage", "Action"},
                                        std::pair{"OnStatusMessage", "StatusMessage"}})
      EXPECT_TRUE(run.Action->GetScriptByName(script)->GetParams()->GetParamByName(param)->GetValue().IsEmpty())
        << script << " " << param << " " << runs;
    // A weak pointer does not count as an owner. Once the fixture lets go of the action it
    // expires, unless a reference was left somewhere, such as in a script parameter.
    const std::weak_ptr<TRunAction> action = run.Action;
    run.Action.reset();
    EXPECT_TRUE(action.expired()) << runs;
  }
}

TEST(ActionRun, FailuresWithAMessageGiveOneErrorLineAndOtherErrorsAreCaught)
{
  // An EFailAction is logged as its bare message and added to the action's errors. Another
  // exception gets a heading with the action's description first, and its own text on the next
  // line.
  const struct
  {
    std::function<void(TRunAction&)> Step;
    std::vector<std::string> Texts;
    std::string Errors;
  } cases[] = {
    {[](TRunAction&) { throw EFailAction("Target folder is missing"); },
     {"Target folder is missing"},
     "Target folder is missing"},
    {[](TRunAction&) { throw std::runtime_error("disk on fire"); },
     {"An Unhandled Exception occured in Action : Careful", "disk on fire"},
     ""},
  };
  for (const auto& c : cases) {
    TRunFixture run;
    // The heading contains the description, so it needs a known value.
    run.Action->SetDescription("Careful");
    run.Action->SetMaxRetryAttempts(0);
    run.Action->Step = c.Step;
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(run.Action->GetActionStatus(), TZBActionStatus::bsError);
    // AfterExecute is called with false even though the attempt ended in an exception.
    EXPECT_EQ(run.Action->AfterResults, std::vector<bool>{false});
    std::vector<std::string> texts = run.Context->Texts();
    if (texts.size() > c.Texts.size())
      texts.resize(c.Texts.size()); // the support request and stack trace follow
    EXPECT_EQ(texts, c.Texts);
    if (!c.Errors.empty()) {
      EXPECT_EQ(run.Context->Texts().size(), 1u);
      EXPECT_EQ(run.Action->GetErrors(), c.Errors);
      EXPECT_EQ(run.Action->GetErrorCount(), 1);
    }
  }
}

TEST(ActionRun, AStopBeforeTheExecutionLogsNothingAndOneDuringItFailsTheRun)
{
  TRunFixture before;
  before.Action->StartAction(before.Context);
  before.Action->StopSignalled();
  // Taken after the signal, so whatever was recorded up to here does not count against DoExecute.
  const std::size_t records = before.Context->Records.size();
  EXPECT_FALSE(before.Action->DoExecute());
  EXPECT_EQ(before.Action->Attempts, 0);
  EXPECT_EQ(before.Context->Records.size(), records);
  EXPECT_EQ(before.Action->GetActionStatus(), TZBActionStatus::bsReady);

  TRunFixture during;
  // The attempt itself succeeds. The stop signalled inside it makes the run fail all the same, and
  // prevents the three retries.
  during.Action->Results = {true};
  during.Action->SetMaxRetryAttempts(3);
  during.Action->Step = [](TRunAction& action) { action.StopSignalled(); };
  EXPECT_FALSE(during.Run());
  EXPECT_EQ(during.Action->Attempts, 1);
  EXPECT_EQ(during.Action->GetActionStatus(), TZBActionStatus::bsError);
  EXPECT_EQ(during.Messages(), (TMessages{{"Stop signalled.", TStatusTag::Error}}));
}

// A context that lets a test act at the moment a run waits.
class THookedContext : public TFakeActionContext
{
public:
  std::function<void(const std::string& text)> OnMessage;
  std::function<void()> OnPausing;

  void SendMessage(const IZBActionPtr& action, const std::string& text, TStatusTag statusTag) override
  {
    // The base class records first, so the hook finds the message already in the records, and
    // anything the hook causes is recorded after it.
    TFakeActionContext::SendMessage(action, text, statusTag);
    if (OnMessage)
      OnMessage(text);
  }
  void SendActionPausingMessage(const IZBActionPtr& action) override
  {
    TFakeActionContext::SendActionPausingMessage(action);
    if (OnPausing)
      OnPausing();
  }
};

TEST(ActionRun, ATerminateRequestEndsTheRetries)
{
  enum class TWhen { FirstAttempt, RetryWait, SecondAttempt };
  // The long pause stands where the run must end without sitting it out. The last case has no
  // pause, because it has to reach its second attempt.
  const struct
  {
    TWhen When;
    std::uint32_t RetryPause;
    int Attempts;
  } cases[] = {{TWhen::FirstAttempt, 600000, 1}, {TWhen::RetryWait, 600000, 1}, {TWhen::SecondAttempt, 0, 2}};
  for (const auto& c : cases) {
    TRunFixture run;
    const auto context = std::make_shared<THookedContext>();
    run.Context = context;
    run.Action->SetMaxRetryAttempts(5);
    run.Action->SetRtryPauseInterval(c.RetryPause); // 600000: only a terminate request ends the wait early
    // Joining at once completes the request before the run's own thread goes on. In the RetryWait
    // case the request is therefore made while the retry message is being sent, and the wait must
    // not miss it.
    const auto terminate = [&] { std::thread([&] { run.Action->TerminateAction(); }).join(); };
    if (c.When == TWhen::RetryWait)
      context->OnMessage = [&](const std::string& text) {
        // The hook is called for all messages, so the text picks out the moment just before the
        // first wait.
        if (text == "Retrying action (1 of 5)...")
          terminate();
      };
    else
      run.Action->Step = [&](TRunAction& action) {
        // The counter has already been raised for the current attempt, so 1 means the first.
        if (action.Attempts == (c.When == TWhen::FirstAttempt ? 1 : 2))
          terminate();
      };
    EXPECT_FALSE(run.Run());
    EXPECT_EQ(run.Action->Attempts, c.Attempts);
    EXPECT_TRUE(run.Action->GetTerminated());
    EXPECT_EQ(run.Context->Texts().back(), "Terminating...");
  }
}

TEST(ActionRun, ATerminateWakesTheRunEventOfItsOwnExecutionOnly)
{
  // The second execution's look at its run event, after a first execution
  // that was or was not terminated.
  const struct
  {
    bool TerminateFirst;
    bool TerminateSecond;
    bool Woken;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
  for (const auto& c : cases) {
    TRunFixture run;
    run.Action->Results = {true};
    run.Action->Step = [&](TRunAction& action) {
      if (c.TerminateFirst)
        action.TerminateAction();
    };
    run.Run();
    bool woken = false;
    run.Action->Step = [&](TRunAction& action) {
      if (c.TerminateSecond)
        action.TerminateAction();
      // A timeout of 0 asks whether the event is set without waiting for it.
      woken = action.WaitForRunEvent(0);
    };
    run.Run();
    EXPECT_EQ(woken, c.Woken) << c.TerminateFirst << " " << c.TerminateSecond;
  }
}

TEST(ActionRun, RunsThatDoNotEndInErrorPauseAndATerminateDuringThePauseFailsThem)
{
  // A completed run and an ignored failure pause, an error does not. In the last row the attempt
  // succeeds, but the terminate request during the pause turns the status into bsError and the
  // result into false.
  const struct
  {
    bool Result;
    bool IgnoreFailure;
    bool Terminate;
    bool Pauses;
    TZBActionStatus Status;
  } cases[] = {
    {true, false, false, true, TZBActionStatus::bsCompleted},
    {false, true, false, true, TZBActionStatus::bsErrorIgnored},
    {false, false, false, false, TZBActionStatus::bsError},
    {true, false, true, true, TZBActionStatus::bsError},
  };
  for (const auto& c : cases) {
    TRunFixture run;
    const auto context = std::make_shared<THookedContext>();
    run.Context = context;
    run.Action->Results = {c.Result};
    run.Action->SetIgnoreFailure(c.IgnoreFailure);
    // With a terminate request the pause is so long that the test ends in good time only if the
    // request cuts it short. Otherwise the shortest pause will do.
    run.Action->SetPauseInterval(c.Terminate ? 600000 : 1);
    context->OnPausing = [&] {
      // The action already counts as pausing, and can be terminated, while the message about the
      // pause is being sent.
      EXPECT_TRUE(run.Action->GetIsPausingAfterRun());
      EXPECT_TRUE(run.Action->GetCanTerminate());
      if (c.Terminate)
        std::thread([&] { run.Action->TerminateAction(); }).join();
    };
    EXPECT_EQ(run.Run(), c.Result && !c.Terminate);
    EXPECT_EQ(run.Action->GetActionStatus(), c.Status);
    EXPECT_FALSE(run.Action->GetIsPausingAfterRun());
    const std::vector<std::string> pauses = run.Context->Texts("Pausing");
    EXPECT_EQ(pauses.size(), c.Pauses ? 1u : 0u);
    // A pause that was cut short also reports that the action continues.
    EXPECT_EQ(run.Context->Texts("Continuing").size(), pauses.size());
    if (c.Terminate) {
      EXPECT_EQ(run.Context->Texts().back(), "Action Terminated.");
    }
  }
}

TEST(ActionRun, StatusTextsCountTheRuns)
{
  TRunFixture run;
  run.Action->Results = {true};
  // The count belongs to the action and survives StartAction. It is shown from the second run on.
  for (const char* text : {"Completed", "Completed x 2", "Completed x 3"}) {
    EXPECT_TRUE(run.Run());
    EXPECT_EQ(run.Action->GetStatusText(), text);
  }
}

TEST(ActionRun, LogToVariableCollectsEveryLoggedLineOfTheExecution)
{
  TRunFixture run;
  // The variable has to exist before the run, since logging does not create it.
  Add(run.Project->Variables, "Output", TVariableType::btString, "");
  run.Action->SetLogToVariable("Output");
  run.Action->SetMaxRetryAttempts(1);
  run.Action->Results = {false, true};
  run.Action->Step = [](TRunAction& action) { action.SendMessage("attempt", TStatusTag::Information); };
  EXPECT_TRUE(run.Run());
  // Both attempts and the retry warning between them are collected, each line closed by CR LF. A
  // retry does not start the text afresh.
  EXPECT_EQ(run.Action->GetVariableAsString("Output"), "attempt\r\nRetrying action (1 of 1)...\r\nattempt\r\n");

  // Without a defined variable nothing is collected and nothing fails.
  TRunFixture undefined;
  undefined.Action->SetLogToVariable("Missing");
  undefined.Action->Results = {true};
  EXPECT_TRUE(undefined.Run());
  EXPECT_TRUE(undefined.Messages().empty());
}

TEST(ActionRun, TheOnStatusMessageScriptMayRewriteMessagesAndIsNotReentered)
{
  TRunFixture run;
  run.Action->AddScript("OnStatusMessage")->SetScript("rewrite()");
  run.Context->Scripts.On("OnStatusMessage", [&](IZBActionScript& script, Platform::Variant&) {
    const auto message = std::dynamic_pointer_cast<TActionStatusMessageScriptImpl>(
      ObjectOfScriptValue(script.GetParams()->GetParamByName("StatusMessage")->GetValue()));
    // A failed ASSERT leaves the handler but not the test, and that is enough to avoid using a
    // null pointer below.
    ASSERT_TRUE(message);
    if (message->GetMessageText() == "warn me") {
      message->SetMessageText("rewritten\r\nby the script");
      message->SetStatusTag(TStatusTag::Warning);
    }
    // Sent from inside the handler, this goes straight to the log without calling the script
    // again, and ends up before the message being handled. The lines follow the new text: after
    // the rewrite the first one is "rewritten".
    run.Action->SendMessage("seen: " + message->GetLines().Strings(0), TStatusTag::Information);
  });
  run.Action->StartAction(run.Context);
  run.Action->SendMessage("warn me", TStatusTag::Information);
  run.Action->SendMessage("plain\r\n", TStatusTag::Success);
  EXPECT_EQ(run.Messages(),
            (TMessages{{"seen: rewritten", TStatusTag::Information},
                       {"rewritten\r\nby the script", TStatusTag::Warning},
                       {"seen: plain", TStatusTag::Information},
                       {"plain\r\n", TStatusTag::Success}}));
  // Four messages were logged but the script ran twice, once for each message sent from outside
  // it.
  EXPECT_EQ(run.Context->Scripts.Runs.size(), 2u);

  // A script that cannot run fails the message with a clear error.
  run.Action->GetScriptByName("OnStatusMessage")->SetScript("other()");
  // A new engine has no handlers, so the script cannot run.
  run.Context->Scripts = TFakeScriptEngine();
  try {
    run.Action->SendMessage("lost", TStatusTag::Information);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "OnStatusMessage script failed to compile.");
  }
}

TEST(ActionRun, AnOnStatusMessageScriptThatRaisesFailsTheExecutionOnce)
{
  // The script raises at the action's first line: the execution fails in
  // its handler, whose report, like the line, reaches the log without the
  // script, which runs no more in this run of the action.
  TRunFixture run;
  // Retries are available, but the exception from the script ends the run after one attempt.
  run.Action->SetMaxRetryAttempts(2);
  run.Action->AddScript("OnStatusMessage")->SetScript("raise()");
  run.Context->Scripts.On("OnStatusMessage", [](IZBActionScript&, Platform::Variant&) { throw Exception("boom"); });
  run.Action->Step = [](TRunAction& action) { action.SendMessage("working", TStatusTag::Information); };
  EXPECT_FALSE(run.Run());
  EXPECT_EQ(run.Action->Attempts, 1);
  EXPECT_EQ(run.Action->GetActionStatus(), TZBActionStatus::bsError);
  // A single entry, although further messages were logged after the failure.
  EXPECT_EQ(run.Context->Scripts.Runs, std::vector<std::string>{"OnStatusMessage"});
  const std::vector<std::string> texts = run.Context->Texts();
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], "Script OnStatusMessage failed");
  EXPECT_EQ(texts[1], "working");
  EXPECT_EQ(texts[2], "An Unhandled Exception occured in Action : " + run.Action->GetDescription());
  EXPECT_EQ(texts[3], "Could not execute OnStatusMessage script : boom");

  // The next run of the action runs the script again.
  run.Action->Step = nullptr;
  // Starting the action again lifts the block, so the script runs and raises once more.
  run.Action->StartAction(run.Context);
  EXPECT_THROW(run.Action->SendMessage("again", TStatusTag::Information), Exception);
  EXPECT_EQ(run.Context->Scripts.Runs.size(), 2u);
}

TEST(ActionRun, PropertyLoggingShortensFlattensAndMasks)
{
  TRunFixture run;
  run.Action->SetLogActionProperties(true);
  run.Action->Results = {true};
  run.Action->Note = std::string(49, 'n') + "\xC3\xA9" + "tail"; // 51 characters, the 50th two bytes long
  // The CR and the LF each become a blank, which gives the two blanks expected below.
  run.Action->SetActionComment("first\r\nsecond");
  run.Action->Vault = "open sesame";
  run.Action->ApiToken = "tok-123";
  run.Action->Hidden = "never listed";
  EXPECT_TRUE(run.Run());

  const std::vector<std::string> texts = run.Context->Texts();
  const auto line = [&](const std::string& name) -> std::string {
    // Searching backwards from position 0 can match only at the start, so a name inside another
    // line is not found.
    for (const std::string& text : texts)
      if (text.rfind(name + " = ", 0) == 0)
        return text;
    return "(none)";
  };
  // 50 characters are kept, which are 51 bytes here, and three dots are added. A cut after 50
  // bytes would split the accented letter.
  EXPECT_EQ(line("Note"), "Note = " + std::string(49, 'n') + "\xC3\xA9...");
  EXPECT_EQ(line("ActionComment"), "ActionComment = first  second");
  EXPECT_EQ(line("Vault"), "Vault = ****");
  EXPECT_EQ(line("ApiTOKEN"), "ApiTOKEN = ****");
  EXPECT_EQ(line("MaxRetryAttempts"), "MaxRetryAttempts = 0");
  for (const char* absent : {"ImpersonateUsername", "ActionName", "ActionTypeID", "ErrorCount"})
    EXPECT_EQ(line(absent), "(none)") << absent;
  // Looks through the whole log, since the clear text must not turn up in some other line either.
  for (const std::string& text : texts)
    EXPECT_EQ(text.find("open sesame"), std::string::npos);

  // The group has to open before anything else is recorded, and its type is stored as the record's
  // value.
  ASSERT_EQ(run.Context->Records.front().Kind, "GroupStart");
  EXPECT_EQ(run.Context->Records.front().Text, "Action Properties");
  EXPECT_EQ(run.Context->Records.front().Value, static_cast<int>(TMessageGroupType::gtActionProperties));
  const auto end = std::find_if(run.Context->Records.begin(), run.Context->Records.end(),
                                [](const TContextRecord& r) { return r.Kind == "GroupEnd"; });
  // Stops here if no group end was found, since the iterator is used next.
  ASSERT_NE(end, run.Context->Records.end());
  EXPECT_EQ(end->Tag, TStatusTag::Information);
}

TEST(ActionRun, FailedExpansionsAreReported)
{
  TRunFixture run;
  // An expression that cannot be expanded. A failure in the title costs a warning, and the run
  // itself still succeeds.
  run.Action->SetActionLogTitle("Deploy %(%");
  run.Action->Results = {true};
  EXPECT_TRUE(run.Run());
  ASSERT_FALSE(run.Messages().empty());
  // Compares the start only, because the rest of the message comes from the expansion.
  EXPECT_EQ(run.Messages()[0].first.rfind("Expanding log title failed : ", 0), 0u) << run.Messages()[0].first;
  EXPECT_EQ(run.Messages()[0].second, TStatusTag::Warning);

  TRunFixture expand;
  expand.Action->StartAction(expand.Context);
  std::string value = "unchanged";
  // The last argument refuses an empty expression. With false, as in the third call, an empty one
  // is accepted and logs nothing, so the three calls leave two messages.
  EXPECT_FALSE(expand.Action->TryExpandExpression("Folder", "", value, true));
  EXPECT_FALSE(expand.Action->TryExpandExpression("Folder", "%(%", value, false));
  EXPECT_TRUE(expand.Action->TryExpandExpression("Folder", "", value, false));
  const std::vector<std::string> texts = expand.Context->Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Folder is empty");
  EXPECT_EQ(texts[1].rfind("Error expanding Folder : ", 0), 0u) << texts[1];
}

TEST(ActionRun, VariableOperationsAndTheScriptFormsResolveThroughTheNamespace)
{
  TRunFixture run;
  Add(run.Project->Variables, "Count", TVariableType::btInteger, "3");
  Add(run.Project->Variables, "Label", TVariableType::btString, "build %Count%");
  EXPECT_EQ(run.Action->GetVariableType("Count"), TVariableType::btInteger);
  EXPECT_EQ(run.Action->GetVariableType("Missing"), TVariableType::btVariant);
  // Answered from a project variable, and false while none is defined.
  EXPECT_FALSE(run.Action->GetIsInteractive());
  Add(run.Project->Variables, "ISINTERACTIVE", TVariableType::btBoolean, "True");
  EXPECT_TRUE(run.Action->GetIsInteractive());

  run.Action->SetVariable("Count", Platform::Variant(7));
  // Changing the default leaves the current value at 7, as the expansions below show.
  run.Action->SetVariableDefaultValue("Count", "4");
  EXPECT_EQ(run.Action->GetVariableDefaultValue("Count"), "4");
  run.Action->SetVariable("Label", Platform::Variant("current"));
  EXPECT_EQ(run.Action->ExpandForVariable(false, run.Project->Variables, nullptr, "n=%Count% %Label%", true),
            "n=7 current");
  // With true, Label gives its default text "build %Count%". The Count inside it is still taken at
  // its current value 7 and not at its default 4.
  EXPECT_EQ(run.Action->ExpandForVariable(true, run.Project->Variables, nullptr, "%Label%", true), "build 7");

  using V = std::vector<Platform::Variant>;
  // One argument is expanded. A second one of false returns the text unchanged when the expansion
  // fails. No argument at all, or three of them, give an empty text.
  const struct
  {
    V Arguments;
    std::string Expanded;
  } expansions[] = {{V{Platform::Variant("%Count%")}, "7"},
                    {V{Platform::Variant("%(%"), Platform::Variant(false)}, "%(%"},
                    {V{}, ""},
                    {V{Platform::Variant("%Count%"), Platform::Variant(true), Platform::Variant(1)}, ""}};
  for (const auto& c : expansions)
    EXPECT_EQ(run.Action->ScriptExpandExpression(c.Arguments), c.Expanded);
  // Without the second argument, a failed expansion raises an exception.
  EXPECT_THROW(run.Action->ScriptExpandExpression(V{Platform::Variant("%(%")}), std::exception);

  run.Action->StartAction(run.Context);
  run.Action->ScriptSendLogMessage(V{Platform::Variant("plain")});
  run.Action->ScriptSendLogMessage(V{Platform::Variant("warned"), Platform::Variant(2)});
  // This call without arguments and the next one with three log nothing. Of the script calls,
  // those with one or two arguments reach the log.
  run.Action->ScriptSendLogMessage(V{});
  run.Action->ScriptSendLogMessage(V{Platform::Variant("a"), Platform::Variant(2), Platform::Variant(3)});
  run.Action->Echo("echoed");
  // 2 stands for a warning, but 9 matches no status tag and is refused with an exception.
  EXPECT_THROW(run.Action->ScriptSendLogMessage(V{Platform::Variant("x"), Platform::Variant(9)}), Exception);
  EXPECT_EQ(run.Messages(),
            (TMessages{{"plain", TStatusTag::Information},
                       {"warned", TStatusTag::Warning},
                       {"echoed", TStatusTag::Information}}));
}

} // namespace
