/*
 * Runs export, save, progress and status actions against a real project held in memory, and checks
 * the messages, requests and files that come out. A test makes an action, sets its fields and
 * passes it through a start, execute, end cycle with a context that records what is logged. Host
 * behaviour such as exporting, saving or showing a dialog sits behind replaceable methods that
 * outlast a single test, so whatever a test installs has to be taken out again. Records also pile
 * up in the shared context, so a test that runs several actions clears them between runs. Other
 * tests check the property editors the actions register and the dialogs scripts open.
 */
#include "Core/Actions/Kavlo.Core.Actions.ExportLogAction.h"
#include "Core/Actions/Kavlo.Core.Actions.SaveProjectAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Actions/Kavlo.Core.Actions.SetStatusAndProgressActions.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.DesignUtils.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PropertyEditors.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.ZoomEdit.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/Scripting/Kavlo.Core.Scripting.GlobalFunctions.h"
#include "Support/CoreEnvironment.h"
#include "Support/FakeActionContext.h"
#include "Support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

using namespace Kavlo;
using namespace Kavlo::Testing;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// Actions in a real, unsaved project of a stand-alone instance without a
// log, run with a recording context.
class DesignerActionsTest : public ::testing::Test
{
protected:
  // InitCore comes first because the export method saved on the last line is the one start-up
  // installs. Neither list is called "Default", which the included-project case of the export test
  // relies on.
  void SetUp() override
  {
    InitCore();
    Instance->NewProject();
    Instance->GetProject()->GetActionLists()->AddNewActionList("Main");
    Instance->GetProject()->GetActionLists()->AddNewActionList("Tools");
    Context->Project = Instance->GetProject();
    Context->ApplicationInstance = Instance;
    InstalledExport = ExportLogMethod().Get();
  }
  // The methods outlive the fixture, and some installed lambdas capture the fixture or a test's
  // locals by reference, so none may stay behind. The export goes back to its start-up value,
  // while the other three are emptied. The dialog methods are not reset here; a test that sets
  // them clears them itself.
  void TearDown() override
  {
    ExportLogMethod().Set(InstalledExport);
    SaveProjectMethod().Set(nullptr);
    SetEstimatedProgressTotalMethod().Set(nullptr);
    SetBuildStatusMethodEx().Set(nullptr);
    Instance->CloseProject();
  }

  // Makes an action that belongs to the project through its root object but sits in no action
  // list, so a test can set its fields and run it alone.
  template <class A>
  std::shared_ptr<A> NewAction()
  {
    const auto action = std::make_shared<A>();
    action->SetRootObject(Supports<ISerializable>(Instance->GetProject()));
    return action;
  }

  // Takes the action through the full cycle and hands EndAction the result of DoExecute. An
  // exception out of the action would skip EndAction, so tests that expect one call the steps
  // themselves.
  bool Run(TZBAction& action)
  {
    action.StartAction(Context);
    const bool result = action.DoExecute();
    action.EndAction(result);
    return result;
  }

  ITargetPtr List(const std::string& name) { return Instance->GetProject()->GetActionLists()->GetListByName(name); }

  // Installs an export that records its request and answers result.
  void RecordExports(bool result = true)
  {
    // The lambda demands exactly one "ExportLog" record at the time of the export. A second run on
    // the same context would find two, so Context->Records must be cleared before each further
    // run.
    ExportLogMethod().Set([this, result](const IZBApplicationInstancePtr& instance, const TLogExportRequest& request) {
      EXPECT_EQ(instance, Instance);
      EXPECT_EQ(Context->Texts("ExportLog").size(), 1u) << "the receiver is asked to flush before the export";
      Request = request;
      return result;
    });
  }

  std::shared_ptr<TZBApplication> Instance = std::make_shared<TZBApplication>(false);
  std::shared_ptr<TFakeActionContext> Context = std::make_shared<TFakeActionContext>();
  // Empty until an installed export is called, then holds the latest request. A run that fails
  // before its export leaves the previous request here.
  std::optional<TLogExportRequest> Request;
  // The export start-up installed, given back after the test.
  TExportLogMethod InstalledExport;
};

