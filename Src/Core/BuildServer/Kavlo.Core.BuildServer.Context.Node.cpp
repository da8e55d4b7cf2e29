/*
 * Reads values out of an element's children for the context's nodes. ChildElement finds the first
 * child element of a name, ChildText takes its text, and the integer, boolean and date readers
 * convert that text, falling back to a default instead of failing. OwnText covers text held by the
 * element itself, and ContextItemIndexOfName turns a script's member name into a list position.
 */
#include "Core/BuildServer/Kavlo.Core.BuildServer.Context.Node.h"

#include "Platform/Kavlo.Platform.Conversions.h"
#include "Platform/Kavlo.Platform.DateTimeText.h"
#include "Platform/Kavlo.Platform.FormatSettings.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <limits>

namespace Kavlo {

using namespace Platform;

TXmlNode ChildElement(const TXmlNode& element, std::string_view name)
{
  if (!element)
    return {};
  for (const TXmlNode& child : element.ChildNodes())
    if (child.NodeType() == TXmlNodeType::Element && child.NodeName() == name)
      return child;
  return {};
}

std::string ChildText(const TXmlNode& element, std::string_view name)
{
  const TXmlNode child = ChildElement(element, name);
  return child ? child.Text() : std::string();
}

std::int32_t ChildInteger(const TXmlNode& element, std::string_view name, std::int32_t defaultValue)
{
  return StrToIntDef(ChildText(element, name), defaultValue);
}

bool ChildBoolean(const TXmlNode& element, std::string_view name)
{
  bool value = false;
  return TryStrToBool(ChildText(element, name), value) && value;
}

TDateTime ChildDate(const TXmlNode& element, std::string_view name)
{
  // The server writes dates one way, whatever the process's settings say.
  static const TFormatSettings serverDates{};
  TDateTime value = 0;
  return TryStrToDateTime(ChildText(element, name), value, serverDates) ? value : 0;
}

std::string OwnText(const TXmlNode& element)
{
  std::string text;
  // The pieces around child elements are joined first and trimmed once, so spaces between them
  // stay.
  for (const TXmlNode& child : element.ChildNodes())
    if (child.NodeType() == TXmlNodeType::Text || child.NodeType() == TXmlNodeType::CDataSection)
      text += child.NodeValue();
  return std::string(Trim(text));
}

std::int64_t ContextItemIndexOfName(const std::string& name)
{
  std::int32_t index = 0;
  // The upper bound keeps ContextFirstItemID + index within DISPID. "2" gives 2, which a list
  // answers as ID 502; "-1" and "abc" give -1.
  if (!TryStrToInt(name, index) || index < 0 || index > std::numeric_limits<DISPID>::max() - ContextFirstItemID)
    return -1;
  return index;
}

} // namespace Kavlo
