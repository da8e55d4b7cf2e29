/*
 * Reads, edits, queries and writes XML as a DOM over libxml2 trees. Loading checks size and
 * attribute counts, parses with document types refused, checks depth and names, strips blank text
 * unless told to keep it, and then swaps the new tree in; writing checks the same limits, so
 * output stays loadable. Node handles are a raw node pointer plus a shared pointer to their
 * document, which therefore outlives them. The document owns its current tree, the trees it
 * replaced and a list of detached nodes; create, insert and remove operations must keep that list
 * exact, or nodes leak or are freed twice.
 */
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Services/Kavlo.Platform.Services.XmlAttributeScan.h"
#include "Platform/Services/Kavlo.Platform.Services.XmlLibrary.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/valid.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>

namespace Kavlo::Platform {

using namespace XmlLibrary;

namespace {

// An output buffer of libxml2 that doubles as it grows; the default grows by
// a few bytes a time, which costs a copy per write where realloc cannot
// extend in place.
class TXmlOutput
{
public:
  TXmlOutput() : FBuffer(xmlBufferCreate())
  {
    if (!FBuffer)
      throw std::bad_alloc();
    xmlBufferSetAllocationScheme(FBuffer, XML_BUFFER_ALLOC_DOUBLEIT);
  }
  ~TXmlOutput() { xmlBufferFree(FBuffer); }
  // A copy would free the same buffer twice.
  TXmlOutput(const TXmlOutput&) = delete;
  TXmlOutput& operator=(const TXmlOutput&) = delete;

