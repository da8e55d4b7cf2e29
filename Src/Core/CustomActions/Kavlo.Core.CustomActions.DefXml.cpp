/*
 * Writes and reads the value forms of the package XML in matching pairs, so a value must be read
 * by the counterpart of the method that wrote it. Escaped values pass through EscapeForXML on the
 * way in and UnEscapeForXML on the way out, while raw text skips both. Text lives in a CDATA
 * section that must be the element's first child. Readers report a missing value as empty or as
 * the caller's default, which leaves the fallback to the definition.
 */
#include "Core/CustomActions/Kavlo.Core.CustomActions.DefXml.h"

#include "Platform/Kavlo.Platform.Conversions.h"

namespace Kavlo {

using Platform::TXmlNodeType;

TXmlNode TDefXml::AddElement(const TXmlDocumentPtr& document, const TXmlNode& parent, std::string_view name)
{
  TXmlNode element = document->CreateElement(name);
  if (parent) {
    // parent is const, so the child is appended through a copy of the node handle.
    TXmlNode mutableParent = parent;
    mutableParent.AppendChild(element);
  } else {
    document->SetDocumentElement(element);
  }
  return element;
}

TXmlNode TDefXml::Child(const TXmlNode& element, std::string_view name)
{
  // Looks at direct children only and skips text and comments between the elements.
  for (TXmlNode child = element.FirstChild(); child; child = child.NextSibling())
    if (child.NodeType() == TXmlNodeType::Element && child.NodeName() == name)
      return child;
  return {};
}

void TDefXml::SetEscaped(TXmlNode& element, std::string_view name, std::string_view value)
{
  element.SetAttribute(name, EscapeForXML(value, true));
}

std::optional<std::string> TDefXml::Escaped(const TXmlNode& element, std::string_view name)
{
  std::optional<std::string> value = element.GetAttribute(name);
  if (value)
    value = UnEscapeForXML(*value);
  return value;
}

void TDefXml::AddTextChild(const TXmlDocumentPtr& document, const TXmlNode& parent, std::string_view name,
                           std::string_view value)
{
  // An empty value leaves no trace, so TextChild cannot tell it from one never written.
  if (value.empty())
    return;
  TXmlNode element = AddElement(document, parent, name);
  SetText(document, element, value);
}

void TDefXml::SetText(const TXmlDocumentPtr& document, TXmlNode& element, std::string_view value)
{
  // Appends without clearing: Text reads just the first child, so a second call on one element
  // would not change what is read.
  element.AppendChild(document->CreateCDATASection(EscapeForXML(value, true)));
}

std::optional<std::string> TDefXml::TextChild(const TXmlNode& element, std::string_view name)
{
  const TXmlNode child = Child(element, name);
  return child ? Text(child) : std::nullopt;
}

std::optional<std::string> TDefXml::Text(const TXmlNode& element)
{
  const TXmlNode first = element.FirstChild();
  if (!first || first.NodeType() != TXmlNodeType::CDataSection)
    return std::nullopt;
  return UnEscapeForXML(first.NodeValue());
}

void TDefXml::AddRawTextChild(const TXmlDocumentPtr& document, const TXmlNode& parent, std::string_view name,
                              std::string_view value)
{
  if (value.empty())
    return;
  TXmlNode element = AddElement(document, parent, name);
  element.AppendChild(document->CreateCDATASection(value));
}

std::optional<std::string> TDefXml::RawTextChild(const TXmlNode& element, std::string_view name)
{
  const TXmlNode child = Child(element, name);
  // A missing child becomes an empty node, so one test below covers both cases.
  const TXmlNode first = child ? child.FirstChild() : TXmlNode();
  if (!first || first.NodeType() != TXmlNodeType::CDataSection)
    return std::nullopt;
  return first.NodeValue();
}

void TDefXml::SetBool(TXmlNode& element, std::string_view name, bool value, TBoolForm form)
{
  switch (form) {
  case TBoolForm::bfSigned:
    element.SetAttribute(name, value ? "-1" : "0");
    break;
  case TBoolForm::bfWord:
    element.SetAttribute(name, value ? "True" : "False");
    break;
  case TBoolForm::bfTrueOnly:
    // False writes nothing, so the reader must pass false as the default to get it back.
    if (value)
      element.SetAttribute(name, "true");
    break;
  }
}

bool TDefXml::Bool(const TXmlNode& element, std::string_view name, bool defaultValue)
{
  const std::optional<std::string> text = element.GetAttribute(name);
  bool value = defaultValue;
  // value counts only after a successful conversion; a text such as "maybe" gives the default.
  return text && Platform::TryStrToBool(*text, value) ? value : defaultValue;
}

void TDefXml::SetInt(TXmlNode& element, std::string_view name, std::int32_t value)
{
  element.SetAttribute(name, Platform::IntToStr(value));
}

std::int32_t TDefXml::Int(const TXmlNode& element, std::string_view name, std::int32_t defaultValue)
{
  const std::optional<std::string> text = element.GetAttribute(name);
  return text ? Platform::StrToIntDef(*text, defaultValue) : defaultValue;
}

std::optional<std::int32_t> TDefXml::StrictInt(const TXmlNode& element, std::string_view name)
{
  const std::optional<std::string> text = element.GetAttribute(name);
  if (!text)
    return std::nullopt;
  return Platform::StrToInt(*text);
}

std::string TDefXml::DocumentXml(const std::function<void(const TXmlDocumentPtr& document)>& write)
{
  const TXmlDocumentPtr document = NewXMLDocument();
  // write must add the document element, as AddElement does when given an empty parent.
  write(document);
  return document->Xml();
}

} // namespace Kavlo
