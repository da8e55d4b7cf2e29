/*
 * Holds the logging settings as one object that callers reach through an abstract interface and
 * that keeps its values in plain fields. The host registers the class first, after which
 * LogOptions hands out the shared object; LoadOptions fills the fields from a reader and
 * SaveOptions writes them out. In between, getters return the fields and the ordinary setters go
 * through Change, which is how an edit becomes a modification. The style-sheet parameter list and
 * the live-logging value for the current run have paths of their own. Nothing here locks, so
 * loading, saving and changing must not overlap.
 */
#pragma once

#include "Core/Kavlo.Core.Types.h"
#include "Core/Options/Kavlo.Core.Options.Def.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kavlo {

// A forward declaration is enough, since ClassMeta only returns a reference; code that uses the
// result needs the full type.
class TClassMeta;

// The template of the flat HTML style, the default of the export template.
inline constexpr const char* cFlatHTMLStyleSheet = "ConvertLogToHTML.xsl";
// The template of the tree HTML style.
inline constexpr const char* cTreeHTMLStyleSheet = "ConvertLogToHTMLTree.xsl";

// The user's choices for logs: how many builds a log keeps, the
// confirmations the designer asks for, what an export contains and how it
// looks, and how the designer's log views behave.
class KAVLO_API IZBLogOptions : public virtual IInterface
{
public:
  // The GUID identifies the interface, while compiled callers reach its methods by their position
  // in the virtual table. Inserting, removing or reordering a method shifts the ones after it, so
  // implementers and callers then have to be rebuilt together.
  static constexpr TGUID IID = TGUID::FromLiteral("{5EE85E71-653D-4AF0-A6E1-A919EC3E4ABF}");

  // Plain settings; a setter marks the object modified when the value
  // changes. None raises.
  virtual void SetLogHistoryCount(std::int32_t value) = 0;
  // The getters are not const, so even code that only reads needs non-const access to the options.
  virtual std::int32_t GetLogHistoryCount() = 0;
  virtual void SetConfirmDeleteRunLog(bool value) = 0;
  virtual bool GetConfirmDeleteRunLog() = 0;
  virtual void SetConfirmClearLogFile(bool value) = 0;
  virtual bool GetConfirmClearLogFile() = 0;
  virtual void SetIncludeActionOutput(bool value) = 0;
  virtual bool GetIncludeActionOutput() = 0;
  virtual void SetOnlyIncludeErrorAction(bool value) = 0;
  virtual bool GetOnlyIncludeErrorAction() = 0;
  virtual TExportFormat GetDefExportFormat() = 0;
  virtual void SetDefExportFormat(TExportFormat value) = 0;
  virtual TLogExportHtmlTheme GetDefLogExportHtmlTheme() = 0;
  virtual void SetDefLogExportHtmlTheme(TLogExportHtmlTheme value) = 0;
  virtual TLogExportHTMLStyle GetDefLogExportHtmlStyle() = 0;
  virtual void SetDefLogExportHtmlStyle(TLogExportHTMLStyle value) = 0;
  virtual bool GetIncludeActionEndTime() = 0;
  virtual bool GetIncludeActionRunTime() = 0;
  virtual bool GetIncludeActionStartTime() = 0;
  virtual bool GetIncludeActionType() = 0;
  virtual bool GetIncludeHeading() = 0;
  virtual bool GetIncludeSummary() = 0;
  // The object's own list of further name=value style-sheet parameters.
  virtual Platform::TStringList& GetOtherXMLOptions() = 0;
  virtual bool GetIncludeLineNumbers() = 0;
  virtual bool GetIncludeSearch() = 0;
  virtual void SetIncludeActionEndTime(bool value) = 0;
  virtual void SetIncludeActionRunTime(bool value) = 0;
  virtual void SetIncludeActionStartTime(bool value) = 0;
  virtual void SetIncludeActionType(bool value) = 0;
  virtual void SetIncludeHeading(bool value) = 0;
  virtual void SetIncludeSummary(bool value) = 0;
  virtual void SetIncludeLineNumbers(bool value) = 0;
  virtual void SetIncludeSearch(bool value) = 0;
  // Copies the list's items in when they differ.
  virtual void SetOtherXMLOptions(const Platform::TStringList& value) = 0;
  virtual std::string GetDefaultHTMLExportTemplate() = 0;
  virtual void SetDefaultHTMLExportTemplate(const std::string& value) = 0;
  virtual void SetLiveLogging(bool value) = 0;
  virtual bool GetLiveLogging() = 0;
  virtual bool GetAutoCollapse() = 0;
  virtual void SetAutoCollapse(bool value) = 0;
  virtual bool GetShowMessagesError() = 0;
  virtual bool GetShowMessagesInfo() = 0;
  virtual bool GetShowMessagesSuccess() = 0;
  virtual bool GetShowMessagesWarning() = 0;
  virtual void SetShowMessagesError(bool value) = 0;
  virtual void SetShowMessagesInfo(bool value) = 0;
  virtual void SetShowMessagesSuccess(bool value) = 0;
  virtual void SetShowMessagesWarning(bool value) = 0;
  virtual void SetShowHiddenActions(bool value) = 0;
  virtual void SetShowMessageHierarchy(bool value) = 0;
  virtual bool GetShowHiddenActions() = 0;
  virtual bool GetShowMessageHierarchy() = 0;
  virtual bool GetSwitchToLiveLoggingTabIfEnabled() = 0;
  virtual void SetSwitchToLiveLoggingTabIfEnabled(bool value) = 0;
  // For this run only: the object does not count as modified.
  virtual void SetLiveLoggingForThisRun(bool value) = 0;
};