  xmlBufferPtr Buffer() const { return FBuffer; }
  // The view points into the buffer, so it holds only until the next write or the end of this
  // object; callers copy it before returning.
  std::string_view Text() const
  {
    return {reinterpret_cast<const char*>(xmlBufferContent(FBuffer)),
            static_cast<std::size_t>(xmlBufferLength(FBuffer))};
  }

private:
  xmlBufferPtr FBuffer;
};

// Whether a document written in the encoding loads again: the encoding
// writes XML markup as ASCII does (so the declaration can be read), or it is
// UTF-16, which the parser recognises by its byte pattern.
bool IsReadableSaveEncoding(const std::string& name)
{
  // Upper case is for the comparison only; the library gets the name as the caller wrote it.
  std::string upper = name;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  if (upper == "UTF-8" || upper == "UTF-16" || upper == "UTF-16LE" || upper == "UTF-16BE")
    return true;
  xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(name.c_str());
  if (!handler)
    return true; // unknown: saving reports it
  // A sample of the characters that markup, names and references are made of, all ASCII. An
  // encoding that changes even one of them fails the comparison below.
  static constexpr std::string_view Markup =
    "<?xml version=\"1.0\" encoding='x' standalone=\"yes\"?>\t\r\n<a:b-c_d.e f=\"&#38;&lt;\"/>"
    "<![CDATA[]]><!-- -->ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+%()";
  TXmlOutput in;
  TXmlOutput out;
  xmlBufferAdd(in.Buffer(), reinterpret_cast<const xmlChar*>(Markup.data()), static_cast<int>(Markup.size()));
  const int written = xmlCharEncOutFunc(handler, out.Buffer(), in.Buffer());
  // UTF-7, for example, writes "+" as "+-", so its output differs from the sample and the encoding
  // is turned down. A negative count means that the conversion itself failed.
  const bool same = written >= 0 && out.Text() == Markup;
  xmlCharEncCloseFunc(handler);
  return same;
}

// The 1-based line of text, without its line break; "" for no line.
std::string LineOf(std::string_view text, int line)
{
  if (line < 1)
    return {};
  std::size_t start = 0;
  for (int i = 1; i < line; ++i) {
    start = text.find('\n', start);
    if (start == std::string_view::npos)
      return {};
    ++start;
  }
  std::size_t end = text.find('\n', start);
  return TrimLineEnd(std::string(text.substr(start, end == std::string_view::npos ? end : end - start)));
}

std::string SizeText(std::size_t bytes)
{
  return std::to_string(bytes) + " bytes";
}

// The "(256 MiB)" is fixed text beside the computed byte count, so it has to change together with
// MaxDocumentBytes.
std::string TooLargeText(std::size_t bytes)
{
  return "The document is " + SizeText(bytes) + ", larger than the " + SizeText(TXmlLimits::MaxDocumentBytes) +
    " (256 MiB) an XML document may have";
}

// What the name breaks of TXmlLimits; "" when it keeps to them.
std::string NameBreach(const xmlChar* name)
{
  // A null name keeps to the limit: the default namespace has no prefix, and callers pass prefixes
  // unchecked.
  if (!name || static_cast<std::size_t>(xmlStrlen(name)) <= TXmlLimits::MaxNameBytes)
    return {};
  return "The document holds a name of " + SizeText(static_cast<std::size_t>(xmlStrlen(name))) + ", longer than the " +
    SizeText(TXmlLimits::MaxNameBytes) + " a name may have";
}

// What the node's names and attributes break of TXmlLimits; "" when they
// keep to them.
std::string NodeBreach(xmlNodePtr node)
{
  std::string breach = NameBreach(node->name);
  // Only elements carry attributes and namespace declarations; for a processing instruction the
  // target name is all there is to check.
  if (breach.empty() && node->type == XML_ELEMENT_NODE) {
    std::size_t attributes = 0;
    if (node->ns)
      breach = NameBreach(node->ns->prefix);
    for (xmlAttrPtr attr = node->properties; attr && breach.empty(); attr = attr->next, ++attributes) {
      breach = NameBreach(attr->name);
      if (breach.empty() && attr->ns)
        breach = NameBreach(attr->ns->prefix);
    }
    // Namespace declarations count towards the same total as attributes: three attributes and two
    // xmlns declarations make five. libxml2 keeps them in a list of their own, hence the second
    // loop.
    for (xmlNsPtr ns = node->nsDef; ns && breach.empty(); ns = ns->next, ++attributes)
      breach = NameBreach(ns->prefix);
    if (breach.empty() && attributes > TXmlLimits::MaxAttributes)
      breach = TooManyAttributesText();
  }
  return breach;
}

// What the tree breaks of TXmlLimits (depth, names); "" when it keeps to
// them. Walks without recursion, so any depth is safe to check.
std::string TreeBreach(xmlDocPtr doc)
{
  // The number of elements above the current node; it must rise and fall with each step down or
  // up.
  std::size_t depth = 0;
  for (xmlNodePtr node = doc->children; node;) {
    // Other node types have fixed names given by the library, not names from the document.
    if (node->type == XML_ELEMENT_NODE || node->type == XML_PI_NODE)
      if (std::string breach = NodeBreach(node); !breach.empty())
        return breach;
    // The root is checked at depth 0, so exactly MaxDepth nested levels pass and an element with
    // MaxDepth elements above it is refused.
    if (node->type == XML_ELEMENT_NODE && depth == TXmlLimits::MaxDepth)
      return "The document nests elements more than " + std::to_string(TXmlLimits::MaxDepth) + " levels deep";
    if (node->type == XML_ELEMENT_NODE && node->children) {
      ++depth;
      node = node->children;
      continue;
    }
    // Climbs until a node has a next sibling or sits at the top level. In <a><b/></a>, b has no
    // sibling, so the walk returns to a at depth 0 and stops there because its parent is the
    // document; a has no sibling either, which ends the walk.
    while (node && !node->next && node->parent != reinterpret_cast<xmlNodePtr>(doc)) {
      node = node->parent;
      --depth;
    }
    node = node ? node->next : nullptr;
  }
  return {};
}

// Raises EXmlError when the document could not be read back.
void CheckWritable(xmlDocPtr doc)
{
  if (const std::string breach = TreeBreach(doc); !breach.empty())
    throw EXmlError(breach + ": it would not load again");
}

// Applies the limit that LoadXML sets on its input to finished output, passing the bytes through
// when they fit.
std::string CheckedWritten(std::string bytes)
{
  if (bytes.size() > TXmlLimits::MaxDocumentBytes)
    throw EXmlError(TooLargeText(bytes.size()) + ": it would not load again");
  return bytes;
}

// The parser's document-type callback: a DTD stops the parse before its
// declarations are read, so no entity is ever defined or expanded.
void RefuseDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*)
{
  // LoadXML leaves the address of a local flag in _private. The flag is needed because a stopped
  // parse would otherwise look like any malformed document.
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  *static_cast<bool*>(parser->_private) = true;
  xmlStopParser(parser);
}

// Tests for the four XML white space characters only; null and empty text count as blank.
bool IsBlank(const xmlChar* text)
{
  for (; text && *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n')
      return false;
  return true;
}

// Blank text is written as it is, so indentation keeps its CR LF line breaks
// instead of turning each CR into a character reference.
void MarkBlankTextRaw(xmlNodePtr text)
{
  // libxml2 tells raw text from escaped text by the name pointer of the node, not by its content.
  // The name has to be set back for text that is no longer blank, or a "<" in it would be written
  // unescaped.
  if (text && text->type == XML_TEXT_NODE)
    text->name = IsBlank(text->content) ? xmlStringTextNoenc : xmlStringText;
}

// Recurses once per element level, so the depth must have been bounded by TreeBreach before. It
// frees nodes outright, which is allowed only while no handle on the tree exists.
void StripBlankText(xmlNodePtr parent, bool preserve)
{
  for (xmlNodePtr child = parent->children; child;) {
    // Fetched first because the child may be freed below.
    xmlNodePtr next = child->next;
    if (child->type == XML_TEXT_NODE && !preserve && IsBlank(child->content)) {
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    } else if (child->type == XML_ELEMENT_NODE) {
      // xml:space applies to the element and everything below it until another xml:space overrides
      // it; a value other than "preserve" turns stripping on again.
      bool childPreserve = preserve;
      if (xmlChar* space = xmlGetNsProp(child, X("space"), XML_XML_NAMESPACE)) {
        childPreserve = xmlStrEqual(space, X("preserve"));
        xmlFree(space);
      }
      StripBlankText(child, childPreserve);
    }
    child = next;
  }
}

std::string QualifiedName(const xmlChar* name, xmlNsPtr ns)
{
  std::string result;
  if (ns && ns->prefix)
    result = FromXml(ns->prefix) + ":";
  return result + FromXml(name);
}

// Compares the name as written, prefix included, and not by namespace URI: "a:id" does not find
// "b:id" even when both prefixes stand for one URI.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view name)
{
  for (xmlAttrPtr attr = element->properties; attr; attr = attr->next)
    if (QualifiedName(attr->name, attr->ns) == name)
      return attr;
  return nullptr;
}

std::string DumpNode(xmlDocPtr doc, xmlNodePtr node)
{
  TXmlOutput output;
  xmlNodeDump(output.Buffer(), doc, node, 0, 0);
  std::string result(output.Text());
  // libxml2 writes an attribute with the blank that separates it from the tag name; " id=\"1\""
  // becomes "id=\"1\"".
  if (node->type == XML_ATTRIBUTE_NODE && !result.empty() && result.front() == ' ')
    result.erase(0, 1);
  return result;
}

// Sets the value as it is; libxml2's own setters would read entity
// references in it.
void SetAttributeValue(xmlAttrPtr attr, std::string_view value)
{
  // The document finds IDs by value, and xmlRemoveID reads that value from the attribute, so this
  // has to happen before the old value is freed.
  if (attr->atype == XML_ATTRIBUTE_ID && attr->doc) {
    xmlRemoveID(attr->doc, attr);
    attr->atype = static_cast<xmlAttributeType>(0);
  }
  xmlFreeNodeList(attr->children);
  // Cleared at once so that an early return or a failed allocation leaves an empty attribute and
  // not pointers to freed nodes.
  attr->children = attr->last = nullptr;
  if (value.empty())
    return;
  xmlNodePtr text = xmlNewDocTextLen(attr->doc, X(std::string(value)), static_cast<int>(value.size()));
  if (!text)
    throw EXmlError("Cannot set the value of an attribute");
  text->parent = reinterpret_cast<xmlNodePtr>(attr);
  attr->children = attr->last = text;
}

bool CanHoldChildren(xmlNodePtr node)
{
  return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE;
}

bool IsChildType(xmlElementType type)
{
  return type == XML_ELEMENT_NODE || type == XML_TEXT_NODE || type == XML_CDATA_SECTION_NODE ||
    type == XML_COMMENT_NODE || type == XML_PI_NODE;
}

// Links child before reference (or last) without merging neighbouring text
// nodes, as xmlAddChild would, so every node keeps its identity.
void LinkChild(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr reference)
{
  // The child must be detached already, and the reference must be null or a child of parent.
  // Putting B before C in the list A, C sets B between them and then redirects A's next and C's
  // prev; at either end the parent's children or last pointer changes instead.
  child->parent = parent;
  child->next = reference;
  child->prev = reference ? reference->prev : parent->last;
  if (child->prev)
    child->prev->next = child;
  else
    parent->children = child;
  if (reference)
    reference->prev = child;
  else
    parent->last = child;
}

void ValidateName(const std::string& name, const char* what)
{
  // The 0 forbids blanks around the name. Colons are accepted, so prefixed names pass.
  if (name.empty() || xmlValidateName(X(name), 0) != 0)
    throw EXmlError("\"" + name + "\" is not a valid " + what + " name");
}

// Parses "xmlns:a='uri' xmlns:b=\"uri\"" into (prefix, URI) pairs.
std::vector<std::pair<std::string, std::string>> ParseNamespaceDeclarations(std::string_view text)
{
  std::vector<std::pair<std::string, std::string>> result;
  std::size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
      ++pos;
  };
  auto fail = [&] {
    throw EXmlError("Invalid selection namespace declarations \"" + std::string(text) + "\" at position " +
                    std::to_string(pos + 1));
  };
  // For "xmlns:a='u'" pos goes to 6, the equals sign is at 7 and the quotes at 8 and 10, giving
  // ("a", "u") and pos 11. Empty or blank text gives an empty list.
  for (skipBlanks(); pos < text.size(); skipBlanks()) {
    if (text.substr(pos, 6) != "xmlns:")
      fail();
    pos += 6;
    const std::size_t equals = text.find('=', pos);
    if (equals == std::string_view::npos || equals == pos)
      fail();
    std::string prefix(text.substr(pos, equals - pos));
    pos = equals + 1;
    if (pos >= text.size() || (text[pos] != '\'' && text[pos] != '"'))
      fail();
    // Looks for the same quote character that opened the value, so the other kind may appear
    // inside it.
    const std::size_t close = text.find(text[pos], pos + 1);
    if (close == std::string_view::npos)
      fail();
    result.emplace_back(std::move(prefix), std::string(text.substr(pos + 1, close - pos - 1)));
    pos = close + 1;
  }
  return result;
}

} // namespace

