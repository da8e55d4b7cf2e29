#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

// A small DOM over libxml2: documents, nodes and XPath selection.
// Parsing never touches the network, never loads a DTD and refuses documents
// that carry one, so no entity is ever expanded from outside. A document may
// be read from several threads at once but changed by one thread at a time.
namespace Kavlo::Platform {

class TXmlDocument;
using TXmlDocumentPtr = std::shared_ptr<TXmlDocument>;

// What a document may hold: the readers refuse more, and the writers refuse
// to write more, so every document the engine writes loads again.
struct TXmlLimits
{
  // Bytes of the document as stored, in its own encoding (256 MiB).
  static constexpr std::size_t MaxDocumentBytes = std::size_t{256} << 20;
  // Levels of nested elements, the document element counted.
  static constexpr std::size_t MaxDepth = 1024;
  // Bytes of one element, attribute or processing-instruction name.
  static constexpr std::size_t MaxNameBytes = 50000;
  // Attributes of one element, namespace declarations counted (the parser
  // compares each with all before it; real files hold a handful).
  static constexpr std::size_t MaxAttributes = 1024;
};

// A DOM operation that cannot be carried out, or a style sheet that fails.
class KAVLO_API EXmlError : public Exception
{
public:
  using Exception::Exception;
};

enum class TXmlNodeType { Element, Attribute, Text, CDataSection, ProcessingInstruction, Comment, Document, Other };

// Why the last load failed. Line and LinePos are 1-based; SrcText is the
// line of the input where the parser stopped.
struct KAVLO_API TXmlParseError
{
  std::string Reason;
  std::string SrcText;
  int Line = 0;
  int LinePos = 0;
};

// A handle on one node of a document; it keeps the document alive. Nodes
// removed from the tree stay valid until their document goes away. An empty
// handle (a failed selection) converts to false.
class KAVLO_API TXmlNode
{
public:
  TXmlNode() = default;

  explicit operator bool() const { return FNode != nullptr; }
  friend bool operator==(const TXmlNode& a, const TXmlNode& b) { return a.FNode == b.FNode; }

  // Reading a node raises nothing (but Xml, as TXmlDocument::Xml does); the
  // changes below raise EXmlError when the node cannot take them.
  TXmlNodeType NodeType() const;
  // "prefix:name" for elements, attributes and processing instructions;
  // "#text", "#cdata-section", "#comment" and "#document" otherwise.
  std::string NodeName() const;
  // The data of a text, CDATA, comment, processing-instruction or attribute
  // node; empty for the others.
  std::string NodeValue() const;
  // Raises EXmlError for an element or document.
  void SetNodeValue(std::string_view value);
  // Every text and CDATA section below the node, in document order.
  std::string Text() const;
  // Replaces the children of an element by one text node; raises EXmlError
  // for another kind of node.
  void SetText(std::string_view text);
  // The node written as XML (UTF-8, no declaration).
  std::string Xml() const;
  // The line of the parsed text the node starts on (from 1); 0 for a node
  // made in memory.
  int Line() const;

  // Neighbours in the tree; empty handles where there are none.
  TXmlDocumentPtr OwnerDocument() const { return FDocument; }
  TXmlNode ParentNode() const;
  TXmlNode FirstChild() const;
  TXmlNode LastChild() const;
  TXmlNode NextSibling() const;
  TXmlNode PreviousSibling() const;
  std::vector<TXmlNode> ChildNodes() const;
  bool HasChildNodes() const;

  // Tree changes; the child must belong to the same document. A child that
  // already has a parent moves. They return the child. A node that cannot go
  // there (into itself, a second document element...) raises EXmlError.
  TXmlNode AppendChild(const TXmlNode& child);
  // An empty reference appends.
  TXmlNode InsertBefore(const TXmlNode& child, const TXmlNode& reference);
  TXmlNode RemoveChild(const TXmlNode& child);

  // Attributes of an element. Namespace declarations are not attributes here;
  // NamespaceDeclarations lists them as (prefix, URI), "" for the default one.
  // Reading finds nothing on a node that is no element; SetAttribute (also
  // for an invalid name) and RemoveAttribute raise EXmlError there.
  std::vector<TXmlNode> Attributes() const;
  bool HasAttribute(std::string_view name) const;
  std::optional<std::string> GetAttribute(std::string_view name) const;
  void SetAttribute(std::string_view name, std::string_view value);
  void RemoveAttribute(std::string_view name);
  std::vector<std::pair<std::string, std::string>> NamespaceDeclarations() const;

  // XPath 1.0 from this node, with the document's selection namespaces.
  // An invalid expression, one that selects no nodes, or an empty node
  // raises EXmlError.
  TXmlNode SelectSingleNode(std::string_view xpath) const;
  std::vector<TXmlNode> SelectNodes(std::string_view xpath) const;

private:
  friend class TXmlDocument;
  TXmlNode(TXmlDocumentPtr document, _xmlNode* node) : FDocument(std::move(document)), FNode(node) {}
  _xmlNode* RequireElement(const char* operation) const;

