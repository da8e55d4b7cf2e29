/*
 * Checks the group action: a container whose children run in a scope of local variables that hide
 * outer ones of the same name. Most of the scope tests build a small tree, let reader children
 * push what they see of X into Seen during Run, and compare that list afterwards. Others look at
 * failure inside a group, at search and replace in the locals, and at saving and loading. The
 * scope follows the tree, so a group's namespace has to be linked to that of its current parent.
 */
#include "RunnerTestSupport.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.GroupAction.h"
#include "Core/ProjectFormats/ProjectFormatsSupport.h"

using namespace RunnerTest;

namespace {

using Lines_t = std::vector<std::string>;

class GroupActionTest : public RunnerFixture
{
protected:
  // A child that records the value of X each time it runs.
  std::shared_ptr<TStepAction> AddReader(const IZBActionPtr& parent, const std::string& description)
  {
    const auto reader = Add(parent, description);
    // The lookup is made through the running action, so the result depends on where the reader
    // sits in the tree. The description is captured by value because the step runs long after this
    // call has returned.
    reader->Step = [this, description](TStepAction& action) {
      Seen.push_back(description + "=" + action.GetVariableAsString("X"));
    };
    return reader;
  }

  // Filled in the order the readers run; a test that runs twice clears it in between.
  std::vector<std::string> Seen;
};

} // namespace

// The same name X exists at three levels, so each reader's value tells which scope answered.
TEST_F(GroupActionTest, LocalVariablesHideOuterOnesForTheGroupsChildrenOnly)
{
  Define("X", TVariableType::btString, "project");
  Define("Y", TVariableType::btString, "outer y");
  const auto outer = Add<TGroupAction>("outer");
  Testing::Add(outer->GetVariableNameSpace(), "X", TVariableType::btString, "outer");
  const auto inner = Add<TGroupAction>(outer, "inner");
  // %Y% is defined in neither group and resolves to the project's Y, giving "inner outer y".
  Testing::Add(inner->GetVariableNameSpace(), "X", TVariableType::btString, "inner %Y%");
  AddReader(inner, "in inner");
  const auto changer = AddReader(outer, "in outer");
  AddReader(Root(), "after");
  // Replaces the step set by AddReader: it reads X first and then changes it, so the write can
  // show up only in what runs later.
  changer->Step = [this](TStepAction& action) {
    Seen.push_back("in outer=" + action.GetVariableAsString("X"));
    action.SetVariable("X", Platform::Variant(std::string("changed")));
  };

  EXPECT_TRUE(Run());
  // "after" runs later than the change yet still reads "project": the write went to the outer
  // group's own X and ended with that scope.
  EXPECT_EQ(Seen, (Lines_t{"in inner=inner outer y", "in outer=outer", "after=project"}));
  EXPECT_EQ(Variable("X"), "project");
  EXPECT_EQ(outer->GetStatusText(), "Completed");
  EXPECT_TRUE(outer->GetLastResult());
  // The caller owns the returned list, hence the unique_ptr. It names the group's own X, not the
  // project's Y.
  EXPECT_EQ(std::unique_ptr<Platform::TStringList>(outer->GetDefinedVariables())->Text(), "X\r\n");

  // Each run starts the locals from their defaults again.
  Seen.clear();
  EXPECT_TRUE(Run());
  // Index 1 is the second reader, in the outer group. It sees "outer" again, not the "changed"
  // left by the first run.
  EXPECT_EQ(Seen.at(1), "in outer=outer");
}

TEST_F(GroupActionTest, MovingAGroupRelinksItsScope)
{
  Define("X", TVariableType::btString, "project");
  const auto first = Add<TGroupAction>("first");
  Testing::Add(first->GetVariableNameSpace(), "X", TVariableType::btString, "first");
  const auto moved = Add<TGroupAction>("moved");
  AddReader(moved, "reader");
  // Before the move the group looks up names directly in the root's scope, where X is "project".
  EXPECT_EQ(moved->GetVariableNameSpace()->GetParentNamespace(), Root()->GetVariableNameSpace());

  // The new parent has its own X, so the reader's result shows that the lookup really follows the
  // move and not just the pointer.
  moved->SetParent(first);
  EXPECT_EQ(moved->GetVariableNameSpace()->GetParentNamespace(), first->GetVariableNameSpace());
  EXPECT_TRUE(Run());
  EXPECT_EQ(Seen, (Lines_t{"reader=first"}));

  // Without a parent the link is cleared too, so the group does not keep pointing at its former
  // parent's scope.
  moved->SetParent(nullptr);
  EXPECT_EQ(moved->GetVariableNameSpace()->GetParentNamespace(), nullptr);
}