// ---------------------------------------------------------------- TXmlNode

xmlNodePtr TXmlNode::RequireElement(const char* operation) const
{
  // Guards operations that touch element-only fields; the operation's name goes into the error
  // text.
  if (!FNode || FNode->type != XML_ELEMENT_NODE)
    throw EXmlError(std::string(operation) + " needs an element, not " + (FNode ? NodeName() : "an empty node"));
  return FNode;
}

TXmlNodeType TXmlNode::NodeType() const
{
  if (!FNode)
    return TXmlNodeType::Other;
  switch (FNode->type) {
  case XML_ELEMENT_NODE:
    return TXmlNodeType::Element;
  case XML_ATTRIBUTE_NODE:
    return TXmlNodeType::Attribute;
  case XML_TEXT_NODE:
    return TXmlNodeType::Text;
  case XML_CDATA_SECTION_NODE:
    return TXmlNodeType::CDataSection;
  case XML_PI_NODE:
    return TXmlNodeType::ProcessingInstruction;
  case XML_COMMENT_NODE:
    return TXmlNodeType::Comment;
  case XML_DOCUMENT_NODE:
    return TXmlNodeType::Document;
  default:
    return TXmlNodeType::Other;
  }
}

int TXmlNode::Line() const
{
  const long line = FNode ? xmlGetLineNo(FNode) : 0;
  // libxml2 answers -1 when it cannot tell the line; callers see 0 for that and for an empty node.
  return line > 0 ? static_cast<int>(line) : 0;
}

