/*
 * Loads build server context files and reads them back in two ways: through the typed interfaces
 * and, as scripts do, by member name through IDispatch. Most tests start from Loaded, a new
 * context filled from the fixture file, and then load a small file made by ContextXml and Write to
 * see what changes. The known values of the fixture, such as build number 312 and three variables,
 * tell whether a failed load left the earlier nodes alone. The last test covers the shared context
 * behind PontivarContext.
 */
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Node.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.h"
#include "Core/Scripting/ScriptingTestSupport.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace Kavlo::Platform;
using namespace ScriptingTest;

namespace {

const std::string ContextFile = Kavlo::Testing::FixturePath("BuildServer/context.xml");

// A context file holding the given build and variables, under the given
// attributes of the context element.
std::string ContextXml(const std::string& attributes, const std::string& build = "", const std::string& variables = "")
{
  // The arguments go in as raw XML without escaping. The build and variables elements are written
  // even when empty, which matters because a load replaces the nodes that its file has.
  return "<context " + attributes + "><build>" + build + "</build><variables>" + variables + "</variables></context>";
}

class ContextTest : public ::testing::Test
{
protected:
  // Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
  // function that returns one.
  IPontivarContextPtr Loaded()
  {
    const IPontivarContextPtr context = NewPontivarContext();
    EXPECT_TRUE(context->LoadFromFile(ContextFile));
    return context;
  }
  // The file name is the same for each call, so a test loads one text before it writes the next.
  std::string Write(const std::string& xml) { return Folder.Write("context.xml", xml); }

  Testing::TTempFolder Folder;
};

// The minor version is read from the implementation base class, so the node must be one of the
// context's own objects: the result of the cast is used without a check.
ContextMinorVersion MinorVersionOf(const std::shared_ptr<IDispatch>& node)
{
  return std::dynamic_pointer_cast<TFPontivarContextBase>(node)->GetMinorVersion();
}

} // namespace

