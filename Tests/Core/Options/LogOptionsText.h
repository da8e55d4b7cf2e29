/*
 * Turns a log options object into one text, with a line for each value in a fixed order, so two
 * states can be compared with a single string comparison. Each value is fetched through its getter
 * and only appended, so the options are read and not changed.
 */
#pragma once

#include "Core/Options/Kavlo.Core.Options.Logging.h"

#include <string>

// Every value of the options as "Key=value" lines, in one text.
inline std::string LogOptionsText(Kavlo::IZBLogOptions& o)
{
  std::string text;
  // std::to_string promotes a bool to int, so true is written as 1 and false as 0.
  const auto add = [&](const char* name, auto value) {
    text += std::string(name) + "=" + std::to_string(value) + "\n";
  };
  add("ConfirmClearLogFile", o.GetConfirmClearLogFile());
  add("ConfirmDeleteRunLog", o.GetConfirmDeleteRunLog());
  add("IncludeActionOutput", o.GetIncludeActionOutput());
  add("OnlyIncludeErrorAction", o.GetOnlyIncludeErrorAction());
  add("IncludeActionRunTime", o.GetIncludeActionRunTime());
  add("IncludeActionStartTime", o.GetIncludeActionStartTime());
  add("IncludeActionEndTime", o.GetIncludeActionEndTime());
  add("IncludeActionType", o.GetIncludeActionType());
  add("IncludeSummary", o.GetIncludeSummary());
  add("IncludeHeading", o.GetIncludeHeading());
  add("IncludeLineNumbers", o.GetIncludeLineNumbers());
  add("IncludeSearch", o.GetIncludeSearch());
  add("LogHistoryCount", o.GetLogHistoryCount());
  add("LiveLogging", o.GetLiveLogging());
  add("AutoCollapse", o.GetAutoCollapse());
  add("ShowMessagesError", o.GetShowMessagesError());
  add("ShowMessagesInfo", o.GetShowMessagesInfo());
  add("ShowMessagesSuccess", o.GetShowMessagesSuccess());
  add("ShowMessagesWarning", o.GetShowMessagesWarning());
  add("ShowMessageHierarchy", o.GetShowMessageHierarchy());
  add("ShowHiddenActions", o.GetShowHiddenActions());
  add("SwitchToLiveLoggingTabIfEnabled", o.GetSwitchToLiveLoggingTabIfEnabled());
  // The casts are needed because std::to_string takes numbers only; the line then holds the
  // enumerator's number, not its name.
  add("DefExportFormat", static_cast<int>(o.GetDefExportFormat()));
  add("DefExportHtmlTheme", static_cast<int>(o.GetDefLogExportHtmlTheme()));
  add("DefExportHtmlStyle", static_cast<int>(o.GetDefLogExportHtmlStyle()));
  text += "DefaultHTMLExportTemplate=" + o.GetDefaultHTMLExportTemplate() + "\n";
  // The angle brackets make an empty string or outer blanks visible. An empty list adds no line.
  for (int i = 0; i < o.GetOtherXMLOptions().Count(); ++i)
    text += "Other[" + std::to_string(i) + "]=<" + o.GetOtherXMLOptions().Strings(i) + ">\n";
  return text;
}
