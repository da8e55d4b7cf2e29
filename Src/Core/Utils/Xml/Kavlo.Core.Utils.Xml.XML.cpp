/*
 * Helpers around the XML document classes: creating, indenting, writing and transforming
 * documents, and escaping text for XML. The writers work on an indented clone, so the caller's
 * document stays unchanged, whereas PrettyFormatXML indents the given tree in place; both use
 * IndentTree. Escaping first replaces characters XML cannot hold, then handles markup.
 * TransformXMLtoHTML reports the failures it catches through its error text and a false result,
 * while the document writers raise.
 */
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"

#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <sys/stat.h>

namespace Kavlo {

using Platform::EXmlError;
using Platform::TXmlNodeType;

namespace {

// Tab, line feed and carriage return are the only characters below 0x20 let through; 0xFFFE and
// 0xFFFF are refused.
bool IsValidXmlChar(char32_t c)
{
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xFFFD) || c >= 0x10000;
}

// Empty text counts as blank too.
bool IsBlankText(std::string_view text)
{
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool IsIndentedKind(const TXmlNode& node)
{
  const TXmlNodeType type = node.NodeType();
  return type == TXmlNodeType::Element || type == TXmlNodeType::CDataSection;
}

// Children worth indenting, and no text with content among them.
bool NeedsIndenting(const TXmlNode& node)
{
  // One piece of real text rules out the whole node, because added white space would become part
  // of its mixed content.
  bool found = false;
  for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
    if (child.NodeType() == TXmlNodeType::Text && !IsBlankText(child.NodeValue()))
      return false;
    found = found || IsIndentedKind(child);
  }
  return found;
}

// Puts each element or CDATA child on its own line and recurses into it, leaving indent as it
// found it. With step 1, indent 0 and tabs, a root's children are preceded by CR LF and one tab,
// their children by two, and the root's end tag by CR LF alone.
void IndentTree(const TXmlNode& node, int step, int& indent, char fill)
{
  if (node.NodeType() == TXmlNodeType::Text || !NeedsIndenting(node))
    return;
  const TXmlDocumentPtr document = node.OwnerDocument();
  TXmlNode mutableNode = node;
  indent += step;
  const std::string lineBreak = "\r\n" + std::string(static_cast<std::size_t>(indent), fill);
  for (TXmlNode child = node.FirstChild(); child;) {
    // Fetched before the child is removed, since a removed node no longer leads to its sibling.
    const TXmlNode next = child.NextSibling();
    if (child.NodeType() == TXmlNodeType::Text) {
      // Only blank text gets this far, as NeedsIndenting turned down the rest. Dropping it keeps
      // repeated formatting from piling up line breaks.
      mutableNode.RemoveChild(child);
    } else if (IsIndentedKind(child)) {
      mutableNode.InsertBefore(document->CreateTextNode(lineBreak), child);
      IndentTree(child, step, indent, fill);
    }
    child = next;
  }
  // Lowered before the last line break so that the end tag lines up with its start tag.
  indent -= step;
  mutableNode.AppendChild(document->CreateTextNode("\r\n" + std::string(static_cast<std::size_t>(indent), fill)));
}

// The document as the writer gives it: a copy indented with tabs and
// declared standalone.
TXmlDocumentPtr IndentedCopy(const TXmlDocumentPtr& xmlDoc, const std::string& encoding)
{
  if (!xmlDoc)
    throw Exception("TXMLHelper.WriteDocument: Document60 cannot be nil");
  TXmlDocumentPtr copy = xmlDoc->Clone();
  int indent = 0;
  if (TXmlNode root = copy->DocumentElement())
    IndentTree(root, 1, indent, '\t');
  copy->SetXmlDeclaration("1.0", encoding, true);
  return copy;
}

// The view returned points at a literal, not into bytes, so it stays valid when the caller edits
// the buffer.
std::string_view ByteOrderMark(std::string_view bytes)
{
  for (std::string_view bom :
       {std::string_view("\xEF\xBB\xBF"), std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF")})
    if (bytes.substr(0, bom.size()) == bom)
      return bom;
  return {};
}

// Names are compared without regard to case, and an empty one means UTF-8. Other encodings get no
// mark.
std::string ByteOrderMarkFor(const std::string& encoding)
{
  const std::string name = Platform::Utf8UpperCase(encoding);
  if (name.empty() || name == "UTF-8")
    return "\xEF\xBB\xBF";
  if (name == "UTF-16" || name == "UTF-16LE")
    return "\xFF\xFE";
  if (name == "UTF-16BE")
    return "\xFE\xFF";
  return {};
}

} // namespace

TXmlDocumentPtr NewXMLDocument(bool raiseOnFailure)
{
  try {
    return TXmlDocument::Create();
  } catch (const Exception&) {
    if (raiseOnFailure)
      throw Exception("Error : MSXML Version 6 and 4 could not be loaded");
    return nullptr;
  }
}

std::shared_ptr<TXslTemplate> NewXSLTemplate()
{
  return std::make_shared<TXslTemplate>();
}

TXmlDocumentPtr GetEmptyXMLDoc()
{
  TXmlDocumentPtr document = NewXMLDocument();
  document->SetXmlDeclaration("1.0", "UTF-8");
  return document;
}

void TXMLHelper::WriteDocumentToStream(const TXmlDocumentPtr& xmlDoc, Platform::TStream* stream,
                                       const std::string& Encoding, bool writeBOM)
{
  if (!stream)
    throw Exception("TXMLHelper.WriteDocument: stream cannot be nil");
  std::string bytes = IndentedCopy(xmlDoc, Encoding)->SaveToBytes(Encoding);
  const std::string_view bom = ByteOrderMark(bytes);
  // The saved bytes may or may not begin with a mark, so both cases are brought in line with
  // writeBOM: an existing mark is cut off or kept, and a lacking one is added. Without a mark the
  // erase removes zero bytes.
  if (!writeBOM)
    bytes.erase(0, bom.size());
  else if (bom.empty())
    bytes.insert(0, ByteOrderMarkFor(Encoding));
  stream->WriteBuffer(bytes);
}

std::string TXMLHelper::WriteDocumentToString(const TXmlDocumentPtr& xmlDoc)
{
  return IndentedCopy(xmlDoc, {})->Xml();
}

bool XMLLoadFromStream(const TXmlDocumentPtr& document, Platform::TStream& stream)
{
  return document->LoadXML(stream.ReadToEnd());
}

void XMLSaveToStream(const TXmlDocumentPtr& document, Platform::TStream& stream)
{
  stream.WriteBuffer(document->SaveToBytes());
}

bool XMLHasAttribute(const TXmlNode& element, std::string_view name)
{
  return element.HasAttribute(name);
}

std::string GetNamespacesFromDocumentRootNode(const TXmlDocumentPtr& document, std::string_view prefix)
{
  std::string result;
  const TXmlNode root = document ? document->DocumentElement() : TXmlNode();
  if (!root)
    return result;
  // A default namespace takes the caller's prefix: xmlns="urn:a" with prefix x gives
  // xmlns:x="urn:a". Each declaration ends in a blank, the last one too.
  for (const auto& [declaredPrefix, uri] : root.NamespaceDeclarations()) {
    result += "xmlns:";
    result += declaredPrefix.empty() ? prefix : std::string_view(declaredPrefix);
    result += "=\"" + uri + "\" ";
  }
  return result;
}

std::string EscapeForXML(std::string_view text, bool quotes, bool cdata)
{
  // Invalid characters go first, since escaping cannot make them legal in XML.
  const std::string valid = StripInvalidXML(text);
  std::string result;
  result.reserve(valid.size() + valid.size() / 8);
  // In CDATA mode quotes has no effect and markup stays as it is; only the end marker is split
  // over two sections. For a]]>b the loop appends a, then ]]]]><![CDATA[>, and the rest adds b,
  // which a parser reads back as a]]>b.
  if (cdata) {
    std::size_t start = 0;
    for (std::size_t end; (end = valid.find("]]>", start)) != std::string::npos; start = end + 3)
      result.append(valid, start, end - start).append("]]]]><![CDATA[>");
    return result.append(valid, start, std::string::npos);
  }
  for (const char c : valid) {
    switch (c) {
    case '&':
      result += "&amp;";
      break;
    case '<':
      result += "&lt;";
      break;
    case '>':
      result += "&gt;";
      break;
    case '\'':
      result += quotes ? "&#39;" : "'";
      break;
    case '"':
      result += quotes ? "&quot;" : "\"";
      break;
    default:
      result += c;
    }
  }
  return result;
}

std::string UnEscapeForXML(std::string_view text)
{
  static constexpr std::pair<std::string_view, char> Entities[] = {
    {"&quot;", '"'}, {"&#39;", '\''}, {"&gt;", '>'}, {"&lt;", '<'}, {"&amp;", '&'}};
  std::string result;
  result.reserve(text.size());
  // A single pass, so decoded text is not decoded again: &amp;lt; becomes &lt; and not a bare
  // less-than sign. An ampersand that starts none of the listed entities is copied unchanged.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '&') {
      bool decoded = false;
      for (const auto& [entity, character] : Entities)
        if (text.substr(i, entity.size()) == entity) {
          result += character;
          // One less than the entity's length, because the loop adds the last step.
          i += entity.size() - 1;
          decoded = true;
          break;
        }
      if (!decoded)
        result += c;
    } else if (c == '\n') {
      // A lone line feed grows to CR LF; an existing CR LF is taken as a pair below so that it is
      // not doubled, and a lone CR stays.
      result += "\r\n";
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      result += "\r\n";
      ++i;
    } else {
      result += c;
    }
  }
  return result;
}

