// A managed class of a test assembly backs an action in a running project:
// execution, managed errors, the design-time events and the mailbox.
#include "BackedActionTestSupport.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"
#include "Core/DotNet/Kavlo.Core.DotNet.AssemblyCache.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/Scripting/Kavlo.Core.Scripting.HostHooks.h"
#include "Core/Stepping/ProjectRunSupport.h"

#include <gmock/gmock.h>

namespace BackedActionTest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The runtime starts once per process, after the core.
class TRuntimeEnvironment : public ::testing::Environment
{
public:
  void SetUp() override { StartHostedRuntime(*CLRHost(), *DotNetFrameWorkInfoService()); }
};

::testing::Environment* const RuntimeEnvironment = ::testing::AddGlobalTestEnvironment(new TRuntimeEnvironment);

// Text is what the tests steer the managed class with: most of it is simply said, while the text
// throw makes the class fail.
const PropertyDefinition SayProperties[] = {
  {"Text", TZBUserActionPropertyType::ptString, "", "What to say", "Say", "", "", TZBStringPropertySubtype::stDefault,
   false, false},
};

class BackedActionRuntimeTest : public ProjectRunTest::ProjectHostFixture<>
{
protected:
  // The managed class leaves its results in these two project variables, so they must exist before
  // a list runs.
  void SetUp() override
  {
    ProjectHostFixture::SetUp();
    for (const char* name : {"SAID", "RUNS"})
      Project()->GetVariables()->AddVariable(name, "", TVariableType::btString, "", "", false, false, false, "", "");
  }

  // A new action of the test assembly's class Say, with its Text.
  std::shared_ptr<TTestBackedAction> Say(const ITargetPtr& list, const std::string& text)
  {
    // The store has to be defined before the text is set, since ByName can only find a registered
    // property. The action is returned so that a test can still change it before the run.
    auto action = Add<TTestBackedAction>(list, "");
    action->AssemblyName = "KavloBackedActionTests";
    action->TypeName = "Kavlo.Tests.BackedActions.Say";
    action->DefinePropertyStore(SayProperties);
    action->PropertyStore()->ByName("Text")->SetValueAsString(text);
    return action;
  }
};

TEST_F(BackedActionRuntimeTest, AManagedClassCarriesOutTheActionInARunningProject)
{
  const ITargetPtr list = Lists()->AddNewActionList("Backed");
  Say(list, "from managed code");

  // On failure the action's log lines are printed, as they carry the managed error.
  ASSERT_TRUE(RunList("Backed")) << testing::PrintToString(ActionLines());
  EXPECT_EQ(Variable("SAID"), "from managed code");
}

TEST_F(BackedActionRuntimeTest, TheObjectLivesAcrossRunsUntilItsDomainIsUnloaded)
{
  const ITargetPtr list = Lists()->AddNewActionList("Again");
  Say(list, "again");

  ASSERT_TRUE(RunList("Again"));
  ASSERT_TRUE(RunList("Again"));
  // The count is kept in the managed object, so 2 shows that both runs used the same one.
  EXPECT_EQ(Variable("RUNS"), "2");
  CoreAssemblyCache()->UnloadAppDomain();
  ASSERT_TRUE(RunList("Again")) << testing::PrintToString(ActionLines());
  // The unload took the old object along. The third run makes a new one, which counts from the
  // start and writes 1 instead of 3.
  EXPECT_EQ(Variable("RUNS"), "1");
}

TEST_F(BackedActionRuntimeTest, AManagedExceptionShowsItsMessageSourceAndStackTrace)
{
  const ITargetPtr list = Lists()->AddNewActionList("Throwing");
  Say(list, "throw");

  EXPECT_FALSE(RunList("Throwing"));
  const std::vector<std::string> lines = ActionLines();
  // The error arrives as separate lines for message, source and stack trace. The first and last
  // are matched in part, since the rest of their text depends on the runtime.
  EXPECT_THAT(lines, Contains(AllOf(StartsWith("Error executing Action : "), HasSubstr("told to fail"))));
  EXPECT_THAT(lines, Contains("Source     : KavloBackedActionTests"));
  EXPECT_THAT(lines, Contains(AllOf(StartsWith("StackTrace : "), HasSubstr("Say.Execute"))));
}

