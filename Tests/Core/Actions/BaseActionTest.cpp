/*
 * Tests what the base action gives the actions built on it: defaults, identity, storage, cloning,
 * run state, validation, messages and variables. TSampleAction adds stored properties and lets a
 * test choose how executing and validating turn out, while small fakes take the place of
 * breakpoints, validation records, project and context. Tests that run an action keep one order:
 * StartAction gives it a context, messages and DoExecute use that context, and EndAction takes it
 * away. The object copier and the token key are static settings, so what one test leaves there is
 * seen by the next.
 */
#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Support/FakeActionContext.h"
#include "Support/FakeProject.h"
#include "Support/ObjectTree.h"
#include "Support/Registrations.h"
#include "Support/ValidationErrorReaders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

// An action with a property of its own and a validation that can fail.
class TSampleAction : public TZBAction, public virtual IZBActionNeedsRuntimeReset
{
public:
  static const TClassMeta& ClassMeta()
  {
    // Encrypted applies to the field named just before it, so Secret is stored encrypted.
    static const TClassMeta& meta = TClassBuilder<TSampleAction>("TSampleAction", &TZBAction::ClassMeta())
                                      .SerializeAs("test.sample")
                                      .Field("Target", &TSampleAction::Target)
                                      .Field("Secret", &TSampleAction::Secret)
                                      .Encrypted()
                                      .Register();
    return meta;
  }

  std::string GetActionName() override { return "Sample Action"; }
  bool Execute() override { return ExecuteResult; }
  void Reset() override { ++Resets; }
  // ValidationFailure chooses the outcome: empty passes, "throw" raises an exception before
  // anything is recorded, and any other text is recorded against Target and fails.
  bool Validate(const IZBActionValidationErrorPtr& errors) override
  {
    if (ValidationFailure == "throw")
      throw Exception("cannot check");
    if (!ValidationFailure.empty())
      errors->AddError("Target", ValidationFailure);
    return ValidationFailure.empty();
  }

  std::string Target;
  std::string Secret;
  bool ExecuteResult = true;
  // Counts the calls of Reset, so a test can tell an action reset once from one missed or reset
  // twice.
  int Resets = 0;
  std::string ValidationFailure;
};

// An action that publishes the run-as-user token the base stores.
class TTokenAction : public TZBAction
{
public:
  static const TClassMeta& ClassMeta()
  {
    // The token lives in the base's settings, so the property goes through accessors instead of a
    // field. The key is given as a function and not as a value, so a key set after registration
    // still takes effect.
    static const TClassMeta& meta = TClassBuilder<TTokenAction>("TTokenAction", &TZBAction::ClassMeta())
                                      .SerializeAs("test.token")
                                      .Property("ImpersonateToken", &TTokenAction::GetToken, &TTokenAction::SetToken)
                                      .EncryptedWithSetting(&TZBAction::ImpersonationTokenKey)
                                      .Register();
    return meta;
  }
  std::string GetToken() { return Impersonation().Token; }
  void SetToken(const std::string& value) { ImpersonationForWrite().Token = value; }
};

// The constant exists for its initialiser, which registers both classes before the tests run.
// Reading an object tree needs this to get from a stored name such as "test.sample" to the class.
const bool SampleActionsRegistered = [] {
  TSerializationRegistry::RegisterClasses<TSampleAction, TTokenAction>();
  return true;
}();

// A breakpoint that only remembers what it was made from.
class TFakeBreakPoint : public TWeakReferencedObject, public virtual IActionBreakPoint
{
public:
  // The pass count is the mark by which tests recognise a breakpoint and its copies.
  explicit TFakeBreakPoint(int passCount) : PassCount(passCount) {}
  std::string GetActionID() override { return ActionID; }
  void SetActionID(const std::string& value) override { ActionID = value; }
  bool GetEnabled() override { return true; }
  void SetEnabled(bool) override {}
  std::string GetCondition() override { return {}; }
  void SetCondition(const std::string&) override {}
  std::string GetConditionLang() override { return {}; }
  void SetConditionLang(const std::string&) override {}
  int GetPassCount() override { return PassCount; }
  void SetPassCount(int value) override { PassCount = value; }
  void Reset() override {}
  // The copy keeps the pass count but not the action ID. An ID found on a clone's breakpoint was
  // therefore set by the base action and not carried over.
  IActionBreakPointPtr Clone() override { return std::make_shared<TFakeBreakPoint>(PassCount); }
  bool Evaluate(const IZBActionPtr&) override { return true; }

  std::string ActionID;
  int PassCount;
};

// A validation record that keeps its action and holds each error as one line of text, easy to
// compare.
class TFakeValidationError : public TWeakReferencedObject, public Testing::TValidationErrorReaders
{
public:
  explicit TFakeValidationError(IZBActionPtr action) : Action(std::move(action)) {}
  IZBActionPtr GetAction() override { return Action; }
  // An error without a property name starts with the colon, as in ": cannot check".
  void AddError(const std::string& APropertyName, const std::string& AMessage, const std::string&) override
  {
    Errors.push_back(APropertyName + ": " + AMessage);
  }
  int GetErrorCount() override { return static_cast<int>(Errors.size()); }

