/*
 * Plays hand-made records of a run to a message feed and compares the console text and the end
 * state it derives from them. The fixture's helpers pass records straight to the feed; the last
 * test posts them to a channel's queue instead, from where a dispatcher brings them to the feed.
 * Order matters: a status record carries no depth, so the starts of lists and actions have to be
 * delivered before whatever should nest under them. The end state is read from the same feed,
 * before or after the record that ends the run.
 */
#include "RunnerTestSupport.h"

#include "Core/Messaging/Kavlo.Core.Messaging.Channel.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Runner/Kavlo.Runner.MessageFeed.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Runner;
using RunnerTest::TCapturedConsole;

namespace {

// Records of a run delivered to a feed one by one, each stamped 09:30:00.
class RunnerMessageFeed : public ::testing::Test
{
protected:
  // Takes the record by value, so the stamp goes onto a copy, and the fixed time lets the tests
  // compare whole lines.
  template <class T>
  void Deliver(T record)
  {
    record.MessageDateTime = Platform::EncodeDateTime(2026, 12, 15, 9, 30, 0, 0);
    Feed.Dispatch(record);
  }
  // One id serves for both id arguments. A parentAction nests the list under that action; left
  // empty, the list stands at the outermost level.
  void ListStart(const std::string& id, const std::string& name, const std::string& parentAction = "")
  {
    Deliver(TCoreActionListStartMessage(id, id, 1, name, parentAction, 1, false));
  }
  void ListEnd(const std::string& id) { Deliver(TCoreActionListEndMessage(id, id, 1, "", false, true)); }
  // The empty string after the description is the place of the expanded log title, so the feed
  // falls back to the description. The run number is fixed at 1, which is why the loop test, where
  // the same action starts repeatedly, builds its records itself.
  void ActionStart(const std::string& id, const std::string& description, const std::string& list,
                   const std::string& parent = "", bool hidden = false, bool async = false)
  {
    Deliver(TCoreActionStartMessage(id, 1, 0, "TAction", "Some Action", description, "", id, TZBActionStatus::bsRunning,
                                    hidden, parent, 1, list, list, 1, async, false));
  }
  // An action of a parallel branch's list.
  void BranchActionStart(const std::string& id, const std::string& description, const std::string& list,
                         const std::string& parent)
  {
    ActionStart(id, description, list, parent, false, true);
  }
  // The record names its action and list but no nesting, so the feed has to find the indentation
  // through the action id.
  void Status(const std::string& action, const std::string& list, TStatusTag level, const std::string& text)
  {
    Deliver(TCoreActionStatusMessage(action, 1, "TAction", list, list, 1, level, text, false, false));
  }
  // Only bsError clears the success flag: a skipped action and an ignored failure go out as
  // succeeded, and the status alone tells them apart. The parent is left empty even for a nested
  // action, so its place has to be known from its start record.
  void ActionEnd(const std::string& id, const std::string& list, TZBActionStatus status,
                 TCoreEndActionMessageSubType subType = TCoreEndActionMessageSubType::msNone)
  {
    Deliver(TCoreActionEndMessage(id, 1, "", id, status, status != TZBActionStatus::bsError, subType, "", 1, list, list,
                                  1, false));
  }

  // Output has to stay declared before Feed: members are initialised in this order and destroyed
  // in reverse, and the feed is built on this console.
  TCapturedConsole Output{TConsoleSettings{}};
  TRunMessageFeed Feed{Output.Console};
};

} // namespace