TEST_F(BackedActionRuntimeTest, AnAssemblyTheRuntimeCannotFindFailsTheActionWithOneMessage)
{
  const ITargetPtr list = Lists()->AddNewActionList("Missing");
  // The name is replaced before the first run, so the load is tried with the unknown assembly
  // only.
  Say(list, "unsaid")->AssemblyName = "NoSuchBackingAssembly";

  EXPECT_FALSE(RunList("Missing"));
  EXPECT_THAT(ActionLines(), Contains("Failed to load Assembly NoSuchBackingAssembly"));
  // The load failure has its own message; the general error line must not follow it.
  EXPECT_THAT(ActionLines(), Not(Contains(StartsWith("Error executing"))));
  EXPECT_EQ(Variable("SAID"), "");
}

TEST_F(BackedActionRuntimeTest, ValidationReportsTheManagedClassesErrors)
{
  const ITargetPtr list = Lists()->AddNewActionList("Validated");
  const auto action = Say(list, "");
  const auto errors = std::make_shared<TRecordingValidationError>();

  // Validation is called directly, without a run. The recorder joins property and message with a
  // bar, so the entry names the property Text.
  EXPECT_FALSE(action->Validate(errors));
  EXPECT_THAT(errors->Errors, ElementsAre("Text|must not be blank"));
}

TEST_F(BackedActionRuntimeTest, TheDesignTimeEventsReportManagedFailures)
{
  std::vector<std::string> dialogs;
  // The recorder takes the place of the real message box, which would wait for a user. It holds a
  // reference to the local vector, so it must be removed before the test returns.
  MessageBoxMethod().Set([&](const std::string& text, const std::string&, std::int32_t) {
    dialogs.push_back(text);
    return 1;
  });
  const ITargetPtr list = Lists()->AddNewActionList("Designed");
  const auto action = Say(list, "throw");

  // The two events report differently: a failure in Loaded ends in a dialog and the call returns,
  // while Updated raises an exception to its caller.
  action->Loaded();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_THAT(dialogs[0], StartsWith("Error occured in OnLoaded action event:\r\nError calling OnLoaded of action : "));
  EXPECT_THAT(dialogs[0], HasSubstr("not loaded"));
  EXPECT_THAT(dialogs[0], HasSubstr("\r\nSource : KavloBackedActionTests\r\nStackTrace : "));
  try {
    action->Updated();
    ADD_FAILURE() << "the properties-changed event raises";
  } catch (const std::exception& error) {
    EXPECT_THAT(error.what(),
                StartsWith("Error calling OnPropertiesChanged : Error calling OnPropertiesChanged of action : "));
    EXPECT_THAT(error.what(), HasSubstr("not changed"));
  }
  action->PropertyStore()->ByName("Text")->SetValueAsString("fine");
  // With another text the same object no longer fails, so this call must pass without raising.
  action->Updated();
  // Takes the recorder out again, since its vector ends with this test.
  MessageBoxMethod().Set(nullptr);
}

TEST_F(BackedActionRuntimeTest, MailSentByOneActionReachesAnother)
{
  const ITargetPtr list = Lists()->AddNewActionList("Mail");
  const auto from = Say(list, "sender");
  const auto to = Say(list, "receiver");
  std::vector<std::string> received;
  // The handler gets the receiving action, not the sending one, which the address comparison
  // checks.
  to->SetOnReceivedActionMail([&](const ICustomActionMessagePtr& message, TZBAction& action) {
    received.push_back(message->Get_Name() + ":" + message->Get_Params());
    EXPECT_EQ(&action, to.get());
  });

  auto message = std::make_shared<TZBCustomActionMessageImpl>("Build");
  message->Set_Params("done");
  from->SendToAll(message);

  // Exactly one entry: the message is neither lost nor delivered twice.
  EXPECT_THAT(received, ElementsAre("Build:done"));
  // A mailbox failure would show up as a message of the sending action.
  EXPECT_TRUE(from->SentMessages().empty()) << testing::PrintToString(from->SentMessages());
}

} // namespace
} // namespace BackedActionTest