  IZBActionPtr Action;
  std::vector<std::string> Errors;
};

class TFakeValidateErrorList : public TWeakReferencedObject, public virtual IZBActionValidateErrorList
{
public:
  int GetErrorCount() override { return static_cast<int>(Entries.size()); }
  void Clear() override { Entries.clear(); }
  void SetActionList(const ITargetPtr&) override {}
  IZBActionValidationErrorPtr AddActionValidationError(const IZBActionPtr& AAction) override
  {
    // The record is in the list from the moment it is made, whether or not it gets an error; an
    // empty one stays until Remove takes it out.
    return Entries.emplace_back(std::make_shared<TFakeValidationError>(AAction));
  }
  void Remove(const IZBActionValidationErrorPtr& AError) override { std::erase(Entries, AError); }
  std::vector<IZBActionValidationErrorPtr> GetValidationErrors() override { return Entries; }

  std::vector<IZBActionValidationErrorPtr> Entries;
};

// With a parent, the new action becomes its last child; without one it stands alone.
std::shared_ptr<TSampleAction> NewSample(const IZBActionPtr& parent = nullptr)
{
  auto action = std::make_shared<TSampleAction>();
  if (parent)
    action->SetParent(parent);
  return action;
}

// Copies the list into a vector, which the test macros can compare and print as a whole.
std::vector<std::string> Lines(const Platform::TStringList& list)
{
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i)
    lines.push_back(list.Strings(i));
  return lines;
}

TEST(BaseAction, NewActionHasTheDocumentedDefaults)
{
  const auto action = std::make_shared<TZBAction>();
  EXPECT_TRUE(action->GetEnabled());
  EXPECT_FALSE(action->GetLocked());
  EXPECT_EQ(action->GetActionStatus(), TZBActionStatus::bsReady);
  EXPECT_EQ(action->GetPauseInterval(), 0u);
  EXPECT_EQ(action->GetRetryPauseInterval(), 1000u);
  EXPECT_EQ(action->GetMaxRetryAttempts(), 0u);
  EXPECT_TRUE(action->GetExpandActionLogTitle());
  // With nothing written, the description falls back on the action's name and the log title on the
  // description, so both read the same.
  EXPECT_EQ(action->GetDescription(), "ZarnbuildAction");
  EXPECT_EQ(action->GetActionLogTitle(), "ZarnbuildAction");
  // Until the ID is changed, an action is its own original.
  EXPECT_EQ(action->GetOriginalActionID(), action->GetObjectID());
  EXPECT_EQ(action->GetImageIndex(), -1);
  EXPECT_EQ(action->GetHelpTopicID(), -1);
  EXPECT_EQ(action->GetDefaultPropertyName(), "Description");
  EXPECT_EQ(action->GetStatusText(), "");
  EXPECT_EQ(action->GetActionContext(), nullptr);
}

// Settings most actions never write: each reads its default until it is
// written, keeps what is written, and reads the default again once the
// default is written back, whether or not another such setting was
// written before.
TEST(BaseAction, SeldomSettingsKeepWhatIsWrittenAndReturnToTheirDefaults)
{
  const struct
  {
    const char* Name;
    std::function<void(TZBAction&, bool)> Write; // the value, or else the default
    std::function<std::string(TZBAction&)> Read;
    std::string Value;
    std::string Default;
  } cases[] = {
    {"ActionComment", [](TZBAction& a, bool v) { a.SetActionComment(v ? "note" : ""); },
     [](TZBAction& a) { return a.GetActionComment(); }, "note", ""},
    {"ActionTextColor", [](TZBAction& a, bool v) { a.SetActionTextColor(v ? 255u : 0u); },
     [](TZBAction& a) { return std::to_string(a.GetActionTextColor()); }, "255", "0"},
    {"LogToVariable", [](TZBAction& a, bool v) { a.SetLogToVariable(v ? "LOG" : ""); },
     [](TZBAction& a) { return a.GetLogToVariable(); }, "LOG", ""},
    {"ActionLogTitle", [](TZBAction& a, bool v) { a.SetActionLogTitle(v ? "title" : a.GetDescription()); },
     [](TZBAction& a) { return a.GetActionLogTitle(); }, "title", "ZarnbuildAction"},
    {"ActionTypeID", [](TZBAction& a, bool v) { a.SetActionTypeID(v ? "{TYPE}" : ""); },
     [](TZBAction& a) { return a.GetActionTypeID(); }, "{TYPE}", ""},
    {"Errors", [](TZBAction& a, bool v) { a.SetErrors(v ? "failed" : ""); }, [](TZBAction& a) { return a.GetErrors(); },
     "failed", ""},
    {"BreakPoint", [](TZBAction& a, bool v) { a.AssignBreakPoint(v ? std::make_shared<TFakeBreakPoint>(3) : nullptr); },
     [](TZBAction& a) {
       // Reads the pass count, not the pointer, so each case can be compared as text; "none"
       // stands for a null breakpoint.
       const IActionBreakPointPtr breakPoint = a.GetBreakPoint();
       return breakPoint ? std::to_string(breakPoint->GetPassCount()) : std::string("none");
     },
     "3", "none"},
  };
  for (const bool otherWritten : {false, true})
    for (const auto& c : cases) {
      const auto action = std::make_shared<TZBAction>();
      if (otherWritten)
        action->SetOriginalActionID("{EARLIER}");
      EXPECT_EQ(c.Read(*action), c.Default) << c.Name;
      // Writing the default to an untouched setting is a case of its own, apart from writing it
      // back over a value below.
      c.Write(*action, false);
      EXPECT_EQ(c.Read(*action), c.Default) << c.Name;
      c.Write(*action, true);
      EXPECT_EQ(c.Read(*action), c.Value) << c.Name;
      c.Write(*action, false);
      EXPECT_EQ(c.Read(*action), c.Default) << c.Name;
    }
}

