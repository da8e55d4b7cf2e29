// A host of the engine built only against the installed tree: it starts the
// engine, registers what its scripts see, loads the example module package
// and then runs a table of cases, each one thing a host does (the projects
// beside this file are what the cases load). Every case prints "ok" or
// "FAILED" with what it found; the program fails when any case fails.
//
//   kavlo-host-example <folder of the projects> <module package>
#include "HostCases.h"

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.h"
#include "Core/Actions/Kavlo.Core.Actions.ListComputers.h"
#include "Core/Actions/Kavlo.Core.Actions.Metrics.Constants.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.EnvironmentBlock.h"
#include "Core/Kavlo.Core.AntiRecursionStack.h"
#include "Core/Kavlo.Core.DispatchBase.h"
#include "Core/Kavlo.Core.ProjectRunnerMessageService.h"
#include "Core/Kavlo.Core.ReturnCodes.h"
#include "Core/Kavlo.Core.ScriptingService.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Core/Messaging/Kavlo.Core.Messaging.VariableChangeMessage.h"
#include "Core/Ostrel/Kavlo.Core.Ostrel.Interfaces.h"
#include "Core/Packages/Kavlo.Core.Packages.Context.h"
#include "Core/Packages/Kavlo.Core.Packages.LoaderService.h"
#include "Core/Process/Kavlo.Core.Process.Interfaces.h"
#include "Core/Process/Kavlo.Core.Process.Pipe.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.XMLObject.Interfaces.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Task.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Target.DependencyResolver.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Core/Variables/Kavlo.Core.Variables.TargetParamValues.h"
#include "HttpClient/Kavlo.HttpClient.CancellationToken.Impl.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "YAML/Kavlo.YAML.TagInfo.h"

