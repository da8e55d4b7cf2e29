/*
 * Drives the objects that scripts and managed code are given while a custom action runs: action
 * infos, the environment block and the message. A test builds the object over a TZBAction or a
 * TFullAction, calls it both as typed C++ and late bound through IDispatch, and compares the
 * outcome with the action, the property store or the block itself. An info does not keep its
 * action alive, so a test has to hold the action for as long as it uses the info. Tests that need
 * a project or a running event script take their action from TActionFixture, and event scripts run
 * between StartAction and EndAction.
 */
#include "Core/Actions/ActionTestSupport.h"
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.ActionInfo.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.EnvironmentBlock.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Message.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Scripting/ScriptingTestSupport.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using Platform::IDispatch;
using Platform::Variant;
using ScriptingTest::CallMethod;
using ScriptingTest::IDOf;

namespace {

// An action with timeouts, validation and event scripts of its own.
class TFullAction : public TZBAction,
                    public virtual IZBTimeoutAction,
                    public virtual IZBActionValidation,
                    public virtual IZBCustomActionEvents
{
public:
  // The accessors read and write plain public fields, so a test can check what arrived in the
  // action without going back through the info that sent it.
  bool GetEnableTimeout() override { return EnableTimeout; }
  void SetEnableTimeout(bool value) override { EnableTimeout = value; }
  std::uint32_t GetTimeoutLength() override { return TimeoutLength; }
  void SetTimeoutLength(std::uint32_t value) override { TimeoutLength = value; }
  bool GetCanTimeout() override { return true; }

  // Both validation callbacks append to the one Errors list, which lets a test compare wording and
  // order together. ("Port", "out of range") is stored as "Port: out of range".
  void AddValidationErrorMessage(const std::string& property, const std::string& message) override
  {
    Errors.push_back(property + ": " + message);
  }
  // The page goes in front with a slash, so an options error stays distinguishable in the shared
  // list: page "General", property "Port" and message "bad" give "General/Port: bad".
  void AddOptionsValidationError(const std::string& property, const std::string& message,
                                 const std::string& page) override
  {
    Errors.push_back(page + "/" + property + ": " + message);
  }

  // The three script accessors forward to the list TZBAction keeps, so a script added with
  // AddScript is also the one found through the events interface.
  IZBActionScriptPtr GetScript(int index) override { return TZBAction::GetScript(index); }
  IZBActionScriptPtr GetScriptByName(const std::string& name) override { return TZBAction::GetScriptByName(name); }
  int GetScriptCount() override { return TZBAction::GetScriptCount(); }
  // Tells how many scripts at the front of the list are not custom events. A test must set the
  // field after adding the base scripts and before adding its own events.
  int GetBaseEventCount() override { return BaseEventCount; }

  bool EnableTimeout = false;
  std::uint32_t TimeoutLength = 0;
  int BaseEventCount = 0;
  std::vector<std::string> Errors;
};

std::shared_ptr<IDispatch> ScriptOf(const IInterfacePtr& object)
{
  // The cast gives nullptr for an object that has no IDispatch. Callers dereference the result at
  // once, so pass only objects known to implement it.
  return std::dynamic_pointer_cast<IDispatch>(object);
}

TEST(ActionInfo, LateBoundNamesAreTheMemberNamesInAnyCaseNumberedFrom200)
{
  const auto action = std::make_shared<TZBAction>();
  const auto info = std::make_shared<TZBActionInfo>(action, CoPropertyStoreImpl::Create());
  // The ids are sampled along the range 200 to 248. If a member put in the middle shifts the ones
  // behind it, a later entry stops matching. The last two entries show that Get_EnvironmentBlock
  // has no late-bound id, and that a property name without its Get_ or Set_ prefix has none
  // either.
  const std::vector<std::pair<std::string, Platform::DISPID>> names{
    {"Get_Enabled", 200},
    {"Set_ExecuteConditionScriptLang", 221},
    {"Get_Copyright", 222},
    {"Set_TimeoutLength", 227},
    {"PrivateSendLogMessage", 228},
    {"PrivateTryExpandExpressionValidate", 238},
    {"PrivateSetLogTitle", 248},
    {"get_enabled", 200},
    {"PRIVATESETLOGTITLE", 248},
    {"Get_EnvironmentBlock", Platform::DISPID_UNKNOWN},
    {"Enabled", Platform::DISPID_UNKNOWN},
  };
  for (const auto& [name, id] : names)
    EXPECT_EQ(IDOf(*info, name), id) << name;
}

TEST(ActionInfo, EachLateBoundNameReachesTheOperationOfThatName)
{
  const auto action = std::make_shared<TZBAction>();
  // These values are set on the action and read through the info, while the Set_ calls further
  // down go the other way, so both directions are covered.
  action->SetLogToVariable("BUILD_LOG");
  action->SetSuppressStatusMessages(true);
  const auto info = std::make_shared<TZBActionInfo>(action, CoPropertyStoreImpl::Create());

  EXPECT_EQ(CallMethod(*info, "Get_LogToVariable").Result.AsString(), "BUILD_LOG");
  EXPECT_EQ(CallMethod(*info, "Set_SuppressStatusMessages", {Variant(false)}).Code, Platform::S_OK);
  EXPECT_FALSE(action->GetSuppressStatusMessages());
  CallMethod(*info, "Set_Description", {Variant("Publish")});
  EXPECT_EQ(action->GetDescription(), "Publish");
  CallMethod(*info, "Set_MaxRetryAttempts", {Variant(3)});
  EXPECT_EQ(CallMethod(*info, "Get_MaxRetryAttempts").Result.AsInt64(), 3);
  // A refused value must come back as a DISP_E_EXCEPTION code. The C++ exception may not leave the
  // late-bound call, since a script host can only handle the code.
  EXPECT_EQ(CallMethod(*info, "Set_PauseInterval", {Variant(-1)}).Code, Platform::DISP_E_EXCEPTION);
  EXPECT_EQ(CallMethod(*info, "PrivateSendLogMessage", {Variant("text"), Variant(9)}).Code, Platform::DISP_E_EXCEPTION)
    << "no message level 9";

  // Without IZBTimeoutAction, IZBActionValidation and IZBCustomActionEvents.
  EXPECT_EQ(CallMethod(*info, "Set_TimeoutLength", {Variant(5)}).Code, Platform::S_OK);
  // The write just above reported success, yet the value is dropped: 5 goes in and 0 comes out,
  // because a plain TZBAction has nowhere to keep a timeout.
  EXPECT_EQ(CallMethod(*info, "Get_TimeoutLength").Result.AsInt64(), 0);
  EXPECT_FALSE(CallMethod(*info, "Get_EnableTimeout").Result.AsBoolean());
  EXPECT_EQ(info->GetScriptEvents(), nullptr);
  // Starts with text in it so that the check below proves the output is emptied on failure and not
  // merely left alone.
  std::string expanded = "unchanged";
  // "x" is not blank, so the refusal here comes from the action's lack of a validation interface
  // and not from the text.
  EXPECT_FALSE(info->PrivateTryExpandExpressionValidate("Server", "x", true, expanded));
  EXPECT_EQ(expanded, "");
}

TEST(ActionInfo, TimeoutsAndValidationGoThroughTheActionsOwnInterfaces)
{
  const auto action = std::make_shared<TFullAction>();
  const auto info = std::make_shared<TZBActionInfo>(action, CoPropertyStoreImpl::Create());

  // Unlike the plain TZBAction in the test before, this action implements the timeout interface,
  // so the same late-bound calls must change its fields.
  CallMethod(*info, "Set_TimeoutLength", {Variant(15)});
  CallMethod(*info, "Set_EnableTimeout", {Variant(true)});
  EXPECT_EQ(action->TimeoutLength, 15u);
  EXPECT_TRUE(CallMethod(*info, "Get_EnableTimeout").Result.AsBoolean());

  // With the third argument true, a blank text is refused. The refusal is also reported to the
  // action and becomes the first entry of Errors, checked at the end.
  ScriptingTest::TCall blank = CallMethod(*info, "PrivateTryExpandExpressionValidate",
                                          {Variant("Server"), Variant(""), Variant(true), Variant("before")});
  EXPECT_FALSE(blank.Result.AsBoolean());
  // The call writes its fourth argument by reference. TCall keeps the arguments as they stand
  // after the call, in the order passed, so index 3 holds the expanded text.
  ScriptingTest::TCall filled = CallMethod(*info, "PrivateTryExpandExpressionValidate",
                                           {Variant("Server"), Variant("build01"), Variant(true), Variant("")});
  EXPECT_TRUE(filled.Result.AsBoolean());
  EXPECT_EQ(filled.Args[3].AsString(), "build01") << "the expanded text comes back in the fourth argument";
  info->PrivateSendValidationErrorMessage("Port", "out of range");
  // Exactly two entries are expected: the blank text and the message sent directly. The successful
  // expansion between them must add nothing.
  EXPECT_EQ(action->Errors,
            (std::vector<std::string>{"Server: Property Server cannot be blank!", "Port: out of range"}));
}

TEST(ActionInfo, EventScriptsAreTheActionsScriptsAfterItsBaseEvents)
{
  const auto action = std::make_shared<TFullAction>();
  action->AddScript("BeforeAction");
  // Taken between the AddScript calls on purpose: what is in the list by now counts as base
  // events, so OnConnect becomes event 0 and OnBlank event 1.
  action->BaseEventCount = action->GetScriptCount();
  action->AddScript("OnConnect")->GetParams()->AddParam("Host", TScriptParamType::ptConst);
  action->AddScript("OnBlank");
  const auto info = std::make_shared<TZBActionInfo>(action, CoPropertyStoreImpl::Create());

  const ICustomActionEventsPtr events = info->GetScriptEvents();
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->Get_Count(), 2);
  EXPECT_EQ(events->Get_ActionEvents(0)->Get_EventName(), "OnConnect");
  // Index 2 is the first one past the two events. It gives nullptr instead of raising, so callers
  // have to test the result.
  EXPECT_EQ(events->Get_ActionEvents(2), nullptr);
  const ICustomActionEventPtr connect = events->Get_ActionEventsByName("onconnect");
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->Get_ParameterNames(0), "Host");
  // Unknown parameters do not raise either: an index past the end gives an empty name, and a name
  // the event lacks, such as "Port", gives a Null value.
  EXPECT_EQ(connect->Get_ParameterNames(1), "");
  EXPECT_TRUE(connect->Get_ParameterValues("Port").IsNull());

  const auto script = ScriptOf(connect);
  // ParameterValues is a property with an index: the value is passed on its own and the parameter
  // name in the index list. The read after it uses another case for both names and must still find
  // the same value.
  EXPECT_EQ(ScriptingTest::Put(*script, "ParameterValues", Variant("build01"), {Variant("Host")}).Code, Platform::S_OK);
  EXPECT_EQ(ScriptingTest::Get(*script, "parametervalues", {Variant("HOST")}).Result.AsString(), "build01");
  EXPECT_EQ(ScriptingTest::Get(*ScriptOf(events), "Count").Result.AsInt64(), 2);

  // The return value tells whether the event exists, not whether code ran. The action was not
  // started here, which neither call needs: one finds no event and the other has no text to
  // execute.
  EXPECT_FALSE(info->PrivateExecuteScriptEvent("NoSuchEvent"));
  EXPECT_TRUE(info->PrivateExecuteScriptEvent("OnBlank")) << "a blank script counts as run";
}