std::string TXmlNode::NodeName() const
{
  switch (NodeType()) {
  case TXmlNodeType::Element:
    return QualifiedName(FNode->name, FNode->ns);
  case TXmlNodeType::Attribute:
    return QualifiedName(FNode->name, reinterpret_cast<xmlAttrPtr>(FNode)->ns);
  case TXmlNodeType::ProcessingInstruction:
    return FromXml(FNode->name);
  case TXmlNodeType::Text:
    return "#text";
  case TXmlNodeType::CDataSection:
    return "#cdata-section";
  case TXmlNodeType::Comment:
    return "#comment";
  case TXmlNodeType::Document:
    return "#document";
  case TXmlNodeType::Other:
    break;
  }
  return {};
}

// Elements and documents have no value of their own and give ""; Text collects the content below
// them.
std::string TXmlNode::NodeValue() const
{
  switch (NodeType()) {
  case TXmlNodeType::Text:
  case TXmlNodeType::CDataSection:
  case TXmlNodeType::Comment:
  case TXmlNodeType::ProcessingInstruction:
  case TXmlNodeType::Attribute:
    return TakeXml(xmlNodeGetContent(FNode));
  default:
    return {};
  }
}

void TXmlNode::SetNodeValue(std::string_view value)
{
  switch (NodeType()) {
  case TXmlNodeType::Text:
  case TXmlNodeType::CDataSection:
  case TXmlNodeType::Comment:
  case TXmlNodeType::ProcessingInstruction:
    // For these types libxml2 stores the bytes literally, without reading entity references.
    xmlNodeSetContentLen(FNode, X(std::string(value)), static_cast<int>(value.size()));
    // The new value may have changed from blank to not blank or back, so the output mode is set
    // again; other node types are left alone.
    MarkBlankTextRaw(FNode);
    break;
  case TXmlNodeType::Attribute:
    SetAttributeValue(reinterpret_cast<xmlAttrPtr>(FNode), value);
    break;
  default:
    throw EXmlError("The value of " + (FNode ? NodeName() : std::string("an empty node")) + " cannot be set");
  }
}

std::string TXmlNode::Text() const
{
  return FNode ? TakeXml(xmlNodeGetContent(FNode)) : std::string();
}

void TXmlNode::SetText(std::string_view text)
{
  if (NodeType() != TXmlNodeType::Element) {
    SetNodeValue(text);
    return;
  }
  // Removing moves the head of the list, so it is read anew each time. The removed children go to
  // the document's detached nodes, and handles on them keep working.
  while (FNode->children)
    RemoveChild(TXmlNode(FDocument, FNode->children));
  AppendChild(FDocument->CreateTextNode(text));
}

std::string TXmlNode::Xml() const
{
  if (!FNode)
    return {};
  if (FNode->type == XML_DOCUMENT_NODE)
    return FDocument->Xml();
  return DumpNode(FDocument->FDoc, FNode);
}

TXmlNode TXmlNode::ParentNode() const
{
  return FNode && FNode->parent ? TXmlNode(FDocument, FNode->parent) : TXmlNode();
}

TXmlNode TXmlNode::FirstChild() const
{
  // libxml2 keeps an attribute's value as text nodes below it; they are hidden here and read
  // through NodeValue.
  return FNode && FNode->type != XML_ATTRIBUTE_NODE && FNode->children ? TXmlNode(FDocument, FNode->children)
                                                                       : TXmlNode();
}

TXmlNode TXmlNode::LastChild() const
{
  return FNode && FNode->type != XML_ATTRIBUTE_NODE && FNode->last ? TXmlNode(FDocument, FNode->last) : TXmlNode();
}

TXmlNode TXmlNode::NextSibling() const
{
  // The next and prev pointers of an attribute lead to other attributes, which are not siblings in
  // the DOM sense.
  return FNode && FNode->type != XML_ATTRIBUTE_NODE && FNode->next ? TXmlNode(FDocument, FNode->next) : TXmlNode();
}

TXmlNode TXmlNode::PreviousSibling() const
{
  return FNode && FNode->type != XML_ATTRIBUTE_NODE && FNode->prev ? TXmlNode(FDocument, FNode->prev) : TXmlNode();
}

