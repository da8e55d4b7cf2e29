/*
 * Tests the XML helpers: escaping and its reverse, loading and saving through streams, namespace
 * lookup, indenting, and transforming a document to a file with a stylesheet. Most tests parse a
 * short text, call one helper and compare the exact output, line breaks included. The transform
 * tests share a fixture with a temporary folder, a small document and an error text.
 */
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"

#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include "Support/MemoryStream.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace Kavlo;
using Kavlo::Testing::MemoryStreamOf;
using Kavlo::Testing::TTempFolder;
using Platform::TMemoryStream;

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. If parsing fails,
// the reason is reported and the document is returned anyway.
TXmlDocumentPtr Parse(const std::string& text)
{
  TXmlDocumentPtr document = NewXMLDocument();
  EXPECT_TRUE(document->LoadXML(text)) << document->ParseError().Reason;
  return document;
}

// Text is the input; Quotes and CData are passed on as the second and third arguments of
// EscapeForXML.
struct TEscapeCase
{
  std::string Text;
  bool Quotes;
  bool CData;
  std::string Expected;
};

} // namespace

TEST(XmlEscaping, EscapeForXML)
{
  // Text that is already escaped is escaped again: "&amp;" becomes "&amp;amp;". Quotes and
  // apostrophes change only when Quotes is set. With CData set, just "]]>" is split and "&" and
  // "<" stay as they are. Control characters that XML does not allow turn into a space, while a
  // tab is kept.
  const TEscapeCase cases[] = {
    {"a & b < c", true, false, "a &amp; b &lt; c"},
    {"x &amp; y", false, false, "x &amp;amp; y"},
    {"'\"<>&", true, false, "&#39;&quot;&lt;&gt;&amp;"},
    {"'\">", false, false, "'\"&gt;"},
    {"[[-xy-amp--]] &", false, false, "[[-xy-amp--]] &amp;"},
    {"a]]>b & <c>", false, true, "a]]]]><![CDATA[>b & <c>"},
    {"]]>]]>", false, true, "]]]]><![CDATA[>]]]]><![CDATA[>"},
    {"\x01tab\t\x0B", true, false, " tab\t "},
  };
  for (const TEscapeCase& c : cases)
    EXPECT_EQ(EscapeForXML(c.Text, c.Quotes, c.CData), c.Expected) << c.Text;
}

