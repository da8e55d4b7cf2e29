#pragma once

#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The value encodings of the package file, shared by every definition that
// reads or writes an element of it: escaped and raw attributes, text in
// CDATA sections (escaped or raw), the three Boolean forms and integers.
namespace Kavlo {

class TDefXml
{
public:
  TDefXml() = delete;

  // A new element under parent, or the document element when parent is empty.
  static TXmlNode AddElement(const TXmlDocumentPtr& document, const TXmlNode& parent, std::string_view name);
  // The first child element of that name; empty when there is none.
  static TXmlNode Child(const TXmlNode& element, std::string_view name);

  // Escaped attributes: escaped once here and once more by the document.
  static void SetEscaped(TXmlNode& element, std::string_view name, std::string_view value);
  // The unescaped value; empty when the attribute is missing.
  static std::optional<std::string> Escaped(const TXmlNode& element, std::string_view name);

  // Escaped text: one CDATA section holding the escaped value, in a child
  // element written only for a value that is not empty.
  static void AddTextChild(const TXmlDocumentPtr& document, const TXmlNode& parent, std::string_view name,
                           std::string_view value);
  static void SetText(const TXmlDocumentPtr& document, TXmlNode& element, std::string_view value);
  // The unescaped text when the child exists and its first child is a CDATA
  // section; empty otherwise.
  static std::optional<std::string> TextChild(const TXmlNode& element, std::string_view name);
  static std::optional<std::string> Text(const TXmlNode& element);
  // Raw text: the same with the value as it is.
  static void AddRawTextChild(const TXmlDocumentPtr& document, const TXmlNode& parent, std::string_view name,
                              std::string_view value);
  static std::optional<std::string> RawTextChild(const TXmlNode& element, std::string_view name);

  // How a Boolean attribute is written: "-1"/"0", "True"/"False", or "true"
  // only when set.
  enum class TBoolForm { bfSigned, bfWord, bfTrueOnly };
  static void SetBool(TXmlNode& element, std::string_view name, bool value, TBoolForm form);
  // A number (true unless 0) or "True"/"False" in any case; anything else,
  // and a missing attribute, gives the default.
  static bool Bool(const TXmlNode& element, std::string_view name, bool defaultValue);

  static void SetInt(TXmlNode& element, std::string_view name, std::int32_t value);
  // The default when the attribute is missing or no integer.
  static std::int32_t Int(const TXmlNode& element, std::string_view name, std::int32_t defaultValue);
  // Empty when the attribute is missing; a text that is no integer raises
  // EConvertError.
  static std::optional<std::int32_t> StrictInt(const TXmlNode& element, std::string_view name);

  // The XML text of a new document whose document element write adds.
  static std::string DocumentXml(const std::function<void(const TXmlDocumentPtr& document)>& write);
};

} // namespace Kavlo