// The result is a snapshot, so a caller may move or remove children while going through it.
std::vector<TXmlNode> TXmlNode::ChildNodes() const
{
  std::vector<TXmlNode> result;
  for (TXmlNode child = FirstChild(); child; child = child.NextSibling())
    result.push_back(child);
  return result;
}

bool TXmlNode::HasChildNodes() const
{
  return static_cast<bool>(FirstChild());
}

TXmlNode TXmlNode::AppendChild(const TXmlNode& child)
{
  return InsertBefore(child, TXmlNode());
}

TXmlNode TXmlNode::InsertBefore(const TXmlNode& child, const TXmlNode& reference)
{
  // Every check comes before the first change, so a refused insertion leaves the tree as it was.
  if (!FNode || !CanHoldChildren(FNode))
    throw EXmlError((FNode ? NodeName() : std::string("An empty node")) + " cannot hold child nodes");
  // Memory is owned per document; ImportNode makes a copy that this document owns.
  if (!child || child.FDocument != FDocument)
    throw EXmlError("The node to insert belongs to another document");
  if (!IsChildType(child.FNode->type))
    throw EXmlError(child.NodeName() + " cannot be inserted as a child node");
  if (reference && reference.FNode->parent != FNode)
    throw EXmlError("The reference node is not a child of " + NodeName());
  // Already in place. Going on would link the node before itself and make its next pointer a loop.
  if (child == reference)
    return child;
  // Starts at this node itself, so inserting a node into itself is refused as well as inserting it
  // into a descendant.
  for (xmlNodePtr ancestor = FNode; ancestor; ancestor = ancestor->parent)
    if (ancestor == child.FNode)
      throw EXmlError("A node cannot be inserted below itself");
  if (FNode->type == XML_DOCUMENT_NODE) {
    if (child.FNode->type == XML_TEXT_NODE || child.FNode->type == XML_CDATA_SECTION_NODE)
      throw EXmlError("Text cannot be inserted at the top level of a document");
    // The present root may be inserted again, which moves it, for instance behind a comment.
    xmlNodePtr root = xmlDocGetRootElement(FDocument->FDoc);
    if (child.FNode->type == XML_ELEMENT_NODE && root && root != child.FNode)
      throw EXmlError("Only one top level element is allowed in an XML document");
  }
  // A node that already has a place is moved, not copied.
  if (child.FNode->parent) {
    xmlUnlinkNode(child.FNode);
  }
  // From here the tree frees the node; if it stayed among the detached nodes, the destructor would
  // free it twice.
  FDocument->Linked(child.FNode);
  LinkChild(FNode, child.FNode, reference.FNode);
  return child;
}

TXmlNode TXmlNode::RemoveChild(const TXmlNode& child)
{
  // An attribute also has the element as its parent, so the parent test alone would let it
  // through; RemoveAttribute handles those.
  if (!FNode || !child || child.FNode->parent != FNode || child.FNode->type == XML_ATTRIBUTE_NODE)
    throw EXmlError("The node to remove is not a child of " + (FNode ? NodeName() : std::string("an empty node")));
  xmlUnlinkNode(child.FNode);
  // The node is kept, not freed, so the returned handle can be inserted again.
  FDocument->Unlinked(child.FNode);
  return child;
}

std::vector<TXmlNode> TXmlNode::Attributes() const
{
  std::vector<TXmlNode> result;
  if (FNode && FNode->type == XML_ELEMENT_NODE)
    for (xmlAttrPtr attr = FNode->properties; attr; attr = attr->next)
      result.push_back(TXmlNode(FDocument, reinterpret_cast<xmlNodePtr>(attr)));
  return result;
}

bool TXmlNode::HasAttribute(std::string_view name) const
{
  return FNode && FNode->type == XML_ELEMENT_NODE && FindAttribute(FNode, name);
}

// Tells a missing attribute (no value) from an empty one ("").
std::optional<std::string> TXmlNode::GetAttribute(std::string_view name) const
{
  xmlAttrPtr attr = FNode && FNode->type == XML_ELEMENT_NODE ? FindAttribute(FNode, name) : nullptr;
  if (!attr)
    return std::nullopt;
  return TakeXml(xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr)));
}

void TXmlNode::SetAttribute(std::string_view name, std::string_view value)
{
  xmlNodePtr element = RequireElement("SetAttribute");
  xmlAttrPtr attr = FindAttribute(element, name);
  if (!attr) {
    const std::string attributeName(name);
    ValidateName(attributeName, "attribute");
    // Created without a value, which SetAttributeValue then sets literally. A colon stays part of
    // the name and no namespace is looked up; FindAttribute still finds it by the full text.
    attr = xmlNewProp(element, X(attributeName), nullptr);
    if (!attr)
      throw EXmlError("Cannot create the attribute \"" + attributeName + "\"");
  }
  SetAttributeValue(attr, value);
}

void TXmlNode::RemoveAttribute(std::string_view name)
{
  if (xmlAttrPtr attr = FindAttribute(RequireElement("RemoveAttribute"), name)) {
    xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(attr));
    FDocument->Unlinked(reinterpret_cast<xmlNodePtr>(attr));
  }
}