  TXmlDocumentPtr FDocument;
  _xmlNode* FNode = nullptr;
};

class KAVLO_API TXmlDocument : public std::enable_shared_from_this<TXmlDocument>
{
  struct TPrivate
  {};

public:
  // A new empty document without XML declaration.
  // Raises EXmlError when libxml2 cannot make one.
  static TXmlDocumentPtr Create();
  explicit TXmlDocument(TPrivate);
  ~TXmlDocument();
  TXmlDocument(const TXmlDocument&) = delete;
  TXmlDocument& operator=(const TXmlDocument&) = delete;

  // A deep copy with the same settings; raises EXmlError when it fails.
  TXmlDocumentPtr Clone() const;

  // Off by default: loading drops text nodes made only of blanks, tabs and
  // line breaks, except below xml:space="preserve".
  bool GetPreserveWhiteSpace() const { return FPreserveWhiteSpace; }
  void SetPreserveWhiteSpace(bool value) { FPreserveWhiteSpace = value; }

  // Replace the content by the parsed text (any encoding the text declares
  // or marks with a byte-order mark). On failure (a text beyond TXmlLimits
  // among them) the document is empty, the result false and ParseError says
  // why.
  // Neither raises: a missing or unreadable file is a false with a reason.
  bool LoadXML(std::string_view text);
  bool Load(const std::string& fileName);
  const TXmlParseError& ParseError() const { return FParseError; }

  // The document as UTF-8 text; the declaration, when it has one, carries no
  // encoding. Writing raises EXmlError for a document beyond TXmlLimits.
  std::string Xml() const;
  // The document as bytes in the given encoding, else the declared one, else
  // UTF-8; the declaration names that encoding. An encoding that does not
  // write markup as ASCII does (UTF-7, UTF-32, EBCDIC), except UTF-16, would
  // not load again: UTF-8 is used instead. Raises EXmlError for an unknown
  // encoding and for a document it cannot write.
  std::string SaveToBytes(std::string_view encoding = {}) const;
  // Writes SaveToBytes to a temporary file beside fileName and renames it
  // over fileName; raises as SaveToBytes, and EFCreateError naming the file.
  void Save(const std::string& fileName) const;

  bool HasXmlDeclaration() const { return FHasDeclaration; }
  // An empty encoding leaves it out; standalone adds standalone="yes".
  void SetXmlDeclaration(std::string_view version, std::string_view encoding, bool standalone = false);

  // The document as a node, and its document element (empty when none).
  TXmlNode AsNode();
  TXmlNode DocumentElement();
  // Replaces the document element, or adds one; raises EXmlError for a node
  // that is no element.
  void SetDocumentElement(const TXmlNode& element);

  // New nodes of this document, not yet in its tree. An invalid element
  // name raises EXmlError.
  TXmlNode CreateElement(std::string_view name);
  TXmlNode CreateTextNode(std::string_view text);
  TXmlNode CreateCDATASection(std::string_view data);
  TXmlNode CreateComment(std::string_view text);
  // The target "xml" is reserved: use SetXmlDeclaration.
  TXmlNode CreateProcessingInstruction(std::string_view target, std::string_view data);
  // A deep copy of an element, text, CDATA, comment or processing
  // instruction of any document, owned by this one and not yet in its tree.
  TXmlNode ImportNode(const TXmlNode& node);

  // Prefixes for XPath, as "xmlns:a='uri1' xmlns:b=\"uri2\""; raises EXmlError
  // naming the text when it is of another form.
  void SetSelectionNamespaces(std::string_view declarations);

  TXmlNode SelectSingleNode(std::string_view xpath) { return AsNode().SelectSingleNode(xpath); }
  std::vector<TXmlNode> SelectNodes(std::string_view xpath) { return AsNode().SelectNodes(xpath); }

private:
  friend class TXmlNode;
  friend class TXslTemplate;
  TXmlNode MakeNode(_xmlNode* node);
  TXmlNode Adopt(_xmlNode* node); // a new unlinked node, owned until linked
  void Linked(_xmlNode* node);
  void Unlinked(_xmlNode* node);
  void Replace(_xmlDoc* doc);

  _xmlDoc* FDoc = nullptr;
  std::vector<_xmlDoc*> FRetired;  // earlier contents, still reachable through old handles
  std::vector<_xmlNode*> FOrphans; // nodes out of the tree
  TXmlParseError FParseError;
  std::vector<std::pair<std::string, std::string>> FSelectionNamespaces;
  bool FPreserveWhiteSpace = false;
  bool FHasDeclaration = false;
};

} // namespace Kavlo::Platform
