/*
 * Runs a small project through a project runner and checks what reaches the log and what the
 * exports make of it. The fixture prepares a saved project with one action, which most tests run
 * first; they then read the build back through the log archive or export it to a file and inspect
 * that. Running and logging are separate, so Run waits for both before a test looks at results.
 * Further tests cover parallel branches, exports made from inside a run, failing exports, included
 * instances and the export of the project itself.
 */
#include "ApplicationSupport.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.GroupAction.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ParallelActionGroupAction.h"
#include "Core/Actions/Kavlo.Core.Actions.ExportLogAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Variables.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Options/Kavlo.Core.Options.Logging.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"
#include "Support/ScopedEnvironment.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using namespace ApplicationTest;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// A saved project "Nightly Build.qvp5" in a stand-alone instance with the
// engine's own log beside it, run by a host through a project runner.
// Temporary files go to a folder of the test's own.
class InstanceLogTest : public ::testing::Test
{
protected:
  // The project is saved before the action and the variable are added, so the file on disk has
  // neither; the tests run the project held in memory. Saving also gives the log its place beside
  // the project file. The core has to be up before any of this, and a failed save ends SetUp, so
  // the test body is not run.
  void SetUp() override
  {
    InitCore();
    // Points temporary files at a folder that starts out empty, so TempFiles shows exactly what an
    // export has left behind.
    Environment.Set("TMPDIR", Temp.Path());
    Runner.Init(Stepper);
    App->NewProject();
    ProjectFile = Folder.File("Nightly Build.qvp5");
    ASSERT_TRUE(App->SaveProject(ProjectFile, true));
    Main = App->GetProject()->GetActionLists()->GetStartActionList();
    Greet = Add<TAppendToVariableAction>(Main, "greet the team");
    Greet->VariableName = "GREETING";
    Greet->NewValue = "hello";
    // The variable bears the name that the action was given above and starts empty. The action
    // needs it in order to succeed when the project runs.
    App->GetProject()->GetVariables()->AddVariable("GREETING", "", TVariableType::btString, "", "", false, false, false,
                                                   "", "");
  }
  void TearDown() override { Runner.Shutdown(); }

  template <class T>
  std::shared_ptr<T> Add(const ITargetPtr& list, const std::string& description)
  {
    // Hangs the action under the root of the list, after those added before it. The order of the
    // Add calls is thus the order in which the list runs them.
    return AddUnder<T>(list->GetRootAction(), description);
  }
  // Creates an action of the given type below a parent. The parent is set last, when root object
  // and description are in place; fields of the concrete type are left to the caller, who fills
  // them before the run. The tree keeps the action alive: AddGreeting drops its own pointer and
  // the action still runs.
  template <class T>
  std::shared_ptr<T> AddUnder(const IZBActionPtr& parent, const std::string& description)
  {
    auto action = std::make_shared<T>();
    action->SetRootObject(std::dynamic_pointer_cast<ISerializable>(App->GetProject()));
    action->SetDescription(description);
    action->SetParent(parent);
    return action;
  }
  // An action that appends text to GREETING.
  void AddGreeting(const IZBActionPtr& parent, const std::string& description)
  {
    const auto action = AddUnder<TAppendToVariableAction>(parent, description);
    action->VariableName = "GREETING";
    action->NewValue = " " + description;
  }
  // Adds an action that exports the log while the build is still running, unlike Export below,
  // which a test calls from outside. The description contains the file name, so tests can look for
  // the action's row in an exported text.
  std::shared_ptr<TExportLogAction> AddExport(const std::string& fileName, TExportFormat format)
  {
    auto action = Add<TExportLogAction>(Main, "export to " + fileName);
    action->OutputFile = Folder.File(fileName);
    action->ExportFormat = format;
    action->HTMLStyle = TLogExportHTMLStyle::Flat;
    return action;
  }