// Lists only what this element itself declares, not what it inherits from its ancestors.
std::vector<std::pair<std::string, std::string>> TXmlNode::NamespaceDeclarations() const
{
  std::vector<std::pair<std::string, std::string>> result;
  if (FNode && FNode->type == XML_ELEMENT_NODE)
    for (xmlNsPtr ns = FNode->nsDef; ns; ns = ns->next)
      result.emplace_back(FromXml(ns->prefix), FromXml(ns->href));
  return result;
}

std::vector<TXmlNode> TXmlNode::SelectNodes(std::string_view xpath) const
{
  if (!FNode)
    throw EXmlError("Cannot select from an empty node");
  TErrorCapture capture;
  const std::string expression(xpath);
  xmlXPathContextPtr context = xmlXPathNewContext(FDocument->FDoc);
  // Relative expressions start at this node, while those beginning with "/" start at the document.
  context->node = FNode;
  // Only prefixes given to SetSelectionNamespaces are known to the expression. XPath 1.0 has no
  // default namespace, so elements in one need a prefix here too.
  for (const auto& [prefix, uri] : FDocument->FSelectionNamespaces)
    xmlXPathRegisterNs(context, X(prefix), X(uri));
  xmlXPathObjectPtr value = xmlXPathEvalExpression(X(expression), context);
  // The result does not depend on the context, which is freed here so that the error path below
  // cannot leak it.
  xmlXPathFreeContext(context);
  if (!value)
    throw EXmlError("Invalid XPath expression \"" + expression + "\": " + capture.Messages());
  std::vector<TXmlNode> result;
  const bool isNodeSet = value->type == XPATH_NODESET;
  // An empty result may have no node table. Namespace entries are a different struct that is freed
  // with the result, so no handle may be made from them.
  if (isNodeSet && value->nodesetval)
    for (int i = 0; i < value->nodesetval->nodeNr; ++i)
      if (xmlNodePtr node = value->nodesetval->nodeTab[i]; node->type != XML_NAMESPACE_DECL)
        result.push_back(TXmlNode(FDocument, node));
  xmlXPathFreeObject(value);
  // An expression such as "count(//a)" is valid but yields a number. The throw waits until the
  // result has been freed.
  if (!isNodeSet)
    throw EXmlError("The XPath expression \"" + expression + "\" does not select nodes");
  return result;
}

TXmlNode TXmlNode::SelectSingleNode(std::string_view xpath) const
{
  std::vector<TXmlNode> nodes = SelectNodes(xpath);
  return nodes.empty() ? TXmlNode() : nodes.front();
}

// ------------------------------------------------------------ TXmlDocument

TXmlDocumentPtr TXmlDocument::Create()
{
  // The document has to be owned by a shared pointer, because MakeNode calls shared_from_this.
  return std::make_shared<TXmlDocument>(TPrivate{});
}

TXmlDocument::TXmlDocument(TPrivate)
{
  XmlLibrary::Init();
  FDoc = xmlNewDoc(X("1.0"));
  if (!FDoc)
    throw EXmlError("Cannot create an XML document");
}

TXmlDocument::~TXmlDocument()
{
  // Orphans first: they may use the dictionaries of their documents.
  for (xmlNodePtr node : FOrphans)
    xmlFreeNode(node);
  for (xmlDocPtr doc : FRetired)
    xmlFreeDoc(doc);
  xmlFreeDoc(FDoc);
}

TXmlDocumentPtr TXmlDocument::Clone() const
{
  TXmlDocumentPtr copy = Create();
  xmlDocPtr doc = xmlCopyDoc(FDoc, 1);
  if (!doc)
    throw EXmlError("Cannot copy the XML document");
  // No handle on the fresh, empty tree exists yet, so it can be freed at once instead of being
  // retired. Detached nodes, replaced trees and the last parse error are not copied.
  xmlFreeDoc(copy->FDoc);
  copy->FDoc = doc;
  copy->FPreserveWhiteSpace = FPreserveWhiteSpace;
  copy->FHasDeclaration = FHasDeclaration;
  copy->FSelectionNamespaces = FSelectionNamespaces;
  return copy;
}

void TXmlDocument::Replace(xmlDocPtr doc)
{
  // Handles on the old content may still exist: keep it until the end.
  FRetired.push_back(FDoc);
  // Takes ownership of doc. Earlier handles still show the old content, and its memory is held
  // until the document is destroyed.
  FDoc = doc;
}

static_assert(TXmlLimits::MaxDocumentBytes <= INT_MAX, "the parser takes an int size");

