#pragma once

#include "Core/ActionInterfaces/Kavlo.Core.ActionInterfaces.Types.h"
#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <string>
#include <vector>

namespace Kavlo {

class TClassMeta;

// One log message as an OnStatusMessage script sees it: the script may
// change its text, lines, title and level before the message is logged.
// Made for one message and dropped after it.
class TActionStatusMessageScriptImpl : public TWeakReferencedObject
{
public:
  TActionStatusMessageScriptImpl(const std::string& text, TStatusTag tag);
  static const TClassMeta& ClassMeta();

  Platform::TStringList& GetLines() { return FLines; }
  // The lines joined by CR LF, without a trailing CR LF; setting replaces
  // every line. While the lines are as the last text set made them, that
  // text comes back exactly as it was given.
  std::string GetMessageText() const;
  void SetMessageText(const std::string& value);
  std::string GetMessageTitle() const { return FMessageTitle; }
  void SetMessageTitle(const std::string& value) { FMessageTitle = value; }
  TStatusTag GetStatusTag() const { return FStatusTag; }
  void SetStatusTag(TStatusTag value) { FStatusTag = value; }

private:
  std::vector<std::string> LineTexts() const;

  Platform::TStringList FLines;
  std::string FText;
  std::vector<std::string> FTextLines;
  std::string FMessageTitle;
  TStatusTag FStatusTag;
};

} // namespace Kavlo