TEST(ActionInfo, AnEventScriptSeesTheActionAndItsPropertiesOnlyWhileItRuns)
{
  Testing::TActionFixture<TFullAction> fixture;
  const auto& action = fixture.Action;
  const IZBActionScriptPtr connect = action->AddScript("OnConnect");
  // The script declares both parameters under the names the info fills in, which gives the test a
  // place to watch the values appear and disappear.
  for (const char* name : {"Action", "ActionProperties"})
    connect->GetParams()->AddParam(name, TScriptParamType::ptConst);
  // The text must not be blank. A blank script counts as run, so the handler below might not be
  // reached and the test would have nothing to observe.
  connect->SetScript("connect();");
  const IPropertyStorePtr store = CoPropertyStoreImpl::Create();
  const auto info = std::make_shared<TZBActionInfo>(action, store);
  // Looks the parameter up afresh on every use, so it shows the value at that moment: the object
  // while the handler runs, Null after it.
  const auto parameter = [&](const std::string& name) {
    return connect->GetParams()->GetParamByName(name)->GetValue();
  };
  Variant seenAction;
  Variant seenProperties;
  bool raise = false;
  // Stands in for the script engine when OnConnect runs. It has to copy the values inside the
  // handler because they are gone once the call returns, and raise is captured by reference so the
  // same handler serves both runs.
  fixture.Context->Scripts.On("OnConnect", [&](IZBActionScript&, Variant&) {
    seenAction = parameter("Action");
    seenProperties = parameter("ActionProperties");
    if (raise)
      throw Exception("the script broke");
  });
  // Gives the action the fixture's context, whose Scripts hold the handler, so this has to come
  // before the first event. EndAction at the end closes it.
  action->StartAction(fixture.Context);

  EXPECT_TRUE(info->PrivateExecuteScriptEvent("OnConnect"));
  // Compares identity, not content: the script must get this very action object, and in the next
  // line this very property store.
  EXPECT_EQ(std::dynamic_pointer_cast<TFullAction>(ObjectOfScriptValue(seenAction)), action);
  EXPECT_EQ(ObjectOfScriptValue(seenProperties), IInterfacePtr(store));
  EXPECT_TRUE(parameter("Action").IsNull());
  EXPECT_TRUE(parameter("ActionProperties").IsNull());

  // Also when the script raises, which reaches the caller.
  raise = true;
  // Forgets the object seen in the first run. Otherwise the check after the throw would pass even
  // if the second run had been given no action.
  seenAction = Variant();
  EXPECT_THROW(info->PrivateExecuteScriptEvent("OnConnect"), Exception);
  EXPECT_EQ(std::dynamic_pointer_cast<TFullAction>(ObjectOfScriptValue(seenAction)), action);
  // Clearing the parameters must not depend on a normal return. A script that raises would
  // otherwise leave the action and the store reachable through its parameters.
  EXPECT_TRUE(parameter("Action").IsNull());
  EXPECT_TRUE(parameter("ActionProperties").IsNull());
  action->EndAction(true);
}

