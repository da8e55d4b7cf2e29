/*
 * Loads projects of older generations and checks the tree that the upgrade leaves: its action
 * lists and their order, the content of the start list, the variables' scopes and the global
 * scripts. Most tests go through LoadFixture, which registers the classes, lets the factory choose
 * a reader by file name and loads the project. Upgraded projects are then saved as current text
 * and read back, and texts with no usable content are given straight to TKVXMLProjectReader. The
 * last test covers text files that hold their lists inside a collection block.
 */
#include "ProjectFormatsSupport.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitActionListAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.RunActionListAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.TryExceptFinallyActions.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Project/Kavlo.Core.Project.Reader.KVXML.h"
#include "Core/Variables/Kavlo.Core.Variables.Interfaces.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Support/TempFolder.h"
#include "Support/TestPaths.h"

#include <filesystem>

using namespace ProjectFormats;

namespace {

// The local static makes the registration run once in the process, at the first call, however many
// tests ask for it.
void RegisterFlowActions()
{
  static const bool registered = [] {
    RegisterTypes();
    TCoreActionService::RegisterTypes();
    RegisterTryExceptFinallyActions();
    RegisterExitActionListActions();
    TSerializationRegistry::RegisterClasses<TRunActionListAction>();
    return true;
  }();
  (void)registered;
}

// Loads a fixture by its file name. The expectations in here do not end the calling test, so a
// caller has to assert the returned project before using it.
IZBProjectPtr LoadFixture(const std::string& name)
{
  RegisterFlowActions();
  const std::string fileName = Kavlo::Testing::FixturePath("Projects/") + name;
  const IProjectReaderPtr reader = TProjectReaderFactory::CreateReader(fileName);
  // Asked before the load: a reader made for an older generation's file already reports the
  // project as modified by then.
  EXPECT_TRUE(reader->GetIsModified());
  const IZBProjectPtr project = reader->LoadFromFile(fileName);
  EXPECT_TRUE(project);
  return project;
}

std::vector<std::string> ListNames(const IZBProjectPtr& project)
{
  std::vector<std::string> names;
  // Names are taken by index, so comparing the result checks the order of the lists as well as
  // their presence.
  const auto lists = project->GetActionLists();
  for (int index = 0; index < lists->GetCount(); ++index)
    names.push_back(lists->GetListByIndex(index)->GetListName());
  return names;
}

// The class names of an action's children, in order.
std::vector<std::string> ChildClasses(const IZBActionPtr& action)
{
  std::vector<std::string> names;
  for (int index = 0; index < action->GetChildActionCount(); ++index)
    names.push_back(ClassMetaOf(*action->GetChildAction(index))->Name());
  return names;
}

// Takes a TRunActionListAction; the callers compare the class names through ChildClasses
// beforehand.
std::string RunListTarget(const IZBActionPtr& action)
{
  return std::dynamic_pointer_cast<TRunActionListAction>(action)->GetActionListID();
}

TEST(OldGenerations, GenerationTwoGetsGlobalScriptsScopesAndAStartListRunningMainThenOnFailure)
{
  const IZBProjectPtr project = LoadFixture("generation2.qvp2");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->GetName(), "Nightly");
  ASSERT_EQ(project->GetProjectGlobalScriptCount(), 2);
  EXPECT_EQ(project->GetProjectGlobalScript(0)->GetScriptLanguage(), "JavaScript");
  EXPECT_EQ(project->GetProjectGlobalScript(0)->GetScript(), "function twice(x) { return x * 2; }");
  EXPECT_EQ(project->GetProjectGlobalScript(1)->GetScriptLanguage(), "VBScript");
  EXPECT_EQ(project->GetProjectGlobalScript(1)->GetScript(), "Function Half(x)\r\n  Half = x / 2\r\nEnd Function");

  const IVariablePtr variable = project->GetVariables()->GetVariable("OUTDIR");
  ASSERT_TRUE(variable);
  EXPECT_EQ(variable->GetVariableScope(), TVariableScope::vtProject);
  EXPECT_EQ(variable->GetVariableType(), TVariableType::btString);
  EXPECT_EQ(variable->GetDefaultValue(), "/srv/out");

