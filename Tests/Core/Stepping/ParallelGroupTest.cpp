/*
 * Builds small projects in memory, runs them and checks how a parallel action group schedules its
 * children, through the ORDER variable, the log records on the channel, action statuses and the
 * run result. Helper actions carry a shared object (an overlap count, a list of stamps or a gate)
 * that the test assigns after adding the action and before the run, because branches on different
 * threads meet there. The group tests follow one path: set-up puts an empty group in the start
 * list, the test fills it, runs the project and reads what was recorded. The last fixture leaves
 * the group out and drives a single runner thread over a hand-built list.
 */
#include "ProjectRunSupport.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.GroupAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IfThenAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ParallelActionGroupAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Comment.h"
#include "Core/Actions/Kavlo.Core.Actions.DelayAction.h"
#include "Core/Actions/Kavlo.Core.Actions.SaveProjectAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Project/Kavlo.Core.Project.Serialization.DSL.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyRunner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.Runner.Thread.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Support/MemoryStream.h"
#include "Support/VariableNamespaces.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

using namespace ProjectRunTest;

namespace {

using Lines_t = std::vector<std::string>;

// Counts the branches that execute at the same time. Each branch waits
// until the expected number has been reached once (or every branch has
// come), so that branches overlap whenever the group lets them. A branch
// that waits a generous while in vain (a hang guard, not a timing) goes on
// and marks the count as given up, so that a fault fails the test instead
// of hanging it.
class TOverlap
{
public:
  // Expected is the peak that releases the waiting branches, total the number of calls to Enter
  // that will come. A total that is too high would leave branches waiting for the hang guard when
  // the peak is not reached.
  TOverlap(int expected, int total) : FExpected(expected), FTotal(total) {}

  void Enter()
  {
    // The lock covers the counts, and the wait below gives it up while it blocks, so that other
    // branches can come in.
    std::unique_lock lock(FLock);
    ++FEntered;
    // The peak is taken before the wait. A branch beyond the expected number that comes in while
    // the others still wait therefore lifts the peak above FExpected, and the test's comparison
    // shows it.
    FPeak = std::max(FPeak, ++FRunning);
    // Once set, the flag stays set. With 2 expected of 5, the first branch waits, the second
    // brings FRunning to 2 and frees both, and the other three pass without waiting, even the last
    // one, which may have no partner left.
    if (FRunning >= FExpected)
      FReached = true;
    // Needed on each entry, not just when the peak is reached, since the last entry also ends the
    // wait by making FEntered equal FTotal.
    FChanged.notify_all();
    if (!FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FReached || FEntered == FTotal; }))
      FGaveUp = true;
    // The lock is held again after the wait, so the count drops safely under it. FRunning covers
    // the time spent in Enter, not the whole run of the action.
    --FRunning;
  }
  int Peak()
  {
    std::lock_guard lock(FLock);
    return FPeak;
  }
  bool GaveUp()
  {
    std::lock_guard lock(FLock);
    return FGaveUp;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  const int FExpected;
  const int FTotal;
  // Grows with each entry and is not lowered, unlike FRunning, so it can tell that no further
  // branch will come.
  int FEntered = 0;
  int FRunning = 0;
  int FPeak = 0;
  bool FReached = false;
  bool FGaveUp = false;
};

// A branch that takes part in the overlap count.
class TOverlapAction : public TZBAction
{
public:
  // The function-local static makes the registration happen once, on the first call; later calls
  // return the same meta.
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TOverlapAction>("TOverlapAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }
  bool Execute() override
  {
    Overlap->Enter();
    return true;
  }

  // One object is shared by the branches of a case. It must be set before the run, since Execute
  // uses it without a check.
  std::shared_ptr<TOverlap> Overlap;
};

// Initializing this reference calls ClassMeta during static initialization, so the class is
// registered without a test having to ask for it. Nothing reads the reference, hence the
// attribute.
[[maybe_unused]] const TClassMeta& OverlapActionDeclared = TOverlapAction::ClassMeta();

// What branches record as they execute: their description, thread and
// time, in the order they came.
class TStamps
{
public:
  struct TStamp
  {
    std::string Name;
    std::thread::id Thread;
    // A steady clock, so that the differences the delay test takes are not upset by a change of
    // the system time.
    std::chrono::steady_clock::time_point At;
  };

