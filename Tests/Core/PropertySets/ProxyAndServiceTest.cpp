/*
 * Examines the project proxy, which stands in front of a root project but keeps a list of project
 * objects of its own. Plain project data goes straight to the root, while lookups of objects
 * search the proxy's list first and then the root's. The tests register objects on one side or the
 * other and check what is visible from both, by name, by index and as lists. The property-set
 * service, its script members and the design service are covered here as well, including how type
 * filters are read.
 */
#include "Core/FileSets/FileSetTestSupport.h"
#include "Core/Project/Kavlo.Core.Project.Proxy.h"
#include "Core/Project/ProjectTestSupport.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.FileSetObject.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Service.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "PropertySetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Kavlo;
using PropertySetTest::NewSet;

namespace {

// A project object that counts its resets.
class TCountingObject : public TWeakReferencedObject, public IProjectObject
{
public:
  TCountingObject(std::string name, std::string category) : FName(std::move(name)), FCategory(std::move(category)) {}
  std::string Get_Category() override { return FCategory; }
  std::string Get_Name() override { return FName; }
  void Set_Name(const std::string& Value) override { FName = Value; }
  // Counting lets a test tell one reset from two, which a flag could not.
  void Reset() override { ++Resets; }
  int Resets = 0;

private:
  std::string FName;
  std::string FCategory;
};

class ProxyTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The types must be registered before the project is resolved from the container.
    ProjectTest::RegisterProjectTypes();
    PropertySetTest::RegisterPropertySetTypes();
    Root = TCoreIoC::Resolve<IZBProject>();
    Proxy = std::make_shared<TProjectProxy>(Root);
  }

  // Keeps the order of the list, so a comparison checks the sequence as well as the contents.
  static std::vector<std::string> ListNames(IPropertySetList& list)
  {
    std::vector<std::string> names;
    for (int index = 0; index < list.Count(); ++index)
      names.push_back(list.PropertySets(index)->Get_Name());
    return names;
  }

  IZBProjectPtr Root;
  std::shared_ptr<TProjectProxy> Proxy;
};

} // namespace

TEST_F(ProxyTest, ForwardsTheProjectToItsRoot)
{
  Proxy->SetName("Renamed");
  EXPECT_EQ(Root->GetName(), "Renamed");
  EXPECT_EQ(Proxy->GetActionLists(), Root->GetActionLists());
  EXPECT_EQ(Proxy->GetVariables(), Root->GetVariables());
  EXPECT_EQ(Proxy->RootProject(), Root);
  // The object service is the part that is not forwarded. Objects registered through the proxy
  // therefore stay out of the root.
  EXPECT_NE(Proxy->GetProjectObjectService(), Root->GetProjectObjectService());
}

TEST_F(ProxyTest, MergedListHoldsOwnObjectsFirstAndHidesRootNamesakes)
{
  const IPropertySetPtr rootSet = NewSet("Win32 Version Numbers", "Version");
  const IPropertySetPtr rootOther = NewSet("Win32 Version Numbers", "Other");
  // The name differs from the root's set in case and the type is another one, yet it counts as the
  // same object name and hides it.
  const IPropertySetPtr ownSet = NewSet(".Net Assembly Numbers", "VERSION");
  Root->GetProjectObjectService()->RegisterObject(rootSet);
  Root->GetProjectObjectService()->RegisterObject(rootOther);
  Proxy->GetProjectObjectService()->RegisterObject(ownSet);

  const IProjectObjectListPtr merged = Proxy->GetProjectObjectList();
  // Three objects are registered but two are listed: the proxy's VERSION, then the root's Other.
  // The root's Version is left out.
  ASSERT_EQ(merged->Get_Count(), 2);
  EXPECT_EQ(merged->ProjectObjects(0), ownSet);
  EXPECT_EQ(merged->ProjectObjects(1), rootOther);

  Proxy->GetProjectObjectService()->RegisterObject(NewSet("Win32 Version Numbers", "Later"));
  EXPECT_EQ(merged->Get_Count(), 2) << "the merged list is a snapshot";
  // The set registered on the proxy must not have reached the root either.
  EXPECT_FALSE(Root->GetProjectObjectService()->GetRegisteredObject("Later", "PropertySetObject"));
}

