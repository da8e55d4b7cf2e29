// A program outside the tree that uses every installed library: the general
// libraries, and the engine as a host drives it. Given a project file, it
// starts the engine, loads the project, runs its start list to the end and
// reads the run's action records on its own thread through a dispatcher of
// the instance's action channel; it edits a package list, fills a queue,
// makes an Abort Run action, has the credential store refuse a credential,
// catches a variable's type error by its type and, with Mono, reads the .NET hosting options and runtime host. Given a
// second project and a folder, it also makes an action package, exports it there, loads it, runs the second project,
// whose actions the package defines, and exports its log, encrypts the second project into the folder and decrypts it
// back, and binds a key press of a component of its own to a script. It also asks the services published for hosts and
// packages beside the run.
#include "CommandLine/Kavlo.CommandLine.Options.h"
#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.ExitActionListAction.h"
#include "Core/Application/Kavlo.Core.Application.Init.h"
#include "Core/Application/Kavlo.Core.Application.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Classes/Kavlo.Core.Classes.CriticalSection.h"
#include "Core/Classes/Kavlo.Core.Classes.InterfacedStringList.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Utils.h"
#include "Core/Kavlo.Core.Version.h"
#include "Core/Logging/Kavlo.Core.Logging.Interfaces.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Dispatcher.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Messages.h"
#include "Core/Messaging/Kavlo.Core.Messaging.Target.h"
#include "Core/Options/Kavlo.Core.Options.Pages.h"
#include "Core/Packages/Kavlo.Core.Packages.List.h"
#include "Core/Project/Kavlo.Core.Project.DSL.Interfaces.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.FileSets.DesignService.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.Lists.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.VersionInfo.h"
#include "Core/Scripting/Kavlo.Core.Scripting.Host.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Project.Runner.h"
#include "Core/Stepping/Kavlo.Core.Stepping.Stepper.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.CNGCrypt.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.CredentialManager.h"
#include "Core/Utils/Crypto/Kavlo.Core.Utils.Crypto.Crypto.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.ProductFiles.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.BugReport.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaces.h"
#include "Core/Variables/Kavlo.Core.Variables.Variable.h"
#include "HttpClient/Kavlo.HttpClient.URI.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "YAML/Kavlo.YAML.h"
#if __has_include("Core/DotNet/Kavlo.Core.DotNet.CLRHost.h")
#include "Core/DotNet/Kavlo.Core.DotNet.CLRException.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLRHost.h"
#include "Core/DotNet/Kavlo.Core.DotNet.CLROptions.h"
#define KAVLO_CONSUMER_DOTNET
#endif

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace Kavlo;

// The value of ORDER after the run, and the actions the run's records name.
struct TRunResult
{
  bool Succeeded = false;
  std::string Order;
  std::set<std::string> ReportedActions;
};

// The type ID of the package's action, which HostActions.qvp5 uses.
const std::string SayActionID = "{5D2B7E41-9C3A-4F68-B1D0-7E4A2C9F6B13}";

// A package of one JavaScript action, "host.say", that appends its Text to
// ORDER and says so; its default scripts come from the installed
// DefaultActionScripts.xml.
IZBUserActionPackageDefPtr NewSayPackage()
{
  const IZBUserActionPackageDefPtr package = TCustomActionPackageDef::NewActionPackageDef("Host actions");
  const IZBUserActionDefPtr say = package->NewAction("Say");
  say->SetActionID(SayActionID);
  say->SetSerializeAs("host.say");
  say->SetActionImplType(TZBUserActionImplType::atScript);
  say->SetScriptLanguage("JavaScript");
  say->ResetScripts();
  say->NewProperty("Text", TZBUserActionPropertyType::ptString, false);
  say->FindScript("OnExecute", false)
    ->SetScript("ZBVariables.ORDER = ZBVariables.ORDER + Context.ActionInfo.Text;\n"
                "WScript.SendLogMessage('said ' + Context.ActionInfo.Text);\n" +
                say->FindScript("OnExecute", false)->GetScript());
  return package;
}

