/*
 * Loads and saves the settings for run logs and their export, publishes them by name, and makes
 * them the starting values of Export Log actions. RegisterLogOptions sets this up: it builds the
 * class description, registers the class with the options service and installs a callback that
 * copies the live settings each time it is called. The object itself is made and loaded by the
 * service, so RegisterOptionsService must have run first. Setters and list assignments change only
 * memory until SaveOptions hands the values to a writer.
 */
#include "Core/Options/Kavlo.Core.Options.Logging.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Kavlo.Core.LogExport.h"
#include "Platform/Kavlo.Platform.NameCompare.h"

namespace Kavlo {

namespace {

// The parameter list is one value: its items joined by tabs.
constexpr char cListDelimiter = '\t';

// The designer's theme: "Theme" of the user store's "IDEDesignTime", 1 for
// light; light when that cannot be read.
TLogExportHtmlTheme DesignerTheme()
{
  // Loading the log options should not fail over the theme alone, so a standard exception from the
  // user store ends in Light.
  try {
    // A reader of its own leaves the caller's reader in the section it has selected.
    const IZBOptionsReaderPtr user = NewOptionsReader(TZBOptionType::ktUser);
    if (!user->HasKey("IDEDesignTime"))
      return TLogExportHtmlTheme::Light;
    // Reads raise until a section is selected; false keeps the section's values.
    user->SetKey("IDEDesignTime", false);
    // A missing value counts as 1 and gives Light; any other number, such as 0 or 2, gives Dark.
    return user->ReadInteger("Theme", 1) == 1 ? TLogExportHtmlTheme::Light : TLogExportHtmlTheme::Dark;
  } catch (const std::exception&) {
    return TLogExportHtmlTheme::Light;
  }
}

// An ordinal read from the store as enumeration E; a value outside E's
// range gives fallback.
template <class E>
E ReadEnum(const IZBOptionsReaderPtr& reader, const std::string& name, E fallback)
{
  // The fallback's ordinal is the default, so a missing name ends in fallback too.
  const std::int32_t value = reader->ReadInteger(name, static_cast<std::int32_t>(fallback));
  const auto count = static_cast<std::int32_t>(EnumMetaOf<E>().ValueNames.size());
  // Relies on one name per enumerator, counted from 0: with three names, 0 to 2 are accepted,
  // while 3 or -1 gives fallback instead of a cast to a value that E does not have.
  return value >= 0 && value < count ? static_cast<E>(value) : fallback;
}

} // namespace

// Lists the members reachable by name; the static runs the builder chain once, on the first call.
// Several published names differ from the stored ones: DefaultExportFormat here is DefExportFormat
// in the option file, so the two must not be mixed up. OtherXMLOptions is given only a getter, and
// AssignOtherXMLOptions replaces its content.
const TClassMeta& TZBLogOptions::ClassMeta()
{
  using T = TZBLogOptions;
  static const TClassMeta& meta =
    TClassBuilder<T>("TZBLogOptions", nullptr)
      .ExposeMethods(TExposeRule{true, false, true, ""})
      .Property("LogHistoryCount", &T::GetLogHistoryCount, &T::SetLogHistoryCount)
      .Property("DefaultExportFormat", &T::GetDefExportFormat, &T::SetDefExportFormat)
      .Property("IncludeActionOutput", &T::GetIncludeActionOutput, &T::SetIncludeActionOutput)
      .Property("OnlyIncludeErrorAction", &T::GetOnlyIncludeErrorAction, &T::SetOnlyIncludeErrorAction)
      .Property("ConfirmDeleteRunLog", &T::GetConfirmDeleteRunLog, &T::SetConfirmDeleteRunLog)
      .Property("ConfirmClearLogFile", &T::GetConfirmClearLogFile, &T::SetConfirmClearLogFile)
      .Property("IncludeActionType", &T::GetIncludeActionType, &T::SetIncludeActionType)
      .Property("IncludeActionStartTime", &T::GetIncludeActionStartTime, &T::SetIncludeActionStartTime)
      .Property("IncludeActionEndTime", &T::GetIncludeActionEndTime, &T::SetIncludeActionEndTime)
      .Property("IncludeActionRunTime", &T::GetIncludeActionRunTime, &T::SetIncludeActionRunTime)
      .Property("IncludeSummary", &T::GetIncludeSummary, &T::SetIncludeSummary)
      .Property("IncludeHeading", &T::GetIncludeHeading, &T::SetIncludeHeading)
      .Property("IncludeLineNumbers", &T::GetIncludeLineNumbers, &T::SetIncludeLineNumbers)
      .Property("IncludeSearch", &T::GetIncludeSearch, &T::SetIncludeSearch)
      .StringList("OtherXMLOptions", &T::GetOtherXMLOptions)
      .Property("DefaultHTMLExportTemplate", &T::GetDefaultHTMLExportTemplate, &T::SetDefaultHTMLExportTemplate)
      .Property("DefaultHTMLExportHtmlStyle", &T::GetDefLogExportHtmlStyle, &T::SetDefLogExportHtmlStyle)
      .Property("DefaultLogExportHtmlTheme", &T::GetDefLogExportHtmlTheme, &T::SetDefLogExportHtmlTheme)
      .Property("LiveLogging", &T::GetLiveLogging, &T::SetLiveLogging)
      .Property("ShowMessagesSuccess", &T::GetShowMessagesSuccess, &T::SetShowMessagesSuccess)
      .Property("ShowMessagesError", &T::GetShowMessagesError, &T::SetShowMessagesError)
      .Property("ShowMessagesInfo", &T::GetShowMessagesInfo, &T::SetShowMessagesInfo)
      .Property("ShowMessagesWarning", &T::GetShowMessagesWarning, &T::SetShowMessagesWarning)
      .Property("ShowMessageHierarchy", &T::GetShowMessageHierarchy, &T::SetShowMessageHierarchy)
      .Property("ShowHiddenActions", &T::GetShowHiddenActions, &T::SetShowHiddenActions)
      .Property("SwitchToLiveLoggingTabIfEnabled", &T::GetSwitchToLiveLoggingTabIfEnabled,
                &T::SetSwitchToLiveLoggingTabIfEnabled)
      .Method("AssignOtherXMLOptions", &T::AssignOtherXMLOptions)
      .MethodVisibility(TMemberVisibility::mvPublished)
      .Register();
  return meta;
}

// Most values stand alone, but the last ones depend on order: the template must be read before the
// style, whose default follows from it, and the theme is completed at the end. Fields are set
// directly, so a load does not mark the object modified.
void TZBLogOptions::LoadOptions(const IZBOptionsReaderPtr& reader)
{
  TZBOptionsObject::LoadOptions(reader);
  FConfirmClearLogFile = reader->ReadBool("ConfirmClearLogFile", true);
  FConfirmDeleteRunLog = reader->ReadBool("ConfirmDeleteRunLog", true);
  FIncludeActionOutput = reader->ReadBool("IncludeActionOutput", true);
  FOnlyIncludeErrorAction = reader->ReadBool("OnlyIncludeErrorAction", false);
  FIncludeActionRunTime = reader->ReadBool("IncludeActionRunTime", true);
  FIncludeActionStartTime = reader->ReadBool("IncludeActionStartTime", true);
  FIncludeActionEndTime = reader->ReadBool("IncludeActionEndTime", true);
  FIncludeActionType = reader->ReadBool("IncludeActionType", true);
  FIncludeSummary = reader->ReadBool("IncludeSummary", true);
  FIncludeHeading = reader->ReadBool("IncludeHeading", true);
  FIncludeLineNumbers = reader->ReadBool("IncludeLineNumbers", true);
  FIncludeSearch = reader->ReadBool("IncludeSearch", true);
  // One stored value holds the whole list: "a", a tab and "b" come back as two items, and a
  // missing value is read as empty text.
  FOtherXMLOptions.SetDelimitedText(reader->ReadString("IncludeOtherXMLOptions", ""), cListDelimiter);
  FLogHistoryCount = reader->ReadInteger("LogHistoryCount", 25);
  FLiveLogging = reader->ReadBool("LiveLogging", false);
  FAutoCollapse = reader->ReadBool("AutoCollapse", true);
  FShowMessagesError = reader->ReadBool("ShowMessagesError", true);
  FShowMessagesInfo = reader->ReadBool("ShowMessagesInfo", true);
  FShowMessagesSuccess = reader->ReadBool("ShowMessagesSuccess", true);
  FShowMessagesWarning = reader->ReadBool("ShowMessagesWarning", true);
  FShowMessageHierarchy = reader->ReadBool("ShowMessageHierarchy", true);
  FShowHiddenActions = reader->ReadBool("ShowHiddenActions", false);
  FSwitchToLiveLoggingTabIfEnabled = reader->ReadBool("SwitchToLiveLoggingTabIfEnabled", true);
  FDefExportFormat = ReadEnum(reader, "DefExportFormat", TExportFormat::efHTML);
  FDefExportHtmlTheme = ReadEnum(reader, "DefExportHtmlTheme", TLogExportHtmlTheme::Unset);
  FDefaultHTMLExportTemplate = reader->ReadString("DefaultHTMLExportTemplate", cFlatHTMLStyleSheet);
  const bool flat =
    FDefaultHTMLExportTemplate.empty() || Platform::SameName(FDefaultHTMLExportTemplate, cFlatHTMLStyleSheet);
  // The template matters only when no valid style is stored: "my.css" then gives Custom, an empty
  // or missing template Flat. A valid stored style wins whatever the template is.
  FDefExportHtmlStyle =
    ReadEnum(reader, "DefExportHtmlStyle", flat ? TLogExportHTMLStyle::Flat : TLogExportHTMLStyle::Custom);
  // Unset is what the read above gives when no usable theme is stored. A save then writes the
  // theme found here, so later changes of the designer's theme no longer reach this setting.
  if (FDefExportHtmlTheme == TLogExportHtmlTheme::Unset)
    FDefExportHtmlTheme = DesignerTheme();
}

// The value names must match those in LoadOptions. Enumerations are written as ordinals, so
// reordering enumerators or inserting one in the middle would change what existing files mean.
void TZBLogOptions::SaveOptions(const IZBOptionsWriterPtr& writer)
{
  TZBOptionsObject::SaveOptions(writer);
  writer->WriteBool("ConfirmClearLogFile", FConfirmClearLogFile);
  writer->WriteBool("ConfirmDeleteRunLog", FConfirmDeleteRunLog);
  writer->WriteBool("IncludeActionOutput", FIncludeActionOutput);
  writer->WriteBool("OnlyIncludeErrorAction", FOnlyIncludeErrorAction);
  writer->WriteInteger("LogHistoryCount", FLogHistoryCount);
  writer->WriteInteger("DefExportFormat", static_cast<std::int32_t>(FDefExportFormat));
  writer->WriteInteger("DefExportHtmlTheme", static_cast<std::int32_t>(FDefExportHtmlTheme));
  writer->WriteInteger("DefExportHtmlStyle", static_cast<std::int32_t>(FDefExportHtmlStyle));
  writer->WriteString("DefaultHTMLExportTemplate", FDefaultHTMLExportTemplate);
  writer->WriteBool("IncludeActionRunTime", FIncludeActionRunTime);
  writer->WriteBool("IncludeActionStartTime", FIncludeActionStartTime);
  writer->WriteBool("IncludeActionEndTime", FIncludeActionEndTime);
  writer->WriteBool("IncludeActionType", FIncludeActionType);
  writer->WriteBool("IncludeSummary", FIncludeSummary);
  writer->WriteBool("IncludeHeading", FIncludeHeading);
  writer->WriteBool("IncludeLineNumbers", FIncludeLineNumbers);
  writer->WriteBool("IncludeSearch", FIncludeSearch);
  writer->WriteString("IncludeOtherXMLOptions", FOtherXMLOptions.DelimitedText(cListDelimiter));
  writer->WriteBool("AutoCollapse", FAutoCollapse);
  writer->WriteBool("LiveLogging", FLiveLogging);
  writer->WriteBool("ShowMessagesError", FShowMessagesError);
  writer->WriteBool("ShowMessagesInfo", FShowMessagesInfo);
  writer->WriteBool("ShowMessagesSuccess", FShowMessagesSuccess);
  writer->WriteBool("ShowMessagesWarning", FShowMessagesWarning);
  writer->WriteBool("ShowMessageHierarchy", FShowMessageHierarchy);
  writer->WriteBool("ShowHiddenActions", FShowHiddenActions);
  writer->WriteBool("SwitchToLiveLoggingTabIfEnabled", FSwitchToLiveLoggingTabIfEnabled);
}

// Does by hand what Change does for plain fields: equal text leaves the modified mark alone. The
// lists are compared as text, so the same items in another order count as a change.
void TZBLogOptions::SetOtherXMLOptions(const Platform::TStringList& value)
{
  if (value.Text() == FOtherXMLOptions.Text())
    return;
  FOtherXMLOptions.SetText(value.Text());
  SetModified(true);
}

void TZBLogOptions::AssignOtherXMLOptions(const std::string& value)
{
  // The value goes through a list first, so that both sides of the comparison are text the list
  // class produced; otherwise a difference in line endings alone could count as a change.
  Platform::TStringList lines;
  lines.SetText(value);
  if (lines.Text() == FOtherXMLOptions.Text())
    return;
  FOtherXMLOptions.SetText(value);
  SetModified(true);
}

void RegisterLogOptions()
{
  // Called for its side effect: the class description is registered before the service gets the
  // class.
  TZBLogOptions::ClassMeta();
  OptionsService()->RegisterOptionClass<TZBLogOptions>("LOGOPT");
  // New Export Log actions start with these settings.
  LogExportDefaultsMethod().Set([] {
    TLogExportDefaults defaults;
    // Looked up on each call rather than captured at registration, so a new action gets the
    // current settings, and an object dropped by ResetRegisteredOptionsList is not kept in use.
    const IZBLogOptionsPtr options = LogOptions();
    if (!options)
      return defaults;
    defaults.ExportFormat = options->GetDefExportFormat();
    defaults.IncludeActionOutput = options->GetIncludeActionOutput();
    defaults.OnlyIncludeErrorAction = options->GetOnlyIncludeErrorAction();
    defaults.IncludeActionType = options->GetIncludeActionType();
    defaults.IncludeActionStartTime = options->GetIncludeActionStartTime();
    defaults.IncludeActionEndTime = options->GetIncludeActionEndTime();
    defaults.IncludeActionRunTime = options->GetIncludeActionRunTime();
    defaults.IncludeSummary = options->GetIncludeSummary();
    defaults.IncludeHeading = options->GetIncludeHeading();
    defaults.IncludeLineNumbers = options->GetIncludeLineNumbers();
    defaults.IncludeSearch = options->GetIncludeSearch();
    defaults.HtmlStyle = options->GetDefLogExportHtmlStyle();
    defaults.HtmlTheme = options->GetDefLogExportHtmlTheme();
    return defaults;
  });
}

// Gives nullptr until RegisterLogOptions has run, and raises when OptionsService does. The look-up
// uses the category and name the class was registered with, and the first one may make and load
// the whole live list.
IZBLogOptionsPtr LogOptions()
{
  return Supports<IZBLogOptions>(OptionsService()->GetOptions(TZBLogOptions::GetCategory(), TZBLogOptions::GetName()));
}

} // namespace Kavlo