TEST(BaseAction, PauseIntervalIsClampedToFiveHours)
{
  const struct
  {
    // Five hours are 5 x 60 x 60 x 1000 = 18000000 ms. The values lie on the limit, one below it
    // and above it. The largest one also shows that the comparison is unsigned: as a signed number
    // it would be -1 and slip under the limit.
    std::uint32_t In, Out;
  } cases[] = {{20000000, 18000000}, {18000000, 18000000}, {17999999, 17999999}, {0, 0}, {0xFFFFFFFF, 18000000}};
  TZBAction action;
  for (const auto& c : cases) {
    action.SetPauseInterval(c.In);
    EXPECT_EQ(action.GetPauseInterval(), c.Out) << c.In;
  }
}

TEST(BaseAction, DescriptionAndLogTitleFallBackAndClearWhenEqual)
{
  const auto action = NewSample();
  // This differs from the action's name only in case, so it counts as the default: nothing is
  // stored, and the name is read back in its own spelling.
  action->SetDescription("sample action");
  EXPECT_EQ(action->GetDescription(), "Sample Action");
  EXPECT_EQ(WriteObjectTree(action).Find("Description"), nullptr);
  action->SetDescription("Build the installer");
  EXPECT_EQ(action->GetDescription(), "Build the installer");
  EXPECT_EQ(action->GetActionLogTitle(), "Build the installer");

  // A title equal to the description is not stored, so it goes on following the description.
  action->SetActionLogTitle("Build the installer");
  EXPECT_EQ(WriteObjectTree(action).Find("ActionLogTitle"), nullptr);
  // Case counts here, unlike in the comparison of description and name: a title that differs only
  // in case is kept and stored.
  action->SetActionLogTitle("build the installer");
  EXPECT_EQ(action->GetActionLogTitle(), "build the installer");
  EXPECT_NE(WriteObjectTree(action).Find("ActionLogTitle"), nullptr);
}

TEST(BaseAction, StatusTextFollowsTheStatusAndRunCount)
{
  // The run count is added to the text for three runs but not for one. The last case is a status
  // that has no text.
  const struct
  {
    TZBActionStatus Status;
    int RunCount;
    const char* Text;
  } cases[] = {{TZBActionStatus::bsCompleted, 1, "Completed"},
               {TZBActionStatus::bsCompleted, 3, "Completed x 3"},
               {TZBActionStatus::bsCompletedSkipped, 1, "Skipped"},
               {TZBActionStatus::bsErrorIgnored, 1, "Error Ignored"},
               {TZBActionStatus::bsBreak, 1, "Paused"},
               {TZBActionStatus::bsDoNotUseRemoved_SwitchingList, 1, ""}};
  TZBAction action;
  for (const auto& c : cases) {
    action.SetActionStatus(c.Status);
    action.SetRunCount(c.RunCount);
    EXPECT_EQ(action.GetStatusText(), c.Text);
  }
}

TEST(BaseAction, IdentitiesFollowResetsAndRunCounts)
{
  const auto root = std::make_shared<TZBAction>();
  const auto parent = NewSample(root);
  const auto child = NewSample(parent);
  const std::string id = child->GetObjectID();

  // ResetID gives a new ID but remembers the first as the original, which is what RestoreID goes
  // back to.
  child->ResetID();
  EXPECT_NE(child->GetObjectID(), id);
  EXPECT_EQ(child->GetOriginalActionID(), id);
  child->RestoreID();
  EXPECT_EQ(child->GetObjectID(), id);

  // The instance ID is the object ID with the run count appended, so two runs of one action can be
  // told apart.
  child->SetRunCount(3);
  EXPECT_EQ(child->GetInstanceID(), id + "3");
  parent->SetRunCount(2);
  EXPECT_EQ(child->GetParentInstanceID(), parent->GetObjectID() + "2");
  EXPECT_EQ(child->GetParentActionID(), parent->GetObjectID());
  // The root does not count as a parent action, so an action directly below it reports neither
  // parent ID.
  EXPECT_EQ(parent->GetParentInstanceID(), ""); // its parent is the root
  EXPECT_EQ(parent->GetParentActionID(), "");

  // Unlike ResetID, this gives the subtree a new identity: the original ID follows the new one,
  // and nothing leads back to the old.
  root->ResetAllIDs();
  EXPECT_NE(child->GetObjectID(), id);
  EXPECT_EQ(child->GetOriginalActionID(), child->GetObjectID());
}