// Exports the package encrypted into the folder and loads it; the load's
// errors, one a line.
std::string LoadSayPackage(const std::string& folder)
{
  const std::string file = folder + "/HostActions.pkgx";
  ExportActionPackage(NewSayPackage(), "", file);
  std::string errors;
  const IZBCustomActionServicesPtr services = TCoreCustomActions::Services();
  services->SetPackageErrorCallback(
    [&errors](TPackageErrorReason, const std::string&, const std::string& message) { errors += message + "\n"; });
  services->LoadPackages(folder, false, false, file);
  services->SetPackageErrorCallback(nullptr);
  if (!errors.empty())
    return errors;
  const IZBUserActionDefPtr say = services->FindActionDef(SayActionID);
  if (!say)
    return "the package's action is not defined\n";
  if (say->GetFileName() != file)
    return "the package's action names the file '" + say->GetFileName() + "'\n";
  return {};
}

TRunResult RunProject(const std::string& projectFile, const std::string& logFile = {})
{
  TRunResult result;
  const auto app = std::make_shared<TZBApplication>(false);
  const TProjectLogMode logMode = logFile.empty() ? TProjectLogMode::DontLoad : TProjectLogMode::UseTemp;
  if (!app->LoadProject(projectFile, logMode, nullptr, false, nullptr))
    return result;

  // The UI dispatcher hands the records to this thread, in Pump.
  TMessageTarget target;
  target.RegisterHandler<TCoreActionStatusMessage>(
    TCoreActionStatusMessage::ID,
    [&](const TCoreActionStatusMessage& record) { result.ReportedActions.insert(record.ActionID); });
  const IMessageDispatcherPtr dispatcher = TMessageDispatcherFactory::CreateUIDispatcher();
  dispatcher->SetTarget(&target);
  app->GetActionMessageChannel()->Subscribe(dispatcher);

  TProjectRunner runner;
  bool completed = false;
  runner.OnCompleted = [&](TProjectRunner&) { completed = true; };
  runner.Init(std::make_shared<TStepper>());
  runner.SetProject(app, app->GetProject());
  runner.SetTargetsToRun(app, {app->GetProject()->GetActionLists()->GetStartActionList()->GetTargetID()});
  runner.Run();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!completed || result.ReportedActions.size() < 2) && std::chrono::steady_clock::now() < deadline) {
    runner.Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  result.Succeeded = completed && runner.GetRunResult();
  result.Order = app->GetProject()->GetVariables()->GetVariableValue("ORDER").AsString();
  runner.Shutdown();
  app->GetActionMessageChannel()->UnSubscribe(dispatcher);
  dispatcher->SetTarget(nullptr);
  if (!logFile.empty()) {
    // The archive writes the run's records on a thread of its own: the
    // export holds the whole run only once it has written the run's end.
    if (const IZBLogReceiverPtr receiver = app->GetLogReceiver())
      if (const IZBLogArchivePtr archive = receiver->GetArchive())
        archive->WaitForBuildFinish();
    result.Succeeded = result.Succeeded &&
      app->ExportCurrentLog(nullptr, logFile, TExportFormat::efXML, TLogExportHTMLStyle::Tree,
                            TLogExportHtmlTheme::Light, {}, nullptr, "", "", true);
  }
  return result;
}

void PrintRun(const TRunResult& run)
{
  std::cout << "run " << (run.Succeeded ? "succeeded" : "failed") << ", ORDER \"" << run.Order << "\", "
            << run.ReportedActions.size() << " actions reported\n";
}

// Encrypts the file under a password into the folder and decrypts it back:
// what went wrong, or nothing.
std::string EncryptAndDecrypt(const std::string& file, const std::string& folder)
{
  const std::string encrypted = folder + "/encrypted.kvae";
  const std::string decrypted = folder + "/decrypted";
  TCNGCrypt::EncryptFile(file, encrypted, "host password");
  try {
    TCNGCrypt::DecryptFile(encrypted, decrypted, "wrong password");
    return "a wrong password decrypted the file";
  } catch (const ECryptoError&) {
  }
  TCNGCrypt::DecryptFile(encrypted, decrypted, "host password");
  if (Platform::ReadFileBytes(decrypted) != Platform::ReadFileBytes(file))
    return "the decrypted file differs";
  return {};
}

// A component of the host with a key-press event.
class TEdit : public TWeakReferencedObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta =
      TClassBuilder<TEdit>("TEdit", nullptr).Event("OnKeyPress", &TEdit::OnKeyPress).Register();
    return meta;
  }

  TKeyPressEvent OnKeyPress;
};