  // Runs the project as a host does and waits until the log holds the
  // build's end.
  bool Run()
  {
    bool completed = false;
    Runner.OnCompleted = [&](TProjectRunner&) { completed = true; };
    Runner.SetProject(App, App->GetProject());
    Runner.Run();
    // The run goes forward while the runner is pumped, so the loop has to keep calling Pump until
    // OnCompleted sets the flag. The short sleep keeps it from using a whole processor meanwhile.
    while (!completed) {
      Runner.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The runner can report completion before the log has taken in the last records. Without this
    // wait a test could read a build that has no end time or result yet.
    App->GetLogReceiver()->GetArchive()->WaitForBuildFinish();
    return Runner.GetRunResult();
  }

  // Exports the current log from outside a run, with style and theme fixed. Without an instance
  // the fixture's own is used; the test of included projects passes another. A failure may arrive
  // as an exception rather than as false, so tests of failures catch it.
  bool Export(const std::string& fileName, TExportFormat format, TZBLogExportOptions options = {},
              const std::string& templateFile = {}, const std::shared_ptr<TZBApplication>& instance = nullptr)
  {
    return (instance ? instance : App)
      ->ExportCurrentLog(nullptr, Folder.File(fileName), format, TLogExportHTMLStyle::Flat, TLogExportHtmlTheme::Light,
                         options, nullptr, templateFile, "", false);
  }
  // A file that does not load is reported with its name, but the document is returned all the
  // same, so the test goes on and its later checks may fail as well.
  Platform::TXmlDocumentPtr ReadXml(const std::string& fileName)
  {
    auto document = Platform::TXmlDocument::Create();
    EXPECT_TRUE(document->Load(Folder.File(fileName))) << fileName;
    return document;
  }
  // Lists the names directly inside the temporary folder. Their order is up to the file system,
  // which does not matter to callers that only ask whether the list is empty.
  std::vector<std::string> TempFiles()
  {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Temp.Path()))
      names.push_back(entry.path().filename().string());
    return names;
  }

  // Members are destroyed in reverse order of declaration. Runner, stepper and application
  // therefore go before the environment object and the two folders, and a log file is no longer in
  // use by the application when its folder is removed. Keep the folders first.
  Testing::TTempFolder Folder;
  Testing::TTempFolder Temp;
  Testing::TScopedEnvironment Environment;
  // Built together with the fixture, hence before SetUp calls InitCore. The argument true makes it
  // an instance that stands alone; the included instance further down is built with false.
  std::shared_ptr<TZBApplication> App = std::make_shared<TZBApplication>(true);
  std::string ProjectFile;
  ITargetPtr Main;
  std::shared_ptr<TAppendToVariableAction> Greet;
  std::shared_ptr<TStepper> Stepper = std::make_shared<TStepper>();
  TProjectRunner Runner;
};

} // namespace

TEST_F(InstanceLogTest, StartUpInstallsTheLogServicesAndTheExportOfTheExportLogAction)
{
  EXPECT_NE(GetInstanceLogServices(), nullptr);
  EXPECT_TRUE(ExportLogMethod().Get());
  EXPECT_EQ(App->GetLogFile()->GetFileName(), Folder.File("Nightly Build.log5")) << "moved beside the saved project";
  // History and receiver have to share one archive, or a build written through the receiver would
  // not show up in the history.
  EXPECT_EQ(App->GetBuildHistoryCollection()->GetLogArchive(), App->GetLogReceiver()->GetArchive());
}

TEST_F(InstanceLogTest, TheLogKeepsAsManyRunsAsTheLogOptionsSay)
{
  RegisterLogOptions();
  const IZBLogOptionsPtr options = LogOptions();
  ASSERT_NE(options, nullptr);
  const std::int32_t kept = options->GetLogHistoryCount();
  options->SetLogHistoryCount(2);
  // The limit is taken over when the log is opened, so the log is opened anew after the option
  // changes. The old value can be put back at once, before the runs, and the log still keeps to 2.
  App->OpenLogFile(App->GetLogFile()->GetFileName(), nullptr);
  options->SetLogHistoryCount(kept);
  for (int run = 0; run < 3; ++run)
    ASSERT_TRUE(Run());
  // The third run pushes out the oldest one: three runs are made and two builds remain.
  EXPECT_EQ(App->GetBuildHistoryCollection()->GetCount(), 2);
}

