#pragma once

#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <memory>
#include <string>
#include <vector>

namespace Kavlo::Platform {
class TStream;
}

// The XML and KVXML filers as hosts use them: write an object tree (a
// project, a project object) into a document, a file or a stream and read
// it back, on their own documents or inside a document of the host's.
namespace Kavlo {

// What every filer of either format shows: the file it last loaded or was
// told, its document and the element it works at. None raises.
class KAVLO_API IXMLFiler : public virtual IInterface
{
public:
  virtual std::string GetFileName() = 0;
  // nullptr until a document is loaded, built or given.
  virtual Platform::TXmlDocumentPtr GetXMLDocument() = 0;
  // An empty node when the filer works at none.
  virtual Platform::TXmlNode GetCurrentElement() = 0;
};

// The KVXML filers show the same.
using IKVXMLFiler = IXMLFiler;

// Reads an object tree from an XML object document: one element per object
// named by its serialize name under the document element "quenvale".
class KAVLO_API IXMLReader : public virtual IXMLFiler
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{22F6E364-9BD2-4399-862F-6D2FE420FC43}");

  // Why the last load failed: the parser's reason, "Line : " and "Char : "
  // on lines of their own, or the message of what raised.
  virtual std::string GetErrorString() = 0;
  // The object the loaded document holds, created by its serialize name;
  // nullptr when there is no document or nothing in it. root, when given,
  // becomes the root object of everything read; without one the object
  // read is the root, which must then be a project. Raises Exception
  // "Invalid project file" when the document element is not "quenvale",
  // ESerializableClassNotFound for an unregistered class when the
  // registry's class-not-found hook asks for it, and as ReadObject.
  virtual ISerializablePtr Deserialize(const ISerializablePtr& root) = 0;
  // Each loads a new document; false with GetErrorString set when it does
  // not parse. None raises.
  virtual bool LoadFile(const std::string& fileName) = 0;
  // The whole stream, from its start.
  virtual bool LoadFromStream(Platform::TStream& stream) = 0;
  virtual bool LoadFromXMLString(const std::string& text) = 0;
  // A document loaded elsewhere; always true.
  virtual bool LoadFromXMLDoc(const Platform::TXmlDocumentPtr& document) = 0;
  // Fills an existing object from the current element (for a reader made
  // inside a host's document, the first element under the one given); root
  // is the root object of what is read. The first read of a reader takes
  // root as its project, whose algorithm decrypts encrypted values; when
  // root is no project it reads nothing and raises Exception "The document
  // holds a "<name>" object, not a project" (root is object), "The objects
  // of an XML document are read under a project, not under a "<name>"
  // object" or "..., and none was given" (nullptr). Otherwise raises as
  // Deserialize.
  virtual void ReadObject(const ISerializablePtr& object, const ISerializablePtr& root) = 0;
  // What the last read could not read as written, each starting with its
  // line: a property that refused its value (it kept the one it had), an
  // element that is neither a property nor a registered class.
  virtual std::vector<std::string> GetWarnings() = 0;
};

// Writes an object tree as an XML object document.
class KAVLO_API IXMLWriter : public virtual IXMLFiler
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{F895D311-1D91-49BB-84E0-085CCB74E39F}");

  // Whether saving indents the document; off at first.
  virtual bool GetPrettyFormat() = 0;
  virtual void SetPrettyFormat(bool value) = 0;
  // Writes one object element, with its children, under the current
  // element. Raises Exception "No SerializeName for " and the class name for
  // an object of an unregistered class.
  virtual void WriteObject(const ISerializablePtr& object) = 0;
  // A new document holding the object; false for no object or when writing
  // raised.
  virtual bool WriteRootObject(const ISerializablePtr& object) = 0;
  // The same for a project, its encrypted values under its own algorithm.
  virtual bool WriteProject(const IZBProjectPtr& project) = 0;
  // The name GetFileName gives; writing does not use it.
  virtual void SetFileName(const std::string& fileName) = 0;
  // The document written to a temporary file beside fileName and renamed
  // over it, or at the stream's position; false without a document or when
  // writing fails (the file is left as it was). Neither raises.
  virtual bool WriteToFile(const std::string& fileName) = 0;
  virtual bool WriteToStream(Platform::TStream& stream) = 0;
  // The document's text; empty without a document.
  virtual std::string SaveAsXMLString() = 0;
};

