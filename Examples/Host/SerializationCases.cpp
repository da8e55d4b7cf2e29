// Cases of the example host: the serialization registry and the project filers.
#include "HostCases.h"

#include "Core/Classes/Kavlo.Core.Classes.ClassBuilder.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Common.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Filers.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Registry.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Rtti.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.Variant.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace HostExample {

// How urgent a note is; "shUrgent" was once "shPressing".
enum class TNoteShade { shCalm, shUrgent };

} // namespace HostExample

template <>
inline const Kavlo::TEnumMeta& Kavlo::EnumMetaOf<HostExample::TNoteShade>()
{
  static const TEnumMeta meta{"TNoteShade", {"shCalm", "shUrgent"}};
  return meta;
}

namespace HostExample {
namespace {

// A persistent object of the host's own: a note a designer keeps with its
// projects, once stored as "hostexample.memo" and, in KVXML documents, by
// the class name "TMemo".
class THostNote : public TSerializableObject
{
public:
  static const TClassMeta& ClassMeta()
  {
    static const TClassMeta& meta = TClassBuilder<THostNote>("THostNote", &TSerializableObject::ClassMeta())
                                      .SerializeAs("hostexample.note")
                                      .SerializeAsAlias("hostexample.memo")
                                      .SerializeClassAlias("TMemo")
                                      .Field("Text", &THostNote::Text)
                                      .Field("Shade", &THostNote::Shade)
                                      .Default(0)
                                      .Field("Pages", &THostNote::Pages)
                                      .Default(0)
                                      .Register();
    return meta;
  }

  std::string Text;
  TNoteShade Shade = TNoteShade::shCalm;
  std::int32_t Pages = 0;
};

using THostNotePtr = std::shared_ptr<THostNote>;

// Registers the note and the old name of its shade once, as a host does at
// start-up.
void RegisterNote()
{
  TSerializationRegistry::RegisterClass<THostNote>();
  TSerializationRegistry::RegisterEnumValueAlias(EnumMetaOf<TNoteShade>(), "shPressing", "shUrgent");
}

THostNotePtr NoteNamed(const std::string& text)
{
  const auto note = std::make_shared<THostNote>();
  note->Text = text;
  return note;
}

// A new project in an application instance of its own, under which the
// host reads its objects: the XML reader reads only under a project.
struct TNewProject
{
  TNewProject() : App(NewApplicationInstance(false)) { App->NewProject(); }
  ISerializablePtr Root() { return std::dynamic_pointer_cast<ISerializable>(App->GetProject()); }