TEST(BaseAction, TheOriginalIdIsTheFirstOneUnlessTheIdIsReadIn)
{
  struct TCase
  {
    bool Reading;
    bool AskedFirst; // the ID was used before it was set
  };
  for (const TCase c : {TCase{false, false}, TCase{false, true}, TCase{true, false}}) {
    const auto action = std::make_shared<TZBAction>();
    const std::string first = c.AskedFirst ? action->GetObjectID() : std::string();
    // In the reading state the ID comes from storage and is the action's real identity, so the
    // original must become "{SET}" too. Set at any other time, an ID only covers the first one.
    if (c.Reading)
      action->SetObjectStates({TObjectState::osReading});
    action->SetObjectID("{SET}");
    if (c.Reading) {
      action->Loaded();
      action->SetObjectStates({});
      EXPECT_EQ(action->GetOriginalActionID(), "{SET}");
      continue;
    }
    const std::string original = action->GetOriginalActionID();
    // When the ID was not asked for before, the test cannot know the first one. The length at
    // least shows that it is not "{SET}", which has 5 characters.
    EXPECT_EQ(original.size(), 38u);
    if (c.AskedFirst) {
      EXPECT_EQ(original, first);
    }
    // Going back must lead to the first ID even if nobody had read it before it was replaced.
    action->RestoreID();
    EXPECT_EQ(action->GetObjectID(), original);
    EXPECT_EQ(action->GetOriginalActionID(), original);
  }
}

TEST(BaseAction, RoundTripWritesOnlyWhatTheStoredRulesAllow)
{
  const auto project = std::make_shared<TFakeProject>();
  const auto action = NewSample();
  action->SetRootObject(project);
  action->SetDescription("Copy files");
  action->SetRtryPauseInterval(250);
  action->SetMaxRetryAttempts(2);
  action->SetEnabled(false);
  action->SetNodeCollapsed(true);
  action->SetActionTextColor(0x123456);
  action->SetActionComment("why");
  action->Target = "out";
  action->Secret = "hunter2";
  const auto child = NewSample(action);

  // The record shows what is stored, and the copy read from it below shows what survives. Both are
  // needed, since a value can be left out of the record and still read correctly as a default.
  const TObjectRecord record = WriteObjectTree(action);
  EXPECT_EQ(record.SerializeName, "test.sample");
  for (const char* written :
       {"ID", "Description", "RetryPauseInterval", "MaxRetryAttempts", "Enabled", "Target", "ActionComment", "Secret"})
    EXPECT_NE(record.Find(written), nullptr) << written;
  // NodeCollapsed and ActionTextColor are left out although both were set above, so the copy comes
  // back with their defaults. PauseInterval and ExpandActionLogTitle still hold their defaults
  // here.
  for (const char* skipped : {"NodeCollapsed", "ActionTextColor", "ActionDescription", "PauseInterval",
                              "ExpandActionLogTitle", "ActionLogTitle", "InstanceID", "ErrorCount", "ActionName"})
    EXPECT_EQ(record.Find(skipped), nullptr) << skipped;
  // The stored text differs from the secret, and the check on the copy below shows that reading
  // turns it back.
  EXPECT_NE(*record.Find("Secret"), "hunter2");
  EXPECT_EQ(*record.Find("Enabled"), "False");

  const auto copy = std::dynamic_pointer_cast<TSampleAction>(ReadObjectTree(record, project));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetObjectID(), action->GetObjectID());
  // An ID that was read in is the original ID as well, so the copy does not keep one made when it
  // was created.
  EXPECT_EQ(copy->GetOriginalActionID(), action->GetObjectID());
  EXPECT_EQ(copy->GetDescription(), "Copy files");
  EXPECT_EQ(copy->GetRetryPauseInterval(), 250u);
  EXPECT_EQ(copy->GetMaxRetryAttempts(), 2u);
  EXPECT_FALSE(copy->GetEnabled());
  EXPECT_FALSE(copy->GetNodeCollapsed());
  EXPECT_EQ(copy->GetActionTextColor(), 0u);
  EXPECT_EQ(copy->Secret, "hunter2");
  ASSERT_EQ(copy->GetChildActionCount(), 1);
  EXPECT_EQ(copy->GetChildAction(0)->GetObjectID(), child->GetObjectID());
  EXPECT_EQ(copy->GetChildAction(0)->GetParent(), copy);
}

