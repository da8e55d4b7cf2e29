/*
 * Checks what scripts see when they reach engine objects through the dispatch interface, and what
 * engine code sees of the objects scripts hand back. Some objects are reached through a wrapper
 * from the registry, while others (the project object list, the object service, the project proxy
 * and the design services) implement the interface themselves, with member numbers of their own.
 * The tests build a small project, register sets in it, then look up a member's ID by name, invoke
 * it and compare the result code, the returned variant or the exception data. The design service
 * tests also depend on a process-wide service, which a guard object installs and removes again.
 */
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.IncludeProjectAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Comment.h"
#include "Core/Kavlo.Core.IoC.h"
#include "Core/Project/Kavlo.Core.Project.Proxy.h"
#include "Core/Project/Kavlo.Core.Project.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.FileSetObject.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Scripting/Kavlo.Core.Scripting.DispatchWrapper.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "ScriptingTestSupport.h"
#include "Support/CoreEnvironment.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Kavlo;
using namespace Kavlo::Platform;
using namespace ScriptingTest;

namespace {

// Creates the set through the type registry, by type name, so it carries a real property set type.
// The design service test filters on that same type name, so changing the string here alters the
// counts expected there.
IPropertySetPtr NewPropertySet(const std::string& name)
{
  const IPropertySetPtr set = TPropertySetServices::TypeRegistry()->CreatePropertySet("Win32 Version Numbers");
  set->Set_Name(name);
  return set;
}

std::shared_ptr<TZBFileSetObject> NewFileSet(const std::string& name)
{
  auto fileSet = std::make_shared<TZBFileSetObject>();
  fileSet->SetName(name);
  return fileSet;
}

} // namespace