// Binds the edit's key press to a VBScript procedure that turns every key
// into "a", presses "x": the key the edit's own handler saw.
char32_t KeyAfterBoundScript()
{
  const auto edit = std::make_shared<TEdit>();
  (void)TEdit::ClassMeta();
  char32_t seen = 0;
  edit->OnKeyPress = [&seen](const IInterfacePtr&, char32_t& key) { seen = key; };
  TScriptHost host(nullptr);
  host.SetLanguage("VBScript");
  host.SetScriptText("Sub Pressed(Sender, Key)\n  Key = \"a\"\nEnd Sub\n");
  host.CreateEvent(edit, "OnKeyPress", "Pressed", true);
  host.SetActive(true);
  char32_t key = U'x';
  edit->OnKeyPress(edit, key);
  return key == seen ? seen : 0;
}

// The services published for hosts and packages that the run does not
// use answer; those that write into the user's folders are only linked.
bool HostServicesAnswer()
{
  const void* const linked[] = {reinterpret_cast<const void*>(&WriteBugReportFile),
                                reinterpret_cast<const void*>(&GetDefaultProjectDir),
                                reinterpret_cast<const void*>(&TZBFileSetFilter::ClassMeta)};
  TCriticalSection section;
  const std::lock_guard held(section);
  const IDSLLexerPtr lexer = NewDSLLexer("beginscript\n  a\n  endscript");
  int lineStart = 0;
  return linked[0] && linked[1] && linked[2] && section.TryEnter() && (section.Leave(), true) &&
    lexer->ReadLine(lineStart) == "beginscript" && lexer->ReadScript(3) == "a" &&
    GetKeyword("Begin", false) == TDSLTokenKind::tkBegin && IsProtectedVariable("errorcount") &&
    IsReservedWord("local") && TCoreGlobalVariableNamespaceManager::Service()->GetSystemVariableNamespace() &&
    TCoreFileSets::FilterRegistry()->CreateFilter("size") && TCoreFileSets::DesignService()->GetFileSets() &&
    !TFileSetCodeCompletion::ShowInCodeCompletion("FilterList") && FileSetSeparator(TFileSetSepType::spComma) == "," &&
    !TOptionPageFactories::Create("TNoSuchPage") && !BugReportFileName().empty() && !SupportRequestText().empty() &&
    !GetProductUserIniFileName().empty();
}

// The package list, stacks and queues, the Abort Run action, the credential
// store's checks, a variable's type error caught by its type and, with Mono, the .NET hosting options, runtime host and
// exception, as a host reaches them after start-up: what went wrong, or
// nothing.
std::string PackagesListsAndCredentials()
{
  std::string errors;
  const std::shared_ptr<TZBPackagesList> packages = GetPackagesList();
  packages->AddPackage("/opt/consumer/Tools.pkg", "Tools", false);
  if (packages->GetPackageCount() != 1 || packages->IsPackageEnabled("/opt/consumer/Tools.pkg") ||
      !IsActionDefPackageFile(packages->GetPackageFileName(0)))
    errors += "the package list does not keep a disabled package\n";

  TZBListClass base = ZBListTypeRegistry()->FindListClass("BaseList");
  const IZBListListPtr lists = ZBListDesignServices()->GetLists("");
  const auto queue = std::make_shared<TZBListObject>();
  queue->Push("first");
  queue->Push("second");
  const IInterfacedStringListPtr items = queue->GetListItems();
  if (!base.Meta || lists->GetCount() != 0 || items->GetCount() != 2 || queue->Pop(0) != "first")
    errors += "the lists do not answer\n";

  const auto abort = std::dynamic_pointer_cast<TZBAbortBuildAction>(TZBAbortBuildAction::ClassMeta().Create());
  if (!abort || abort->GetActionName() != "Abort Run" || !abort->GetIsErrorFatal())
    errors += "no Abort Run action is made\n";

  try {
    TCredentialManager::WriteCredential("consumer", "", "secret", TCredentialPersistence::CRED_PERSIST_SESSION);
    errors += "a credential without a user was written\n";
  } catch (const Exception& error) {
    if (error.Message() != "userName is required")
      errors += "a credential without a user: " + error.Message() + "\n";
  }
  const IVariablePtr count = TVariableFactory::Create();
  count->SetName("COUNT");
  count->SetVariableType(TVariableType::btInteger);
  try {
    count->SetAsString("many");
    errors += "an integer variable took \"many\"\n";
  } catch (const EVariableTypeException& error) {
    if (error.Message().find("COUNT") == std::string::npos)
      errors += "a variable's type error does not name it: " + error.Message() + "\n";
  }

  (void)&TCredentialManager::ReadCredential;
  (void)static_cast<void (*)(const std::string&)>(&TCredentialManager::DeleteCredential);
  (void)&TCredentialWrapper::ToString;

#ifdef KAVLO_CONSUMER_DOTNET
  const IZBCLROptionsPtr options = CLROptions();
  if (!options || options->GetHostedFrameworkVersion().empty() || GetHostedVersion() != "4.0")
    errors += "the .NET hosting options are not registered\n";
  const IKVCLRHostPtr host = CLRHost();
  if (host->GetStarted() || !host->GetCanStart())
    errors += "the .NET runtime started before it was needed\n";
  (void)&IKVCLRHost::Stop;
  const ECLRException managed(TManagedExceptionInfo{"System.Exception", "failed", "at Consumer", "Consumer", "full"});
  if (managed.Clone("more").Message() != "full more")
    errors += "a .NET exception's clone says " + managed.Clone("more").Message() + "\n";
#endif
  return errors;
}