using IZBLogOptionsPtr = std::shared_ptr<IZBLogOptions>;

// The logging options object of the machine store, section
// "Quenvale\Logging". Scripts see its published properties and
// AssignOtherXMLOptions. Not thread-safe: the options service loads and
// saves it, the host changes it.
class KAVLO_API TZBLogOptions : public TZBOptionsObjectOf<TZBLogOptions>, public IZBLogOptions
{
public:
  // The class's script-visible description.
  static const TClassMeta& ClassMeta();

  // Static, as is the category, so both can be read before an object exists.
  static std::string GetName() { return "Logging"; }
  static std::string GetCategory() { return "Quenvale"; }
  // Equals category and name joined by one backslash; the doubled one is the C++ escape. The text
  // is spelled out rather than built from GetCategory and GetName, so a rename has to be made here
  // as well, and values stored under the old key are not found under a new one.
  std::string GetOptionKey() override { return "Quenvale\\Logging"; }

  // Reads every key with its default; the theme, when none is stored,
  // follows the designer's ("Theme" of the user store's "IDEDesignTime").
  void LoadOptions(const IZBOptionsReaderPtr& reader) override;
  // Writes every key; raises what the store raises.
  void SaveOptions(const IZBOptionsWriterPtr& writer) override;

  // Replaces the parameters by the lines of value when they differ.
  void AssignOtherXMLOptions(const std::string& value);