  const IZBApplicationInstancePtr App;
};

// A note stored under its old serialize name, and under its old class name
// in a KVXML document, with its shade under an old value name, reads as a
// note; written again it takes its current names.
void AnOldSerializeNameLoadsThroughItsAlias(const std::string&, TFindings& findings)
{
  RegisterNote();
  findings.Expect("the class of the old name", TSerializationRegistry::FindClass("HostExample.Memo"),
                  &THostNote::ClassMeta());
  findings.Expect("the class of the old class name", TSerializationRegistry::FindClassByClassName("tmemo"),
                  &THostNote::ClassMeta());

  const IXMLReaderPtr reader = NewXMLReader();
  findings.Expect("the old document loads",
                  reader->LoadFromXMLString("<quenvale><hostexample.memo><text>kept since</text>"
                                            "<shade>shPressing</shade></hostexample.memo></quenvale>"));
  TNewProject project;
  const auto note = std::dynamic_pointer_cast<THostNote>(reader->Deserialize(project.Root()));
  findings.Expect("a note read", note != nullptr);
  if (!note)
    return;
  findings.Expect("its text", note->Text, std::string("kept since"));
  findings.Expect("its shade by its old name", note->Shade == TNoteShade::shUrgent);

  const IXMLWriterPtr writer = NewXMLWriter();
  findings.Expect("written", writer->WriteRootObject(note));
  findings.Expect("written under its current names", writer->GetXMLDocument()->DocumentElement().FirstChild().Xml(),
                  std::string("<hostexample.note><shade>shUrgent</shade><text><![CDATA[kept since]]></text>"
                              "</hostexample.note>"));

  const IKVXMLReaderPtr kvxml = NewKVXMLReader();
  findings.Expect("the KVXML document loads",
                  kvxml->LoadFromXMLString("<KVXML><Object Class=\"TMemo\" XMLID=\"{5E0C1F3A-7B7D-4C55-9C4E-"
                                           "0D7A44A1B001}\"><Property name=\"Text\" type=\"string\" "
                                           "MultiValue=\"0\">old</Property></Object></KVXML>"));
  const auto old = std::dynamic_pointer_cast<THostNote>(kvxml->ReadRootObject(nullptr, nullptr));
  findings.Expect("the KVXML note's text", old ? old->Text : std::string(), std::string("old"));
  findings.Expect("the KVXML note's ID", old ? old->GetObjectID() : std::string(),
                  std::string("{5E0C1F3A-7B7D-4C55-9C4E-0D7A44A1B001}"));
}

// An element of a class nobody registered is skipped, unless the host's
// hook asks for an error.
void AnUnknownClassFailsOnlyWhenTheHostsHookAsks(const std::string&, TFindings& findings)
{
  const std::string document = "<quenvale><hostexample.unknown/></quenvale>";
  const IXMLReaderPtr reader = NewXMLReader();
  reader->LoadFromXMLString(document);
  findings.Expect("skipped without a hook", reader->Deserialize(nullptr) == nullptr);

  std::string asked;
  TSerializationRegistry::SetClassNotFoundProc([&asked](const std::string& name, bool& raiseException) {
    asked = name;
    raiseException = true;
  });
  reader->LoadFromXMLString(document);
  std::string raised;
  try {
    reader->Deserialize(nullptr);
  } catch (const ESerializableClassNotFound& error) {
    raised = error.Message() + " / " + error.ClassTypeName();
  }
  TSerializationRegistry::SetClassNotFoundProc(nullptr);
  findings.Expect("the hook was asked", asked, std::string("hostexample.unknown"));
  findings.Expect("the error", raised, std::string("class not found for : hostexample.unknown / hostexample.unknown"));
}

// A proxy answers for a serialize name of its own with its ID; a name
// already taken is refused and keeps its class.
void AProxyAnswersForItsNameAndATakenNameIsRefused(const std::string&, TFindings& findings)
{
  RegisterNote();
  const std::string id = "{0F6B2A77-19C4-4E0B-A1C2-55E3B1D0C0DE}";
  findings.Expect("the proxy registers", RaisedBy([&] {
                    TSerializationRegistry::RegisterProxy(THostNote::ClassMeta(), "hostexample.proxy", id);
                  }),
                  std::string());
  std::string found;
  findings.Expect("the proxy's class", TSerializationRegistry::FindClass("HOSTEXAMPLE.PROXY", found),
                  &THostNote::ClassMeta());
  findings.Expect("the proxy's ID", found, id);
  findings.Expect("a taken name", RaisedBy([] {
                    TSerializationRegistry::RegisterProxy(TSerializableObject::ClassMeta(), "hostexample.note", "x");
                  }),
                  std::string("Serialization type name : hostexample.note is already registered!"));
  findings.Expect("the taken name's class", TSerializationRegistry::FindClass("hostexample.note", found),
                  &THostNote::ClassMeta());
  findings.Expect("an ordinary class has no ID", found, std::string());
}

// A host reads and sets a persistent object's properties by name, as text.
void PropertiesReadAndWriteAsText(const std::string&, TFindings& findings)
{
  RegisterNote();
  const THostNotePtr note = NoteNamed("draft");
  const TClassMeta& meta = THostNote::ClassMeta();
  std::string names;
  for (const TPropertyMeta* property : GetPropertyList(meta, true))
    names += property->Name + " ";
  findings.Expect("the properties by name", names, std::string("Pages Shade Text "));
  findings.Expect("the serialize name", GetSerializeName(*note), std::string("hostexample.note"));
  findings.Expect("the persistent properties", GetObjectTypeInfo(*note).props.size(), std::size_t{3});

  SetPropAsString(*note, meta.FindProperty("shade"), "SHPRESSING");
  findings.Expect("a shade set by its old name", GetPropAsString(*note, meta.FindProperty("Shade")),
                  std::string("shUrgent"));
  SetPropAsString(*note, meta.FindProperty("Shade"), "shNowhere");
  findings.Expect("a shade the type does not have leaves it", note->Shade == TNoteShade::shUrgent);
  SetPropAsString(*note, meta.FindProperty("Pages"), "12");
  findings.Expect("pages", note->Pages, 12);
  findings.Expect("a Boolean type", !IsBoolType(*meta.FindProperty("Pages")));
  findings.Expect("a value as text", TValueUtils::ValueToString(Platform::Variant(2.5)), std::string("2.5"));
}

// A project loaded from its text file goes through a stream and back in
// each filer: the XML one keeps its lists and values, the KVXML one its
// object IDs too.
void AProjectGoesThroughAStreamAndBackInEitherFiler(const std::string& projects, TFindings& findings)
{
  TProjectSession session(projects + "/Stepping.qvp5");
  const IZBProjectPtr project = session.Project();
  const auto listNames = [](const IZBProjectPtr& read) {
    std::string names;
    for (int index = 0; read && index < read->GetActionLists()->GetCount(); ++index)
      names += read->GetActionLists()->GetListByIndex(index)->GetListName() + " ";
    return names;
  };

  Platform::TMemoryStream xml;
  const IXMLWriterPtr writer = NewXMLWriter();
  findings.Expect("the XML writer writes", writer->WriteProject(project) && writer->WriteToStream(xml));
  const IXMLReaderPtr reader = NewXMLReader();
  findings.Expect("the XML stream loads", reader->LoadFromStream(xml));
  const auto fromXML = std::dynamic_pointer_cast<IZBProject>(reader->Deserialize(nullptr));
  findings.Expect("the XML project's name", fromXML ? fromXML->GetName() : std::string(),
                  std::string("Host example stepping"));
  findings.Expect("the XML project's lists", listNames(fromXML), std::string("Default Slow "));
  findings.Expect("nothing unread", reader->GetWarnings().empty());

  Platform::TMemoryStream kvxml;
  const IKVXMLWriterPtr kvWriter = NewKVXMLWriter();
  findings.Expect("the KVXML writer writes",
                  kvWriter->WriteRootObject(std::dynamic_pointer_cast<ISerializable>(project)) &&
                    kvWriter->SaveToStream(kvxml));
  const IKVXMLReaderPtr kvReader = NewKVXMLReader();
  findings.Expect("the KVXML stream loads", kvReader->LoadFromStream(kvxml));
  const auto fromKVXML = std::dynamic_pointer_cast<IZBProject>(kvReader->ReadRootObject(nullptr, nullptr));
  findings.Expect("the KVXML project's lists", listNames(fromKVXML), std::string("Default Slow "));
  findings.Expect(
    "the KVXML project keeps its actions' IDs",
    fromKVXML ? fromKVXML->GetActionLists()->GetListByName("Default")->GetRootAction()->GetChildAction(1)->GetObjectID()
              : std::string(),
    session.Action("Default", 1)->GetObjectID());

  const IXMLReaderPtr broken = NewXMLReader();
  findings.Expect("a broken stream does not load", !broken->LoadFromXMLString("<quenvale><project>"));
  findings.Expect("the reason names the line", broken->GetErrorString().find("Line : 1") != std::string::npos);
}

// Filers made inside a document of the host's write their objects under
// its element and read them from there; an element with nothing under it
// is refused by name.
void FilersWorkInsideTheHostsDocument(const std::string&, TFindings& findings)
{
  RegisterNote();
  const Platform::TXmlDocumentPtr document = Platform::TXmlDocument::Create();
  Platform::TXmlNode clipboard = document->CreateElement("clipboard");
  document->SetDocumentElement(clipboard);
  Platform::TXmlNode xmlNotes = clipboard.AppendChild(document->CreateElement("notes"));
  Platform::TXmlNode kvxmlNotes = clipboard.AppendChild(document->CreateElement("kvxml"));
  const Platform::TXmlNode empty = clipboard.AppendChild(document->CreateElement("empty"));

  NewXMLWriter(document, xmlNotes)->WriteObject(NoteNamed("first"));
  const IKVXMLWriterPtr kvWriter = NewKVXMLWriter(document, kvxmlNotes);
  kvWriter->WriteObject(NoteNamed("one"));
  kvWriter->WriteObject(NoteNamed("two"));

  const THostNotePtr pasted = NoteNamed("");
  TNewProject project;
  NewXMLReader(document, xmlNotes)->ReadObject(pasted, project.Root());
  findings.Expect("the note read in place", pasted->Text, std::string("first"));
  const IKVXMLReaderPtr kvReader = NewKVXMLReader(document, kvxmlNotes);
  std::string texts;
  while (const auto note = std::dynamic_pointer_cast<THostNote>(kvReader->ReadObject(nullptr, nullptr)))
    texts += note->Text + " ";
  findings.Expect("the KVXML notes one after the other", texts, std::string("one two "));

  findings.Expect("an empty element", RaisedBy([&] { NewXMLReader(document, empty); }),
                  std::string("TXMLReader.Create - AParentElement has zero child nodes!"));
  findings.Expect("an empty element for KVXML", RaisedBy([&] { NewKVXMLReader(document, empty); }),
                  std::string("TKVXMLReader.Create - AParentElement has zero child nodes!"));
  findings.Expect("an element of another document",
                  RaisedBy([&] { NewXMLWriter(Platform::TXmlDocument::Create(), xmlNotes); }),
                  std::string("TXMLWriter.Create - AParentElement is not an element of ADocument"));
}

// An element with more attributes than any real file holds is refused at
// once by either filer, naming the limit (parsing them would take time that
// grows with the square of their number); one at the limit loads.
void AnElementWithTooManyAttributesIsRefused(const std::string&, TFindings& findings)
{
  const auto withAttributes = [](const std::string& element, std::size_t count) {
    std::string text = "<" + element;
    for (std::size_t index = 0; index < count; ++index)
      text += " a" + std::to_string(index) + "=\"v\"";
    return text + "/>";
  };
  const std::string limit = "more than " + std::to_string(Platform::TXmlLimits::MaxAttributes) + " attributes";
  for (const std::size_t count : {Platform::TXmlLimits::MaxAttributes + 1, std::size_t{100000}}) {
    const std::string many = std::to_string(count) + " attributes";
    const IXMLReaderPtr reader = NewXMLReader();
    findings.Expect("the XML filer refuses " + many, !reader->LoadFromXMLString(withAttributes("quenvale", count)));
    findings.Expect("the XML filer names the limit", reader->GetErrorString().find(limit) != std::string::npos);
    const IKVXMLReaderPtr kvReader = NewKVXMLReader();
    findings.Expect("the KVXML filer refuses " + many, !kvReader->LoadFromXMLString(withAttributes("KVXML", count)));
    findings.Expect("the KVXML filer names the limit", kvReader->GetErrorString().find(limit) != std::string::npos);
  }
  findings.Expect("the XML filer loads an element at the limit",
                  NewXMLReader()->LoadFromXMLString(withAttributes("quenvale", Platform::TXmlLimits::MaxAttributes)));
  findings.Expect("the KVXML filer loads an element at the limit",
                  NewKVXMLReader()->LoadFromXMLString(withAttributes("KVXML", Platform::TXmlLimits::MaxAttributes)));
}

// The XML reader reads under a project, whose algorithm decrypts what is
// read: a document read with no project, or under another object, is
// refused before anything of it is read.
void AnObjectDocumentIsReadOnlyUnderAProject(const std::string&, TFindings& findings)
{
  RegisterNote();
  const std::string document = "<quenvale><hostexample.note><text>read</text></hostexample.note></quenvale>";
  const IXMLReaderPtr reader = NewXMLReader();
  reader->LoadFromXMLString(document);
  findings.Expect("a note of its own", RaisedBy([&] { reader->Deserialize(nullptr); }),
                  std::string("The document holds a \"hostexample.note\" object, not a project"));

  reader->LoadFromXMLString(document);
  const Platform::TXmlNode top = reader->GetXMLDocument()->DocumentElement();
  const THostNotePtr note = NoteNamed("");
  findings.Expect("under another note",
                  RaisedBy([&] { NewXMLReader(reader->GetXMLDocument(), top)->ReadObject(note, NoteNamed("")); }),
                  std::string("The objects of an XML document are read under a project, not under a "
                              "\"hostexample.note\" object"));
  findings.Expect("nothing read", note->Text, std::string());

  TNewProject project;
  NewXMLReader(reader->GetXMLDocument(), top)->ReadObject(note, project.Root());
  findings.Expect("read under a project", note->Text, std::string("read"));
}

} // namespace

std::vector<THostCase> SerializationCases()
{
  return {
    {"an old serialize name loads through its alias", AnOldSerializeNameLoadsThroughItsAlias},
    {"an unknown class fails only when the host's hook asks", AnUnknownClassFailsOnlyWhenTheHostsHookAsks},
    {"a proxy answers for its name and a taken name is refused", AProxyAnswersForItsNameAndATakenNameIsRefused},
    {"properties read and write as text", PropertiesReadAndWriteAsText},
    {"a project goes through a stream and back in either filer", AProjectGoesThroughAStreamAndBackInEitherFiler},
    {"filers work inside the host's document", FilersWorkInsideTheHostsDocument},
    {"an element with too many attributes is refused", AnElementWithTooManyAttributesIsRefused},
    {"an object document is read only under a project", AnObjectDocumentIsReadOnlyUnderAProject},
  };
}

} // namespace HostExample