// The .NET framework list is installed only by an engine built with Mono.
#if __has_include("Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h")
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#define KAVLO_HOST_EXAMPLE_DOTNET
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace HostExample {
namespace {

// --- what the host registers at start-up ---------------------------------

enum class THostInfoMember : Platform::DISPID { Name = 1, Twice = 2 };

constexpr TScriptMember HostInfoMembers[] = {
  Platform::ScriptProperty("name", THostInfoMember::Name),
  Platform::ScriptMethod("twice", THostInfoMember::Twice),
};
const Platform::TScriptMemberTable HostInfoTable("HostInfo", HostInfoMembers);

// The global object "HostInfo" of every script: the host's name, and a
// method that doubles a number.
class THostInfo : public TZBInterfacedDispatchWrapper
{
public:
  bool InvokeMethodOrGet(Platform::DISPID dispID, Platform::Variant& result,
                         std::span<const Platform::Variant> params) override
  {
    switch (static_cast<THostInfoMember>(dispID)) {
    case THostInfoMember::Name:
      result = Platform::Variant("from host example");
      return true;
    case THostInfoMember::Twice:
      result = Platform::Variant(2 * params[0].AsInteger());
      return true;
    }
    return false;
  }

protected:
  const Platform::TScriptMemberTable& MemberTable() const override { return HostInfoTable; }
};

// What every script sees, registered once after InitCore as a host does:
// a constant, an object and the standard metrics' constants.
void RegisterHostGlobals()
{
  const ICoreScriptingServicePtr scripting = CoreScriptingService();
  scripting->RegisterConstant("HOSTGREETING", Platform::Variant("hello"));
  scripting->RegisterGlobalObject("HostInfo", std::make_shared<THostInfo>());
  RegisterMetrics();
}

// Loads the module package; its registration errors, one a line.
std::string LoadModulePackage(const std::string& file)
{
  std::string errors;
  const ICorePackageLoaderServicePtr loader = CorePackageLoaderService();
  loader->SetErrorCallback([&errors](TPackageErrorReason, const std::string& package, const std::string& message) {
    errors += package + ": " + message + "\n";
  });
  try {
    if (!loader->LoadPackage(file, std::make_shared<TPackageLoadContext>(false)))
      errors += file + ": the package registered nothing\n";
  } catch (const Exception& error) {
    errors += file + ": " + error.Message() + "\n";
  }
  loader->SetErrorCallback(nullptr);
  return errors;
}

// The constant and object the host and the package registered, read by a
// JavaScript and a VBScript of the project, and the package's actions run:
// its own, its wait action and its action that runs a program.
void ScriptsSeeTheRegisteredGlobals(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Globals.qvp5");
  findings.Expect("the run succeeded", session.RunToEnd());
  findings.Expect("GREETING", session.Variable("GREETING"), std::string("hello from host example 42"));
  findings.Expect("PACKAGED", session.Variable("PACKAGED"), std::string("package constant from the package"));
  findings.Expect("ORDER", session.Variable("ORDER"), std::string("stamped by the package and echoed"));
}

// The variable channel's records (5190) name each variable the run set,
// with its new value.
void VariableChangesArriveAsRecords(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Globals.qvp5");
  findings.Expect("the run succeeded", session.RunToEnd());
  const auto& changes = session.VariableChanges;
  const auto seen = [&](const std::string& change) {
    return std::find(changes.begin(), changes.end(), change) != changes.end();
  };
  findings.Expect("a record of GREETING",
                  session.PumpUntil([&] { return seen("GREETING=hello from host example 42"); }));
  findings.Expect("records of DONE", session.PumpUntil([&] { return seen("DONE=host") && seen("DONE=package"); }));
}

// ValidateProject's findings, read as a designer lists them.
void ValidationFindingsAreReadable(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Invalid.qvp5");
  const auto errors = session.Project()->ValidateProject(session.App)->GetValidationErrors();
  findings.Expect("actions with findings", static_cast<int>(errors.size()), 1);
  if (errors.empty())
    return;
  const IZBActionValidationErrorPtr& error = errors.front();
  findings.Expect("the action", error->GetActionDesc(), std::string("append nothing"));
  findings.Expect("its ID", error->GetActionID(), session.Action("Default", 0)->GetObjectID());
  findings.Expect("its list", error->GetActionListName(), std::string("Default"));
  findings.Expect("its list's ID", error->GetActionListID(),
                  session.Project()->GetActionLists()->GetListByName("Default")->GetTargetID());
  findings.Expect("the findings", error->GetErrors().Text(),
                  std::string("VariableName=No variable Selected\r\nText to Append=No text provided.\r\n"));
  findings.Expect("the first finding's options page", error->GetErrorOptionsName(0), std::string());
  findings.Expect("the image", error->GetImageIndex() >= -1);
}

// A breakpoint stops the run before its action; a step runs that one
// action and pauses again; Run goes on to the end. Pause stops a run
// before its next action.
void ARunStepsAndPausesThroughTheRunner(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Stepping.qvp5");
  session.Action("Default", 1)->CreateBreakPoint();
  session.Runner.SetEnableBreakPoints(true);

  session.Runner.Run();
  findings.Expect("paused at the breakpoint", session.PumpUntilPausedAt(session.Action("Default", 1)));
  findings.Expect("ORDER at the breakpoint", session.Variable("ORDER"), std::string("a "));
  findings.Expect("the state", session.PumpUntil([&] { return session.Runner.GetState().IsWaiting(); }));
  session.Runner.StepOver();
  findings.Expect("paused after one step", session.PumpUntilPausedAt(session.Action("Default", 2)));
  findings.Expect("ORDER after the step", session.Variable("ORDER"), std::string("a b "));
  findings.Expect("the run went on to the end", session.RunToEnd());
  findings.Expect("ORDER after the run", session.Variable("ORDER"), std::string("a b c "));

  session.Runner.SetTargetsToRun(session.App,
                                 {session.Project()->GetActionLists()->GetListByName("Slow")->GetTargetID()});
  session.Runner.Run();
  findings.Expect("the slow run started", session.PumpUntil([&] { return session.Runner.GetState().IsRunning(); }));
  session.Runner.Pause();
  findings.Expect("paused after the delay", session.PumpUntilPausedAt(session.Action("Slow", 1)));
  findings.Expect("ORDER while paused", session.Variable("ORDER"), std::string("a b c "));
  findings.Expect("the state after the pause",
                  session.PumpUntil([&] { return session.Runner.GetState().IsWaiting(); }));
  findings.Expect("the paused run went on to the end", session.RunToEnd());
  findings.Expect("ORDER at the end", session.Variable("ORDER"), std::string("a b c late"));
}

// A designer's runner that makes each project task itself and turns the
// task's own breakpoints on; the runner's switch stays as it was.
class TBreakingRunner : public TProjectRunner
{
protected:
  std::shared_ptr<TProjectTask> CreateProjectRunnerTask(const IStepperPtr& stepper, const TTaskChannelPtr& replies,
                                                        const IRunCancellationTokenPtr& cancellation) override
  {
    const std::shared_ptr<TProjectTask> task = TProjectRunner::CreateProjectRunnerTask(stepper, replies, cancellation);
    task->SetEnableBreakPoints(true);
    return task;
  }
};

// The breakpoints of a project task the host's runner made stop the run.
void AHostsOwnProjectTaskKeepsItsBreakpoints(const std::string& projects, TFindings& findings)
{
  TProjectSessionOf<TBreakingRunner> session(projects + "/Stepping.qvp5");
  const IZBActionPtr second = session.Action("Default", 1);
  second->CreateBreakPoint();
  findings.Expect("the runner's answer", session.Runner.GetEnableBreakPoints());

  session.Runner.Run();
  session.PumpUntil([&] { return !session.PausedAt.empty() || session.Completed > 0; });
  findings.Expect("paused at the breakpoint",
                  !session.PausedAt.empty() && session.PausedAt.back() == second->GetObjectID());
  findings.Expect("ORDER at the breakpoint", session.Variable("ORDER"), std::string("a "));
  findings.Expect("the run went on to the end", session.RunToEnd());
  findings.Expect("ORDER after the run", session.Variable("ORDER"), std::string("a b c "));
}

// A list called with a value for its parameter, and a variable of the host's
// that receives the parameter's value when the list ends.
void AListIsCalledWithParameterValues(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Parameters.qvp5");
  const auto values = std::make_shared<TTargetParamValueList>();
  values->AddParamValue("WHO", "the host");
  const auto answer = std::make_shared<TTargetParamValue>();
  answer->SetVariableName("WHO");
  answer->SetOutVariableName("ANSWER");
  values->Add(answer);
  session.Runner.SetParamValues(values);
  findings.Expect("the run succeeded", session.RunToEnd());
  findings.Expect("RESULT", session.Variable("RESULT"), std::string("hello the host"));
  findings.Expect("ANSWER", session.Variable("ANSWER"), std::string("from the list"));
}

// A designer installs the project-object design services for its open
// project: the property-set and XML-object lists then hold that project's
// objects, of every type or of the types asked for.
void DesignServicesListTheDesignersObjects(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Globals.qvp5");
  Platform::TStringList types;
  TPropertySetServices::TypeRegistry()->GetPropertySetTypes(types);
  const IPropertySetPtr settings = TPropertySetServices::TypeRegistry()->CreatePropertySet(types.Strings(0));
  settings->Set_Name("Settings");
  const auto document = std::make_shared<TZBXMLObject>();
  document->SetName("Document");
  session.Project()->GetProjectObjectService()->RegisterObject(settings);
  session.Project()->GetProjectObjectService()->RegisterObject(document);

  findings.Expect("property sets without a designer",
                  TPropertySetServices::DesignService()->GetPropertySetList("")->Count(), 0);
  findings.Expect("XML objects without a designer", TXMLObjectDesignService::GetXMLObjectList("")->GetCount(), 0);
  SetZBProjectObjectDesignServices(std::make_shared<TZBProjectObjectDesignServiceImpl>(session.Project()));
  const IPropertySetListPtr sets = TPropertySetServices::DesignService()->GetPropertySetList("");
  findings.Expect("property sets", sets->Count(), 1);
  findings.Expect("the property set", sets->Count() == 1 ? sets->PropertySets(0)->Get_Name() : std::string(),
                  std::string("Settings"));
  findings.Expect("property sets of another type",
                  TPropertySetServices::DesignService()->GetPropertySetList("\"No such type\"")->Count(), 0);
  const IZBXMLObjectListPtr documents = TXMLObjectDesignService::GetXMLObjectList("BaseXMLObject");
  findings.Expect("XML objects", documents->GetCount(), 1);
  findings.Expect("the XML object", documents->FindXMLObjectByName("document") != nullptr);
  findings.Expect("XML objects of another type", TXMLObjectDesignService::GetXMLObjectList("Other")->GetCount(), 0);
  SetZBProjectObjectDesignServices(nullptr);
}

// A second instance given the first one's log receiver exports the first
// one's run.
void AnInstanceTakesAnotherOnesLogReceiver(const std::string& projects, TFindings& findings)
{
  TProjectSession logged(projects + "/Stepping.qvp5", TProjectLogMode::UseTemp);
  findings.Expect("the logged run succeeded", logged.RunToEnd());
  const IZBLogReceiverPtr receiver = logged.App->GetLogReceiver();
  receiver->GetArchive()->WaitForBuildFinish();

  const auto viewer = std::make_shared<TZBApplication>(false);
  viewer->LoadProject(projects + "/Invalid.qvp5", TProjectLogMode::DontLoad, nullptr, false, nullptr);
  viewer->SetLogReceiver(receiver);
  findings.Expect("the receiver set", viewer->GetLogReceiver() == receiver);
  const std::string file = projects + "/stepping-log.xml";
  findings.Expect("the export",
                  viewer->ExportCurrentLog(nullptr, file, TExportFormat::efXML, TLogExportHTMLStyle::Tree,
                                           TLogExportHtmlTheme::Light, {}, nullptr, "", "", true));
  std::ifstream exported(file);
  const std::string text((std::istreambuf_iterator<char>(exported)), std::istreambuf_iterator<char>());
  findings.Expect("the exported log names the run's actions", text.find("append b") != std::string::npos);
}

// Counts the notices of the project runner message service, on the run's
// thread.
class TNoticeCounter : public TWeakReferencedObject, public virtual IProjectRunnerMessageSubscriber
{
public:
  void HandleProjectMessage(const void* notice) override
  {
    const std::uint32_t id = *static_cast<const std::uint32_t*>(notice);
    if (id == TProjectStartedMessage::ID)
      ++Started;
    else if (id == TProjectCompletedMessage::ID && static_cast<const TProjectCompletedMessage*>(notice)->Result)
      ++Succeeded;
  }

  std::atomic<int> Started = 0;
  std::atomic<int> Succeeded = 0;
};

// A subscriber of the project runner message service hears a run start
// and end.
void ProjectNoticesReachASubscriber(const std::string& projects, TFindings& findings)
{
  const auto counter = std::make_shared<TNoticeCounter>();
  findings.Expect("the first subscription", ProjectRunnerMessageService()->SubScribe(counter, 0));
  {
    TProjectSession session(projects + "/Stepping.qvp5");
    findings.Expect("the run succeeded", session.RunToEnd());
  }
  ProjectRunnerMessageService()->UnSubScribe(counter);
  findings.Expect("started notices", counter->Started.load(), 1);
  findings.Expect("notices of success", counter->Succeeded.load(), 1);
}

// The standard metrics a host registered, the anti-recursion stack a host
// takes for its own walks by name, the dependencies between a project's
// lists, the names of the runner's return codes, the designer flag and
// colours as RGB.
void SmallServicesAnswer(const std::string& projects, TFindings& findings)
{
  findings.Expect("a standard metric", ZBMetricsRegistry()->IsMetricRegistered("Compiler", "Errors"));
  const IZBAntiRecursionStackPtr stack = TAntiRecursionStack::CreateStack();
  findings.Expect("the first push", stack->Push("Main"));
  findings.Expect("a name on the stack in other letters", !stack->Push("MAIN"));
  findings.Expect("the pop", stack->Pop(), std::string("Main"));

  TProjectSession session(projects + "/Stepping.qvp5");
  const ITargetCollectionPtr lists = session.Project()->GetActionLists();
  const ITargetPtr main = lists->GetListByName("Default");
  findings.Expect("a list without a cycle", !TTargetDependencyResolver::TargetHasCircularDependencies(main, lists));
  findings.Expect("a list depends on itself", TTargetDependencyResolver::TargetIsDependentOf(main, main, lists));
  findings.Expect("a list apart",
                  !TTargetDependencyResolver::TargetIsDependentOf(main, lists->GetListByName("Slow"), lists));

  findings.Expect("a return code's name", ReturnCodeToText(1), std::string("BUILDFAILED"));
  findings.Expect("the designer flag of this host", !_ISIDE());
  findings.Expect("no colour in RGB", TSystemUtils::GetRGBColor(ColorNone), 0xFFFFFFFFu);
  findings.Expect("the display's colour in RGB", TSystemUtils::GetRGBColor(ColorDefault), 0xFF000000u);
  findings.Expect("a colour in RGB", TSystemUtils::GetRGBColor(0x00336699), 0x00336699u);
}

// The dependency tree of a list, as a designer shows it: B and C both
// lead to D, whose own dependencies show once; the tree's post-order is the
// order a run takes, and a designer's own check of the tree finds no list
// twice on a path.
void TheDependencyTreeOfAList(const std::string&, TFindings& findings)
{
  const IZBApplicationInstancePtr app = NewApplicationInstance(false);
  app->NewProject();
  const ITargetCollectionPtr lists = app->GetProject()->GetActionLists();
  const auto list = [&](const std::string& name) { return lists->AddNewActionList(name); };
  const ITargetPtr a = list("A");
  const ITargetPtr b = list("B");
  const ITargetPtr c = list("C");
  const ITargetPtr d = list("D");
  const ITargetPtr e = list("E");
  const auto depend = [](const ITargetPtr& from, const ITargetPtr& on) {
    from->GetDependencies()->Add(on->GetTargetID(), nullptr, false, true);
  };
  depend(a, b);
  depend(a, c);
  depend(b, d);
  depend(c, d);
  depend(d, e);

  const auto nameOf = [&](const ITargetDependencyPtr& dependency) {
    return lists->GetListByTargetID(dependency->GetTargetID())->GetListName();
  };
  const ITargetDependencyNodePtr root = TTargetDependencyResolver::ResolveDependenciesFor(a, lists);
  std::string walked;
  root->Accept(
    [&](const ITargetDependencyNodePtr& node) {
      walked += nameOf(node->GetData()) + (node->GetIsRepeat() ? "* " : " ");
      return true;
    },
    TRecursionMethod::HeadRecursion, TVisitorDirection::VisitChildren);
  findings.Expect("the tree from the root down", walked, std::string("A B D E C D* "));
  std::string order;
  for (const ITargetDependencyPtr& dependency : root->Flattern(TFlatternOption::Unique | TFlatternOption::ExcludeRoot))
    order += nameOf(dependency) + " ";
  findings.Expect("the entries in the order a run takes them, the second D skipped", order, std::string("E D B D C "));
  const ITargetDependencyNodePtr deepest = root->GetChildren().front()->GetChildren().front()->GetChildren().front();
  std::string raised;
  try {
    deepest->CheckForDuplicates(
      nullptr,
      [](const ITargetDependencyPtr& left, const ITargetDependencyPtr& right) {
        return left->GetTargetID() == right->GetTargetID();
      },
      TVisitorDirection::VisitParents);
  } catch (const Exception& error) {
    raised = error.Message();
  }
  findings.Expect("no list twice on a path", raised, std::string());

  depend(e, b);
  raised.clear();
  try {
    TTargetDependencyResolver::ResolveDependenciesFor(a, lists);
  } catch (const EDependencyCircularReference& error) {
    raised = error.Message();
  }
  findings.Expect("a cycle, named by its closing entry", raised, std::string("Item [E] and [B] reference each other."));
}

// A text that does not expand raises EInvalidExpressionException; the
// YAML library makes tags, and a host that had its own token class
// registers the default one again by its name.
void ExpansionAndGeneralLibrariesAnswer(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Stepping.qvp5");
  const auto expander = std::dynamic_pointer_cast<IStringExpand>(session.Action("Default", 0));
  findings.Expect("an action expands", expander->ExpandString("%ORDER%-x", true), std::string("-x"));
  std::string raised;
  try {
    expander->ExpandString("%NOSUCHVARIABLE%", true);
  } catch (const EInvalidExpressionException& error) {
    raised = error.Message();
  }
  findings.Expect("a bad expression raises", !raised.empty());

  findings.Expect("a standard tag", YAML::TYAMLTagInfoFactory::CreateStandardTag("str")->GetResolvedTag(),
                  std::string("tag:yaml.org,2002:str"));
  findings.Expect("a parsed local tag", YAML::TYAMLTagInfoFactory::ParseTag("!local")->IsLocalTag());

  Http::TCancellationTokenSourceFactory::RegisterTokenClass<Http::TCancellationToken>();
  const Http::ICancellationTokenSourcePtr source = Http::TCancellationTokenSourceFactory::Create();
  source->Cancel();
  findings.Expect("a cancelled token", source->Token()->IsCancelled());
}

// A pipe as the engine's child processes use it gives back what was
// written; a new computer list is empty until it walks the network; an
// environment block takes variables and refuses a bad name.
void ProcessPlumbingAnswers(const std::string&, TFindings& findings)
{
  TZBPipe pipe;
  findings.Expect("the bytes written", pipe.WriteLn("through the pipe"), 18);
  pipe.CloseWrite();
  pipe.WaitForData(1000);
  findings.Expect("the bytes read", pipe.ReadString(), std::string("through the pipe\r\n"));
  findings.Expect("a new computer list", CreateComputerList()->GetCount(), 0);

  // The environment block custom-action code edits for a child process.
  const ICustomEnvironmentBlockPtr block = CoEnvironmentBlock::Create();
  block->Clear();
  block->AddOrSet("HOSTEXAMPLE", "set by the host");
  const auto readBack = std::dynamic_pointer_cast<ICustomEnvironmentBlockPrivate>(block);
  findings.Expect("the block is altered", readBack->PrivateGetIsAltered());
  findings.Expect("the block's variables", readBack->PrivateGetEnvironmentVars()->GetText(),
                  std::string("HOSTEXAMPLE=set by the host\r\n"));
  // Applied to a program the host starts, the edited block is its whole
  // environment.
  const IProcessPtr process = TProcess::NewProcess();
  ApplyEnvironmentBlock(block, *process);
  process->SetExecutable("/usr/bin/env");
  Platform::TStringList printed;
  findings.Expect("env's exit code", process->ExecuteToStrings(printed), 0u);
  findings.Expect("the program's variables", printed.Count(), 1);
  findings.Expect("the program's variable", printed.Count() == 1 ? printed.Strings(0) : std::string(),
                  std::string("HOSTEXAMPLE=set by the host"));
  bool refused = false;
  try {
    block->AddOrSet("A=B", "x");
  } catch (const Exception&) {
    refused = true;
  }
  findings.Expect("a name holding '=' is refused", refused);
}

#ifdef KAVLO_HOST_EXAMPLE_DOTNET
// The installed .NET frameworks as a host looks for their tools, and the
// version numbers it compares them by.
void DotNetFrameworksAnswer(const std::string&, TFindings& findings)
{
  findings.Expect("v4.0 as a number", VersionToBigInt("v4.0"), 40);
  findings.Expect("v2.0.50727 as a number", VersionToBigInt("v2.0.50727"), 20);
  const IDotNetFrameWorkInfoServicePtr frameworks = DotNetFrameWorkInfoService();
  findings.Expect("the configuration read", frameworks->GetConfigurationError(), std::string());
  for (std::int32_t index = 0; index < frameworks->GetInstalledFrameWorkCount(); ++index)
    findings.Expect("a framework's number", frameworks->GetFrameWork(index)->GetFrameWorkVersionBigInt(),
                    VersionToBigInt(frameworks->GetFrameWork(index)->GetFrameWorkVersion()));
}
#endif

} // namespace

std::vector<THostCase> RunningCases()
{
  return {
    {"scripts see the registered globals", ScriptsSeeTheRegisteredGlobals},
    {"variable changes arrive as records", VariableChangesArriveAsRecords},
    {"validation findings are readable", ValidationFindingsAreReadable},
    {"a run steps and pauses through the runner", ARunStepsAndPausesThroughTheRunner},
    {"a host's own project task keeps its breakpoints", AHostsOwnProjectTaskKeepsItsBreakpoints},
    {"a list is called with parameter values", AListIsCalledWithParameterValues},
    {"design services list the designer's objects", DesignServicesListTheDesignersObjects},
    {"an instance takes another one's log receiver", AnInstanceTakesAnotherOnesLogReceiver},
    {"project notices reach a subscriber", ProjectNoticesReachASubscriber},
    {"small services answer", SmallServicesAnswer},
    {"the dependency tree of a list", TheDependencyTreeOfAList},
    {"expansion and the general libraries answer", ExpansionAndGeneralLibrariesAnswer},
    {"process plumbing answers", ProcessPlumbingAnswers},
#ifdef KAVLO_HOST_EXAMPLE_DOTNET
    {".NET frameworks answer", DotNetFrameworksAnswer},
#endif
  };
}

} // namespace HostExample

