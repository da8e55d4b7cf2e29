/*
 * Exercises the XML document wrapper, the limits on size, depth, names and attributes, and the
 * XSLT templates that work on such documents. Most tests enter through Parse(), which creates a
 * document, loads the text and reports a refused load with the parser's reason, after which the
 * test goes on with the document it got. Loading answers with a bool and leaves its reason in
 * ParseError(), while wrong tree changes, bad queries, oversized output and failed transforms
 * throw EXmlError. The limit tests build a document at a limit and one just beyond it, and hold
 * the writer and the reader to the same bounds.
 */
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"
#include "Platform/Services/Kavlo.Platform.Services.Xslt.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <filesystem>
#include <functional>

using namespace Kavlo::Platform;
using Kavlo::Testing::TTempFolder;

namespace {

TXmlDocumentPtr Parse(std::string_view text)
{
  TXmlDocumentPtr document = TXmlDocument::Create();
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
  // the document does not allow.
  EXPECT_TRUE(document->LoadXML(text)) << document->ParseError().Reason;
  return document;
}

} // namespace

TEST(XmlDocument, LoadDropsBlankTextUnlessPreserved)
{
  // The blanks between the children of r go, " x " stays because it is not blank throughout, and
  // xml:space keeps both blanks around c.
  TXmlDocumentPtr document = Parse("<r>\n  <a> x </a>\n  <b xml:space=\"preserve\"> <c/> </b>\n</r>");
  EXPECT_EQ(document->DocumentElement().Xml(), "<r><a> x </a><b xml:space=\"preserve\"> <c/> </b></r>");

  TXmlDocumentPtr kept = TXmlDocument::Create();
  // Has to be set before the load, as that is when blank text is dropped. The three children are
  // then blank, a, blank.
  kept->SetPreserveWhiteSpace(true);
  ASSERT_TRUE(kept->LoadXML("<r> <a/> </r>"));
  EXPECT_EQ(kept->DocumentElement().ChildNodes().size(), 3u);
}

TEST(XmlDocument, ParseErrorsGiveReasonPositionAndLine)
{
  TXmlDocumentPtr document = TXmlDocument::Create();
  EXPECT_FALSE(document->LoadXML("<r>\n  <a></b>\n</r>"));
  const TXmlParseError& error = document->ParseError();
  EXPECT_NE(error.Reason.find("mismatch"), std::string::npos) << error.Reason;
  EXPECT_EQ(error.Line, 2);
  EXPECT_EQ(error.SrcText, "  <a></b>");
  EXPECT_FALSE(document->DocumentElement());

  // A second failure replaces the first one's error: the reason now names the file.
  EXPECT_FALSE(document->Load("/no/such/folder/file.xml"));
  EXPECT_NE(document->ParseError().Reason.find("/no/such/folder/file.xml"), std::string::npos);
}

TEST(XmlDocument, NodesKnowTheLineTheyStartOn)
{
  TXmlDocumentPtr document = Parse("<r>\n  <a>x</a>\n\n  <b/>\n</r>");
  const std::vector<TXmlNode> children = document->DocumentElement().ChildNodes();
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(document->DocumentElement().Line(), 1);
  EXPECT_EQ(children[0].Line(), 2);
  EXPECT_EQ(children[1].Line(), 4);
  EXPECT_EQ(document->CreateElement("made").Line(), 0);
}

TEST(XmlDocument, RefusesDocumentTypeDeclarationsSoNoEntityIsExpanded)
{
  TTempFolder folder;
  folder.Write("secret.txt", "secret");
  TXmlDocumentPtr document = TXmlDocument::Create();
  // The entity points to a real file, so its text could turn up in the document if it were
  // expanded; the last check of this test searches for it.
  const std::string external =
    "<!DOCTYPE r [<!ENTITY e SYSTEM \"file://" + folder.File("secret.txt") + "\">]><r>&e;</r>";
  EXPECT_FALSE(document->LoadXML(external));
  EXPECT_EQ(document->ParseError().Reason, "DTD is prohibited.");
  EXPECT_FALSE(document->LoadXML("<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;\">]><r>&b;</r>"));
  // Entities that would expand to gigabytes are never read: the parse stops
  // at the document type.
  std::string laughs = "<!DOCTYPE r [<!ENTITY l0 \"ha\">";
  // Level 1 refers to l0 ten times, level 2 to l1 ten times, and so on: l9 stands for 10^9 copies
  // of the two-byte "ha", which is 2,000,000,000 bytes.
  for (int level = 1; level <= 9; ++level) {
    laughs += "<!ENTITY l" + std::to_string(level) + " \"";
    for (int copy = 0; copy < 10; ++copy)
      laughs += "&l" + std::to_string(level - 1) + ";";
    laughs += "\">";
  }
  // The entity is used in an attribute value and in text, the two places where a parser replaces
  // references.
  EXPECT_FALSE(document->LoadXML(laughs + "]><r a=\"&l9;\">&l9;</r>"));
  EXPECT_EQ(document->ParseError().Reason, "DTD is prohibited.");
  EXPECT_EQ(document->Xml().find("secret"), std::string::npos);
}

