#include "Core/Serialization/Kavlo.Core.Serialization.XML.h"

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.Internal.h"
#include "Core/Serialization/Kavlo.Core.Serialization.StoredText.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>

namespace Kavlo {

namespace {

constexpr std::string_view DocumentElementName = "quenvale";
// Marks the elements of custom properties, which keeps them apart from published properties of the
// same name. The writer adds it and the reader strips it.
constexpr std::string_view CustomPrefix = "as.";

// Why object cannot be read under root, which is no project.
std::string NotUnderAProject(const ISerializablePtr& object, const ISerializablePtr& root)
{
  if (!root)
    return "The objects of an XML document are read under a project, and none was given";
  TSerializableObject& implementation = *root->GetImplementation();
  std::string name = GetSerializeName(implementation);
  if (name.empty())
    name = ClassNameOf(implementation);
  // Deserialize passes the object as its own root when it was given none, so equality here means
  // that the document's top object is itself not a project.
  if (root == object)
    return "The document holds a \"" + name + "\" object, not a project";
  return "The objects of an XML document are read under a project, not under a \"" + name + "\" object";
}

} // namespace

// Shared helpers

bool HoldsBlankOrBreak(std::string_view text)
{
  return text.find_first_of(" \t\r\n") != std::string_view::npos;
}

std::string ClassNameOf(IInterface& object)
{
  const TClassMeta* meta = ClassMetaOf(object);
  return meta ? meta->Name() : Platform::TypeShortName(typeid(object));
}

std::string ReadXMLValueText(const TXmlNode& element)
{
  // Only the first child counts; text split over several nodes would be read up to the first of
  // them.
  TXmlNode first = element.FirstChild();
  if (!first)
    return {};
  return UnEscapeForXML(first.NodeValue());
}

void AppendXMLValue(TXmlNode element, const std::string& value, bool cdata)
{
  // The value is escaped even inside a CDATA section, because ReadXMLValueText un-escapes whatever
  // kind of node it finds. Dropping the escape for one kind would change values on reading.
  const std::string escaped = EscapeForXML(value, true, false);
  const TXmlDocumentPtr document = element.OwnerDocument();
  element.AppendChild(cdata ? document->CreateCDATASection(escaped) : document->CreateTextNode(escaped));
}

// TXMLFilerBase

bool TXMLFilerBase::LoadDocument(const std::function<bool(TXmlDocument&)>& load)
{
  FErrorString.clear();
  // The previous document and current element are given up before loading starts, so a failed load
  // does not bring them back.
  FDocument = TXmlDocument::Create();
  FDocument->SetPreserveWhiteSpace(false);
  FCurrentElement = {};
  try {
    if (load(*FDocument))
      return true;
    // A load that returns false is described from the parser's position, for example the reason
    // followed by "Line : 3" and "Char : 7" on lines of their own; one that raises leaves the
    // exception's text instead.
    const auto& error = FDocument->ParseError();
    FErrorString =
      error.Reason + "\r\nLine : " + std::to_string(error.Line) + "\r\nChar : " + std::to_string(error.LinePos);
  } catch (const std::exception& error) {
    FErrorString = error.what();
  }
  return false;
}

bool TXMLFilerBase::LoadDocumentFile(const std::string& fileName)
{
  FFileName = fileName;
  return LoadDocument([&](TXmlDocument& document) { return document.Load(fileName); });
}

bool TXMLFilerBase::LoadDocumentStream(Platform::TStream& stream)
{
  return LoadDocument([&](TXmlDocument& document) {
    // Rewinds first, so the stream's present position does not matter, and the load leaves it read
    // to the end.
    stream.SetPosition(0);
    return document.LoadXML(stream.ReadToEnd());
  });
}

bool TXMLFilerBase::LoadDocumentText(const std::string& text)
{
  return LoadDocument([&](TXmlDocument& document) { return document.LoadXML(text); });
}

void TXMLFilerBase::UseDocument(const TXmlDocumentPtr& document)
{
  FDocument = document;
  FCurrentElement = {};
}

void TXMLFilerBase::UseParentElement(const TXmlDocumentPtr& document, const TXmlNode& parentElement,
                                     const char* filerName)
{
  // The owner check keeps new nodes and their parent in one document, since elements are created
  // from FDocument and appended to the current element.
  if (!document || !parentElement || parentElement.OwnerDocument() != document ||
      parentElement.NodeType() != Platform::TXmlNodeType::Element)
    throw Exception(std::string(filerName) + ".Create - AParentElement is not an element of ADocument");
  FDocument = document;
  FCurrentElement = parentElement;
}

void TXMLFilerBase::UseFirstChildOf(const TXmlDocumentPtr& document, const TXmlNode& parentElement,
                                    const char* filerName)
{
  UseParentElement(document, parentElement, filerName);
  // Text between elements (white space of a document loaded elsewhere) is
  // not where an object starts.
  TXmlNode child = parentElement.FirstChild();
  while (child && child.NodeType() != Platform::TXmlNodeType::Element)
    child = child.NextSibling();
  if (!child) {
    // UseParentElement has already set both fields, so they are reset before raising.
    FDocument = nullptr;
    FCurrentElement = {};
    throw Exception(std::string(filerName) + ".Create - AParentElement has zero child nodes!");
  }
  FCurrentElement = child;
}

bool TXMLFilerBase::BuildDocument(const std::string& documentElement, const std::function<void()>& fill)
{
  FErrorString.clear();
  try {
    FDocument = TXmlDocument::Create();
    FDocument->SetXmlDeclaration("1.0", FileEncoding());
    FCurrentElement = FDocument->CreateElement(documentElement);
    FDocument->SetDocumentElement(FCurrentElement);
    // Whatever fill raises ends in the error text. The partly filled document stays in FDocument,
    // so a caller must look at the result before saving.
    fill();
    return true;
  } catch (const std::exception& error) {
    FErrorString = error.what();
    return false;
  }
}

void TXMLFilerBase::PrettyFormat(bool prettyFormat)
{
  if (!prettyFormat)
    return;
  int indent = 0;
  // The indentation goes into the held document itself, not into a copy. The running indent starts
  // at 0 for the document element.
  PrettyFormatXML(FDocument->DocumentElement(), 2, indent);
}

bool TXMLFilerBase::SaveBytes(bool prettyFormat, const std::function<void(const std::string&)>& save)
{
  if (!FDocument)
    return false;
  try {
    PrettyFormat(prettyFormat);
    // The bytes are complete before save is called, so a document that cannot be turned into bytes
    // leaves the file or stream untouched.
    save(FDocument->SaveToBytes());
    return true;
  } catch (const std::exception& error) {
    FErrorString = error.what();
    return false;
  }
}

bool TXMLFilerBase::SaveDocument(const std::string& fileName, bool prettyFormat)
{
  return SaveBytes(prettyFormat, [&](const std::string& bytes) { Platform::WriteFileAtomically(fileName, bytes); });
}

bool TXMLFilerBase::SaveDocument(Platform::TStream& stream, bool prettyFormat)
{
  return SaveBytes(prettyFormat, [&](const std::string& bytes) { stream.WriteBuffer(bytes); });
}

std::string TXMLFilerBase::DocumentText(bool prettyFormat)
{
  if (!FDocument)
    return {};
  // Unlike SaveBytes, a failure here leaves no error text; the empty result is the only sign.
  try {
    PrettyFormat(prettyFormat);
    return FDocument->Xml();
  } catch (const std::exception&) {
    return {};
  }
}

// TXMLWriter

TXMLWriter::TXMLWriter(const TXmlDocumentPtr& document, const TXmlNode& parentElement)
{
  UseParentElement(document, parentElement, "TXMLWriter");
}

bool TXMLWriter::WriteProject(const IZBProjectPtr& project)
{
  if (!project)
    return false;
  // Taken before any object is written, because WriteProperties encrypts with it. A direct call to
  // WriteRootObject uses whatever algorithm the writer already has, which is Blowfish at first.
  FCryptoAlgorithm = project->GetCryptoAlgorithm();
  return WriteRootObject(InterfaceCast<ISerializable>(project));
}

bool TXMLWriter::WriteRootObject(const ISerializablePtr& object)
{
  return object && BuildDocument(std::string(DocumentElementName), [&] { WriteObject(object); });
}

void TXMLWriter::WriteObject(const ISerializablePtr& object)
{
  const TObjectNestingLevel level(FObjectDepth);
  // The scope dereferences the object, so WriteObject must not be given null; WriteRootObject
  // checks for that beforehand.
  TObjectStateScope writing(object, TObjectState::osWriting);
  if (!FDocument || !FCurrentElement)
    return;
  TSerializableObject& implementation = *object->GetImplementation();
  const std::string name = GetSerializeName(implementation);
  if (name.empty())
    throw Exception("No SerializeName for " + ClassNameOf(implementation));
  // The new element is current until the method returns, so properties and children land inside it
  // and the next sibling goes under the parent again.
  const TElementScope scope(*this, FCurrentElement.AppendChild(FDocument->CreateElement(name)));
  // Properties come before children, and the reader follows document order, so an object has its
  // own values set before its children are read.
  WriteProperties(implementation);
  if (const auto custom = std::dynamic_pointer_cast<ICustomPropertyObject>(object))
    custom->WriteProperties(AsInterface<ICustomPropertyWriter>());
  object->GetChildren([&](const ISerializablePtr& child) { WriteObject(child); });
}

void TXMLWriter::WriteProperties(TSerializableObject& object)
{
  for (const TPropertyMeta* property : GetObjectTypeInfo(object).props) {
    if (property->Visibility != TMemberVisibility::mvPublished || property->IsReadOnly() || !property->IsStored(object))
      continue;
    std::string value = GetPersistentText(object, *property);
    // An empty text means nothing to store, except for the three kinds whose text is written in
    // any case. The test runs on the plain text, so an empty string gets no element even when the
    // property is encrypted.
    if (value.empty() && property->Kind != TPropertyKind::pkFloat && property->Kind != TPropertyKind::pkDateTime &&
        property->Kind != TPropertyKind::pkSet)
      continue;
    bool cdata = property->Kind == TPropertyKind::pkStringList;
    if (property->Kind == TPropertyKind::pkString) {
      if (property->EncryptionKey)
        value = GetStoredPropAsString(object, property, FCryptoAlgorithm);
      // The test looks at the value as it will be stored, after any encryption. CDATA protects the
      // blanks and line breaks, as documents are loaded without preserving white space.
      cdata = property->TypeName == ScriptPropertyTypeName || HoldsBlankOrBreak(value);
    }
    TXmlNode element = FCurrentElement.AppendChild(FDocument->CreateElement(Platform::Utf8LowerCase(property->Name)));
    AppendXMLValue(element, value, cdata);
  }
}

void TXMLWriter::WriteProperty(const std::string& name, TCustomPropType type, const std::string& value)
{
  if (type == TCustomPropType::ptString && value.empty())
    return;
  // Only a line feed with something after it asks for CDATA: "a\nb" has it at 1 and 2 < 3 holds,
  // while for "a\n" 2 < 2 fails and a text node is used.
  const std::size_t lineFeed = value.find('\n');
  const bool cdata = lineFeed != std::string::npos && lineFeed + 1 < value.size();
  TXmlNode element =
    FCurrentElement.AppendChild(FDocument->CreateElement(std::string(CustomPrefix) + Platform::Utf8LowerCase(name)));
  AppendXMLValue(element, value, cdata);
}

bool TXMLWriter::WriteToFile(const std::string& fileName)
{
  // The name given here is not kept; GetFileName still returns what SetFileName set.
  return SaveDocument(fileName, FPrettyFormat);
}

bool TXMLWriter::WriteToStream(Platform::TStream& stream)
{
  return SaveDocument(stream, FPrettyFormat);
}

std::string TXMLWriter::SaveAsXMLString()
{
  return DocumentText(FPrettyFormat);
}

// TXMLReader

TXMLReader::TXMLReader(const TXmlDocumentPtr& document, const TXmlNode& parentElement)
{
  // The first child element becomes current for a direct ReadObject call. Deserialize ignores that
  // position and starts from the document element.
  UseFirstChildOf(document, parentElement, "TXMLReader");
}

bool TXMLReader::LoadFile(const std::string& fileName)
{
  return LoadDocumentFile(fileName);
}

bool TXMLReader::LoadFromStream(Platform::TStream& stream)
{
  return LoadDocumentStream(stream);
}

bool TXMLReader::LoadFromXMLString(const std::string& text)
{
  return LoadDocumentText(text);
}

bool TXMLReader::LoadFromXMLDoc(const TXmlDocumentPtr& document)
{
  // A null document is accepted here and shows up later as a null result from Deserialize.
  UseDocument(document);
  return true;
}

ISerializablePtr TXMLReader::Deserialize(const ISerializablePtr& root)
{
  FWarnings.clear();
  if (!FDocument)
    return nullptr;
  TXmlNode documentElement = FDocument->DocumentElement();
  if (!documentElement)
    return nullptr;
  if (!Platform::SameName(documentElement.NodeName(), DocumentElementName))
    throw Exception("Invalid project file");
  // Only the first node is read as the object; further siblings are ignored. A comment or text in
  // first place raises below.
  TXmlNode first = documentElement.FirstChild();
  if (!first)
    return nullptr;
  if (first.NodeType() != Platform::TXmlNodeType::Element)
    throw Exception("Invalid project file: the first node inside \"quenvale\" is not an element");
  FCurrentElement = first;
  const std::string name = first.NodeName();
  const auto object = CreateAs<ISerializable>(TSerializationRegistry::FindClass(name));
  if (!object) {
    if (TSerializationRegistryInternal::ClassNotFound(name))
      throw ESerializableClassNotFound("class not found for : " + name, name);
    return nullptr;
  }
  object->GetImplementation()->CreateEx(nullptr, {});
  // The object gets the root as given, possibly null, but reading goes on with the object as root
  // when there is none. Its descendants therefore receive it as their root object.
  object->SetRootObject(root);
  ReadObject(object, root ? root : object);
  return object;
}

void TXMLReader::ReadObject(const ISerializablePtr& object, const ISerializablePtr& root)
{
  // Encrypted values decrypt under the algorithm of the project being read,
  // asked at each value: the project reads its own algorithm first. Without
  // one nothing is read, so nothing decrypts under a guessed algorithm.
  if (!FProject) {
    // The project is found once and kept for this reader, so nested objects skip the check.
    FProject = std::dynamic_pointer_cast<IZBProject>(root);
    if (!FProject)
      throw Exception(NotUnderAProject(object, root));
  }
  const TObjectNestingLevel level(FObjectDepth);
  TObjectStateScope reading(object, TObjectState::osReading);
  if (!FCurrentElement.HasChildNodes())
    return;
  // An object whose reading failed still receives Loaded.
  try {
    ReadChildren(object, root);
  } catch (...) {
    object->Loaded();
    throw;
  }
  object->Loaded();
}

void TXMLReader::ReadChildren(const ISerializablePtr& object, const ISerializablePtr& root)
{
  TSerializableObject& implementation = *object->GetImplementation();
  const std::vector<const TPropertyMeta*>& properties = GetObjectTypeInfo(implementation).props;
  const auto custom = std::dynamic_pointer_cast<ICustomPropertyObject>(object);
  // The order of the attempts decides what a name means: a property wins over a class registered
  // under the same name. Each branch that takes the element ends in continue.
  for (TXmlNode node : FCurrentElement.ChildNodes()) {
    if (node.NodeType() != Platform::TXmlNodeType::Element)
      continue;
    std::string name = Platform::Utf8LowerCase(node.NodeName());
    if (name.starts_with(CustomPrefix)) {
      // The prefix stays off even if the object does not take the custom property. An element
      // "as.foo" is then tried as the property or class "foo", and has no dot left for the check
      // on dotted names.
      name.erase(0, CustomPrefix.size());
      if (custom && custom->HasProperty(name)) {
        try {
          if (const std::string warning = custom->UpdateProperty(name, ReadXMLValueText(node)); !warning.empty())
            Warn(implementation, node, warning);
        } catch (const std::exception& error) {
          Warn(implementation, node, "The property \"" + name + "\" could not be set: " + error.what());
        }
        continue;
      }
    }
    const auto property = std::find_if(properties.begin(), properties.end(), [&](const TPropertyMeta* candidate) {
      return !candidate->IsReadOnly() && Platform::SameName(candidate->Name, name);
    });
    if (property != properties.end()) {
      // Failures are caught for each value, so one bad property does not keep the following
      // elements from being read.
      try {
        const std::string text = ReadXMLValueText(node);
        if ((*property)->EncryptionKey)
          SetStoredPropAsString(implementation, *property, text,
                                FProject ? FProject->GetCryptoAlgorithm() : TCryptoAlgorithm::Blowfish);
        else if (const std::string problem = SetPersistentTextChecked(implementation, **property, text);
                 !problem.empty())
          Warn(implementation, node, problem);
      } catch (const std::exception& error) {
        Warn(implementation, node, "The property \"" + (*property)->Name + "\" could not be set: " + error.what());
      }
      continue;
    }
    if (const auto child = CreateAs<ISerializable>(TSerializationRegistry::FindClass(name))) {
      // The child knows its parent and root before its contents are read, but joins the parent
      // only afterwards. If reading it raises, it is not added.
      child->GetImplementation()->CreateEx(object, name);
      child->SetRootObject(root);
      {
        const TElementScope scope(*this, node);
        ReadObject(child, root);
      }
      object->AddChildObject(child);
      continue;
    }
    if (name.find('.') != std::string::npos && TSerializationRegistryInternal::ClassNotFound(name))
      throw ESerializableClassNotFound("class : " + name + " not registered", name);
    if (const ISerializablePtr standIn = ReadStandIn(node, object, root))
      object->AddChildObject(standIn);
    else if (FStandInDepth == 0)
      Warn(implementation, node,
           "The object has no property \"" + node.NodeName() +
             "\" and no class is registered under that name; it was ignored with its contents.");
  }
}

ISerializablePtr TXMLReader::ReadStandIn(const TXmlNode& element, const ISerializablePtr& parent,
                                         const ISerializablePtr& root)
{
  const std::shared_ptr<IClassStandIns> standIns = TSerializationRegistryInternal::ClassStandIns();
  const std::string name = element.NodeName();
  const ISerializablePtr standIn = standIns ? standIns->Create(name) : nullptr;
  if (!standIn)
    return nullptr;
  standIn->GetImplementation()->CreateEx(parent, name);
  standIn->SetRootObject(root);
  {
    const TElementScope scope(*this, element);
    // What an unbound object holds is unknown as a whole.
    const TObjectNestingLevel inStandIn(FStandInDepth);
    ReadObject(standIn, root);
  }
  if (!standIns->Keeps(*standIn))
    return nullptr;
  if (const std::string warning = standIns->KeptWarning(*standIn); !warning.empty())
    Warn(*parent->GetImplementation(), element, warning);
  return standIn;
}

void TXMLReader::Warn(TSerializableObject& object, const TXmlNode& node, const std::string& text)
{
  const std::string owner = GetSerializeName(object);
  FWarnings.push_back("line " + std::to_string(node.Line()) + ": " + (owner.empty() ? text : owner + ": " + text));
}

ISerializablePtr CopyXMLObject(const ISerializablePtr& source, const ISerializablePtr& root)
{
  const auto writer = std::make_shared<TXMLWriter>();
  // The copy is made by writing the source to text and reading that back, so it holds only what
  // the format stores; read-only properties and those not marked as stored are not carried over.
  if (!writer->WriteRootObject(source))
    throw Exception("The object could not be copied: " + writer->LastError());
  const auto reader = std::make_shared<TXMLReader>();
  if (!reader->LoadFromXMLString(writer->SaveAsXMLString()))
    throw Exception("The object could not be copied: " + reader->GetErrorString());
  // Exceptions from reading pass to the caller, while warnings are only reported and the copy is
  // still returned.
  ISerializablePtr copy = reader->Deserialize(root);
  for (const std::string& warning : reader->Warnings())
    ReportGlobalErrorNoThrow("Warning: " + warning);
  return copy;
}

} // namespace Kavlo