TEST_F(InstanceLogTest, ARunIsWrittenToTheLogAndExportedInEveryFormat)
{
  ASSERT_TRUE(Run());

  TZBInstanceLogBuild build;
  // Fills build through the reference; the ID it receives is the key for the history lookup below.
  ASSERT_TRUE(App->GetLogFile()->GetLatestBuild(build));
  EXPECT_TRUE(build.Result);
  EXPECT_EQ(App->GetCurrentBuildID(), build.BuildID);
  EXPECT_EQ(App->GetBuildHistoryCollection()->GetCount(), 1);
  // Only the greeting counts as an action here. The list that holds it has a row in the log but
  // does not add to the total.
  EXPECT_EQ(App->GetBuildHistoryCollection()->GetBuildHistoryItemByID(build.BuildID)->GetTotalActions(), 1);

  using O = TZBLogExportOption;
  const TZBLogExportOptions options{O::eoIncludeXMLRoot, O::eoIncludeActionOutput, O::eoIncludeSummary,
                                    O::eoIncludeHeading};
  ASSERT_TRUE(Export("run.xml", TExportFormat::efXML, options));
  const auto xml = ReadXml("run.xml");
  const Platform::TXmlNode root = xml->DocumentElement();
  EXPECT_EQ(root.NodeName(), "zb6log");
  EXPECT_EQ(root.GetAttribute("filename"), ProjectFile);
  EXPECT_EQ(root.GetAttribute("projectname"), "Nightly Build.qvp5");
  EXPECT_EQ(xml->SelectNodes("//action").size(), 1u);
  // The exported row carries the object ID of the action in the project, which ties a log entry
  // back to its source.
  EXPECT_EQ(xml->SelectSingleNode("//action").GetAttribute("actionid"), Greet->GetObjectID());

  ASSERT_TRUE(Export("run.txt", TExportFormat::efText, options));
  EXPECT_THAT(Testing::TTempFolder::Read(Folder.File("run.txt")), HasSubstr("greet the team"));

  ASSERT_TRUE(Export("run.html", TExportFormat::efHTML, options));
  const std::string html = Testing::TTempFolder::Read(Folder.File("run.html"));
  EXPECT_THAT(html, StartsWith("<!DOCTYPE html"));
  EXPECT_THAT(html, HasSubstr("greet the team"));
  EXPECT_THAT(TempFiles(), IsEmpty()) << "the intermediate XML file is gone";
}