TEST(XmlDocument, TreeChangesKeepNodeIdentity)
{
  TXmlDocumentPtr document = TXmlDocument::Create();
  TXmlNode root = document->CreateElement("r");
  document->SetDocumentElement(root);
  TXmlNode first = root.AppendChild(document->CreateTextNode("a"));
  TXmlNode second = root.AppendChild(document->CreateTextNode("b")); // no merging with "a"
  // The new node goes in front of the one given second, so the order becomes a, e, b. The handles
  // compare equal to what ChildNodes() returns because they stand for the same nodes.
  TXmlNode element = root.InsertBefore(document->CreateElement("e"), second);
  ASSERT_EQ(root.ChildNodes().size(), 3u);
  EXPECT_EQ(root.ChildNodes()[1], element);
  EXPECT_EQ(root.RemoveChild(first), first);
  EXPECT_EQ(first.NodeValue(), "a"); // a removed node stays usable
  EXPECT_FALSE(first.ParentNode());
  element.AppendChild(first);
  EXPECT_EQ(root.Xml(), "<r><e>a</e>b</r>");
  // SetText replaces the children of e. The text node "a" loses its place in the tree, but the
  // handle held on it still reads its old value.
  element.SetText("new");
  EXPECT_EQ(first.NodeValue(), "a");
  EXPECT_EQ(root.Xml(), "<r><e>new</e>b</r>");

  // Five changes that would break the tree or its written form: an ancestor put inside its own
  // descendant, a second root element, a node of another document, a name that starts with a
  // digit, and the reserved instruction target "xml".
  EXPECT_THROW(element.AppendChild(root), EXmlError);
  EXPECT_THROW(document->AsNode().AppendChild(document->CreateElement("second")), EXmlError);
  EXPECT_THROW(root.AppendChild(TXmlDocument::Create()->CreateElement("x")), EXmlError);
  EXPECT_THROW(document->CreateElement("1bad"), EXmlError);
  EXPECT_THROW(document->CreateProcessingInstruction("xml", "version=\"1.0\""), EXmlError);
}

TEST(XmlDocument, ReloadAndCloneLeaveEarlierHandlesUsable)
{
  TXmlDocumentPtr document = Parse("<old><a>x</a></old>");
  TXmlNode old = document->SelectSingleNode("/old/a");
  // The clone is taken before the reload, so it keeps the old content. The handle "old" belongs to
  // the replaced tree and must go on reading from it.
  TXmlDocumentPtr copy = document->Clone();
  ASSERT_TRUE(document->LoadXML("<new/>"));
  EXPECT_EQ(old.Text(), "x");
  EXPECT_EQ(document->DocumentElement().NodeName(), "new");
  EXPECT_EQ(copy->DocumentElement().Xml(), "<old><a>x</a></old>");
  // Removing the node from the clone must not touch the tree it was cloned from: the earlier
  // handle still has its parent.
  copy->DocumentElement().RemoveChild(copy->SelectSingleNode("/old/a"));
  EXPECT_EQ(old.ParentNode().NodeName(), "old");
}