  // The start list takes the name "Default" and index 0. "Default_" stands beside it as a list of
  // its own, so the names stay distinct.
  EXPECT_EQ(ListNames(project), (std::vector<std::string>{"Default", "Default_", "Main", "OnFailure"}));
  const auto lists = project->GetActionLists();
  const ITargetPtr start = lists->GetListByIndex(0);
  EXPECT_TRUE(start->GetIsMain());
  // "Main" is now run from the start list, so it must not be marked as the main list itself.
  EXPECT_FALSE(lists->GetListByName("Main")->GetIsMain());
  const IZBActionPtr root = start->GetRootAction();
  // The try, except and end actions are siblings below the root, and what each block runs hangs
  // below the try or the except action as its children.
  EXPECT_EQ(ChildClasses(root), (std::vector<std::string>{"TZBTryAction", "TZBExceptAction", "TZBEndBlockAction"}));
  const IZBActionPtr tryAction = root->GetChildAction(0);
  EXPECT_EQ(ChildClasses(tryAction), std::vector<std::string>{"TRunActionListAction"});
  // The call refers to its list by ID and not by name, so the ID of the list has to survive the
  // upgrade.
  EXPECT_EQ(RunListTarget(tryAction->GetChildAction(0)), "{5E0C2F10-0000-4000-8000-00000000A001}");
  EXPECT_TRUE(tryAction->GetChildAction(0)->GetEnabled());
  const IZBActionPtr catchAction = root->GetChildAction(1);
  // The order counts here: the failure list is called first, and the action that stops the build
  // comes after it.
  EXPECT_EQ(ChildClasses(catchAction), (std::vector<std::string>{"TRunActionListAction", "TZBStopBuildAction"}));
  EXPECT_EQ(RunListTarget(catchAction->GetChildAction(0)), "{5E0C2F10-0000-4000-8000-00000000A002}");
  // "OnFailure" holds only a disabled action, so calling it is disabled too.
  EXPECT_FALSE(catchAction->GetChildAction(0)->GetEnabled());
  // An action in the start list must lead up to the project as its root object, which shows that
  // it is attached to the tree and not just listed as a child.
  EXPECT_EQ(InterfaceCast<ISerializable>(catchAction->GetChildAction(1))->GetRootObject(),
            InterfaceCast<ISerializable>(project));
}

TEST(OldGenerations, GenerationThreeKeepsItsScriptsAndLosesAnEmptyOnFailureList)
{
  const IZBProjectPtr project = LoadFixture("generation3.qvp3");
  ASSERT_TRUE(project);
  ASSERT_EQ(project->GetProjectGlobalScriptCount(), 1);
  EXPECT_EQ(project->GetProjectGlobalScript(0)->GetScriptLanguage(), "VBScript");
  EXPECT_EQ(project->GetVariables()->GetVariable("VERSION")->GetVariableScope(), TVariableScope::vtProject);
  // One name is left, so neither "OnFailure" nor an added start list remains.
  EXPECT_EQ(ListNames(project), std::vector<std::string>{"Default"});
  const ITargetPtr start = project->GetActionLists()->GetListByIndex(0);
  // The ID identifies the list, which the name "Default" alone would not do, as a start list gets
  // that name too.
  EXPECT_EQ(start->GetTargetID(), "{5E0C2F10-0000-4000-8000-00000000A011}");
  const auto kinds = std::dynamic_pointer_cast<TKindsAction>(start->GetRootAction()->GetChildAction(0));
  ASSERT_TRUE(kinds);
  // The ampersand and the angle brackets are markup characters in XML, so this text comes out
  // right only if the reader resolves their escapes.
  EXPECT_EQ(kinds->Text, "package & sign <all>");
  EXPECT_EQ(kinds->Count, 3);
}

TEST(OldGenerations, GenerationFourIsReadUneditedAndWithoutOnFailureStartsFromMain)
{
  const IZBProjectPtr project = LoadFixture("generation4.qvp4");
  ASSERT_TRUE(project);
  EXPECT_EQ(project->GetProjectGlobalScriptCount(), 0);
  const IVariablePtr variable = project->GetVariables()->GetVariable("TARGET");
  ASSERT_TRUE(variable);
  EXPECT_EQ(variable->GetVariableType(), TVariableType::btInteger);
  EXPECT_EQ(variable->GetVariableScope(), TVariableScope::vtProject);
  // With no failure list to call, no try and except list is put in front, and the project keeps a
  // single list.
  EXPECT_EQ(ListNames(project), std::vector<std::string>{"Default"});
}

TEST(OldGenerations, UpgradedProjectsSaveInTheCurrentFormatAndReadBack)
{
  const IZBProjectPtr project = LoadFixture("generation2.qvp2");
  ASSERT_TRUE(project);
  // Save writes the current text format as UTF-8 and Load reads those bytes, so the upgraded tree
  // passes through the current writer and reader.
  const IZBProjectPtr read = Load(Save(project));
  ASSERT_TRUE(read);
  // The global scripts come back as every script does, ending in a line break.
  TTreeRecord expected = RecordProject(project);
  // Counts the adjusted records, so that the check after the loop proves both global scripts were
  // met.
  int scripts = 0;
  for (TTreeRecord& child : expected.Children)
    if (child.Name == "project.globalscript") {
      // The next line changes the first property, so that one has to be the script and not some
      // other stored value.
      ASSERT_EQ(child.Properties.front().first, "Script");
      child.Properties.front().second += "\r\n";
      ++scripts;
    }
  EXPECT_EQ(scripts, 2);
  EXPECT_EQ(RecordProject(read), expected);
}

