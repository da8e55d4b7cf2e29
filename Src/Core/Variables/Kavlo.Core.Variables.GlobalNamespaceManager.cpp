/*
 * Builds the process-wide Environment and Application master namespaces and fills other namespaces
 * with clones of their variables. The constructor snapshots the process environment as raw
 * strings, and each environment reload parses that snapshot again, so later changes to the
 * environment are not picked up. The system variables are worked out once, during construction,
 * and a reload copies them as they stand in the master at that time. New contents are prepared
 * first and swapped in under the target's lock. The two name checks at the end use fixed lists and
 * need no manager.
 */
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaceManager.h"

#include "Core/Kavlo.Core.IoC.h"
#include "Core/Kavlo.Core.Version.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.SysInfo.h"
#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/utsname.h>

namespace Kavlo {

namespace {

// The folder of the system's own programs, and its command interpreter.
constexpr std::string_view SystemDirectory = "/usr/bin";
constexpr std::string_view CommandShell = "/bin/sh";
// Where programs outside the distribution are installed.
constexpr std::string_view ProgramsDirectory = "/opt";

// The current-directory entry some environment blocks carry; no variable.
constexpr std::string_view DriveDirectoryEntry = "=::=::\\";

std::string Trimmed(std::string_view text)
{
  const auto first = text.find_first_not_of(" \t\r\n");
  // Text of nothing but blanks ends here, so last below is always a valid position.
  if (first == std::string_view::npos)
    return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  // Both ends are inclusive, hence the + 1: "  ab " has first 2 and last 3, which gives a length
  // of 2.
  return std::string(text.substr(first, last - first + 1));
}

bool Is64BitSystem()
{
  // A 64-bit build can only run on a 64-bit system, so the answer is fixed at compile time; only a
  // 32-bit build goes on to ask the kernel.
  if constexpr (sizeof(void*) == 8)
    return true;
  utsname names{};
  if (uname(&names) != 0)
    return false;
  const std::string_view machine = names.machine;
  // Names such as x86_64 and aarch64 contain "64"; s390x is 64-bit too but does not, so it is
  // compared by itself.
  return machine.find("64") != std::string_view::npos || machine == "s390x";
}

// The folder of the host program, with its trailing separator.
std::string ProgramDirectory()
{
  std::error_code error;
  // On Linux this link points to the running executable. The error_code form reports a failure
  // without throwing, and the result is then an empty string with no separator.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return {};
  std::string folder = program.parent_path().string();
  // parent_path ends in a separator only for the root, so /opt/app/tool gives "/opt/app/", while a
  // program directly in "/" keeps its single slash.
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

std::string StartingDirectory()
{
  std::error_code error;
  // Fails, for example, when the current directory has been deleted; the variable made from it is
  // then blank.
  std::filesystem::path current = std::filesystem::current_path(error);
  return error ? std::string() : current.string();
}

// The clones belong to no namespace and are complete before the caller passes them on, so clearing
// the master afterwards cannot affect them.
TVariableList ClonesOf(const IVariableNameSpacePtr& master)
{
  TVariableList clones;
  for (const IVariablePtr& variable : master->Variables())
    clones.push_back(variable->Clone());
  return clones;
}

// Replaces the namespace's variables under its lock; the target may be the
// master the clones were taken from.
void Refill(const IVariableNameSpacePtr& target, const TVariableList& variables)
{
  // Held across the clearing and all the additions, so no other thread sees the table empty or
  // half filled. Clear and AddVariable take the same lock again, which works because it is
  // re-entrant.
  TNamespaceLock lock(target);
  target->Clear();
  for (const IVariablePtr& variable : variables)
    target->AddVariable(variable);
}

} // namespace

void TGlobalVariablesNamespaceManager::RegisterTypes()
{
  TCoreIoCRegister::RegisterType<IGlobalVariableNameSpaceManager, TGlobalVariablesNamespaceManager>(true);
}

TGlobalVariablesNamespaceManager::TGlobalVariablesNamespaceManager()
{
  FEnvironmentVariables = TCoreIoC::Resolve<IVariableNameSpace>();
  FEnvironmentVariables->SetNameSpaceScope(TVariableScope::vtEnvironment);
  FEnvironmentVariables->SetName("Environment");
  // Must come before LoadEnvironmentVariables, which reads only the captured strings; the name set
  // above is needed too, as loading copies it.
  CaptureEnvironmentStartValues();
  LoadEnvironmentVariables();
  FSystemVariables = TCoreIoC::Resolve<IVariableNameSpace>();
  // Scope and name are set before any variable is added: AddSystemVariable looks for the
  // Application namespace and raises when the chain has none.
  FSystemVariables->SetNameSpaceScope(TVariableScope::vtSystem);
  FSystemVariables->SetName("Application");
  CreateSystemVariables();
}

IVariableNameSpacePtr TGlobalVariablesNamespaceManager::GetSystemVariableNamespace()
{
  // This is the master itself, not a copy: whatever a caller adds to it reaches every namespace
  // reloaded from it later.
  return FSystemVariables;
}

IVariableNameSpacePtr TGlobalVariablesNamespaceManager::GetEnvironmentVariableNamespace()
{
  return FEnvironmentVariables;
}

void TGlobalVariablesNamespaceManager::ReloadEnvironmentVariables(const IVariableNameSpacePtr& variableNameSpace)
{
  LoadEnvironmentVariables();
  Refill(variableNameSpace, ClonesOf(FEnvironmentVariables));
}

void TGlobalVariablesNamespaceManager::ReloadSystemVariables(const IVariableNameSpacePtr& variableNameSpace)
{
  // The master is not rebuilt here, unlike the environment's, so variables added to it after
  // construction are cloned along with the built-in ones.
  Refill(variableNameSpace, ClonesOf(FSystemVariables));
}

void TGlobalVariablesNamespaceManager::Lock()
{
  // The mutex is recursive: one thread may lock repeatedly but must unlock as many times. It is
  // separate from the locks of the namespaces.
  FMonitor.lock();
}

void TGlobalVariablesNamespaceManager::Unlock()
{
  FMonitor.unlock();
}

void TGlobalVariablesNamespaceManager::CaptureEnvironmentStartValues()
{
  FEnvironmentStartValues.clear();
  for (std::string& entry : Platform::TEnvironment::Strings()) {
    // The trimmed copy serves only the test; the entry is stored untrimmed, so blanks at the end
    // of a value survive.
    const std::string trimmed = Trimmed(entry);
    if (!trimmed.empty() && trimmed != DriveDirectoryEntry)
      FEnvironmentStartValues.push_back(std::move(entry));
  }
}

// The variables are made in a namespace of their own and moved into the
// master under its lock: making them resolves from the service container,
// which must never wait while a namespace lock is held.
void TGlobalVariablesNamespaceManager::LoadEnvironmentVariables()
{
  const IVariableNameSpacePtr loaded = TCoreIoC::Resolve<IVariableNameSpace>();
  loaded->SetNameSpaceScope(TVariableScope::vtEnvironment);
  loaded->SetName(FEnvironmentVariables->GetName());
  for (const std::string& entry : FEnvironmentStartValues) {
    // Only the first "=" separates: "OPTS=a=b" gives the name OPTS and the value "a=b". Without
    // any "=", the whole entry is the name and the value is empty; an entry starting with "=" has
    // no name and is skipped.
    const std::size_t equals = entry.find('=');
    const std::string name = entry.substr(0, equals);
    if (name.empty())
      continue;
    const std::string value = equals == std::string::npos ? std::string() : entry.substr(equals + 1);
    // Names ignore case and a later variable replaces an earlier one, so of "Mode=a" followed by
    // "MODE=b" only the second remains.
    loaded->AddVariable(name, "Environment", TVariableType::btString, "", value, false, false, false, "", "");
  }
  Refill(FEnvironmentVariables, loaded->Variables());
}

void TGlobalVariablesNamespaceManager::CreateSystemVariables()
{
  // With the master as its own target, it is rebuilt and then refilled with clones of its own
  // variables.
  ReloadEnvironmentVariables(FEnvironmentVariables);
  const IVariableNameSpacePtr& system = FSystemVariables;
  // SYSDIR is left out when the folder is missing or cannot be checked. It takes its System scope
  // from the namespace it is added to.
  if (std::error_code error; std::filesystem::is_directory(SystemDirectory, error))
    system->AddVariable("SYSDIR", "System", TVariableType::btVariant, "", std::string(SystemDirectory), false, false,
                        false, "", "The Windows System Directory, eg. \"" + std::string(SystemDirectory) + "\"");
  const std::string programs(ProgramsDirectory);
  const char* const runBy = "Boolean - True if the build is being run ";
  // Each row holds name, value and comment. The size must match the number of rows: too many do
  // not compile, while too few leave empty rows that the loop below would add as nameless
  // variables.
  const std::array<std::array<std::string, 3>, 28> variables{{
    {"DOSCMD", std::string(CommandShell),
     "The full path to the Windows Command Shell (DOS command interpreter). This is used internally by Quenvale"},
    {"IS64BITOS", Platform::BoolToStr(Is64BitSystem(), true), "Boolean - True if Quenvale is running on a 64bit OS"},
    {"PROGRAMFILESX64", programs,
     "String - the value of the 64bit Program files on 64bit OS, same as PROGRAMFILESX86 on 32bit OS"},
    {"PROGRAMFILESX86", programs,
     "String - the value of the 32bit Program files on 64bit OS, same as PROGRAMFILESX64 on 32bit OS"},
    {"ISINCLUDEDPROJECT", "False",
     "Boolean - True if the current project is being run as a child project via the \"Include Quenvale "
     "Project\" action"},
    {"QVCALLINGPROJECT", "",
     "String - The name of the project which called this one. Blank if this is not an included project."},
    {"QVCALLINGTARGETID", "", "String - The id of the calling target. Blank if this is not an included project."},
    {"ISAUTORUN", "False",
     std::string(runBy) +
       "automatically from the /r IDE command line parameter, or if the project is being run under QVCMD.EXE"},
    {"ISCONSOLE", "False", std::string(runBy) + "from the console under QVCMD.EXE"},
    {"ISINTERACTIVE", "True", std::string(runBy) + "under the Quenvale IDE"},
    {"RUNTYPE", "0",
     "When running in the IDE, specifies the type of run. Possible values are script constants btFull [full "
     "run], btFromCurrent [run from current action], btSelected [only selected actions] or "
     "btSelectedAndChilren [selected actions and child actions]"},
    {"QUENVALEDIR", ProgramDirectory(), "The directory in which Quenvale is installed"},
    {"PROJECTDIR", "", "The directory where the currently running Quenvale project is located"},
    {"PROJECTEXT", "", "The extension of the currently running Quenvale project."},
    {"QVPROJECT", "", "The full path to the currently running Quenvale project file"},
    {"IGNOREDERRORS", "0",
     "Integer - The number of ignored actions in error for projects that share variable namespaces"},
    {"ERRORCOUNT", "0", "Integer - The number of actions in error for projects that share variable namespaces"},
    {"QVIGNOREDRUNERRORS", "0", "Integer - The number of ignored actions in error during the build"},
    {"QVRUNERRORS", "0", "Integer - The number of actions in error during the build"},
    {"PROJECTFILE", "", "The file name, without extension, of the currently running Quenvale project file"},
    {"PROJECTFILENAME", "", "The full file name of the currently running Quenvale project file"},
    {"QVISELEVATED", Platform::BoolToStr(TWindowsUtils::IsElevated()), "Is Quenvale running elevated."},
    {"QVSTARTINGDIR", StartingDirectory(), "The current directory when Quenvale was launched."},
    {"QVPROJECTFILE", "", "The file name, without extension, of the currently running Quenvale project file"},
    {"QVPROJECTFILENAME", "", "The full file name of the currently running Quenvale project file"},
    {"QVPROJECTDIR", "", "The directory where the currently running Quenvale project is located"},
    {"QVPROJECTEXT", "", "The extension of the currently running Quenvale project."},
    {"QVVERSION", CoreVersionText(), "The version of Quenvale this project is running under"},
  }};
  for (const auto& [name, value, comment] : variables)
    system->AddSystemVariable(name, value, comment);
}

IGlobalVariableNameSpaceManagerPtr TCoreGlobalVariableNamespaceManager::Service()
{
  // No pointer is kept here; each call asks the container, and the singleton registration in
  // RegisterTypes makes it the same manager every time.
  return TCoreIoC::Resolve<IGlobalVariableNameSpaceManager>();
}

bool IsProtectedVariable(const std::string& name)
{
  // Whole names are compared: "projectdir" matches, "PROJECTDIR2" does not. The list is separate
  // from the table in CreateSystemVariables, so a name changed there has to be changed here as
  // well.
  static constexpr std::array<std::string_view, 11> protectedNames{
    "RUNTYPE",       "QUENVALEDIR", "PROJECTDIR", "QVPROJECT",   "PROJECTFILE",       "PROJECTFILENAME",
    "IGNOREDERRORS", "ERRORCOUNT",  "PROJECTEXT", "QVRUNERRORS", "QVIGNOREDRUNERRORS"};
  return std::ranges::any_of(protectedNames, [&](std::string_view entry) { return Platform::SameName(entry, name); });
}

bool IsReservedWord(const std::string& name)
{
  // The first two must stay equal to the names the constructor gives the master namespaces.
  static constexpr std::array<std::string_view, 4> namespaceNames{"Environment", "Application", "Project", "Local"};
  return std::ranges::any_of(namespaceNames, [&](std::string_view entry) { return Platform::SameName(entry, name); });
}

} // namespace Kavlo
