/*
 * Tests how a project's file sets are found, locked and reached from scripts. Typically a test
 * puts file sets into a project object list and builds a service over that list and an object
 * service, in one case with a root project whose file sets come after the list's own. A file set
 * taken with an Aquire call stays locked for other threads until ReleaseFileSet, as long as the
 * object service exists. Further tests call the script wrappers by numeric id, read the
 * design-time list through a registered designer, and use the service of a project built by the
 * container.
 */
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.Service.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Service.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "FileSetTestSupport.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace Kavlo;
using namespace Kavlo::Testing;

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// A root project that offers only its project objects.
class TRootProject : public TWeakReferencedObject, public virtual IZBProject
{
public:
  // Must stay declared before Service, whose initializer passes this list on. Members are
  // initialized in declaration order, so swapping the two would read the pointer before it exists.
  std::shared_ptr<TZBProjectObjectList> Objects = std::make_shared<TZBProjectObjectList>();
  IProjectObjectServicePtr Service = std::make_shared<TZBProjectObjectServiceImpl>(Objects, nullptr);

  // Empty braces return the default of the type: an empty string, false, zero or a null pointer. A
  // test that makes the service ask this project for more than its objects has to fill in the
  // matching method first.
  std::string GetName() override { return {}; }
  void SetName(const std::string& Value) override {}
  std::string GetFileName() override { return {}; }
  void SetFileName(const std::string& Value) override {}
  void SetModified(bool Value) override {}
  bool GetModified() override { return {}; }
  void SetIsIncluded(bool Value) override {}
  bool GetIsIncluded() override { return {}; }
  void SetEditPassword(const std::string& Value) override {}
  std::string GetEditPassword() override { return {}; }
  IZBProjectGlobalScriptPtr GetProjectGlobalScript(const std::string& scriptLanguage) override { return {}; }
  IZBProjectGlobalScriptPtr GetProjectGlobalScript(int index) override { return {}; }
  int GetProjectGlobalScriptCount() override { return {}; }
  std::unique_ptr<Platform::TStringList> ValidateProjectIDs() override { return {}; }
  std::shared_ptr<ITargetCollection> GetActionLists() override { return {}; }
  IVariableNameSpacePtr GetVariables() override { return {}; }
  // Service works on the same list that GetProjectObjectList returns, so an object added to
  // Objects is visible by either way.
  std::shared_ptr<IProjectObjectService> GetProjectObjectService() override { return Service; }
  std::shared_ptr<IProjectObjectList> GetProjectObjectList() override { return Objects; }
  std::shared_ptr<IPropertySetService> GetPropertySetService() override { return {}; }
  // Null here means the root's file sets can be reached only through its project objects, not
  // through a file set service of its own.
  std::shared_ptr<IFileSetService> GetFileSetService() override { return {}; }
  std::shared_ptr<IZBFileSetService> GetFileSetAPI() override { return {}; }
  IVariableNameSpacePtr GetRuntimeDefinedVariables() override { return {}; }
  std::string GetProjectAuthor() override { return {}; }
  std::string GetProjectNotes() override { return {}; }
  void SetProjectAuthor(const std::string& Value) override {}
  void SetProjectNotes(const std::string& Value) override {}
  std::string GetProjectID() override { return {}; }
  void SetProjectID(const std::string& value) override {}
  TCryptoAlgorithm GetCryptoAlgorithm() override { return {}; }
  void SetCryptoAlgorithm(TCryptoAlgorithm value) override {}
  void ReloadAllCustomActionsFromPackageDefs() override {}
  bool GetProjectHasActions() override { return {}; }
  void ResetBuildStatus() override {}
  int GetMyRefCount() override { return {}; }
  std::shared_ptr<IZBActionValidateErrorList>
  ValidateProject(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance) override
  {
    return {};
  }
  std::shared_ptr<IZBActionValidateErrorList>
  ValidateSelectedActions(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance,
                          const std::vector<std::shared_ptr<IZBAction>>& selectedActions,
                          bool includeChildActions) override
  {
    return {};
  }
  void ResetProjectObjects() override {}
  void ResetLocalVariables() override {}
  std::shared_ptr<IProjectDebuggingInfo> ProjectDebuggingInfo() override { return {}; }
  std::shared_ptr<IZBAction> FindActionByOriginalID(const std::string& originalID) override { return {}; }
  void AddRuntimeDefinedVariable(const std::string& AName, TVariableType AType, const std::string& AFormatString,
                                 const std::string& ADefaultValue, bool makeEnv, bool isMacro,
                                 bool isPersistent) override
  {}
  void AddRuntimeDefinedVariable(const IVariablePtr& variable) override {}
  void ProjectInfoGetWatchesList(Platform::TStringList& AList) override {}
  void ProjectInfoSetWatchesList(const Platform::TStringList& AList) override {}
  void ProjectInfoUpdatePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override {}
  void ProjectInfoSavePersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override {}
  void ProjectInfoLoadPersistentVariables(const IVariableNameSpacePtr& variableNameSpace) override {}
  void ProjectInfoSetCollapsedNodeStates(const Platform::TStringList& AList) override {}
  void ProjectInfoGetCollapsedNodeStates(Platform::TStringList& AList) override {}
  void ProjectInfoActionPersistValue(const std::string& AActionID, const std::string& AValueName,
                                     const std::string& AValue) override
  {}
  std::string ProjectInfoActionRetrieveValue(const std::string& AActionID, const std::string& AValueName) override
  {
    return {};
  }
  void ProjectInfoActionClearPersistValues(const std::string& AActionID) override {}
  void ProjectInfoPropertySetPersistValue(const std::string& APropSetName, const std::string& AValueName,
                                          const std::string& AValue) override
  {}
  std::string ProjectInfoPropertySetRetrieveValue(const std::string& APropSetName,
                                                  const std::string& AValueName) override
  {
    return {};
  }
  void ProjectInfoPropertySetClearValues(const std::string& APropSetName) override {}
  bool ProjectInfoPropertySetSectionExists(const std::string& APropSetName) override { return {}; }
  void ProjectInfoPropertySetGetNames(const std::string& APropSetName, Platform::TStringList& ANamesSL) override {}
  void ProjectInfoApplyProjectProperties(double ALastBuildStart, double ALastBuildRun, bool ALastBuildState,
                                         const std::string& ALastBuildID) override
  {}
  void SaveProjectInfo() override {}
  void LoadProjectInfo(bool AttemptToUpgrade) override {}
  std::string GetProjectInfoFilename() override { return {}; }
  bool GetProjectInfoModified() override { return false; }
};
#pragma GCC diagnostic pop

