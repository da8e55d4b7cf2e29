#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Classes/Kavlo.Core.Classes.HostHook.h"
#include "Core/Kavlo.Core.Types.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Kavlo {

// What an Export Log action writes: the whole log, an action list's or an action's.
enum class TExportFragment : std::uint8_t { expFull, expActionList, expAction };

template <>
const TEnumMeta& EnumMetaOf<TExportFragment>();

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

// Exports the run's log, or a part of it, to a file while the run goes on,
// once the log receiver has written everything before it.
class TExportLogAction : public TZBAction
{
public:
  // Takes the user's export settings.
  TExportLogAction();
  static const TClassMeta& ClassMeta();
  // Registers the class and the output file's property editor.
  static void RegisterAction();

  bool Execute() override;
  void Loaded() override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  std::string GetActionName() override;
  std::string GetActionKeywords() override;
  int GetHelpTopicID() override;
  std::string GetQuickHelpFilename() override;
  std::string GetFormattedDescription() override;
  void GetHiddenProperties(Platform::TStringList& props) override;
  void GetPropertyAlias(Platform::TStringList& alias) override;
  void GetPropertyHelp(Platform::TStringList& desc) override;

  TZBLogExportOptions GetExportOptions() const;
  const std::string& GetOutputFile() const { return OutputFile; }
  void SetOutputFile(const std::string& value) { OutputFile = value; }
  TExportFormat GetExportFormat() const { return ExportFormat; }
  void SetExportFormat(TExportFormat value) { ExportFormat = value; }
  Platform::TStringList& GetOtherParameters() { return OtherParameters; }
  // Second name of FragmentActionID.
  const std::string& GetActionID() const { return FragmentActionID; }
  void SetActionID(const std::string& value) { FragmentActionID = value; }

  std::string OutputFile;
  TExportFormat ExportFormat;
  bool IncludeOutput;
  bool ErrorActionsOnly;
  bool IncludeActionType;
  bool IncludeActionStartTime;
  bool IncludeActionEndTime;
  bool IncludeActionRunTime;
  bool IncludeHiddenActions = false;
  bool IncludeSummary;
  bool IncludeHeading;
  bool IncludeLineNumbers;
  bool IncludeSearch;
  Platform::TStringList OtherParameters;
  std::string TemplateFile;
  TExportFragment ExportFragment = TExportFragment::expFull;
  // Target ID of the list to export.
  std::string ActionListID;
  std::string FragmentActionID;
  bool RecursiveActions = true;
  bool NoHeaderForFragment = false;
  bool ExportFromRoot = false;
  bool ExportFromParentTarget = false;
  TLogExportHTMLStyle HTMLStyle;
  TLogExportHtmlTheme HTMLTheme;

private:
  // The object ID of the list a full export of an included project writes.
  std::string IncludedProjectTargetID(const IZBApplicationInstancePtr& instance, const IZBProjectPtr& project);
  bool Export(const IZBApplicationInstancePtr& instance, const std::string& outputFile,
              const std::string& templateFile);
};

} // namespace Kavlo