TEST(BaseAction, ClonesTakeNewIdsTheirBreakpointsAndChildrenAsAsked)
{
  // CloneAction copies through this function and throws if none is set, so it has to be installed
  // first.
  TZBAction::SetObjectCopier(CopyObjectTree);
  const auto source = NewSample();
  const auto first = NewSample(source);
  const auto second = NewSample(source);
  NewSample(second);
  source->AssignBreakPoint(std::make_shared<TFakeBreakPoint>(4));
  second->AssignBreakPoint(std::make_shared<TFakeBreakPoint>(7));

  // The first argument leaves the children out and the last one asks for a new ID. The original ID
  // still points to the source.
  const IZBActionPtr bare = source->CloneAction(false, nullptr, true);
  EXPECT_EQ(bare->GetChildActionCount(), 0);
  EXPECT_NE(bare->GetObjectID(), source->GetObjectID());
  EXPECT_EQ(bare->GetOriginalActionID(), source->GetObjectID());
  ASSERT_TRUE(bare->GetBreakPoint());
  // The clone gets a breakpoint of its own. Sharing the source's would let a change to one
  // action's breakpoint, such as its action ID, show up on the other.
  EXPECT_NE(bare->GetBreakPoint(), source->GetBreakPoint());
  EXPECT_EQ(bare->GetBreakPoint()->GetPassCount(), 4);
  EXPECT_EQ(bare->GetBreakPoint()->GetActionID(), bare->GetObjectID());
  // Leaving the children out of the clone must not take them from the source.
  EXPECT_EQ(source->GetChildActionCount(), 2);

  const IZBActionPtr whole = source->CloneAction(true, nullptr, false);
  // With the last argument false the clone keeps the source's ID.
  EXPECT_EQ(whole->GetObjectID(), source->GetObjectID());
  ASSERT_EQ(whole->GetChildActionCount(), 2);
  // Each child's breakpoint must land on its own copy: the first child had none and gets none, the
  // second gets its count of 7.
  EXPECT_EQ(whole->GetChildAction(0)->GetBreakPoint(), nullptr);
  ASSERT_TRUE(whole->GetChildAction(1)->GetBreakPoint());
  EXPECT_EQ(whole->GetChildAction(1)->GetBreakPoint()->GetPassCount(), 7);
  EXPECT_EQ(whole->GetChildAction(1)->GetChildActionCount(), 1);
  EXPECT_NE(first->GetParent(), nullptr);
  // Takes the static copier out again so that it does not reach into later tests.
  TZBAction::SetObjectCopier(nullptr);
}

TEST(BaseAction, NewBreakpointsComeFromTheContainerTiedToTheAction)
{
  const auto action = NewSample();
  // Start-up registers the engine's breakpoints; without it the fake.
  Testing::RegisterUnlessRegistered<IActionBreakPoint>([] {
    TCoreIoCRegister::RegisterType<IActionBreakPoint>([] { return std::make_shared<TFakeBreakPoint>(0); }, false);
  });
  // The fake's factory gives a breakpoint without an action ID, so the ID checked below is filled
  // in by CreateBreakPoint.
  action->CreateBreakPoint();
  ASSERT_TRUE(action->GetBreakPoint());
  EXPECT_EQ(action->GetBreakPoint()->GetActionID(), action->GetObjectID());
  action->ClearBreakPoint();
  EXPECT_EQ(action->GetBreakPoint(), nullptr);
}

TEST(BaseAction, CloneWithoutACopierFailsClearly)
{
  // Start-up installs its object format's copy.
  TZBAction::SetObjectCopier(nullptr);
  const auto action = NewSample();
  try {
    action->CloneAction(true, nullptr, true);
    FAIL() << "no error";
  } catch (const Exception& e) {
    // Only the telling phrase is compared, so the rest of the message may change.
    EXPECT_NE(std::string(e.what()).find("no object copier"), std::string::npos);
  }
}

TEST(BaseAction, ResetBuildStatusResetsTheWholeSubtreeAndTheRuntimeState)
{
  const auto action = NewSample();
  const auto child = NewSample(action);
  const auto twin = NewSample();
  // Inject ties the twin to the action without making it a child. The loop below writes only to
  // action and child, yet the twin reads the same run count and status afterwards.
  action->Inject(twin);
  for (const auto& a : {action, child}) {
    a->SetErrors("failed");
    a->SetRunCount(4);
    a->SetRetryCount(2);
    a->SetFiltered(true);
    a->SetActionStatus(TZBActionStatus::bsError);
  }
  EXPECT_EQ(twin->GetRunCount(), 4);
  EXPECT_EQ(twin->GetActionStatus(), TZBActionStatus::bsError);
  // The error is found through the child, whose status the loop has set to bsError.
  EXPECT_TRUE(action->GetHasChildErrors());

  action->ResetBuildStatus();
  for (const auto& a : {action, child, twin}) {
    EXPECT_EQ(a->GetErrors(), "");
    EXPECT_EQ(a->GetRunCount(), 0);
    EXPECT_EQ(a->GetRetryCount(), 0);
    EXPECT_FALSE(a->GetFiltered());
    EXPECT_EQ(a->GetActionStatus(), TZBActionStatus::bsReady);
    // One reset each, for the twin as well, although it is reached through the link and not
    // through the tree.
    EXPECT_EQ(a->Resets, 1);
  }
  EXPECT_FALSE(action->GetHasChildErrors());

  // The argument false leaves out the action itself: its count stays at 1 while the child's goes
  // to 2.
  action->ResetChildrenAtRuntime(false);
  EXPECT_EQ(action->Resets, 1);
  EXPECT_EQ(child->Resets, 2);
}