// A project object filed under the file sets' category that is none.
class TNotAFileSet : public TWeakReferencedObject, public virtual IProjectObject
{
public:
  // This string alone places the object among the file sets. The class implements no file set
  // interface, so a cast to one gives null.
  std::string Get_Category() override { return "fileSetObject"; }
  std::string Get_Name() override { return "Impostor"; }
  void Set_Name(const std::string&) override {}
  void Reset() override {}
};

class FileSetServiceTest : public ::testing::Test
{
protected:
  static std::shared_ptr<TZBFileSetObject> NewFileSet(const std::string& name)
  {
    auto fileSet = std::make_shared<TZBFileSetObject>();
    fileSet->SetName(name);
    return fileSet;
  }

  // Runs the registration through the comma operator and stores true. It has to stay above A and
  // B, because members are initialized in order and the file set types must be registered before
  // those two are built.
  const bool Registered = (RegisterFileSetTypes(), true);
  std::shared_ptr<TZBProjectObjectList> Objects = std::make_shared<TZBProjectObjectList>();
  IProjectObjectServicePtr ObjectService = std::make_shared<TZBProjectObjectServiceImpl>(Objects, nullptr);
  // Created and named but not yet in Objects; each test adds the ones it needs, which also fixes
  // their indexes.
  std::shared_ptr<TZBFileSetObject> A = NewFileSet("A"), B = NewFileSet("B");
};

TEST_F(FileSetServiceTest, ListsAndFindsTheProjectsFileSets)
{
  Objects->AddObject(A);
  Objects->AddObject(B);
  TZBFileSetServiceImpl service(Objects, nullptr, ObjectService);

  const IFileSetListPtr list = service.GetFileSetList();
  ASSERT_EQ(list->Count(), 2);
  // The list keeps the order in which the objects were added.
  EXPECT_EQ(list->FileSets(0)->Get_Name(), "A");
  EXPECT_EQ(list->FileSets(1)->Get_Name(), "B");
  // An index past either end gives null instead of an exception, so callers must check the result.
  EXPECT_EQ(list->FileSets(2), nullptr);
  EXPECT_EQ(list->FileSets(-1), nullptr);
  EXPECT_EQ(list->FindFileSetByName("b")->Get_Name(), "B");
  EXPECT_EQ(list->FindFileSetByName("c"), nullptr);

  // Names match in any case. A missing name gives -1 here but a null pointer from
  // GetFileSetByName, so the two failures are tested differently.
  EXPECT_EQ(service.GetFileSetIndex("b"), 1);
  EXPECT_EQ(service.GetFileSetIndex("missing"), -1);
  EXPECT_EQ(service.GetFileSetByIndex(0)->Get_Name(), "A");
  EXPECT_EQ(service.GetFileSetByIndex(2), nullptr);
  EXPECT_EQ(service.GetFileSetByName("missing"), nullptr);
}

