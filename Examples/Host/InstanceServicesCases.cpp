// Cases of the example host: messages between instances, the logger, timers, unit-test results, the version model
// and reloading an action package.
#include "HostCases.h"

#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Kavlo.Core.RunStatus.h"
#include "Core/Messaging/Kavlo.Core.Messaging.IPC.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.Interfaces.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertySets.PackageDefs.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.PropertyStores.h"
#include "Core/ProjectObjects/Kavlo.Core.ProjectObjects.VersionInfo.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.Debug.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.Diagnostics.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.UnitTestResults.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Exception.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

namespace HostExample {
namespace {

// Puts the instances' socket folder (under XDG_RUNTIME_DIR) into a folder of
// the case's own, so that instances elsewhere on the machine neither hear
// the case nor disturb it; puts the variable back afterwards.
class TPrivateInstanceMessages
{
public:
  explicit TPrivateInstanceMessages(const std::filesystem::path& folder)
    : FWasSet(Platform::TEnvironment::TryGetVariable(Name, FOldValue))
  {
    Platform::TEnvironment::SetVariable(Name, folder.string());
  }
  ~TPrivateInstanceMessages()
  {
    if (FWasSet)
      Platform::TEnvironment::SetVariable(Name, FOldValue);
    else
      Platform::TEnvironment::DeleteVariable(Name);
  }
  TPrivateInstanceMessages(const TPrivateInstanceMessages&) = delete;
  TPrivateInstanceMessages& operator=(const TPrivateInstanceMessages&) = delete;

private:
  static constexpr const char* Name = "XDG_RUNTIME_DIR";
  std::string FOldValue;
  const bool FWasSet;
};

// What ZBCheckForCloseZarnbuildRequest answers for the next message, as a
// number; -1 when none came.
int CloseAnswer(IInstanceMessageReceiver& receiver, const std::string& openFile, std::uint32_t ownID)
{
  const std::optional<TInstanceMessage> message = receiver.Receive(5000);
  return message ? ZBCheckForCloseZarnbuildRequest(*message, openFile, ownID) : -1;
}

// Another instance (ID 2) with a project open hears this one (ID 1) ask to
// close it, quietly and by force; the sender would ignore its own request,
// and a name in other letters is another file. Then every instance is asked
// to reload packages.
void InstancesHearCloseAndReloadRequests(const std::string& projects, TFindings& findings)
{
  TScratchFolder runtime;
  TPrivateInstanceMessages isolated(runtime.Path);
  const IInstanceMessageReceiverPtr other = CreateInstanceMessageReceiver();
  const std::string openFile = projects + "/Stepping.qvp5";

  ZBSendBroadcastCloseRequest(projects + "/./Stepping.qvp5", false, 1);
  pollfd waiting{other->Handle(), POLLIN, 0};
  findings.Expect("the receiver's handle is readable", ::poll(&waiting, 1, 5000) == 1);
  std::optional<TInstanceMessage> message = other->Receive(5000);
  findings.Expect("a close request arrived", message.has_value());
  if (message) {
    findings.Expect("a quiet close of its file",
                    static_cast<int>(ZBCheckForCloseZarnbuildRequest(*message, openFile, 2)), 1);
    findings.Expect("the sender's own request",
                    static_cast<int>(ZBCheckForCloseZarnbuildRequest(*message, openFile, 1)), 0);
    findings.Expect("a request for another file",
                    static_cast<int>(ZBCheckForCloseZarnbuildRequest(*message, projects + "/Globals.qvp5", 2)), 0);
    findings.Expect("no reload request", !ZBMessageIsPackageReloadRequest(*message));
  }

  ZBSendBroadcastCloseRequest(projects + "/STEPPING.QVP5", true, 1);
  findings.Expect("a file named in other letters is another file", CloseAnswer(*other, openFile, 2), 0);

  ZBSendBroadcastCloseRequest(openFile, true, 1);
  findings.Expect("a force close", CloseAnswer(*other, openFile, 2), 2);

  ZBSendReloadPackagesMessage();
  message = other->Receive(5000);
  findings.Expect("a reload request", message && ZBMessageIsPackageReloadRequest(*message));
  findings.Expect("nothing more", !other->Receive(0));
}

// The host's logger: it keeps the warnings.
class THostLogger : public TNullLogger
{
public:
  using TNullLogger::Warn;
  ILogger& Warn(std::string_view message) override
  {
    Warnings.emplace_back(message);
    return *this;
  }