TEST(BaseAction, DesignerMetadataListsTheBaseProperties)
{
  TSampleAction action;
  Platform::TStringList hidden;
  action.GetHiddenProperties(hidden);
  // The whole list is compared, so a hidden property that is added, dropped or moved fails here.
  EXPECT_EQ(Lines(hidden),
            (std::vector<std::string>{"ActionTypeID", "NodeCollapsed", "ChildActionCount", "IsAction",
                                      "ActionTextColor", "ImpersonateToken", "ImpersonateUser", "ImpersonateUsername",
                                      "ImpersonatePassword", "ImpersonateUseNetCredOnly", "ActionDescription",
                                      "InstanceID", "OutputMonitors", "Password"}));

  Platform::TStringList alias;
  // A line left from earlier use would still stand at the front if the list were only appended to.
  alias.Add("stale");
  action.GetPropertyAlias(alias);
  EXPECT_EQ(alias.Strings(0), "[Behaviour]");
  EXPECT_EQ(alias.Values("SuppressStatusMessages"), "Suppress Log Messages");
  // The list ends with a section named after the action, so lines appended later fall under that
  // heading.
  EXPECT_EQ(alias.Strings(alias.Count() - 1), "[Sample Action]");

  Platform::TStringList help;
  action.GetPropertyHelp(help);
  EXPECT_EQ(help.Values("PauseInterval"), "Interval (ms) to pause after completing action");
  EXPECT_EQ(help.Count(), 15);

  const TClassMeta& meta = TSampleAction::ClassMeta();
  const struct
  {
    const char* Property;
    bool Shown;
  } cases[] = {{"Condition", false},  {"Enabled", false}, {"ActionTypeID", false}, {"NodeCollapsed", false},
               {"Description", true}, {"Target", true},   {"RetryCount", true}};
  // Condition and Enabled are kept out of code completion although they are not among the hidden
  // properties above: the two lists serve different purposes and are kept apart.
  for (const auto& c : cases)
    EXPECT_EQ(action.ShowInCodeComplete(*meta.FindProperty(c.Property)), c.Shown) << c.Property;
}

TEST(BaseAction, DynamicPropertiesLiveInTheProjectsPersistedValues)
{
  const auto project = std::make_shared<TFakeProject>();
  const auto action = NewSample();
  action->SetRootObject(project);
  try {
    // An unknown name is refused on registration, not later when values are saved.
    action->RegisterDynamicProperty("Missing");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot register dynamic property Missing. Property does not exist.");
  }
  action->RegisterDynamicProperty("Target");
  // Names compare without regard to case, so this repeats the call before it and adds nothing.
  action->RegisterDynamicProperty("target");
  action->SetDescription("Deploy");
  action->Target = "prod";
  EXPECT_TRUE(action->SaveDynamicProperties());
  // The two values are Target, stored once despite two registrations, and Description, which is
  // stored without being registered here.
  EXPECT_EQ(project->Values.size(), 2u);
  // Values are kept under the original ID, which ResetID leaves alone, so an action still finds
  // them after it was given a new ID.
  EXPECT_EQ(project->ProjectInfoActionRetrieveValue(action->GetOriginalActionID(), "Description"), "Deploy");

  action->Target = "changed";
  action->LoadDynamicProperties();
  EXPECT_EQ(action->Target, "prod");

  // Removes the action's values from the project, where they would otherwise stay behind without
  // an owner.
  action->BeforeDeletion();
  EXPECT_TRUE(project->Values.empty());
  action->LoadDynamicProperties();
  EXPECT_EQ(action->Target, "prod"); // nothing stored: the current value stays
}

TEST(BaseAction, SavingDynamicPropertiesWithoutAnIdentityLogsAndFails)
{
  const auto project = std::make_shared<TFakeProject>();
  const auto context = std::make_shared<TFakeActionContext>();
  const auto action = NewSample();
  action->SetRootObject(project);
  action->RegisterDynamicProperty("Target");
  // The original ID is the key for the stored values, so without it there is nothing to save them
  // under.
  action->SetOriginalActionID("");
  // The failure is reported as a message, and a message needs the context that StartAction gives.
  action->StartAction(context);
  EXPECT_FALSE(action->SaveDynamicProperties());
  EXPECT_EQ(context->Texts(), (std::vector<std::string>{"Unable to persist property : Target : "}));
  EXPECT_TRUE(project->Values.empty());
}

TEST(BaseAction, ValidationRecordsFailuresAndDropsEmptyRecords)
{
  const auto list = std::make_shared<TFakeValidateErrorList>();
  const auto action = NewSample();
  const auto failing = NewSample(action);
  const auto throwing = NewSample(action);
  const auto disabled = NewSample(action);
  failing->ValidationFailure = "Target is empty";
  throwing->ValidationFailure = "throw";
  disabled->ValidationFailure = "never asked";
  disabled->SetEnabled(false);

  // With true as the last argument the children are validated too. The action itself passes and
  // leaves no record, the disabled child is not asked, and the two failing children make the
  // result false.
  EXPECT_FALSE(action->InternalValidate(nullptr, list, true));
  ASSERT_EQ(list->Entries.size(), 2u);
  const auto first = std::dynamic_pointer_cast<TFakeValidationError>(list->Entries[0]);
  const auto second = std::dynamic_pointer_cast<TFakeValidationError>(list->Entries[1]);
  EXPECT_EQ(first->Action, failing);
  EXPECT_EQ(first->Errors, (std::vector<std::string>{"Target: Target is empty"}));
  // The exception does not leave InternalValidate; it becomes an error with no property name.
  EXPECT_EQ(second->Errors, (std::vector<std::string>{": cannot check"}));
  // The validating mark must be cleared even though one of the children threw.
  EXPECT_FALSE(action->IsValidating());

  list->Clear();
  // With false only the action itself is asked, so its failing children do not count.
  EXPECT_TRUE(action->InternalValidate(nullptr, list, false));
  EXPECT_TRUE(list->Entries.empty());
}