  // IZBLogOptions, documented there.
  void SetLogHistoryCount(std::int32_t value) override { Change(FLogHistoryCount, value); }
  // The setter has no range check of its own, so whoever uses the count has to cope with zero and
  // negative numbers. Starting from the initial 25, setting 25 again leaves the object unmodified,
  // while setting 30 marks it.
  std::int32_t GetLogHistoryCount() override { return FLogHistoryCount; }
  void SetConfirmDeleteRunLog(bool value) override { Change(FConfirmDeleteRunLog, value); }
  bool GetConfirmDeleteRunLog() override { return FConfirmDeleteRunLog; }
  void SetConfirmClearLogFile(bool value) override { Change(FConfirmClearLogFile, value); }
  bool GetConfirmClearLogFile() override { return FConfirmClearLogFile; }
  void SetIncludeActionOutput(bool value) override { Change(FIncludeActionOutput, value); }
  bool GetIncludeActionOutput() override { return FIncludeActionOutput; }
  void SetOnlyIncludeErrorAction(bool value) override { Change(FOnlyIncludeErrorAction, value); }
  // The include flags do not affect one another here: this one can be true while
  // FIncludeActionOutput is false, and the getters report both just as they were set. Combining
  // them is left to the code that reads them.
  bool GetOnlyIncludeErrorAction() override { return FOnlyIncludeErrorAction; }
  TExportFormat GetDefExportFormat() override { return FDefExportFormat; }
  void SetDefExportFormat(TExportFormat value) override { Change(FDefExportFormat, value); }
  TLogExportHtmlTheme GetDefLogExportHtmlTheme() override { return FDefExportHtmlTheme; }
  // Once a theme set here has been saved, the next LoadOptions finds a stored value, so the
  // designer's theme no longer decides.
  void SetDefLogExportHtmlTheme(TLogExportHtmlTheme value) override { Change(FDefExportHtmlTheme, value); }
  TLogExportHTMLStyle GetDefLogExportHtmlStyle() override { return FDefExportHtmlStyle; }
  // Style and template are separate settings: choosing a style leaves FDefaultHTMLExportTemplate
  // alone, so a caller that wants the two to match has to set both.
  void SetDefLogExportHtmlStyle(TLogExportHTMLStyle value) override { Change(FDefExportHtmlStyle, value); }
  bool GetIncludeActionEndTime() override { return FIncludeActionEndTime; }
  bool GetIncludeActionRunTime() override { return FIncludeActionRunTime; }
  bool GetIncludeActionStartTime() override { return FIncludeActionStartTime; }
  bool GetIncludeActionType() override { return FIncludeActionType; }
  bool GetIncludeHeading() override { return FIncludeHeading; }
  bool GetIncludeSummary() override { return FIncludeSummary; }
  // Hands out the member itself, not a copy. Edits made through the reference take effect at once
  // but do not pass through this class's setters; SetOtherXMLOptions and AssignOtherXMLOptions are
  // the paths that compare the old and new content first.
  Platform::TStringList& GetOtherXMLOptions() override { return FOtherXMLOptions; }
  bool GetIncludeLineNumbers() override { return FIncludeLineNumbers; }
  bool GetIncludeSearch() override { return FIncludeSearch; }
  void SetIncludeActionEndTime(bool value) override { Change(FIncludeActionEndTime, value); }
  void SetIncludeActionRunTime(bool value) override { Change(FIncludeActionRunTime, value); }
  void SetIncludeActionStartTime(bool value) override { Change(FIncludeActionStartTime, value); }
  void SetIncludeActionType(bool value) override { Change(FIncludeActionType, value); }
  void SetIncludeHeading(bool value) override { Change(FIncludeHeading, value); }
  void SetIncludeSummary(bool value) override { Change(FIncludeSummary, value); }
  void SetIncludeLineNumbers(bool value) override { Change(FIncludeLineNumbers, value); }
  void SetIncludeSearch(bool value) override { Change(FIncludeSearch, value); }
  void SetOtherXMLOptions(const Platform::TStringList& value) override;
  // Returned by value, so a caller's copy keeps the old name when the setting changes later.
  std::string GetDefaultHTMLExportTemplate() override { return FDefaultHTMLExportTemplate; }
  void SetDefaultHTMLExportTemplate(const std::string& value) override { Change(FDefaultHTMLExportTemplate, value); }
  void SetLiveLogging(bool value) override { Change(FLiveLogging, value); }
  bool GetLiveLogging() override { return FLiveLogging; }
  bool GetAutoCollapse() override { return FAutoCollapse; }
  void SetAutoCollapse(bool value) override { Change(FAutoCollapse, value); }
  // The four message kinds are independent flags rather than a severity threshold: turning errors
  // on does not turn warnings on.
  bool GetShowMessagesError() override { return FShowMessagesError; }
  bool GetShowMessagesInfo() override { return FShowMessagesInfo; }
  bool GetShowMessagesSuccess() override { return FShowMessagesSuccess; }
  bool GetShowMessagesWarning() override { return FShowMessagesWarning; }
  void SetShowMessagesError(bool value) override { Change(FShowMessagesError, value); }
  void SetShowMessagesInfo(bool value) override { Change(FShowMessagesInfo, value); }
  void SetShowMessagesSuccess(bool value) override { Change(FShowMessagesSuccess, value); }
  void SetShowMessagesWarning(bool value) override { Change(FShowMessagesWarning, value); }
  void SetShowHiddenActions(bool value) override { Change(FShowHiddenActions, value); }
  void SetShowMessageHierarchy(bool value) override { Change(FShowMessageHierarchy, value); }
  bool GetShowHiddenActions() override { return FShowHiddenActions; }
  bool GetShowMessageHierarchy() override { return FShowMessageHierarchy; }
  bool GetSwitchToLiveLoggingTabIfEnabled() override { return FSwitchToLiveLoggingTabIfEnabled; }
  void SetSwitchToLiveLoggingTabIfEnabled(bool value) override { Change(FSwitchToLiveLoggingTabIfEnabled, value); }
  // Assigns the field directly instead of through Change. GetLiveLogging returns the new value at
  // once, yet no modification is recorded; routing this through Change would turn a choice for one
  // run into a lasting edit.
  void SetLiveLoggingForThisRun(bool value) override { FLiveLogging = value; }

private:
  // The initializers below are what a new object reports until LoadOptions replaces them. A new
  // setting needs a field here, its getter and setter in both classes, and its key in LoadOptions
  // and SaveOptions, or its value does not survive a restart.
  bool FConfirmClearLogFile = true;
  bool FConfirmDeleteRunLog = true;
  bool FIncludeActionOutput = true;
  bool FOnlyIncludeErrorAction = false;
  bool FIncludeActionRunTime = true;
  bool FIncludeActionStartTime = false;
  bool FIncludeActionEndTime = false;
  bool FIncludeActionType = false;
  bool FIncludeSummary = true;
  bool FIncludeHeading = true;
  bool FIncludeLineNumbers = true;
  bool FIncludeSearch = true;
  // Held by value, so a reference obtained from GetOtherXMLOptions is valid only as long as this
  // object lives.
  Platform::TStringList FOtherXMLOptions;
  std::int32_t FLogHistoryCount = 25;
  // Has two writers, SetLiveLogging and SetLiveLoggingForThisRun; the field does not show which of
  // them set it last.
  bool FLiveLogging = false;
  bool FAutoCollapse = true;
  bool FShowMessagesError = false;
  bool FShowMessagesInfo = false;
  bool FShowMessagesSuccess = false;
  bool FShowMessagesWarning = false;
  bool FShowMessageHierarchy = false;
  bool FShowHiddenActions = false;
  // Kept apart from FLiveLogging: it starts true although live logging starts false, and switching
  // live logging on or off leaves it unchanged.
  bool FSwitchToLiveLoggingTabIfEnabled = true;
  TExportFormat FDefExportFormat = TExportFormat::efHTML;
  // Applies only before loading, because LoadOptions takes the stored theme or else the
  // designer's.
  TLogExportHtmlTheme FDefExportHtmlTheme = TLogExportHtmlTheme::Dark;
  // Names the flat template to agree with the Flat style below; change the two initial values
  // together.
  std::string FDefaultHTMLExportTemplate = cFlatHTMLStyleSheet;
  TLogExportHTMLStyle FDefExportHtmlStyle = TLogExportHTMLStyle::Flat;
};

// Registers TZBLogOptions with the options service; the host calls it.
KAVLO_API void RegisterLogOptions();
// The registered logging options; nullptr when none are registered.
KAVLO_API IZBLogOptionsPtr LogOptions();

} // namespace Kavlo
