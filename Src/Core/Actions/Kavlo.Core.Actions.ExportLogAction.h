#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Core/Kavlo.Core.LogExport.h"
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
