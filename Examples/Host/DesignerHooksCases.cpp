// Cases of the example host: the designer's hooks: wizards, editors, pickers, progress and the dialog monitor.
#include "HostCases.h"

#include "Core/Actions/Kavlo.Core.Actions.HostDisplay.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.DesignUtils.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PropertyEditors.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.WizardService.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.ZoomEdit.h"
#include "Core/Process/Kavlo.Core.Process.ErrorDialogMonitor.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace HostExample {
namespace {

// The designer's wizard service: it keeps the variables wizards define and
// answers the actions of a type from the open project.
class THostWizardService : public TWeakReferencedObject, public IWizardService
{
public:
  // The project is kept as long as the service, because GetActionsOfType reads it anew on each
  // call.
  explicit THostWizardService(IZBProjectPtr project) : FProject(std::move(project)) {}

  // No case checks this answer or the next one, so both are fixed: null and false.
  const TClassMeta* GetActionClass(const std::string&) override { return nullptr; }
  bool InsertActionsInCurrentList(const std::vector<IZBActionPtr>&, int) override { return false; }
  // The group is dropped and the rest joined, so TARGET in group Wizard with value release is kept
  // as "TARGET=release".
  void DefineProjectVariable(const std::string& name, const std::string&, const std::string& value) override
  {
    Defined.push_back(name + "=" + value);
  }
  // Only the menu text is kept. The class is not looked at, so the null class the wizard case
  // registers does no harm here.
  void RegisterWizardClass(const TClassMeta*, const std::string& menuText, const std::string&, int, bool) override
  {
    Menu.push_back(menuText);
  }
  // Looks at the direct children of the root action only, in their order in the list. Class
  // metadata is compared by address, so an action of a derived class does not match its base
  // class.
  std::vector<IZBActionPtr> GetActionsOfType(const TClassMeta* actionClass) override
  {
    std::vector<IZBActionPtr> found;
    // Neither the list nor its root is checked for null, so the open project must have a list
    // named "Default".
    const IZBActionPtr root = FProject->GetActionLists()->GetListByName("Default")->GetRootAction();
    for (int index = 0; index < root->GetChildActionCount(); ++index)
      if (ClassMetaOf(*root->GetChildAction(index)) == actionClass)
        found.push_back(root->GetChildAction(index));
    return found;
  }
  // Counts the calls, so that a case can tell one notification from several.
  void MarkSelectedProjectAsModified() override { ++Modified; }

