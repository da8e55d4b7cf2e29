/*
 * Exercises action lists alone, as clones, as pseudo lists and inside a project's collection. Most
 * tests build a TTarget or take one from a new TZBProject, change it through its interfaces and
 * read the effect back through another route, such as a lookup, the child walk or the parent
 * namespace. Two identities run through the tests: GetID is new for each clone, while GetTargetID
 * is carried over, which lets a running copy answer for its design. The collection adds its own
 * rules on names, order and the main list.
 */
#include "ProjectTestSupport.h"

#include "Core/Actions/Kavlo.Core.Actions.Root.h"
#include "Core/Project/Kavlo.Core.Project.Target.Dependency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace Kavlo;
using namespace ProjectTest;

namespace {

// SetUp runs before each test, so RegisterProjectTypes is called repeatedly in one process and has
// to tolerate that.
class ActionListTest : public testing::Test
{
protected:
  void SetUp() override { RegisterProjectTypes(); }

  // The list belongs to no collection yet. Tests hand it over through AddChildObject or Insert,
  // which bypasses the creation path of AddNewActionList.
  static ITargetPtr NamedList(const std::string& name)
  {
    const auto list = std::make_shared<TTarget>();
    list->SetListName(name);
    return list;
  }

  // Reads in index order, so a comparison with the result checks the order as well as the
  // membership.
  static std::vector<std::string> Names(ITargetCollection& collection)
  {
    std::vector<std::string> names;
    for (int index = 0; index < collection.GetCount(); ++index)
      names.push_back(collection.GetListByIndex(index)->GetListName());
    return names;
  }
};

} // namespace

TEST_F(ActionListTest, NewListAndItsSerializedChildren)
{
  const auto list = std::make_shared<TTarget>();
  EXPECT_EQ(list->GetTargetID(), list->GetID());
  EXPECT_EQ(list->GetStatus(), TTargetState::asStopped);
  EXPECT_FALSE(list->GetIsMain());
  EXPECT_EQ(list->GetParameters()->GetNameSpaceScope(), TVariableScope::vtParameters);
  EXPECT_EQ(ChildNames(*list), std::vector<std::string>{"rootaction"});
  EXPECT_EQ(list->GetRootAction()->GetVariableNameSpace(), list->GetParameters());

  // Parameters and dependencies become children once they have content. The empty list gave just
  // the root action; with P and {X} added the walk gives three children, parameters first and
  // dependencies last.
  list->GetParameters()->AddNewParameter("P");
  list->GetDependencies()->Add("{X}", nullptr, false, true);
  EXPECT_EQ(ChildNames(*list), (std::vector<std::string>{"target.arg", "rootaction", "target.dependencies"}));
}

TEST_F(ActionListTest, ActionCountSearchAndHasActions)
{
  const auto list = std::make_shared<TTarget>();
  const IZBActionPtr root = list->GetRootAction();
  EXPECT_FALSE(list->HasActions());
  const IZBActionPtr first = AddAction(root, "first");
  AddAction(root, "second");
  for (const char* name : {"a", "b", "c"})
    AddAction(first, name);
  // Two actions under the root plus three under first make 5; the root itself is not counted.
  EXPECT_EQ(list->GetActionCount(), 5);
  EXPECT_EQ(list->FindActionByDescription("b")->GetParent(), first);
  // Descriptions match case-sensitively, and a miss gives null instead of an exception.
  EXPECT_EQ(list->FindActionByDescription("B"), nullptr);
  EXPECT_EQ(list->FindActionByID(first->GetObjectID()), first);
  EXPECT_TRUE(list->HasActions());

  // Only the two direct children of the root are disabled. The flags of a, b and c stay as they
  // were, yet HasActions turns false, because a disabled parent rules out what is below it.
  for (int index = 0; index < root->GetChildActionCount(); ++index)
    root->GetChildAction(index)->SetEnabled(false);
  EXPECT_FALSE(list->HasActions());
  list->Clear();
  EXPECT_EQ(list->GetActionCount(), 0);
}

TEST_F(ActionListTest, ResetKeepsTheRunCountOnlyInIncludedProjects)
{
  // Two runs followed by Reset leave 2 in an included project and 0 otherwise. The streamed flag
  // tells which pass failed.
  for (const bool included : {false, true}) {
    TTarget list;
    list.SetIsIncluded(included);
    list.IncRunInstance();
    list.IncRunInstance();
    list.Reset();
    EXPECT_EQ(list.GetRunInstance(), included ? 2 : 0) << included;
  }
}

