#pragma once

#include "CommandLine/Kavlo.CommandLine.Options.h"
#include "Core/Kavlo.Core.Types.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <string>
#include <vector>

// The command line of kavlo-run read into a run request.
namespace Kavlo::Runner {

// The user asked for something the runner cannot do: a bad command line, a
// project that cannot be read or loaded, an unknown list or action. The
// message says what is wrong in one line.
class EBadInput : public Exception
{
public:
  using Exception::Exception;
};

// NAME=VALUE: a variable the run starts with.
struct TVariableSetting
{
  std::string Name;
  std::string Value;

  bool operator==(const TVariableSetting&) const = default;
};

// -export:FILE with the format its extension names.
struct TLogExportRequest
{
  std::string FileName;
  TExportFormat Format = TExportFormat::efXML;

  bool operator==(const TLogExportRequest&) const = default;
};

// What one call of kavlo-run asks for.
struct TRunRequest
{
  // -help: print the usage text and run nothing.
  bool ShowUsage = false;
  std::string ProjectFile;
  // Action lists by name, in the order given; none runs the whole project.
  std::vector<std::string> ActionLists;
  // Action IDs as the project file holds them; none runs the lists.
  std::vector<std::string> ActionIDs;
  std::vector<TVariableSetting> Variables;
  std::vector<TLogExportRequest> Exports;
  // Folders whose action packages the run may use, in the order given.
  std::vector<std::string> PackageFolders;
  // What a build server hands the run; "" for none.
  std::string ContextFile;
  std::string TriggerFilesFile;
  bool NoArchive = false;
  bool Quiet = false;
  bool NoColour = false;

  bool operator==(const TRunRequest&) const = default;
};

// The run request of the program's arguments (without its own path), read
// with the command-line library. Raises EBadInput naming the first fault;
// a request with ShowUsage set is not checked further.
TRunRequest ReadRunRequest(const std::vector<std::string>& arguments);

// The usage text, one line per call.
void PrintUsage(const CommandLine::TPrintUsageProc& print);

} // namespace Kavlo::Runner