TEST(ActionInfo, TheVariablesListHasTheActionsVariablesOrOnlyTheEditableOnes)
{
  Testing::TActionFixture<TFullAction> fixture;
  const IVariableNameSpacePtr variables = fixture.Project->GetVariables();
  variables->AddVariable("BRANCH", "", TVariableType::btString, "", "main", false, false, false, "", "");
  // STAMP differs from BRANCH in the second of the three flags, which makes it a macro and keeps
  // it out of the editable list below.
  variables->AddVariable("STAMP", "", TVariableType::btString, "", "", false, true, false, "", "");
  const auto info = std::make_shared<TZBActionInfo>(fixture.Action, CoPropertyStoreImpl::Create());

  // The names come in the order they were added, with a line break after the last one too.
  EXPECT_EQ(info->PrivateGetVariablesList(false)->GetText(), "BRANCH\r\nSTAMP\r\n");
  const IVariablesListPtr editable = info->PrivateGetVariablesList(true);
  EXPECT_EQ(editable->GetText(), "BRANCH\r\n") << "a macro cannot be set";
  // A late-bound call returns the list as an object inside a Variant, so it has to be unwrapped
  // and cast before its lines can be compared.
  const ScriptingTest::TCall call = CallMethod(*info, "PrivateGetVariablesList", {Variant(true)});
  const auto list = std::dynamic_pointer_cast<IVariablesList>(ObjectOfScriptValue(call.Result));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Item(0), "BRANCH");
}

