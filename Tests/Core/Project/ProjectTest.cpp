/*
 * Tests the project model in memory: the defaults of a new project, where added children end up,
 * ID repair, validation, and the services that register and acquire project objects. Each test
 * builds its own project, mostly through TZBProject::New, once the fixture has made sure the
 * needed types are registered. Interfaces drive most of the checks; concrete classes are used
 * where a test needs state the interfaces don't offer, such as entry locks or stored-property
 * metadata. Several tests depend on call order, because an object is changed and the same query is
 * then repeated to show what moved.
 */
#include "ProjectTestSupport.h"

#include "Core/Project/Kavlo.Core.Project.Target.Dependency.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "Support/FakeActionContext.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace ProjectTest;

namespace {

// The smallest object the project services accept: a name and a category, with a Reset that does
// nothing. The tests create it with make_shared and compare the returned pointers, so a lookup
// must yield the very same instance and not an equal one.
class TNamedObject : public TWeakReferencedObject, public IProjectObject
{
public:
  TNamedObject(std::string name, std::string category) : FName(std::move(name)), FCategory(std::move(category)) {}
  std::string Get_Category() override { return FCategory; }
  std::string Get_Name() override { return FName; }
  void Set_Name(const std::string& Value) override { FName = Value; }
  void Reset() override {}

private:
  std::string FName;
  std::string FCategory;
};

class ProjectTest : public testing::Test
{
protected:
  // Runs before each test, but the registration sits behind a function-local static, so only the
  // first call in the process does the work.
  void SetUp() override { RegisterProjectTypes(); }
};

} // namespace

TEST_F(ProjectTest, NewProject)
{
  const auto project = TCoreIoC::Resolve<IZBProject>();
  const auto serializable = InterfaceCast<ISerializable>(project);
  const ITargetCollectionPtr lists = project->GetActionLists();
  ASSERT_EQ(lists->GetCount(), 1);
  EXPECT_EQ(lists->GetListByIndex(0)->GetListName(), "Default");
  EXPECT_TRUE(lists->GetListByIndex(0)->GetIsMain());
  EXPECT_FALSE(project->GetProjectHasActions());
  EXPECT_TRUE(project->GetModified());
  EXPECT_EQ(project->GetEditPassword(), "");
  EXPECT_EQ(project->GetProjectGlobalScriptCount(), 0);
  // The project ID and the serialized object ID are one value seen through two interfaces.
  EXPECT_EQ(project->GetProjectID(), serializable->GetObjectID());
  EXPECT_EQ(project->GetVariables()->GetName(), "Project");
  EXPECT_EQ(project->GetVariables()->GetProject(), project);
  // The variable namespace exists but is empty and adds no child; only the Default list appears.
  EXPECT_EQ(ChildNames(*serializable), std::vector<std::string>{"target"});

  auto& impl = dynamic_cast<TZBProject&>(*project);
  EXPECT_EQ(impl.GetCryptoLevel(), 0);
  // Level 0 is the default and is not stored, while level 1 below is. A changed default would
  // therefore alter what files without the property mean.
  EXPECT_FALSE(TZBProject::ClassMeta().FindProperty("CryptoLevel")->IsStored(impl));
  // Level 5 yields Blowfish and level 1 yields AES256, so the level cannot be read as a plain
  // index into the algorithms.
  impl.SetCryptoLevel(5);
  EXPECT_EQ(project->GetCryptoAlgorithm(), TCryptoAlgorithm::Blowfish);
  impl.SetCryptoLevel(1);
  EXPECT_EQ(project->GetCryptoAlgorithm(), TCryptoAlgorithm::AES256);
  EXPECT_TRUE(TZBProject::ClassMeta().FindProperty("CryptoLevel")->IsStored(impl));

  const std::string id = project->GetProjectID();
  project->SetProjectID("");
  EXPECT_EQ(project->GetProjectID(), id);
}