  void Add(const std::string& name)
  {
    std::lock_guard lock(FLock);
    // The time is taken under the lock, so times never fall from one entry to the next and the
    // order of the list is the order in time.
    FStamps.push_back({name, std::this_thread::get_id(), std::chrono::steady_clock::now()});
  }
  // Returns a copy, so that callers can walk it without the lock while branches may still add
  // stamps.
  std::vector<TStamp> All()
  {
    std::lock_guard lock(FLock);
    return FStamps;
  }
  Lines_t Names()
  {
    Lines_t names;
    for (const TStamp& stamp : All())
      names.push_back(stamp.Name);
    return names;
  }

private:
  std::mutex FLock;
  std::vector<TStamp> FStamps;
};

// A branch that stamps its description.
class TStampAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<TStampAction>("TStampAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }
  bool Execute() override
  {
    // The description is the name given when the action was added, which is what the tests
    // compare.
    Stamps->Add(GetDescription());
    return true;
  }

  std::shared_ptr<TStamps> Stamps;
};

[[maybe_unused]] const TClassMeta& StampActionDeclared = TStampAction::ClassMeta();

// A gate one branch waits at until another branch opens it, or until the
// waiting branch is stopped.
class TGate
{
public:
  // The flag stays set, so a branch that comes to the gate after it was opened passes at once.
  void Open()
  {
    std::lock_guard lock(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  void Stop()
  {
    std::lock_guard lock(FLock);
    FStopped = true;
    FChanged.notify_all();
  }
  // True once opened; false when stopped first, or after a generous while
  // (a hang guard, not a timing).
  bool Wait()
  {
    std::unique_lock lock(FLock);
    FChanged.wait_for(lock, std::chrono::seconds(20), [&] { return FOpen || FStopped; });
    // Returns the flag and not the result of the wait, because the wait also succeeds when the
    // gate was stopped.
    return FOpen;
  }

private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = false;
  bool FStopped = false;
};

// Waits at its gate, or with Opens set opens it.
class TBranchGateAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TBranchGateAction>("TBranchGateAction", &TZBAction::ClassMeta()).Register();
    return meta;
  }
  bool Execute() override
  {
    // The outcome of the wait becomes the result of the action, so a stop or a timeout makes
    // Execute return false.
    if (!Opens)
      return Gate->Wait();
    Gate->Open();
    return true;
  }
  // While Execute is blocked in Wait, this call comes from another thread. Without stopping the
  // gate, the branch would sit there until the hang guard ran out.
  void StopSignalled() override
  {
    TZBAction::StopSignalled();
    Gate->Stop();
  }

  // Shared by the waiting and the opening action. Its flags are not reset, so a repeated run needs
  // a new gate.
  std::shared_ptr<TGate> Gate;
  bool Opens = false;
};

[[maybe_unused]] const TClassMeta& BranchGateActionDeclared = TBranchGateAction::ClassMeta();

// Holds a start list with an empty parallel group as its first action. Tests add branches to Group
// and add to Main, or its root action, what should come after the group.
class ParallelGroupTest : public ProjectHostFixture<>
{
protected:
  void SetUp() override
  {
    ProjectHostFixture::SetUp();
    Main = Lists()->GetStartActionList();
    Group = Add<TZBParallelGroupAction>(Main, "group");
  }