TEST_F(ContextTest, ReadsEveryNodeOfAServerFile)
{
  const IPontivarContextPtr context = Loaded();
  EXPECT_TRUE(context->GetIsRunningUnderPontivar());
  EXPECT_EQ(context->GetErrors(), "");
  EXPECT_TRUE(context->GetAutoLoadVariables());

  const IPontivarContextBuildPtr build = context->GetBuild();
  EXPECT_EQ(build->GetID(), 4711);
  EXPECT_EQ(build->GetBuildNumber(), 312);
  EXPECT_EQ(build->GetElasped(), 95);
  EXPECT_TRUE(build->GetHasNewChanges());
  EXPECT_EQ(build->GetPriority(), "High");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", build->GetStartedAt()), "2024-03-01 14:05:09");
  EXPECT_EQ(build->GetTimeOnQueue(), 17);
  EXPECT_EQ(build->GetStartedBy(), "nightly-trigger");
  EXPECT_EQ(build->GetWorkspacePath(), "/srv/agent/work/app");
  EXPECT_EQ(build->GetProject()->GetName(), "App");
  EXPECT_EQ(build->GetProject()->GetSlug(), "app");
  EXPECT_EQ(build->GetConfiguration()->GetName(), "Release");

  const IPontivarContextBuildRepoPtr repo = context->GetRepos()->GetRepo(0);
  ASSERT_NE(repo, nullptr);
  // Joining the fields lets one comparison cover all five and print them together when one
  // differs.
  EXPECT_EQ(repo->GetRepoName() + "|" + repo->GetBranch() + "|" + repo->GetBranchDisplayName() + "|" +
              repo->GetRepoType() + "|" + repo->GetURL(),
            "core|main|Main line|git|https://git.example/core.git");

  const IPontivarContextChangeSetsPtr changeSets = build->GetChangesSet();
  ASSERT_EQ(changeSets->GetCount(), 3);
  const IPontivarContextChangeSetPtr first = changeSets->GetChangeSets(0);
  EXPECT_EQ(first->GetRepoChangeSetID(), "a1b2c3");
  EXPECT_EQ(first->GetComment(), "Fix the <parser> & its tests");
  EXPECT_TRUE(first->GetTriggeredBuild());
  EXPECT_EQ(first->GetRepository()->GetName(), "core");
  EXPECT_EQ(first->GetBranch()->GetDisplayName(), "Main line");
  EXPECT_EQ(first->GetUser()->GetSurname(), "Doe");
  EXPECT_EQ(first->GetUser()->GetFullname(), "Jo Doe");
  EXPECT_EQ(first->GetIssues()->GetIssues(0)->GetParams(), "p=1");
  const IPontivarContextFilePtr file = first->GetFiles()->GetFiles(0);
  EXPECT_EQ(file->GetRelativePathToFile() + "|" + file->GetRepositoryPath() + "|" + file->GetAction() + "|" +
              file->GetActionName() + "|" + file->GetVersion(),
            "src/Parser.cpp|/core/src/Parser.cpp|M|Modified|7");
  EXPECT_EQ(first->GetFiles()->GetFiles(1)->GetDate(), 0) << "a date that does not read is 0";
  EXPECT_EQ(changeSets->GetChangeSets(1)->GetComment(), "Spelt with three m's");
  EXPECT_EQ(changeSets->GetChangeSets(2)->GetComment(), "Plain text comment");
  // A change set without a user gives null, not an empty user object, so callers have to check
  // before they read from it.
  EXPECT_EQ(changeSets->GetChangeSets(2)->GetUser(), nullptr);

  const IPontivarContextAgentPropertiesPtr agent = context->GetAgentProperties();
  ASSERT_EQ(agent->GetCount(), 2);
  EXPECT_EQ(agent->GetAgentPropertyByName("agent.os")->GetValue(), "Debian 12") << "its own text only";
  EXPECT_TRUE(agent->GetAgentProperty(1)->GetIsUserSupplied());

  const IPontivarContextVariablesPtr variables = context->GetVariables();
  ASSERT_EQ(variables->GetCount(), 3);
  // The value comes out unescaped, with a real line break and a double quote in it.
  EXPECT_EQ(variables->GetVariableByName("Escaped")->GetValue(), "a;b\r\nc\"d");
  EXPECT_EQ(variables->GetVariableByName("path")->GetValue(), "/opt/bin") << "the later of two names wins";
  // The variable that loses the lookup by name stays in the list: it still has index 0 and counts
  // towards the three. Index 3, one past the end, gives null and raises nothing.
  EXPECT_EQ(variables->GetVariable(0)->GetValue(), "/usr/bin");
  EXPECT_EQ(variables->GetVariable(3), nullptr);
}

TEST_F(ContextTest, BuildVersionTextGivesBothVersionForms)
{
  const std::vector<std::pair<std::string, std::array<int, 4>>> cases{{"1.2.3.4", {1, 2, 3, 4}},
                                                                      {"5", {5, 0, 0, 0}},
                                                                      {"1.2.3.4.5", {0, 0, 0, 0}},
                                                                      {"", {0, 0, 0, 0}},
                                                                      {"3.x.7", {3, 0, 7, 0}}};
  for (const auto& [text, numbers] : cases) {
    const IPontivarContextPtr context = NewPontivarContext();
    const std::string build = "<version>" + text + "</version>";
    ASSERT_TRUE(context->LoadFromFile(Write(ContextXml("context-major-version=\"2\"", build))));
    const IPontivarContextVersionPtr version = context->GetBuild()->GetVersion();
    // The extra brackets keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::array<int, 4>{version->GetDotNet()->GetMajor(), version->GetDotNet()->GetMinor(),
                                  version->GetDotNet()->GetBuild(), version->GetDotNet()->GetRevision()}),
              numbers)
      << text;
    EXPECT_EQ((std::array<int, 4>{version->GetWindows()->GetMajor(), version->GetWindows()->GetMinor(),
                                  version->GetWindows()->GetRelease(), version->GetWindows()->GetBuild()}),
              numbers)
      << text;
  }
}

