// Cases of the example host: the credential store, the stacks and queues a
// designer lists, the package list a package manager edits, the Abort Run
// action a host registers and, in an engine built with Mono, the .NET
// hosting options and runtime.
#include "HostCases.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitActionListAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.InterfacedStringList.h"
#include "Core/Packages/Kavlo.Core.Packages.List.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Lists.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.CredentialManager.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Exception.h"

// The .NET hosting is installed only by an engine built with Mono.
#if __has_include("Core/DotNet/Kavlo.Core.DotNet.CLRHost.h")
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLROptions.h"
#include "Core/DotNet/Kavlo.Core.DotNet.FrameWorkInfo.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#define KAVLO_HOST_EXAMPLE_DOTNET
#endif

#include <filesystem>
#include <functional>
#include <optional>

namespace HostExample {
namespace {

using enum TCredentialPersistence;
using enum TCredentialType;

// A host keeps a secret of its own in the user's credential store and
// reads it back; what the store refuses is checked before it is touched.
void TheCredentialManagerKeepsAHostsSecret(const std::string&, TFindings& findings)
{
  const std::string name = "kavlo-host-example";
  TCredentialManager::WriteCredential(name, "host", "s\xC3\xA9same", "the host's own", CRED_PERSIST_LOCAL_MACHINE,
                                      CRED_TYPE_GENERIC);
  const std::optional<TCredentialWrapper> read = TCredentialManager::ReadCredential(name, CRED_TYPE_GENERIC);
  findings.Expect("the credential read back", read.has_value());
  if (read) {
    findings.Expect("its user", read->GetUserName(), std::string("host"));
    findings.Expect("its secret", read->GetSecret() == "s\xC3\xA9same");
    findings.Expect("its comment", read->GetComment(), std::string("the host's own"));
  }
  findings.Expect("no credential of the other type",
                  !TCredentialManager::ReadCredential(name, CRED_TYPE_DOMAIN_PASSWORD));
  TCredentialManager::DeleteCredential(name);
  findings.Expect("the credential deleted", !TCredentialManager::ReadCredential(name, CRED_TYPE_GENERIC));

  struct TRefusal
  {
    const char* What;
    std::function<void()> Call;
    const char* Message;
  };
  const TRefusal refusals[] = {
    {"no application", [] { TCredentialManager::WriteCredential("", "host", "x", CRED_PERSIST_SESSION); },
     "applicationName is required"},
    {"no secret", [&] { TCredentialManager::WriteCredential(name, "host", "", CRED_PERSIST_SESSION); },
     "secret is required"},
    {"a secret of 1281 characters",
     [&] { TCredentialManager::WriteCredential(name, "host", std::string(1281, 'x'), CRED_PERSIST_SESSION); },
     "The secret message has exceeded 2560 bytes."},
    {"a comment of 256 characters",
     [&] { TCredentialManager::WriteCredential(name, "host", "x", std::string(256, 'c'), CRED_PERSIST_SESSION); },
     "The comment message has exceeded 256 characters."},
    {"deleting without a name", [] { TCredentialManager::DeleteCredential(""); }, "applicationName is required"},
  };
  for (const TRefusal& refusal : refusals)
    findings.Expect(refusal.What, RaisedBy(refusal.Call), std::string(refusal.Message));
  findings.Expect("nothing stored by a refusal", !TCredentialManager::ReadCredential(name, CRED_TYPE_GENERIC));
}

// A designer lists the open project's stacks and queues through the list
// design service; the lists it gets are the ones the project's actions use.
void TheListDesignServiceListsTheDesignersStacksAndQueues(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Lists.qvp5");
  findings.Expect("lists without a designer", ZBListDesignServices()->GetLists("")->GetCount(), 0);
  SetZBProjectObjectDesignServices(std::make_shared<TZBProjectObjectDesignServiceImpl>(session.Project()));
  const IZBListListPtr lists = ZBListDesignServices()->GetLists("");
  findings.Expect("lists", lists->GetCount(), 2);
  findings.Expect("lists of the base type", ZBListDesignServices()->GetLists("BaseList")->GetCount(), 2);
  findings.Expect("lists of another type", ZBListDesignServices()->GetLists("Other")->GetCount(), 0);
  findings.Expect("the base type is registered", ZBListTypeRegistry()->FindListClass("BaseList").Meta != nullptr);
  const IZBListPtr undo = lists->FindListByName("UNDO");
  const IZBListPtr jobs = lists->FindListByName("jobs");
  findings.Expect("both lists found by name", undo && jobs);
  SetZBProjectObjectDesignServices(nullptr);
  if (!undo || !jobs)
    return;
  findings.Expect("the undo steps are a stack", undo->GetListType() == TZBListType::ltStack);

  // The run queues two jobs and takes the first from the front.
  findings.Expect("the run succeeded", session.RunToEnd());
  findings.Expect("the job the run took", session.Variable("NEXT"), std::string("build"));
  const IInterfacedStringListPtr left = jobs->GetListItems();
  findings.Expect("the jobs left", left->GetCount(), 1);
  findings.Expect("the job left", left->GetCount() == 1 ? left->GetString(0) : std::string(), std::string("test"));
  undo->Push("typed");
  undo->Push("deleted");
  findings.Expect("the latest undo step on top", undo->Pop(0), std::string("deleted"));
  findings.Expect("then the one before", undo->Peek(), std::string("typed"));
}

// Abort Run has no palette entry and no serialize name: a host that wants
// it registers it and puts it into a list itself, where it fails the run
// after the actions before it.
void ARegisteredAbortRunActionFailsTheRun(const std::string& projects, TFindings& findings)
{
  ActionService()->RegisterActionClass("Flow Control", &TZBAbortBuildAction::ClassMeta(), "");
  findings.Expect("the class by its name",
                  ActionService()->GetActionClassByName("Abort Run") == &TZBAbortBuildAction::ClassMeta());
  TProjectSession session(projects + "/Lists.qvp5");
  const auto abort = std::dynamic_pointer_cast<IZBAction>(TZBAbortBuildAction::ClassMeta().Create());
  findings.Expect("an action made from the class", abort != nullptr);
  if (!abort)
    return;
  abort->SetParent(session.Project()->GetActionLists()->GetStartActionList()->GetRootAction());
  findings.Expect("a failure that stops the list", abort->GetIsErrorFatal() && !abort->GetCanIgnoreFailure());
  findings.Expect("the run failed", !session.RunToEnd());
  findings.Expect("the actions before it ran", session.Variable("NEXT"), std::string("build"));
}

// The first folder of a search-path variable, or the fallback.
std::filesystem::path FirstFolder(const char* variable, const std::filesystem::path& fallback)
{
  const std::string value = Platform::TEnvironment::GetVariable(variable);
  return value.empty() ? fallback : std::filesystem::path(value.substr(0, value.find(':')));
}

// A package manager adds, disables, enables and deletes packages; the
// known and removed packages are kept in the machine's options, the
// disabled ones in the user's. The list as it was is saved back at the end.
void PackageListEditsPersistInTheirStores(const std::string&, TFindings& findings)
{
  const std::shared_ptr<TZBPackagesList> before = GetPackagesList();
  before->Load();

  const std::string tools = "/opt/host-example/Tools.pkgx";
  const std::string module = "/opt/host-example/HostModule.so";
  const std::shared_ptr<TZBPackagesList> edited = GetPackagesList();
  edited->Load();
  edited->AddPackage(tools, "Host tools", true);
  edited->AddPackage(module, "Host module", true);
  edited->DisablePackage(module);
  edited->DeletePackage(edited->KnownPackageIndex(tools));
  edited->Save();

  const std::shared_ptr<TZBPackagesList> reread = GetPackagesList();
  reread->Load();
  findings.Expect("the module is known", reread->IsKnownPackage(module));
  findings.Expect("the module is disabled", !reread->IsPackageEnabled(module));
  const int index = reread->KnownPackageIndex(module);
  findings.Expect("its description", index >= 0 ? reread->GetPackageDescription(index) : std::string(),
                  std::string("Host module"));
  findings.Expect("the deleted package is not known", !reread->IsKnownPackage(tools));
  findings.Expect("the deleted package is removed", reread->IsRemovedActionDefPackage(tools));

  const std::filesystem::path home = Platform::TEnvironment::GetVariable("HOME");
  const std::string machine =
    ReadWhole(FirstFolder("XDG_CONFIG_DIRS", "/etc/xdg") / "Kavlo" / "Quenvale5" / "Quenvale5.ini");
  const std::string user = ReadWhole(FirstFolder("XDG_CONFIG_HOME", home / ".config") / "Quenvale5" / "Quenvale5.ini");
  findings.Expect("the known module in the machine's options",
                  machine.find(module + "=Host module") != std::string::npos);
  findings.Expect("the removed package in the machine's options",
                  machine.find("[RemovedActionDefPackages]") != std::string::npos &&
                    machine.find("Tools.pkgx") != std::string::npos);
  findings.Expect("the disabled module in the user's options",
                  user.find("[DisabledPackages]") != std::string::npos &&
                    user.find("HostModule.so") != std::string::npos);

  reread->AddPackage(tools, "Host tools", true);
  reread->EnablePackage(module);
  findings.Expect("a package added again is no longer removed", !reread->IsRemovedActionDefPackage(tools));
  findings.Expect("the module enabled", reread->IsPackageEnabled(module));
  before->Save();
}

#ifdef KAVLO_HOST_EXAMPLE_DOTNET
// The ".NET Framework Version" options page is there from start-up, before
// any .NET action starts the runtime; a host that stops the runtime cannot
// start it again in this process. It stops the process's runtime for good:
// no case after it uses .NET.
void TheCLROptionsPageExistsAndAStoppedRuntimeStaysStopped(const std::string&, TFindings& findings)
{
  const IZBCLROptionsPtr options = CLROptions();
  findings.Expect("the options are registered", options != nullptr);
  if (options) {
    findings.Expect("the page's name", options->GetImplementation()->GetOptionsName(),
                    std::string(".NET Framework Version"));
    findings.Expect("the options service's object",
                    OptionsService()->GetOptions("Quenvale", ".NET Framework Version") ==
                      std::dynamic_pointer_cast<IZBOptionsObject>(options));
  }
  const IKVCLRHostPtr host = CLRHost();
  findings.Expect("the runtime waits for the first .NET action", !host->GetStarted());

  StartHostedRuntime(*host, *DotNetFrameWorkInfoService());
  findings.Expect("the runtime started", host->GetStarted());
  findings.Expect("its default domain", host->GetDefaultDomain() != nullptr);
  host->Stop();
  findings.Expect("stopped", !host->GetStarted());
  findings.Expect("it cannot start again", !host->GetCanStart());
  findings.Expect("a start is refused", !host->Start("v4.0.30319", TCLRRuntimeType::rtServer, 1));
  findings.Expect("a stopped runtime has no domain", RaisedBy([&] { host->GetDefaultDomain(); }),
                  std::string("CLR not loaded!"));
}
#endif

} // namespace

std::vector<THostCase> PackagesAndListsCases()
{
  return {
    {"the credential manager keeps a host's secret", TheCredentialManagerKeepsAHostsSecret},
    {"the list design service lists the designer's stacks and queues",
     TheListDesignServiceListsTheDesignersStacksAndQueues},
    {"package list edits persist in their stores", PackageListEditsPersistInTheirStores},
    {"a registered Abort Run action fails the run", ARegisteredAbortRunActionFailsTheRun},
#ifdef KAVLO_HOST_EXAMPLE_DOTNET
    {"the CLR options page exists and a stopped runtime stays stopped",
     TheCLROptionsPageExistsAndAStoppedRuntimeStaysStopped},
#endif
  };
}

} // namespace HostExample