  // A branch that appends its text to ORDER.
  std::shared_ptr<TAppendToVariableAction> Branch(const IZBActionPtr& parent, const std::string& text)
  {
    // The description keeps the text as written, so a branch for "a-%WORD%" is found in the log as
    // "append a-%WORD%" even though ORDER receives the expanded word.
    auto action = Add<TAppendToVariableAction>(parent, "append " + text);
    action->VariableName = "ORDER";
    // The trailing space separates the words for OrderWords; tests that compare ORDER directly
    // have to include it, as in "a b c ".
    action->NewValue = text + " ";
    return action;
  }
  // The message ends up in the group's errors, the description "raise " plus the message in its
  // error action description.
  std::shared_ptr<TZBRaiseExceptionAction> Failing(const IZBActionPtr& parent, const std::string& message)
  {
    auto action = Add<TZBRaiseExceptionAction>(parent, "raise " + message);
    action->ExceptionMessage = message;
    return action;
  }
  std::shared_ptr<TZBDelayAction> LongDelay(const std::string& description)
  {
    auto action = Add<TZBDelayAction>(Group, description);
    // The stop test counts on this delay not running out by itself, so that its branches end
    // through the command.
    action->Delay = 3600000;
    return action;
  }
  // The words of ORDER, sorted: branches append in any order.
  Lines_t OrderWords()
  {
    // Splits at white space and keeps duplicates, so a branch that ran twice shows up as an extra
    // word: "c a c " gives a, c, c.
    std::istringstream words(Order());
    Lines_t sorted{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    std::sort(sorted.begin(), sorted.end());
    return sorted;
  }
  // The result points at the channel's own records, so it is to be read before the channel is
  // cleared for another run. More than one entry means that the action started more than once.
  std::vector<const TCoreActionStartMessage*> StartsOf(const std::string& description)
  {
    std::vector<const TCoreActionStartMessage*> starts;
    for (const TCoreActionStartMessage* record : Channel->Of<TCoreActionStartMessage>())
      if (record->ActionDescription == description)
        starts.push_back(record);
    return starts;
  }
  // The group's own log lines.
  Lines_t GroupLines()
  {
    // Matching by object ID leaves out the status lines that the children write.
    Lines_t lines;
    for (const TCoreActionStatusMessage* record : Channel->Of<TCoreActionStatusMessage>())
      if (record->ActionID == Group->GetObjectID())
        lines.push_back(record->MessageText);
    return lines;
  }

  ITargetPtr Main;
  std::shared_ptr<TZBParallelGroupAction> Group;
};

} // namespace

TEST(ParallelGroup, PropertiesAndDescription)
{
  InitCore();
  const auto owned = std::make_shared<TZBParallelGroupAction>();
  TZBParallelGroupAction& group = *owned;
  EXPECT_EQ(group.GetVariableNameSpace()->GetName(), "Async Group");
  EXPECT_TRUE(group.GetCanTerminate());
  EXPECT_EQ(group.GetActionType(), TZBActionType::atAsyncAction);
  // An unwritten maximum reads as 0, a value that no write can produce: the setter raises anything
  // below 2 to 2, so -3, 0 and 1 read as 2, while 7 stays 7.
  EXPECT_EQ(group.GetMaxThreads(), 0); // until it is written
  for (const std::int32_t written : {-3, 0, 1, 2, 7}) {
    group.SetMaxThreads(written);
    EXPECT_EQ(group.GetMaxThreads(), std::max(written, 2)) << written;
  }
  // Seconds and milliseconds are two views of one value. Writing 3 seconds reads as 3000 ms, and
  // writing 3500 ms reads as 3 whole seconds, with the rest cut off.
  group.SetThreadStartDelay(3);
  EXPECT_EQ(group.GetThreadStartDelayMs(), 3000u);
  group.SetThreadStartDelayMs(3500);
  EXPECT_EQ(group.GetThreadStartDelay(), 3);

  // The cases fix which parts are shown: a limit only when limiting is on, whatever the maximum
  // says; a delay only when it is not 0; and nothing but the disabled note once async is off. With
  // no part to show, the text keeps its trailing space.
  const struct
  {
    bool Disable;
    bool Limit;
    std::int32_t Max;
    std::uint32_t DelayMs;
    const char* Description;
  } cases[] = {
    {false, true, 4, 500, "ASync Action Group [Thread Limit: 4, Delay Start: 500ms]"},
    {false, true, 3, 0, "ASync Action Group [Thread Limit: 3]"},
    {false, false, 4, 250, "ASync Action Group [Delay Start: 250ms]"},
    {false, false, 4, 0, "ASync Action Group "},
    {true, true, 4, 500, "ASync Action Group [Async Disabled]"},
  };
  for (const auto& c : cases) {
    group.SetDisableAsync(c.Disable);
    group.SetLimitThreads(c.Limit);
    group.SetMaxThreads(c.Max);
    group.SetThreadStartDelayMs(c.DelayMs);
    EXPECT_EQ(group.GetFormattedDescription(), c.Description);
  }
}

TEST_F(ParallelGroupTest, RegisteredAsFlowControlAndSavedWithoutTheSecondsProperty)
{
  RegisterParallelGroupAction();
  EXPECT_EQ(ActionServiceInternal()->GetActionNameByTypeID("TZBParallelGroupAction"), "ASync Action Group");
  bool inFlowControl = false;
  for (const IBuildActionCategoryPtr& category : Supports<ICoreActionServiceEx>(ActionService())->GetCategories())
    if (category->GetName() == "Flow Control")
      for (const IBuildActionInfoPtr& info : category->GetActions())
        inFlowControl = inFlowControl || info->GetActionClassName() == "TZBParallelGroupAction";
  EXPECT_TRUE(inFlowControl);

  Group->SetDisableAsync(true);
  Group->SetLimitThreads(true);
  Group->SetMaxThreads(5);
  // Not a whole number of seconds on purpose: carried through the seconds property, 1500 would
  // come back as 1000 and fail the check after loading.
  Group->SetThreadStartDelayMs(1500);
  const std::string bytes = std::make_shared<TDSLWriter>()->WriteToBytes(Project(), Platform::TEncoding::UTF8());
  const auto count = [&](const std::string& word) {
    int found = 0;
    // The search goes on one character after the last match, until find reports npos.
    for (std::size_t at = bytes.find(word); at != std::string::npos; at = bytes.find(word, at + 1))
      ++found;
    return found;
  };
  // The shorter name is the start of the longer one, so the single "threadstartdelayms" already
  // accounts for one match of "threadstartdelay". A seconds property written beside it would raise
  // the second count to 2.
  EXPECT_EQ(count("threadstartdelayms"), 1) << bytes;
  EXPECT_EQ(count("threadstartdelay"), 1) << bytes;

  const IZBProjectPtr loaded = TDSLReaderFactory::CreateReader()->LoadFromStream(*Testing::MemoryStreamOf(bytes));
  // The group is the first child of the start list's root, because set-up adds it before anything
  // else.
  const auto reloaded = std::dynamic_pointer_cast<TZBParallelGroupAction>(
    loaded->GetActionLists()->GetStartActionList()->GetRootAction()->GetChildAction(0));
  // An assertion rather than an expectation, since the lines below dereference the pointer.
  ASSERT_TRUE(reloaded) << bytes;
  EXPECT_TRUE(reloaded->GetDisableAsync());
  EXPECT_TRUE(reloaded->GetLimitThreads());
  EXPECT_EQ(reloaded->GetMaxThreads(), 5);
  EXPECT_EQ(reloaded->GetThreadStartDelayMs(), 1500u);
}

TEST_F(ParallelGroupTest, BranchesRunInTheGroupsScopeAndGoBackToTheGroup)
{
  // WORD is defined in the group's own namespace, so "a-local" and "b-local" appear only if a
  // branch, and a group within a branch, look names up through the group.
  Testing::Add(Group->GetVariableNameSpace(), "WORD", TVariableType::btString, "local");
  const auto first = Branch(Group, "a-%WORD%");
  const auto inner = Add<TGroupAction>(Group, "inner group");
  Branch(inner, "b-%WORD%");
  Branch(Group, "c");
  Branch(Group, "disabled")->SetEnabled(false);
  Add<TCommentAction>(Group, "comment");
  Branch(Main->GetRootAction(), "after");

  // The second run shows that the first one left the group usable, with its children back in
  // place. ORDER must be emptied in between because the branches append to it.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    Channel->Clear();
    Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
    RunToEnd();
    EXPECT_TRUE(Runner.GetRunResult());
    // The sort is by character code, so "a-local" comes before "after": the hyphen is lower than
    // the letter f.
    EXPECT_EQ(OrderWords(), (Lines_t{"a-local", "after", "b-local", "c"}));
    // The last six characters are "after ", which means that the list went on only when the
    // branches had written their words.
    EXPECT_EQ(Order().substr(Order().size() - 6), "after ");
    EXPECT_EQ(GroupLines(), Lines_t{"Running child actions asynchronously"});
    // The log nests each branch under the group.
    const auto starts = StartsOf("append a-%WORD%");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0]->ParentActionID, Group->GetObjectID());
    EXPECT_GT(Group->GetRunCount(), 0);
    // The start record names the run of the group it belongs to, so the number has to follow the
    // group's run count in the second run too.
    EXPECT_EQ(starts[0]->ParentActionInstance, Group->GetRunCount()) << "the group's run count";
    EXPECT_TRUE(starts[0]->IsAsync);
    // Every child is the group's again, and an inner group sees the group's scope.
    for (int index = 0; index < Group->GetChildActionCount(); ++index)
      EXPECT_EQ(Group->GetChildAction(index)->GetParent(), IZBActionPtr(Group));
    EXPECT_EQ(inner->GetVariableNameSpace()->GetParentNamespace(), Group->GetVariableNameSpace());
    EXPECT_EQ(first->GetActionStatus(), TZBActionStatus::bsCompleted);
  }
}