TEST_F(ProxyTest, ResetReachesBothLists)
{
  const auto rootObject = std::make_shared<TCountingObject>("A", "ListObject");
  const auto ownObject = std::make_shared<TCountingObject>("B", "ListObject");
  Root->GetProjectObjectService()->RegisterObject(rootObject);
  Proxy->GetProjectObjectService()->RegisterObject(ownObject);
  // One call on the proxy has to reset its own object and the root's, each exactly once.
  Proxy->ResetProjectObjects();
  EXPECT_EQ(rootObject->Resets, 1);
  EXPECT_EQ(ownObject->Resets, 1);
}

TEST_F(ProxyTest, PropertySetServiceSeesOwnSetsThenTheRoots)
{
  const IPropertySetPtr rootSet = NewSet("Win32 Version Info", "RootOnly");
  Root->GetProjectObjectService()->RegisterObject(rootSet);
  const IPropertySetPtr first = NewSet("Win32 Version Numbers", "Twice");
  const IPropertySetPtr dotNet = NewSet(".Net Assembly Info", "DotNet");
  Proxy->GetProjectObjectService()->RegisterObject(first);
  Proxy->GetProjectObjectService()->RegisterObject(dotNet);
  // An object that is no property set. The sets are numbered without it: Twice is 0, DotNet is 1
  // and the root's set follows at 2. Were it counted, the root's set would be at 3.
  Proxy->GetProjectObjectService()->RegisterObject(std::make_shared<TCountingObject>("NotASet", "ListObject"));

  const IPropertySetServicePtr service = Proxy->GetPropertySetService();
  EXPECT_EQ(service->GetPropertySetByName("rootonly"), rootSet);
  // The list holds the proxy's own sets, although a lookup by name or index also reaches the root.
  EXPECT_EQ(ListNames(*service->GetPropertySetList("")), (std::vector<std::string>{"Twice", "DotNet"}));
  EXPECT_EQ(ListNames(*service->GetPropertySetList(GetWin32PropertySetsStrs())), std::vector<std::string>{"Twice"});
  // The quotes keep the blanks inside the first type name. Other is a separate entry that matches
  // no type and is ignored.
  EXPECT_EQ(ListNames(*service->GetPropertySetList("\".net assembly info\" Other")),
            std::vector<std::string>{"DotNet"});
  EXPECT_EQ(service->GetPropertySetIndex("ROOTONLY"), 2);
  EXPECT_EQ(service->GetPropertySetByIndex(2), rootSet);
  // One past the last index gives null and raises nothing.
  EXPECT_EQ(service->GetPropertySetByIndex(3), nullptr);
  EXPECT_EQ(service->GetPropertySetIndex("Missing"), -1);

  const IPropertySetServicePtr rootService = Root->GetPropertySetService();
  // The view goes one way: the root does not see the proxy's sets, and in its own numbering
  // RootOnly is at 0.
  EXPECT_EQ(rootService->GetPropertySetByName("Twice"), nullptr);
  EXPECT_EQ(rootService->GetPropertySetIndex("RootOnly"), 0);
}

