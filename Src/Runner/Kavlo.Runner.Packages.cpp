/*
 * Prepares the engine for a run: registers actions and options, loads action packages and reads
 * the build-server files. Packages beside the program load first, their errors shown as warnings;
 * those of the folders the user named load after them, file by file, and the first failure ends
 * the load. A folder, package or build-server file of the user's that cannot be read is raised as
 * EBadInput.
 */
#include "Runner/Kavlo.Runner.Packages.h"

#include "Core/Actions/FlowControl/Kavlo.Core.Actions.FlowControl.TriggerFilesIteratorAction.h"
#include "Core/Actions/Kavlo.Core.Actions.Metrics.Constants.h"
#include "Core/Actions/Kavlo.Core.Actions.SetMetricsAction.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.h"
#include "Core/BuildServer/Kavlo.Core.BuildServer.TriggerFiles.h"
#include "Core/CustomActions/Kavlo.Core.CustomActions.Services.h"
#include "Core/Options/Kavlo.Core.Options.Crypto.h"
#include "Core/Options/Kavlo.Core.Options.General.h"
#include "Core/Options/Kavlo.Core.Options.Logging.h"
#include "Platform/Kavlo.Platform.DateTime.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.Utf8.h"
#include "Runner/Kavlo.Runner.Console.h"
#include "Runner/Kavlo.Runner.Options.h"

#include <algorithm>
#include <filesystem>

namespace Kavlo::Runner {

namespace {

void PrintWarning(TConsole& console, const std::string& text)
{
  console.PrintLine({Platform::FormatDateTime("hh:nn:ss", Platform::Now()), TStatusTag::Warning, 0, text});
}

bool IsPackageFile(const std::filesystem::path& path)
{
  const std::string extension = Platform::Utf8LowerCase(path.extension().string());
  return extension == ".pkg" || extension == ".pkgx";
}

// Why an entry of a folder cannot be read: for a link, what it leads to.
std::string UnreadableReason(const std::filesystem::directory_entry& entry, const std::error_code& error)
{
  std::error_code ignored;
  // read_symlink reads the link's own text, so it can name a target that does not exist. The
  // separate error code leaves the reason held in error untouched.
  if (entry.is_symlink(ignored))
    return "it is a link to '" + std::filesystem::read_symlink(entry.path(), ignored).string() + "' (" +
      error.message() + ")";
  return error.message();
}

// The package files of the folder, in name order. Entries of other names
// are left alone whatever they are, and so are folders; an entry of a
// package's name that cannot be read (a link to nothing) is refused by name.
std::vector<std::string> PackageFilesOf(const std::string& folder)
{
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    throw EBadInput("the package folder '" + folder + "' does not exist");
  std::vector<std::string> files;
  std::filesystem::directory_iterator entries(folder, error);
  // A failed open or step sets error and ends the loop, and the test behind it then refuses the
  // folder instead of returning a partial list.
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::directory_entry& entry = *entries;
    if (!IsPackageFile(entry.path()))
      continue;
    const std::string file = std::filesystem::absolute(entry.path()).lexically_normal().string();
    std::error_code status;
    const bool regular = entry.is_regular_file(status);
    // A folder named x.pkg sets no error here: it is no regular file and is passed over.
    if (status)
      throw EBadInput("the package '" + file + "' cannot be read: " + UnreadableReason(entry, status));
    if (regular)
      files.push_back(file);
  }
  if (error)
    throw EBadInput("the package folder '" + folder + "' cannot be read: " + error.message());
  // A directory is read in no fixed order; sorting makes the load order depend on the names alone.
  std::sort(files.begin(), files.end());
  return files;
}

// "ActionDefs" beside the program: where packages installed with it lie.
std::string ProgramPackageFolder()
{
  std::error_code error;
  // On Linux this link leads to the running executable, so the current directory does not matter:
  // /opt/k/bin/kavlo-run gives /opt/k/bin/ActionDefs.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return (program.parent_path() / "ActionDefs").string();
}

// While it lives, the service's load errors go to the console or, with
// strict set, fail the load.
class TPackageErrors
{
public:
  explicit TPackageErrors(TConsole& console) : FServices(TCoreCustomActions::Services())
  {
    // The callback refers to this object and the console, so the destructor takes it back and
    // copying is ruled out. Strict is read at each error, so a change applies to the loads that
    // follow.
    FServices->SetPackageErrorCallback(
      [this, &console](TPackageErrorReason, const std::string& package, const std::string& message) {
        if (Strict)
          Failures.push_back(message);
        else
          PrintWarning(console, package.empty() ? message : package + ": " + message);
      });
  }
  ~TPackageErrors() { FServices->SetPackageErrorCallback(nullptr); }
  TPackageErrors(const TPackageErrors&) = delete;
  TPackageErrors& operator=(const TPackageErrors&) = delete;

  bool Strict = false;
  std::vector<std::string> Failures;

private:
  const IZBCustomActionServicesPtr FServices;
};

} // namespace

void RegisterHostActions()
{
  TZBSetMetricsAction::RegisterActions();
  RegisterMetrics();
  TTrigerFilesIteratorAction::RegisterAction();
  RegisterGeneralOptions();
  RegisterLogOptions();
  RegisterOptionsCrypto();
  SetPackageLoadingHint("kavlo-run loads the packages of a folder with -packages:FOLDER.");
}

void LoadActionPackages(const std::vector<std::string>& folders, TConsole& console)
{
  const IZBCustomActionServicesPtr services = TCoreCustomActions::Services();
  // Has to exist before the first load, or its callback would miss that load's errors.
  TPackageErrors errors(console);
  services->LoadPackages(ProgramPackageFolder(), false, false, "");
  errors.Strict = true;
  for (const std::string& folder : folders)
    for (const std::string& file : PackageFilesOf(folder)) {
      if (file.find(';') != std::string::npos)
        throw EBadInput("the package '" + file + "' cannot be loaded: its path holds a ';'");
      // One file per call, so that a failure can be tied to its file. Failures is empty before
      // each call, because the first entry in it leads to the throw below.
      services->LoadPackages(folder, false, false, file);
      if (!errors.Failures.empty())
        throw EBadInput("the package '" + file + "' does not load: " + errors.Failures.front());
    }
}

void LoadBuildServerFiles(const std::string& contextFile, const std::string& triggerFilesFile)
{
  if (!contextFile.empty()) {
    const IPontivarContextPtr context = PontivarContext();
    // The context has to load before the trigger files are taken from it. When it gives no reason,
    // the message ends without a colon.
    if (!context->LoadFromFile(contextFile)) {
      const std::string reason = context->GetErrors();
      throw EBadInput("the build-server context '" + contextFile + "' cannot be read" +
                      (reason.empty() ? "" : ": " + reason));
    }
    TriggerFiles()->LoadFromPontivarContext(context);
  }
  // An empty name skips the load; with both files given, the list is read after the context's
  // trigger files.
  if (!triggerFilesFile.empty() && !TriggerFiles()->LoadFromFile(triggerFilesFile))
    throw EBadInput("the trigger-file list '" + triggerFilesFile + "' cannot be read");
}

} // namespace Kavlo::Runner
