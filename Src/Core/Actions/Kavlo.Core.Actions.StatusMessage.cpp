/*
 * Holds one log message as both a text and a list of lines, which a script may edit through the
 * registered properties. Setting the text refills the lines and keeps a snapshot of them; reading
 * the text compares the two to see whether the lines were edited.
 */
#include "Core/Actions/Kavlo.Core.Actions.StatusMessage.h"

#include "Core/Actions/Kavlo.Core.Actions.Scripts.h"
#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"

namespace Kavlo {

TActionStatusMessageScriptImpl::TActionStatusMessageScriptImpl(const std::string& text, TStatusTag tag)
  : FStatusTag(tag)
{
  SetMessageText(text);
}

const TClassMeta& TActionStatusMessageScriptImpl::ClassMeta()
{
  using M = TActionStatusMessageScriptImpl;
  static const TClassMeta& meta = TClassBuilder<M>(StatusMessageTypeName, nullptr)
                                    .ExposeProperties(TExposeRule{false, false, true, ""})
                                    .StringList("Lines", &M::GetLines)
                                    .Property("MessageText", &M::GetMessageText, &M::SetMessageText)
                                    .Property("MessageTitle", &M::GetMessageTitle, &M::SetMessageTitle)
                                    .Property("StatusTag", &M::GetStatusTag, &M::SetStatusTag)
                                    .Register();
  return meta;
}

std::vector<std::string> TActionStatusMessageScriptImpl::LineTexts() const
{
  std::vector<std::string> lines;
  for (int i = 0; i < FLines.Count(); ++i)
    lines.push_back(FLines.Strings(i));
  return lines;
}

std::string TActionStatusMessageScriptImpl::GetMessageText() const
{
  const std::vector<std::string> lines = LineTexts();
  // Unedited lines give back the original text with its own line breaks. Otherwise the lines are
  // joined, so "a" and "b" give "a\r\nb".
  if (lines == FTextLines)
    return FText;
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0)
      text += "\r\n";
    text += lines[i];
  }
  return text;
}

void TActionStatusMessageScriptImpl::SetMessageText(const std::string& value)
{
  FLines.SetText(value);
  FText = value;
  // The snapshot must follow SetText, or the next read would compare against the old lines.
  FTextLines = LineTexts();
}

} // namespace Kavlo