TEST(XmlEscaping, UnEscapeForXMLDecodesOneLevelAndMakesLineBreaksCrLf)
{
  // The first case shows that decoded text is not decoded again: "&amp;lt;" gives "&lt;" and not
  // "<". Unknown entities stay as written. A lone LF gets a CR in front, but an existing CRLF is
  // not doubled and a lone CR is left alone.
  const std::pair<std::string, std::string> cases[] = {
    {"&amp;lt;", "&lt;"},
    {"&quot;&#39;&gt;&lt;&amp;", "\"'><&"},
    {"&amp;amp;", "&amp;"},
    {"&unknown; & [[-xy-amp--]]", "&unknown; & [[-xy-amp--]]"},
    {"a\nb\r\nc\rd", "a\r\nb\r\nc\rd"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(UnEscapeForXML(text), expected) << text;
}

TEST(XmlEscaping, EscapedValuesSurviveADocumentRoundTrip)
{
  const std::string value = "<a href=\"x\">Tom & 'Jerry'</a> &amp; &lt;\r\nline]]>end \xE2\x82\xAC";
  TXmlDocumentPtr document = GetEmptyXMLDoc();
  TXmlNode root = document->CreateElement("r");
  document->SetDocumentElement(root);
  // The value is escaped here and once more by the document when it is written. Reading undoes the
  // document's escaping, so one call to UnEscapeForXML gives back the original.
  root.SetAttribute("v", EscapeForXML(value, true));
  root.AppendChild(document->CreateElement("c")).AppendChild(document->CreateCDATASection(EscapeForXML(value, true)));

  TXmlDocumentPtr read = Parse(document->Xml());
  EXPECT_EQ(UnEscapeForXML(*read->DocumentElement().GetAttribute("v")), value);
  // An XML reader turns the CRLF inside the section into LF, and UnEscapeForXML puts the CR back.
  // The "]]>" in the value cannot end the section early, because its ">" was escaped.
  EXPECT_EQ(UnEscapeForXML(read->SelectSingleNode("/r/c").FirstChild().NodeValue()), value);

  // A CDATA section written as text gives "]]>" back to a reader.
  const std::string message = "x]]>y & <z>";
  // The text becomes two neighbouring sections, "x]]" and ">y & <z>", and Text joins them again.
  EXPECT_EQ(Parse("<m><![CDATA[" + EscapeForXML(message, false, true) + "]]></m>")->DocumentElement().Text(), message);
}

TEST(XmlEscaping, StripInvalidXMLReplacesWhatXmlCannotHold)
{
  // The zero byte is added as a string of its own, because a plain literal would end there. After
  // the control characters come U+FFFE and U+FFFF, a valid four-byte character and a stray byte
  // that is not UTF-8.
  const std::string text = std::string("a\x01", 2) + std::string(1, '\0') + "\x0B\x0C\t\r\n" +
    "\xEF\xBF\xBE\xEF\xBF\xBF" + "\xF0\x9F\x98\x80" + "\xFF";
  const std::string stripped = StripInvalidXML(text);
  // The four control characters and the two noncharacters become one space each, the four-byte
  // character stays, and the stray byte becomes U+FFFD.
  EXPECT_EQ(stripped, "a    \t\r\n  \xF0\x9F\x98\x80\xEF\xBF\xBD");
  // Each character is replaced by exactly one other, so the length in characters stays the same
  // although the number of bytes changes.
  EXPECT_EQ(Platform::Utf8Length(stripped), Platform::Utf8Length(text));

  // Whatever it keeps, a document can hold and read back.
  TXmlDocumentPtr document = NewXMLDocument();
  document->SetDocumentElement(document->CreateElement("r"));
  document->DocumentElement().SetText(EscapeForXML(text));
  EXPECT_EQ(Parse(document->Xml())->DocumentElement().Text(), EscapeForXML(text));
}

TEST(XmlDocuments, EmptyDocumentAndStreams)
{
  TXmlDocumentPtr empty = GetEmptyXMLDoc();
  EXPECT_FALSE(empty->DocumentElement());
  TMemoryStream saved;
  saved.WriteBuffer("kept"); // written at the position
  empty->SetDocumentElement(empty->CreateElement("r"));
  XMLSaveToStream(empty, saved);
  // Saving starts at the current position, so the earlier text remains in front of the
  // declaration.
  EXPECT_EQ(saved.Memory(), "kept<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>\n");

  TXmlDocumentPtr document = NewXMLDocument();
  // Skips the four bytes of "kept", which are not XML and would make the load fail.
  saved.SetPosition(4); // read from the position
  EXPECT_TRUE(XMLLoadFromStream(document, saved));
  EXPECT_TRUE(document->HasXmlDeclaration());
  EXPECT_EQ(saved.GetPosition(), saved.GetSize());
  // The "a" element is never closed, so loading returns false and leaves a reason in the document.
  auto bad = MemoryStreamOf("<r><a></r>");
  EXPECT_FALSE(XMLLoadFromStream(document, *bad));
  EXPECT_FALSE(document->ParseError().Reason.empty());

  TXmlNode element = Parse("<r a=\"\"/>")->DocumentElement();
  // An attribute with an empty value still counts as present.
  EXPECT_TRUE(XMLHasAttribute(element, "a"));
  EXPECT_FALSE(XMLHasAttribute(element, "b"));
}

TEST(XmlDocuments, NamespacesFromTheDocumentElement)
{
  // The default namespace is listed under the given prefix "d", the others keep their own, and the
  // ordinary attribute is skipped. Each entry ends with a space. A document without a root gives
  // an empty string.
  EXPECT_EQ(GetNamespacesFromDocumentRootNode(Parse("<r xmlns=\"u1\" a=\"1\" xmlns:x=\"u2\"><x:i/></r>"), "d"),
            "xmlns:d=\"u1\" xmlns:x=\"u2\" ");
  EXPECT_EQ(GetNamespacesFromDocumentRootNode(NewXMLDocument(), "d"), "");

  TXmlDocumentPtr document = Parse("<r xmlns=\"u1\" xmlns:x=\"u2\"><i><x:j>v</x:j></i></r>");
  // XPath 1.0 has no default namespace: "/r/i" would look for elements in no namespace and find
  // nothing here. With the prefix "d" bound to "u1", the path can name them.
  document->SetSelectionNamespaces(GetNamespacesFromDocumentRootNode(document, "d"));
  EXPECT_EQ(document->SelectSingleNode("/d:r/d:i/x:j").Text(), "v");
}

TEST(XmlIndenting, PrettyFormatXML)
{
  struct TCase
  {
    std::string Input;
    std::string Expected;
  };
  // Indentation replaces white space between elements, and an element holding only text stays on
  // one line. The comment follows its neighbour without a line break, while the CDATA section gets
  // a line of its own. Once an element mixes text and elements it is left alone, since added white
  // space would change its content.
  const TCase cases[] = {
    {"<r>only text</r>", "<r>only text</r>"},
    {"<r><a/> <b/></r>", "<r>\r\n  <a/>\r\n  <b/>\r\n</r>"},
    {"<r><a><b>t</b><!--c--></a><![CDATA[d]]></r>",
     "<r>\r\n  <a>\r\n    <b>t</b><!--c-->\r\n  </a>\r\n  <![CDATA[d]]>\r\n</r>"},
    {"<r>mixed <b/> text</r>", "<r>mixed <b/> text</r>"},
  };
  for (const TCase& c : cases) {
    TXmlDocumentPtr document = NewXMLDocument();
    // Keeps the white space between elements in the tree, so the second case tests that it is
    // replaced and not added to.
    document->SetPreserveWhiteSpace(true);
    ASSERT_TRUE(document->LoadXML(c.Input));
    int indent = 0;
    PrettyFormatXML(document->DocumentElement(), 2, indent);
    // The level is passed by reference and must be back at its starting value when the call
    // returns.
    EXPECT_EQ(indent, 0);
    EXPECT_EQ(document->DocumentElement().Xml(), c.Expected) << c.Input;
  }

  // Formatting twice gives the same tree, and a reader drops the indentation.
  TXmlDocumentPtr document = Parse("<r><a><b/></a></r>");
  int indent = 4;
  PrettyFormatXML(document->DocumentElement(), 2, indent);
  PrettyFormatXML(document->DocumentElement(), 2, indent);
  EXPECT_EQ(indent, 4);
  // Starting from 4 with steps of 2, "a" gets 6 spaces, "b" gets 8, and the end tag of the root
  // goes back to 4.
  EXPECT_EQ(document->DocumentElement().Xml(), "<r>\r\n      <a>\r\n        <b/>\r\n      </a>\r\n    </r>");
  // Parse does not ask to preserve white space, so text made up only of indentation is dropped on
  // reading.
  EXPECT_EQ(Parse(document->Xml())->DocumentElement().Xml(), "<r><a><b/></a></r>");
}

TEST(XmlIndenting, WriteDocument)
{
  TXmlDocumentPtr document = Parse("<r><a x=\"1\"><b>t</b></a><c/></r>");
  // The elements are indented with tabs and separated by CRLF, while the declaration and the end
  // of the document are followed by a plain LF.
  EXPECT_EQ(TXMLHelper::WriteDocumentToString(document),
            "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
            "<r>\r\n\t<a x=\"1\">\r\n\t\t<b>t</b>\r\n\t</a>\r\n\t<c/>\r\n</r>\n");
  EXPECT_EQ(document->DocumentElement().Xml(), "<r><a x=\"1\"><b>t</b></a><c/></r>"); // the original stays

  TMemoryStream withBom;
  TXMLHelper::WriteDocumentToStream(Parse("<r/>"), &withBom, "UTF-8", true);
  // The first three bytes are the UTF-8 byte order mark.
  EXPECT_EQ(withBom.Memory(), "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<r/>\n");
  TMemoryStream utf16;
  TXMLHelper::WriteDocumentToStream(Parse("<r/>"), &utf16, "UTF-16", false);
  // Little-endian UTF-16 with no byte order mark: each ASCII character is followed by a zero byte.
  // The length 4 is given because the literal itself contains zeros.
  EXPECT_EQ(utf16.Memory().substr(0, 4), std::string("<\0?\0", 4));

  TMemoryStream stream;
  // Each entry pairs a call that must throw with its exact message. The calls are wrapped in
  // lambdas so that they run inside the try block below and not while the table is built.
  const std::pair<std::function<void()>, std::string> errors[] = {
    {[&] { TXMLHelper::WriteDocumentToString(nullptr); }, "TXMLHelper.WriteDocument: Document60 cannot be nil"},
    {[&] { TXMLHelper::WriteDocumentToStream(nullptr, &stream, "", false); },
     "TXMLHelper.WriteDocument: Document60 cannot be nil"},
    {[&] { TXMLHelper::WriteDocumentToStream(document, nullptr, "", false); },
     "TXMLHelper.WriteDocument: stream cannot be nil"},
  };
  for (const auto& [call, message] : errors) {
    try {
      call();
      // Reached only when the call did not throw.
      ADD_FAILURE() << message;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

// GoogleTest creates a new fixture for each test, so every test starts with its own folder,
// document and error text. The folder is declared before the output path because members are
// initialized in that order and the path is made from it.
class XmlTransform : public ::testing::Test
{
protected:
  static constexpr const char* Header =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";

  // The file name is fixed, so a second call within a test replaces the stylesheet written by the
  // first.
  std::string StyleSheet(const std::string& body)
  {
    return FFolder.Write("style.xsl", Header + body + "</xsl:stylesheet>");
  }

  TTempFolder FFolder;
  TXmlDocumentPtr FDocument = Parse("<log><item>one</item><item>two &amp; three</item></log>");
  std::string FOutput = FFolder.File("out.html");
  // Not empty at the start, so a test can tell that a successful transform clears it.
  std::string FError = "left over";
};

TEST_F(XmlTransform, WritesTheOutputFile)
{
  // The space between items is written with xsl:text, because white space standing alone in a
  // stylesheet is stripped.
  const std::string style =
    StyleSheet("<xsl:output method=\"html\"/>"
               "<xsl:template match=\"/log\"><ul><xsl:for-each select=\"item\"><li><xsl:value-of select=\".\"/>"
               "</li><xsl:text> </xsl:text></xsl:for-each></ul></xsl:template>");
  // Puts an older file in place to show that the transform replaces its content and does not
  // append to it.
  FFolder.Write("out.html", "previous output");
  EXPECT_TRUE(TransformXMLtoHTML(FOutput, style, FDocument, FError));
  EXPECT_EQ(FError, "");
  EXPECT_EQ(TTempFolder::Read(FOutput), "<ul>\n<li>one</li> <li>two &amp; three</li> </ul>\n");
}

TEST_F(XmlTransform, ReportsEveryFailureInTheErrorText)
{
  // The template element is not closed, so parsing fails at the end tag on the third line. That is
  // the source line the error text has to quote, followed by the path of the stylesheet.
  const std::string malformed =
    FFolder.Write("bad.xsl", std::string(Header) + "\n<xsl:template match=\"/\">\n</xsl:stylesheet>");
  EXPECT_FALSE(TransformXMLtoHTML(FOutput, malformed, FDocument, FError));
  EXPECT_EQ(FError.rfind("Error parsing xslt file - reason: ", 0), 0u) << FError;
  EXPECT_NE(FError.find(", source text: </xsl:stylesheet>\r\nXSLT file: " + malformed), std::string::npos) << FError;

  // A stylesheet that does not exist is reported with the same opening words as one that cannot be
  // parsed.
  const std::string missing = FFolder.File("missing.xsl");
  EXPECT_FALSE(TransformXMLtoHTML(FOutput, missing, FDocument, FError));
  EXPECT_EQ(FError.rfind("Error parsing xslt file - reason: ", 0), 0u) << FError;
  EXPECT_NE(FError.find("\r\nXSLT file: " + missing), std::string::npos) << FError;

  // Well-formed XML but no stylesheet: it gets past parsing and fails in the next step, which has
  // its own opening words.
  EXPECT_FALSE(TransformXMLtoHTML(FOutput, FFolder.Write("plain.xsl", "<html/>"), FDocument, FError));
  EXPECT_EQ(FError.rfind("Error assigning stylesheet : ", 0), 0u) << FError;

  // A terminating message stops the transform while it runs. Its text has to reach the error text,
  // and no output file may be left behind.
  const std::string stopping =
    StyleSheet("<xsl:template match=\"/\"><xsl:message terminate=\"yes\">no items</xsl:message></xsl:template>");
  EXPECT_FALSE(TransformXMLtoHTML(FOutput, stopping, FDocument, FError));
  EXPECT_EQ(FError.rfind("Error transforming xml : ", 0), 0u) << FError;
  EXPECT_NE(FError.find("no items"), std::string::npos) << FError;
  EXPECT_FALSE(std::filesystem::exists(FOutput));

  const std::string fine = StyleSheet("<xsl:template match=\"/\">x</xsl:template>");
  // The stylesheet itself works, as the last call shows; only the target folder is missing.
  // Failing to write the output is reported as a transform error.
  EXPECT_FALSE(TransformXMLtoHTML(FFolder.File("no/such/folder/out.html"), fine, FDocument, FError));
  EXPECT_EQ(FError.rfind("Error transforming xml : ", 0), 0u) << FError;

  // Succeeds with the same error variable the failed calls used, which must now be empty.
  EXPECT_TRUE(TransformXMLtoHTML(FOutput, fine, FDocument, FError));
  EXPECT_EQ(FError, "");
}

TEST_F(XmlTransform, ParametersArePassedAsStrings)
{
  // The text output method writes no markup, so the file holds just the joined values. "title"
  // falls back to "none" and "other" to an empty string.
  const std::string style =
    StyleSheet("<xsl:output method=\"text\"/><xsl:param name=\"title\" select=\"'none'\"/><xsl:param name=\"other\"/>"
               "<xsl:template match=\"/log\"><xsl:value-of select=\"concat($title, '|', $other, '|', count(item))\"/>"
               "</xsl:template>");
  // Values that look like XPath, such as "count(item)" or "$other", must come out literally. The
  // one with both kinds of quotes matters because an XPath 1.0 string literal cannot hold both, so
  // it could not be passed by simply putting quotes around it. The final 2 is the number of items
  // in the document.
  const struct
  {
    TXslParameters Parameters;
    std::string Output;
  } cases[] = {
    {{}, "none||2"},
    {{{"title", "Build log"}}, "Build log||2"},
    {{{"title", "count(item)"}, {"other", "1 + 1"}}, "count(item)|1 + 1|2"}, // never evaluated
    {{{"title", "it's \"quoted\""}}, "it's \"quoted\"||2"},
    {{{"title", "$other"}, {"other", "/log/item"}}, "$other|/log/item|2"},
  };
  // All cases write to the same file, so each one also relies on the earlier output being
  // replaced.
  for (const auto& c : cases) {
    EXPECT_TRUE(TransformXMLtoHTML(FOutput, style, FDocument, FError, c.Parameters)) << FError;
    EXPECT_EQ(TTempFolder::Read(FOutput), c.Output);
  }
}