// The branches of a parallel group write their records from threads of
// their own, under a list that stands in for the group: each one's rows
// still hang under the group's row, and the run goes on being logged after
// the group, up to its end.
TEST_F(InstanceLogTest, ARunWithAParallelGroupIsLoggedWholeWithEachBranchUnderTheGroup)
{
  const auto group = Add<TZBParallelGroupAction>(Main, "run the branches");
  const std::vector<std::string> branches{"branch A", "branch B", "branch C"};
  for (const std::string& name : branches) {
    const auto branch = AddUnder<TGroupAction>(group, name);
    AddGreeting(branch, name + " works");
    AddGreeting(branch, name + " is done");
  }
  AddGreeting(Main->GetRootAction(), "after the branches");

  // Two runs of the same tree show that the first one leaves nothing behind that would put rows of
  // the second in the wrong place.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_TRUE(Run());
    const IZBLogArchivePtr archive = App->GetLogReceiver()->GetArchive();
    const IZBBuildHistoryItemPtr build = archive->GetLatestBuildHistoryItem();
    ASSERT_TRUE(build);
    // An end time of 0.0 means that the end has not been written, which would happen if logging
    // stopped at the group.
    EXPECT_NE(build->GetEndTime(), 0.0) << "the run's end is written";
    EXPECT_TRUE(build->GetResult());
    // The greeting and the group count 1 each, every branch counts 3 (itself and its two
    // greetings), and the last greeting counts 1: 1 + 1 + 9 + 1 = 12.
    EXPECT_EQ(build->GetTotalActions(), 1 + 1 + 3 * 3 + 1);

    // The rows under a parent, each "title" or "title (its rows)", sorted:
    // the branches start in any order.
    const std::string buildID = build->GetBuildID();
    // Builds the text of a subtree by calling itself with the log ID of each row, which is why it
    // is a std::function and not a plain lambda variable. A row without children may have no
    // collection at all; the loop condition covers that and the result is an empty text, so no
    // brackets are added. For branch A the outcome is "branch A (branch A is done, branch A
    // works)".
    const std::function<std::string(int)> rowsUnder = [&](int parent) {
      std::vector<std::string> rows;
      const IZBLogItemCollectionPtr items = archive->GetLogItems(buildID, parent, false);
      for (int i = 0; items && i < items->GetCount(); ++i) {
        const IZBLogItemPtr item = items->GetLogItem(i);
        const std::string children = rowsUnder(item->GetLogID());
        rows.push_back(item->GetLogTitle() + (children.empty() ? "" : " (" + children + ")"));
      }
      // Sorted on each level by itself, so a row is never moved away from its parent. In the top
      // list this puts "after the branches" before "greet the team", although it runs last.
      std::sort(rows.begin(), rows.end());
      std::string joined;
      for (const std::string& row : rows)
        joined += (joined.empty() ? "" : ", ") + row;
      return joined;
    };
    // The row right below the build is the action list, so the expected text begins with the name
    // of the list and has the actions in its brackets.
    EXPECT_EQ(rowsUnder(build->GetLogID()),
              Main->GetListName() +
                " (after the branches, greet the team, run the branches (branch A (branch A is done, branch A "
                "works), branch B (branch B is done, branch B works), branch C (branch C is done, branch C "
                "works)))");
  }

  using O = TZBLogExportOption;
  const TZBLogExportOptions options{O::eoIncludeXMLRoot, O::eoIncludeActionOutput};
  ASSERT_TRUE(Export("run.xml", TExportFormat::efXML, options));
  const auto xml = ReadXml("run.xml");
  // Each step of the path is a direct child, so a branch that was logged beside the group would
  // not be found. The count of exactly 1 also shows that the export covers one build, though the
  // project has run twice by now.
  for (const std::string& name : branches)
    EXPECT_EQ(xml
                ->SelectNodes("//actionlist/action[@name='run the branches']/action[@name='" + name +
                              "']/action[@name='" + name + " is done']")
                .size(),
              1u)
      << name;
  EXPECT_EQ(xml->SelectNodes("//actionlist/action[@name='after the branches']").size(), 1u);
  ASSERT_TRUE(Export("run.txt", TExportFormat::efText, options));
  EXPECT_THAT(Testing::TTempFolder::Read(Folder.File("run.txt")), HasSubstr("after the branches"));
}

// A host exporting after the run posts no export request: without a source
// ID there is nothing to wait for, so the export returns at once.
TEST_F(InstanceLogTest, AHostExportsAListOrAnActionAfterTheRunWithoutWaiting)
{
  ASSERT_TRUE(Run());
  // The list is picked by its target ID; the action export below goes by the object ID of the
  // action instead.
  ASSERT_TRUE(App->ExportTargetLog(nullptr, Main->GetTargetID(), Folder.File("list.txt"), TExportFormat::efText,
                                   TLogExportHTMLStyle::Flat, TLogExportHtmlTheme::Light, {}, nullptr, "", ""));
  EXPECT_THAT(Testing::TTempFolder::Read(Folder.File("list.txt")), HasSubstr("greet the team"));
  ASSERT_TRUE(App->ExportActionLog(nullptr, Greet->GetObjectID(), false, Folder.File("action.txt"),
                                   TExportFormat::efText, TLogExportHTMLStyle::Flat, TLogExportHtmlTheme::Light, {},
                                   nullptr, "", ""));
  EXPECT_THAT(Testing::TTempFolder::Read(Folder.File("action.txt")), HasSubstr("greet the team"));
}