TEST_F(ProjectTest, GlobalScriptsOnePerLanguage)
{
  const auto project = TZBProject::New();
  // Asking by language creates the script on first use. The second request differs only in case
  // and must return the same object, so the count stays at 1.
  const IZBProjectGlobalScriptPtr script = project->GetProjectGlobalScript("VBScript");
  EXPECT_EQ(project->GetProjectGlobalScript("vbscript"), script);
  EXPECT_EQ(project->GetProjectGlobalScriptCount(), 1);
  EXPECT_EQ(script->GetScriptLanguage(), "VBScript");
  // Asking by index never creates: with one script, index 1 is past the end and throws.
  EXPECT_THROW(project->GetProjectGlobalScript(1), Exception);

  // A script holding only whitespace still counts as a global script but is left out of the
  // children, so it would not be written.
  script->SetScript(" \r\n\t");
  EXPECT_EQ(ChildNames(*project), std::vector<std::string>{"target"});
  script->SetScript("x = 1");
  // This script has no text set. It raises the count to 2, yet the child names below show a single
  // project.globalscript, the one holding "x = 1".
  project->AddChildObject(std::make_shared<TZBProjectGlobalScript>());
  EXPECT_EQ(project->GetProjectGlobalScriptCount(), 2);
  EXPECT_EQ(ChildNames(*project), (std::vector<std::string>{"target", "project.globalscript"}));
}

TEST_F(ProjectTest, EditPasswordFollowsTheAlgorithm)
{
  const auto project = TZBProject::New();
  project->SetEditPassword("secret");
  const std::string stored = project->GetEncryptedEditPassword();
  // Comparing with a fresh encryption works only because the same algorithm and text give the same
  // result each time. It also shows that a new project uses Blowfish without being told to.
  EXPECT_EQ(stored, TCryptoUtils::EncryptString(TCryptoAlgorithm::Blowfish, "secret"));
  // Switching the algorithm must change the encrypted form while the readable password survives,
  // so the old text may not simply be kept under the new algorithm.
  project->SetCryptoAlgorithm(TCryptoAlgorithm::AES256);
  EXPECT_NE(project->GetEncryptedEditPassword(), stored);
  EXPECT_EQ(project->GetEditPassword(), "secret");
  project->SetEditPassword("");
  EXPECT_EQ(project->GetEncryptedEditPassword(), "");
}

TEST_F(ProjectTest, ReadChildrenGoToTheirPlaces)
{
  const auto project = TZBProject::New();
  const auto build = std::make_shared<TTarget>();
  build->SetListName("Build");
  // AddChildObject sorts children by type: the target joins the existing Default list, making two,
  // and the variable goes into the project's namespace.
  project->AddChildObject(build);
  const auto variable = std::make_shared<TVariable>();
  variable->SetName("VERSION");
  project->AddChildObject(variable);
  EXPECT_EQ(project->GetActionLists()->GetCount(), 2);
  EXPECT_TRUE(project->GetVariables()->ContainsVariable("version"));

  // A whole namespace replaces the variables already read instead of merging with them: VERSION
  // disappears and A remains.
  const auto older = Testing::NewNamespace("variables", TVariableScope::vtProject);
  Testing::Add(older, "A", TVariableType::btString, "");
  project->AddChildObject(InterfaceCast<ISerializable>(older));
  EXPECT_FALSE(project->GetVariables()->ContainsVariable("VERSION"));
  EXPECT_TRUE(project->GetVariables()->ContainsVariable("A"));
  // Targets come before variables here, and the variables are listed one by one, not wrapped in
  // their namespace.
  EXPECT_EQ(ChildNames(*project), (std::vector<std::string>{"target", "target", "variable"}));
}

TEST_F(ProjectTest, RuntimeDefinedVariablesOnlyForIncludedProjects)
{
  const auto project = TZBProject::New();
  try {
    project->AddRuntimeDefinedVariable("X", TVariableType::btString, "", "", false, false, false);
    // FAIL records a fatal failure and returns from the test, so a call that wrongly succeeds does
    // not reach the checks further down.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(),
              "AddRuntimeDefinedVariable should not be called on a project which is not include another project.");
  }
  // The same call is accepted once the project is marked as included. The variable gets its group
  // name from the project, and the lookup by "x" finds "X".
  project->SetIsIncluded(true);
  project->AddRuntimeDefinedVariable("X", TVariableType::btString, "", "d", false, false, false);
  EXPECT_EQ(project->GetRuntimeDefinedVariables()->GetVariable("x")->GetGroupName(), "Runtime Defined");
}