TEST_F(DesignerActionsTest, SetEstimatedProgressTotalNeedsAPositiveInteger)
{
  // The total is text, as the action stores it, so conversion and range check both happen during
  // the run. "12.5" fails the conversion, while "-5" converts and then fails the range check.
  struct TCase
  {
    std::string Total;
    bool Result;
    std::string Message;
  };
  const TCase cases[] = {
    {"0", false, "The new progress total must be greater than zero"},
    {"-5", false, "The new progress total must be greater than zero"},
    {"many", false, "Unable to convert new progress to integer: many"},
    {"12.5", false, "Unable to convert new progress to integer: 12.5"},
    {"50", true, ""},
  };
  for (const TCase& c : cases) {
    // The context is shared by all cases; without this, ElementsAre would also see the messages of
    // the cases before.
    Context->Records.clear();
    const auto action = NewAction<TZBSetEstimatedProgressTotalAction>();
    action->EstimatedProgressTotal = c.Total;
    EXPECT_EQ(Run(*action), c.Result) << c.Total;
    if (c.Message.empty())
      EXPECT_TRUE(Context->Messages().empty()) << "without a host the total is dropped silently";
    else
      EXPECT_THAT(Context->Messages(), ElementsAre(Pair(c.Message, TStatusTag::Error))) << c.Total;
  }

  std::vector<std::int32_t> totals;
  // With a host method installed the same action passes on the converted number and logs it: "250"
  // arrives as the integer 250. The lambda refers to a local vector, and TearDown removes it
  // before another test can run.
  SetEstimatedProgressTotalMethod().Set([&](std::int32_t total) { totals.push_back(total); });
  const auto action = NewAction<TZBSetEstimatedProgressTotalAction>();
  action->EstimatedProgressTotal = "250";
  Context->Records.clear();
  EXPECT_TRUE(Run(*action));
  EXPECT_THAT(totals, ElementsAre(250));
  EXPECT_THAT(Context->Messages(), ElementsAre(Pair("Set estimated progress total to 250", TStatusTag::Information)));
}

TEST_F(DesignerActionsTest, SetRunStatusMessageReachesTheHostAndAlwaysSendsTheMetric)
{
  // The first run has neither a text nor a host method. It still succeeds and sends the metric,
  // with nothing after the equals sign.
  const auto action = NewAction<TZBSetBuildStatusMessage>();
  EXPECT_TRUE(Run(*action));
  EXPECT_THAT(Context->Texts("MetricString"), ElementsAre("Build_Info/Build_Status="));
  EXPECT_EQ(action->GetFormattedDescription(), "Set Run Status Message to \"\"");

  std::vector<std::string> calls;
  // Joins the five arguments into one string so that a single comparison covers them all;
  // to_string turns the flags into 1 or 0.
  SetBuildStatusMethodEx().Set([&](const std::string& text, bool setColour, TColor colour, bool setBold, bool bold) {
    calls.push_back(text + "|" + std::to_string(setColour) + "|" + std::to_string(colour) + "|" +
                    std::to_string(setBold) + "|" + std::to_string(bold));
  });
  // The project is unsaved, so the variable expands to nothing and the text keeps its trailing
  // space. With colour 0xFF and the bold value left at its default, the host gets "Deploying ", 1,
  // 255, 1, 0.
  action->StatusMessage = "Deploying %QVPROJECTFILENAME%";
  action->SetColour = true;
  action->TheColour = 0xFF;
  action->SetBold = true;
  Context->Records.clear();
  EXPECT_TRUE(Run(*action));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "Deploying |1|255|1|0");
  EXPECT_THAT(Context->Messages(), ElementsAre(Pair("Set status message to Deploying ", TStatusTag::Information)));
  EXPECT_THAT(Context->Texts("MetricString"), ElementsAre("Build_Info/Build_Status=Deploying "));
}

TEST_F(DesignerActionsTest, ExportLogValidatesItsOutputFileAndReadsTheStandardTemplateAsFlat)
{
  // A new action has no output file, and that alone makes Validate fail; a bare file name is
  // enough to pass.
  const auto action = NewAction<TExportLogAction>();
  EXPECT_FALSE(action->Validate(nullptr));
  action->OutputFile = "run.html";
  EXPECT_TRUE(action->Validate(nullptr));

  struct TCase
  {
    std::string Template;
    TLogExportHTMLStyle Style;
    std::string TemplateAfter;
  };
  // The standard template is recognised by its exact spelling, upper and lower case included. A
  // match becomes the Flat style and empties the template field; any other template name makes the
  // style Custom and is kept. An empty name leaves the style alone.
  const TCase cases[] = {
    {"ConvertLogToHTML.xsl", TLogExportHTMLStyle::Flat, ""},
    {"convertlogtohtml.xsl", TLogExportHTMLStyle::Custom, "convertlogtohtml.xsl"},
    {"/srv/styles/Mine.xsl", TLogExportHTMLStyle::Custom, "/srv/styles/Mine.xsl"},
    {"", TLogExportHTMLStyle::Tree, ""},
  };
  for (const TCase& c : cases) {
    const auto loaded = NewAction<TExportLogAction>();
    // Starting from Tree, a value no template leads to, shows whether Loaded changed the style or
    // left it.
    loaded->HTMLStyle = TLogExportHTMLStyle::Tree;
    loaded->TemplateFile = c.Template;
    // Loaded is called by hand here, without a file; the same conversion is checked through a
    // saved project in ExportLogSettingsSurviveAProjectFile.
    loaded->Loaded();
    EXPECT_EQ(loaded->HTMLStyle, c.Style) << c.Template;
    EXPECT_EQ(loaded->TemplateFile, c.TemplateAfter);
  }
}

