/*
 * Loads and saves the XML files beside a project and builds their elements. Both directions touch
 * the file only while a TMutexHold has the caller's mutex for that file name, and both turn a
 * failure into an exception that starts with the caller's own text. The remaining helpers work in
 * memory and take no lock.
 */
#include "Core/Project/Kavlo.Core.Project.SideFile.h"

#include "Core/Classes/Kavlo.Core.Classes.FileMutex.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"

namespace Kavlo {

namespace {

// Releases the mutex on every path.
class TMutexHold
{
public:
  // If Acquire throws, the destructor does not run, so a mutex that was not acquired is not
  // released. The referenced mutex must outlive the hold.
  TMutexHold(TFileMutex& lock, const std::string& fileName) : FLock(lock) { FLock.Acquire(fileName); }
  ~TMutexHold() { FLock.Release(); }
  TMutexHold(const TMutexHold&) = delete;
  TMutexHold& operator=(const TMutexHold&) = delete;

private:
  TFileMutex& FLock;
};

} // namespace

TXmlDocumentPtr TSideFile::Load(TFileMutex& lock, const std::string& fileName, std::string_view loadError)
{
  const TXmlDocumentPtr file = NewXMLDocument();
  {
    TMutexHold hold(lock, fileName);
    if (!file->Load(fileName))
      throw Exception(std::string(loadError) + "(" + fileName + "): " + file->ParseError().Reason);
  }
  const TXmlDocumentPtr document = NewXMLDocument();
  // Runs after the block has released the mutex, since the text is already in memory.
  document->LoadXML(file->Xml());
  return document;
}

void TSideFile::Save(TFileMutex& lock, const TXmlDocumentPtr& document, const std::string& fileName,
                     std::string_view saveError)
{
  int indent = 0;
  // Formatting comes before the lock, so the mutex is held just for the writing.
  PrettyFormatXML(document->DocumentElement(), 2, indent);
  document->SetXmlDeclaration("1.0", FileEncoding());
  TMutexHold hold(lock, fileName);
  try {
    document->Save(fileName);
  } catch (const Exception& e) {
    RaiseSaveError(saveError, fileName, e.Message());
  }
}

void TSideFile::RaiseSaveError(std::string_view saveError, const std::string& fileName, const std::string& reason)
{
  throw Exception(std::string(saveError) + " : " + fileName + "\r\n" + reason);
}

TXmlDocumentPtr TSideFile::NewDocument()
{
  const TXmlDocumentPtr document = NewXMLDocument();
  document->SetDocumentElement(document->CreateElement("project"));
  return document;
}

TXmlNode TSideFile::AddElement(const TXmlNode& parent, std::string_view name, std::string_view text)
{
  TXmlNode element = parent.OwnerDocument()->CreateElement(name);
  if (!text.empty())
    element.SetText(text);
  TXmlNode owner = parent;
  return owner.AppendChild(element);
}

std::string TSideFile::TextOf(const TXmlNode& node, std::string_view xpath)
{
  const TXmlNode found = node.SelectSingleNode(xpath);
  return found ? found.Text() : std::string();
}

bool TSideFile::IsValidElementName(const std::string& name)
{
  try {
    // Leaves the decision to the XML library: the name is valid if a throwaway document can create
    // an element with it.
    NewXMLDocument()->CreateElement(name);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

} // namespace Kavlo
