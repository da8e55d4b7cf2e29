#pragma once

#include "Platform/Services/Kavlo.Platform.Services.Xml.h"
#include "Platform/Services/Kavlo.Platform.Services.Xslt.h"

#include <memory>
#include <string>
#include <string_view>

// Helpers shared by every XML format of the engine.
namespace Kavlo::Platform {
class TStream;
}

namespace Kavlo {

using Platform::TXmlDocument;
using Platform::TXmlDocumentPtr;
using Platform::TXmlNode;
using Platform::TXslParameters;
using Platform::TXslTemplate;

// A new empty document; nullptr (or an exception when raiseOnFailure) when
// none can be made.
TXmlDocumentPtr NewXMLDocument(bool raiseOnFailure = true);
std::shared_ptr<TXslTemplate> NewXSLTemplate();
// A document holding only the declaration version="1.0" encoding="UTF-8".
TXmlDocumentPtr GetEmptyXMLDoc();

class TXMLHelper
{
public:
  // The document indented (a tab per level, CR LF line breaks) with the
  // declaration standalone="yes"; the encoding is named and used only when
  // given, else UTF-8. writeBOM adds or drops the byte-order mark. Written
  // at the stream's position.
  static void WriteDocumentToStream(const TXmlDocumentPtr& xmlDoc, Platform::TStream* stream,
                                    const std::string& Encoding, bool writeBOM);
  // The same as text, with neither encoding nor byte-order mark.
  static std::string WriteDocumentToString(const TXmlDocumentPtr& xmlDoc);
};

// Parses the rest of the stream into the document; false when it does not
// parse, with the reason in the document's ParseError.
bool XMLLoadFromStream(const TXmlDocumentPtr& document, Platform::TStream& stream);
// The document's bytes written at the stream's position.
void XMLSaveToStream(const TXmlDocumentPtr& document, Platform::TStream& stream);
bool XMLHasAttribute(const TXmlNode& element, std::string_view name);

// The namespace declarations of the document element as selection
// namespaces, the default namespace bound to prefix: each declaration
// followed by a blank.
std::string GetNamespacesFromDocumentRootNode(const TXmlDocumentPtr& document, std::string_view prefix);

// StripInvalidXML, then: with cdata, every "]]>" is split across two CDATA
// sections (the text is meant to sit inside one); otherwise "&", "<", ">"
// and, with quotes, "'" and the double quote become entities.
std::string EscapeForXML(std::string_view text, bool quotes = false, bool cdata = false);
// Decodes the five entities EscapeForXML writes, one level only, and makes
// every line break CR LF.
std::string UnEscapeForXML(std::string_view text);
// Every character XML cannot hold becomes a blank (an undecodable byte
// becomes U+FFFD); the length in characters never changes.
std::string StripInvalidXML(std::string_view text);
// The same with every such character removed.
std::string RemoveInvalidXML(std::string_view text);

// Indents the node's subtree in place: a CR LF and indent + step blanks
// before each element or CDATA child, blank text removed, and a CR LF with
// indent blanks before the closing tag. Nodes holding no element or CDATA
// child, and mixed content, stay as they are. indent is back to its value on
// return.
void PrettyFormatXML(const TXmlNode& node, int step, int& indent);

// Transforms the document with the style sheet file into outputFile, the
// style sheet's parameters set to the given strings; false with errorText
// set when anything fails.
bool TransformXMLtoHTML(const std::string& outputFile, const std::string& styleSheetFile,
                        const TXmlDocumentPtr& document, std::string& errorText, const TXslParameters& parameters = {});

} // namespace Kavlo