// The property of one action, as a designer's inspector gives it.
class TEditedActionProperty : public TWeakReferencedObject, public IEditedProperty
{
public:
  // Holds the property's text in memory, so a test can see whether an editor wrote to it.
  std::string Value;
  // The editors made in these tests get no component and have to work from the value alone.
  IInterfacePtr GetComponent() override { return nullptr; }
  std::string GetStrValue() override { return Value; }
  void SetStrValue(const std::string& value) override { Value = value; }
};

TEST_F(DesignerActionsTest, TheEditorsActionsRegisterAreMadeByTheirNames)
{
  const auto property = std::make_shared<TEditedActionProperty>();
  property->Value = "/srv/run.html";
  std::optional<TFileDialog> shown;
  // Copies the dialog as the editor filled it in, then returns false as if nothing was chosen. The
  // property therefore keeps its path for the next case.
  FileDialogMethod().Set([&](TFileDialog& dialog) {
    shown = dialog;
    return false;
  });
  struct TCase
  {
    std::string EditorClass;
    TFileDialogKind Kind;
    std::string DefaultExt;
    std::string Title;
    std::string FirstEntry;
  };
  const TCase cases[] = {
    {"TZBLogFileEdit", TFileDialogKind::fdSave, ".html", "Select Output File", "HTMLFile (*.html;*.htm)"},
    {"TZBFileNameEdit", TFileDialogKind::fdOpen, ".qvp5", "Select Project File",
     "Quenvale Projects (*.qvp5, *.qvx5, *.qvz5)"},
  };
  for (const TCase& c : cases) {
    // Without the reset, a dialog left from the previous case would satisfy the check that this
    // editor opened one.
    shown.reset();
    const auto editor = TPropertyEditorClasses::Create(c.EditorClass, property);
    ASSERT_NE(editor, nullptr) << c.EditorClass;
    editor->Edit();
    ASSERT_TRUE(shown) << c.EditorClass;
    EXPECT_EQ(shown->Kind, c.Kind) << c.EditorClass;
    EXPECT_EQ(shown->DefaultExt, c.DefaultExt);
    EXPECT_EQ(shown->Title, c.Title);
    // A filter is a list of descriptions and masks separated by "|", so adding the bar makes sure
    // the whole first description is compared and not just its beginning.
    EXPECT_TRUE(shown->Filter.starts_with(c.FirstEntry + "|")) << shown->Filter;
    // The initial folder is the folder part of the property's value, with its closing slash:
    // "/srv/run.html" gives "/srv/".
    EXPECT_EQ(shown->InitialDir, "/srv/");
  }
  // The lambda refers to the local variable shown, and TearDown does not clear this method.
  FileDialogMethod().Set(nullptr);

  std::string page;
  SetZBShowActionPropertiesMethod([&](const std::string& name) { page = name; });
  property->Value = "{list-id}";
  const auto lists = TPropertyEditorClasses::Create("TActionListPropertyEditor", property);
  ASSERT_NE(lists, nullptr);
  EXPECT_EQ(lists->GetValue(), "") << "the list's ID is not shown";
  // Typed text is ignored by this editor, so the property must still hold the ID afterwards. Edit
  // then hands that ID to the installed method, which is how page comes to be "{list-id}".
  lists->SetValue("typed");
  lists->Edit();
  SetZBShowActionPropertiesMethod(nullptr);
  EXPECT_EQ(property->Value, "{list-id}");
  EXPECT_EQ(page, "{list-id}");
}