  std::vector<std::string> Warnings;
};

// With the host's logger installed, the engine warns there when it will not
// send into a socket folder that other users could reach; without it the
// slot is silent again.
void TheEngineWarnsThroughTheHostsLogger(const std::string&, TFindings& findings)
{
  const auto logger = std::make_shared<THostLogger>();
  TDiagnostics::SetLog(logger);
  {
    TScratchFolder runtime;
    TPrivateInstanceMessages isolated(runtime.Path);
    const IInstanceMessageReceiverPtr receiver = CreateInstanceMessageReceiver();
    std::filesystem::permissions(runtime.Path / "Quenvale5",
                                 std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    ZBSendReloadPackagesMessage();
    findings.Expect("nothing sent into an open folder", !receiver->Receive(0));
  }
  TDiagnostics::SetLog(nullptr);
  findings.Expect("one warning", static_cast<int>(logger->Warnings.size()), 1);
  if (!logger->Warnings.empty())
    findings.Expect("the warning says why",
                    logger->Warnings.front().starts_with("Instance messages not sent:") &&
                      logger->Warnings.front().find("only the current user") != std::string::npos);
  findings.Expect("the slot is silent again", std::dynamic_pointer_cast<TNullLogger>(TDiagnostics::Log()) != nullptr);
}

// The engine's debug timers are one stopwatch that measures nothing; a
// stopwatch of the host's own counts the sections it timed.
void TimersCountTimedSections(const std::string&, TFindings& findings)
{
  TAccumilativeStopWatch& engineTimer = KVDebug().GetAccumilativeTimer("load");
  findings.Expect("one engine timer for every name", &engineTimer == &KVDebug().GetAccumilativeTimer("save"));
  engineTimer.Start();
  engineTimer.Stop();
  findings.Expect("the engine timer's time", engineTimer.GetAccumilativeElapsedMilliseconds(), std::int64_t{0});
  findings.Expect("the engine timer's sections", engineTimer.SectionsCounted(), std::int64_t{0});

  TAccumilativeStopWatch own(1);
  for (int section = 0; section < 3; ++section) {
    own.Start();
    own.Stop();
  }
  own.Stop(); // no section running
  findings.Expect("the sections timed", own.SectionsCounted(), std::int64_t{3});
  own.Reset();
  findings.Expect("the sections after a reset", own.SectionsCounted(), std::int64_t{0});
  findings.Expect("the time after a reset", own.GetAccumilativeElapsedMilliseconds(), std::int64_t{0});
}

// Three results (passed, failed, not run) become a run with its totals,
// written as one XML element; a message holding "]]>" is split across two
// CDATA sections, so it reads back whole.
void UnitTestResultsAreWrittenAsXml(const std::string&, TFindings& findings)
{
  TZBUnitTestResult passed;
  passed.Executed = passed.Result = true;
  passed.Name = "adds \"numbers\"";
  passed.Time = 10;
  TZBUnitTestResult failed;
  failed.Executed = true;
  failed.Name = "divides";
  failed.Message = "expected ]]> here";
  failed.Time = 5;
  TZBUnitTestResult notRun;
  notRun.Name = "skipped";

  const TZBUnitTestRun run = GetResultsTotal({passed, failed, notRun}, "host suite");
  findings.Expect("run", run.TotalRun, 3);
  findings.Expect("passed", run.TotalPassed, 1);
  findings.Expect("failed", run.TotalFailed, 1);
  findings.Expect("not run", run.TotalNotRun, 1);
  findings.Expect("duration", run.TotalDuration, 15.0);
  const std::string xml = run.AsXmlString();
  findings.Expect("the run element",
                  xml.starts_with("<ZBUnitTestRun Name=\"host suite\" TotalRun=\"3\" TotalNotRun=\"1\" "
                                  "TotalPassed=\"1\" TotalFailed=\"1\" TotalDuration=\"15\"><Results>"
                                  "<ZBUnitTestResult Name=\"adds &quot;numbers&quot;\" Executed=\"true\""));
  findings.Expect("the failure's message",
                  xml.find("<Message><![CDATA[expected ]]]]><![CDATA[> here]]></Message>") != std::string::npos);
  findings.Expect("the end", xml.ends_with("</Results></ZBUnitTestRun>"));
}

// A package fills a version model from a Win32 version set, with a key of
// its own that its expansion procedure expands, and writes it as a resource
// script. Another kind of set is refused; a model that cannot expand writes
// no script; a file without version information is read as not loaded.
void AVersionIsWrittenAsAResourceScript(const std::string& projects, TFindings& findings)
{
  const IZBPropertySetTypeRegistryPtr registry = TPropertySetServices::TypeRegistry();
  const IPropertySetPtr numbers = registry->CreatePropertySet("Win32 Version Info");
  for (const auto& [name, value] : {std::pair{"MajorVersion", "5"},
                                    {"MinorVersion", "2"},
                                    {"BuildVersion", "17"},
                                    {"FileTypeDLL", "True"},
                                    {"OriginalFilename", "$(ModuleName).so"}})
    numbers->SetPropertyAsString(name, value, true);
  const IVersionInformationPtr version =
    NewVersionInformation([](const std::string&, const std::string& value, std::string& result, bool) {
      result = value == "%PRODUCT%" ? "Host Example" : value;
      return true;
    });
  TVersionInfo::LoadFromPropertySet(*numbers, *version);
  version->SetVersionInfoKey("ProductName", "%PRODUCT%");
  findings.Expect("the file version", version->GetFileVersion(), std::string("5.2.0.17"));

  Platform::TStringList lines;
  findings.Expect("the script written",
                  TVersionInfo::GenerateVersionInfoRC(*version, lines, "hostexample", true, nullptr));
  TScratchFolder scratch;
  const std::filesystem::path script = scratch.Path / "version.rc";
  std::ofstream(script, std::ios::binary) << lines.Text();
  const std::string text = ReadWhole(script);
  for (const std::string line : {"1 VERSIONINFO\r\n", "FILEVERSION 5,2,0,17\r\n", "FILETYPE 0x2L\r\n",
                                 "              VALUE \"ProductName\", \"Host Example\\0\"\r\n",
                                 "              VALUE \"OriginalFilename\", \"hostexample.so\\0\"\r\n",
                                 "         VALUE \"Translation\", 0x0409, 1252\r\n"})
    findings.Expect("the script holds " + line, text.find(line) != std::string::npos);

  std::string refusal;
  try {
    TVersionInfo::LoadFromPropertySet(*registry->CreatePropertySet(".Net Assembly Info"), *version);
  } catch (const Exception& error) {
    refusal = error.Message();
  }
  findings.Expect("another kind of set", refusal,
                  std::string("Invalid property set passed to TVersionInfo.LoadFromPropertySet!"));

  Platform::TStringList unexpanded;
  findings.Expect(
    "a model that cannot expand",
    !TVersionInfo::GenerateVersionInfoRC(*NewVersionInformation(nullptr), unexpanded, "m", false, nullptr));
  findings.Expect("a file without version information",
                  !TVersionInfo::GetVersion(projects + "/Globals.qvp5", nullptr, TStatusTag::Information).Loaded);
}

// The type ID of the action the reload case's package defines.
constexpr const char* GreetTypeID = "{3D5E7A90-1B2C-4D3E-8F40-5A6B7C8D9E01}";

// The action package of the reload cases, with the properties given as
// <property> elements and the JavaScript of OnExecute.
std::string GreetPackage(const std::string& properties, const std::string& onExecute = "return true;")
{
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<zbactionpackage name="Host example actions" author="" copyright="" zbversion="80">
  <action name="Greet" category="Host example" id=")") +
    GreetTypeID + R"(" serialize-as="hostexample.greet" type="Script" base="Standard Action" language="JavaScript">
    <properties>)" +
    properties + R"(</properties><events/><propertypages/>
    <scripts><script name="OnExecute" scripttype="0"><scriptcode><![CDATA[)" +
    onExecute + R"(]]></scriptcode></script></scripts>
  </action>
</zbactionpackage>
)";
}

std::string PackageProperty(const std::string& name, const std::string& type, const std::string& value,
                            bool encrypted = false)
{
  return "<property name=\"" + name + "\" type=\"" + type + "\"" + (encrypted ? " encrypted=\"true\"" : "") +
    "><defaultvalue><![CDATA[" + value + "]]></defaultvalue></property>";
}

void WriteWhole(const std::filesystem::path& file, const std::string& text)
{
  std::ofstream(file, std::ios::binary) << text;
}

// The value of an action's own property; "(none)" when it has no such property.
std::string OwnValue(const IZBActionPtr& action, const std::string& name)
{
  const auto holder = std::dynamic_pointer_cast<IHasPropertyStore>(action);
  const auto store = holder ? std::dynamic_pointer_cast<IPropertyStore>(holder->GetPropertyStore()) : nullptr;
  const IPropertyPtr property = store ? store->ByName(name) : nullptr;
  return property ? property->GetValueAsString() : "(none)";
}

// A host updates an action package while a project is open and rebinds the
// project's actions to it: the values of the properties the new version
// still has stay (an encrypted one too), the dropped property goes, a new
// one takes its default. With the package gone, the actions keep their
// values, a save writes them, and the package back binds them again.
void AReloadedPackageKeepsItsActionsValues(const std::string&, TFindings& findings)
{
  TScratchFolder scratch;
  const std::filesystem::path package = scratch.Path / "Greet.pkg";
  const std::string kept = PackageProperty("Who", "string", "world") + PackageProperty("Times", "integer", "1") +
    PackageProperty("Secret", "string", "", true);
  WriteWhole(package, GreetPackage(kept + PackageProperty("Gone", "string", "")));
  const IZBCustomActionServicesPtr packages = TCoreCustomActions::Services();
  packages->LoadPackages(scratch.Path.string(), false, false, package.string());
  WriteWhole(scratch.Path / "Greet.qvp5",
             std::string("Project\nbegin\n  name = \"Greet\"\n  target\n  begin\n"
                         "    name = Default\n    rootaction\n    begin\n"
                         "      hostexample.greet\n      begin\n"
                         "        description = \"greet\"\n        actiontypeid = ") +
               GreetTypeID +
               "\n        as.Who = host\n        as.Times = 3\n        as.Gone = old\n"
               "      end\n    end\n  end\nend\n");
  TProjectSession session((scratch.Path / "Greet.qvp5").string());
  const IZBActionPtr action = session.Action("Default", 0);
  findings.Expect("the action read", OwnValue(action, "Who"), std::string("host"));
  const auto store =
    std::dynamic_pointer_cast<IPropertyStore>(std::dynamic_pointer_cast<IHasPropertyStore>(action)->GetPropertyStore());
  store->ByName("Secret")->SetValueAsString("pass word");

  // A package file newer than its load is an update.
  const Platform::TDateTime loaded = packages->FindActionPackage(GreetTypeID)->GetLastLoaded();
  while (Platform::Now() <= loaded)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  WriteWhole(package, GreetPackage(kept + PackageProperty("Added", "string", "fresh")));
  packages->ReloadPackage(package.string());
  session.Project()->ReloadAllCustomActionsFromPackageDefs();
  const auto expectValues = [&](const IZBActionPtr& of, const std::string& when, const std::vector<std::string>& names,
                                const std::vector<std::string>& values) {
    for (std::size_t index = 0; index < names.size(); ++index)
      findings.Expect(names[index] + " " + when, OwnValue(of, names[index]), values[index]);
  };
  expectValues(action, "after the update", {"Who", "Times", "Secret", "Gone", "Added"},
               {"host", "3", "pass word", "(none)", "fresh"});

  packages->UnloadPackage(package.string());
  session.Project()->ReloadAllCustomActionsFromPackageDefs();
  const std::filesystem::path saved = scratch.Path / "Saved.qvx5";
  findings.Expect("the project saved without the package", session.App->SaveProject(saved.string(), true));
  packages->LoadPackages(scratch.Path.string(), false, false, package.string());
  session.Project()->ReloadAllCustomActionsFromPackageDefs();
  expectValues(action, "with the package back", {"Who", "Times", "Secret"}, {"host", "3", "pass word"});
  {
    TProjectSession reread(saved.string());
    expectValues(reread.Action("Default", 0), "as saved without the package", {"Who", "Times", "Secret"},
                 {"host", "3", "pass word"});
  }
  packages->UnloadPackage(package.string());
}

// A host reloads an action package and rebinds the project's actions again
// and again while runs of the project go on: a running action keeps the
// version it started with and takes the new one when it ends, so every run
// succeeds, and the actions keep their values.
void ARebindWhileARunGoesOnLeavesTheRunWhole(const std::string&, TFindings& findings)
{
  TScratchFolder scratch;
  const std::filesystem::path package = scratch.Path / "Greet.pkg";
  // Each version adds a property of its own; the script reads a value many
  // times, so that rebinds come while it runs.
  const auto version = [](int number) {
    return GreetPackage(PackageProperty("Who", "string", "world") +
                          PackageProperty("Added" + std::to_string(number), "string", "fresh"),
                        "for (var i = 0; i < 100; i++) if (Context.ActionInfo.Who != 'host') return false;\n"
                        "return true;");
  };
  int number = 0;
  WriteWhole(package, version(number));
  const IZBCustomActionServicesPtr packages = TCoreCustomActions::Services();
  packages->LoadPackages(scratch.Path.string(), false, false, package.string());
  std::string actions;
  for (int index = 0; index < 20; ++index)
    actions += std::string("      hostexample.greet\n      begin\n        description = \"greet ") +
      std::to_string(index) + "\"\n        actiontypeid = " + GreetTypeID + "\n        as.Who = host\n      end\n";
  WriteWhole(scratch.Path / "Greet.qvp5",
             "Project\nbegin\n  name = \"Greet\"\n  target\n  begin\n"
             "    name = Default\n    rootaction\n    begin\n" +
               actions + "    end\n  end\nend\n");
  TProjectSession session((scratch.Path / "Greet.qvp5").string());
  const auto newer = std::filesystem::last_write_time(package);
  for (int run = 0; run < 5; ++run) {
    const int before = session.Completed;
    session.Runner.Run();
    while (session.Completed == before) {
      // A file newer than the last load is the next version.
      WriteWhole(package, version(++number));
      std::filesystem::last_write_time(package, newer + std::chrono::seconds(number));
      packages->ReloadPackage(package.string());
      session.Project()->ReloadAllCustomActionsFromPackageDefs();
      session.Runner.Pump();
    }
    findings.Expect("run " + std::to_string(run) + " succeeded", session.Runner.GetRunResult());
  }
  const IZBActionPtr last = session.Action("Default", 19);
  findings.Expect("the value after the rebinds", OwnValue(last, "Who"), std::string("host"));
  findings.Expect("the last version's property", OwnValue(last, "Added" + std::to_string(number)),
                  std::string("fresh"));
  findings.Expect("the first version's property", OwnValue(last, "Added0"), std::string("(none)"));
  packages->UnloadPackage(package.string());
}

} // namespace

std::vector<THostCase> InstanceServicesCases()
{
  return {
    {"instances hear close and reload requests", InstancesHearCloseAndReloadRequests},
    {"the engine warns through the host's logger", TheEngineWarnsThroughTheHostsLogger},
    {"timers count timed sections", TimersCountTimedSections},
    {"unit-test results are written as XML", UnitTestResultsAreWrittenAsXml},
    {"a version is written as a resource script", AVersionIsWrittenAsAResourceScript},
    {"a reloaded package keeps its actions' values", AReloadedPackageKeepsItsActionsValues},
    {"a rebind while a run goes on leaves the run whole", ARebindWhileARunGoesOnLeavesTheRunWhole},
  };
}

} // namespace HostExample