TEST_F(ContextTest, BooleansAcceptTheRuntimeTextsOnly)
{
  // A text outside the accepted ones reads as false and does not fail the load, so yes gives false
  // just as 0 does.
  const std::vector<std::pair<std::string, bool>> cases{{"true", true}, {"True", true}, {"1", true},
                                                        {"yes", false}, {"", false},    {"0", false}};
  for (const auto& [text, expected] : cases) {
    const IPontivarContextPtr context = NewPontivarContext();
    ASSERT_TRUE(context->LoadFromFile(
      Write(ContextXml("context-major-version=\"2\"", "<has-new-changes>" + text + "</has-new-changes>"))));
    EXPECT_EQ(context->GetBuild()->GetHasNewChanges(), expected) << text;
  }
}

TEST_F(ContextTest, ARefusedMajorVersionLoadsNothingAndSaysWhy)
{
  // The major version is compared as text: 2.0 is refused although its number equals 2. A missing
  // attribute has a message of its own.
  const std::vector<std::pair<std::string, std::string>> cases{
    {"context-major-version=\"3\"", "Expected Pontivar Context version [2] but file is version [3]."},
    {"context-major-version=\"2.0\"", "Expected Pontivar Context version [2] but file is version [2.0]."},
    {"", "Unknown contextVersion - possibly a pontivar/zarnbuild version mismatch"}};
  for (const auto& [attributes, errors] : cases) {
    const IPontivarContextPtr context = Loaded();
    EXPECT_FALSE(context->LoadFromFile(Write(ContextXml(attributes, "<build-number>1</build-number>")))) << attributes;
    EXPECT_EQ(context->GetErrors(), errors);
    // A refused version clears this flag although the earlier nodes stay readable, so the presence
    // of nodes does not tell whether the last load succeeded.
    EXPECT_FALSE(context->GetIsRunningUnderPontivar());
    EXPECT_EQ(context->GetBuild()->GetBuildNumber(), 312) << "the nodes stay as they were";

    EXPECT_TRUE(context->LoadFromFile(ContextFile));
    EXPECT_EQ(context->GetErrors(), "") << "a later good load clears the reason";
    EXPECT_TRUE(context->GetIsRunningUnderPontivar());
  }
}

TEST_F(ContextTest, UnreadableFilesChangeNothing)
{
  // One context takes three failing loads in turn: a missing file, XML that breaks off, and a
  // wrong root element. Unlike a refused version, these return false and leave the running flag
  // set, so the checks at the end cover all three.
  const IPontivarContextPtr context = Loaded();
  EXPECT_FALSE(context->LoadFromFile(Folder.File("missing.xml")));
  EXPECT_FALSE(context->LoadFromFile(Write("<context context-major-version=\"2\"><build>")));
  EXPECT_FALSE(context->LoadFromFile(Write("<other context-major-version=\"2\"/>")));
  EXPECT_TRUE(context->GetIsRunningUnderPontivar());
  EXPECT_EQ(context->GetBuild()->GetBuildNumber(), 312);
}

TEST_F(ContextTest, AVariableWithoutANameFailsTheLoadAndKeepsThePreviousTree)
{
  const IPontivarContextPtr context = Loaded();
  try {
    // The build and the first variable are valid and stand before the faulty one. That the build
    // number is still 312 and not 1 shows that the nodes read so far are dropped when the load
    // raises.
    context->LoadFromFile(Write(ContextXml("context-major-version=\"2\"", "<build-number>1</build-number>",
                                           "<variable name=\"A\">a</variable><variable>b</variable>")));
    FAIL() << "no error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), "name attribute missing from variable");
  }
  EXPECT_EQ(context->GetBuild()->GetBuildNumber(), 312);
  EXPECT_EQ(context->GetVariables()->GetCount(), 3);
}