// What a host holds is the published interface of the instance; the log
// is read through the archive by the build's ID.
TEST_F(InstanceLogTest, AHostReadsTheBuildsRowsAndLinesThroughThePublishedInterfaces)
{
  ASSERT_TRUE(Run());
  const IZBApplicationInstancePtr host = App;
  EXPECT_THAT(host->GetWarnings(), IsEmpty());
  const IZBLogArchivePtr archive = host->GetBuildHistoryCollection()->GetLogArchive();
  const IZBBuildHistoryItemPtr build = archive->GetLatestBuildHistoryItem();
  ASSERT_TRUE(build);
  // The rows form a tree that is read one level at a time: the log ID of the build leads to the
  // lists, that of a list to its actions. Each collection is checked for null and for its size
  // before its first row is used.
  const IZBLogItemCollectionPtr lists = archive->GetLogItems(build->GetBuildID(), build->GetLogID(), false);
  ASSERT_TRUE(lists);
  ASSERT_EQ(lists->GetCount(), 1);
  const IZBLogItemCollectionPtr actions =
    archive->GetLogItems(build->GetBuildID(), lists->GetLogItem(0)->GetLogID(), false);
  ASSERT_TRUE(actions);
  ASSERT_EQ(actions->GetCount(), 1);
  EXPECT_EQ(actions->GetLogItem(0)->GetActionID(), Greet->GetObjectID());
  // Messages are not rows of the tree. They are fetched separately, by the build's ID together
  // with the log ID of the action's row.
  const IZBLogMessagesCollectionPtr lines =
    archive->GetMessagesForLogItem(build->GetBuildID(), actions->GetLogItem(0)->GetLogID());
  ASSERT_TRUE(lines);
  std::vector<std::string> texts;
  for (int i = 0; i < lines->GetCount(); ++i)
    texts.push_back(lines->GetLogMessageItem(i)->GetText());
  // ElementsAre allows no further lines, so the action must have written this one message and
  // nothing else.
  EXPECT_THAT(texts, ::testing::ElementsAre("Value appended to variable : GREETING"));
}

TEST_F(InstanceLogTest, TheExportLogActionExportsTheRunSoFarThroughTheInstance)
{
  // The three exports stand after the greeting in the same list and so become part of the build
  // that they export. They cover different extents: the whole log, where no fragment is set, then
  // a single action, then one action list. Each fragment is chosen by the ID of the object it is
  // about.
  const auto full = AddExport("full.xml", TExportFormat::efXML);
  const auto action = AddExport("action.txt", TExportFormat::efText);
  action->ExportFragment = TExportFragment::expAction;
  action->FragmentActionID = Greet->GetObjectID();
  const auto list = AddExport("list.html", TExportFormat::efHTML);
  list->ExportFragment = TExportFragment::expActionList;
  list->ActionListID = Main->GetTargetID();

  ASSERT_TRUE(Run());

  // Everything posted before the request is in the file: the greeting and
  // the export's own first line.
  const auto xml = ReadXml("full.xml");
  // The query returns the first match, and the greeting is the first action that ran.
  EXPECT_EQ(xml->SelectSingleNode("//action").GetAttribute("actionid"), Greet->GetObjectID());
  EXPECT_THAT(xml->DocumentElement().Xml(), HasSubstr("Exporting log to file: " + Folder.File("full.xml")));

  // The export to full.xml has already run by this time and is in the log, so its absence here
  // comes from the chosen fragment and not from the timing.
  const std::string text = Testing::TTempFolder::Read(Folder.File("action.txt"));
  EXPECT_THAT(text, HasSubstr("greet the team"));
  EXPECT_THAT(text, ::testing::Not(HasSubstr("export to full.xml"))) << "only the one action";

  const std::string html = Testing::TTempFolder::Read(Folder.File("list.html"));
  EXPECT_THAT(html, HasSubstr("greet the team"));
  // The second export ran before this one, so its row is already part of the list when the list is
  // exported.
  EXPECT_THAT(html, HasSubstr("export to action.txt"));
  EXPECT_THAT(TempFiles(), IsEmpty());
}