bool TXmlDocument::LoadXML(std::string_view text)
{
  // A failed load returns false with FParseError set and leaves an empty document in place of the
  // old content.
  FParseError = {};
  std::optional<TXmlParseError> failure;
  xmlDocPtr doc = nullptr;
  if (text.size() > TXmlLimits::MaxDocumentBytes) {
    failure = TXmlParseError{TooLargeText(text.size()), {}, 0, 0};
  } else if (std::string crowded = AttributeCountBreach(text); !crowded.empty()) {
    failure = TXmlParseError{std::move(crowded), {}, 0, 0};
  } else {
    TErrorCapture capture;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (!context)
      throw EXmlError("Cannot create an XML parser");
    bool documentType = false;
    context->_private = &documentType;
    context->sax->internalSubset = &RefuseDocumentType;
    const char* baseUrl = FDoc->URL ? reinterpret_cast<const char*>(FDoc->URL) : nullptr;
    // Past the parser's own limits of text and depth: TXmlLimits bounds both.
    doc = xmlCtxtReadMemory(context, text.data(), static_cast<int>(text.size()), baseUrl, nullptr,
                            XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_HUGE);
    // Both flags are read before the context is freed; documentType is a local that outlives the
    // context pointing to it.
    const bool wellFormed = doc && context->wellFormed && !documentType;
    xmlFreeParserCtxt(context);
    // Tested first, since a parse stopped at a document type also counts as not well-formed. The
    // tree is checked only once it is known to exist.
    if (documentType)
      failure = TXmlParseError{"DTD is prohibited.", {}, 0, 0};
    else if (!wellFormed)
      failure = capture.FirstError().value_or(TXmlParseError{"The document is not well-formed", {}, 0, 0});
    else if (std::string breach = TreeBreach(doc); !breach.empty())
      failure = TXmlParseError{std::move(breach), {}, 0, 0};
    if (failure) {
      xmlFreeDoc(doc);
      doc = nullptr;
    }
  }
  if (failure) {
    FParseError = *failure;
    FParseError.SrcText = LineOf(text, FParseError.Line);
    doc = xmlNewDoc(X("1.0"));
    FHasDeclaration = false;
  } else {
    // Runs after TreeBreach has bounded the depth, because the stripping is recursive.
    if (!FPreserveWhiteSpace)
      StripBlankText(reinterpret_cast<xmlNodePtr>(doc), false);
    // libxml2 sets standalone to -1 when the text had no XML declaration and to -2 when it had one
    // without a standalone attribute.
    FHasDeclaration = doc->standalone != -1;
  }
  // The base URL passes from tree to tree, so it must be copied before the swap below.
  if (FDoc->URL && !doc->URL)
    doc->URL = xmlStrdup(FDoc->URL);
  Replace(doc);
  return !failure;
}

bool TXmlDocument::Load(const std::string& fileName)
{
  std::string bytes;
  try {
    // A file beyond the limit is refused without being read.
    std::error_code ignored;
    if (const auto size = std::filesystem::file_size(fileName, ignored);
        !ignored && size > TXmlLimits::MaxDocumentBytes)
      throw Exception(TooLargeText(size) + ": " + fileName);
    bytes = ReadFileBytes(fileName);
  } catch (const Exception& e) {
    // Covers both a file that cannot be read and one that is too large; either way the old content
    // is given up, as after a failed parse.
    Replace(xmlNewDoc(X("1.0")));
    FHasDeclaration = false;
    FParseError = {e.Message(), {}, 0, 0};
    return false;
  }
  // The file's name is the base for relative references inside it.
  xmlFree(const_cast<xmlChar*>(FDoc->URL));
  // Set on the tree about to be replaced, because LoadXML takes its base URL from there and hands
  // it on to the new one.
  FDoc->URL = xmlStrdup(X(fileName));
  return LoadXML(bytes);
}

std::string TXmlDocument::Xml() const
{
  CheckWritable(FDoc);
  std::string result;
  // The declaration names no encoding, since this text is UTF-8 whatever encoding the document is
  // set to be saved in.
  if (FHasDeclaration) {
    result = "<?xml version=\"" + (FDoc->version ? FromXml(FDoc->version) : std::string("1.0")) + "\"";
    if (FDoc->standalone == 1)
      result += " standalone=\"yes\"";
    result += "?>\n";
  }
  // Each top-level node gets a line of its own: a declaration and an empty root give "<?xml
  // version=\"1.0\"?>\n<a/>\n".
  for (xmlNodePtr child = FDoc->children; child; child = child->next)
    if (child->type != XML_DTD_NODE)
      result += DumpNode(FDoc, child) + "\n";
  return CheckedWritten(std::move(result));
}

std::string TXmlDocument::SaveToBytes(std::string_view encoding) const
{
  std::string name(encoding);
  // Without an argument the document's own encoding counts, and UTF-8 when it has none.
  if (name.empty())
    name = FDoc->encoding ? FromXml(FDoc->encoding) : "UTF-8";
  // A document the parser could not read back (UTF-7 and the like) is saved
  // as UTF-8 instead, declared so.
  if (!IsReadableSaveEncoding(name))
    name = "UTF-8";
  CheckWritable(FDoc);
  TErrorCapture capture;
  TXmlOutput output;
  xmlSaveCtxtPtr save = xmlSaveToBuffer(output.Buffer(), name.c_str(), FHasDeclaration ? 0 : XML_SAVE_NO_DECL);
  if (!save)
    throw EXmlError("Unknown encoding \"" + name + "\"");
  const long saved = xmlSaveDoc(save, FDoc);
  // Closing flushes what is still pending into the buffer, so the text may be read only
  // afterwards. It also frees the save context before any error is raised.
  xmlSaveClose(save);
  std::string result(output.Text());
  if (saved < 0)
    throw EXmlError("The document cannot be written as " + name + ": " + capture.Messages());
  return CheckedWritten(std::move(result));
}