TEST_F(ContextTest, ALoadReplacesTheNodesItsFileHasAndKeepsTheOthers)
{
  const IPontivarContextPtr context = Loaded();
  // Written out by hand because ContextXml would add an empty variables element, and the file must
  // lack one for the old variables to stay. The build is replaced whole and not merged: its number
  // becomes -1 instead of remaining 312.
  ASSERT_TRUE(context->LoadFromFile(Write("<context context-major-version=\"2\"><build><id>9</id></build></context>")));
  EXPECT_EQ(context->GetBuild()->GetID(), 9);
  EXPECT_EQ(context->GetBuild()->GetBuildNumber(), -1) << "a new build node reads its defaults";
  EXPECT_EQ(context->GetAgentProperties()->GetCount(), 2);
  EXPECT_EQ(context->GetVariables()->GetCount(), 3);
}

TEST_F(ContextTest, EveryNodeKeepsTheMinorVersionItWasReadUnder)
{
  const IPontivarContextPtr context = Loaded();
  const IPontivarContextChangeSetPtr changeSet = context->GetBuild()->GetChangesSet()->GetChangeSets(0);
  // Picks nodes at several depths, from the build down to a file of a change set, to show that the
  // version reaches nested nodes and not just the top ones.
  for (const std::shared_ptr<IDispatch>& node :
       std::vector<std::shared_ptr<IDispatch>>{context->GetBuild(), changeSet, changeSet->GetFiles()->GetFiles(0),
                                               changeSet->GetUser(), context->GetVariables()->GetVariable(0)})
    EXPECT_EQ(MinorVersionOf(node), ContextMinorVersion::v4);

  // An unknown minor version does not refuse the file, as an unexpected major version does. The
  // load succeeds and the nodes report vUnknown.
  ASSERT_TRUE(context->LoadFromFile(Write(ContextXml("context-major-version=\"2\" context-minor-version=\"12\""))));
  EXPECT_EQ(MinorVersionOf(context->GetBuild()), ContextMinorVersion::vUnknown);
  EXPECT_TRUE(context->GetIsRunningUnderPontivar());
}

// Scripts

TEST_F(ContextTest, ScriptsReadTheEmptyContextBeforeAnyLoad)
{
  // Before a load the build node already exists and its number is 0, unlike the -1 of a build that
  // was read from a file without a number.
  const IPontivarContextPtr context = NewPontivarContext();
  EXPECT_EQ(Get(*context, "IsRunningUnderPontivar").Result, Variant(false));
  const IDispatchPtr build = Get(*context, "BUILD").Result.AsDispatch();
  ASSERT_NE(build, nullptr);
  EXPECT_EQ(Get(*build, "buildnumber").Result, Variant(0));
}

TEST_F(ContextTest, ScriptsUseTheMisspeltBuildMembers)
{
  const IDispatchPtr build = Get(*Loaded(), "build").Result.AsDispatch();
  // The misspelt names are the ones that scripts have to use, so correcting a spelling would break
  // scripts that rely on it. The loop below checks that the correct spellings are not known as
  // members.
  const std::vector<std::pair<std::string, Variant>> cases{{"elasped", Variant(95)},
                                                           {"hasnewchnages", Variant(true)},
                                                           {"timeonqueue", Variant(17)},
                                                           {"startedby", Variant("nightly-trigger")},
                                                           {"worlspacepath", Variant("/srv/agent/work/app")},
                                                           {"ID", Variant(4711)}};
  for (const auto& [name, value] : cases)
    EXPECT_EQ(Get(*build, name).Result, value) << name;
  for (const char* name : {"elapsed", "hasnewchanges", "workspacepath"})
    EXPECT_EQ(IDOf(*build, name), DISPID_UNKNOWN) << name;
  // The name is found whatever its case, but writing to it fails with E_FAIL.
  EXPECT_EQ(Put(*build, "id", Variant(1)).Code, E_FAIL) << "scripts only read";
  EXPECT_EQ(Get(*build, "startedat").Result.VarType(), varDate);

  // The fixture's version has 3 as its third and 4 as its fourth number, which scripts read as
  // release in the Windows form and revision in the DotNet form.
  const IDispatchPtr version = Get(*build, "version").Result.AsDispatch();
  EXPECT_EQ(Get(*Get(*version, "windows").Result.AsDispatch(), "release").Result, Variant(3));
  EXPECT_EQ(Get(*Get(*version, "dotnet").Result.AsDispatch(), "revision").Result, Variant(4));
}