TEST_F(InstanceLogTest, AFailedExportSaysWhyAndLeavesNoIntermediateFile)
{
  // Without a build there is nothing to export.
  try {
    // No run has taken place in this test so far, so the instance has no current build to read.
    Export("none.xml", TExportFormat::efXML);
    ADD_FAILURE() << "exported without a build";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), "Unable to open current log.");
  }

  // In a run, a style sheet that is missing fails the action, not the run's
  // log: the reason is written into it.
  const auto broken = AddExport("broken.html", TExportFormat::efHTML);
  // The style sheet is never created. Run therefore returns false, and no output file may appear,
  // since the transformation had nothing to work with.
  broken->TemplateFile = Folder.File("missing.xsl");
  EXPECT_FALSE(Run());
  EXPECT_FALSE(std::filesystem::exists(Folder.File("broken.html")));
  // The failed run still counts as a build with a log. Exporting it as text, with the output of
  // the actions included, makes the reason for the failure readable.
  ASSERT_TRUE(Export("after.txt", TExportFormat::efText, {TZBLogExportOption::eoIncludeActionOutput}));
  EXPECT_THAT(Testing::TTempFolder::Read(Folder.File("after.txt")),
              HasSubstr("Error Exporting Log : Stylesheet not found: " + Folder.File("missing.xsl")));

  // One failing export: File is relative to the test's folder, or empty for no file at all, and
  // Message is a part that the exception's text must contain.
  struct TCase
  {
    std::string Name;
    std::string File;
    TExportFormat Format;
    std::string Template;
    std::string Message;
  };
  const TCase cases[] = {
    {"a folder that does not exist", "missing/run.xml", TExportFormat::efXML, "", "missing/run.xml"},
    {"a missing style sheet", "run.html", TExportFormat::efHTML, Folder.File("missing.xsl"),
     "Stylesheet not found: " + Folder.File("missing.xsl")},
    {"no output file", "", TExportFormat::efText, "", "No output file was given for the log export"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      // Calls the instance directly because Export would put the folder in front of every name. An
      // empty name has to arrive empty here, or the case of no output file would not be tested.
      App->ExportCurrentLog(nullptr, c.File.empty() ? "" : Folder.File(c.File), c.Format, TLogExportHTMLStyle::Flat,
                            TLogExportHtmlTheme::Light, {}, nullptr, c.Template, "", false);
      ADD_FAILURE() << "exported";
    } catch (const Exception& error) {
      EXPECT_THAT(error.Message(), HasSubstr(c.Message));
    }
    // Checked after each case, so a leftover file is charged to the case that made it. The missing
    // style sheet is the one to watch, as an HTML export goes through an intermediate XML file.
    EXPECT_THAT(TempFiles(), IsEmpty());
  }

  // A read-only file is never replaced, in any format.
  for (const auto& [name, format] :
       {std::pair{"kept.xml", TExportFormat::efXML}, std::pair{"kept.txt", TExportFormat::efText},
        std::pair{"kept.html", TExportFormat::efHTML}}) {
    SCOPED_TRACE(name);
    const std::string kept = Folder.Write(name, "kept");
    // Replaces all permissions with read access for the owner, which makes the file read-only
    // while the test can still read it back below.
    std::filesystem::permissions(kept, std::filesystem::perms::owner_read);
    try {
      App->ExportCurrentLog(nullptr, kept, format, TLogExportHTMLStyle::Flat, TLogExportHtmlTheme::Light, {}, nullptr,
                            "", "", false);
      ADD_FAILURE() << "exported";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "Cannot overwrite read only file!");
    }
    // The old content must be intact: an export that emptied the file first and failed afterwards
    // would also throw, but would be caught here.
    EXPECT_EQ(Testing::TTempFolder::Read(kept), "kept");
    EXPECT_THAT(TempFiles(), IsEmpty());
  }
}

