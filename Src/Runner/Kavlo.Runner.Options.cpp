/*
 * Reads the arguments of one call into a run request and prints the usage text. Both entry points
 * build a TRegisteredOptions, whose constructor fills the process-wide option registry with
 * callbacks that write into the request or into its own lists, and whose destructor empties it.
 * ReadRunRequest parses while that object lives, then has it check the settings and exports and
 * add them to the request. As the registry is shared, two such objects must not live at once.
 */
#include "Runner/Kavlo.Runner.Options.h"

#include "CommandLine/Kavlo.CommandLine.Parser.h"
#include "CommandLine/Kavlo.CommandLine.Usage.h"
#include "Core/Variables/Kavlo.Core.Variables.GlobalNamespaces.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>

namespace Kavlo::Runner {

using namespace CommandLine;

namespace {

constexpr const char* ProjectFileParameter = "project file";
constexpr const char* VariableParameter = "NAME=VALUE";

// Raises EBadInput for a file without any write permission: the export
// would replace it, which the engine refuses only after the run.
void CheckNotReadOnly(const std::string& file)
{
  using std::filesystem::perms;
  std::error_code error;
  // The error code keeps a missing file from raising: its status is no regular file, so a new
  // export name passes. An existing file of mode 0444 is refused, one of 0644 passes.
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (std::filesystem::is_regular_file(status) &&
      (status.permissions() & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none)
    throw EBadInput("cannot export the log to '" + file + "': the file is read-only");
}

// The options of the process-wide registry, bound to one request while the
// object lives; the registry is emptied again at its end.
class TRegisteredOptions
{
public:
  // Declares one NAME=VALUE parameter per bare argument after the project
  // file: the library gives each positional parameter one argument.
  TRegisteredOptions(TRunRequest& request, std::size_t variableParameters)
  {
    // Options left from an earlier use are removed first. The callbacks below refer to request and
    // to this object, so both must stay in place while the registry is in use.
    TOptionsRegistry::Clear();
    TOptionsRegistry::SetNameValueSeparator(":");
    TOptionsRegistry::RegisterOption<std::string>(
      "list", "",
      "Run this action list with its dependencies (repeatable, in the order given); "
      "default: the project's start list",
      [&request](const std::string& name) { request.ActionLists.push_back(name); });
    TOptionsRegistry::RegisterOption<std::string>(
      "action", "", "Run only this action, with its children (repeatable; its ID as the project file holds it)",
      [&request](const std::string& id) { request.ActionIDs.push_back(id); });
    TOptionsRegistry::RegisterOption<bool>("noarchive", "", "Keep the run out of the project's log archive",
                                           request.NoArchive);
    TOptionsRegistry::RegisterOption<std::string>(
      "packages", "",
      "Load the action packages (.pkg, .pkgx) of this folder besides those of the package list "
      "(repeatable)",
      [&request](const std::string& folder) { request.PackageFolders.push_back(folder); });
    TOptionsRegistry::RegisterOption<std::string>(
      "context", "",
      "Read this build-server context file: scripts see it as Pontivar, its change sets as the "
      "trigger files",
      [&request](const std::string& file) { request.ContextFile = file; });
    TOptionsRegistry::RegisterOption<std::string>(
      "triggerfiles", "", "Read the trigger files (ZBTriggerFiles, the Trigger Files iterator) from this list",
      [&request](const std::string& file) { request.TriggerFilesFile = file; });
    TOptionsRegistry::RegisterOption<std::string>(
      "export", "", "After the run, export its log to this file: .xml, .txt, .html or .htm (repeatable)",
      [this](const std::string& file) { ExportFiles.push_back(file); });
    TOptionsRegistry::RegisterOption<bool>("quiet", "", "Print only errors and the result", request.Quiet);
    TOptionsRegistry::RegisterOption<bool>("nocolor", "", "Never colour the output", request.NoColour);
    TOptionsRegistry::RegisterOption<bool>("help", "h", "Print this text", request.ShowUsage);
    TOptionsRegistry::RegisterUnNamedOption<std::string>(
      ProjectFileParameter, "The project to run (.qvp5, .qvx5, .kvxml, .qvz5 or an older generation)",
      [&request](const std::string& file) { request.ProjectFile = file; });
    // At least one is declared, even when no setting was given. A project file and two settings
    // make three bare arguments, a count of 2 and so two parameters.
    for (std::size_t index = 0; index < std::max<std::size_t>(variableParameters, 1); ++index)
      TOptionsRegistry::RegisterUnNamedOption<std::string>(
        VariableParameter,
        "Give the variable NAME this value for the run (a name the project does not define "
        "becomes a run-time variable)",
        [this](const std::string& setting) { Settings.push_back(setting); })
        ->SetPlusMarked(true);
  }
  // Without this the callbacks would stay registered with references to objects that are gone.
  ~TRegisteredOptions() { TOptionsRegistry::Clear(); }
  TRegisteredOptions(const TRegisteredOptions&) = delete;
  TRegisteredOptions& operator=(const TRegisteredOptions&) = delete;

  // Checked once the parse is done, so that their errors read as the
  // runner's own.
  void MoveCheckedValuesTo(TRunRequest& request) const
  {
    // Needs the project file already parsed, since VariableOf looks at it for its hint. Settings
    // are checked before exports, so a bad setting is reported first.
    for (const std::string& setting : Settings)
      request.Variables.push_back(VariableOf(setting, request.ProjectFile));
    for (const std::string& file : ExportFiles) {
      request.Exports.push_back(ExportOf(file));
      CheckNotReadOnly(file);
    }
  }

private:
  // The project file is the first bare argument: a setting given before it
  // takes its place, and the file then reads as a setting.
  static TVariableSetting VariableOf(const std::string& setting, const std::string& projectFile)
  {
    const std::size_t separator = setting.find('=');
    // With X=1 before my.qvp5, X=1 is taken as the project file and my.qvp5 arrives here without a
    // '='; the '=' in the project file's name then adds the hint on the order.
    if (separator == std::string::npos)
      throw EBadInput(
        "'" + setting + "' is no NAME=VALUE setting: it has no '='" +
        (projectFile.find('=') == std::string::npos ? "" : "; the project file comes before the NAME=VALUE settings"));
    if (separator == 0)
      throw EBadInput("'" + setting + "' is no NAME=VALUE setting: it has no name");
    // Splits at the first '=': A=b=c gives A the value b=c, and A= gives it an empty value.
    const std::string name = setting.substr(0, separator);
    if (IsProtectedVariable(name))
      throw EBadInput("cannot set the variable " + name + ": it is a system variable that the engine sets");
    return {name, setting.substr(separator + 1)};
  }

  static TLogExportRequest ExportOf(const std::string& file)
  {
    // Only the last extension counts and its case does not: run.log.HTML is exported as HTML,
    // while a name without an extension reaches the throw.
    const std::string extension = Platform::Utf8LowerCase(std::filesystem::path(file).extension().string());
    if (extension == ".xml")
      return {file, TExportFormat::efXML};
    if (extension == ".txt")
      return {file, TExportFormat::efText};
    if (extension == ".html" || extension == ".htm")
      return {file, TExportFormat::efHTML};
    throw EBadInput("cannot export the log to '" + file + "': the name must end in .xml, .txt, .html or .htm");
  }

  std::vector<std::string> Settings;
  std::vector<std::string> ExportFiles;
};

// The number of these decides how many positional parameters are declared, so the test has to
// agree with what the parser takes as one.
bool IsBare(const std::string& argument)
{
  return !argument.empty() && argument.front() != '-' && argument.front() != '@';
}

// The first line of the parser's error text.
std::string FirstLine(const std::string& text)
{
  return text.substr(0, text.find('\n'));
}

} // namespace

TRunRequest ReadRunRequest(const std::vector<std::string>& arguments)
{
  TRunRequest request;
  const auto bare = static_cast<std::size_t>(std::count_if(arguments.begin(), arguments.end(), IsBare));
  // Declared after request, so that it is destroyed first. The test for zero keeps bare - 1 from
  // wrapping round to a huge unsigned count.
  const TRegisteredOptions options(request, bare > 0 ? bare - 1 : 0);
  const auto result = TOptionsRegistry::Parse(arguments);
  // Comes before the error check, so -help wins even when the rest of the line is faulty.
  if (request.ShowUsage)
    return request;
  if (result->GetHasErrors())
    throw EBadInput(FirstLine(result->GetErrorText()));
  if (request.ProjectFile.empty())
    throw EBadInput("no project file given");
  if (!request.ActionLists.empty() && !request.ActionIDs.empty())
    throw EBadInput("-list and -action exclude each other");
  options.MoveCheckedValuesTo(request);
  return request;
}

void PrintUsage(const TPrintUsageProc& print)
{
  TRunRequest request;
  // The request only gives the callbacks something to write to, and one variable parameter is
  // enough to describe NAME=VALUE. The object is not used by name, but it has to live until
  // PrintAllUsage is done.
  const TRegisteredOptions options(request, 1);
  // The library's text opens with blank lines of its own: one is enough.
  bool blank = false;
  // Passes on the first blank line of a row and drops the rest: "", "", "x" comes out as "", "x".
  // The state carries over from the lines printed here to the library's.
  const TPrintUsageProc printOnce = [&print, &blank](const std::string& line) {
    if (!(blank && line.empty()))
      print(line);
    blank = line.empty();
  };
  printOnce("Usage: kavlo-run [options] <project file> [NAME=VALUE ...]");
  printOnce("");
  printOnce("Runs a project (its start list, or the lists or actions named) and prints its messages as they arrive.");
  printOnce("Exit code: 0 the run succeeded, 1 it failed, 2 bad input, 128 + the signal (130 Ctrl-C, 143 SIGTERM,");
  printOnce("129 SIGHUP) a stop signal came.");
  PrintAllUsage(printOnce, false);
}

} // namespace Kavlo::Runner