TEST_F(ActionListTest, CloneHasNewIDsAndItsOwnParameters)
{
  const auto project = TZBProject::New();
  const ITargetPtr list = project->GetActionLists()->GetStartActionList();
  const IZBActionPtr action = AddAction(list->GetRootAction(), "work");
  list->GetParameters()->AddNewParameter("P")->SetAsString("source");
  list->GetDependencies()->Add("{X}", nullptr, false, true);

  // The second argument becomes the parent namespace of the clone's parameters, which is checked
  // at the end of the test.
  const ITargetPtr clone = list->Clone(project, project->GetVariables());
  EXPECT_NE(clone->GetID(), list->GetID());
  EXPECT_EQ(clone->GetTargetID(), list->GetTargetID());
  EXPECT_EQ(clone->GetListName(), "Default");
  // The copied action has an ID of its own, so the source action's ID finds it only as the
  // original ID. The assertion stops the test before a null copy is dereferenced.
  const IZBActionPtr copy = clone->FindActionByOriginalID(action->GetObjectID());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy->GetObjectID(), action->GetObjectID());
  EXPECT_EQ(copy->GetDescription(), "work");
  EXPECT_NE(clone->GetDependencies(), list->GetDependencies());
  EXPECT_EQ(clone->GetDependencies()->GetCount(), 1);

  // Writing P in the clone must leave "source" in the original; a shared parameter object would
  // show "clone" in both.
  clone->GetParameters()->GetParamByName("P")->SetAsString("clone");
  EXPECT_EQ(list->GetParameters()->GetParamByName("P")->GetAsString(), "source");
  EXPECT_EQ(clone->GetParameters()->GetParentNamespace(), project->GetVariables());
  EXPECT_EQ(clone->GetRootAction()->GetVariableNameSpace(), clone->GetParameters());
}

TEST_F(ActionListTest, PseudoList)
{
  const auto parent = Testing::NewNamespace("Outer", TVariableScope::vtLocal);
  // The constructor's text becomes the target ID, while GetID is still generated separately. The
  // given namespace becomes the parent of the pseudo list's parameters.
  TTarget pseudo("{CALLER}", parent);
  EXPECT_TRUE(pseudo.GetIsPseudoActionList());
  EXPECT_EQ(pseudo.GetTargetID(), "{CALLER}");
  EXPECT_NE(pseudo.GetID(), "{CALLER}");
  EXPECT_EQ(pseudo.GetParameters()->GetName(), "PseudoTargetParameters");
  EXPECT_EQ(pseudo.GetParameters()->GetParentNamespace(), parent);
  EXPECT_EQ(pseudo.GetRootAction()->GetRunCount(), 1);
}

TEST_F(ActionListTest, LoadedMovesTheChildrenOfAnOldRoot)
{
  const auto project = TZBProject::New();
  const auto list = std::make_shared<TTarget>();
  // The root object is set before Loaded, which links the parameters to the variables of that
  // project.
  list->SetRootObject(project);
  const auto oldRoot = std::make_shared<TZBAction>();
  AddAction(oldRoot, "one");
  AddAction(oldRoot, "two");
  // The list already has a root action of its own, so this plain TZBAction arrives as a second
  // root. Loaded moves its children over in order, makes the list's own root their parent and
  // leaves the old one empty.
  list->AddChildObject(oldRoot);
  list->Loaded();
  const IZBActionPtr root = list->GetRootAction();
  ASSERT_EQ(root->GetChildActionCount(), 2);
  EXPECT_EQ(root->GetChildAction(1)->GetDescription(), "two");
  EXPECT_EQ(root->GetChildAction(0)->GetParent(), root);
  EXPECT_EQ(oldRoot->GetChildActionCount(), 0);
  EXPECT_EQ(list->GetParameters()->GetParentNamespace(), project->GetVariables());
}

TEST_F(ActionListTest, RootActionNamespaceFallsBackToTheProject)
{
  const auto project = TZBProject::New();
  const auto root = std::make_shared<TRootAction>();
  EXPECT_EQ(root->GetVariableNameSpace(), nullptr);
  root->SetRootObject(project);
  EXPECT_EQ(root->GetVariableNameSpace(), project->GetVariables());
  {
    // The inner scope matters: parameters is the only owner of the collection. The root action
    // does not keep it alive, so once the block ends the lookup falls back to the project's
    // variables.
    const auto parameters = std::make_shared<TTargetParametersCollection>();
    root->SetVariableNameSpace(parameters);
    EXPECT_EQ(root->GetVariableNameSpace(), parameters);
  }
  EXPECT_EQ(root->GetVariableNameSpace(), project->GetVariables());
  EXPECT_EQ(GetSerializeName(*root), "rootaction");
  EXPECT_FALSE(TRootAction::ClassMeta().FindProperty("ID")->IsStored(*root));
}