// Reads object trees from KVXML documents: "Object" elements named by class
// with their object IDs, properties with their stored types.
class KAVLO_API IKVXMLReader : public virtual IKVXMLFiler
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{87A0E285-06E8-459C-B193-84ADA502C6EE}");

  // As IXMLReader::GetErrorString.
  virtual std::string GetErrorString() = 0;
  // The document's first object: read into object when given and of the
  // class the element names, else created by that class name (an old name
  // through the registry's class aliases); nullptr when nothing is read.
  // root becomes the root object of what is read. Raises
  // ESerializableClassNotFound as IXMLReader::Deserialize, and the
  // conversion error of a value that cannot be set.
  virtual ISerializablePtr ReadRootObject(const ISerializablePtr& object, const ISerializablePtr& root) = 0;
  // The object after the one read last, the first one at first; nullptr
  // when none follows. Raises as ReadRootObject.
  virtual ISerializablePtr ReadObject(const ISerializablePtr& object, const ISerializablePtr& root) = 0;
  // As the loads of IXMLReader.
  virtual bool LoadFile(const std::string& fileName) = 0;
  virtual bool LoadFromStream(Platform::TStream& stream) = 0;
  virtual bool LoadFromXMLString(const std::string& text) = 0;
  virtual bool LoadFromXMLDoc(const Platform::TXmlDocumentPtr& document) = 0;
};

// Writes an object tree as a KVXML document. Encrypted values are written
// masked: the format stores no value encrypted.
class KAVLO_API IKVXMLWriter : public virtual IKVXMLFiler
{
public:
  static constexpr TGUID IID = TGUID::FromLiteral("{B1B17C32-6ECA-4F94-B5CE-03A22916E497}");

  virtual bool GetPrettyFormat() = 0;
  virtual void SetPrettyFormat(bool value) = 0;
  // As IXMLWriter::WriteObject; an object without ID gets one first.
  virtual void WriteObject(const ISerializablePtr& object) = 0;
  virtual bool WriteRootObject(const ISerializablePtr& object) = 0;
  virtual void SetFileName(const std::string& fileName) = 0;
  // As IXMLWriter::WriteToFile and WriteToStream.
  virtual bool SaveFile(const std::string& fileName) = 0;
  virtual bool SaveToStream(Platform::TStream& stream) = 0;
  virtual std::string SaveAsXMLString() = 0;
};

using IXMLReaderPtr = std::shared_ptr<IXMLReader>;
using IXMLWriterPtr = std::shared_ptr<IXMLWriter>;
using IKVXMLReaderPtr = std::shared_ptr<IKVXMLReader>;
using IKVXMLWriterPtr = std::shared_ptr<IKVXMLWriter>;

// Filers of their own documents. A KVXML writer with force writes every
// property, also those at their default or not stored.
KAVLO_API IXMLReaderPtr NewXMLReader();
KAVLO_API IXMLWriterPtr NewXMLWriter();
KAVLO_API IKVXMLReaderPtr NewKVXMLReader();
KAVLO_API IKVXMLWriterPtr NewKVXMLWriter(bool force = false);

// Filers inside a host's document. A writer writes its objects under
// parentElement; a reader reads from the first element under it (each
// ReadObject of a KVXML reader from the next one). Raise Exception
// "<class>.Create - AParentElement is not an element of ADocument" (for
// example "TXMLWriter.Create - ...") when parentElement is no element of
// document, and a reader "<class>.Create - AParentElement has zero child
// nodes!" when there is no element under it.
KAVLO_API IXMLReaderPtr NewXMLReader(const Platform::TXmlDocumentPtr& document,
                                     const Platform::TXmlNode& parentElement);
KAVLO_API IXMLWriterPtr NewXMLWriter(const Platform::TXmlDocumentPtr& document,
                                     const Platform::TXmlNode& parentElement);
KAVLO_API IKVXMLReaderPtr NewKVXMLReader(const Platform::TXmlDocumentPtr& document,
                                         const Platform::TXmlNode& parentElement);
KAVLO_API IKVXMLWriterPtr NewKVXMLWriter(const Platform::TXmlDocumentPtr& document,
                                         const Platform::TXmlNode& parentElement);

} // namespace Kavlo