void TXmlDocument::Save(const std::string& fileName) const
{
  // The bytes are complete before the file is touched, so a document that cannot be written leaves
  // the existing file alone.
  WriteFileAtomically(fileName, SaveToBytes());
}

void TXmlDocument::SetXmlDeclaration(std::string_view version, std::string_view encoding, bool standalone)
{
  xmlFree(const_cast<xmlChar*>(FDoc->version));
  FDoc->version = xmlStrdup(X(std::string(version)));
  xmlFree(const_cast<xmlChar*>(FDoc->encoding));
  FDoc->encoding = encoding.empty() ? nullptr : xmlStrdup(X(std::string(encoding)));
  // The -2 means a declaration without a standalone attribute, the same value the parser would
  // set.
  FDoc->standalone = standalone ? 1 : -2;
  FHasDeclaration = true;
}

TXmlNode TXmlDocument::MakeNode(xmlNodePtr node)
{
  return TXmlNode(shared_from_this(), node);
}

TXmlNode TXmlDocument::AsNode()
{
  // A libxml2 document begins with the same fields as a node, which makes the cast valid and lets
  // the document act as a parent.
  return MakeNode(reinterpret_cast<xmlNodePtr>(FDoc));
}

TXmlNode TXmlDocument::DocumentElement()
{
  xmlNodePtr root = xmlDocGetRootElement(FDoc);
  return root ? MakeNode(root) : TXmlNode();
}

void TXmlDocument::SetDocumentElement(const TXmlNode& element)
{
  if (element.NodeType() != TXmlNodeType::Element)
    throw EXmlError("The document element must be an element");
  TXmlNode document = AsNode();
  // The old root has to go first, since InsertBefore refuses a second top-level element. It stays
  // usable as a detached node.
  if (TXmlNode old = DocumentElement(); old && old != element)
    document.RemoveChild(old);
  document.AppendChild(element);
}

TXmlNode TXmlDocument::Adopt(xmlNodePtr node)
{
  if (!node)
    throw EXmlError("Cannot create an XML node");
  // New nodes belong to the document until they are inserted, so one that is never used is still
  // freed.
  FOrphans.push_back(node);
  return MakeNode(node);
}

void TXmlDocument::Linked(xmlNodePtr node)
{
  // Searched from the end, where recently created nodes are. Nothing is found for a node that was
  // moved from elsewhere in a tree.
  auto found = std::find(FOrphans.rbegin(), FOrphans.rend(), node);
  // Turns the reverse position into a forward one: with a, b, c in the list and b found, the base
  // of the next reverse position is b itself.
  if (found != FOrphans.rend())
    FOrphans.erase(std::next(found).base());
}

void TXmlDocument::Unlinked(xmlNodePtr node)
{
  // The node must be unlinked already: each entry is the top of a detached subtree, which the
  // destructor frees as a whole.
  FOrphans.push_back(node);
}

TXmlNode TXmlDocument::CreateElement(std::string_view name)
{
  const std::string elementName(name);
  ValidateName(elementName, "element");
  return Adopt(xmlNewDocNode(FDoc, nullptr, X(elementName), nullptr));
}

TXmlNode TXmlDocument::CreateTextNode(std::string_view text)
{
  TXmlNode node = Adopt(xmlNewDocTextLen(FDoc, X(std::string(text)), static_cast<int>(text.size())));
  // Lets indentation added by a caller be written as it is, like blank text set through
  // SetNodeValue.
  MarkBlankTextRaw(node.FNode);
  return node;
}

TXmlNode TXmlDocument::CreateCDATASection(std::string_view data)
{
  return Adopt(xmlNewCDataBlock(FDoc, X(std::string(data)), static_cast<int>(data.size())));
}

TXmlNode TXmlDocument::CreateComment(std::string_view text)
{
  return Adopt(xmlNewDocComment(FDoc, X(std::string(text))));
}

TXmlNode TXmlDocument::CreateProcessingInstruction(std::string_view target, std::string_view data)
{
  const std::string name(target);
  // The comparison ignores case, so "XML" and "Xml" are refused too.
  if (xmlStrcasecmp(X(name), X("xml")) == 0)
    throw EXmlError("The processing instruction target \"xml\" is reserved; set the XML declaration instead");
  ValidateName(name, "processing instruction");
  return Adopt(xmlNewDocPI(FDoc, X(name), X(std::string(data))));
}

TXmlNode TXmlDocument::ImportNode(const TXmlNode& node)
{
  if (!node || !IsChildType(node.FNode->type))
    throw EXmlError((node ? node.NodeName() : std::string("An empty node")) + " cannot be imported");
  // Copies the node with everything below it; the source stays untouched in its own document.
  return Adopt(xmlDocCopyNode(node.FNode, FDoc, 1));
}

void TXmlDocument::SetSelectionNamespaces(std::string_view declarations)
{
  // Replaces the earlier prefixes rather than adding to them. If parsing raises an error, the
  // assignment never happens and the earlier ones remain.
  FSelectionNamespaces = ParseNamespaceDeclarations(declarations);
}

} // namespace Kavlo::Platform