// An older project named ".kvxml" carries no mark of the current generation,
// so it is read as generation 1 and upgraded, as before such files were marked.
TEST(OldGenerations, AnOlderProjectNamedKVXMLIsStillUpgraded)
{
  // This test creates its reader itself instead of going through LoadFixture, so it has to
  // register the classes first.
  RegisterFlowActions();
  Testing::TTempFolder folder;
  const std::string fileName = folder.File("old.kvxml");
  // The content stays that of generation 2; just the extension differs, and the factory is given
  // nothing but the file name.
  std::filesystem::copy_file(Kavlo::Testing::FixturePath("Projects/generation2.qvp2"), fileName);
  const IProjectReaderPtr reader = TProjectReaderFactory::CreateReader(fileName);
  const IZBProjectPtr project = reader->LoadFromFile(fileName);
  ASSERT_TRUE(project);
  EXPECT_TRUE(reader->GetIsModified());
  EXPECT_EQ(reader->GetProjectVersion(), TProjectFileVersion::qv1);
  // The same four names as for the file under its own extension, so reading it as qv1 upgrades it
  // in the same way.
  EXPECT_EQ(ListNames(project), (std::vector<std::string>{"Default", "Default_", "Main", "OnFailure"}));
}

TEST(OldGenerations, ProjectsThatCannotBeUpgradedAreRefusedNamingWhy)
{
  RegisterFlowActions();
  // Returns the message of a refused load, or "no error" when the text is accepted, so each case
  // compares as plain text.
  const auto failure = [](TProjectFileVersion version, const std::string& text) -> std::string {
    try {
      TKVXMLProjectReader(version).LoadFromStream(*Testing::MemoryStreamOf(text));
    } catch (const std::exception& error) {
      return error.what();
    }
    return "no error";
  };
  const std::string noMain = "<KVXML><Object Class=\"TZBProject\"><Object Class=\"TZBActionList\">"
                             "<Property name=\"Name\" type=\"string\">Other</Property></Object></Object></KVXML>";
  EXPECT_EQ(failure(TProjectFileVersion::qv4, noMain),
            "The project of an older generation has no action list \"Main\" to start from");
  // The same text under qv5 is refused for its version, not for its missing "Main" list.
  EXPECT_EQ(failure(TProjectFileVersion::qv5, noMain), "Cannot load QV5 project using TKVXMLProjectReader");
  // The root element is never closed, so this is not well-formed XML. The message is searched for
  // because the parser's own details may surround it.
  EXPECT_NE(failure(TProjectFileVersion::qv3, "<KVXML>").find("The project file does not parse"), std::string::npos);
  // A well-formed document without an object in it is no error: the reader returns null instead of
  // throwing.
  EXPECT_EQ(TKVXMLProjectReader(TProjectFileVersion::qv3).LoadFromStream(*Testing::MemoryStreamOf("<KVXML/>")),
            nullptr);
}

// Lists inside a whole collection block, as older files hold them, read as
// the same lists standing in the file by themselves, so a save and a read
// back keep every list and the main one.
TEST(OldGenerations, ListsInACollectionBlockReadAsListsOfTheirOwn)
{
  const auto list = [](const std::string& name) {
    return "    target\r\n    begin\r\n      name = " + name + "\r\n    end\r\n";
  };
  const auto project = [](const std::string& body) { return "project\r\nbegin\r\n  name = P\r\n" + body + "end"; };
  // The keyword is a parameter because the cases use both "targets" and "actionlists" for the
  // block around the lists.
  const auto collection = [](const std::string& keyword, const std::string& lists) {
    return "  " + keyword + "\r\n  begin\r\n" + lists + "  end\r\n";
  };
  struct TCase
  {
    std::string Name;
    std::string Text;
    std::vector<std::string> Lists;
  };
  // "Default" is expected first in each case, whether the text lacks it or puts it last. For
  // example, a block with "X" and then "Default" reads as "Default", "X", and an empty block still
  // gives one list.
  for (const TCase& c : {
         TCase{"an empty block", project(collection("targets", "")), {"Default"}},
         TCase{"a block without the main list", project(collection("actionlists", list("X"))), {"Default", "X"}},
         TCase{"a block with the main list last",
               project(collection("targets", list("X") + list("Default"))),
               {"Default", "X"}},
         TCase{"the lists by themselves", project(list("X")), {"Default", "X"}},
       }) {
    const IZBProjectPtr read = Load(c.Text);
    ASSERT_TRUE(read) << c.Name;
    EXPECT_EQ(ListNames(read), c.Lists) << c.Name;
    const std::string saved = Save(read);
    const IZBProjectPtr again = Load(saved);
    EXPECT_EQ(ListNames(again), c.Lists) << c.Name;
    // Saving what was read back must repeat the first save byte for byte, so a further save
    // changes nothing more.
    EXPECT_EQ(Save(again), saved) << c.Name;
  }
}

} // namespace