TEST(ActionInfo, ACallAfterTheActionHasGoneFailsInsteadOfTouchingIt)
{
  // Not const, unlike in the other tests, because the test drops this last reference itself
  // further down.
  auto action = std::make_shared<TZBAction>();
  const auto info = std::make_shared<TZBActionInfo>(action, CoPropertyStoreImpl::Create());
  const auto detached = std::make_shared<TZBActionInfo>(action, CoPropertyStoreImpl::Create());
  // Detach cuts the link while the action is still alive, so the throw that follows is due to the
  // call to Detach and not to a lost object.
  detached->Detach();
  EXPECT_THROW(detached->Get_Description(), Exception);

  // This releases the action, since an info holds no owning reference. Were one added, Get_Enabled
  // would succeed here and the test would fail.
  action.reset();
  EXPECT_THROW(info->Get_Enabled(), Exception);
  // Late bound, the same failure arrives as a code plus exception details. The description is what
  // a script author gets to read, so its exact text is pinned.
  const ScriptingTest::TCall call = CallMethod(*info, "Get_Description");
  EXPECT_EQ(call.Code, Platform::DISP_E_EXCEPTION);
  EXPECT_EQ(call.Excep.Code, ScriptExceptionCode);
  EXPECT_EQ(call.Excep.Description, "The action of this action info has finished");
}