TEST_F(ProjectTest, ValidateProjectIDsRenamesDuplicates)
{
  const auto project = TZBProject::New();
  const ITargetCollectionPtr lists = project->GetActionLists();
  const ITargetPtr first = lists->GetListByIndex(0);
  const ITargetPtr second = lists->AddNewActionList("Second");
  const std::string sharedID = first->GetTargetID();
  // Gives both lists one ID, the state that ValidateProjectIDs has to repair.
  second->SetTargetID(sharedID);
  lists->FixUpIds();
  // At this point the dependency's ID fits both lists. The checks at the end settle that it means
  // the first one.
  second->GetDependencies()->Add(sharedID, nullptr, false, true);

  const IZBActionPtr action = AddAction(first->GetRootAction(), "original");
  const IZBActionPtr copy = AddAction(second->GetRootAction(), "copy");
  // The duplicate action sits in another list, so action IDs have to be unique across the whole
  // project and not just within a list.
  copy->SetObjectID(action->GetObjectID());

  // Each changed ID gives one line, targets before actions. The new IDs are not known beforehand,
  // so the expected texts are put together after the call from what the objects now report.
  const auto lines = project->ValidateProjectIDs();
  ASSERT_EQ(lines->Count(), 2);
  EXPECT_EQ(lines->Strings(0),
            "Duplicate target id [" + sharedID + "] found. Updated to [" + second->GetTargetID() +
              "] so that it is unique.");
  EXPECT_EQ(lines->Strings(1),
            "Duplicate action id [" + action->GetObjectID() + "] found. Updated to [" + copy->GetObjectID() +
              "] so that it is unique.");
  EXPECT_NE(second->GetTargetID(), sharedID);
  EXPECT_NE(copy->GetObjectID(), action->GetObjectID());
  // The lookup by ID must follow the renaming; a stale index would still answer for the old ID
  // only.
  EXPECT_EQ(lists->GetListByTargetID(second->GetTargetID()), second);
  // References keep meaning the list that kept the ID.
  EXPECT_EQ(second->GetDependencies()->GetItem(0)->GetTargetID(), sharedID);
  EXPECT_EQ(lists->GetListByTargetID(sharedID), first);
  // A second pass finds nothing to change, so the new IDs clash with nothing.
  EXPECT_EQ(project->ValidateProjectIDs()->Count(), 0);
}

TEST_F(ProjectTest, ValidateProjectReportsObjectsNamedLikeVariables)
{
  const auto project = TZBProject::New();
  // The variable shares its name with the first object only. "Other" is registered as well, but
  // the first error must name just the clash.
  Testing::Add(project->GetVariables(), "Sources", TVariableType::btString, "");
  project->GetProjectObjectService()->RegisterObject(std::make_shared<TNamedObject>("Sources", "FileSetObject"));
  project->GetProjectObjectService()->RegisterObject(std::make_shared<TNamedObject>("Other", "FileSetObject"));
  const auto errors = project->ValidateProject(nullptr);
  // Only a lower bound is checked, because the test fixes the first error and not how many follow.
  // The assertion also guards the call to front() below.
  ASSERT_GE(errors->GetErrorCount(), 1);
  const auto first = std::dynamic_pointer_cast<TZBActionValidationError>(errors->GetValidationErrors().front());
  ASSERT_TRUE(first);
  // A clash of names belongs to no particular action, so it is reported on the root action of the
  // first list.
  EXPECT_EQ(first->GetAction(), project->GetActionLists()->GetListByIndex(0)->GetRootAction());
  EXPECT_EQ(first->GetActionListID(), "");
  ASSERT_EQ(first->GetErrors().Count(), 1);
  // Errors are kept as name=message. Here the name is the quoted object name, and the message
  // repeats it after the category, including the double space.
  EXPECT_EQ(first->GetErrors().Strings(0),
            "\"Sources\"=FileSetObject \"Sources\"  has the same name as a Quenvale variable.");
  EXPECT_EQ(first->GetErrorOptionsName(0), "");
}