TEST(XmlDocument, ImportedNodesAreDeepCopiesOwnedByTheImporter)
{
  TXmlDocumentPtr source = Parse("<controls a=\"1\"><edit name=\"x\">text<![CDATA[<data>]]></edit></controls>");
  TXmlDocumentPtr target = Parse("<page/>");
  // The copy belongs to the target but hangs nowhere until it is appended, hence the missing
  // parent.
  TXmlNode copy = target->ImportNode(source->DocumentElement());
  EXPECT_FALSE(copy.ParentNode());
  target->DocumentElement().AppendChild(copy);
  // Dropped before the output is compared, so the copy has to stand without the document it came
  // from.
  source.reset();
  EXPECT_EQ(target->DocumentElement().Xml(),
            "<page><controls a=\"1\"><edit name=\"x\">text<![CDATA[<data>]]></edit></controls></page>");
  // An empty handle cannot be imported, nor can an attribute, which the query returns as a node of
  // its own.
  EXPECT_THROW(target->ImportNode(TXmlNode()), EXmlError);
  EXPECT_THROW(target->ImportNode(Parse("<r a=\"1\"/>")->SelectSingleNode("/r/@a")), EXmlError);
}

TEST(XmlDocument, ValuesAreStoredAsGivenAndEscapedOnlyWhenWritten)
{
  // Contains "&amp;" as five plain characters: written, they become "&amp;amp;", and reading must
  // give back "&amp;" and not a single "&".
  const std::string value = "a & b < c > \"d\" 'e' &amp; \xC3\xA9";
  TXmlDocumentPtr document = TXmlDocument::Create();
  TXmlNode root = document->CreateElement("r");
  document->SetDocumentElement(root);
  root.SetAttribute("v", value);
  root.AppendChild(document->CreateTextNode(value));
  // "]]>" ends a CDATA section, so this text cannot be written as one section unchanged. Read
  // back, it must again be a single node: the checks below find the CDATA section right after the
  // first text node.
  root.AppendChild(document->CreateCDATASection("x]]>y"));

  TXmlDocumentPtr copy = Parse(document->Xml());
  TXmlNode read = copy->DocumentElement();
  EXPECT_EQ(read.GetAttribute("v"), value);
  EXPECT_EQ(read.FirstChild().NodeValue(), value);
  EXPECT_EQ(read.Text(), value + "x]]>y");
  EXPECT_EQ(read.GetAttribute("missing"), std::nullopt);
  ASSERT_EQ(read.Attributes().size(), 1u);
  EXPECT_EQ(read.Attributes()[0].NodeName(), "v");
  EXPECT_EQ(read.LastChild().NodeType(), TXmlNodeType::CDataSection);
  EXPECT_EQ(read.LastChild().PreviousSibling(), read.FirstChild());
  read.RemoveAttribute("v");
  EXPECT_FALSE(read.HasAttribute("v"));
}

TEST(XmlDocument, XPathUsesSelectionNamespaces)
{
  TXmlDocumentPtr document =
    Parse("<r xmlns=\"urn:one\" xmlns:t=\"urn:two\"><a id=\"1\"/><a id=\"2\"/><t:b>x</t:b></r>");
  EXPECT_TRUE(document->SelectNodes("/r/a").empty()); // the default namespace needs a prefix
  // The prefixes belong to the queries, not to the document: d stands for its default namespace
  // and x for the one it calls t. Either kind of quote is accepted.
  document->SetSelectionNamespaces("xmlns:d='urn:one' xmlns:x=\"urn:two\"");
  EXPECT_EQ(document->SelectNodes("/d:r/d:a").size(), 2u);
  EXPECT_EQ(document->SelectSingleNode("//x:b").Text(), "x");
  // XPath positions start at 1, so a[2] is the second a, the one with id 2.
  TXmlNode id = document->SelectSingleNode("/d:r/d:a[2]/@id");
  EXPECT_EQ(id.NodeType(), TXmlNodeType::Attribute);
  EXPECT_EQ(id.NodeValue(), "2");
  EXPECT_FALSE(document->SelectSingleNode("/d:r/d:none"));
  EXPECT_EQ(document->DocumentElement().NamespaceDeclarations(),
            (std::vector<std::pair<std::string, std::string>>{{"", "urn:one"}, {"t", "urn:two"}}));

  // Refused are a path that does not parse, an expression that yields a number and not nodes, and
  // a declaration without quotes.
  EXPECT_THROW(document->SelectNodes("/d:r["), EXmlError);
  EXPECT_THROW(document->SelectNodes("count(/d:r)"), EXmlError);
  EXPECT_THROW(document->SetSelectionNamespaces("xmlns:d=urn"), EXmlError);
}

