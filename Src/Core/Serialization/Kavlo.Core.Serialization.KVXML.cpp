/*
 * Stores object trees as nested "Object" elements and builds them again from such elements.
 * Writing recurses through WriteObject, which appends one element and fills it with properties,
 * custom properties and children. Reading recurses between ReadElement, which finds or creates the
 * object, and ReadData, which fills it from the element's nodes. Both directions work at
 * FCurrentElement, which a scope moves down one level for each nested object. A load has to come
 * before reading unless the reader was made inside a document. CopyKVXMLObject chains both
 * directions to duplicate an object.
 */
#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"

#include "Core/Serialization/Kavlo.Core.Serialization.Registry.Internal.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Core/Serialization/Kavlo.Core.Serialization.StoredText.h"
#include "Platform/Kavlo.Platform.Guid.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <algorithm>
#include <array>

namespace Kavlo {

namespace {

constexpr std::string_view KVXMLElement = "KVXML";
constexpr std::string_view ObjectElement = "Object";

using Platform::TXmlNodeType;

// A line feed before the value's last character.
bool IsMultiLine(std::string_view text)
{
  // Testing the first line feed is enough: if it is the last character, no other can follow.
  // "a\nb" gives 1 + 1 < 3, so true; "a\n" gives 1 + 1 < 2, so false.
  const std::size_t lineFeed = text.find('\n');
  return lineFeed != std::string_view::npos && lineFeed + 1 < text.size();
}

std::string UpperAscii(std::string text)
{
  // Changes ASCII letters alone, so the result does not depend on the locale and the bytes of
  // UTF-8 sequences stay as they are.
  for (char& c : text)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - ('a' - 'A'));
  return text;
}

// Every string type counts as one.
std::string TypeFamily(const std::string& typeName)
{
  static constexpr std::array<std::string_view, 8> strings{"UTF8STRING",    "WIDESTRING",     "UNICODESTRING",
                                                           "ANSISTRING",    "SHORTSTRING",    "TSTRINGS",
                                                           "TVARIABLENAME", "TSCRIPTPROPERTY"};
  std::string upper = UpperAscii(typeName);
  // "String" itself need not be listed: its upper case form already is the family name. So
  // "String", "AnsiString" and "TStrings" all answer "STRING", while "Integer" answers "INTEGER".
  if (std::find(strings.begin(), strings.end(), upper) != strings.end())
    return "STRING";
  return upper;
}

// Decides whether text stored under one type name can be set on a property of another without a
// registered converter. The tests go from exact equality to wider groups, and the relation is
// symmetric.
bool TypesCompatible(const std::string& storedType, const std::string& actualType)
{
  if (storedType == actualType)
    return true;
  const std::string stored = TypeFamily(storedType);
  const std::string actual = TypeFamily(actualType);
  if (stored == actual)
    return true;
  // Compares against TypeFamily's upper case results, so the names listed in the calls below have
  // to be upper case too.
  const auto in = [](const std::string& name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  if (in(stored, {"BOOLEAN", "WORDBOOL"}) && in(actual, {"BOOLEAN", "WORDBOOL"}))
    return true;
  // The integer types differ in range, which is not tested here: only the type names are known at
  // this point, not the value.
  if (in(stored, {"INTEGER", "CARDINAL", "INT64"}) && in(actual, {"INTEGER", "CARDINAL", "INT64"}))
    return true;
  // This type pairs with INTEGER alone; CARDINAL or INT64 on the other side needs a converter.
  return (stored == "INTEGER" && actual == "TBUILDVARIABLETYPE") ||
    (stored == "TBUILDVARIABLETYPE" && actual == "INTEGER");
}

// A "MultiValue" "1" element holds its value only as a CDATA section.
std::string ReadMultiValueText(const TXmlNode& element)
{
  if (element.GetAttribute("MultiValue").value_or("") != "1")
    return ReadXMLValueText(element);
  // With the flag set, anything but a CDATA section as the first child, or no child at all, reads
  // as an empty string.
  TXmlNode first = element.FirstChild();
  if (first && first.NodeType() == TXmlNodeType::CDataSection)
    return UnEscapeForXML(first.NodeValue());
  return {};
}

// The pairs hold views, not copies. Temporary strings named in the braces of a call live until
// that call ends, which is long enough.
void SetAttributes(TXmlNode element, std::initializer_list<std::pair<std::string_view, std::string_view>> values)
{
  for (const auto& [name, value] : values)
    element.SetAttribute(name, value);
}

[[noreturn]] void RaiseClassNotRegistered(const std::string& className)
{
  // The class name is passed on its own as well, so a handler need not parse it out of the
  // message.
  throw ESerializableClassNotFound("class : " + className + " not registered", className);
}

// The type attribute of a custom property, by TCustomPropType.
constexpr std::array<std::string_view, 6> CustomPropTypeNames{"ptString", "ptInteger",  "ptBoolean",
                                                              "ptDouble", "ptDateTime", "ptStrings"};

// An unknown type name reads as text.
TCustomPropType CustomPropTypeOfName(std::string_view name)
{
  // The position in the table is the enumerator's value, so both must keep the same order:
  // "ptDouble" is found at index 3, which casts to ptDouble.
  for (std::size_t index = 0; index < CustomPropTypeNames.size(); ++index)
    if (CustomPropTypeNames[index] == name)
      return static_cast<TCustomPropType>(index);
  return TCustomPropType::ptString;
}

} // namespace

// TKVXMLWriter

bool TKVXMLWriter::WriteRootObject(const ISerializablePtr& object)
{
  // A null object answers false before any document is begun.
  return object && BuildDocument(std::string(KVXMLElement), [&] { WriteObject(object); });
}

TKVXMLWriter::TKVXMLWriter(const TXmlDocumentPtr& document, const TXmlNode& parentElement) : FForce(false)
{
  UseParentElement(document, parentElement, "TKVXMLWriter");
}

void TKVXMLWriter::WriteObject(const ISerializablePtr& object)
{
  // Entered before anything is appended, so a tree that is too deep raises without leaving an
  // element for the object that exceeds the limit.
  const TObjectNestingLevel level(FObjectDepth);
  TObjectStateScope writing(object, TObjectState::osWriting);
  if (!FDocument || !FCurrentElement)
    return;
  // The ID has to exist before the element is filled, because the XMLID attribute is how the
  // reader gives the object its identity back. Writing can therefore change the object.
  if (object->GetObjectID().empty())
    object->SetObjectID(Platform::NewGUIDString());
  TSerializableObject& implementation = *object->GetImplementation();
  TXmlNode element = FCurrentElement.AppendChild(FDocument->CreateElement(ObjectElement));
  SetAttributes(element, {{"Class", ClassNameOf(implementation)}, {"XMLID", object->GetObjectID()}});
  // From here to the end of the method the new element is the current one, so properties, custom
  // properties and children all land inside it.
  const TElementScope scope(*this, element);
  WriteProperties(implementation);
  // The object calls back into WriteProperty of this same writer, once for each value it wants
  // stored.
  if (const auto custom = std::dynamic_pointer_cast<ICustomPropertyObject>(object))
    custom->WriteProperties(AsInterface<ICustomPropertyWriter>());
  // Children come last, so a reader going through the nodes in order has set the object's own
  // properties before it creates the first child.
  object->GetChildren([&](const ISerializablePtr& child) { WriteObject(child); });
}

void TKVXMLWriter::WriteProperties(TSerializableObject& object)
{
  for (const TPropertyMeta* property : GetObjectTypeInfo(object).props) {
    // This filter comes before the force test, so even a forced write leaves out unpublished,
    // read-only and object properties.
    if (property->Visibility != TMemberVisibility::mvPublished || property->IsReadOnly() ||
        property->Kind == TPropertyKind::pkObject)
      continue;
    // Forced properties, and with the force flag every property, are
    // written whatever their stored rule and default say.
    const bool forced = property->SerializeIfForced || FForce;
    if (!forced && !property->IsStored(object))
      continue;
    // An empty text from GetPersistentText makes the test below skip the property, so forced
    // values and variants take their text from GetPropAsString instead.
    std::string value = forced || property->Kind == TPropertyKind::pkVariant ? GetPropAsString(object, property)
                                                                             : GetPersistentText(object, *property);
    // For these an empty text still gets an element. An unforced set with empty text is written,
    // for example, while an unforced integer with empty text is left out. IsStored has already
    // been consulted, so an unforced property it rejects does not get this far.
    const bool always = forced || property->Kind == TPropertyKind::pkFloat ||
      property->Kind == TPropertyKind::pkDateTime || property->Kind == TPropertyKind::pkSet ||
      property->Kind == TPropertyKind::pkVariant;
    if (value.empty() && !always)
      continue;
    // Masking follows the empty test, so an empty value that is skipped does not turn up in the
    // document as a masked one.
    if (property->EncryptionKey && FMaskEncrypted)
      value = MaskedValue;
    TXmlNode element = FCurrentElement.AppendChild(FDocument->CreateElement("Property"));
    // String lists go into CDATA whatever they contain, because ReadProperty accepts a "TStrings"
    // value in no other form.
    bool cdata = property->Kind == TPropertyKind::pkStringList;
    if (property->Kind == TPropertyKind::pkString) {
      // The attribute tells the reader which form was chosen. "a\nb" is written as CDATA with "1",
      // and ReadMultiValueText then looks for that section.
      cdata = IsMultiLine(value) || HoldsBlankOrBreak(value);
      element.SetAttribute("MultiValue", cdata ? "1" : "0");
    }
    SetAttributes(element, {{"name", property->Name}, {"type", property->TypeName}});
    AppendXMLValue(element, value, cdata);
  }
}

void TKVXMLWriter::WriteProperty(const std::string& name, TCustomPropType type, const std::string& value)
{
  TXmlNode element = FCurrentElement.AppendChild(FDocument->CreateElement("CustomProperty"));
  bool cdata = false;
  // Only the two text types carry the MultiValue attribute; DoReadCustomProp makes the same
  // distinction when reading.
  if (type == TCustomPropType::ptString || type == TCustomPropType::ptStrings) {
    cdata = IsMultiLine(value) || HoldsBlankOrBreak(value);
    element.SetAttribute("MultiValue", cdata ? "1" : "0");
  }
  // Indexes the name table by the enumerator's value, so a new TCustomPropType needs an entry at
  // the matching place.
  SetAttributes(element, {{"name", name}, {"type", CustomPropTypeNames[static_cast<std::size_t>(type)]}});
  AppendXMLValue(element, value, cdata);
}

bool TKVXMLWriter::SaveFile(const std::string& fileName)
{
  if (!SaveDocument(fileName, FPrettyFormat))
    return false;
  // The name changes only after a successful save, so a failed one leaves GetFileName answering as
  // before.
  FFileName = fileName;
  return true;
}

bool TKVXMLWriter::SaveToStream(Platform::TStream& stream)
{
  return SaveDocument(stream, FPrettyFormat);
}

std::string TKVXMLWriter::SaveAsXMLString()
{
  return DocumentText(FPrettyFormat);
}

// TKVXMLReader

TKVXMLReader::TKVXMLReader(const TXmlDocumentPtr& document, const TXmlNode& parentElement) : FPositioned(true)
{
  // Places the reader on the first element under parentElement. FPositioned records this, so that
  // the first ReadObject reads there instead of stepping past it.
  UseFirstChildOf(document, parentElement, "TKVXMLReader");
}

// Each load calls this before it touches the new input, so even a load that fails forgets the
// object read before. With FRoot empty, the next ReadObject starts at the document's first object.
void TKVXMLReader::StartAnew()
{
  FRoot = nullptr;
  FPositioned = false;
}

bool TKVXMLReader::LoadFile(const std::string& fileName)
{
  StartAnew();
  return LoadDocumentFile(fileName);
}

bool TKVXMLReader::LoadFromStream(Platform::TStream& stream)
{
  StartAnew();
  return LoadDocumentStream(stream);
}

bool TKVXMLReader::LoadFromXMLString(const std::string& text)
{
  StartAnew();
  return LoadDocumentText(text);
}

bool TKVXMLReader::LoadFromXMLDoc(const TXmlDocumentPtr& document)
{
  StartAnew();
  UseDocument(document);
  return true;
}

ISerializablePtr TKVXMLReader::ReadRootObject(const ISerializablePtr& object, const ISerializablePtr& root)
{
  if (!FDocument)
    return nullptr;
  TXmlNode documentElement = FDocument->DocumentElement();
  if (!documentElement)
    return nullptr;
  FCurrentElement = documentElement.FirstChild();
  ISerializablePtr result;
  if (FCurrentElement)
    result = ReadElement(object, nullptr, root);
  // Remembering the object makes a following ReadObject continue with the next sibling instead of
  // starting over.
  FRoot = result;
  return result;
}

// Steps through the objects that stand side by side. In a loaded document holding A and B, the
// first call reads A, the second B, and the third answers nullptr.
ISerializablePtr TKVXMLReader::ReadObject(const ISerializablePtr& object, const ISerializablePtr& root)
{
  if (FPositioned) {
    // Made inside a document: its first object is where it stands.
    FPositioned = false;
    FRoot = ReadElement(object, nullptr, root);
    return FRoot;
  }
  if (!FRoot)
    return ReadRootObject(object, nullptr);
  if (!FCurrentElement)
    return nullptr;
  // Nested reads restore FCurrentElement, so it still stands at the object read last. It moves
  // only when a sibling exists, so further calls at the end keep answering nullptr.
  TXmlNode next = FCurrentElement.NextSibling();
  if (!next)
    return nullptr;
  FCurrentElement = next;
  return ReadElement(object, nullptr, root);
}

// Reads the object at the current element into the one given, or into a new one when object is
// null. Any node other than an "Object" element answers nullptr.
ISerializablePtr TKVXMLReader::ReadElement(const ISerializablePtr& object, const ISerializablePtr& parent,
                                           const ISerializablePtr& root)
{
  if (FCurrentElement.NodeType() != TXmlNodeType::Element || FCurrentElement.NodeName() != ObjectElement)
    return nullptr;
  const std::string className = FCurrentElement.GetAttribute("Class").value_or("");
  ISerializablePtr target = object;
  // The class names must match exactly. On a mismatch the registry's answer decides between
  // raising and returning nullptr, and the given object stays untouched.
  if (target && ClassNameOf(*target) != className) {
    if (TSerializationRegistryInternal::ClassNotFound(className))
      RaiseClassNotRegistered(className);
    return nullptr;
  }
  if (!target) {
    target = CreateAs<ISerializable>(TSerializationRegistry::FindClassByClassName(className));
    if (!target) {
      if (TSerializationRegistryInternal::ClassNotFound(className))
        RaiseClassNotRegistered(className);
      return nullptr;
    }
    // Runs before the root is set and before any property is read, so a descendant can attach
    // itself to its parent first. The parent is nullptr for a top-level object, and an object
    // passed in by the caller skips this step.
    target->GetImplementation()->CreateEx(parent, className);
  }
  target->SetRootObject(root);
  // Without a given root, the object just read serves as the root of everything below it.
  ReadData(target, root ? root : target);
  return target;
}

void TKVXMLReader::ReadData(const ISerializablePtr& object, const ISerializablePtr& root)
{
  const TObjectNestingLevel level(FObjectDepth);
  TObjectStateScope reading(object, TObjectState::osReading);
  TSerializableObject& implementation = *object->GetImplementation();
  // Kept in a local because FCurrentElement moves to each child during the loop, while the XMLID
  // is read from this element afterwards.
  TXmlNode element = FCurrentElement;
  for (TXmlNode node : element.ChildNodes()) {
    // Skips comments and the white space text between elements, such as indentation.
    if (node.NodeType() != TXmlNodeType::Element)
      continue;
    const std::string name = node.NodeName();
    if (name == ObjectElement) {
      const TElementScope scope(*this, node);
      // A child is completely read, its Loaded included, before the parent receives it. A child
      // that answers nullptr is left out with its subtree, and reading goes on with the next node.
      if (const ISerializablePtr child = ReadElement(nullptr, object, root))
        object->AddChildObject(child);
    } else if (name == "CustomProperty") {
      if (const auto custom = std::dynamic_pointer_cast<ICustomPropertyObject>(object))
        DoReadCustomProp(node, *custom);
    } else if (name == "Property") {
      ReadProperty(node, implementation);
    }
  }
  // Without the attribute, the object keeps the ID it has or makes one on first use.
  if (const auto id = element.GetAttribute("XMLID"))
    object->SetObjectID(*id);
  // Comes last so that the object can rely on its properties, children and ID; the osReading scope
  // is still open during the call.
  object->Loaded();
}

void TKVXMLReader::ReadProperty(const TXmlNode& element, TSerializableObject& object)
{
  // Translates an old name first, since the search below knows current names only.
  const std::string name = object.GetRenamedProperty(element.GetAttribute("name").value_or(""));
  const std::string storedType = element.GetAttribute("type").value_or("");
  const std::vector<const TPropertyMeta*>& properties = GetObjectTypeInfo(object).props;
  const auto found = std::find_if(properties.begin(), properties.end(), [&](const TPropertyMeta* candidate) {
    return !candidate->IsReadOnly() && Platform::SameName(candidate->Name, name);
  });
  // A property the class does not have, or has as read-only, is passed over without an error.
  if (found == properties.end())
    return;
  const TPropertyMeta& property = **found;
  TTypeConversionFunc converter;
  // A converter is looked up only for types that do not fit by themselves. When none is
  // registered, the property keeps its present value.
  if (!TypesCompatible(storedType, property.TypeName)) {
    converter = TSerializationRegistry::GetTypeConvertor(storedType, property.TypeName);
    if (!converter)
      return;
  }
  // For compatible types the stored type picks the way to read, since it tells how the value was
  // written. A value stored as "TStrings" is thus taken from its CDATA section even if the
  // property is a "String" now.
  const std::string& typeName = converter ? property.TypeName : storedType;
  TXmlNode first = element.FirstChild();
  std::string text;
  if (Platform::SameName(typeName, "String")) {
    text = ReadMultiValueText(element);
  } else if (Platform::SameName(typeName, "TStrings")) {
    if (!first || first.NodeType() != TXmlNodeType::CDataSection)
      return;
    text = UnEscapeForXML(first.NodeValue());
  } else {
    text = ReadXMLValueText(element);
    if (converter)
      text = converter(text);
    // Maps the stored text through the enumeration's registered aliases. This follows any
    // conversion, so the alias lookup sees the converted text.
    if (property.Kind == TPropertyKind::pkEnumeration && property.EnumType)
      text = TSerializationRegistry::GetEnumValueAlias(*property.EnumType, text);
  }
  SetPersistentText(object, property, text);
}

void TKVXMLReader::DoReadCustomProp(const TXmlNode& element, ICustomPropertyObject& target)
{
  const std::string type = element.GetAttribute("type").value_or("");
  // WriteProperty sets MultiValue for these two types alone, so other values are read as plain
  // element text.
  const bool isText = type == "ptString" || type == "ptStrings";
  target.UpdatePropertyOfType(element.GetAttribute("name").value_or(""), CustomPropTypeOfName(type),
                              isText ? ReadMultiValueText(element) : ReadXMLValueText(element));
}

// Copies an object with its subtree by writing it to KVXML text and reading that back. Stored IDs
// are read back too, so the copy carries the same object IDs as the source; a caller that needs
// distinct ones has to reset them.
ISerializablePtr CopyKVXMLObject(const ISerializablePtr& source, const ISerializablePtr& root)
{
  const auto writer = std::make_shared<TKVXMLWriter>(false);
  // With masking on, encrypted properties would arrive in the copy as MaskedValue instead of their
  // real values.
  writer->SetMaskEncrypted(false);
  // A null source also ends here, because WriteRootObject answers false for it.
  if (!writer->WriteRootObject(source))
    throw Exception("The object could not be copied: " + writer->LastError());
  const auto reader = std::make_shared<TKVXMLReader>();
  if (!reader->LoadFromXMLString(writer->SaveAsXMLString()))
    throw Exception("The object could not be copied: " + reader->GetErrorString());
  // Passing no object makes the reader create one by class name. The result is nullptr when that
  // class is not registered and the registry does not ask for an error.
  return reader->ReadRootObject(nullptr, root);
}

} // namespace Kavlo