TEST_F(ProxyTest, ServiceAndListScriptMembers)
{
  Root->GetProjectObjectService()->RegisterObject(NewSet("Win32 Version Numbers", "Numbers"));
  // Scripts reach the members through numeric ids, so the tests use the implementation class.
  // Names are matched in any case, and an unknown one gives -1.
  auto& service = dynamic_cast<TZBPropertySetServiceImpl&>(*Root->GetPropertySetService());
  EXPECT_EQ(service.GetIDOfName("getpropertysetlist"), 101);
  EXPECT_EQ(service.GetIDOfName("GetPropertySetByIndex"), 104);
  EXPECT_EQ(service.GetIDOfName("Count"), -1);

  Platform::Variant result;
  // The empty string is the type filter and lets every type through.
  const std::vector<Platform::Variant> all{Platform::Variant("")};
  ASSERT_TRUE(service.InvokeMethodOrGet(101, result, all));
  auto list = std::dynamic_pointer_cast<TZBPropertySetList>(result.AsInterface());
  ASSERT_TRUE(list);
  EXPECT_EQ(list->GetIDOfName("findpropertysetbyname"), 202);
  ASSERT_TRUE(list->InvokeMethodOrGet(201, result, {}));
  EXPECT_EQ(result.AsInteger(), 1);
  const std::vector<Platform::Variant> name{Platform::Variant("NUMBERS")};
  ASSERT_TRUE(list->InvokeMethodOrGet(202, result, name));
  EXPECT_EQ(std::dynamic_pointer_cast<IPropertySet>(result.AsInterface())->TypeName(), "Win32 Version Numbers");
  // With one set in the list, index 1 is just outside. The script member raises here, while the
  // service's GetPropertySetByIndex returns null.
  const std::vector<Platform::Variant> outside{Platform::Variant(1)};
  EXPECT_THROW(list->InvokeMethodOrGet(203, result, outside), Exception);
}

TEST_F(ProxyTest, DesignServiceListsTheDesignersPropertySets)
{
  // The design service is process-wide, so the test first makes sure that none is set. The list is
  // then empty but not null, as Count can be called on it.
  SetZBProjectObjectDesignServices(nullptr);
  const IPropertySetDesignServicePtr design = TPropertySetServices::DesignService();
  EXPECT_EQ(design->GetPropertySetList("")->Count(), 0);

  Root->GetProjectObjectService()->RegisterObject(NewSet("Win32 Version Numbers", "A"));
  Root->GetProjectObjectService()->RegisterObject(NewSet(".Net Assembly Numbers", "B"));
  // The object fetched above is used again without asking for a new one, so it has to pick up the
  // designer's services at the time of the call.
  SetZBProjectObjectDesignServices(std::make_shared<TZBProjectObjectDesignServiceImpl>(Root));
  EXPECT_EQ(ListNames(*design->GetPropertySetList("")), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ListNames(*design->GetPropertySetList(GetDotNetPropertySetStrs())), std::vector<std::string>{"B"});
  // Cleared so that a later test does not see this project through the shared setting.
  SetZBProjectObjectDesignServices(nullptr);
}