namespace {

// The text with each character XML cannot hold replaced by a blank, or left
// out when keepLength is false.
std::string WithoutInvalidXML(std::string_view text, bool keepLength)
{
  std::string result;
  result.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const unsigned char byte = static_cast<unsigned char>(text[pos]);
    char32_t c = byte;
    // ASCII bytes stand for themselves; for others DecodeUtf8 has to move pos forward, or the loop
    // would not end.
    if (byte < 0x80)
      ++pos;
    else
      c = Platform::DecodeUtf8(text, pos);
    if (IsValidXmlChar(c))
      Platform::AppendUtf8(result, c);
    else if (keepLength)
      result += ' ';
  }
  return result;
}

} // namespace

std::string StripInvalidXML(std::string_view text)
{
  return WithoutInvalidXML(text, true);
}

std::string RemoveInvalidXML(std::string_view text)
{
  return WithoutInvalidXML(text, false);
}

// Changes the given tree itself, filling with spaces where the document writers use tabs. The
// caller's indent is the starting depth and has its old value afterwards.
void PrettyFormatXML(const TXmlNode& node, int step, int& indent)
{
  IndentTree(node, step, indent, ' ');
}

bool TransformXMLtoHTML(const std::string& outputFile, const std::string& styleSheetFile,
                        const TXmlDocumentPtr& document, std::string& errorText, const TXslParameters& parameters)
{
  errorText.clear();
  TXmlDocumentPtr styleSheet;
  try {
    styleSheet = TXmlDocument::Create();
  } catch (const Exception& e) {
    errorText = "Error creating stylesheet DOM : " + e.Message();
    return false;
  }
  // White space inside xsl:text is part of the output.
  styleSheet->SetPreserveWhiteSpace(true);
  if (!styleSheet->Load(styleSheetFile)) {
    const Platform::TXmlParseError& error = styleSheet->ParseError();
    errorText = "Error parsing xslt file - reason: " + error.Reason + ", source text: " + error.SrcText + "\r\n" +
      "XSLT file: " + styleSheetFile;
    return false;
  }
  TXslTemplate xslTemplate;
  try {
    xslTemplate.SetStyleSheet(*styleSheet);
  } catch (const Exception& e) {
    errorText = "Error assigning stylesheet : " + e.Message();
    return false;
  }
  // Tested after the style sheet is loaded and assigned, so a style sheet error is the one
  // reported when both are at fault.
  if (!document) {
    errorText = "Error assigning processor input : no document";
    return false;
  }
  try {
    xslTemplate.TransformToFile(*document, outputFile, parameters);
  } catch (const Exception& e) {
    errorText = e.Message().empty() ? std::string("Error transforming xml") : "Error transforming xml : " + e.Message();
    return false;
  }
  struct stat info;
  // The result depends on the output file being there. If it is not, the function returns false
  // with errorText still empty.
  return ::stat(outputFile.c_str(), &info) == 0;
}

} // namespace Kavlo
