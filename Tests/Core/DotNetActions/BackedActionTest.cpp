// The backed action's flows over C++ stand-ins of its object: execution,
// validation, termination, the design-time events, output lines, the
// mailbox, the property store and the description.
#include "BackedActionTestSupport.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionInfo.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"
#include "Core/DotNetActions/Kavlo.Core.DotNetActions.MailboxOpener.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"
#include "Platform/Kavlo.Platform.Event.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Support/CoreEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace BackedActionTest {
namespace {

using Platform::Variant;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Only the stack trace varies between tests. The reports use the last field, the full text, and
// the source Backed.Code; the short message broken does not appear on its own.
ECLRException ManagedError(const std::string& stackTrace)
{
  return ECLRException(TManagedExceptionInfo{"System.InvalidOperationException", "broken", stackTrace, "Backed.Code",
                                             "System.InvalidOperationException: broken"});
}

// A stand-in of a managed object that implements every interface the action
// calls; each call does what the test sets, by default succeeding.
class TFakeObject : public TWeakReferencedObject,
                    public ICustomAction,
                    public ICustomExecuteAction,
                    public ICustomActionDesignTime,
                    public ICustomActionDesignTimeCleanup,
                    public ICustomActionMailboxHandler
{
public:
  using TStep = std::function<TNativeResult()>;

  // A step replaces the whole answer, including the result flag; without one the object calls
  // itself valid.
  TNativeResult Validate(const ICustomActionValidateContextPtr& context, bool& result) override
  {
    if (ValidateStep)
      return ValidateStep(*context, result);
    result = true;
    return TNativeResult::Ok();
  }
  TNativeResult Execute(const ICustomActionExecuteContextPtr& context, bool& result) override
  {
    // The context is kept beyond the call on purpose, so that a test can look at what is left in
    // it afterwards.
    ExecuteContext = context;
    // Whether the context was filled can only be seen during the call, so the answer is noted
    // here.
    SeenInfo = context->Get_ActionInfo() != nullptr && context->Get_PropertyStore() != nullptr;
    result = ExecuteResult;
    // Signalled before the step runs, so another thread can wait until the object is executing and
    // act while the step still blocks.
    Started.SetEvent();
    return ExecuteStep ? ExecuteStep() : TNativeResult::Ok();
  }
  TNativeResult GetCanTerminate(bool& canTerminate) override
  {
    canTerminate = CanTerminate;
    return TNativeResult::Ok();
  }
  TNativeResult Terminate(const ICustomActionExecuteContextPtr& context) override
  {
    // The flag is written before the event is set, so whoever wakes up on the event finds it in
    // place.
    TerminatedWithContext = context != nullptr;
    Terminated.SetEvent();
    return TNativeResult::Ok();
  }

  TNativeResult GetExecutablePath(const ICustomActionExecuteContextPtr&, std::string&) override { return {}; }
  TNativeResult GetCommandLine(const ICustomActionExecuteContextPtr&, const ICommandLineBuilderPtr&, bool&) override
  {
    return {};
  }
  TNativeResult BeforeExecute(const ICustomActionExecuteContextPtr&, const ICommandLineBuilderPtr&, TProgramSwitches&,
                              bool&) override
  {
    return {};
  }
  TNativeResult OnInterpretResult(const ICustomActionExecuteContextPtr&, std::int32_t, bool&) override { return {}; }
  TNativeResult OnSuccess(const ICustomActionExecuteContextPtr&, std::int32_t, bool&) override { return {}; }
  TNativeResult OnFailure(const ICustomActionExecuteContextPtr&, std::int32_t, bool&) override { return {}; }
  // The prefix tells the two streams apart in the one list, which also keeps the order of arrival.
  TNativeResult OnStdOut(const ICustomActionExecuteContextPtr&, const std::string& text) override
  {
    LiveLines.push_back("out:" + text);
    return {};
  }
  TNativeResult OnStdErr(const ICustomActionExecuteContextPtr&, const std::string& text) override
  {
    LiveLines.push_back("err:" + text);
    return {};
  }
  TNativeResult GetStartDir(const ICustomActionExecuteContextPtr&, std::string&) override { return {}; }

  TNativeResult OnLoaded(const ICustomActionDesignTimeContextPtr&) override
  {
    ++LoadedCalls;
    // Both design-time events run the same step, so one setting exercises the dialog of Loaded and
    // the exception of Updated.
    return DesignTimeStep ? DesignTimeStep() : TNativeResult::Ok();
  }
  TNativeResult OnPropertiesChanged(const ICustomActionDesignTimeContextPtr&) override
  {
    ++ChangedCalls;
    return DesignTimeStep ? DesignTimeStep() : TNativeResult::Ok();
  }
  TNativeResult CleanUp(const ICustomActionDesignTimeContextPtr&) override
  {
    ++CleanUpCalls;
    return {};
  }

  // Every attached mailbox is one post office: a delivered message is
  // posted to each mailbox but the sender's.
  TNativeResult AttachMailbox(const ICustomActionMailboxPtr& mailbox) override
  {
    PostOffice->push_back(mailbox);
    return {};
  }
  TNativeResult DetachMailbox(const ICustomActionMailboxPtr& mailbox) override
  {
    // Removes the mailbox by comparing pointers. The counter goes up with each call, whether or
    // not the mailbox was in the list.
    std::erase(*PostOffice, mailbox);
    ++Detached;
    return {};
  }
  TNativeResult DeliverMessage(const ICustomActionMessagePtr& message,
                               const ICustomActionMailboxContextPtr& context) override
  {
    // Mailboxes are told apart by pointer, and the sender's own is skipped, so a sender gets no
    // echo. Posting must not attach or detach a mailbox, because that would change the list while
    // it is being walked.
    for (const ICustomActionMailboxPtr& mailbox : *PostOffice)
      if (mailbox != context->Get_Mailbox())
        mailbox->Post(message);
    return {};
  }

  std::function<TNativeResult(ICustomActionValidateContext&, bool&)> ValidateStep;
  TStep ExecuteStep;
  TStep DesignTimeStep;
  bool ExecuteResult = true;
  bool CanTerminate = false;
  ICustomActionExecuteContextPtr ExecuteContext;
  bool SeenInfo = false;
  Platform::TEvent Started{true, false};
  Platform::TEvent Terminated{true, false};
  bool TerminatedWithContext = false;
  std::vector<std::string> LiveLines;
  int LoadedCalls = 0;
  int ChangedCalls = 0;
  int CleanUpCalls = 0;
  int Detached = 0;
  // Each object starts with a post office of its own. Two objects can exchange mail only after one
  // has been given the other's pointer, and that has to happen before a mailbox is attached.
  std::shared_ptr<std::vector<ICustomActionMailboxPtr>> PostOffice =
    std::make_shared<std::vector<ICustomActionMailboxPtr>>();
};

// An object that implements none of the action interfaces.
class TBareObject : public TWeakReferencedObject
{};

// The action gets the same object each time it asks, so a second making shows only in the counter
// Made and not in a new pointer.
std::shared_ptr<TTestBackedAction> NewAction(const IInterfacePtr& object)
{
  auto action = std::make_shared<TTestBackedAction>();
  action->MakeObject = [object] { return object; };
  return action;
}

TEST(BackedActionTest, ExecuteAnswersTheObjectAndReportsEachFailure)
{
  using TSetUp = std::function<IInterfacePtr()>;
  // Wraps a change into a maker that builds a new fake for each request and applies the change to
  // it, so the cases share no state.
  const auto fake = [](auto change) {
    return [change] {
      auto object = std::make_shared<TFakeObject>();
      change(*object);
      return IInterfacePtr(object);
    };
  };
  const std::string notStandard = "Error executing Action : Action does not implement the IZBCustomAction interface";
  struct TCase
  {
    const char* Name;
    TSetUp MakeObject;
    bool Result;
    std::vector<std::string> Messages;
  };
  // An object that answers false and one that is not there both fail without a message; a missing
  // interface, a failing result and an exception are reported. The stack trace line appears only
  // when there is a trace, so the same managed exception gives three lines with one and two
  // without.
  const TCase cases[] = {
    {"answers true", fake([](TFakeObject&) {}), true, {}},
    {"answers false", fake([](TFakeObject& o) { o.ExecuteResult = false; }), false, {}},
    {"no object", [] { return nullptr; }, false, {}},
    {"no standard interface", [] { return std::make_shared<TBareObject>(); }, false, {notStandard}},
    {"failing result",
     fake([](TFakeObject& o) { o.ExecuteStep = [] { return TNativeResult::Fail("bad"); }; }),
     false,
     {"Error executing Action : bad"}},
    {"managed exception",
     fake([](TFakeObject& o) { o.ExecuteStep = []() -> TNativeResult { throw ManagedError("at Say()"); }; }),
     false,
     {"Error executing Action : System.InvalidOperationException: broken", "Source     : Backed.Code",
      "StackTrace : at Say()"}},
    {"managed exception without stack",
     fake([](TFakeObject& o) { o.ExecuteStep = []() -> TNativeResult { throw ManagedError(""); }; }),
     false,
     {"Error executing Action : System.InvalidOperationException: broken", "Source     : Backed.Code"}},
    {"assembly load failure",
     []() -> IInterfacePtr { throw EBackingAssemblyLoadException("no runtime"); },
     false,
     {"Error executing Action : no runtime"}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // Each case has its own action, so the messages of one cannot slip into the next.
    auto action = std::make_shared<TTestBackedAction>();
    action->MakeObject = test.MakeObject;
    EXPECT_EQ(action->Execute(), test.Result);
    EXPECT_EQ(action->SentMessages(), test.Messages);
  }
}

TEST(BackedActionTest, TheObjectGetsAFilledContextThatIsEmptiedAfterTheCall)
{
  const auto object = std::make_shared<TFakeObject>();
  const auto action = NewAction(object);

  ASSERT_TRUE(action->Execute());
  EXPECT_TRUE(object->SeenInfo);
  // The object still holds the context, but its getters answer null once the call is over, so an
  // object cannot reach the action through a context it kept.
  ASSERT_TRUE(object->ExecuteContext);
  EXPECT_EQ(object->ExecuteContext->Get_ActionInfo(), nullptr);
  EXPECT_EQ(object->ExecuteContext->Get_PropertyStore(), nullptr);
}

TEST(BackedActionTest, TheObjectIsKeptAcrossRunsAndMadeAgainAfterAnUnload)
{
  const auto action = NewAction(std::make_shared<TFakeObject>());
  action->Execute();
  // The second run finds the object of the first, so Made stays at 1.
  action->Execute();
  EXPECT_EQ(action->Made, 1);

  // This is the call that the assembly cache makes before it unloads the domain. The action lets
  // go of its object here, and the next run has to make another, which takes Made to 2.
  action->NotifyUnloadPending();
  action->Execute();
  EXPECT_EQ(action->Made, 2);
}

TEST(BackedActionTest, ValidationFilesTheObjectsErrorsAndItsOwn)
{
  struct TCase
  {
    const char* Name;
    std::function<IInterfacePtr()> MakeObject;
    bool Valid;
    std::vector<std::string> Errors;
  };
  // An error is recorded as a property and a message with a bar between them. Failures of the
  // action itself fill the first part with a text, such as the one that introduces the type name,
  // while errors from the object name their property.
  const TCase cases[] = {
    {"valid", [] { return std::make_shared<TFakeObject>(); }, true, {}},
    {"no object", [] { return nullptr; }, false, {"Unable to create an instance of |Tests.Backed.Say"}},
    {"no standard interface",
     [] { return std::make_shared<TBareObject>(); },
     false,
     {"Error Validating action :|Action does not implement the IZBCustomAction interface"}},
    {"the object's own errors",
     [] {
       auto object = std::make_shared<TFakeObject>();
       object->ValidateStep = [](ICustomActionValidateContext& context, bool& result) {
         context.AddError("Server", "must not be blank");
         result = false;
         return TNativeResult::Ok();
       };
       return object;
     },
     false,
     {"Server|must not be blank"}},
    {"a failure on two lines",
     [] {
       auto object = std::make_shared<TFakeObject>();
       object->ValidateStep = [](ICustomActionValidateContext&, bool&) {
         // The line break in the failure text is expected as one blank, so first and second end up
         // in a single entry.
         return TNativeResult::Fail("first\r\nsecond");
       };
       return object;
     },
     false,
     {"Error Validating action :|first second"}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    auto action = std::make_shared<TTestBackedAction>();
    action->MakeObject = test.MakeObject;
    const auto errors = std::make_shared<TRecordingValidationError>();
    EXPECT_EQ(action->Validate(errors), test.Valid);
    // The action's own answer and the filed errors are checked separately, since a failure needs
    // both.
    EXPECT_EQ(errors->Errors, test.Errors);
    // Outside a validation errors go nowhere.
    action->AddValidationErrorMessage("late", "dropped");
    // The list is unchanged, so the action no longer writes to the receiver that it was given for
    // the validation.
    EXPECT_EQ(errors->Errors, test.Errors);
  }
}

TEST(BackedActionTest, ATerminateRequestReachesTheRunningObjectOrElseTheTerminateEvent)
{
  const auto object = std::make_shared<TFakeObject>();
  object->CanTerminate = true;
  // The step ends only when Terminate has been called, so the run cannot finish before the request
  // arrives. The object is captured by reference because a copy of the shared pointer, stored in
  // the object itself, would keep it alive forever.
  object->ExecuteStep = [&] {
    object->Terminated.WaitFor();
    return TNativeResult::Ok();
  };
  const auto action = NewAction(object);

  std::thread run([&] { action->Execute(); });
  // Without this wait the request could come before the run begins and go to the event, leaving
  // the step to wait for good.
  object->Started.WaitFor();
  action->TerminateAction();
  run.join();
  EXPECT_TRUE(object->TerminatedWithContext);

  // Between runs nothing runs on the object: the event takes the request.
  action->SetCanTerminate(true);
  action->TerminateAction();
  // A wait of 0 only looks at the event and does not block when it is unset.
  EXPECT_EQ(action->TerminateEvent().WaitFor(0), Platform::TWaitResult::wrSignaled);
}

TEST(BackedActionTest, DesignTimeEventsReachTheObjectAndReportTheirFailures)
{
  std::vector<std::string> dialogs;
  // Dialogs are recorded instead of shown. The function refers to the local vector and is
  // therefore removed at the end of the test.
  MessageBoxMethod().Set([&](const std::string& text, const std::string&, std::int32_t) {
    dialogs.push_back(text);
    return 1;
  });
  struct TCase
  {
    const char* Name;
    std::function<IInterfacePtr()> MakeObject;
    std::string LoadedDialog;
    std::string UpdatedError;
  };
  // The maker builds a fake whose design-time step is the given one; with a null step both events
  // succeed.
  const auto failing = [](std::function<TNativeResult()> step) {
    return [step] {
      auto object = std::make_shared<TFakeObject>();
      object->DesignTimeStep = step;
      return IInterfacePtr(object);
    };
  };
  // An object without the design-time interface is passed over in silence, unlike in Execute. The
  // text of a managed exception keeps the line break after its source even when no trace follows.
  // A load failure shows a dialog from Loaded but raises nothing from Updated.
  const TCase cases[] = {
    {"succeeding", failing(nullptr), "", ""},
    {"without the interface", [] { return std::make_shared<TBareObject>(); }, "", ""},
    {"managed exception", failing([]() -> TNativeResult { throw ManagedError("at Loaded()"); }),
     "Error occured in OnLoaded action event:\r\nError calling OnLoaded of action : "
     "System.InvalidOperationException: broken\r\nSource : Backed.Code\r\nStackTrace : at Loaded()",
     "Error calling OnPropertiesChanged : Error calling OnPropertiesChanged of action : "
     "System.InvalidOperationException: broken\r\nSource : Backed.Code\r\nStackTrace : at Loaded()"},
    {"managed exception without stack", failing([]() -> TNativeResult { throw ManagedError(""); }),
     "Error occured in OnLoaded action event:\r\nError calling OnLoaded of action : "
     "System.InvalidOperationException: broken\r\nSource : Backed.Code\r\n",
     "Error calling OnPropertiesChanged : Error calling OnPropertiesChanged of action : "
     "System.InvalidOperationException: broken\r\nSource : Backed.Code\r\n"},
    {"failing result", failing([] { return TNativeResult::Fail("bad"); }),
     "Error occured in OnLoaded action event:\r\nError calling OnLoaded of action : bad",
     "Error calling OnPropertiesChanged : Error calling OnPropertiesChanged of action : bad"},
    {"assembly load failure", []() -> IInterfacePtr { throw EBackingAssemblyLoadException("no runtime"); },
     "Error occured in OnLoaded action event:\r\nno runtime", ""},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // The recorder is shared by the cases, so it is emptied before each of them.
    dialogs.clear();
    auto action = std::make_shared<TTestBackedAction>();
    action->MakeObject = test.MakeObject;
    action->Loaded();
    // An empty expectation stands for no dialog at all, not for a dialog without text.
    EXPECT_EQ(dialogs, test.LoadedDialog.empty() ? std::vector<std::string>{} : std::vector{test.LoadedDialog});
    std::string updatedError;
    // Updated reports by raising, so the text is caught and compared; when nothing is raised it
    // stays empty.
    try {
      action->Updated();
    } catch (const std::exception& error) {
      updatedError = error.what();
    }
    EXPECT_EQ(updatedError, test.UpdatedError);
  }
  // The recorder would otherwise refer to a vector that no longer exists.
  MessageBoxMethod().Set(nullptr);
}

TEST(BackedActionTest, CleanUpReachesAnObjectThatWasMadeOnly)
{
  const auto object = std::make_shared<TFakeObject>();
  const auto action = NewAction(object);
  const auto context = CoCustomActionDesignTimeContext::Create();

  // Cleaning up must not create an object just to clean it, so nothing is called before the first
  // run has made one.
  action->DoCustomCleanUp(context);
  EXPECT_EQ(object->CleanUpCalls, 0);
  action->Execute();
  action->DoCustomCleanUp(context);
  EXPECT_EQ(object->CleanUpCalls, 1);
}

TEST(BackedActionTest, OutputLinesAreCollectedFromTwoReadersOrGoLiveToTheRunningObject)
{
  const auto object = std::make_shared<TFakeObject>();
  const auto action = NewAction(object);
  constexpr int LinesEach = 500;
  // Two threads write at the same time, as the readers of the two output streams would. Each adds
  // 500 lines, so a total below 1000 means that an unguarded append lost some.
  std::thread out([&] {
    for (int line = 0; line < LinesEach; ++line)
      action->OnStdOutData(nullptr, "out");
  });
  std::thread err([&] {
    for (int line = 0; line < LinesEach; ++line)
      action->OnStdErrData(nullptr, "err");
  });
  out.join();
  err.join();
  EXPECT_EQ(action->CollectedOutput().Count(), 2 * LinesEach);

  // Live lines need three things together: the object to send them to, the capture flag, and a
  // context, which exists only while Execute is running.
  action->SetExecAction(object);
  action->FLiveCapture = true;
  // The lines are sent from inside the step because that is when the action has its context.
  object->ExecuteStep = [&] {
    action->OnStdOutData(nullptr, "one");
    action->OnStdErrData(nullptr, "two");
    return TNativeResult::Ok();
  };
  ASSERT_TRUE(action->Execute());
  EXPECT_THAT(object->LiveLines, ElementsAre("out:one", "err:two"));
  // Once the call is over there is no context to go live with.
  action->OnStdOutData(nullptr, "late");
  // The 1000 lines from the threads plus this late one make 1001, so the two live lines were
  // passed on and not collected as well.
  EXPECT_EQ(action->CollectedOutput().Count(), 2 * LinesEach + 1);
}

TEST(BackedActionTest, MailSentByOneActionReachesTheOtherActionsHandler)
{
  const auto sender = std::make_shared<TFakeObject>();
  const auto receiver = std::make_shared<TFakeObject>();
  // Shares one post office before either action attaches its mailbox; otherwise the two objects
  // would not see each other's mail.
  receiver->PostOffice = sender->PostOffice;
  const auto from = NewAction(sender);
  auto to = NewAction(receiver);
  std::vector<std::string> received;
  // The variable is captured by reference, so the handler stored in the action does not hold the
  // action itself and the reset below can destroy it.
  to->SetOnReceivedActionMail([&](const ICustomActionMessagePtr& message, TZBAction& action) {
    received.push_back(message->Get_Name() + ":" + message->Get_Params());
    EXPECT_EQ(&action, to.get());
  });
  // This handler must stay silent: an entry called echo would mean that the sender received its
  // own message.
  from->SetOnReceivedActionMail([&](const ICustomActionMessagePtr&, TZBAction&) { received.push_back("echo"); });

  auto message = std::make_shared<TZBCustomActionMessageImpl>("Build");
  message->Set_Params("done");
  from->SendToAll(message);

  EXPECT_THAT(received, ElementsAre("Build:done"));
  EXPECT_THAT(from->SentMessages(), IsEmpty());
  EXPECT_TRUE(to->GetOnReceivedActionMail());

  // Going, an action takes its mailbox back from its object.
  to.reset();
  EXPECT_EQ(receiver->Detached, 1);
  EXPECT_EQ(sender->PostOffice->size(), 1u);
}

TEST(BackedActionTest, AnObjectWithoutTheMailboxInterfaceIsReported)
{
  const auto action = NewAction(std::make_shared<TBareObject>());
  action->SetOnReceivedActionMail([](const ICustomActionMessagePtr&, TZBAction&) {});
  action->SendToAll(std::make_shared<TZBCustomActionMessageImpl>("x"));
  const std::string expected =
    "Error executing activity for action : Action does not implement the ICustomActionMailbox interface";
  // Setting the handler and sending each need the mailbox interface and each report its absence,
  // so the same message stands there twice.
  EXPECT_THAT(action->SentMessages(), ElementsAre(expected, expected));
}

TEST(BackedActionTest, TheOpenerIsCalledLateByItsNameInAnyCaseWithAMessageOnly)
{
  const auto opener = std::make_shared<TZBActionMailboxOpener>();
  std::vector<std::string> received;
  opener->SetOnMailReceived([&](const ICustomActionMessagePtr& message) { received.push_back(message->Get_Name()); });

  // The name is matched without regard to case but has to be complete: with its last letter
  // missing it is unknown and gives -1.
  EXPECT_EQ(opener->GetIDOfName("OnMailReceived"), 200);
  EXPECT_EQ(opener->GetIDOfName("onmailreceived"), 200);
  EXPECT_EQ(opener->GetIDOfName("OnMailReceive"), -1);
  Variant result;
  const Variant message(IInterfacePtr(std::make_shared<TZBCustomActionMessageImpl>("Ping")));
  const Variant text("Ping");
  // The call is accepted, but a text is not a message, so the handler is not run. That is why the
  // list holds Ping once, from the next call.
  EXPECT_TRUE(opener->InvokeMethodOrGet(200, result, std::span(&text, 1)));
  EXPECT_TRUE(opener->InvokeMethodOrGet(200, result, std::span(&message, 1)));
  // No method has this number, which is answered with false instead of an exception.
  EXPECT_FALSE(opener->InvokeMethodOrGet(201, result, std::span(&message, 1)));
  EXPECT_THAT(received, ElementsAre("Ping"));

  // An exception from the handler does not leave the opener; it comes back as a failing result
  // that carries the exception's text.
  opener->SetOnMailReceived([](const ICustomActionMessagePtr&) { throw Exception("full"); });
  const TNativeResult failed = opener->OnMailReceived(std::make_shared<TZBCustomActionMessageImpl>("x"));
  EXPECT_TRUE(failed.Failed());
  EXPECT_EQ(failed.ErrorText, "full");
}

// Default values are written as text whatever the type, and the store converts them: the false of
// Loud is read back as a boolean. Log is the entry that sets the filter, the path subtype and both
// flags, so those are checked on it.
const PropertyDefinition Definitions[] = {
  {"Text", TZBUserActionPropertyType::ptString, "hello", "What to say", "Say", "Words", "",
   TZBStringPropertySubtype::stDefault, false, false},
  {"Loud", TZBUserActionPropertyType::ptBoolean, "false", "", "Say", "", "", TZBStringPropertySubtype::stDefault, false,
   false},
  {"Log", TZBUserActionPropertyType::ptString, "", "", "Files", "", "Logs|*.log", TZBStringPropertySubtype::stFilePath,
   true, true},
  {"Count", TZBUserActionPropertyType::ptInteger, "0", "", "", "", "", TZBStringPropertySubtype::stDefault, false,
   false},
};

TEST(BackedActionTest, ThePropertyStoreHoldsTheRegisteredDefinitions)
{
  auto action = std::make_shared<TTestBackedAction>();
  action->DefinePropertyStore(Definitions);
  IPropertyStore& store = *action->PropertyStore();

  ASSERT_EQ(store.Count(), 4);
  const IPropertyPtr text = store.ByName("Text");
  EXPECT_EQ(text->GetValueAsString(), "hello");
  EXPECT_EQ(text->GetDescription(), "What to say");
  EXPECT_EQ(text->GetAlias(), "Words");
  EXPECT_FALSE(store.ByName("Loud")->GetAsBoolean());
  const IPropertyPtr log = store.ByName("Log");
  EXPECT_EQ(log->GetCategory(), "Files");
  EXPECT_EQ(log->GetFileFilter(), "Logs|*.log");
  // The store gives the subtype as a plain number, and 1 is that of a file path.
  EXPECT_EQ(log->GetStringSubType(), 1);
  EXPECT_TRUE(log->GetHidden());
  EXPECT_TRUE(log->GetReadOnly());
  EXPECT_EQ(store.ByName("Count")->ValueType(), TPropertyValueType::pvInteger);

  // Registering again starts from an empty store; a name twice is refused.
  action->DefinePropertyStore(std::span(Definitions, 1));
  // The count falls from 4 to 1, so the earlier definitions are dropped and not merged with the
  // new ones.
  EXPECT_EQ(store.Count(), 1);
  // The store is emptied for each registration, so the clash must come from the two equal names
  // within this one list.
  const PropertyDefinition twice[] = {Definitions[0], Definitions[0]};
  EXPECT_THROW(action->DefinePropertyStore(twice), Exception);
}

TEST(BackedActionTest, TheDescriptionFillsItsTagsFromTheStore)
{
  struct TCase
  {
    std::string Format;
    std::vector<std::pair<std::string, std::string>> Values;
    std::string Description;
  };
  // The sign @ stands for the action's name. A conditional tag holds a property, a text and an
  // optional other text: with Loud true, {?Loud:LOUD:quiet?} gives LOUD, otherwise quiet, or
  // nothing when there is no other text. Strings count too: a blank Text is false, and a Count of
  // 3 is true. An unknown property takes the other text, and its plain tag vanishes.
  const TCase cases[] = {
    {"", {}, "@"},
    {"{Action Name}", {}, "@"},
    {"{Action Name}: {Text}", {}, "@: hello"},
    {"{?Loud:LOUD:quiet?} {Text}", {{"Loud", "true"}}, "LOUD hello"},
    {"{?Loud:LOUD:quiet?} {Text}", {}, "quiet hello"},
    {"[{?Loud:LOUD?}]", {}, "[]"},
    {"[{?Text:said?}{?Count:counted?}]", {{"Text", ""}, {"Count", "3"}}, "[counted]"},
    {"[{?Unknown:yes:no?}{Unknown}]", {}, "[no]"},
    {"[{?plain?}]", {}, "[plain]"},
    {"one\r\ntwo", {}, "one two"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Format);
    auto action = std::make_shared<TTestBackedAction>();
    action->DefinePropertyStore(Definitions);
    action->FDescriptionFormat = test.Format;
    // Values are set after the definitions, as defining the store again would discard them.
    for (const auto& [name, value] : test.Values)
      action->PropertyStore()->ByName(name)->SetValueAsString(value);
    std::string expected = test.Description;
    // Only the first sign is replaced, which is enough because no case expects more than one.
    if (const std::size_t name = expected.find('@'); name != std::string::npos)
      expected.replace(name, 1, action->GetActionName());
    EXPECT_EQ(action->GetFormattedDescription(), expected);
  }
}

TEST(BackedActionTest, TimeoutsNeedAnActionThatCanTimeOut)
{
  struct TCase
  {
    bool CanTimeout;
    bool Enable;
    std::uint32_t Minutes;
    bool Enabled;
    std::uint32_t Milliseconds;
  };
  // The length is given in minutes and reaches the process in milliseconds: 3 * 60 * 1000 =
  // 180000. An action that cannot time out stays disabled even when asked to enable it, and a
  // length of 0 leaves the timeout enabled but sets nothing on the process.
  const TCase cases[] = {
    {false, true, 3, false, 0},
    {true, false, 3, false, 0},
    {true, true, 0, true, 0},
    {true, true, 3, true, 180000},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(testing::Message() << test.CanTimeout << test.Enable << test.Minutes);
    auto action = std::make_shared<TTestBackedAction>();
    action->FCanTimeout = test.CanTimeout;
    action->SetEnableTimeout(test.Enable);
    action->SetTimeoutLength(test.Minutes);
    EXPECT_EQ(action->GetEnableTimeout(), test.Enabled);
    const IProcessPtr process = action->CreateProcess();
    // The process has a timeout of its own from the start. It is read first so that the cases with
    // 0 can check that it was left alone.
    const std::uint32_t before = process->GetTimeout();
    action->SetTimeoutOptions(*process);
    EXPECT_EQ(process->GetTimeout(), test.Milliseconds ? test.Milliseconds : before);
  }
}

TEST(BackedActionTest, TheRemainingOperationsAnswerTheirDefaults)
{
  auto action = std::make_shared<TTestBackedAction>();
  EXPECT_EQ(action->GetHelpTopicID(), -1);
  EXPECT_EQ(action->GetQuickHelpFilename(), "");
  EXPECT_FALSE(action->CanImpersonateUser());
  // The length is in minutes, so an action that was not configured has 2 minutes.
  EXPECT_EQ(action->GetTimeoutLength(), 2u);
  // Both ways of asking lead to the same store, not to a copy.
  EXPECT_EQ(action->GetPropertyStore(), action->PropertyStore());
  // Renaming has no default answer: the call raises an error even with an empty list.
  EXPECT_THROW(action->RenameVariableReference(Platform::TStringList()), Exception);
}

} // namespace
} // namespace BackedActionTest