TEST_F(RunnerMessageFeed, ListsActionsAndGroupsNestAndTheEndNamesTheFailingAction)
{
  Deliver(TCoreBuildStartMessage("/p/Build.qvp5", "", "user", false, false));
  ListStart("L", "Default");
  ActionStart("G", "group", "L");
  // With no description and no log title, the line shows the action's name, "Some Action".
  ActionStart("A", "", "L", "G");
  Status("A", "L", TStatusTag::Information, "inside");
  // The group's title stands at nesting 3, beside "inside", and "grouped" goes one deeper to 4.
  // Once the group has ended, "Success" is back at 3.
  Deliver(TCoreActionStartMessageGroupMessage("A", 1, "L", 1, TMessageGroupType::gtConsole, "Output",
                                              TStatusTag::Information, false));
  Status("A", "L", TStatusTag::Information, "grouped");
  Deliver(TCoreActionEndMessageGroupMessage("A", "Output", 1, "L", 1, TStatusTag::Information, false));
  Status("A", "L", TStatusTag::Success, "Success");
  ActionEnd("A", "L", TZBActionStatus::bsCompleted);
  // A nested list of an action of the group, and a hidden action in it.
  ActionStart("R", "run other list", "L", "G");
  ListStart("N", "Other", "R");
  // A hidden action prints neither its own line nor its information, but its errors do show. It
  // also takes up no level for its children: list N stands at 3, and F, a child of H, at 4, where
  // a direct child of the list would stand, not at 5.
  ActionStart("H", "hidden", "N", "", true);
  Status("H", "N", TStatusTag::Information, "not shown");
  Status("H", "N", TStatusTag::Error, "shown: an error");
  ActionStart("F", "fail here", "N", "H");
  Status("F", "N", TStatusTag::Error, "broken");
  ActionEnd("F", "N", TZBActionStatus::bsError);
  ActionEnd("H", "N", TZBActionStatus::bsError);
  ListEnd("N");
  ActionEnd("R", "L", TZBActionStatus::bsError);
  ActionEnd("G", "L", TZBActionStatus::bsError);
  ListEnd("L");

  // The state can be read while the run is still going: ending the outermost list does not end the
  // run, only the build end record does.
  EXPECT_TRUE(Feed.RunEnd().Started);
  EXPECT_FALSE(Feed.RunEnd().Ended);
  // G, R and H ended in error as well, but this record names F by its id, and the feed turns that
  // into the description "fail here".
  Deliver(TCoreBuildEndMessage("F", 1, false, false));
  const TRunEnd end = Feed.RunEnd();
  EXPECT_TRUE(end.Ended);
  EXPECT_FALSE(end.Succeeded);
  EXPECT_EQ(end.FailingAction, "fail here");

  EXPECT_EQ(Output.Text(),
            "09:30:00 info    Run of /p/Build.qvp5 started\n"
            "09:30:00 info    Action list Default\n"
            "09:30:00 info      group\n"
            "09:30:00 info        Some Action\n"
            "09:30:00 info          inside\n"
            "09:30:00 info          Output\n"
            "09:30:00 info            grouped\n"
            "09:30:00 success       Success\n"
            "09:30:00 info        run other list\n"
            "09:30:00 info          Action list Other\n"
            "09:30:00 error             shown: an error\n"
            "09:30:00 info            fail here\n"
            "09:30:00 error             broken\n");
}

// A loop ends before the children it routes to start, once per iteration;
// its children still nest under it, show their expanded log titles, and
// the action after the loop is its sibling again.
TEST_F(RunnerMessageFeed, ChildrenNestUnderALoopThatEndedBeforeThem)
{
  ListStart("L", "Default");
  // The same ids come back in the second round; only the run number tells the rounds apart, and
  // the step carries it again as its parent's run number. The loop's line is therefore expected
  // twice, each time followed by its own step.
  for (int iteration = 1; iteration <= 2; ++iteration) {
    Deliver(TCoreActionStartMessage("Loop", iteration, 0, "TLoop", "For Loop", "each unit", "", "Loop",
                                    TZBActionStatus::bsRunning, false, "", 0, "L", "L", 1, false, false));
    Deliver(TCoreActionEndMessage("Loop", iteration, "", "Loop", TZBActionStatus::bsCompleted, true,
                                  TCoreEndActionMessageSubType::msNone, "", 0, "L", "L", 1, false));
    // Both the raw description and the expanded title are filled in here, and the title must win:
    // "unit 1" is printed, never "unit %UNIT%".
    Deliver(TCoreActionStartMessage("Step", iteration, 0, "TAction", "Some Action", "unit %UNIT%",
                                    "unit " + std::to_string(iteration), "Step", TZBActionStatus::bsRunning, false,
                                    "Loop", iteration, "L", "L", 1, false, false));
    Deliver(TCoreActionStatusMessage("Step", iteration, "TAction", "L", "L", 1, TStatusTag::Information, "compiled",
                                     false, false));
    Deliver(TCoreActionEndMessage("Step", iteration, "", "Step", TZBActionStatus::bsCompleted, true,
                                  TCoreEndActionMessageSubType::msNone, "Loop", iteration, "L", "L", 1, false));
  }
  // Without a parent the action belongs to the list itself, so it returns to nesting 1 although
  // the last step stood at 2.
  ActionStart("After", "after the loop", "L");
  ListEnd("L");

  EXPECT_EQ(Output.Text(),
            "09:30:00 info    Action list Default\n"
            "09:30:00 info      each unit\n"
            "09:30:00 info        unit 1\n"
            "09:30:00 info          compiled\n"
            "09:30:00 info      each unit\n"
            "09:30:00 info        unit 2\n"
            "09:30:00 info          compiled\n"
            "09:30:00 info      after the loop\n");
}