int main(int argc, char** argv)
{
  using namespace HostExample;
  if (argc != 3) {
    std::cerr << "usage: kavlo-host-example <folder of the projects> <module package>\n";
    return 2;
  }
  const std::string projects = argv[1];
  InitCore();
  RegisterHostGlobals();
  const std::string packageErrors = LoadModulePackage(argv[2]);
  int failed = packageErrors.empty() ? 0 : 1;
  std::cout << (packageErrors.empty() ? "ok" : "FAILED") << " the module package loads\n" << packageErrors;
  std::size_t cases = 1;
  for (const auto& table : {RunningCases(), SerializationCases(), InstanceServicesCases(), ExpressionCases(),
                            DesignerHooksCases(), DesignPluginsCases(), ScriptHostCases(), EncryptionAndEventsCases(),
                            OptionsAndFileSetCases(), PackagesAndListsCases()})
    for (const THostCase& hostCase : table) {
      ++cases;
      TFindings findings;
      try {
        hostCase.Run(projects, findings);
      } catch (const Exception& error) {
        findings.Expect("raised " + error.Message(), false);
      }
      std::cout << (findings.Text().empty() ? "ok " : "FAILED ") << hostCase.Name << "\n" << findings.Text();
      failed += findings.Text().empty() ? 0 : 1;
    }
  ShutDownCore();
  std::cout << failed << " of " << cases << " cases failed\n";
  return failed == 0 ? 0 : 1;
}