TEST_F(FileSetServiceTest, ObjectFiledAsFileSetThatIsNoneIsAnError)
{
  Objects->AddObject(std::make_shared<TNotAFileSet>());
  TZBFileSetServiceImpl service(Objects, nullptr, ObjectService);
  // The name asked for is not the name of the object, so the exception does not depend on a match:
  // one wrongly filed object is enough to make the lookup fail.
  EXPECT_THROW(service.GetFileSetByName("A"), Exception);
}

TEST_F(FileSetServiceTest, StandInFindsTheRootsFileSetsButDoesNotListThem)
{
  auto root = std::make_shared<TRootProject>();
  root->Objects->AddObject(B);
  Objects->AddObject(A);
  // The root holds B and the project's own list holds A, so each result below shows which of the
  // two was searched.
  TZBFileSetServiceImpl service(Objects, root, ObjectService);

  EXPECT_EQ(service.GetFileSetByName("b")->Get_Name(), "B");
  // The root's file sets are numbered after the project's own: A takes index 0, so B, the root's
  // first, gets 1 + 0 = 1.
  EXPECT_EQ(service.GetFileSetIndex("B"), 1);
  EXPECT_EQ(service.GetFileSetByIndex(1)->Get_Name(), "B");
  // Only A is counted. Index 1 is therefore valid for GetFileSetByIndex but lies outside this
  // list, and the two must not be mixed in a loop.
  EXPECT_EQ(service.GetFileSetList()->Count(), 1);
}

TEST_F(FileSetServiceTest, ScriptMembersOfTheWrapper)
{
  // The wrapper works on A itself, so what is written through it can be read back from A below.
  TZBFileSetWrapperImpl wrapper(A);
  const std::pair<const char*, int> ids[] = {
    {"refresh", 201}, {"ISEMPTY", 211}, {"OutputQuoteType", 207}, {"File", -1}};
  // Script names are matched in any case, and an unknown name gives -1.
  for (const auto& [name, id] : ids)
    EXPECT_EQ(wrapper.GetIDOfName(name), id) << name;
  EXPECT_EQ(TZBFileSetListImpl().GetIDOfName("filesets"), 203);
  EXPECT_EQ(TZBFileSetServiceImpl(Objects, nullptr, ObjectService).GetIDOfName("GetFileSetList"), 200);

  Platform::Variant result;
  ASSERT_TRUE(wrapper.InvokeMethodOrGet(211, result, {}));
  EXPECT_TRUE(result.AsBoolean()); // never refreshed
  // An id the wrapper does not know is reported by returning false, not by an exception.
  EXPECT_FALSE(wrapper.InvokeMethodOrGet(300, result, {}));

  // A write takes the low byte of the value.
  EXPECT_TRUE(wrapper.InvokePropertyPut(206, Platform::Variant(256 + 4), {}));
  // 256 + 4 = 260 is 0x104, whose low byte is 4, the value of spSpace.
  EXPECT_EQ(A->GetOutputSeparator(), TFileSetSepType::spSpace);
  // Unlike an unknown id, a value that is not accepted for a known property raises an exception.
  EXPECT_THROW(wrapper.InvokePropertyPut(207, Platform::Variant(3), {}), Exception);
  // No write is accepted for this id: the call returns false and the name stays as it was.
  EXPECT_FALSE(wrapper.InvokePropertyPut(208, Platform::Variant("Renamed"), {}));
  EXPECT_EQ(A->Get_Name(), "A");
}