TEST(BaseAction, MessagesCountErrorsEvenWhenSuppressed)
{
  const auto context = std::make_shared<TFakeActionContext>();
  const auto action = NewSample();
  // Without a context the message is neither sent nor counted.
  action->SendMessage("before start", TStatusTag::Error);
  EXPECT_EQ(action->GetErrorCount(), 0);

  action->StartAction(context);
  action->SendMessage("first", TStatusTag::Error);
  // Suppression only keeps messages from the context. The second error is still counted and added
  // to the error text, so the count is 2 while a single message was sent.
  action->SetSuppressStatusMessages(true);
  action->SendMessage("second", TStatusTag::Error);
  action->SendMessage("hidden", TStatusTag::Information);
  EXPECT_EQ(action->GetErrorCount(), 2);
  // The errors are joined by a carriage return and line feed, with none after the last.
  EXPECT_EQ(action->GetErrors(), "first\r\nsecond");
  EXPECT_EQ(context->Texts(), (std::vector<std::string>{"first"}));

  action->EndAction(true);
  EXPECT_EQ(action->GetActionContext(), nullptr);
}

TEST(BaseAction, RepeatedProgressWithoutTextIsSentOnce)
{
  const auto context = std::make_shared<TFakeActionContext>();
  const auto action = NewSample();
  action->StartAction(context);
  action->SendProgress("", 40);
  // The same percentage without text says nothing new and is dropped.
  action->SendProgress("", 40);
  action->SendProgress("copying", 40);
  // Progress with text is sent even when it repeats the call before it, because the text itself is
  // a message.
  action->SendProgress("copying", 40);
  // A value above 100 counts as 100, so this one is sent and the call after it is dropped as a
  // repeat. Four of the six calls reach the context.
  action->SendProgress("", 150);
  action->SendProgress("", 100);
  EXPECT_EQ(context->Texts("Progress"), (std::vector<std::string>{"", "copying", "copying", ""}));
}

TEST(BaseAction, MessageGroupsCloseAtTheHighestLevelSeen)
{
  const auto context = std::make_shared<TFakeActionContext>();
  const auto action = NewSample();
  action->StartAction(context);
  action->StartMessageGroup("outer", TMessageGroupType::gtMessages, TStatusTag::Information);
  action->StartMessageGroup("inner", TMessageGroupType::gtOther, TStatusTag::Information);
  // Raises the group that is open now, inner, from Information to Warning, and its end record
  // carries that level.
  action->SendMessage("careful", TStatusTag::Warning);
  action->EndMessageGroup();
  // Inner is closed by now, so this goes to outer. Debug counts as higher than Information here,
  // although it is the less serious kind of message.
  action->SendMessage("trace", TStatusTag::Debug);
  action->EndMessageGroup();
  action->EndMessageGroup(); // nothing open: nothing sent

  std::vector<std::pair<std::string, TStatusTag>> ends;
  for (const TContextRecord& record : context->Records)
    if (record.Kind == "GroupEnd")
      ends.emplace_back(record.Text, record.Tag);
  EXPECT_EQ(
    ends,
    (std::vector<std::pair<std::string, TStatusTag>>{{"inner", TStatusTag::Warning}, {"outer", TStatusTag::Debug}}));
}

// Groups left open belong to their run: after its end nothing closes
// them, and the next run starts with none open.
TEST(BaseAction, MessageGroupsLeftOpenEndWithTheirRun)
{
  const auto context = std::make_shared<TFakeActionContext>();
  const auto action = NewSample();
  action->StartAction(context);
  action->StartMessageGroup("left open", TMessageGroupType::gtMessages, TStatusTag::Information);
  action->EndAction(true);
  // The context is gone, so there is nowhere to send a group end.
  action->EndMessageGroup();
  action->TerminateAction(); // outside a run: reaches no event
  action->SkipPause();
  action->StartAction(context);
  // If the group from the first run were still remembered, this call would close it in the second
  // run and send a group end.
  action->EndMessageGroup();
  action->EndAction(true);

  const auto groupEnds = std::count_if(context->Records.begin(), context->Records.end(),
                                       [](const TContextRecord& record) { return record.Kind == "GroupEnd"; });
  // Both runs share one context, so the count covers them together.
  EXPECT_EQ(groupEnds, 0);
}