TEST_F(ContextTest, ScriptsIndexListsByNumberOrMemberName)
{
  const IDispatchPtr changeSets = Get(*Get(*Loaded(), "build").Result.AsDispatch(), "changesets").Result.AsDispatch();
  EXPECT_EQ(Get(*changeSets, "CoUnT").Result, Variant(3));
  // The index is passed as a member name made of digits, counted from 0, so 2 is the last of
  // three.
  const IDispatchPtr third = Get(*changeSets, "2").Result.AsDispatch();
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(Get(*third, "repochangesetid").Result, Variant("f6"));
  // An index past the end fails when it is read, whereas -1 is not taken as an index at all and
  // gets no member id.
  EXPECT_EQ(Get(*changeSets, "3").Code, E_FAIL);
  EXPECT_EQ(IDOf(*changeSets, "-1"), DISPID_UNKNOWN);
  const IDispatchPtr file =
    Get(*Get(*Get(*changeSets, "0").Result.AsDispatch(), "files").Result.AsDispatch(), "0").Result.AsDispatch();
  EXPECT_EQ(Get(*file, "relativepathtofile").Result, Variant("src/Parser.cpp"));
  EXPECT_EQ(Get(*file, "date").Result.VarType(), varDate);
}

TEST_F(ContextTest, ScriptsFindAgentPropertiesAndVariablesByName)
{
  const IPontivarContextPtr context = Loaded();
  const IDispatchPtr agent = Get(*context, "agentproperties").Result.AsDispatch();
  // An agent property is reached as if its name were a member of the list, and the case of the
  // name does not matter.
  const IDispatchPtr os = Get(*agent, "AGENT.OS").Result.AsDispatch();
  ASSERT_NE(os, nullptr);
  EXPECT_EQ(Get(*os, "value").Result, Variant("Debian 12"));
  EXPECT_EQ(Get(*os, "isusersupplied").Result, Variant(false));
  EXPECT_EQ(IDOf(*agent, "Agent.Arch"), DISPID_UNKNOWN);

  // The reference outlives the temporary pointer it comes from, so it relies on the context to
  // keep the node alive. No load may run on that context while the reference is in use.
  IDispatch& variables = *context->GetVariables();
  const IDispatchPtr path = CallMethod(variables, "GetVariableByName", {Variant("PATH")}).Result.AsDispatch();
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(Get(*path, "value").Result, Variant("/opt/bin"));
  // A name that is not found is no error for scripts: the call succeeds with S_OK and a null
  // object. Leaving out the argument gives null as well.
  const TCall missing = CallMethod(variables, "getvariablebyname", {Variant("nope")});
  EXPECT_EQ(missing.Code, S_OK);
  EXPECT_EQ(missing.Result.AsDispatch(), nullptr);
  EXPECT_EQ(CallMethod(variables, "getvariablebyname").Result.AsDispatch(), nullptr);

  IDispatch& user = *context->GetBuild()->GetChangesSet()->GetChangeSets(0)->GetUser();
  EXPECT_EQ(Get(user, "surname").Result, Variant("Doe"));
  EXPECT_EQ(Get(user, "fullname").Result, Variant("Jo Doe"));
}

TEST(PontivarContextAccessor, ShutDownGivesANewContextWithNothingLoaded)
{
  // Holding the old context keeps its memory in use, so the new one cannot get the same address
  // and the comparison below is meaningful.
  const IPontivarContextPtr first = PontivarContext();
  EXPECT_EQ(PontivarContext(), first);
  ASSERT_TRUE(first->LoadFromFile(ContextFile));
  ShutDownPontivarContext();
  const IPontivarContextPtr next = PontivarContext();
  EXPECT_NE(next, first);
  EXPECT_FALSE(next->GetIsRunningUnderPontivar());
  // Drops the context made by this test, so that a later call to the accessor starts with a new
  // one.
  ShutDownPontivarContext();
}
