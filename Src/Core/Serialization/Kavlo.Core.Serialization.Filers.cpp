/*
 * Turns requests for XML and KVXML readers and writers into shared objects of the concrete
 * classes, so callers hold interface pointers alone; a document and parent element, when passed,
 * reach the constructor unchanged, and its exceptions reach the caller.
 */
#include "Core/Serialization/Kavlo.Core.Serialization.Filers.h"

#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"
#include "Core/Serialization/Kavlo.Core.Serialization.XML.h"

namespace Kavlo {

IXMLReaderPtr NewXMLReader()
{
  return std::make_shared<TXMLReader>();
}

IXMLWriterPtr NewXMLWriter()
{
  return std::make_shared<TXMLWriter>();
}

IKVXMLReaderPtr NewKVXMLReader()
{
  return std::make_shared<TKVXMLReader>();
}

IKVXMLWriterPtr NewKVXMLWriter(bool force)
{
  return std::make_shared<TKVXMLWriter>(force);
}

IXMLReaderPtr NewXMLReader(const Platform::TXmlDocumentPtr& document, const Platform::TXmlNode& parentElement)
{
  return std::make_shared<TXMLReader>(document, parentElement);
}

IXMLWriterPtr NewXMLWriter(const Platform::TXmlDocumentPtr& document, const Platform::TXmlNode& parentElement)
{
  return std::make_shared<TXMLWriter>(document, parentElement);
}

IKVXMLReaderPtr NewKVXMLReader(const Platform::TXmlDocumentPtr& document, const Platform::TXmlNode& parentElement)
{
  return std::make_shared<TKVXMLReader>(document, parentElement);
}

// Takes no force flag: the constructor chosen here sets FForce to false, so each property's own
// rules decide whether it is written.
IKVXMLWriterPtr NewKVXMLWriter(const Platform::TXmlDocumentPtr& document, const Platform::TXmlNode& parentElement)
{
  return std::make_shared<TKVXMLWriter>(document, parentElement);
}

} // namespace Kavlo