// The installed engine library and kavlo-run answer GetVersion with the
// engine's version, from the note stamped into each.
std::string InstalledFilesCarryTheVersion()
{
  Dl_info library{};
  if (dladdr(reinterpret_cast<void*>(&Kavlo::CoreVersionText), &library) == 0 || !library.dli_fname)
    return "the engine library is not found\n";
  std::filesystem::path prefix = std::filesystem::path(library.dli_fname).parent_path();
  while (!prefix.empty() && prefix != prefix.root_path() && !std::filesystem::exists(prefix / "bin/kavlo-run"))
    prefix = prefix.parent_path();
  std::string errors;
  for (const std::string file : {std::string(library.dli_fname), (prefix / "bin/kavlo-run").string()}) {
    const TVersionRec version = TVersionInfo::GetVersion(file, nullptr, TStatusTag::Information);
    if (!version.Loaded || version.FileVersion != Kavlo::CoreVersionText())
      errors += file + " carries the version \"" + version.FileVersion + "\"\n";
  }
  return errors;
}

} // namespace

int main(int argc, char** argv)
{
  if (argc != 2 && argc != 4) {
    std::cerr << "usage: consumer <project file> [<project using the package> <scratch folder>]\n";
    return 2;
  }
  const auto document = Kavlo::YAML::TYAML::LoadFromString("port: 8080\n");
  const auto uri = Kavlo::Http::TUriFactory::Parse("http://example.org:8080/a", false);
  Kavlo::CommandLine::TOptionsRegistry::SetNameValueSeparator(":");
  std::cout << document->GetRoot()->GetValue("port")->AsInteger() << " " << uri->GetHost() << " "
            << Kavlo::CoreVersionText() << "\n";

  Kavlo::InitCore();
  const TRunResult run = RunProject(argv[1]);
  PrintRun(run);
  const std::string reachErrors = PackagesListsAndCredentials() + InstalledFilesCarryTheVersion();
  std::cerr << reachErrors;
  bool succeeded = run.Succeeded && HostServicesAnswer() && reachErrors.empty();
  if (argc == 4) {
    const std::string folder = argv[3];
    const std::string errors = LoadSayPackage(folder);
    std::cout << "package " << (errors.empty() ? "loaded" : "failed: " + errors) << "\n";
    const TRunResult packageRun = RunProject(argv[2], folder + "/log.xml");
    PrintRun(packageRun);
    const std::string encryptionErrors = EncryptAndDecrypt(argv[2], folder);
    std::cout << "file " << (encryptionErrors.empty() ? "encrypted and decrypted" : "failed: " + encryptionErrors)
              << "\n";
    const char32_t key = KeyAfterBoundScript();
    std::cout << "key press bound, the script made it " << static_cast<char>(key) << "\n";
    succeeded = succeeded && errors.empty() && packageRun.Succeeded && encryptionErrors.empty() && key == U'a';
  }
  Kavlo::ShutDownCore();
  return succeeded ? 0 : 1;
}