TEST_F(ProxyTest, ATypeNameWithBlanksIsGivenInDoubleQuotes)
{
  Root->GetProjectObjectService()->RegisterObject(NewSet("Win32 Version Numbers", "A"));
  Root->GetProjectObjectService()->RegisterObject(NewSet(".Net Assembly Numbers", "B"));
  SetZBProjectObjectDesignServices(std::make_shared<TZBProjectObjectDesignServiceImpl>(Root));
  // Builds the expected message from the filter as typed and the type name as registered, with its
  // own case and single blanks.
  const auto refused = [](const std::string& filter, const std::string& type) {
    return "The type filter '" + filter + "' splits the type name '" + type +
      "' at its blanks: give it in double quotes";
  };
  // Outside quotes a filter is split at blanks and commas. If neighbouring pieces put together
  // spell a registered type, the filter is refused with a hint to quote it, as in "win32
  // version,numbers" or with two blanks after .Net. "Win32 Version" is just part of a type name,
  // so it simply matches nothing.
  const struct
  {
    std::string Filter;
    std::vector<std::string> Listed;
    std::string Error;
  } cases[] = {
    {"\"Win32 Version Numbers\"", {"A"}, ""},
    {"\"win32 version numbers\",\".NET ASSEMBLY NUMBERS\"", {"A", "B"}, ""},
    {"Win32 Version Numbers", {}, refused("Win32 Version Numbers", "Win32 Version Numbers")},
    {"\"Win32 Version Numbers\" .Net  Assembly Numbers",
     {},
     refused("\"Win32 Version Numbers\" .Net  Assembly Numbers", ".Net Assembly Numbers")},
    {"win32 version,numbers", {}, refused("win32 version,numbers", "Win32 Version Numbers")},
    {"Win32 Version", {}, ""},
    {"\"No such type\" Other", {}, ""},
  };
  const IPropertySetDesignServicePtr design = TPropertySetServices::DesignService();
  const IPropertySetServicePtr service = Root->GetPropertySetService();
  // The design service and the project's own service must read a filter alike, so both run through
  // the same cases.
  for (const auto& c : cases)
    for (const auto& list : {std::function([&] { return design->GetPropertySetList(c.Filter); }),
                             std::function([&] { return service->GetPropertySetList(c.Filter); })}) {
      try {
        EXPECT_EQ(ListNames(*list()), c.Listed) << c.Filter;
        // Reached when nothing was raised, so a case that expects a message fails here. An
        // unexpected exception fails in the handler, where its text is compared with an empty
        // string.
        EXPECT_EQ(c.Error, "") << c.Filter;
      } catch (const EPropertySetException& error) {
        EXPECT_EQ(error.Message(), c.Error) << c.Filter;
      }
    }
  SetZBProjectObjectDesignServices(nullptr);
}

TEST_F(ProxyTest, FileSetsIndexOwnObjectsFirstThenTheRoots)
{
  Testing::RegisterFileSetTypes();
  // The root here is itself a stand-in, whose file-set side answers for its list.
  const auto root = std::make_shared<TProjectProxy>(Root);
  const auto rootFileSet = std::make_shared<TZBFileSetObject>();
  rootFileSet->Set_Name("Sources");
  root->GetProjectObjectService()->RegisterObject(rootFileSet);
  const auto proxy = std::make_shared<TProjectProxy>(root);
  const auto ownFileSet = std::make_shared<TZBFileSetObject>();
  ownFileSet->Set_Name("Own");
  // An own object that shares its name with the root's file set but is a property set. It takes
  // index 0, yet a search for the file set Sources must pass over it.
  proxy->GetProjectObjectService()->RegisterObject(NewSet("Win32 Version Numbers", "Sources"));
  proxy->GetProjectObjectService()->RegisterObject(ownFileSet);

  const std::shared_ptr<IZBFileSetService> fileSets = proxy->GetFileSetAPI();
  // The proxy is itself the file-set service, so both sides are compared as pointers to that
  // interface.
  ASSERT_EQ(fileSets.get(), static_cast<IZBFileSetService*>(proxy.get()));
  // Own objects are counted whatever their kind: the property set is 0, Own is 1, and the root's
  // file set follows at 2. This differs from the property-set service, which leaves other objects
  // out of its numbering.
  EXPECT_EQ(fileSets->GetFileSetIndex("sources"), 2);
  EXPECT_EQ(fileSets->GetFileSetByIndex(2), rootFileSet);
  EXPECT_EQ(fileSets->GetFileSetIndex("Own"), 1);
  EXPECT_EQ(fileSets->GetFileSetByIndex(0), nullptr) << "an own object that is no file set";
  EXPECT_EQ(fileSets->GetFileSetByName("SOURCES"), rootFileSet);
  EXPECT_EQ(fileSets->GetFileSetIndex("Missing"), -1);
  const IZBFileSetListPtr own = fileSets->GetFileSetList();
  // The list holds the proxy's own file sets and leaves out the root's, although the lookups above
  // do find that one.
  ASSERT_EQ(own->GetCount(), 1);
  EXPECT_EQ(own->GetFileSet(0), ownFileSet);
  EXPECT_EQ(root->GetFileSetByName("Own"), nullptr);
  EXPECT_TRUE(proxy->GetFileSetService());
}