TEST(UserActionInfo, ScriptsSeeTheActionsSettingsAndPropertiesByNameInAnyCase)
{
  const auto action = std::make_shared<TZBAction>();
  action->SetDescription("Deploy to staging");
  const IPropertyStorePtr store = CoPropertyStoreImpl::Create();
  // The store and its builder are two interfaces of one object. Properties added through the
  // builder are therefore visible through store and through the info made from it.
  const auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(store);
  // Clashes on purpose with the action's own Description, to settle which of the two a script
  // reads.
  builder->AddProperty("Description", TPropertyValueType::pvString, Variant("the property"));
  builder->AddProperty("Server", TPropertyValueType::pvString, Variant("build01"));
  builder->AddProperty("Retries", TPropertyValueType::pvInteger, Variant(2));
  const auto info = std::make_shared<TZBUserActionInfo>(action, store);

  EXPECT_EQ(ScriptingTest::Get(*info, "DESCRIPTION").Result.AsString(), "Deploy to staging")
    << "the action's description wins over a property of that name";
  EXPECT_EQ(ScriptingTest::Get(*info, "server").Result.AsString(), "build01");
  EXPECT_EQ(ScriptingTest::Get(*info, "Retries").Result.AsInt64(), 2);
  // Writes are split by name just as reads are: Server lands in the property store, and Enabled
  // further down lands in the action.
  EXPECT_EQ(ScriptingTest::Put(*info, "Server", Variant("build02")).Code, Platform::S_OK);
  EXPECT_EQ(store->ByName("Server")->GetValueAsString(), "build02");
  EXPECT_EQ(ScriptingTest::Put(*info, "Enabled", Variant(false)).Code, Platform::S_OK);
  EXPECT_FALSE(action->GetEnabled());
  EXPECT_EQ(IDOf(*info, "Unknown"), Platform::DISPID_UNKNOWN);
}

TEST(UserActionInfo, ManagedCodeCallsTheMembersOfBothInterfacesByName)
{
  const auto action = std::make_shared<TZBAction>();
  action->SetDescription("Deploy");
  const IPropertyStorePtr store = CoPropertyStoreImpl::Create();
  const auto builder = std::dynamic_pointer_cast<IPropertyStoreBuilder>(store);
  // Clashes with a member name, not a setting name. Here the property wins, the reverse of
  // Description in the previous test.
  builder->AddProperty("Get_Comment", TPropertyValueType::pvString, Variant("the property"));
  // Makes 301 properties together with Get_Comment. The action info numbers its members from 200,
  // so property ids that shared that range would collide with them; P250 lies beyond it and must
  // still read 250.
  for (int i = 0; i < 300; ++i)
    builder->AddProperty("P" + std::to_string(i), TPropertyValueType::pvInteger, Variant(i));
  const auto info = std::make_shared<TZBUserActionInfo>(action, store);

  EXPECT_EQ(CallMethod(*info, "Set_Description", {Variant("Release")}).Code, Platform::S_OK);
  EXPECT_EQ(action->GetDescription(), "Release");
  // Get_Description expects "Release", the value stored by the late-bound Set_Description above,
  // so the order of these steps matters.
  const std::vector<std::pair<std::string, Variant>> calls{
    {"Get_Description", Variant("Release")},
    {"Get_Enabled", Variant(true)},
    {"Get_IsStopSignalled", Variant(false)},
    {"Get_Comment", Variant("the property")}, // a property of that name wins
  };
  for (const auto& [name, expected] : calls)
    EXPECT_EQ(CallMethod(*info, name).Result, expected) << name;
  EXPECT_EQ(ScriptingTest::Get(*info, "P250").Result.AsInt64(), 250)
    << "the members are numbered clear of a large store's properties";
}