TEST_F(ActionListTest, CollectionReadsDefaultFirstAndMain)
{
  const auto project = TZBProject::New();
  const ITargetCollectionPtr collection = project->GetActionLists();
  // Holding this pointer keeps the replaced list alive, so its address cannot be reused and the
  // later inequality check is meaningful.
  const ITargetPtr emptyDefault = collection->GetStartActionList();
  const auto serializable = InterfaceCast<ISerializable>(collection);
  // These lists enter through the serialization interface. "default" replaces the empty start list
  // and takes index 0 although it comes second, giving default, Build, Test.
  for (const char* name : {"Build", "default", "Test"})
    serializable->AddChildObject(NamedList(name));
  EXPECT_EQ(Names(*collection), (std::vector<std::string>{"default", "Build", "Test"}));
  EXPECT_TRUE(collection->GetListByIndex(0)->GetIsMain());
  EXPECT_NE(collection->GetListByIndex(0), emptyDefault);

  // The try block allows the message to be checked as well as the throw; FAIL reports a call that
  // returns normally.
  try {
    serializable->AddChildObject(std::make_shared<TTargetDependency>());
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Attempting to add TTargetDependency to ActionListCollection");
  }
  try {
    // Names are unique without regard to case, so "build" collides with "Build".
    collection->AddNewActionList("build");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Action List : [build] already exists");
  }

  // Reset does not leave the collection empty: a new main list named "Default" takes the place of
  // the three.
  collection->Reset();
  ASSERT_EQ(collection->GetCount(), 1);
  EXPECT_EQ(collection->GetListByIndex(0)->GetListName(), "Default");
  EXPECT_TRUE(collection->GetListByIndex(0)->GetIsMain());
  EXPECT_THROW(collection->GetListByIndex(1), Exception);
}

TEST_F(ActionListTest, LookupsByTargetIDAndInsert)
{
  const auto project = TZBProject::New();
  const ITargetCollectionPtr collection = project->GetActionLists();
  const ITargetPtr build = collection->AddNewActionList("Build");
  EXPECT_EQ(build->GetParameters()->GetParentNamespace(), project->GetVariables());
  const std::string id = build->GetTargetID();
  std::string lower = id;
  // The unsigned char parameter is needed because tolower is undefined for negative char values.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_EQ(collection->GetListByTargetID(lower), build);

  // Changing the ID on the list does not update the collection's lookup. Neither the old nor the
  // new ID finds the list until FixUpIds has run.
  build->SetTargetID("{NEW}");
  EXPECT_EQ(collection->GetListByTargetID(id), nullptr);
  EXPECT_EQ(collection->GetListByTargetID("{NEW}"), nullptr);
  collection->FixUpIds();
  EXPECT_EQ(collection->GetListByTargetID("{new}"), build);

  const ITargetPtr extra = NamedList("Extra");
  // An index beyond the end appends, so 99 puts Extra at index 2. Insert also sets the list's root
  // object to the project.
  collection->Insert(extra, 99);
  EXPECT_EQ(Names(*collection), (std::vector<std::string>{"Default", "Build", "Extra"}));
  EXPECT_EQ(extra->GetRootObject(), std::dynamic_pointer_cast<ISerializable>(project));
  collection->Swap(0, 2);
  EXPECT_EQ(Names(*collection), (std::vector<std::string>{"Extra", "Build", "Default"}));
  collection->RemoveActionList(extra);
  EXPECT_EQ(collection->GetCount(), 2);
}

TEST_F(ActionListTest, PushedCopyStandsInForItsList)
{
  const auto project = TZBProject::New();
  const ITargetCollectionPtr collection = project->GetActionLists();
  const ITargetPtr design = collection->AddNewActionList("Build");
  const ITargetPtr running = design->Clone(project, project->GetVariables());
  // The clone shares the design's target ID, which ties the two together. Lookups by name and by
  // ID now give the running copy.
  collection->PushTarget(running);
  EXPECT_EQ(collection->GetListByName("build"), running);
  EXPECT_EQ(collection->GetListByTargetID(design->GetTargetID()), running);
  std::vector<ISerializablePtr> children;
  InterfaceCast<ISerializable>(collection)->GetChildren([&](const ISerializablePtr& child) {
    children.push_back(child);
  });
  // The child walk still yields the design list while its copy is pushed, here at index 1 after
  // Default.
  EXPECT_EQ(children.at(1), std::dynamic_pointer_cast<ISerializable>(design));
  // A list can have one pushed copy at a time, so a second clone of the same design is refused.
  EXPECT_THROW(collection->PushTarget(design->Clone(project, nullptr)), Exception);

  collection->PopTarget(running);
  EXPECT_EQ(collection->GetListByName("Build"), design);
  EXPECT_THROW(collection->PopTarget(running), Exception);
  // A fresh list's target ID matches no list in the collection, so there is nothing for it to
  // stand in for.
  EXPECT_THROW(collection->PushTarget(std::make_shared<TTarget>()), Exception);
}