// Takes one object of each kind, with one member whose value the test has set, and reads that
// member in three spellings, for example Description, description and DESCRIPTION. A lookup that
// respected letter case would fail on two of them.
TEST(CoreClassesForScripts, EngineClassesAreVisibleByNameInAnyLetterCase)
{
  const auto action = std::make_shared<TCommentAction>();
  action->SetDescription("note");
  const auto project = TZBProject::New();
  project->SetName("Nightly");
  const auto variable = std::make_shared<TVariable>();
  variable->SetName("TARGET");
  const auto strings = std::make_shared<TStringList>();
  strings->Add("line");

  // What goes into the failure messages, Script is the object as a script sees it. The string list
  // comes from a registry function of its own, and its Count is 1 because one line was added
  // above.
  const struct
  {
    const char* What;
    IDispatchPtr Script;
    const char* Member;
    Variant Value;
  } cases[] = {
    {"action", TDispatchWrapperRegistry::GetDispatchWrapper(action), "Description", Variant("note")},
    {"project", TDispatchWrapperRegistry::GetDispatchWrapper(IInterfacePtr(project)), "Name", Variant("Nightly")},
    {"variable", TDispatchWrapperRegistry::GetDispatchWrapper(variable), "Name", Variant("TARGET")},
    {"property set", TDispatchWrapperRegistry::GetDispatchWrapper(NewPropertySet("Version")), "Name",
     Variant("Version")},
    {"file set", TDispatchWrapperRegistry::GetDispatchWrapper(NewFileSet("Sources")), "Name", Variant("Sources")},
    {"string list", TDispatchWrapperRegistry::GetStringListWrapper(strings), "Count", Variant(1)},
  };
  for (const auto& c : cases) {
    // Stops the test here on a null wrapper, since the reads below dereference it.
    ASSERT_NE(c.Script, nullptr) << c.What;
    std::string lower = c.Member, upper = c.Member;
    std::ranges::transform(lower, lower.begin(), [](char ch) { return static_cast<char>(std::tolower(ch)); });
    std::ranges::transform(upper, upper.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
    for (const std::string& name : {std::string(c.Member), lower, upper}) {
      const TCall call = Get(*c.Script, name);
      EXPECT_EQ(call.Code, S_OK) << c.What << "." << name;
      EXPECT_EQ(call.Result, c.Value) << c.What << "." << name;
    }
  }
}

TEST(CoreClassesForScripts, FileSetsShowTheirEntriesAsFile)
{
  // The new set has no entries, so even index 0 lies outside it. Getting an exception rather than
  // an unknown name or a bad argument shows that the call reached the member.
  const IDispatchPtr script = TDispatchWrapperRegistry::GetDispatchWrapper(NewFileSet("Empty"));
  const TCall call = CallMethod(*script, "file", {Variant(0)});
  EXPECT_EQ(call.Code, DISP_E_EXCEPTION) << "an index outside the list raises";
  EXPECT_EQ(script->GetMemberKind(IDOf(*script, "File")), TDispMemberKind::dmkMethod);
}

TEST(HandWrittenScriptObjects, TheProjectObjectListAnswersThroughTheDispatchInterface)
{
  const auto list = std::make_shared<TZBProjectObjectList>();
  list->AddObject(NewPropertySet("Version"));
  // The list is used as a dispatch object directly, with no wrapper from the registry between, so
  // the fixed IDs 200 and 201 below are the list's own.
  IDispatch& script = *list;

  // Both slots start at 0, a value that neither expected answer has, so the checks below prove
  // that the lookup wrote to both of them even though it reports failure as a whole.
  DISPID ids[2] = {0, 0};
  const std::string names[] = {"COUNT", "Nope"};
  EXPECT_EQ(script.GetIDsOfNames(names, ids), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(ids[0], 200) << "the names before the unknown one are answered";
  EXPECT_EQ(ids[1], DISPID_UNKNOWN);

  // The getter's spelling, get_count, reads the same number as the property Count would: one
  // object was added, so 1.
  EXPECT_EQ(Get(script, "get_count").Result, Variant(1));
  EXPECT_EQ(script.GetMemberKind(200), TDispMemberKind::dmkProperty);
  EXPECT_EQ(script.GetMemberKind(201), TDispMemberKind::dmkMethod);

  // The set is registered as Version and sought as version, so the search ignores letter case. The
  // type is asserted before the pointer, and the pointer before it is dereferenced.
  const TCall found = CallMethod(script, "FindObjectByName", {Variant("version")});
  ASSERT_EQ(found.Result.VarType(), varDispatch);
  ASSERT_NE(found.Result.AsDispatch(), nullptr);
  EXPECT_EQ(Get(*found.Result.AsDispatch(), "Name").Result, Variant("Version"));
  const TCall missing = CallMethod(script, "FindObjectByName", {Variant("other")});
  // A search without a hit still gives a dispatch variant, holding a null pointer, rather than
  // Null or Empty. A script can therefore test the result for Nothing in the same way whether or
  // not the object exists.
  EXPECT_EQ(missing.Result.VarType(), varDispatch);
  EXPECT_EQ(missing.Result.AsDispatch(), nullptr) << "no object is Nothing";

  // The list holds one object, so index 5 is out of range. The failure arrives as exception data
  // with code 9999 and some text, not as a C++ exception leaving the call.
  const TCall outside = CallMethod(script, "ProjectObjects", {Variant(5)});
  EXPECT_EQ(outside.Code, DISP_E_EXCEPTION);
  EXPECT_EQ(outside.Excep.Code, 9999);
  EXPECT_FALSE(outside.Excep.Description.empty());
  // Two kinds of bad ID give different codes: a number that no member of the list has ends in
  // E_FAIL, while DISPID_UNKNOWN is turned down as a member not found.
  EXPECT_EQ(Invoke(script, 299, DISPATCH_METHOD).Code, E_FAIL) << "a member the object does not answer";
  EXPECT_EQ(Invoke(script, DISPID_UNKNOWN, DISPATCH_METHOD).Code, DISP_E_MEMBERNOTFOUND);
}

TEST(HandWrittenScriptObjects, TheProjectObjectServiceRegistersWhatScriptsPass)
{
  const auto project = TZBProject::New();
  const auto script = Supports<IDispatch>(project->GetProjectObjectService());
  ASSERT_NE(script, nullptr);
  const IPropertySetPtr set = NewPropertySet("Shared");
  // GetObject gives the variant a script would hold for this set. Passing it back to
  // RegisterObject makes the service find the engine object behind it.
  const Variant setScript = set->GetObject();
  ASSERT_EQ(setScript.VarType(), varDispatch);

  EXPECT_EQ(CallMethod(*script, "RegisterObject", {setScript}).Code, S_OK);
  // The name is given in lower case, so the duplicate check ignores case just as the searches do.
  // It has to run between registering and unregistering to find the set.
  EXPECT_EQ(CallMethod(*script, "IsDuplicateObject", {Variant("shared"), Variant("PropertySetObject")}).Result,
            Variant(true));
  EXPECT_EQ(CallMethod(*script, "RegisterObject", {Variant(3)}).Code, E_FAIL) << "no project object";
  EXPECT_EQ(CallMethod(*script, "UnRegisterObject", {setScript}).Code, S_OK);
  // Asks the engine side directly, so the removal is confirmed without going through the script
  // interface that performed it.
  EXPECT_EQ(project->GetProjectObjectService()->GetRegisteredObject("Shared", "PropertySetObject"), nullptr);
}

TEST(HandWrittenScriptObjects, TheProjectProxyAnswersTheMembersOfItsServices)
{
  const IZBProjectPtr root = TCoreIoC::Resolve<IZBProject>();
  // One set goes to the root project and one to the proxy built over it. The calls below then show
  // that the proxy's script members find objects of both.
  root->GetProjectObjectService()->RegisterObject(NewPropertySet("RootOnly"));
  const auto proxy = std::make_shared<TProjectProxy>(root);
  proxy->GetProjectObjectService()->RegisterObject(NewFileSet("Own"));
  IDispatch& script = *proxy;

  const TCall set = CallMethod(script, "GetPropertySetByName", {Variant("rootonly")});
  ASSERT_EQ(set.Code, S_OK);
  ASSERT_NE(set.Result.AsDispatch(), nullptr);
  EXPECT_EQ(Get(*set.Result.AsDispatch(), "Name").Result, Variant("RootOnly"));
  // Own is the one file set registered here, so its index is 0; the property set in the root does
  // not count towards it.
  EXPECT_EQ(CallMethod(script, "GetFileSetIndex", {Variant("OWN")}).Result, Variant(0));
  EXPECT_EQ(CallMethod(script, "IsDuplicateObject", {Variant("Own"), Variant("FileSetObject")}).Result, Variant(true));
  EXPECT_EQ(script.GetMemberKind(IDOf(script, "GetFileSetList")), TDispMemberKind::dmkMethod);
  // The proxy answers for its services' members and not for a project's Name, so that name has no
  // ID. An unused number such as 42 gives member not found here, unlike the E_FAIL of the project
  // object list.
  EXPECT_EQ(IDOf(script, "Name"), DISPID_UNKNOWN);
  EXPECT_EQ(Invoke(script, 42, DISPATCH_METHOD).Code, DISP_E_MEMBERNOTFOUND);
}

namespace {

// A project object of the property sets' category that is no property set.
class TNotASet : public TWeakReferencedObject, public IProjectObject
{
public:
  // This string places the object among the property sets although the class does not implement
  // their interface. The mismatch is what makes listing the sets fail in the error test below.
  std::string Get_Category() override { return "PropertySetObject"; }
  std::string Get_Name() override { return "Impostor"; }
  void Set_Name(const std::string&) override {}
  void Reset() override {}
};

// A project installed as the designer's open project for the test's length.
class TInstalledDesignProject
{
public:
  // Project and Service have their initializers run before this body, so the service is complete
  // when it is installed.
  TInstalledDesignProject() { SetZBProjectObjectDesignServices(Service); }
  // Clears the process-wide pointer when the test ends, also when a failed ASSERT leaves the test
  // early, so a later test does not inherit this project.
  ~TInstalledDesignProject() { SetZBProjectObjectDesignServices(nullptr); }
  // A copy would clear the installed service when it was destroyed, while the first object still
  // relied on it.
  TInstalledDesignProject(const TInstalledDesignProject&) = delete;
  TInstalledDesignProject& operator=(const TInstalledDesignProject&) = delete;

  // Must stay declared before Service, whose initializer takes this project; members are
  // initialized in order of declaration.
  const IZBProjectPtr Project = TZBProject::New();
  const std::shared_ptr<TZBProjectObjectDesignServiceImpl> Service =
    std::make_shared<TZBProjectObjectDesignServiceImpl>(Project);
};

IDispatchPtr PropertySetDesignScript()
{
  return Supports<IDispatch>(TPropertySetServices::DesignService());
}

} // namespace

TEST(HandWrittenScriptObjects, TheDesignServicesListTheDesignersObjectsForScripts)
{
  TInstalledDesignProject designer;
  designer.Project->GetProjectObjectService()->RegisterObject(NewPropertySet("Shared"));
  designer.Project->GetProjectObjectService()->RegisterObject(NewFileSet("Sources"));
  IDispatch& objects = *designer.Service;
  const IDispatchPtr sets = PropertySetDesignScript();
  ASSERT_NE(sets, nullptr);

  // IDs belong to the object that gives them: 200 is GetObjectList on one service and
  // GetPropertySetList on the other. RegisterObject has no ID here, so scripts can look up the
  // designer's objects but not add to them through this service.
  const struct
  {
    IDispatch* Script;
    const char* Name;
    DISPID ID;
  } ids[] = {{&objects, "GETOBJECTLIST", 200},
             {&objects, "getRegisteredObject", 201},
             {sets.get(), "GetPropertySetList", 200},
             {&objects, "RegisterObject", DISPID_UNKNOWN}};
  for (const auto& c : ids)
    EXPECT_EQ(IDOf(*c.Script, c.Name), c.ID) << c.Name;

  const TCall list = CallMethod(objects, "GetObjectList", {Variant("propertysetOBJECT")});
  ASSERT_EQ(list.Code, S_OK);
  ASSERT_NE(list.Result.AsDispatch(), nullptr);
  EXPECT_EQ(Get(*list.Result.AsDispatch(), "Count").Result, Variant(1)) << "the category in any letter case";
  const TCall found = CallMethod(objects, "GetRegisteredObject", {Variant("SHARED"), Variant("PropertySetObject")});
  ASSERT_NE(found.Result.AsDispatch(), nullptr);
  EXPECT_EQ(Get(*found.Result.AsDispatch(), "Name").Result, Variant("Shared"));
  // The name exists, but under another category. Both have to match, otherwise the result is
  // Nothing.
  EXPECT_EQ(
    CallMethod(objects, "GetRegisteredObject", {Variant("Shared"), Variant("FileSetObject")}).Result.AsDispatch(),
    nullptr);

  // A type name containing blanks stands in double quotes to count as one name. The designer's
  // project holds one set, of type Win32 Version Numbers, so that filter counts 1 and the .Net one
  // counts 0.
  const struct
  {
    const char* Filter;
    int Count;
  } filters[] = {{"", 1}, {"\"Win32 Version Numbers\"", 1}, {"\".Net Assembly Info\"", 0}};
  for (const auto& c : filters) {
    const TCall setList = CallMethod(*sets, "GetPropertySetList", {Variant(c.Filter)});
    ASSERT_EQ(setList.Code, S_OK) << c.Filter;
    EXPECT_EQ(Get(*setList.Result.AsDispatch(), "Count").Result, Variant(c.Count)) << c.Filter;
  }
}

TEST(HandWrittenScriptObjects, ADesignServicesFailureIsAScriptErrorWithCode9999)
{
  TInstalledDesignProject designer;
  designer.Project->GetProjectObjectService()->RegisterObject(std::make_shared<TNotASet>());
  // Built directly over a null project and never installed, so it fails by itself while the
  // installed designer keeps its project for the other cases.
  const auto projectless = std::make_shared<TZBProjectObjectDesignServiceImpl>(nullptr);
  const IDispatchPtr sets = PropertySetDesignScript();
  // The unquoted filter gets its own message although the project also holds TNotASet, so the
  // filter error is the one reported when both problems are present.
  const struct
  {
    IDispatch* Script;
    const char* Method;
    std::vector<Variant> Args;
    std::string Description; // "" for any
  } cases[] = {
    {projectless.get(),
     "GetObjectList",
     {Variant("PropertySetObject")},
     "FProject is nil in TZBProjectObjectDesignServiceImpl.GetObjectList"},
    {projectless.get(),
     "GetRegisteredObject",
     {Variant("a"), Variant("PropertySetObject")},
     "FProject is nil in TZBProjectObjectDesignServiceImpl.GetRegisteredObject"},
    {sets.get(),
     "GetPropertySetList",
     {Variant("Win32 Version Info")},
     "The type filter 'Win32 Version Info' splits the type name 'Win32 Version Info' at its blanks: give it in "
     "double quotes"},
    {sets.get(), "GetPropertySetList", {Variant("")}, ""}, // the designer's project holds TNotASet
  };
  for (const auto& c : cases) {
    const TCall call = CallMethod(*c.Script, c.Method, c.Args);
    EXPECT_EQ(call.Code, DISP_E_EXCEPTION) << c.Method;
    EXPECT_EQ(call.Excep.Code, 9999) << c.Method;
    if (c.Description.empty())
      EXPECT_FALSE(call.Excep.Description.empty()) << c.Method;
    else
      EXPECT_EQ(call.Excep.Description, c.Description) << c.Method;
  }
}

TEST(ActionLookUps, PropertySetsAndFileSetsAreFoundThroughTheProjectsServices)
{
  const auto project = TZBProject::New();
  const auto action = std::make_shared<TCommentAction>();
  // The action finds sets through its root object. The orphan at the end has none, and its
  // searches give -1 instead of failing.
  action->SetRootObject(project);
  project->GetProjectObjectService()->RegisterObject(NewFileSet("First"));
  project->GetProjectObjectService()->RegisterObject(NewFileSet("Second"));
  project->GetProjectObjectService()->RegisterObject(NewPropertySet("Numbers"));

  // Indexes count within a category, not over the whole registration order: Numbers was registered
  // third but is property set 0, and Second is file set 1.
  EXPECT_EQ(action->GetPropSetID("numbers"), 0);
  EXPECT_EQ(action->GetPropSetID("Missing"), -1);
  EXPECT_EQ(action->GetFileSetID("SECOND"), 1);
  EXPECT_EQ(action->GetFileSetID("Missing"), -1);

  Variant value;
  // Takes the name together with the index found before, and gives the set as a script object when
  // the two agree.
  action->GetPropSetValue("NUMBERS", 0, value);
  ASSERT_NE(value.AsDispatch(), nullptr);
  EXPECT_EQ(Get(*value.AsDispatch(), "Name").Result, Variant("Numbers"));
  action->GetFileSetValue("second", 1, value);
  ASSERT_NE(value.AsDispatch(), nullptr);
  EXPECT_EQ(Get(*value.AsDispatch(), "Name").Result, Variant("Second"));

  // The set at that index no longer has that name.
  action->GetFileSetValue("First", 1, value);
  // The variant still held Second from the read before, so Null shows that the failed read
  // overwrote it. Index 3 below is past the single property set and ends the same way.
  EXPECT_TRUE(value.IsNull());
  action->GetPropSetValue("Numbers", 3, value);
  EXPECT_TRUE(value.IsNull());

  const auto orphan = std::make_shared<TCommentAction>();
  EXPECT_EQ(orphan->GetPropSetID("Numbers"), -1);
  EXPECT_EQ(orphan->GetFileSetID("First"), -1);
}

// Include Project's Parameters: lines of name=value, read anew each time
// (never the lines of an earlier read piled up), and lines assigned
// replace the parameters, as an older file's lines do when it loads.
TEST(ActionScriptMembers, IncludeProjectParametersReadAsLinesAndAssignedLinesReplaceThem)
{
  const auto include = std::make_shared<TIncludeProjectAction>();
  include->GetParameters()->Add("A", "1", "");
  include->GetParameters()->Add("B", "two", "");
  const IDispatchPtr script = TDispatchWrapperRegistry::GetDispatchWrapper(include);
  // Reads the property afresh on each call, so the loop below compares two separate reads and not
  // one kept object.
  const auto lines = [&] { return DispatchInvoke(*script, "Parameters", DISPATCH_PROPERTYGET).AsDispatch(); };
  for (int read = 0; read < 2; ++read)
    EXPECT_EQ(DispatchInvoke(*lines(), "CommaText", DISPATCH_PROPERTYGET), Variant("A=1,B=two")) << read;

  // The last line has no equals sign, so it becomes the value of D, replacing four. A and B are
  // gone, which shows that assignment replaces the list and does not append to it.
  const Variant assigned("C=3\r\nD=four\r\nfive");
  DispatchInvoke(*script, "Parameters", DISPATCH_PROPERTYPUT, {&assigned, 1});
  EXPECT_EQ(DispatchInvoke(*lines(), "CommaText", DISPATCH_PROPERTYGET), Variant("C=3,D=five"))
    << "a line without = is the value of the parameter before it";

  const auto loaded = std::make_shared<TIncludeProjectAction>();
  // Sets the property as text through the class metadata, without a script object. Index 1 below
  // is the second parameter, B, so its value is 2.
  SetPropAsString(*loaded, ClassMetaOf(*loaded)->FindProperty("Parameters"), "A=1\r\nB=2");
  ASSERT_EQ(loaded->GetParameters()->Count(), 2);
  EXPECT_EQ(loaded->GetParameters()->GetParamByIndex(1)->GetValue(), "2");
}