TEST_F(ParallelGroupTest, AtMostTheLimitOfBranchesRunAtOnce)
{
  // The order matters: the two cases with 0 depend on a maximum that was never written, and once a
  // later case writes it, it stays on the shared group. The first case expects one branch at a
  // time when limiting is on without a maximum; the last expects all 3 branches at once under a
  // limit of 4.
  const struct
  {
    bool Limit;
    std::int32_t Max; // 0: never written
    int Children;
    int Peak;
  } cases[] = {
    {true, 0, 3, 1},
    {false, 0, 3, 3},
    {true, 2, 5, 2},
    {true, 4, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "limit " << c.Limit << " max " << c.Max << " children " << c.Children);
    Group->RemoveChildren();
    Channel->Clear();
    Group->SetLimitThreads(c.Limit);
    // Writing the 0 would not leave the maximum unset, since the setter would turn it into 2.
    if (c.Max != 0)
      Group->SetMaxThreads(c.Max);
    // The expected peak is also the number that frees the branches, so a group that runs fewer at
    // once than it should is noticed without relying on timing.
    const auto overlap = std::make_shared<TOverlap>(c.Peak, c.Children);
    for (int index = 0; index < c.Children; ++index)
      Add<TOverlapAction>(Group, "branch " + std::to_string(index))->Overlap = overlap;

    RunToEnd();
    EXPECT_TRUE(Runner.GetRunResult());
    EXPECT_FALSE(overlap->GaveUp()) << "a branch waited in vain for the others";
    EXPECT_EQ(overlap->Peak(), c.Peak);
    for (int index = 0; index < c.Children; ++index)
      EXPECT_EQ(StartsOf("branch " + std::to_string(index)).size(), 1u) << index;
    // The first line of the group is the note that it runs asynchronously, so the limit comes
    // second.
    if (c.Limit) {
      EXPECT_EQ(GroupLines().at(1), "Thread Limit: " + std::to_string(Group->GetMaxThreads()));
    }
  }
}

TEST_F(ParallelGroupTest, FailedBranchesFailTheGroupWithTheirErrorsJoined)
{
  Failing(Group, "first broke");
  Branch(Group, "fine");
  Failing(Group, "second broke");
  Branch(Main->GetRootAction(), "after");

  RunToEnd();
  EXPECT_FALSE(Runner.GetRunResult());
  EXPECT_EQ(Order(), "fine "); // the siblings run to their end; the list stops at the group
  EXPECT_EQ(Group->GetActionStatus(), TZBActionStatus::bsError);
  const std::string errors = Group->GetErrors();
  const std::size_t first = errors.find("first broke");
  const std::size_t gap = errors.find("\r\n\r\n");
  const std::size_t second = errors.find("second broke");
  // npos is the largest value, so a missing first text or gap already fails one of the
  // comparisons. Only a missing second text would pass them and needs its own check.
  EXPECT_TRUE(first < gap && gap < second && second != std::string::npos) << errors;
  // The descriptions are joined with a different separator from the blank line between the error
  // texts.
  EXPECT_EQ(Group->GetErrorActionDescription(), "raise first broke\r\n\n\nraise second broke");
  const auto end = Channel->Of<TCoreBuildEndMessage>();
  ASSERT_EQ(end.size(), 1u);
  EXPECT_FALSE(end[0]->BuildResult);
}

