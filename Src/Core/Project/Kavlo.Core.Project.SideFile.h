#pragma once

#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.XML.h"

#include <string>
#include <string_view>

namespace Kavlo {

class TFileMutex;

// What the XML side files kept beside a project share: loading and saving
// under the file's mutex, and building their elements.
class TSideFile
{
public:
  TSideFile() = delete;

  // The file parsed (the document's text read into a second document); an
  // unparsable file raises loadError + "(" + file name + "): " + reason.
  static TXmlDocumentPtr Load(TFileMutex& lock, const std::string& fileName, std::string_view loadError);
  // Indents the document two blanks per level and writes it (in the file
  // encoding, through a temporary file); a failure raises saveError + " : "
  // + file name + CR LF + the reason.
  static void Save(TFileMutex& lock, const TXmlDocumentPtr& document, const std::string& fileName,
                   std::string_view saveError);
  // Raises saveError + " : " + file name + CR LF + the reason.
  [[noreturn]] static void RaiseSaveError(std::string_view saveError, const std::string& fileName,
                                          const std::string& reason);
  // A new document with the root element "project".
  static TXmlDocumentPtr NewDocument();
  // Appends a new element, with the text when it is not empty.
  static TXmlNode AddElement(const TXmlNode& parent, std::string_view name, std::string_view text = {});
  // The text of the node the path selects; empty when none.
  static std::string TextOf(const TXmlNode& node, std::string_view xpath);
  // Whether name may be an element name.
  static bool IsValidElementName(const std::string& name);
};

} // namespace Kavlo