TEST_F(DesignerActionsTest, ADesignerSetAfterStartUpHearsEveryEditorRegistration)
{
  using TRegistration = std::tuple<std::string, TZBActionClass, std::string, std::string>;
  // Filled while the call below runs: setting the procedure reports the registrations made
  // earlier, during start-up. That lets a designer arrive late without missing any.
  std::vector<TRegistration> heard;
  TCoreActionService::SetRegisterPropertyEditorProc(
    [&](const std::string& type, TZBActionClass component, const std::string& name, const std::string& editor) {
      heard.emplace_back(type, component, name, editor);
    });
  // Taken out straight away, since the lambda writes to a local vector; what was heard so far is
  // all the checks need.
  TCoreActionService::SetRegisterPropertyEditorProc(nullptr);
  // Other registrations may exist beside these three, so the check asks for a superset in any
  // order. The output file editor is tied to one action class and one property name, while the
  // other two entries carry no class and no name.
  EXPECT_THAT(heard,
              ::testing::IsSupersetOf({
                TRegistration{"TObject", nullptr, "", "TMyClassProperty"},
                TRegistration{"TStrings", nullptr, "", "TMyClassProperty"},
                TRegistration{"string", &TExportLogAction::ClassMeta(), "OutputFile", "TZBLogFileEdit"},
              }));

  const auto property = std::make_shared<TEditedActionProperty>();
  property->Value = "(TStringList)";
  // Being told an editor's name is of use only if the name can be turned into an editor, so each
  // name heard is tried with the same factory the designer would use.
  for (const TRegistration& registration : heard)
    EXPECT_NE(TPropertyEditorClasses::Create(std::get<3>(registration), property), nullptr)
      << "an editor class the designer was told of: " << std::get<3>(registration);

  // Both editors are read-only and offer sub-properties, but they differ in what they show for the
  // same property: one repeats its text, the other shows nothing.
  const struct
  {
    const char* EditorClass;
    std::string Value;
  } classEditors[] = {{"TDCDsgnClassProperty", "(TStringList)"}, {"TMyClassProperty", ""}};
  for (const auto& c : classEditors) {
    const auto editor = TPropertyEditorClasses::Create(c.EditorClass, property);
    EXPECT_EQ(editor->GetValue(), c.Value) << c.EditorClass;
    EXPECT_EQ(editor->GetAttributes(), paSubProperties | paReadOnly) << c.EditorClass;
  }
}