TEST_F(ParallelGroupTest, AStopRunInABranchEndsThatBranchOnlyAndTheRunAfterTheOthers)
{
  // Two run at once: the stopping branch and one that waits until the
  // queued third branch has run, which only the stopping branch's end can
  // start.
  Group->SetLimitThreads(true);
  Group->SetMaxThreads(2);
  const auto stopping = Add<TGroupAction>(Group, "stopping");
  const auto stop = Add<TZBStopBuildAction>(stopping, "stop");
  // Follows the stop in the same branch, so its word in ORDER would show that the branch went on.
  Branch(stopping, "never");
  const auto waiting = Add<TGroupAction>(Group, "waiting");
  const auto waiter = Add<TBranchGateAction>(waiting, "wait for the queued branch");
  Branch(waiting, "one");
  const auto queued = Add<TGroupAction>(Group, "queued");
  Branch(queued, "two");
  const auto opener = Add<TBranchGateAction>(queued, "let the waiting branch go");
  opener->Opens = true;
  Branch(Main->GetRootAction(), "after");

  // The result carried by the stop action decides both the run result and the status of the group,
  // while the run counts as stopped either way.
  for (const bool buildResult : {true, false}) {
    SCOPED_TRACE(buildResult);
    Channel->Clear();
    Project()->GetVariables()->SetVariableValue("ORDER", Platform::Variant(""));
    stop->SetBuildResult(buildResult);
    // A gate left open by the first run would let the waiting branch through at once in the
    // second.
    waiter->Gate = opener->Gate = std::make_shared<TGate>();
    RunToEnd();
    // "one" can be written only after the gate has opened, that is, after "two". Both words
    // together show that the stop neither ended the waiting branch nor kept the queued one from
    // starting.
    EXPECT_EQ(OrderWords(), (Lines_t{"one", "two"}));
    EXPECT_EQ(Runner.GetRunResult(), buildResult);
    EXPECT_EQ(Group->GetActionStatus(), buildResult ? TZBActionStatus::bsCompleted : TZBActionStatus::bsError);
    const auto end = Channel->Of<TCoreBuildEndMessage>();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_TRUE(end[0]->BuildStopped);
    EXPECT_EQ(end[0]->BuildResult, buildResult);
  }
}