// An empty group still starts and completes. In the other group the second child fails, which
// keeps the third from starting and fails the run.
TEST_F(GroupActionTest, AnEmptyGroupSucceedsAndAFailingChildFailsTheRunAfterIt)
{
  const auto empty = Add<TGroupAction>("empty");
  const auto group = Add<TGroupAction>("group");
  const auto first = Add(group, "first");
  const auto failing = Add(group, "failing");
  failing->Results = {false};
  const auto never = Add(group, "never");

  EXPECT_FALSE(Run());
  EXPECT_EQ(empty->GetActionStatus(), TZBActionStatus::bsCompleted);
  EXPECT_EQ(Started(), (Lines_t{"empty", "group", "first", "failing"}));
  EXPECT_EQ(never->Attempts, 0);
  const auto done = Channel->Of<TCoreActionChildrenDoneMessage>();
  // Picked by ID, since the group need not be the only parent that sends such a message.
  const auto groupDone = std::find_if(done.begin(), done.end(),
                                      [&](const auto* record) { return record->ActionID == group->GetObjectID(); });
  // The iterator is dereferenced next, so a missing message must end the test here.
  ASSERT_NE(groupDone, done.end());
  EXPECT_TRUE((*groupDone)->HasChildErrors);
  EXPECT_EQ(first->GetActionStatus(), TZBActionStatus::bsCompleted);
}

TEST_F(GroupActionTest, SearchAndReplaceReachTheLocalVariables)
{
  const auto group = Add<TGroupAction>("group");
  const IVariableNameSpacePtr locals = group->GetVariableNameSpace();
  Testing::Add(locals, "PATH", TVariableType::btString, "c:\\build");
  Testing::Add(locals, "OTHER", TVariableType::btString, "C:\\BUILD\\bin");

  Lines_t hits;
  // The first function decides whether a text matches, the second receives each hit with its
  // action and property.
  group->DoInternalSearch(
    [](const std::string& text) {
      return text.find("PATH") != std::string::npos || text.find("build") != std::string::npos;
    },
    [&](const IZBActionPtr& action, const std::string& property, const std::string& text) {
      EXPECT_EQ(action, IZBActionPtr(group));
      hits.push_back(property + "|" + text);
    });
  // Both the name and the default value of PATH are offered. OTHER gives no hit because the test's
  // own match is case-sensitive and its value has "BUILD" in capitals.
  EXPECT_EQ(hits, (Lines_t{"Variable.Name|PATH", "Variable: PATH.DefaultValue|c:\\build"}));

  struct TCase
  {
    std::string Property;
    std::string Old;
    bool IgnoreCase;
    std::string Path;
  };
  // Replace works on whole values: the old text must equal the default value, and IgnoreCase
  // applies to that comparison. The property name is accepted in lower case in any event, as the
  // last row shows.
  const std::vector<TCase> cases{
    {"LocalVariable.Value", "c:\\build", false, "c:\\build"},        // another property: nothing
    {"localvariable.defaultvalue", "C:\\BUILD", false, "c:\\build"}, // exact: no match
    {"localvariable.defaultvalue", "C:\\BUILD", true, "d:\\out"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Property);
    // Set back for each case, so that a replacement made by one row cannot affect the next.
    locals->GetVariable("PATH")->SetDefaultValue("c:\\build");
    group->DoInternalReplace(c.Property, c.Old, "d:\\out", c.IgnoreCase);
    EXPECT_EQ(locals->GetVariable("PATH")->GetDefaultValue(), c.Path);
    EXPECT_EQ(locals->GetVariable("OTHER")->GetDefaultValue(), "C:\\BUILD\\bin"); // contains it only
  }
}

TEST(GroupActionFile, LocalVariablesAreSavedBeforeTheChildActionsAndReadBack)
{
  // Both registrations come before the load, which needs them to create the group and its contents
  // from the file.
  ProjectFormats::RegisterTypes();
  TSerializationRegistry::RegisterClasses<TGroupAction>();
  const auto project = ProjectFormats::NewProject();
  const auto group = std::make_shared<TGroupAction>();
  group->SetParent(ProjectFormats::MainRoot(project));
  Testing::Add(group->GetVariableNameSpace(), "LOCAL", TVariableType::btInteger, "7");
  ProjectTest::AddAction(group, "child");

  // Used to compare positions in the text and shown with a failing check; the loaded project comes
  // from a separate Save.
  const std::string text = ProjectFormats::SaveText(project);
  const IZBProjectPtr loaded = ProjectFormats::Load(ProjectFormats::Save(project));
  const auto reloaded = std::dynamic_pointer_cast<TGroupAction>(ProjectFormats::MainRoot(loaded)->GetChildAction(0));
  ASSERT_TRUE(reloaded) << text;
  Lines_t children;
  // Variables and actions come through the same call, so the collected kinds also show their
  // order.
  reloaded->GetChildren([&](const ISerializablePtr& child) {
    children.push_back(Supports<IVariable>(child) ? "variable" : Supports<IZBAction>(child) ? "action" : "other");
  });
  EXPECT_EQ(children, (Lines_t{"variable", "action"})) << text;
  EXPECT_LT(text.find("LOCAL"), text.find("child")) << text;
  // The local variable is a child for saving but is not counted as an action.
  EXPECT_EQ(reloaded->GetChildActionCount(), 1);
  const IVariablePtr local = reloaded->GetVariableNameSpace()->GetVariable("LOCAL");
  ASSERT_TRUE(local) << text;
  EXPECT_EQ(local->GetDefaultValue(), "7");
  EXPECT_EQ(local->GetVariableType(), TVariableType::btInteger);
  EXPECT_TRUE(reloaded->ActionHasVariables());
  // The scope link has to be in place again after loading, or the group's children could not see
  // outer variables.
  EXPECT_EQ(reloaded->GetVariableNameSpace()->GetParentNamespace(),
            ProjectFormats::MainRoot(loaded)->GetVariableNameSpace());
}