TEST_F(DesignerActionsTest, ExportLogAsksForTheLogItsFragmentNames)
{
  const ITargetPtr main = List("Main");
  ASSERT_TRUE(main);
  const auto action = NewAction<TExportLogAction>();
  // The project has no file name yet, so the variable expands to nothing and the request carries
  // plain "run.html", with no folder put in front.
  action->OutputFile = "%QVPROJECTFILENAME%run.html";
  action->IncludeSummary = true;
  action->IncludeHeading = false;
  RecordExports();

  // The whole log, with the XML root.
  ASSERT_TRUE(Run(*action));
  ASSERT_TRUE(Request);
  EXPECT_EQ(Request->Scope, TLogExportScope::lsCurrentLog);
  EXPECT_EQ(Request->FileName, "run.html");
  EXPECT_TRUE(Request->WaitForCompletion);
  EXPECT_EQ(Request->SourceID, action->GetObjectID());
  EXPECT_EQ(Request->Expander, action.get());
  // The XML root is asked for here although the format was not set to XML; the cases below show
  // that it is left out only for an XML fragment with NoHeaderForFragment set.
  EXPECT_TRUE(Request->Options.Contains(TZBLogExportOption::eoIncludeXMLRoot));
  EXPECT_TRUE(Request->Options.Contains(TZBLogExportOption::eoIncludeSummary));
  EXPECT_FALSE(Request->Options.Contains(TZBLogExportOption::eoIncludeHeading));
  EXPECT_THAT(Context->Messages(),
              ElementsAre(Pair("Exporting log to file: run.html", TStatusTag::Information),
                          Pair("Success", TStatusTag::Success)));

  // An action list by its target ID, as an XML fragment without the root.
  action->ExportFragment = TExportFragment::expActionList;
  // The action stores the list's target ID, but the request must carry the list's own ID. The
  // export has to look the list up to get from one to the other.
  action->ActionListID = main->GetTargetID();
  action->ExportFormat = TExportFormat::efXML;
  action->NoHeaderForFragment = true;
  Context->Records.clear();
  ASSERT_TRUE(Run(*action));
  EXPECT_EQ(Request->Scope, TLogExportScope::lsTargetLog);
  EXPECT_EQ(Request->ID, main->GetID());
  EXPECT_FALSE(Request->Options.Contains(TZBLogExportOption::eoIncludeXMLRoot));
  // The option is worked out for the request alone; the action's own setting has to come through
  // the run unchanged.
  EXPECT_TRUE(action->NoHeaderForFragment);

  // An action nobody has: its ID itself; an HTML export keeps the root
  // without changing the fragment setting.
  action->ExportFragment = TExportFragment::expAction;
  // No action has this ID, so there is nothing to look up and the text itself goes into the
  // request as it stands.
  action->FragmentActionID = "{0F0F0F0F-0000-0000-0000-000000000001}";
  action->RecursiveActions = false;
  action->ExportFormat = TExportFormat::efHTML;
  Context->Records.clear();
  ASSERT_TRUE(Run(*action));
  EXPECT_EQ(Request->Scope, TLogExportScope::lsActionLog);
  EXPECT_EQ(Request->ID, "{0F0F0F0F-0000-0000-0000-000000000001}");
  EXPECT_FALSE(Request->Recursive);
  EXPECT_TRUE(Request->Options.Contains(TZBLogExportOption::eoIncludeXMLRoot));
  EXPECT_TRUE(action->NoHeaderForFragment);
  // Going back to XML on the same action shows that the HTML run before it left no trace: the
  // fragment setting still takes the root out.
  action->ExportFormat = TExportFormat::efXML;
  Context->Records.clear();
  ASSERT_TRUE(Run(*action));
  EXPECT_FALSE(Request->Options.Contains(TZBLogExportOption::eoIncludeXMLRoot)) << "the next XML export";
  action->ExportFormat = TExportFormat::efHTML;

  // The whole log of an included project without a "Default" list: the list its runs start with.
  Instance->GetProject()->SetIsIncluded(true);
  action->ExportFragment = TExportFragment::expFull;
  Context->Records.clear();
  ASSERT_TRUE(Run(*action));
  EXPECT_EQ(Request->Scope, TLogExportScope::lsTargetLog);
  // The expected list is taken from the project and not written as a name, so the check follows
  // the project's own rule for where a run starts.
  const ITargetPtr start = Instance->GetProject()->GetActionLists()->GetStartActionList();
  ASSERT_TRUE(start);
  EXPECT_EQ(Request->ID, start->GetID());
  // Asking for an export from the root overrides the narrowing for included projects: the scope
  // returns to the current log, and the option is passed on as well.
  action->ExportFromRoot = true;
  Context->Records.clear();
  ASSERT_TRUE(Run(*action));
  EXPECT_EQ(Request->Scope, TLogExportScope::lsCurrentLog);
  EXPECT_TRUE(Request->Options.Contains(TZBLogExportOption::eoExportFromRoot));
}

TEST_F(DesignerActionsTest, ExportLogFailuresAreReported)
{
  const auto action = NewAction<TExportLogAction>();
  // The folder need not exist, because the installed methods below stand in for the writer and
  // nothing touches the disk.
  action->OutputFile = "/nowhere/run.html";

  RecordExports(false);
  EXPECT_FALSE(Run(*action));
  EXPECT_THAT(Context->Messages().back(), Pair("Failed", TStatusTag::Error));

  // An export I/O error is handled inside the action: the run returns false and the exception's
  // text is logged behind a fixed prefix.
  ExportLogMethod().Set([](const IZBApplicationInstancePtr&, const TLogExportRequest&) -> bool {
    throw ExportIOException("Error createing output file : denied");
  });
  Context->Records.clear();
  EXPECT_FALSE(Run(*action));
  EXPECT_THAT(Context->Messages().back(),
              Pair("Error Exporting Log : Error createing output file : denied", TStatusTag::Error));

  // Any other failure is reported and passed on to the run's own handling.
  ExportLogMethod().Set([](const IZBApplicationInstancePtr&, const TLogExportRequest&) -> bool {
    throw Exception("The log archive is closed");
  });
  // Run cannot be used, since the exception would leave it before EndAction. The steps are made
  // one by one, with Execute in place of DoExecute so that the exception reaches the test.
  action->StartAction(Context);
  EXPECT_THROW(action->Execute(), Exception);
  action->EndAction(false);
  EXPECT_THAT(Context->Messages().back(), Pair("Error Exporting Log : The log archive is closed", TStatusTag::Error));

  // An empty method counts as a failed export and not as an error to throw, so Run returns
  // normally with false.
  ExportLogMethod().Set(nullptr);
  Context->Records.clear();
  EXPECT_FALSE(Run(*action)) << "without an installed export";
  Context->ApplicationInstance = nullptr;
  action->StartAction(Context);
  // The inner handler checks the text and then throws again, because EXPECT_THROW has to see the
  // exception itself.
  EXPECT_THROW(
    try { action->Execute(); } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Error: Call to GetApplicationInstance failed!");
      throw;
    },
    Exception);
  action->EndAction(false);
}