TEST_F(FileSetServiceTest, AcquireWaitsUntilTheHolderReleases)
{
  Objects->AddObject(A);
  TZBFileSetServiceImpl service(Objects, nullptr, ObjectService);

  const IFileSetPtr held = service.AquireFileSetByName("a");
  // This check comes before the thread is started, because leaving the test with a thread not yet
  // joined would end the whole process.
  ASSERT_NE(held, nullptr);
  std::atomic<bool> acquired = false;
  // The second request has to come from another thread, as this one already holds the lock. It
  // asks by index where the first asked by name, so both ways must lead to the same lock.
  std::thread other([&] {
    const IFileSetPtr second = service.AquireFileSetByIndex(0);
    // Set only after the acquire call has returned, so false means the thread has not got past it.
    acquired = second != nullptr;
    service.ReleaseFileSet(second);
  });
  // Gives the other thread time to start and reach the lock before the flag is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(acquired); // still waiting for the holder
  // Must come before the join: the other thread ends only once it gets the lock, so joining first
  // would wait forever.
  service.ReleaseFileSet(held);
  other.join();
  EXPECT_TRUE(acquired);
  // Both holders have released, so no lock may be left on A.
  EXPECT_FALSE(Objects->HasEntryLock(A));
  // A missing name returns null at once, without waiting for anything.
  EXPECT_EQ(service.AquireFileSetByName("missing"), nullptr);
}

TEST_F(FileSetServiceTest, WithoutTheObjectServiceFileSetsComeUnlocked)
{
  Objects->AddObject(A);
  auto gone = std::make_shared<TZBProjectObjectServiceImpl>(Objects, nullptr);
  TZBFileSetServiceImpl service(Objects, nullptr, gone);
  // Drops the test's only reference to this object service. The file set service was given it but
  // does not keep it alive, so from here on it has nothing to lock with.
  gone.reset();

  const IFileSetPtr first = service.AquireFileSetByName("A");
  ASSERT_NE(first, nullptr);
  // The first file set is still held, yet this thread must get it too. If a lock were taken after
  // all, the join below would not return.
  std::thread other([&] { EXPECT_NE(service.AquireFileSetByName("A"), nullptr); });
  other.join();
  // Releasing a file set that was handed out without a lock is allowed and leaves no lock behind.
  service.ReleaseFileSet(first);
  EXPECT_FALSE(Objects->HasEntryLock(A));
}

// A designer's view of the project: every object of a category.
class TDesignService : public TWeakReferencedObject, public virtual IProjectObjectDesignService
{
public:
  std::shared_ptr<TZBProjectObjectList> Objects = std::make_shared<TZBProjectObjectList>();
  IProjectObjectPtr GetRegisteredObject(const std::string& name, const std::string& category) override
  {
    return Objects->GetObjectByName(name, category);
  }
  // The category is ignored and the whole list handed out; the test below puts only file sets into
  // it.
  IProjectObjectListPtr GetObjectList(const std::string&) override { return Objects; }
};

TEST_F(FileSetServiceTest, DesignTimeListNeedsADesigner)
{
  // With no designer registered the result is an empty list, not null.
  EXPECT_EQ(TCoreFileSets::DesignService()->GetFileSets()->GetCount(), 0);
  auto design = std::make_shared<TDesignService>();
  design->Objects->AddObject(A);
  design->Objects->AddObject(B);
  SetZBProjectObjectDesignServices(design);
  const IZBFileSetListPtr list = TCoreFileSets::DesignService()->GetFileSets();
  // The designer is registered globally, so it is removed before the assertions, where a failing
  // one could leave the test early. The list stays usable afterwards.
  SetZBProjectObjectDesignServices(nullptr);
  ASSERT_EQ(list->GetCount(), 2);
  // Compares pointers: the design-time list returns the very object that was added, not a copy.
  EXPECT_EQ(list->FindFileSet("b"), B);
}

} // namespace

#include "Core/Project/ProjectTestSupport.h"

namespace {

TEST(ProjectFileSetService, FindsTheFileSetsTheProjectRegisters)
{
  // Both registrations must come before Resolve, which builds the project from the registered
  // types.
  RegisterFileSetTypes();
  ProjectTest::RegisterProjectTypes();
  const IZBProjectPtr project = TCoreIoC::Resolve<IZBProject>();
  auto fileSet = std::make_shared<TZBFileSetObject>();
  fileSet->SetName("Sources");
  // Registers through the project's object service instead of adding to a list directly; the file
  // set service obtained next has to see the same objects.
  project->GetProjectObjectService()->RegisterObject(fileSet);

  const IFileSetServicePtr service = project->GetFileSetService();
  ASSERT_NE(service, nullptr);
  EXPECT_EQ(service->GetFileSetIndex("sources"), 0);
  const IFileSetPtr held = service->AquireFileSetByName("Sources");
  ASSERT_NE(held, nullptr);
  // Pairs with the acquire above; without it the file set would stay locked for other threads.
  service->ReleaseFileSet(held);
}

} // namespace