TEST(BaseAction, ExecutionSetsTheFinalStatus)
{
  const auto context = std::make_shared<TFakeActionContext>();
  const struct
  {
    bool Result;
    bool IgnoreFailure;
    TZBActionStatus Status;
  } cases[] = {{true, false, TZBActionStatus::bsCompleted},
               {false, false, TZBActionStatus::bsError},
               {false, true, TZBActionStatus::bsErrorIgnored}};
  for (const auto& c : cases) {
    const auto action = NewSample();
    action->ExecuteResult = c.Result;
    action->SetIgnoreFailure(c.IgnoreFailure);
    action->StartAction(context);
    // Ignoring a failure changes the status but not the result: DoExecute still returns false, and
    // the status becomes bsErrorIgnored.
    EXPECT_EQ(action->DoExecute(), c.Result);
    EXPECT_EQ(action->GetActionStatus(), c.Status);
    EXPECT_EQ(action->CurrentActionListID(), context->CurrentActionListID);
  }

  const auto idle = NewSample();
  // DoExecute needs the context that StartAction gives. Without it the call throws instead of
  // running the action.
  EXPECT_THROW(idle->DoExecute(), Exception);
}

TEST(BaseAction, EncryptionUsesTheProjectsAlgorithm)
{
  const auto project = std::make_shared<TFakeProject>();
  const auto action = NewSample();
  action->SetRootObject(project);
  // The project's choice is changed between rounds on the same action, so the algorithm has to be
  // looked up at each call and not kept from the first.
  for (const TCryptoAlgorithm algorithm : {TCryptoAlgorithm::Blowfish, TCryptoAlgorithm::AES256}) {
    project->Algorithm = algorithm;
    const std::string encrypted = action->EncryptString("s3cret");
    EXPECT_NE(encrypted, "s3cret");
    // Comparing with a direct call shows which algorithm was used; a successful round trip alone
    // would not.
    EXPECT_EQ(encrypted, TCryptoUtils::EncryptString(algorithm, "s3cret"));
    EXPECT_EQ(action->DecryptString(encrypted), "s3cret");
    EXPECT_EQ(action->DecryptStringWithKey(action->EncryptStringWithKey("x", "k3y"), "k3y"), "x");
  }
  EXPECT_EQ(action->EncryptString(""), "");
}

TEST(BaseAction, VariablesResolveThroughTheProjectNamespace)
{
  const auto project = std::make_shared<TFakeProject>();
  Add(project->Variables, "Target", TVariableType::btString, "release");
  const auto parent = NewSample();
  parent->SetRootObject(project);
  const auto action = NewSample(parent);
  action->SetRootObject(project);

  EXPECT_EQ(action->GetVariableNameSpace(), project->Variables);
  // Variable names compare without regard to case, and an empty name counts as not defined.
  EXPECT_TRUE(action->IsVariableDefined("target"));
  EXPECT_FALSE(action->IsVariableDefined(""));
  EXPECT_EQ(action->GetVariableDefaultValue("Target"), "release");
  action->SetVariable("Target", Platform::Variant(std::string("debug")));
  EXPECT_EQ(action->GetVariableAsString("Target"), "debug");
  // An undefined variable reads as empty text instead of throwing.
  EXPECT_EQ(action->GetVariableAsString("Missing"), "");
  // A name between percent signs is replaced by the current value, debug, and not by the default,
  // release.
  EXPECT_EQ(action->ExpandExpression("out/%Target%", true), "out/debug");
  std::string value;
  EXPECT_TRUE(action->ResolveVariable("Target", value));
  EXPECT_EQ(value, "debug");

  // Without a project there is no namespace, so expansion gives the text back unchanged.
  const auto detached = NewSample();
  EXPECT_EQ(detached->GetVariableNameSpace(), nullptr);
  EXPECT_EQ(detached->ExpandExpression("%Target%", false), "%Target%");
}

} // namespace

namespace {

TEST(BaseAction, TokensAreStoredUnderTheTokenKeySetting)
{
  const auto action = std::make_shared<TTokenAction>();
  action->SetToken("pa55");
  // Kept so that the static setting can be put back at the end, since other tests in the process
  // use the same one.
  const std::string defaultKey = TZBAction::ImpersonationTokenKey();
  EXPECT_EQ(defaultKey, "qz7[-]4wen5 ");
  // The action has no project to name an algorithm, and the comparison below shows that Blowfish
  // is used then.
  const std::string stored = *WriteObjectTree(action).Find("ImpersonateToken");
  EXPECT_EQ(stored, TCryptoUtils::EncryptStringWithKey(TCryptoAlgorithm::Blowfish, "pa55", defaultKey));

  // The class is already registered at this point. The next write still uses the new key, because
  // the registration holds the function that returns the key.
  TZBAction::SetImpersonationTokenKey("another key!");
  const TObjectRecord record = WriteObjectTree(action);
  EXPECT_NE(*record.Find("ImpersonateToken"), stored);
  // The record is read while the new key is still set, since a token can be decrypted only with
  // the key it was written under. The default key goes back after that.
  EXPECT_EQ(std::dynamic_pointer_cast<TTokenAction>(ReadObjectTree(record, nullptr))->GetToken(), "pa55");
  TZBAction::SetImpersonationTokenKey(defaultKey);
}

} // namespace
