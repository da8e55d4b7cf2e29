#pragma once

#include "Core/Classes/Kavlo.Core.Classes.HostHook.h"
#include "Core/Kavlo.Core.Types.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <functional>
#include <memory>
#include <string>

namespace Kavlo::Platform {
class TStringList;
}

// Exports of the run's log that an action asks for while the run goes on:
// the request, the export the host installs and the user's settings a new
// export starts with.
namespace Kavlo {

class IStringExpand;
class IZBApplicationInstance;
using IZBApplicationInstancePtr = std::shared_ptr<IZBApplicationInstance>;

// A file problem of a log export: the action reports it and fails without raising.
class ExportIOException : public Exception
{
public:
  using Exception::Exception;
};

// Which of the application instance's exports a request asks for.
enum class TLogExportScope { lsCurrentLog, lsTargetLog, lsActionLog };

// One export of the run's log, as the application instance takes it.
struct TLogExportRequest
{
  TLogExportScope Scope = TLogExportScope::lsCurrentLog;
  IStringExpand* Expander = nullptr;
  // The object ID of the action list (lsTargetLog) or the action (lsActionLog).
  std::string ID;
  bool Recursive = false;
  std::string FileName;
  TExportFormat Format = TExportFormat::efHTML;
  TLogExportHTMLStyle HTMLStyle = TLogExportHTMLStyle::Flat;
  TLogExportHtmlTheme HTMLTheme = TLogExportHtmlTheme::Dark;
  TZBLogExportOptions Options;
  const Platform::TStringList* OtherParameters = nullptr;
  std::string TemplateFile;
  // The ID the log receiver's flush is awaited by.
  std::string SourceID;
  bool WaitForCompletion = false;
};

// Writes the export; true when the file was written. File problems raise
// ExportIOException.
using TExportLogMethod =
  std::function<bool(const IZBApplicationInstancePtr& instance, const TLogExportRequest& request)>;

// The log export the host installs; without one Export Log fails.
THostHook<TExportLogMethod>& ExportLogMethod();

// The user's export settings, which a new Export Log action starts with.
struct TLogExportDefaults
{
  TExportFormat ExportFormat = TExportFormat::efHTML;
  bool IncludeActionOutput = true;
  bool OnlyIncludeErrorAction = false;
  bool IncludeActionType = false;
  bool IncludeActionStartTime = false;
  bool IncludeActionEndTime = false;
  bool IncludeActionRunTime = true;
  bool IncludeSummary = true;
  bool IncludeHeading = true;
  bool IncludeLineNumbers = true;
  bool IncludeSearch = true;
  TLogExportHTMLStyle HtmlStyle = TLogExportHTMLStyle::Flat;
  TLogExportHtmlTheme HtmlTheme = TLogExportHtmlTheme::Dark;
};

using TLogExportDefaultsMethod = std::function<TLogExportDefaults()>;

// Where new actions read the settings (the logging options install it);
// unset, the values above.
THostHook<TLogExportDefaultsMethod>& LogExportDefaultsMethod();

} // namespace Kavlo