TEST_F(ProjectTest, ObjectServicesOfTheProject)
{
  const auto project = TZBProject::New();
  const auto object = std::make_shared<TNamedObject>("Files", "FileSetObject");
  project->GetProjectObjectService()->RegisterObject(object);
  project->GetProjectObjectService()->RegisterObject(std::make_shared<TNamedObject>("Set", "PropertySetObject"));
  EXPECT_EQ(project->GetProjectObjectList()->Get_Count(), 2);
  // Both the name and the category are matched without regard to case.
  EXPECT_EQ(project->GetProjObjListPriv()->GetObjectByName("files", "FILESETOBJECT"), object);

  // A stand-in's service falls back to the root project's objects.
  TZBProjectObjectServiceImpl standIn(std::make_shared<TZBProjectObjectList>(), project);
  EXPECT_EQ(standIn.GetRegisteredObject("Files", "FileSetObject"), object);
  // Being reachable through the fallback does not make an object a duplicate.
  EXPECT_FALSE(standIn.IsDuplicateObject("Files", "FileSetObject"));
  EXPECT_EQ(standIn.AquireProjectObject("Files", "FileSetObject"), object);
  standIn.ReleaseObject(object);
  EXPECT_FALSE(std::dynamic_pointer_cast<TZBProjectObjectList>(project->GetProjObjListPriv())->HasEntryLock(object));

  TZBProjectObjectDesignServiceImpl design(nullptr);
  // Without a project the design service throws instead of returning an empty list.
  EXPECT_THROW(design.GetObjectList("FileSetObject"), Exception);
  design.SetProject(project);
  // The category filter ignores case and leaves out the "Set" object, so one of the two registered
  // objects remains.
  const IProjectObjectListPtr files = design.GetObjectList("filesetobject");
  ASSERT_EQ(files->Get_Count(), 1);
  EXPECT_EQ(files->ProjectObjects(0), object);
}

TEST_F(ProjectTest, AcquisitionsLeftByAnActionEndWithIt)
{
  const auto project = TZBProject::New();
  const auto before = std::make_shared<TNamedObject>("Before", "FileSetObject");
  const auto during = std::make_shared<TNamedObject>("During", "FileSetObject");
  project->GetProjectObjectService()->RegisterObject(before);
  project->GetProjectObjectService()->RegisterObject(during);
  // The concrete list is needed for HasEntryLock and GetHeldCount.
  const auto list = std::dynamic_pointer_cast<TZBProjectObjectList>(project->GetProjObjListPriv());
  const IZBActionPtr action = AddAction(project->GetActionLists()->GetStartActionList()->GetRootAction(), "uses");
  const auto context = std::make_shared<Testing::TFakeActionContext>();
  context->Project = project;

  // Acquired before the action starts, so it does not belong to the action and must outlive it.
  list->AquireObject("Before", "FileSetObject");
  action->StartAction(context);
  // Acquired twice and never released here: EndAction has to drop both acquisitions, as one left
  // over would keep the entry lock.
  list->AquireObject("During", "FileSetObject");
  list->AquireObject("During", "FileSetObject");
  action->EndAction(true);

  EXPECT_FALSE(list->HasEntryLock(during));
  // The one acquisition still held is that of "Before", which ends only with the explicit release.
  EXPECT_EQ(list->GetHeldCount(), 1);
  list->ReleaseObject(before);
  EXPECT_FALSE(list->HasEntryLock(before));
}

TEST_F(ProjectTest, ValidationItemsCarryTheCurrentList)
{
  const auto project = TZBProject::New();
  const ITargetPtr list = project->GetActionLists()->GetStartActionList();
  const IZBActionPtr action = AddAction(list->GetRootAction(), "check");
  TZBActionValidateErrorList errors;
  const auto before = std::dynamic_pointer_cast<TZBActionValidationError>(errors.AddActionValidationError(action));
  // An item takes its list when it is added. The call affects "after" but does not reach back to
  // "before", although both concern the same action.
  errors.SetActionList(list);
  const auto after = std::dynamic_pointer_cast<TZBActionValidationError>(errors.AddActionValidationError(action));
  EXPECT_EQ(before->GetActionListID(), "");
  EXPECT_EQ(after->GetActionListID(), list->GetTargetID());
  EXPECT_EQ(after->GetActionListName(), "Default");
  EXPECT_EQ(after->GetActionID(), action->GetObjectID());
  EXPECT_EQ(after->GetActionDesc(), "check");
  // The name and message are joined into one string, and the page is kept under the same index.
  // With one error, index 0 gives "Page" and index 1 throws.
  after->AddError("Prop", "Message", "Page");
  EXPECT_EQ(after->GetErrors().Strings(0), "Prop=Message");
  EXPECT_EQ(after->GetErrorOptionsName(0), "Page");
  EXPECT_THROW(after->GetErrorOptionsName(1), Exception);
  // The error list answers null outside its range, here 0 to 1 for two items, where the item's own
  // GetErrorOptionsName throws.
  EXPECT_EQ(errors.GetValidationError(-1), nullptr);
  EXPECT_EQ(errors.GetValidationError(2), nullptr);
  // Removing the first item moves the later one down from index 1 to 0.
  errors.Remove(before);
  EXPECT_EQ(errors.GetValidationError(0), after);
}