TEST(XmlDocument, SavesInTheDeclaredEncodingAndReadsItBack)
{
  TTempFolder folder;
  TXmlDocumentPtr document = Parse("<r>\xE2\x82\xAC</r>");
  document->SetXmlDeclaration("1.0", "UTF-16");
  const std::string bytes = document->SaveToBytes();
  ASSERT_GE(bytes.size(), 2u);
  // UTF-16 output starts with a byte-order mark, here the little-endian one.
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");

  const std::string fileName = folder.File("out.xml");
  folder.Write("out.xml", "old");
  document->Save(fileName);
  TXmlDocumentPtr read = TXmlDocument::Create();
  ASSERT_TRUE(read->Load(fileName)) << read->ParseError().Reason;
  EXPECT_EQ(read->DocumentElement().Text(), "\xE2\x82\xAC");
  // Counts the entries of the folder: one means that Save replaced the existing out.xml and left
  // no other file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

  TXmlDocumentPtr plain = Parse("<r/>");
  // A document without a declaration is written without one; a line feed follows the root in
  // either case.
  EXPECT_EQ(plain->Xml(), "<r/>\n");
  EXPECT_EQ(plain->SaveToBytes(), "<r/>\n");
  plain->SetXmlDeclaration("1.0", "UTF-8");
  EXPECT_EQ(plain->SaveToBytes(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>\n");
  // Xml() leaves the encoding out of the declaration, while SaveToBytes() names it, since its
  // bytes are in that encoding.
  EXPECT_EQ(plain->Xml(), "<?xml version=\"1.0\"?>\n<r/>\n");
  EXPECT_THROW(plain->SaveToBytes("NO-SUCH-ENCODING"), EXmlError);
  EXPECT_THROW(plain->Save(folder.File("missing/out.xml")), EFCreateError);
}

TEST(XmlDocument, EncodingsThatCannotBeReadBackAreSavedAsUtf8)
{
  // Pairs a declared encoding with the one that the saved file names. The first four give way to
  // UTF-8, the others stay as they were spelled.
  const struct
  {
    std::string Declared;
    std::string Saved; // the encoding the declaration names afterwards
  } cases[] = {
    {"UTF-7", "UTF-8"},   {"UTF-32", "UTF-8"},          {"UTF-32LE", "UTF-8"}, {"IBM037", "UTF-8"},
    {"utf-16", "utf-16"}, {"ISO-8859-1", "ISO-8859-1"}, {"UTF-8", "UTF-8"},    {"Windows-1252", "Windows-1252"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Declared);
    // The "+" matters for UTF-7, where it opens an encoded run: a plus copied unchanged would not
    // be read back as a plus.
    TXmlDocumentPtr document = Parse("<r a=\"x+y\">caf\xC3\xA9 &amp; &lt;more&gt;</r>");
    document->SetXmlDeclaration("1.0", c.Declared);
    const std::string bytes = document->SaveToBytes();
    TXmlDocumentPtr read = TXmlDocument::Create();
    ASSERT_TRUE(read->LoadXML(bytes)) << read->ParseError().Reason;
    EXPECT_EQ(read->DocumentElement().Text(), "caf\xC3\xA9 & <more>");
    EXPECT_EQ(read->DocumentElement().GetAttribute("a").value_or(""), "x+y");
    // UTF-16 stores two bytes for each of these characters, so its declaration cannot be compared
    // with ASCII text; that the document reads back has to do.
    if (c.Saved != "utf-16") {
      EXPECT_TRUE(bytes.starts_with("<?xml version=\"1.0\" encoding=\"" + c.Saved + "\"?>")) << bytes;
    }
  }

  // A document that declares UTF-7 loads, and what is saved loads again.
  TXmlDocumentPtr utf7 = Parse("<?xml version=\"1.0\" encoding=\"UTF-7\"?><r>a+AOk-</r>");
  EXPECT_EQ(utf7->DocumentElement().Text(), "a\xC3\xA9");
  // SaveToBytes without an argument goes by the declared encoding, so UTF-7 is replaced by UTF-8
  // here and the text must survive the change.
  TXmlDocumentPtr again = Parse(utf7->SaveToBytes());
  EXPECT_EQ(again->DocumentElement().Text(), "a\xC3\xA9");
}

// Texts beyond libxml2's own default limit of 10,000,000 bytes per node.
TEST(XmlLimits, LongValuesOfEveryKindRoundTrip)
{
  // 10,000,004 bytes, four beyond that default. The "end" shows a cut-off value, and the line feed
  // must be written as a character reference in the attribute, as a parser turns a bare one into a
  // space.
  const std::string big = std::string(10'000'000, 'x') + "\nend";
  TXmlDocumentPtr document = TXmlDocument::Create();
  TXmlNode root = document->CreateElement("r");
  document->SetDocumentElement(root);
  root.SetAttribute("a", big);
  root.AppendChild(document->CreateCDATASection(big));
  root.AppendChild(document->CreateElement("t")).SetText(big);
  root.AppendChild(document->CreateComment(big));
  for (const std::string encoding : {"UTF-8", "UTF-16"}) {
    SCOPED_TRACE(encoding);
    TXmlDocumentPtr read = Parse(document->SaveToBytes(encoding));
    const std::vector<TXmlNode> children = read->DocumentElement().ChildNodes();
    // Fatal, because the lines below index three children.
    ASSERT_EQ(children.size(), 3u);
    // Compared inside EXPECT_TRUE, since a failing EXPECT_EQ would print both long strings.
    EXPECT_TRUE(read->DocumentElement().GetAttribute("a") == big);
    EXPECT_TRUE(children[0].NodeValue() == big);
    EXPECT_TRUE(children[1].Text() == big);
    EXPECT_TRUE(children[2].NodeValue() == big);
  }
}

// One document of exactly the limit loads; a byte more is refused by the
// writer and by the reader, with the limit named.
TEST(XmlLimits, DocumentsUpToTheSizeLimitLoadAndLargerOnesAreRefusedBothWays)
{
  constexpr std::size_t limit = TXmlLimits::MaxDocumentBytes;
  TXmlDocumentPtr document = Parse("<r>x</r>");
  // All bytes but the single x: "<r>x</r>" and its line feed make 9, so the overhead is 8 and a
  // text of limit - 8 bytes fills the document to exactly the limit.
  const std::size_t overhead = document->SaveToBytes().size() - 1;
  TXmlNode root = document->DocumentElement();
  root.SetText(std::string(limit - overhead, 'x'));
  std::string bytes = document->SaveToBytes();
  ASSERT_EQ(bytes.size(), limit);
  TXmlDocumentPtr read = TXmlDocument::Create();
  EXPECT_TRUE(read->LoadXML(bytes)) << read->ParseError().Reason;
  read.reset();

  // A blank after the root is still well-formed, so nothing but the size can make this load fail.
  bytes += ' ';
  TXmlDocumentPtr refused = TXmlDocument::Create();
  EXPECT_FALSE(refused->LoadXML(bytes));
  EXPECT_EQ(refused->ParseError().Reason,
            "The document is 268435457 bytes, larger than the 268435456 bytes (256 MiB) an XML document may have");
  bytes.clear();
  // clear() keeps the memory; this gives the 256 MiB back before the next large text is built.
  bytes.shrink_to_fit();

  // One x more makes 268435457 bytes. Both ways of writing have to refuse it, with the same
  // message.
  root.SetText(std::string(limit - overhead + 1, 'x'));
  for (const auto& write :
       {std::function<void()>([&] { document->SaveToBytes(); }), std::function<void()>([&] { document->Xml(); })}) {
    try {
      write();
      ADD_FAILURE() << "written";
    } catch (const EXmlError& error) {
      EXPECT_EQ(error.Message(),
                "The document is 268435457 bytes, larger than the 268435456 bytes (256 MiB) an XML "
                "document may have: it would not load again");
    }
  }

  // A file beyond the limit is refused without reading it.
  TTempFolder folder;
  const std::string fileName = folder.File("huge.xml");
  folder.Write("huge.xml", "<r>");
  // Extends the file with zero bytes up to one byte beyond the limit. Its content is no XML, so a
  // reason that names the size shows that the size was looked at first.
  std::filesystem::resize_file(fileName, limit + 1);
  EXPECT_FALSE(refused->Load(fileName));
  EXPECT_TRUE(refused->ParseError().Reason.starts_with("The document is 268435457 bytes"))
    << refused->ParseError().Reason;
}

TEST(XmlLimits, DepthAndNamesAtTheLimitRoundTripAndBeyondItAreRefusedBothWays)
{
  // Starts from the document node, so the root element is level 1 and depth counts elements alone;
  // the text in the innermost one adds no level.
  const auto nested = [](std::size_t depth) {
    TXmlDocumentPtr document = TXmlDocument::Create();
    TXmlNode parent = document->AsNode();
    for (std::size_t level = 0; level < depth; ++level)
      parent = parent.AppendChild(document->CreateElement("e"));
    parent.SetText("leaf");
    return document;
  };
  // Uses the length for an element name and an attribute name, so at the limit both kinds have to
  // pass.
  const auto named = [](std::size_t length) {
    TXmlDocumentPtr document = Parse("<r/>");
    document->DocumentElement().AppendChild(document->CreateElement(std::string(length, 'n')));
    document->DocumentElement().SetAttribute(std::string(length, 'a'), "v");
    return document;
  };
  const auto attributed = [](std::size_t count) {
    TXmlDocumentPtr document = Parse("<r/>");
    for (std::size_t index = 0; index < count; ++index)
      document->DocumentElement().SetAttribute("a" + std::to_string(index), "v");
    return document;
  };
  // The reader reports these sentences as they stand; the writer adds ": it would not load again".
  const std::string deeper = "The document nests elements more than 1024 levels deep";
  const std::string longer = "The document holds a name of 50001 bytes, longer than the 50000 bytes a name may have";
  const std::string crowded = "The document holds an element with more than 1024 attributes, the most an element may "
                              "have";
  const struct
  {
    TXmlDocumentPtr AtLimit;
    TXmlDocumentPtr Beyond;
    std::string Breach;
  } cases[] = {
    {nested(TXmlLimits::MaxDepth), nested(TXmlLimits::MaxDepth + 1), deeper},
    {named(TXmlLimits::MaxNameBytes), named(TXmlLimits::MaxNameBytes + 1), longer},
    {attributed(TXmlLimits::MaxAttributes), attributed(TXmlLimits::MaxAttributes + 1), crowded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Breach);
    const std::string atLimit = c.AtLimit->SaveToBytes();
    TXmlDocumentPtr read = Parse(atLimit);
    // Saving what was read gives the same bytes, so nothing was lost or changed at the limit.
    EXPECT_EQ(read->SaveToBytes(), atLimit);

    // The inner catch compares the message and throws again, so that EXPECT_THROW still sees the
    // exception and also fails when nothing was thrown.
    EXPECT_THROW(
      {
        try {
          c.Beyond->SaveToBytes();
        } catch (const EXmlError& error) {
          EXPECT_EQ(error.Message(), c.Breach + ": it would not load again");
          throw;
        }
      },
      EXmlError);
    EXPECT_THROW(c.Beyond->Xml(), EXmlError);
  }
  // What another program wrote beyond the limits is refused on reading.
  std::string opening;
  std::string closing;
  // "<=" runs once more than MaxDepth, which gives one level too many.
  for (std::size_t level = 0; level <= TXmlLimits::MaxDepth; ++level) {
    opening += "<e>";
    closing += "</e>";
  }
  TXmlDocumentPtr document = TXmlDocument::Create();
  EXPECT_FALSE(document->LoadXML(opening + closing));
  EXPECT_EQ(document->ParseError().Reason, deeper);
  EXPECT_FALSE(document->LoadXML("<r><" + std::string(TXmlLimits::MaxNameBytes + 1, 'n') + "/></r>"));
  EXPECT_EQ(document->ParseError().Reason, longer);
}

namespace {

// An element named e with the attributes a0..a(count-1), each given value.
std::string Crowded(std::size_t count, const std::string& value = "\"v\"")
{
  // A count of 2 gives <e a0="v" a1="v"/>. The value brings its own quotes, so a caller can choose
  // which kind surrounds it.
  std::string text = "<e";
  for (std::size_t index = 0; index < count; ++index)
    text += " a" + std::to_string(index) + "=" + value;
  return text + "/>";
}

// ASCII text in code units of width bytes, after a byte-order mark when asked.
std::string Widened(std::string_view text, std::size_t width, bool bigEndian, bool mark)
{
  std::u32string units = mark ? U"\uFEFF" : U"";
  units.append(text.begin(), text.end());
  std::string result;
  // Splits each unit into bytes by shifting. "<" is 0x3C, so with a width of 2 it becomes 3C 00 in
  // little-endian order and 00 3C in big-endian order, where the first byte takes the highest
  // shift.
  for (const char32_t unit : units)
    for (std::size_t byte = 0; byte < width; ++byte)
      result += static_cast<char>((unit >> (8 * (bigEndian ? width - 1 - byte : byte))) & 0xFF);
  return result;
}

// ASCII text as a document declared in UTF-7, its markup characters
// encoded (so none of them is stored as its ASCII byte); spacing stands
// before the declared encoding.
std::string Utf7(std::string_view text, const std::string& spacing = " ")
{
  // The declaration stays plain ASCII, as it has to be read before the encoding is known.
  std::string result = "<?xml version=\"1.0\"" + spacing + "encoding=\"UTF-7\"?>";
  for (const char c : text)
    switch (c) {
    case '<':
      // "<" is 0x003C; its sixteen bits, filled up to three groups of six, are 0, 3 and 48, which
      // base64 writes as A, D and w.
      result += "+ADw-";
      break;
    case '>':
      result += "+AD4-";
      break;
    case '=':
      result += "+AD0-";
      break;
    case '"':
      result += "+ACI-";
      break;
    default:
      result += c;
    }
  return result;
}

// ASCII text as a document in EBCDIC (IBM037), its declaration too.
std::string Ebcdic(std::string_view text)
{
  const std::string ascii = "<?xml version=\"1.0\" encoding=\"IBM037\"?>" + std::string(text);
  const iconv_t converter = iconv_open("IBM037", "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  // IBM037 uses one byte for each character, so the result is as long as the ASCII text.
  std::string result(ascii.size(), '\0');
  char* in = const_cast<char*>(ascii.data());
  std::size_t inLeft = ascii.size();
  char* out = result.data();
  std::size_t outLeft = result.size();
  // iconv moves the pointers and lowers the counts it is given, which is why they are variables of
  // their own; it returns -1 as an unsigned value on failure.
  EXPECT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
  iconv_close(converter);
  return result;
}

} // namespace

// The parser compares each attribute of an element with all before it: an
// element with more attributes than any real file holds is refused before
// it is parsed, in every encoding the parser reads (also those whose
// markup is no ASCII byte, told by the declaration or the first bytes), and
// what looks like an attribute but is none does not count.
TEST(XmlLimits, ElementsWithTooManyAttributesAreRefusedBeforeParsing)
{
  constexpr std::size_t limit = TXmlLimits::MaxAttributes;
  const std::string crowded = "The document holds an element with more than 1024 attributes, the most an element may "
                              "have";
  const std::string atLimit = Crowded(limit);
  const std::string beyond = Crowded(limit + 1);
  // Values, text, comments, CDATA sections and instructions full of "=".
  const std::string equals(2 * limit, '=');
  // Two elements hold the full number of attributes, so the count has to start again at each
  // element. Their values contain "=", ">" and the other kind of quote, none of which may end the
  // value or the tag.
  const std::string quiet = "<?pi " + equals + "?><r><!-- " + equals + " -->" + equals + "<![CDATA[" + equals + "]]>" +
    Crowded(limit, "'=\">" + equals + "'") + Crowded(limit, "\"'=" + equals + "\"") + "</r>";
  // In the namespace case, substr(2) cuts off "<e" and the declaration takes its place in front of
  // the 1024 attributes, which makes 1025. The 70000 blanks of the late UTF-7 declaration push the
  // encoding's name beyond the first 65536 bytes.
  const struct
  {
    const char* Name;
    std::string Text;
    bool Loads;
  } cases[] = {
    {"at the limit", atLimit, true},
    {"one beyond", beyond, false},
    {"a million beyond", Crowded(1000000), false},
    {"a namespace declaration counts", "<e xmlns:p=\"u\"" + atLimit.substr(2), false},
    {"after other elements", "<r><a b=\"1\"/>" + beyond + "</r>", false},
    {"\"=\" that starts no attribute", quiet, true},
    {"UTF-16, little-endian with a mark", Widened(beyond, 2, false, true), false},
    {"UTF-16, big-endian without a mark", Widened(beyond, 2, true, false), false},
    {"UCS-4, big-endian", Widened(beyond, 4, true, false), false},
    {"UTF-16 at the limit", Widened(atLimit, 2, false, true), true},
    {"UTF-7 at the limit", Utf7(atLimit), true},
    {"UTF-7, one beyond", Utf7(beyond), false},
    {"UTF-7, a million beyond", Utf7(Crowded(1000000)), false},
    {"UTF-7, \"=\" that starts no attribute", Utf7(quiet), true},
    {"UTF-7 declared past the first 64 KiB", Utf7(beyond, std::string(70000, ' ')), false},
    {"EBCDIC at the limit", Ebcdic(atLimit), true},
    {"EBCDIC, one beyond", Ebcdic(beyond), false},
    {"EBCDIC, a million beyond", Ebcdic(Crowded(1000000)), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TXmlDocumentPtr document = TXmlDocument::Create();
    EXPECT_EQ(document->LoadXML(c.Text), c.Loads) << document->ParseError().Reason;
    // A refusal gives the same reason in each encoding, so it comes from the attribute count and
    // not from a syntax or conversion error; a document that loads leaves the reason empty.
    EXPECT_EQ(document->ParseError().Reason, c.Loads ? "" : crowded);
  }
}

TEST(XslTemplate, TransformsAndReportsProcessorMessages)
{
  TXslTemplate xslTemplate;
  // Without a style sheet there is nothing to run, so the transform throws.
  EXPECT_THROW(xslTemplate.Transform(*Parse("<r/>")), EXmlError);
  xslTemplate.SetStyleSheet(
    *Parse("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
           "<xsl:output method=\"text\"/>"
           "<xsl:template match=\"/r\"><xsl:if test=\"@stop\"><xsl:message terminate=\"yes\">stopped here</xsl:message>"
           "</xsl:if><xsl:value-of select=\"count(i)\"/></xsl:template></xsl:stylesheet>"));
  EXPECT_EQ(xslTemplate.Transform(*Parse("<r><i/><i/></r>")), "2");
  try {
    // The stop attribute makes the template end through xsl:message, whose text has to arrive in
    // the exception.
    xslTemplate.Transform(*Parse("<r stop=\"1\"/>"));
    FAIL();
  } catch (const EXmlError& e) {
    EXPECT_NE(std::string(e.what()).find("stopped here"), std::string::npos) << e.what();
  }
  EXPECT_THROW(xslTemplate.SetStyleSheet(*Parse("<notxsl/>")), EXmlError);
  EXPECT_TRUE(xslTemplate.HasStyleSheet()); // the old style sheet stays
}

TEST(XslTemplate, StyleSheetsCannotReadOrWriteFiles)
{
  TTempFolder folder;
  folder.Write("data.xml", "<secret>s</secret>");
  const std::string header = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">";
  TXslTemplate reader;
  // Setting this style sheet succeeds: document() is evaluated while transforming, so the refusal
  // shows up there.
  reader.SetStyleSheet(*Parse(header + "<xsl:template match=\"/\"><xsl:value-of select=\"document('" +
                              folder.File("data.xml") + "')\"/></xsl:template></xsl:stylesheet>"));
  try {
    std::string output = reader.Transform(*Parse("<r/>"));
    ADD_FAILURE() << output;
  } catch (const EXmlError& e) {
    EXPECT_NE(std::string(e.what()).find("denied"), std::string::npos) << e.what();
  }

  // xsl:document writes a second output file. Its folder does not exist beforehand, so the check
  // below also shows that no folder was made for it.
  TXslTemplate writer;
  writer.SetStyleSheet(*Parse("<xsl:stylesheet version=\"1.1\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                              "<xsl:template match=\"/\"><xsl:document href=\"" +
                              folder.File("made/written.txt") +
                              "\" method=\"text\">x</xsl:document></xsl:template></xsl:stylesheet>"));
  EXPECT_THROW(writer.Transform(*Parse("<r/>")), EXmlError);
  EXPECT_FALSE(std::filesystem::exists(folder.File("made")));

  // An import is resolved while the style sheet is compiled, so here SetStyleSheet itself throws
  // and no transform is needed.
  TXslTemplate importer;
  EXPECT_THROW(
    importer.SetStyleSheet(*Parse(header + "<xsl:import href=\"" + folder.File("data.xml") + "\"/></xsl:stylesheet>")),
    EXmlError);
}