// Two branches interleave, a catch handles a failure, an action is skipped
// and one ignores its failure: each line says where it comes from or what
// became of the failure, and the counts take what ran.
TEST_F(RunnerMessageFeed, BranchesHandledErrorsAndSkippedActionsAreMarkedAndCounted)
{
  ListStart("L", "Default");
  ActionStart("P", "side by side", "L");
  // No list start is delivered for BA and BB, so the branch name has to come from the action that
  // opens the branch. That action's own line carries no mark; the mark starts with its children,
  // A1 at nesting 3 under A at 2.
  BranchActionStart("A", "Shard A", "BA", "P");
  BranchActionStart("B", "Shard B", "BB", "P");
  BranchActionStart("A1", "test A", "BA", "A");
  BranchActionStart("B1", "test B", "BB", "B");
  Status("B1", "BB", TStatusTag::Warning, "slow");
  Status("A1", "BA", TStatusTag::Success, "passed");
  ActionEnd("A1", "BA", TZBActionStatus::bsCompleted);
  ActionEnd("B1", "BB", TZBActionStatus::bsCompleted);
  ActionEnd("A", "BA", TZBActionStatus::bsCompleted);
  ActionEnd("B", "BB", TZBActionStatus::bsCompleted);
  ActionEnd("P", "L", TZBActionStatus::bsCompleted);
  // A try whose step fails, and the catch that handles it.
  ActionStart("T", "try", "L");
  // The try has ended before its step starts, as with a loop, yet the step must still land at
  // nesting 2 below it.
  ActionEnd("T", "L", TZBActionStatus::bsCompleted);
  ActionStart("F", "risky step", "L", "T");
  Status("F", "L", TStatusTag::Error, "broke");
  ActionEnd("F", "L", TZBActionStatus::bsError);
  ActionStart("C", "catch", "L");
  // The subtype is what marks the failure as handled. The record does not name the failed step, so
  // the feed has to remember F from its own end to print "Error handled: risky step".
  ActionEnd("C", "L", TZBActionStatus::bsCompleted, TCoreEndActionMessageSubType::msExceptionHandled);
  ActionStart("S", "not needed", "L");
  // That the action is skipped becomes known only at its end, after its line has been printed. It
  // gets a "Skipped" line below it and must stay out of the count of actions.
  ActionEnd("S", "L", TZBActionStatus::bsSkipped);
  ActionStart("I", "may fail", "L");
  Status("I", "L", TStatusTag::Error, "failed anyway");
  ActionEnd("I", "L", TZBActionStatus::bsErrorIgnored);
  // A hidden action counts nowhere.
  ActionStart("H", "hidden", "L", "", true);
  ActionEnd("H", "L", TZBActionStatus::bsCompleted);
  Deliver(TCoreBuildEndMessage("", 0, true, false));

  EXPECT_EQ(Output.Text(),
            "09:30:00 info    Action list Default\n"
            "09:30:00 info      side by side\n"
            "09:30:00 info        Shard A\n"
            "09:30:00 info        Shard B\n"
            "09:30:00 info          [Shard A] test A\n"
            "09:30:00 info          [Shard B] test B\n"
            "09:30:00 warning         [Shard B] slow\n"
            "09:30:00 success         [Shard A] passed\n"
            "09:30:00 info      try\n"
            "09:30:00 info        risky step\n"
            "09:30:00 error         broke\n"
            "09:30:00 info      catch\n"
            "09:30:00 info        Error handled: risky step\n"
            "09:30:00 info      not needed\n"
            "09:30:00 info        Skipped\n"
            "09:30:00 info      may fail\n"
            "09:30:00 error       failed anyway\n"
            "09:30:00 info        Error ignored: the action is set to ignore its failures\n");
  // Nothing is posted to this channel by the test; waiting on it must leave the figures as the
  // records delivered above made them.
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  const IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
  dispatcher->SetTarget(&Feed);
  channel->Subscribe(dispatcher);
  ASSERT_TRUE(Feed.WaitForDelivery(*channel, std::chrono::seconds(60)));
  channel->UnSubscribe(dispatcher);
  dispatcher->SetTarget(nullptr);
  const TRunCounts counts = Feed.RunEnd().Counts;
  // Side by side, two shards, two tests, try, step, catch, may fail.
  EXPECT_EQ(counts.Actions, 9);
  // One for the catch and one for the failure that was ignored.
  EXPECT_EQ(counts.ErrorsHandled, 2);
  EXPECT_EQ(counts.Warnings, 1);
}

