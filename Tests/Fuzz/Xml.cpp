// The XML helpers: any text escaped (as content, attribute or CDATA) must
// form XML that reads back as the stripped text; a document that loads must
// save, load again and save to the same text.
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"
#include "Fuzz/FuzzSupport.h"
#include "Platform/Kavlo.Platform.Streams.h"

#include <string>

using namespace Kavlo;

namespace {

// Line breaks as an XML parser hands them on: CR LF and CR become LF.
std::string ParsedBreaks(std::string_view text)
{
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      result += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n')
        ++i;
    } else {
      result += text[i];
    }
  }
  return result;
}

// What an attribute value becomes: each blank-like character a space.
std::string AttributeValue(std::string_view text)
{
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      continue;
    result += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
  return result;
}

TXmlNode LoadedRoot(const TXmlDocumentPtr& document, const std::string& xml)
{
  Fuzzing::Check(document->LoadXML(xml), "escaped text does not form XML: " + document->ParseError().Reason, xml);
  return document->DocumentElement();
}

void CheckEscapes(std::string_view text)
{
  using Fuzzing::Check;
  const std::string stripped = StripInvalidXML(text);
  Check(StripInvalidXML(stripped) == stripped, "stripping twice changes the text", stripped);
  Check(ParsedBreaks(UnEscapeForXML(EscapeForXML(text))) == ParsedBreaks(stripped),
        "escaped text does not unescape to the stripped text", stripped);

  // Blank text stays: the escaped text may be all blanks.
  const TXmlDocumentPtr document = NewXMLDocument();
  document->SetPreserveWhiteSpace(true);
  const std::string content = "<r>" + EscapeForXML(text) + "</r>";
  Check(LoadedRoot(document, content).Text() == ParsedBreaks(stripped), "escaped content reads back otherwise",
        content);
  const std::string attribute = "<r a=\"" + EscapeForXML(text, true) + "\"/>";
  Check(LoadedRoot(document, attribute).GetAttribute("a") == AttributeValue(stripped),
        "escaped attribute reads back otherwise", attribute);
  const std::string cdata = "<r><![CDATA[" + EscapeForXML(text, false, true) + "]]></r>";
  Check(LoadedRoot(document, cdata).Text() == ParsedBreaks(stripped), "escaped CDATA reads back otherwise", cdata);
}

void CheckDocument(std::string_view text)
{
  using Fuzzing::Check;
  const TXmlDocumentPtr document = NewXMLDocument();
  if (!document->LoadXML(text))
    return;
  const std::string written = TXMLHelper::WriteDocumentToString(document);
  const TXmlDocumentPtr again = NewXMLDocument();
  Check(again->LoadXML(written), "written document does not load: " + again->ParseError().Reason, written);
  Check(TXMLHelper::WriteDocumentToString(again) == written, "document written twice differs", written);

  Platform::TMemoryStream stream;
  XMLSaveToStream(document, stream);
  stream.SetPosition(0);
  const TXmlDocumentPtr reloaded = NewXMLDocument();
  Check(XMLLoadFromStream(reloaded, stream), "saved document does not load: " + reloaded->ParseError().Reason,
        stream.Memory());
  Check(reloaded->Xml() == document->Xml(), "saved document loads otherwise", stream.Memory());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view text = Fuzzing::TextOf(data, size);
  try {
    CheckEscapes(text);
    CheckDocument(text);
  } catch (const Kavlo::Exception& error) {
    Fuzzing::Check(false, "XML helper raised: " + error.Message());
  }
  return 0;
}