TEST_F(DesignerActionsTest, SaveProjectWritesTheFormatItsExtensionAsks)
{
  TTempFolder folder;
  const auto action = NewAction<TZBSaveProjectAction>();
  // The action refuses to run under an asynchronous parent, whatever its settings are at this
  // point.
  EXPECT_FALSE(action->CanRunUnderAsync());

  EXPECT_FALSE(Run(*action)) << "a project never saved has no file to save to";
  EXPECT_EQ(Context->Messages().back().second, TStatusTag::Error);
  EXPECT_THAT(Context->Messages().back().first, ::testing::HasSubstr("no file name"));

  action->SaveAs = true;
  // The extension is compared with its case, so "QVP5" is refused. "qvx5" is refused too, although
  // the open dialog lists it among project files, and so is a name with no extension at all.
  for (const std::string name : {"copy.QVP5", "copy.qvx5", "copy"}) {
    action->TargetPath = folder.File(name);
    Context->Records.clear();
    EXPECT_FALSE(Run(*action)) << name;
    EXPECT_THAT(
      Context->Messages(),
      ElementsAre(Pair("Error : The project file extension must be either .qvp5 or .qvz5", TStatusTag::Error)));
  }

  action->TargetPath = folder.File("copy.qvz5");
  Context->Records.clear();
  ASSERT_TRUE(Run(*action));
  EXPECT_THAT(Context->Messages(),
              ElementsAre(Pair("Saved project file to " + folder.File("copy.qvz5"), TStatusTag::Success)));
  // "PK" is how a ZIP archive begins, which shows that the extension chose the compressed format
  // and not just the name.
  EXPECT_EQ(TTempFolder::Read(folder.File("copy.qvz5")).substr(0, 2), "PK");

  action->TargetPath = folder.File("copy.qvp5");
  ASSERT_TRUE(Run(*action));
  // A second instance reads the copy back, so the check depends on the file's content and not on
  // the project still in memory.
  const std::shared_ptr<TZBApplication> reader = std::make_shared<TZBApplication>(false);
  ASSERT_TRUE(reader->LoadProject(folder.File("copy.qvp5"), TProjectLogMode::DontLoad, nullptr, false, nullptr));
  EXPECT_TRUE(reader->GetProject()->GetActionLists()->GetListByName("Main"));
  reader->CloseProject();

  // The project's own file once it has one.
  Instance->GetProject()->SetFileName(folder.File("own.qvp5"));
  // TargetPath still names the earlier copy; with SaveAs off it must be ignored in favour of the
  // project's own file name.
  action->SaveAs = false;
  Context->Records.clear();
  ASSERT_TRUE(Run(*action));
  EXPECT_TRUE(std::filesystem::exists(folder.File("own.qvp5")));

  // A writer failure fails the action with the reason on a line of its own.
  SaveProjectMethod().Set([](const IZBProjectPtr&, const std::string&) -> bool { throw Exception("Disk full"); });
  Context->Records.clear();
  EXPECT_FALSE(Run(*action));
  EXPECT_THAT(
    Context->Messages(),
    ElementsAre(Pair("An error occured saving the project file to " + folder.File("own.qvp5") + ":", TStatusTag::Error),
                Pair("Disk full", TStatusTag::Error)));
}

TEST_F(DesignerActionsTest, RelativeFilesCountFromTheProjectsFolderAndAbsoluteOnesStayAsWritten)
{
  TTempFolder folder;
  // Only the name is set and no file is written; that is enough to give relative paths a folder to
  // start from.
  Instance->GetProject()->SetFileName(folder.File("own.qvp5"));
  const auto exportLog = NewAction<TExportLogAction>();
  RecordExports();
  struct TCase
  {
    std::string Output, Template;
    std::string ExpectedOutput, ExpectedTemplate;
  };
  const std::string parent = std::filesystem::path(folder.Path()).parent_path().string();
  // Relative paths are joined to the project's folder and tidied, so "../style.xsl" ends up beside
  // that folder. An absolute path keeps even its "/./". An empty template must stay empty and not
  // turn into the folder's path.
  const TCase cases[] = {
    {"logs/run.html", "../style.xsl", folder.File("logs/run.html"), parent + "/style.xsl"},
    {"/elsewhere/./run.html", "/styles/my.xsl", "/elsewhere/./run.html", "/styles/my.xsl"},
    {"run.txt", "", folder.File("run.txt"), ""},
  };
  for (const TCase& c : cases) {
    exportLog->OutputFile = c.Output;
    exportLog->TemplateFile = c.Template;
    Context->Records.clear();
    ASSERT_TRUE(Run(*exportLog)) << c.Output;
    EXPECT_EQ(Request->FileName, c.ExpectedOutput);
    EXPECT_EQ(Request->TemplateFile, c.ExpectedTemplate);
  }

  const auto save = NewAction<TZBSaveProjectAction>();
  save->SaveAs = true;
  // The save action follows the same rule: "./copy.qvp5" lands in the project's folder, not in the
  // process's current one.
  save->TargetPath = "./copy.qvp5";
  ASSERT_TRUE(Run(*save));
  EXPECT_TRUE(std::filesystem::exists(folder.File("copy.qvp5")));
}