TEST_F(RunnerMessageFeed, AStoppedRunSaysSoAndASucceededOneNamesNothing)
{
  Deliver(TCoreBuildEndMessage("", 0, false, true));
  EXPECT_TRUE(Feed.RunEnd().Stopped);
  EXPECT_EQ(Feed.RunEnd().FailingAction, "");
  // A second end record on the same feed replaces the outcome of the first, so Stopped has to go
  // back to false.
  Deliver(TCoreBuildEndMessage("", 0, true, false));
  EXPECT_TRUE(Feed.RunEnd().Succeeded);
  EXPECT_FALSE(Feed.RunEnd().Stopped);
  EXPECT_EQ(Feed.RunEnd().FailingAction, "");
}

TEST_F(RunnerMessageFeed, WaitingForDeliveryWaitsForEveryRecordPostedBefore)
{
  const IMessageChannelPtr channel = TMessageChannelFactory::CreateChannel();
  const IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateDispatcher();
  dispatcher->SetTarget(&Feed);
  channel->Subscribe(dispatcher);
  // Only the last of the three rounds reports success. If the wait returned before the end record
  // arrived, that round would still read the failure of the one before.
  for (int round = 0; round < 3; ++round) {
    for (int index = 0; index < 200; ++index)
      channel->GetQueue().Send(
        TCoreActionStatusMessage("A", 1, "TAction", "L", "L", 1, TStatusTag::Information, "line", false, false));
    // Posted behind the 200 status records, so its outcome also shows that the feed has got to the
    // end of the queue.
    channel->GetQueue().Send(TCoreBuildEndMessage("", 0, round == 2, false));
    // The 60 seconds are a limit, not a pause; running out of them ends the test here.
    ASSERT_TRUE(Feed.WaitForDelivery(*channel, std::chrono::seconds(60)));
    EXPECT_EQ(Feed.RunEnd().Succeeded, round == 2);
  }
  // The dispatcher was given the plain address of the feed, so it is detached before the output is
  // examined.
  channel->UnSubscribe(dispatcher);
  dispatcher->SetTarget(nullptr);
  std::string text = Output.Text();
  std::size_t lines = 0;
  for (std::size_t at = text.find("line\n"); at != std::string::npos; at = text.find("line\n", at + 1))
    ++lines;
  // 3 rounds of 200 records: a smaller number means lost lines, a larger one repeated lines.
  EXPECT_EQ(lines, 600u);
}