TEST(CustomEnvironmentBlock, EveryEditMarksTheBlockAlteredButSettingItDoesNot)
{
  const auto block = std::make_shared<TCustomEnvironmentBlock>();
  EXPECT_FALSE(block->PrivateGetIsAltered());
  const IStringsObjectPtr values = CoStringsImpl::Create();
  values->Add("KAVLO_TEST_A=1");
  // The altered flag separates what the host puts in from what a script changes, so filling the
  // block this way has to leave it false.
  block->SetEnvironment(values);
  EXPECT_FALSE(block->PrivateGetIsAltered()) << "what the host applies is no edit";
  // IndexOf looks for the whole "name=value" line and gives -1 when it is absent.
  EXPECT_NE(block->PrivateGetEnvironmentVars()->IndexOf("KAVLO_TEST_A=1"), -1);

  EXPECT_EQ(CallMethod(*block, "Clear").Code, Platform::S_OK);
  EXPECT_TRUE(CallMethod(*block, "PrivateGetIsAltered").Result.AsBoolean()) << "even with nothing cleared";
  EXPECT_EQ(block->PrivateGetEnvironmentVars()->Count(), 0);

  struct Edit
  {
    std::string Name;
    // Applies one edit to the block it is given. Name serves to tell the edits apart in a failure
    // message.
    std::function<void(TCustomEnvironmentBlock&)> Apply;
  };
  const std::vector<Edit> edits{
    {"AddOrSet", [](TCustomEnvironmentBlock& b) { b.AddOrSet("KAVLO_TEST_B", "2"); }},
    {"RemoveVariable", [](TCustomEnvironmentBlock& b) { b.RemoveVariable("PATH"); }},
    {"LoadCurrentEnvironmentBlock", [](TCustomEnvironmentBlock& b) { b.LoadCurrentEnvironmentBlock(); }},
    {"Clear", [](TCustomEnvironmentBlock& b) { b.Clear(); }},
  };
  for (const Edit& edit : edits) {
    // A new block for each edit is essential: the flag stays set after the first one, so a shared
    // block would let the remaining edits pass untested.
    TCustomEnvironmentBlock fresh;
    edit.Apply(fresh);
    EXPECT_TRUE(fresh.PrivateGetIsAltered()) << edit.Name;
  }

  // Relies on the earlier Clear: as the block was emptied, its whole text can be compared with the
  // single line added here.
  EXPECT_EQ(CallMethod(*block, "AddOrSet", {Variant("KAVLO_TEST_C"), Variant("3")}).Code, Platform::S_OK);
  const auto vars = CallMethod(*block, "PrivateGetEnvironmentVars").Result;
  EXPECT_EQ(std::dynamic_pointer_cast<IStringsObject>(ObjectOfScriptValue(vars))->GetText(), "KAVLO_TEST_C=3\r\n");
  // In an environment block the equals sign parts name from value, so a name containing one could
  // not be read back correctly and is refused.
  EXPECT_EQ(CallMethod(*block, "AddOrSet", {Variant("BAD=NAME"), Variant("x")}).Code, Platform::DISP_E_EXCEPTION)
    << "a name the block refuses is reported";
  EXPECT_EQ(IDOf(*block, "clear"), IDOf(*block, "Clear"));
  // Scripts get no id for SetEnvironment. It changes the block without marking it altered, so it
  // has to stay with the host.
  EXPECT_EQ(IDOf(*block, "SetEnvironment"), Platform::DISPID_UNKNOWN);
}

TEST(ActionInfo, TheEnvironmentBlockIsMadeOnceOnFirstUse)
{
  const auto action = std::make_shared<TZBAction>();
  const auto info = std::make_shared<TZBActionInfo>(action, CoPropertyStoreImpl::Create());
  const ICustomEnvironmentBlockPtr block = info->Get_EnvironmentBlock();
  ASSERT_NE(block, nullptr);
  // Comparing pointers matters: a second block would lose the edits a script made through the
  // first.
  EXPECT_EQ(info->Get_EnvironmentBlock(), block);
}

TEST(CustomActionMessage, ScriptsCallTheFourMembersAsMethodsByTheirNamesInAnyCase)
{
  const auto message = std::make_shared<TZBCustomActionMessageImpl>("Deployed");
  EXPECT_EQ(message->Get_Name(), "Deployed");
  EXPECT_EQ(message->Get_Params(), "");

  EXPECT_EQ(CallMethod(*message, "Set_Params", {Variant("host=build01")}).Code, Platform::S_OK);
  EXPECT_EQ(CallMethod(*message, "Get_Params").Result.AsString(), "host=build01");
  CallMethod(*message, "Set_Name", {Variant("Verified")});
  EXPECT_EQ(message->Get_Name(), "Verified");
  // Passes an id directly, without a name lookup, together with the property-put flag. Any code
  // other than S_OK will do, as the exact error is not part of the contract.
  EXPECT_NE(ScriptingTest::Invoke(*message, 203, Platform::DISPATCH_PROPERTYPUT, {Variant("x")}).Code, Platform::S_OK)
    << "no property writes";
  EXPECT_EQ(IDOf(*message, "get_name"), IDOf(*message, "Get_Name"));
  EXPECT_EQ(IDOf(*message, "SET_PARAMS"), IDOf(*message, "Set_Params"));
  // The bare names are unknown because the members are offered as methods with a Get_ or Set_
  // prefix, not as properties.
  for (const std::string name : {"Name", "Params"})
    EXPECT_EQ(IDOf(*message, name), Platform::DISPID_UNKNOWN) << name;
}

} // namespace