// The next load of the project finds the values its persistent variables
// had when the action saved it.
TEST_F(DesignerActionsTest, SaveProjectKeepsThePersistentVariablesCurrentValues)
{
  TTempFolder folder;
  const IVariableNameSpacePtr variables = Instance->GetProject()->GetVariables();
  // The variable starts with the value "default", so the text set on the next line can be told
  // apart from it after the reload.
  variables->AddVariable("KEPT", "", TVariableType::btString, "", "default", false, false, true, "", "");
  variables->SetVariableValue("KEPT", Platform::Variant("set by the run"));
  Instance->GetProject()->SetFileName(folder.File("kept.qvp5"));
  const auto save = NewAction<TZBSaveProjectAction>();
  ASSERT_TRUE(Run(*save));

  const std::shared_ptr<TZBApplication> reader = std::make_shared<TZBApplication>(false);
  ASSERT_TRUE(reader->LoadProject(folder.File("kept.qvp5"), TProjectLogMode::DontLoad, nullptr, false, nullptr));
  // Resetting before the value is read shows that the file carries the run's value in a form that
  // a reset brings back, where "default" would otherwise return.
  reader->ResetVariables();
  EXPECT_EQ(Platform::VarToStr(reader->GetProject()->GetVariables()->GetVariableValue("KEPT")), "set by the run");
  reader->CloseProject();
}

// A path that goes up after a link to a folder names the file the system
// opens for it, up from the link's target, as a load reads it.
TEST_F(DesignerActionsTest, SaveProjectAsGoesUpFromALinksTarget)
{
  TTempFolder folder;
  // The temporary folder may itself lie behind a link. The expected message is compared as text,
  // so it has to be built from the resolved path.
  const std::string root = std::filesystem::canonical(folder.Path()).string();
  std::filesystem::create_directories(root + "/target/inner");
  std::filesystem::create_directories(root + "/other");
  // The link's text counts from the folder that holds it, so "other/lnk" leads to "target/inner".
  // Going up from there gives "target", whereas merely striking out "lnk/.." would give "other".
  std::filesystem::create_directory_symlink("../target/inner", root + "/other/lnk");
  Instance->GetProject()->SetFileName(root + "/other/own.qvp5");
  const auto save = NewAction<TZBSaveProjectAction>();
  save->SaveAs = true;
  for (const std::string& path : {std::string("lnk/../copy.qvp5"), root + "/other/lnk/../copy.qvp5"}) {
    // Both paths name the same file, so the one written in the first round must go before the
    // second can prove anything.
    std::filesystem::remove(root + "/target/copy.qvp5");
    save->TargetPath = path;
    Context->Records.clear();
    ASSERT_TRUE(Run(*save)) << path;
    EXPECT_THAT(Context->Messages(),
                ElementsAre(Pair("Saved project file to " + root + "/target/copy.qvp5", TStatusTag::Success)));
    EXPECT_TRUE(std::filesystem::exists(root + "/target/copy.qvp5")) << path;
    EXPECT_FALSE(std::filesystem::exists(root + "/other/copy.qvp5")) << path;
  }
}

} // namespace