TEST_F(ParallelGroupTest, StructureChecksFailTheGroupBeforeAnyBranchRuns)
{
  // Each case has a valid "work" branch beside the rejected actions. ORDER staying empty shows
  // that the group checks its whole structure first and does not start the valid branch.
  const struct
  {
    const char* Name;
    std::function<void()> Build;
    Lines_t Errors;
  } cases[] = {
    {"block actions as direct children, also disabled",
     [this] {
       // Disabled, yet its error is expected all the same: the check looks at the structure, not
       // at what would run.
       Add<TZBTryAction>(Group, "try")->SetEnabled(false);
       Branch(Group, "work");
       Add<TZBEndBlockAction>(Group, "end");
       Add<TZBElseAction>(Group, "else");
       Add<TZBExitActionListAction>(Group, "exit");
     },
     {"Action : Try - cannot be an immediate child of an async group!",
      "Action : End - cannot be an immediate child of an async group!",
      "Action : Else - cannot be an immediate child of an async group!",
      "Action : exit - cannot be an immediate child of an async group!"}},
    {"descendants that cannot run under async groups",
     [this] {
       Branch(Group, "work");
       const auto inner = Add<TGroupAction>(Group, "inner");
       // Only this first save action is named in the log, followed by one summary line; "save too"
       // gets no line of its own.
       Add<TZBSaveProjectAction>(inner, "save");
       Add<TZBSaveProjectAction>(Group, "save too");
     },
     {"Action : save - cannot run under async groups!", "Unsupported actions found under ASync action group."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Group->RemoveChildren();
    Channel->Clear();
    c.Build();
    RunToEnd();
    EXPECT_FALSE(Runner.GetRunResult());
    EXPECT_EQ(Order(), "");
    EXPECT_EQ(GroupLines(), c.Errors);
  }
}

TEST_F(ParallelGroupTest, ATryBlockInsideABranchIsAccepted)
{
  // The block actions sit one level down, so they are not immediate children of the parallel group
  // and pass its check.
  const auto inner = Add<TGroupAction>(Group, "inner");
  const auto tryAction = Add<TZBTryAction>(inner, "try");
  // The exception is caught within the branch, so it must not reach the group: the run still
  // succeeds and the sibling does its work.
  Failing(tryAction, "caught");
  Branch(Add<TZBExceptAction>(inner, "catch"), "handled");
  Add<TZBEndBlockAction>(inner, "end");
  Branch(Group, "other");

  RunToEnd();
  EXPECT_TRUE(Runner.GetRunResult());
  EXPECT_EQ(OrderWords(), (Lines_t{"handled", "other"}));
}

TEST_F(ParallelGroupTest, DisableAsyncRunsTheChildrenInOrderOnTheRunThread)
{
  Group->SetDisableAsync(true);
  // Set to show that disabling async wins: no thread limit line may appear in the log.
  Group->SetLimitThreads(true);
  for (const char* text : {"a", "b", "c"})
    Branch(Group, text);
  RunToEnd();
  EXPECT_TRUE(Runner.GetRunResult());
  EXPECT_EQ(Order(), "a b c ");
  EXPECT_EQ(GroupLines(), Lines_t{"Async disabled - running child actions sequentially"});
  EXPECT_FALSE(StartsOf("append a")[0]->IsAsync);
}

TEST_F(ParallelGroupTest, TheStartDelayFollowsEachStartOfTheFirstBatchButNoQueuedStart)
{
  // Two run at once; the two queued ones start as soon as the first
  // branch ends, while the group still pauses after the first start, so
  // they start before the second branch of the first batch.
  constexpr long delayMs = 1000;
  Group->SetThreadStartDelayMs(static_cast<std::uint32_t>(delayMs));
  Group->SetLimitThreads(true);
  Group->SetMaxThreads(2);
  const auto stamps = std::make_shared<TStamps>();
  for (const char* name : {"first", "second", "queued one", "queued two"})
    Add<TStampAction>(Group, name)->Stamps = stamps;
  Add<TStampAction>(Main, "after")->Stamps = stamps;

  // Taken before the run, so the start-up time can only add to the measured times and the lower
  // bounds still hold.
  const auto started = std::chrono::steady_clock::now();
  RunToEnd();
  EXPECT_TRUE(Runner.GetRunResult());
  EXPECT_EQ(GroupLines(), (Lines_t{"Running child actions asynchronously", "Thread Limit: 2", "Delay Start: 1000ms"}));
  EXPECT_EQ(stamps->Names(), (Lines_t{"first", "queued one", "queued two", "second", "after"}));
  // Lower bounds only: one pause before the second start, and one after it
  // before the group ends.
  const auto elapsedUntil = [&](const std::string& name) {
    for (const TStamps::TStamp& stamp : stamps->All())
      if (stamp.Name == name)
        return std::chrono::duration_cast<std::chrono::milliseconds>(stamp.At - started).count();
    // A name without a stamp gives -1, which fails the lower bounds below.
    return -1L;
  };
  // With a pause of 1000 ms, "first" starts near 0 and both queued branches run during the pause.
  // "second" starts at 1000 or later, and the pause after it holds the group until at least 2000,
  // when "after" can run.
  EXPECT_GE(elapsedUntil("second"), delayMs);
  EXPECT_GE(elapsedUntil("after"), 2 * delayMs) << "the pause follows the last start of the batch too";
}

TEST_F(ParallelGroupTest, StopAndTerminateEndEveryBranchAndStartNoQueuedOne)
{
  const struct
  {
    const char* Name;
    void (TProjectRunner::*Command)();
  } cases[] = {
    {"stop", &TProjectRunner::Stop},
    {"terminate", &TProjectRunner::TerminateAction},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Group->RemoveChildren();
    Channel->Clear();
    Group->SetLimitThreads(true);
    Group->SetMaxThreads(2);
    LongDelay("first");
    LongDelay("second");
    LongDelay("queued");
    // Added to the root and not to the group, so RemoveChildren does not take it away; none of
    // those added may run.
    Branch(Main->GetRootAction(), "after");

    Runner.Run();
    // The command must come while both branches are inside their delays. Sent earlier, it could
    // find one of them not yet started and the expected two endings would not be certain.
    PumpUntil([&] {
      // Both delays are waiting: each posts its first progress just before.
      return StartsOf("first").size() == 1 && StartsOf("second").size() == 1 &&
        Channel->Of<TCoreActionProgressMessage>().size() >= 2 && Runner.GetState().CanTerminateAction();
    });
    (Runner.*c.Command)();
    PumpUntil([&] { return Completed > 0; });
    // Reset for the next case, whose wait would otherwise end at once on the old count.
    Completed = 0;

    EXPECT_FALSE(Runner.GetRunResult());
    EXPECT_EQ(Order(), "");
    EXPECT_TRUE(StartsOf("queued").empty());
    int ended = 0;
    for (const TCoreActionStatusMessage* record : Channel->Of<TCoreActionStatusMessage>())
      ended += record->MessageText == "Action Terminated by user" ? 1 : 0;
    // One line for each of the two running delays; a lower bound leaves room for further records
    // with the same text.
    EXPECT_GE(ended, 2);
    EXPECT_EQ(Group->GetActionStatus(), TZBActionStatus::bsError);
  }
}

// A host that steps through the list, at a breakpoint on a group.
class ParallelGroupSteppingTest : public ProjectHostFixture<TDebuggingRunner>
{};

TEST_F(ParallelGroupSteppingTest, SteppingIntoTheGroupRunsItsChildrenInOrderOnTheListsThread)
{
  const ITargetPtr main = Lists()->GetStartActionList();
  const auto stamps = std::make_shared<TStamps>();
  // Breakpoint records carry object IDs, so this map turns them back into readable names.
  std::map<std::string, std::string> names;
  const auto stamp = [&](const IZBActionPtr& parent, const std::string& name) {
    const auto action = Add<TStampAction>(parent, name);
    action->Stamps = stamps;
    names[action->GetObjectID()] = name;
    return action;
  };
  stamp(main->GetRootAction(), "before");
  const auto group = Add<TZBParallelGroupAction>(main, "group");
  names[group->GetObjectID()] = "group";
  const auto first = stamp(group, "a");
  const auto second = stamp(group, "b");
  stamp(group, "c");
  stamp(main->GetRootAction(), "after");
  BreakAt(group);
  const auto pausedAt = [&](const IZBActionPtr& action) {
    // The ID is copied into the returned function, and only the newest breakpoint record counts,
    // so an earlier pause at the same action does not match once another has followed.
    return [&, id = action->GetObjectID()] {
      const auto records = Channel->Of<TCoreActionBreakPointMessage>();
      return !records.empty() && records.back()->OriginalActionID == id;
    };
  };
  // Bounded by the end of the build, so that a run that does not pause
  // fails instead of hanging.
  const auto pauseAt = [&](const IZBActionPtr& action) {
    // Two waits, because the breakpoint record alone does not show that the runner is waiting yet.
    // The next step command is given once its state says so.
    PumpUntil([&] { return pausedAt(action)() || Completed > 0; });
    PumpUntil([&] { return Runner.GetState().IsWaiting() || Completed > 0; });
  };

  Runner.Run();
  pauseAt(group);
  // Stepping into the group makes it run its children in sequence, so the next pause is at "a"
  // before it has run.
  Runner.StepInto();
  pauseAt(first);
  EXPECT_EQ(stamps->Names(), Lines_t{"before"}) << "the step into ran on";
  // Runs "a" and pauses at "b"; the plain Run that follows takes "b", "c" and "after" without a
  // further pause.
  Runner.StepOver();
  pauseAt(second);
  EXPECT_EQ(stamps->Names(), (Lines_t{"before", "a"}));
  Runner.Run();
  PumpUntil([&] { return Completed > 0; });

  EXPECT_TRUE(Runner.GetRunResult());
  Lines_t groupLines;
  for (const TCoreActionStatusMessage* record : Channel->Of<TCoreActionStatusMessage>())
    if (record->ActionID == group->GetObjectID())
      groupLines.push_back(record->MessageText);
  EXPECT_EQ(groupLines, Lines_t{"Async disabled - running child actions sequentially"});
  const std::vector<TStamps::TStamp> all = stamps->All();
  EXPECT_EQ(Channel->Of<TCoreBuildStartMessage>().size(), 1u);
  EXPECT_EQ(stamps->Names(), (Lines_t{"before", "a", "b", "c", "after"}));
  // Each pause record is followed by the breakpoint of the action it waits at.
  Lines_t pauses;
  const std::vector<IMessagePtr> records = Channel->Messages();
  // Compares each record with its successor. Adding 1 to the index, rather than taking 1 from the
  // size, keeps the loop correct when there are no records.
  for (std::size_t index = 0; index + 1 < records.size(); ++index)
    if (records[index]->MessagePtr()->MsgID == TCoreBuildPauseMessage::ID)
      if (const auto* shown = dynamic_cast<const TCoreActionBreakPointMessage*>(records[index + 1]->MessagePtr()))
        pauses.push_back(names[shown->OriginalActionID]);
  EXPECT_EQ(pauses, (Lines_t{"group", "a", "b"}));
  // The last stamp comes from "after", which runs in the list itself, so its thread is the one the
  // others must share.
  for (const TStamps::TStamp& ran : all)
    EXPECT_EQ(ran.Thread, all.back().Thread) << ran.Name << " ran on another thread than the list";
  for (const TCoreActionStartMessage* record : Channel->Of<TCoreActionStartMessage>())
    EXPECT_FALSE(record->IsAsync) << record->ActionDescription;
}

// One runner thread over a list of a fresh project.
class TargetRunnerThreadTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    InitCore();
    App = std::make_shared<TZBApplication>(false);
    App->NewProject();
    Project = App->GetProject();
  }
  ITargetPtr makeList(const std::function<void(const IZBActionPtr&)>& fill)
  {
    const ITargetPtr list = std::make_shared<TTarget>("{list}", Project->GetVariables());
    fill(list->GetRootAction());
    return list;
  }
  // Does by hand what Add does for the project fixtures: the action gets its project as root
  // object and its description before it is attached to the list.
  void add(const IZBActionPtr& root, const IZBActionPtr& action, const std::string& description)
  {
    std::dynamic_pointer_cast<TZBAction>(action)->SetRootObject(std::dynamic_pointer_cast<ISerializable>(Project));
    action->SetDescription(description);
    action->SetParent(root);
  }
  // onEnd is handed to the thread, so whatever it captures by reference must outlive the thread.
  std::unique_ptr<TTargetRunnerThread> makeThread(const ITargetPtr& list, std::function<void()> onEnd)
  {
    return std::make_unique<TTargetRunnerThread>(Project, list, App, Project->GetVariables(), Chain, Token,
                                                 std::move(onEnd));
  }

  std::shared_ptr<TZBApplication> App;
  IZBProjectPtr Project;
  const ITargetDependencyChainPtr Chain = std::make_shared<TTargetDependencyChain>();
  const IRunCancellationTokenPtr Token = std::make_shared<TRunCancellationToken>();
};