TEST_F(InstanceLogTest, AnIncludedInstanceExportsThroughItsCallersLog)
{
  // The included instance has no log of its own, so the caller needs a finished build before there
  // is anything to export.
  ASSERT_TRUE(Run());
  const std::string includedFile = Folder.File("part.qvp5");
  {
    // The inner block ends the life of the writing instance, so the file is loaded below by an
    // instance that shares nothing with the one that saved it.
    const auto writer = std::make_shared<TZBApplication>(false);
    writer->NewProject();
    ASSERT_TRUE(writer->SaveProject(includedFile, true));
  }
  const auto included = std::make_shared<TZBApplication>(false);
  // App is handed over as the caller. From then on the included instance uses App's log receiver
  // and has no build history, as the next two checks show.
  ASSERT_TRUE(included->LoadProject(includedFile, TProjectLogMode::Load, App, false, nullptr));
  EXPECT_EQ(included->GetLogReceiver(), App->GetLogReceiver());
  EXPECT_EQ(included->GetBuildHistoryCollection(), nullptr);

  const TZBLogExportOptions root{TZBLogExportOption::eoIncludeXMLRoot, TZBLogExportOption::eoExportFromRoot};
  // Both rounds export the same log and differ in the project they name. With eoExportFromRoot the
  // file is that of the caller, "Nightly Build.qvp5"; without it the included "part.qvp5" appears.
  // The second round writes over the file of the first.
  for (const auto& [options, fileName, title] : {std::tuple{root, ProjectFile, std::string("Nightly Build.qvp5")},
                                                 std::tuple{TZBLogExportOptions{TZBLogExportOption::eoIncludeXMLRoot},
                                                            includedFile, std::string("part.qvp5")}}) {
    ASSERT_TRUE(Export("included.xml", TExportFormat::efXML, options, "", included));
    const Platform::TXmlNode element = ReadXml("included.xml")->DocumentElement();
    EXPECT_EQ(element.GetAttribute("filename"), fileName);
    // With the caller's file the title is left to the log: the build's own.
    EXPECT_EQ(element.GetAttribute("projectname"), title);
  }
}

TEST_F(InstanceLogTest, TheProjectExportsAsKVXMLWithTheNamespacesAskedFor)
{
  const IVariableNameSpacePtr environment =
    App->GetVariableNameSpace()->ResolveNamespace(TVariableScope::vtEnvironment);
  // This variable exists only in the namespace object, not in the process environment. It must be
  // gone from the full export, which proves that the values were read afresh.
  environment->AddVariable("KV_STALE_PROBE", "", TVariableType::btString, "", "stale", false, false, false, "", "");
  const Platform::TXmlDocumentPtr bare = App->ExportProjectAsXML(false, false);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->DocumentElement().NodeName(), "KVXML");
  // With both arguments false the document holds a single object, the project; the two namespaces
  // add one object each when both are true, which makes 3.
  ASSERT_EQ(bare->SelectNodes("/KVXML/Object").size(), 1u);
  EXPECT_EQ(bare->SelectSingleNode("/KVXML/Object/Property[@name='Name']").Text(), "Nightly Build.qvp5");
  EXPECT_EQ(App->GetProject()->GetName(), "Nightly Build.qvp5");
  EXPECT_THAT(bare->Xml(), HasSubstr("GREETING"));

  const Platform::TXmlDocumentPtr full = App->ExportProjectAsXML(true, true);
  EXPECT_EQ(full->SelectNodes("/KVXML/Object").size(), 3u);
  // The objects come in a fixed order after the project: the Environment namespace at index 1 and
  // the one with PROJECTDIR at index 2.
  const std::string written = full->SelectNodes("/KVXML/Object")[1].Xml();
  // The angle brackets demand PATH as the complete text of an element, so a longer name that
  // merely contains it does not count. The process running the test must have PATH set.
  EXPECT_THAT(written, HasSubstr(">PATH<"));
  EXPECT_THAT(written, ::testing::Not(HasSubstr("KV_STALE_PROBE"))) << "the Environment namespace is read again";
  EXPECT_THAT(full->SelectNodes("/KVXML/Object")[2].Xml(), HasSubstr("PROJECTDIR"));
}
