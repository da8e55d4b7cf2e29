// Cases of the example host: what a designer hands scripts and plug-ins: the
// design services as script objects, a module package's property page under
// the host's owner with the exception plug-ins raise, a package's wizard,
// and the editor of object and string-list properties.
#include "HostCases.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassMeta.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PluginAPI.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PropertyEditors.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.WizardService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "Platform/Kavlo.Platform.Variant.h"

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace HostExample {
namespace {

// The owner of a script host that keeps nothing: the cases read results.
class TQuietScriptOwner : public IScriptHostOwner
{
public:
  void ScriptError(const TScriptError&, bool& handled) override { handled = true; }
  std::vector<int> GetBreakPoints() override { return {}; }
  int GetUserVarID(const std::string&) override { return -1; }
  Platform::Variant GetUserVar(int) override { return {}; }
  Platform::HRESULT SetUserVar(int, const Platform::Variant&) override { return Platform::S_OK; }
};

// The script a designer runs against its open project: it counts the
// project's objects of a category and its property sets of a type, and
// reads what a malformed type filter raises.
const char* const DesignScript = R"(
Function Counted()
  Counted = Objects.GetObjectList("propertysetobject").Count & " " & _
            Sets.GetPropertySetList("""Win32 Version Numbers""").Count & " " & _
            Objects.GetRegisteredObject("SETTINGS", "PropertySetObject").Name
End Function
Function Refused()
  On Error Resume Next
  Sets.GetPropertySetList "Win32 Version Numbers"
  Refused = Err.Number & ": " & Err.Description
End Function
)";

// A designer hands its design services to a script as objects: the script
// lists the open project's objects and property sets through them, and a
// failure reaches it as error 9999 with the engine's message.
void AScriptCallsTheDesignServicesAHostHandsIt(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Globals.qvp5");
  const IPropertySetPtr settings = TPropertySetServices::TypeRegistry()->CreatePropertySet("Win32 Version Numbers");
  settings->Set_Name("Settings");
  session.Project()->GetProjectObjectService()->RegisterObject(settings);
  const auto objects = std::make_shared<TZBProjectObjectDesignServiceImpl>(session.Project());
  SetZBProjectObjectDesignServices(objects);

  TQuietScriptOwner owner;
  TScriptHost script(&owner);
  script.SetLanguage("VBScript");
  script.SetScriptText(DesignScript);
  script.AddObjectToScript(objects, "Objects");
  script.AddObjectToScript(TPropertySetServices::DesignService(), "Sets");
  findings.Expect("what the script counted", script.Evaluate("Counted()").AsString(), std::string("1 1 Settings"));
  findings.Expect("what the script was told", script.Evaluate("Refused()").AsString(),
                  std::string("9999: The type filter 'Win32 Version Numbers' splits the type name 'Win32 Version "
                              "Numbers' at its blanks: give it in double quotes"));
  script.SetActive(false);
  SetZBProjectObjectDesignServices(nullptr);
}

// The designer's side of a property page: the actions it edits, of the
// open project, and whether the page changed them.
class THostPageOwner : public TWeakReferencedObject, public IPropertyPageOwner
{
public:
  THostPageOwner(IZBProjectPtr project, std::vector<IZBActionPtr> actions)
    : FProject(std::move(project)), FActions(std::move(actions))
  {}

  std::vector<IZBActionPtr> GetActions() override { return FActions; }
  IZBProjectPtr GetProject() override { return FProject; }
  bool GetReadOnly() override { return false; }
  void SetModified() override { ++Modified; }
  void ShowHelp(const std::string& topic) override { HelpShown = topic; }

  int Modified = 0;
  std::string HelpShown;

private:
  const IZBProjectPtr FProject;
  const std::vector<IZBActionPtr> FActions;
};

// The package's Stamp action names its property page; the designer makes
// the page by that name, reads it from two actions and writes it back to
// both through its owner. A value the page cannot store raises the
// package's exception, which the designer catches as EZBException.
void APackagesPropertyPageEditsActionsThroughTheHostsOwner(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Globals.qvp5");
  const IZBActionPtr stamp = session.Action("Default", 2);
  const IZBActionPtr echo = session.Action("Default", 4);
  TPropertyPageClasses pages;
  ActionServiceInternal()->GetPropertyPages(ClassMetaOf(*stamp), pages);
  findings.Expect("the Stamp action's pages", pages == TPropertyPageClasses{"TStampPage"});
  const IPropertyPagePtr page = TPropertyPageFactories::Create("TStampPage");
  findings.Expect("the page", page != nullptr);
  if (!page)
    return;
  findings.Expect("its caption", page->GetCaption(), std::string("Stamp"));
  const auto hint = std::dynamic_pointer_cast<IPropertyPageGetHint>(page);
  findings.Expect("its hint", hint ? hint->GetHint("Description") : std::string(),
                  std::string("What the stamp says it did"));
  findings.Expect("read at once", std::dynamic_pointer_cast<IPropertyPageNoDelayRead>(page) != nullptr);
  findings.Expect("no destroy companion", std::dynamic_pointer_cast<IPropertyPageDestroy>(page) == nullptr);

  THostPageOwner owner(session.Project(), {stamp, echo});
  page->ReadFromActions(owner);
  if (const auto activate = std::dynamic_pointer_cast<IPropertyPageActivate>(page))
    activate->Activate(owner);
  page->WriteToActions(owner);
  findings.Expect("the second action's description", echo->GetDescription(), std::string("stamp from the package"));
  findings.Expect("the page told its owner", owner.Modified, 1);

  stamp->SetDescription("stamp\ntwice");
  page->ReadFromActions(owner);
  const auto validation = std::dynamic_pointer_cast<IPropertyPageValidation>(page);
  std::string why;
  findings.Expect("the page refuses a description of two lines", validation && !validation->ValidatePage(why));
  std::string caught;
  try {
    page->WriteToActions(owner);
  } catch (const EZBException& error) {
    caught = error.ClassName() + ": " + error.Message();
  }
  findings.Expect("what the page raised", caught, std::string("EStampPageError: A stamp's description is one line"));
  findings.Expect("nothing stored", echo->GetDescription(), std::string("stamp from the package"));
}

// The designer's wizard service, which keeps the variables a wizard defines.
class THostWizards : public TWeakReferencedObject, public IWizardService
{
public:
  const TClassMeta* GetActionClass(const std::string&) override { return nullptr; }
  bool InsertActionsInCurrentList(const std::vector<IZBActionPtr>&, int) override { return false; }
  void DefineProjectVariable(const std::string& name, const std::string& group, const std::string&) override
  {
    Defined.push_back(group + "/" + name);
  }
  void RegisterWizardClass(const TClassMeta*, const std::string&, const std::string&, int, bool) override {}
  std::vector<IZBActionPtr> GetActionsOfType(const TClassMeta*) override { return {}; }
  void MarkSelectedProjectAsModified() override {}

  std::vector<std::string> Defined;
};

// The package's wizard class (which it registered with RegisterWizardClass,
// heard by a designer installed before the package loads; this host loads
// it first and finds the class by name) makes a wizard the designer runs.
void APackagesWizardRunsInTheDesigner(const std::string&, TFindings& findings)
{
  const TClassMeta* wizardClass = TClassMetaRegistry::FindByName("TStampWizard");
  findings.Expect("the wizard's class", wizardClass != nullptr && wizardClass->CanCreate());
  if (!wizardClass || !wizardClass->CanCreate())
    return;
  const auto wizard = std::dynamic_pointer_cast<IWizard>(wizardClass->Create());
  findings.Expect("a wizard", wizard != nullptr);
  if (!wizard)
    return;
  const auto wizards = std::make_shared<THostWizards>();
  SetWizardService(wizards);
  wizard->Execute();
  SetWizardService(nullptr);
  findings.Expect("what the wizard did", wizards->Defined == std::vector<std::string>{"Host example/ORDER"});
}

// A designer that sets its property-editor procedure after start-up hears
// every registration made before, among them the editor of object and
// string-list properties, which shows them with no text.
void ObjectPropertiesShowNoTextInTheDesigner(const std::string&, TFindings& findings)
{
  std::vector<std::tuple<std::string, TZBActionClass, std::string, std::string>> heard;
  TCoreActionService::SetRegisterPropertyEditorProc(
    [&](const std::string& type, TZBActionClass component, const std::string& name, const std::string& editor) {
      heard.emplace_back(type, component, name, editor);
    });
  TCoreActionService::SetRegisterPropertyEditorProc(nullptr);
  for (const char* type : {"TObject", "TStrings"})
    findings.Expect(std::string("the editor of every ") + type + " property",
                    std::ranges::count(heard,
                                       std::tuple(std::string(type), TZBActionClass(nullptr), std::string(),
                                                  std::string("TMyClassProperty"))) == 1);

  const auto property = std::make_shared<THostProperty>();
  property->Value = "(TStringList)";
  const auto editor = TPropertyEditorClasses::Create("TMyClassProperty", property);
  findings.Expect("the editor", editor != nullptr);
  if (!editor)
    return;
  findings.Expect("its text", editor->GetValue(), std::string());
  findings.Expect("its attributes", editor->GetAttributes(), paSubProperties | paReadOnly);
}

} // namespace

std::vector<THostCase> DesignPluginsCases()
{
  return {
    {"a script calls the design services a host hands it", AScriptCallsTheDesignServicesAHostHandsIt},
    {"a package's property page edits actions through the host's owner",
     APackagesPropertyPageEditsActionsThroughTheHostsOwner},
    {"a package's wizard runs in the designer", APackagesWizardRunsInTheDesigner},
    {"object properties show no text in the designer", ObjectPropertiesShowNoTextInTheDesigner},
  };
}

} // namespace HostExample