TEST_F(TargetRunnerThreadTest, ReportsTheOutcomeOfItsList)
{
  // The first case does not start the thread and expects success without errors, although its list
  // holds a failing action: the list must not have run. The last one separates the result of the
  // run from the two values that describe the stop.
  const struct
  {
    const char* Name;
    std::function<void(const IZBActionPtr&)> Fill;
    bool Start;
    bool RunResult;
    bool BuildStopped;
    bool BuildStoppedResult;
    const char* Errors;
  } cases[] = {
    {"released by a stop before it started",
     [&](const IZBActionPtr& root) { add(root, std::make_shared<TZBRaiseExceptionAction>(), "raise"); }, false, true,
     false, true, ""},
    {"a failing first action",
     [&](const IZBActionPtr& root) {
       const auto raise = std::make_shared<TZBRaiseExceptionAction>();
       raise->ExceptionMessage = "broken";
       add(root, raise, "raise");
     },
     true, false, false, false, "broken"},
    {"a stop run action",
     [&](const IZBActionPtr& root) {
       const auto stop = std::make_shared<TZBStopBuildAction>();
       stop->SetBuildResult(true);
       add(root, stop, "stop");
     },
     true, true, true, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Declared before the thread because the end callback refers to it, and read only after
    // WaitFor has returned.
    int ended = 0;
    const std::unique_ptr<TTargetRunnerThread> owned = makeThread(makeList(c.Fill), [&] { ++ended; });
    TTargetRunnerThread& thread = *owned;
    if (c.Start)
      thread.Start();
    else
      thread.StopSignalled();
    thread.WaitFor();
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(thread.GetFinished());
    EXPECT_EQ(thread.GetRunResult(), c.RunResult);
    EXPECT_EQ(thread.GetBuildStopped(), c.BuildStopped);
    EXPECT_EQ(thread.GetBuildStoppedResult(), c.BuildStoppedResult);
    EXPECT_NE(thread.GetErrors().find(c.Errors), std::string::npos) << thread.GetErrors();
    // Searching for an empty text succeeds in any string, so the line above proves nothing for the
    // cases without errors. This one requires their error text to be empty.
    EXPECT_EQ(thread.GetErrors().empty(), std::string(c.Errors).empty());
    thread.TerminateAction(); // after the end: nothing
  }
}

// A delay that runs a hook as the runner prepares it: after the runner has
// taken it as its current action, before the action starts.
class TDelayWithPrepareHook : public TZBDelayAction
{
public:
  void ResetLocalVariables() override
  {
    TZBDelayAction::ResetLocalVariables();
    // The hook is optional; calling an empty std::function would throw.
    if (Prepared)
      Prepared();
  }
  std::function<void()> Prepared;
};

TEST_F(TargetRunnerThreadTest, AStopBeforeTheRunnerStartsAnActionStopsTheActionAsItStarts)
{
  const struct
  {
    const char* Name;
    bool FirstAction;
  } cases[] = {{"the first action", true}, {"an action after the first", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set by the end callback, which gives the test a wait with a time limit; WaitFor takes none.
    // The callback must come once, since setting a promise twice throws.
    std::promise<void> ended;
    std::future<void> endedFuture = ended.get_future();
    const auto delay = std::make_shared<TDelayWithPrepareHook>();
    delay->Delay = 3600000;
    const std::unique_ptr<TTargetRunnerThread> thread =
      makeThread(makeList([&](const IZBActionPtr& root) {
                   // The comment action makes the delay the second action, so that the stop also
                   // hits the runner between two actions.
                   if (!c.FirstAction)
                     add(root, std::make_shared<TCommentAction>(), "before");
                   add(root, delay, "delay");
                 }),
                 [&] { ended.set_value(); });
    // The hook needs the thread, and the thread needs the list that holds the delay, so it is set
    // last, but before Start. It sends the stop from within the runner's own preparation, which
    // hits that moment every time without timing.
    delay->Prepared = [&] { thread->StopSignalled(); };
    thread->Start();
    if (endedFuture.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "the stop was lost";
      // Ends the long delay after a failure, so that WaitFor can return and the next case still
      // runs.
      thread->TerminateAction();
    }
    thread->WaitFor();
    EXPECT_FALSE(thread->GetRunResult());
    EXPECT_NE(delay->GetActionStatus(), TZBActionStatus::bsCompleted);
  }
}
