/*
 * Writes the log of a run to a file as XML, HTML or text through an export method that the host
 * installs. Execute expands the paths, Export fills a request with the format, the options and the
 * part of the log wanted, and the host's method does the writing. New actions take their starting
 * options from the host's defaults, and Loaded then reconciles the template name with the HTML
 * style. The remaining code describes the action to the designer and registers it with its file
 * editor.
 */
#include "Core/Actions/Kavlo.Core.Actions.ExportLogAction.h"

#include "Core/Actions/Kavlo.Core.Actions.Service.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/DesignSupport/Kavlo.Core.DesignSupport.PropertyEditors.h"
#include "Core/Project/Kavlo.Core.Project.Target.h"

namespace Kavlo {

namespace {

// The designer's editor of OutputFile: a save dialog for a log file.
class TZBLogFileEdit : public TSaveAsEdit
{
public:
  using TSaveAsEdit::TSaveAsEdit;

  // Matches the first entry of the filter below, so the extension and the file type first offered
  // agree.
  std::string GetDefaultExtension() override { return ".html"; }
  std::string GetFilter() override
  {
    return "HTMLFile (*.html;*.htm)|*.html;*.htm|XML Files (*.xml)|*.xml|Text Files(*.txt)|*.txt";
  }
  std::string GetTitle() override { return "Select Output File"; }
};

TLogExportDefaults ExportDefaults()
{
  // A host need not install a method; without one the values of a default-constructed
  // TLogExportDefaults apply.
  const TLogExportDefaultsMethod method = LogExportDefaultsMethod().Get();
  return method ? method() : TLogExportDefaults();
}

const char* FormatName(TExportFormat format)
{
  switch (format) {
  case TExportFormat::efXML:
    return "XML";
  case TExportFormat::efHTML:
    return "HTML";
  // Shares the return after the switch, so a value outside the enumeration is also described as
  // "Text" and the function has a result on each path.
  case TExportFormat::efText:
    break;
  }
  return "Text";
}

void AddLines(Platform::TStringList& list, std::initializer_list<const char*> lines)
{
  for (const char* line : lines)
    list.Add(line);
}

} // namespace

template <>
const TEnumMeta& EnumMetaOf<TExportFragment>()
{
  static const TEnumMeta meta{"TExportFragment", {"expFull", "expActionList", "expAction"}};
  return meta;
}

TExportLogAction::TExportLogAction()
{
  // Read anew for each action, so a change in the host's defaults affects actions created later
  // and not existing ones. Settings not assigned here, such as IncludeHiddenActions and the
  // fragment choices, keep the initial values of the class.
  const TLogExportDefaults defaults = ExportDefaults();
  ExportFormat = defaults.ExportFormat;
  IncludeOutput = defaults.IncludeActionOutput;
  ErrorActionsOnly = defaults.OnlyIncludeErrorAction;
  IncludeActionType = defaults.IncludeActionType;
  IncludeActionStartTime = defaults.IncludeActionStartTime;
  IncludeActionEndTime = defaults.IncludeActionEndTime;
  IncludeActionRunTime = defaults.IncludeActionRunTime;
  IncludeSummary = defaults.IncludeSummary;
  IncludeHeading = defaults.IncludeHeading;
  IncludeLineNumbers = defaults.IncludeLineNumbers;
  IncludeSearch = defaults.IncludeSearch;
  HTMLStyle = defaults.HtmlStyle;
  HTMLTheme = defaults.HtmlTheme;
}

bool TExportLogAction::Execute()
{
  std::string outputFile;
  // Both paths are expanded before they are resolved against the project, so a variable may supply
  // the whole path or a part of it. A failed expansion ends the action before anything is
  // exported.
  if (!TryExpandExpression("Output File", OutputFile, outputFile, true))
    return false;
  outputFile = ResolveProjectPath(outputFile);
  SendMessage("Exporting log to file: " + outputFile, TStatusTag::Information);
  std::string templateFile;
  if (!TryExpandExpression("Template File", TemplateFile, templateFile, false))
    return false;
  templateFile = ResolveProjectPath(templateFile);
  if (!templateFile.empty())
    SendMessage("Using alternative template file: " + templateFile, TStatusTag::Information);

  bool exported = false;
  // An ExportIOException ends in a plain false result, as an expected kind of failure. Other
  // standard exceptions are logged here and then passed on to the caller, so neither "Success" nor
  // "Failed" follows them.
  try {
    const IZBApplicationInstancePtr instance = GetActionContext()->GetApplicationInstance();
    if (!instance)
      throw Exception("Error: Call to GetApplicationInstance failed!");
    // Sent after the instance check and before the export begins; without an application instance
    // it is not sent at all.
    GetActionContext()->SendExportLogMessage();
    exported = Export(instance, outputFile, templateFile);
  } catch (const ExportIOException& e) {
    SendMessage("Error Exporting Log : " + e.Message(), TStatusTag::Error);
    return false;
  } catch (const std::exception& e) {
    SendMessage(std::string("Error Exporting Log : ") + e.what(), TStatusTag::Error);
    throw;
  }
  if (exported)
    SendMessage("Success", TStatusTag::Success);
  else
    SendMessage("Failed", TStatusTag::Error);
  return exported;
}

bool TExportLogAction::Export(const IZBApplicationInstancePtr& instance, const std::string& outputFile,
                              const std::string& templateFile)
{
  // The type of this exception matters: Execute catches ExportIOException and returns false, so a
  // host without log export fails the action without an exception leaving it.
  const TExportLogMethod exportLog = ExportLogMethod().Get();
  if (!exportLog)
    throw ExportIOException("No log export is installed in this host");

  const IZBProjectPtr project = GetProject();
  const TZBLogExportOptions options = GetExportOptions();
  // The two sets differ in the XML root option alone, which no setting of the action controls
  // directly. Keeping both lets the choice be made below without altering a stored setting.
  const TZBLogExportOptions fullOptions = options | TZBLogExportOptions{TZBLogExportOption::eoIncludeXMLRoot};
  TLogExportRequest request;
  // The request holds bare pointers to this action and to its OtherParameters list, so it must not
  // be used after the action is gone.
  request.Expander = this;
  request.FileName = outputFile;
  request.Format = ExportFormat;
  request.HTMLStyle = HTMLStyle;
  request.HTMLTheme = HTMLTheme;
  // Only an XML fragment can go without the root; the setting itself stays.
  request.Options = NoHeaderForFragment && ExportFormat == TExportFormat::efXML ? options : fullOptions;
  request.OtherParameters = &OtherParameters;
  request.TemplateFile = templateFile;
  request.SourceID = GetObjectID();

  // Each fragment kind sets the scope, and the identifier is read according to it: a target's for
  // lsTargetLog, an action's for lsActionLog. The scope lsCurrentLog is left without one.
  switch (ExportFragment) {
  case TExportFragment::expFull:
    // Undoes the choice made above: a full export keeps the XML root even with NoHeaderForFragment
    // set.
    request.Options = fullOptions;
    // A project running on its own, or one told to export from the root, exports the whole current
    // log. An included project would pull in the log of its parent that way, so it exports one
    // target's log instead.
    if (!project->GetIsIncluded() || ExportFromRoot) {
      request.Scope = TLogExportScope::lsCurrentLog;
      request.WaitForCompletion = true;
    } else {
      request.Scope = TLogExportScope::lsTargetLog;
      request.ID = IncludedProjectTargetID(instance, project);
    }
    break;
  case TExportFragment::expActionList: {
    request.Scope = TLogExportScope::lsTargetLog;
    const ITargetPtr list = project->GetActionLists()->GetListByTargetID(ActionListID);
    // An ActionListID that matches no list gives an empty identifier; the request is still handed
    // to the exporter.
    request.ID = list ? list->GetID() : std::string();
    break;
  }
  case TExportFragment::expAction: {
    request.Scope = TLogExportScope::lsActionLog;
    // FragmentActionID holds an original identifier, which may differ from the one the action has
    // in this run, so it is translated first. If nothing is found, the stored identifier is used
    // as it stands.
    const IZBActionPtr action = project->FindActionByOriginalID(FragmentActionID);
    request.ID = action ? action->GetObjectID() : FragmentActionID;
    request.Recursive = RecursiveActions;
    break;
  }
  }
  return exportLog(instance, request);
}

std::string TExportLogAction::IncludedProjectTargetID(const IZBApplicationInstancePtr& instance,
                                                      const IZBProjectPtr& project)
{
  // The calling target belongs to the parent's project, so the lookup goes through the parent
  // instance. If the parent, its project or the list is missing, the expanded identifier is
  // returned untranslated.
  if (ExportFromParentTarget) {
    const std::string callingID = ExpandExpression("%QVCALLINGTARGETID%", true);
    const IZBApplicationInstancePtr parent = instance->GetParent();
    const IZBProjectPtr parentProject = parent ? parent->GetProject() : nullptr;
    const ITargetPtr list = parentProject ? parentProject->GetActionLists()->GetListByTargetID(callingID) : nullptr;
    return list ? list->GetID() : callingID;
  }
  // A project without a "Default" list exports the list its runs start with.
  ITargetPtr list = project->GetActionLists()->GetListByName("Default");
  if (!list)
    list = project->GetActionLists()->GetStartActionList();
  // Empty when the project has neither a "Default" list nor a start list.
  return list ? list->GetID() : std::string();
}

void TExportLogAction::Loaded()
{
  // The base goes first, and the template name then overrides the stored HTML style.
  // "ConvertLogToHTML.xsl" turns into the Flat style with no template, while another name, say
  // "my.xsl", is kept and forces Custom. An empty name leaves the style alone. The comparison is
  // exact, including letter case.
  TZBAction::Loaded();
  if (TemplateFile.empty())
    return;
  if (TemplateFile == "ConvertLogToHTML.xsl") {
    HTMLStyle = TLogExportHTMLStyle::Flat;
    TemplateFile.clear();
  } else {
    HTMLStyle = TLogExportHTMLStyle::Custom;
  }
}

bool TExportLogAction::Validate(const IZBActionValidationErrorPtr& errors)
{
  // Tests the text as written, before expansion, so a variable that later expands to nothing
  // passes here. The error list may be null, in which case the caller learns just the result.
  if (!OutputFile.empty())
    return true;
  if (errors)
    errors->AddError("Output File", "An output file has not been specified");
  return false;
}

std::string TExportLogAction::GetActionName()
{
  return "Export Log to File";
}

std::string TExportLogAction::GetActionKeywords()
{
  return "Report";
}

int TExportLogAction::GetHelpTopicID()
{
  return 1340;
}

std::string TExportLogAction::GetQuickHelpFilename()
{
  return "ExportLog.html";
}

std::string TExportLogAction::GetFormattedDescription()
{
  // Shows OutputFile unexpanded, so the text can be built outside a run.
  return std::string("Export log as ") + FormatName(ExportFormat) + " to file: " + OutputFile;
}

void TExportLogAction::GetHiddenProperties(Platform::TStringList& props)
{
  TZBAction::GetHiddenProperties(props);
  AddLines(props, {"ActionListID", "ActionID"});
}

void TExportLogAction::GetPropertyAlias(Platform::TStringList& alias)
{
  TZBAction::GetPropertyAlias(alias);
  // The part before each "=" has to match a property name declared in ClassMeta, or the label
  // belongs to nothing.
  AddLines(alias,
           {"[Export Log]", "OutputFile=Output File", "ExportFormat=Export Format", "IncludeOutput=Include Output",
            "ErrorActionsOnly=Error Actions Only", "IncludeActionType=Include Action Name",
            "IncludeActionStartTime=Include Action Start Time", "IncludeActionEndTime=Include Action End Time",
            "IncludeActionRunTime=Include Action Run Time", "IncludeSummary=Include Summary",
            "IncludeHeading=Include Heading", "IncludeHiddenActions=Include Hidden Actions",
            "IncludeSearch=Include Search", "IncludeLineNumbers=Include Line Numbers",
            "OtherParameters=Other Parameters", "TemplateFile=Template File", "ExportFragment=Export Log Fragment",
            "RecursiveActions=Actions Recursive", "NoHeaderForFragment=No header for fragments"});
}

void TExportLogAction::GetPropertyHelp(Platform::TStringList& desc)
{
  TZBAction::GetPropertyHelp(desc);
  // Keyed by property name in the same way as the labels above, so renaming a property means
  // changing both lists and ClassMeta.
  AddLines(desc,
           {"OutputFile=The path/filename of the log file to create",
            "ExportFormat=Choose the export format (either XML, HTML or Text)",
            "IncludeOutput=Include action output messages in log",
            "ErrorActionsOnly=Only failed actions will be included in the log",
            "IncludeActionType=Include action name column in log (doesn't apply to XML format)",
            "IncludeActionStartTime=Include action start time column in log (doesn't apply to XML format)",
            "IncludeActionEndTime=Include action end time column in log (doesn't apply to XML format)",
            "IncludeActionRunTime=Include action run time column in log (doesn't apply to XML format)",
            "IncludeSummary=Include run summary information at top of log (doesn't apply to XML format)",
            "IncludeHeading=Include heading at top of log (doesn't apply to XML format)",
            "OtherParameters=XSL parameters to pass to custom XSLT stylesheet",
            "TemplateFile=Use a custom XSLT stylesheet",
            "ExportFragment=Export either the entire log, or a portion (either an ActionList or Action)",
            "RecursiveActions=Recursively export Actions if Export Fragment is set to export an Action",
            "NoHeaderForFragment=Don't output the top XML element for exported log fragments (other Output Options "
            "don't take effect)"});
}

TZBLogExportOptions TExportLogAction::GetExportOptions() const
{
  using O = TZBLogExportOption;
  TZBLogExportOptions options;
  // Pairs each setting with its option, so a new Boolean option needs one more row. The XML root
  // option is absent because Export adds it, and RecursiveActions travels in a field of the
  // request instead.
  const std::pair<bool, O> flags[] = {
    {ErrorActionsOnly, O::eoErrorActionsOnly},
    {IncludeHiddenActions, O::eoIncludeHiddedActions},
    {IncludeOutput, O::eoIncludeActionOutput},
    {IncludeActionType, O::eoIncludeActionType},
    {IncludeActionStartTime, O::eoIncludeActionStartTime},
    {IncludeActionEndTime, O::eoIncludeActionEndTime},
    {IncludeActionRunTime, O::eoIncludeActionRunTime},
    {IncludeSummary, O::eoIncludeSummary},
    {IncludeHeading, O::eoIncludeHeading},
    {IncludeLineNumbers, O::eoIncludeLineNumbers},
    {IncludeSearch, O::eoIncludeSearch},
    {ExportFromRoot, O::eoExportFromRoot},
    {ExportFromParentTarget, O::eoExportFromTarget},
  };
  for (const auto& [set, option] : flags)
    if (set)
      options.Include(option);
  return options;
}

const TClassMeta& TExportLogAction::ClassMeta()
{
  using A = TExportLogAction;
  // Settings that the constructor takes from the host, such as ExportFormat, declare no default
  // here because their starting value is not fixed. Where a default is given, it applies to the
  // field just before it. ActionID is marked as not stored; the identifier that Export uses is
  // FragmentActionID.
  static const TClassMeta& meta = TClassBuilder<A>("TExportLogAction", &TZBAction::ClassMeta())
                                    .SerializeAs("action.log.export")
                                    .Field("OutputFile", &A::OutputFile)
                                    .Field("ExportFormat", &A::ExportFormat)
                                    .Field("IncludeOutput", &A::IncludeOutput)
                                    .Field("ErrorActionsOnly", &A::ErrorActionsOnly)
                                    .Field("IncludeActionType", &A::IncludeActionType)
                                    .Field("IncludeActionStartTime", &A::IncludeActionStartTime)
                                    .Field("IncludeActionEndTime", &A::IncludeActionEndTime)
                                    .Field("IncludeActionRunTime", &A::IncludeActionRunTime)
                                    .Field("IncludeHiddenActions", &A::IncludeHiddenActions)
                                    .Default(false)
                                    .Field("IncludeSummary", &A::IncludeSummary)
                                    .Field("IncludeHeading", &A::IncludeHeading)
                                    .Field("IncludeLineNumbers", &A::IncludeLineNumbers)
                                    .Field("IncludeSearch", &A::IncludeSearch)
                                    .StringList("OtherParameters", &A::GetOtherParameters)
                                    .Field("TemplateFile", &A::TemplateFile)
                                    .Field("ExportFragment", &A::ExportFragment)
                                    .Default(TExportFragment::expFull)
                                    .Field("ActionListID", &A::ActionListID)
                                    .Property("ActionID", &A::GetActionID, &A::SetActionID)
                                    .NotStored()
                                    .Field("FragmentActionID", &A::FragmentActionID)
                                    .Field("RecursiveActions", &A::RecursiveActions)
                                    .Default(true)
                                    .Field("NoHeaderForFragment", &A::NoHeaderForFragment)
                                    .Default(false)
                                    .Field("ExportFromRoot", &A::ExportFromRoot)
                                    .Default(false)
                                    .Field("ExportFromParentTarget", &A::ExportFromParentTarget)
                                    .Default(false)
                                    .Field("HTMLStyle", &A::HTMLStyle)
                                    .Field("HTMLTheme", &A::HTMLTheme)
                                    .Register();
  return meta;
}

void TExportLogAction::RegisterAction()
{
  ActionService()->RegisterActionClass("Quenvale IDE", &ClassMeta(), "EXPORTLOG");
  // Ties the editor to the property by name alone. The last string here must equal the one under
  // which the editor class is registered on the next line, and "OutputFile" must equal the name in
  // ClassMeta.
  ActionService()->RegisterPropertyEditor("string", &ClassMeta(), "OutputFile", "TZBLogFileEdit");
  TPropertyEditorClasses::Register<TZBLogFileEdit>("TZBLogFileEdit");
}

} // namespace Kavlo