  std::vector<std::string> Defined;
  std::vector<std::string> Menu;
  int Modified = 0;

private:
  const IZBProjectPtr FProject;
};

// The designer's file dialog answers the Export Log action's output-file
// editor (found by the name the action registered it under) and the file
// picker of an action, which expands the action's references first; with
// the dialog uninstalled nothing is chosen.
void TheDesignersFilePickerAnswersAPropertyEditor(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Designer.qvp5");
  // The handler copies the dialog before it writes its answer, so this holds what the caller
  // proposed and not what was chosen.
  TFileDialog shown;
  // The handler refers to a local of this case, so it has to be uninstalled before the case
  // returns.
  FileDialogMethod().Set([&](TFileDialog& dialog) {
    shown = dialog;
    dialog.FileName = "/srv/logs/run";
    // Entries count from 1. In the picker's filter below, entry 2 is Logs with "*.html;*.htm", and
    // its first pattern turns "/srv/logs/run" into "/srv/logs/run.html".
    dialog.FilterIndex = 2;
    return true;
  });

  const auto property = std::make_shared<THostProperty>();
  // The old value decides where the dialog opens: the folder part of "/srv/old/run.html" is
  // expected as "/srv/old/".
  property->Value = "/srv/old/run.html";
  const auto editor = TPropertyEditorClasses::Create("TZBLogFileEdit", property);
  findings.Expect("the output-file editor", editor != nullptr);
  // A failed expectation is noted and the case goes on, so a missing editor has to be stepped over
  // here for the picker checks still to run.
  if (editor) {
    findings.Expect("it opens a dialog", editor->GetAttributes(), paDialog);
    // Edit calls the handler before it returns and stores the answer through the property, so both
    // the dialog's copy and the property's value can be read straight afterwards.
    editor->Edit();
    findings.Expect("the editor's dialog", shown.Title, std::string("Select Output File"));
    findings.Expect("a save dialog", shown.Kind == TFileDialogKind::fdSave);
    findings.Expect("its folder", shown.InitialDir, std::string("/srv/old/"));
    findings.Expect("the name chosen", property->Value, std::string("/srv/logs/run"));
  }

  const IZBActionPtr action = session.Action("Default", 0);
  std::string chosen;
  findings.Expect("the picker confirmed",
                  TUIFunctions::ActionBrowseForFile(action, "%PROJECTDIR%", chosen, "Projects|*.qvp5|Logs|*.html;*.htm",
                                                    "Pick a log", ""));
  // The expected folder is expanded by the action itself, which keeps the check independent of
  // where the projects folder lies.
  findings.Expect("the picker opens in the project's folder", shown.InitialDir,
                  std::dynamic_pointer_cast<IStringExpand>(action)->ExpandString("%PROJECTDIR%", true));
  // The copy dates from before the handler picked entry 2, so the default is still the extension
  // of the first entry, .qvp5.
  findings.Expect("its default extension", shown.DefaultExt, std::string(".qvp5"));
  findings.Expect("the name chosen gets the entry's extension", chosen, std::string("/srv/logs/run.html"));

  FileDialogMethod().Set(nullptr);
  // A value set beforehand shows that the picker not only answers false but also leaves the
  // caller's string alone.
  chosen = "kept";
  findings.Expect("without a dialog nothing is chosen",
                  !TUIFunctions::BrowseForFile(nullptr, "", chosen, "", "Pick", "") && chosen == "kept");
}

// The designer's folder dialog answers the folder editor and the folder
// picker of an action.
void TheDesignersFolderPickerAnswersAPropertyEditor(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Designer.qvp5");
  // The picker below expands %STEPS%, and the expected "40/out" relies on the variable having its
  // reset value.
  session.App->ResetVariables();
  TFolderDialog shown;
  FolderDialogMethod().Set([&](TFolderDialog& dialog) {
    // Folder carries the proposal in and the answer out, so it is copied before the next line
    // overwrites it: the copy keeps "/srv/old" while the property ends with "/srv/chosen".
    shown = dialog;
    dialog.Folder = "/srv/chosen";
    return true;
  });

  const auto property = std::make_shared<THostProperty>();
  property->Value = "/srv/old";
  TPropertyEditorClasses::Create("TSelectDirectoryEditor", property)->Edit();
  findings.Expect("the editor's dialog", shown.Title, std::string("Select Directory"));
  findings.Expect("the folder proposed", shown.Folder, std::string("/srv/old"));
  findings.Expect("the folder chosen", property->Value, std::string("/srv/chosen"));

  std::string chosen;
  findings.Expect("the picker confirmed",
                  TUIFunctions::ActionBrowseForDirectory(session.Action("Default", 0), "%STEPS%/out", chosen, "Where"));
  findings.Expect("the picker's folder is expanded", shown.Folder, std::string("40/out"));
  findings.Expect("the picker's answer", chosen, std::string("/srv/chosen"));
  // The handler refers to the local dialog copy and must not stay installed after the case
  // returns.
  FolderDialogMethod().Set(nullptr);
}

// A run's Set Estimated Progress Total and Set Run Status Message actions
// reach the designer's progress and status display.
void TheRunsProgressAndStatusReachTheDesigner(const std::string& projects, TFindings& findings)
{
  std::int32_t total = 0;
  std::string status;
  // Both handlers are installed before the session opens, so nothing the run reports can come too
  // early for them. They write to locals declared outside the session's block, which outlive it.
  SetEstimatedProgressTotalMethod().Set([&](std::int32_t value) { total = value; });
  // Colour and bold count only when their set flag is true. With text "Building step 40", colour
  // 255 and both flags set, the result is "Building step 40 colour 255 bold".
  SetBuildStatusMethodEx().Set([&](const std::string& text, bool setColour, TColor colour, bool setBold, bool bold) {
    status = text + (setColour ? " colour " + std::to_string(colour) : "") + (setBold && bold ? " bold" : "");
  });
  {
    TProjectSession session(projects + "/Designer.qvp5");
    session.App->ResetVariables();
    findings.Expect("the run succeeded", session.RunToEnd());
  }
  // The session has ended with its block by now, so the handlers are removed only after the run
  // can no longer report.
  SetEstimatedProgressTotalMethod().Set(nullptr);
  SetBuildStatusMethodEx().Set(nullptr);
  findings.Expect("the progress total", total, 40);
  findings.Expect("the status", status, std::string("Building step 40 colour 255 bold"));
}

// What a wizard asks of the designer reaches its wizard service; the text
// editor and the property page hooks answer the editors; a variable-name
// editor offers the names the action may assign. Without the wizard
// service the calls answer their defaults.
void WizardsEditorsAndPagesReachTheDesigner(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Designer.qvp5");
  // The case keeps its own pointer, so the records can still be read after the service is
  // uninstalled.
  const auto wizards = std::make_shared<THostWizardService>(session.Project());
  SetWizardService(wizards);
  TCoreWizardService::RegisterWizardClass(nullptr, "Add a step", "Adds a step", 0, true);
  TCoreWizardService::DefineProjectVariable("TARGET", "Wizard", "release");
  TCoreWizardService::MarkSelectedProjectAsModified();
  const IZBActionPtr progress = session.Action("Default", 0);
  // Asks with the class of an action known to be in the list; the check below expects that very
  // action as the only match.
  const auto ofType = TCoreWizardService::GetActionsOfType(ClassMetaOf(*progress));
  // Uninstalled before the checks, because the last of them asks for actions again and expects the
  // empty default.
  SetWizardService(nullptr);
  findings.Expect("the wizard's menu", wizards->Menu == std::vector<std::string>{"Add a step"});
  findings.Expect("the wizard's variable", wizards->Defined == std::vector<std::string>{"TARGET=release"});
  findings.Expect("the project marked modified", wizards->Modified, 1);
  findings.Expect("the actions of a type", ofType == std::vector<IZBActionPtr>{progress});
  findings.Expect("no actions without a designer", TCoreWizardService::GetActionsOfType(nullptr).empty());

  std::string text = "Building";
  findings.Expect("no text editor without a designer",
                  !EditTextField(nullptr, text, true, false, nullptr, 0) && text == "Building");
  // Changes the text in place and confirms, ignoring the other arguments, so "Building" comes back
  // as "Building %STEPS%".
  SetEditTextFieldFunc([](IInterface*, std::string& value, bool, bool, const IStringExpandPtr&, int) {
    value += " %STEPS%";
    return true;
  });
  findings.Expect("the text editor confirmed", EditTextField(nullptr, text, true, false, nullptr, 0));
  SetEditTextFieldFunc(nullptr);
  findings.Expect("the edited text", text, std::string("Building %STEPS%"));

  std::string page;
  // The editor hands over its property's value as the page name, so "Progress" is expected here.
  // The handler writes to a local and is removed right after Edit.
  SetZBShowActionPropertiesMethod([&](const std::string& name) { page = name; });
  const auto property = std::make_shared<THostProperty>();
  property->Value = "Progress";
  TPropertyEditorClasses::Create("TShowActionPropertiesEditor", property)->Edit();
  SetZBShowActionPropertiesMethod(nullptr);
  findings.Expect("the page shown", page, std::string("Progress"));

  // The component is set before the editor is created, so the action is in place when the editor
  // is asked for its variable names.
  property->Component = progress;
  const auto variables = TPropertyEditorClasses::Create("TVariablesListPropertyEditor", property);
  const std::vector<std::string> names = variables->GetValues();
  findings.Expect("the names offered hold STEPS", std::ranges::find(names, "STEPS") != names.end());
  variables->SetValue("NOSUCHVARIABLE");
  // An empty list has no first name; the empty string then stands in and names[0] is not read.
  findings.Expect("an unknown name becomes the first", property->Value, names.empty() ? std::string() : names[0]);
}

// A program started with the dialog monitor on is watched until it ends.
void AStartedProgramsDialogMonitorFollowsIt(const std::string&, TFindings& findings)
{
  const IProcessPtr process = TProcess::NewProcess();
  process->SetExecutable("/bin/sleep");
  process->SetParams("60");
  // Execute must return while the program still runs. Waiting would take the full 60 seconds and
  // leave nothing running for the monitor to follow.
  process->SetWaitForCompletion(false);
  process->SetUseDialogMonitor(true);
  process->Execute();
  const IZBDialogMonitorPtr monitor = process->GetErrorDialogMonitor();
  findings.Expect("a monitor", monitor != nullptr);
  if (!monitor)
    return;
  findings.Expect("it follows the running program", monitor->GetRunning());
  // A program not waited for is the host's to end.
  ::kill(process->GetProcessID(), SIGKILL);
  // The monitor need not notice the end at the moment of the kill, so it is polled every 10 ms.
  // The one-minute limit turns a monitor that never stops into a failed check and not a hang; the
  // steady clock is not moved by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (monitor->GetRunning() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  findings.Expect("it saw the program end", !monitor->GetRunning());
  findings.Expect("no dialog", monitor->GetDialogState() == TZBDialogState::dsNoDialog);
  findings.Expect("no dialog text", monitor->GetDialogText(), std::string());
}

} // namespace

std::vector<THostCase> DesignerHooksCases()
{
  // Each entry pairs the text that describes a case with its function. The functions share one
  // signature to fit the table, so a case that opens no project leaves the folder parameter
  // unnamed.
  return {
    {"the designer's file picker answers a property editor", TheDesignersFilePickerAnswersAPropertyEditor},
    {"the designer's folder picker answers a property editor", TheDesignersFolderPickerAnswersAPropertyEditor},
    {"the run's progress and status reach the designer", TheRunsProgressAndStatusReachTheDesigner},
    {"wizards, editors and pages reach the designer", WizardsEditorsAndPagesReachTheDesigner},
    {"a started program's dialog monitor follows it", AStartedProgramsDialogMonitorFollowsIt},
  };
}

} // namespace HostExample