namespace {

TEST_F(DesignerActionsTest, ExportLogSettingsSurviveAProjectFile)
{
  // The reader below has to create the action from what the file says, so its class is registered
  // before any load.
  TExportLogAction::RegisterAction();
  TTempFolder folder;
  struct TCase
  {
    std::string Template;
    TLogExportHTMLStyle Style;
    std::string TemplateAfter;
  };
  // The second name differs from the standard one only in the case of "Html", which is enough to
  // make it a custom template.
  const TCase cases[] = {
    {"ConvertLogToHTML.xsl", TLogExportHTMLStyle::Flat, ""},
    {"ConvertLogToHtml.xsl", TLogExportHTMLStyle::Custom, "ConvertLogToHtml.xsl"},
  };
  for (const TCase& c : cases) {
    const auto action = std::make_shared<TExportLogAction>();
    // The variable must be saved as written; the loaded action is expected to hold "%OUT%"
    // unexpanded.
    action->OutputFile = "%OUT%/run.txt";
    action->ExportFormat = TExportFormat::efText;
    action->HTMLStyle = TLogExportHTMLStyle::Tree;
    action->HTMLTheme = TLogExportHtmlTheme::Light;
    action->TemplateFile = c.Template;
    action->ExportFragment = TExportFragment::expAction;
    // The value set through this method is the one read back below as FragmentActionID.
    action->SetActionID("{0F0F0F0F-0000-0000-0000-000000000002}");
    action->RecursiveActions = false;
    action->OtherParameters.Add("title=Nightly run");
    List("Main")->GetRootAction()->AddChildAction(action);
    const std::string fileName = folder.File("export.qvp5");
    ASSERT_TRUE(Instance->SaveProject(fileName, false));
    // Removed once saved, so that the next case's action is again the first child, the one the
    // reader looks at.
    List("Main")->GetRootAction()->RemoveChildAction(action);

    const auto reader = std::make_shared<TZBApplication>(false);
    ASSERT_TRUE(reader->LoadProject(fileName, TProjectLogMode::DontLoad, nullptr, false, nullptr));
    const auto loaded = std::dynamic_pointer_cast<TExportLogAction>(
      reader->GetProject()->GetActionLists()->GetListByName("Main")->GetRootAction()->GetChildAction(0));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->OutputFile, "%OUT%/run.txt");
    EXPECT_EQ(loaded->ExportFormat, TExportFormat::efText);
    // Tree was set before saving, yet neither case expects it back, since loading derives the
    // style from the template.
    EXPECT_EQ(loaded->HTMLStyle, c.Style) << c.Template;
    EXPECT_EQ(loaded->TemplateFile, c.TemplateAfter);
    EXPECT_EQ(loaded->HTMLTheme, TLogExportHtmlTheme::Light);
    EXPECT_EQ(loaded->ExportFragment, TExportFragment::expAction);
    EXPECT_EQ(loaded->FragmentActionID, "{0F0F0F0F-0000-0000-0000-000000000002}");
    EXPECT_FALSE(loaded->RecursiveActions);
    EXPECT_EQ(loaded->OtherParameters.Text(), action->OtherParameters.Text());
    reader->CloseProject();
  }
}

} // namespace

TEST_F(DesignerActionsTest, ScriptsBrowseThroughTheDialogsTheDesignerInstalled)
{
  TGlobalScriptFunctionsWrapper functions;
  EXPECT_EQ(functions.BrowseForDirectory("/srv", "Pick"), "") << "no dialog: as cancelled";
  std::string asked;
  // The dialog is passed by reference and answers through its own fields: the chosen folder
  // replaces the one it was opened with, and true means a choice was made.
  FolderDialogMethod().Set([&](TFolderDialog& dialog) {
    asked = dialog.Title + " in " + dialog.Folder;
    dialog.Folder = "/srv/chosen";
    return true;
  });
  // The answer has no extension on purpose. With filter 1, "*.txt", the function completes
  // "/srv/notes" to "/srv/notes.txt".
  FileDialogMethod().Set([&](TFileDialog& dialog) {
    asked = dialog.Title + " in " + dialog.InitialDir + " at " + dialog.FileName;
    dialog.FileName = "/srv/notes";
    dialog.FilterIndex = 1;
    return true;
  });
  EXPECT_EQ(functions.BrowseForDirectory("/srv", "Pick"), "/srv/chosen");
  EXPECT_EQ(asked, "Pick in /srv");
  EXPECT_EQ(functions.BrowseForFile("/srv/start.txt", "Text|*.txt", "Open", ""), "/srv/notes.txt")
    << "the filter's extension is added";
  // The start path was split for the dialog: "/srv/start.txt" became the folder "/srv/" and the
  // name "start.txt".
  EXPECT_EQ(asked, "Open in /srv/ at start.txt");
  // Both lambdas refer to the local string asked, and TearDown leaves the dialog methods alone, so
  // they are removed here.
  FolderDialogMethod().Set(nullptr);
  FileDialogMethod().Set(nullptr);
}
