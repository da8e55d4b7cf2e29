/*
 * Saves projects and single actions in the two XML formats, ".qvx5" and ".kvxml", then checks the
 * raw text or bytes and reads them back. Round trips are judged by comparing RecordProject or
 * RecordTree of source and copy, while layout tests search the written text itself. Types have to
 * be registered before a document is read, so ReadXML and KVXMLReaderOf do that before they parse.
 * The file encoding and the class-not-found hook outlive a single call, so the tests that change
 * them put them back. The last groups place readers and writers on an element inside an existing
 * document, first through the classes and then through the factory functions.
 */
#include "ProjectFormatsSupport.h"

#include "Core/Project/Kavlo.Core.Project.Reader.h"
#include "Core/Project/Kavlo.Core.Project.Writer.h"
#include "Core/Serialization/Kavlo.Core.Serialization.Filers.h"
#include "Core/Serialization/Kavlo.Core.Serialization.KVXML.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Support/TempFolder.h"

#include <functional>

using namespace ProjectFormats;

namespace {

// Writes through the writer the file name chooses and reads back through
// the reader it chooses.
IZBProjectPtr SaveAndLoad(const IZBProjectPtr& project, const std::string& fileName)
{
  // A gtest ASSERT needs a function returning void, so a failed write is only recorded here and
  // the load is still tried. Callers therefore check the returned project themselves.
  EXPECT_TRUE(TProjectWriterFactory::CreateWriter(fileName)->WriteToFile(project, fileName, GetDefaultFileEncoding()));
  return TProjectReaderFactory::CreateReader(fileName)->LoadFromFile(fileName);
}

// Restores the default file encoding when a test ends.
struct TFileEncodingScope
{
  // Takes effect for whatever is written while the object lives, so it has to be a named local
  // variable; a temporary would restore the encoding at once.
  explicit TFileEncodingScope(const std::string& encoding) { SetFileEncoding(encoding); }
  // Sets a fixed name instead of a remembered one, so leaving an inner scope ends the effect of an
  // outer one too.
  ~TFileEncodingScope() { SetFileEncoding("UTF-16"); }
};

// Serializes one object and what lies under it to text, with no file in between. A failed write
// shows the writer's last error but does not stop the test.
std::string XMLOf(const ISerializablePtr& object)
{
  const auto writer = std::make_shared<TXMLWriter>();
  EXPECT_TRUE(writer->WriteRootObject(object)) << writer->LastError();
  return writer->SaveAsXMLString();
}

// Parses the text and lets the document supply its own root, since Deserialize is given none. The
// result is null when the document holds no object the reader knows, and exceptions of Deserialize
// pass through to the caller.
ISerializablePtr ReadXML(const std::string& text)
{
  RegisterTypes();
  const auto reader = std::make_shared<TXMLReader>();
  EXPECT_TRUE(reader->LoadFromXMLString(text)) << reader->GetErrorString();
  return reader->Deserialize(nullptr);
}

// Turns the exception of a failing read into its message. A read that succeeds gives "no error",
// so a comparison with the expected message then fails with a readable text.
std::string XMLReadError(const std::string& text)
{
  try {
    ReadXML(text);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "no error";
}

// Finds the action that AddKinds or a literal document put first under the main root. The cast
// gives null if that action is of another type, which the callers assert on.
std::shared_ptr<TKindsAction> KindsIn(const ISerializablePtr& project)
{
  return std::dynamic_pointer_cast<TKindsAction>(
    MainRoot(std::dynamic_pointer_cast<IZBProject>(project))->GetChildAction(0));
}

// Two cases cover both encodings and both algorithms by pairing them, instead of running all four
// combinations.
TEST(XMLProjects, EveryKindRoundTripsThroughTheFileInEitherEncodingAndAlgorithm)
{
  Testing::TTempFolder folder;
  const std::pair<const char*, TCryptoAlgorithm> cases[] = {{"UTF-16", TCryptoAlgorithm::Blowfish},
                                                            {"UTF-8", TCryptoAlgorithm::AES256}};
  for (const auto& [encoding, algorithm] : cases) {
    SCOPED_TRACE(encoding);
    TFileEncodingScope scope(encoding);
    const auto project = ProjectWithEveryKind();
    project->SetCryptoAlgorithm(algorithm);
    // The name is the same in both passes, so the second project is written over the first one's
    // file.
    const std::string fileName = folder.File("every.qvx5");
    const IZBProjectPtr read = SaveAndLoad(project, fileName);
    ASSERT_TRUE(read);
    // The reader was not told the algorithm, so it must have come from the file.
    EXPECT_EQ(read->GetCryptoAlgorithm(), algorithm);
    EXPECT_EQ(RecordProject(read), RecordProject(project));
    const std::string bytes = Platform::ReadFileBytes(fileName);
    // FF FE is the byte order mark of little-endian UTF-16. Comparing two truth values checks both
    // ways: the mark must be there for UTF-16 and must be missing for UTF-8.
    EXPECT_EQ(bytes.starts_with("\xFF\xFE"), std::string(encoding) == "UTF-16");
    // Secrets are stored encrypted, never in the clear.
    EXPECT_EQ(bytes.find("keyed secret"), std::string::npos);
  }
}

// Longer than libxml2's own limit of a text or CDATA node, in each XML format.
TEST(XMLProjects, ATenMebibyteScriptSavesAndLoadsBackInEveryXMLFormat)
{
  Testing::TTempFolder folder;
  const auto project = NewProject();
  // 10 << 20 is 10,485,760 characters between the first and last line. Those lines use CR LF
  // because a bare line feed would come back as a pair and spoil the comparison, and "<&>" at the
  // very end shows that the tail is neither cut off nor left escaped.
  AddKinds(MainRoot(project))->Code = "' start\r\n" + std::string(10 << 20, 'x') + "\r\n' end <&>";
  for (const std::string name : {"big.qvx5", "big.kvxml"}) {
    SCOPED_TRACE(name);
    const std::string fileName = folder.File(name);
    // No encoding is given here, unlike in SaveAndLoad, so the writer has to cope with a null one.
    ASSERT_TRUE(TProjectWriterFactory::CreateWriter(fileName)->WriteToFile(project, fileName, nullptr));
    IZBProjectPtr read;
    if (name.ends_with(".qvx5")) {
      read = TProjectReaderFactory::CreateReader(fileName)->LoadFromFile(fileName);
    } else {
      const auto reader = std::make_shared<TKVXMLReader>();
      // The ".kvxml" file is read through its own reader class, not the factory. The error text is
      // cut to 300 characters to keep the test output short.
      ASSERT_TRUE(reader->LoadFile(fileName)) << reader->GetErrorString().substr(0, 300);
      read = std::dynamic_pointer_cast<IZBProject>(reader->ReadRootObject(nullptr, nullptr));
    }
    ASSERT_TRUE(read);
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, which would print both records, each over ten
    // mebibytes, on a failure.
    EXPECT_TRUE(RecordProject(read) == RecordProject(project));
  }
}

TEST(XMLProjects, TheWriterAlwaysWritesUnderTheXMLExtensionBesideNoTemporaryFile)
{
  Testing::TTempFolder folder;
  const auto project = NewProject();
  const auto writer = TProjectWriterFactory::CreateWriter(folder.File("p.qvx5"));
  // The name passed to WriteToFile decides the base name and the format decides the extension:
  // "named.xml" becomes "named.qvx5", and the "p.qvx5" given to the factory leaves no file behind.
  EXPECT_TRUE(writer->WriteToFile(project, folder.File("named.xml"), GetDefaultFileEncoding()));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    names.push_back(entry.path().filename().string());
  // Comparing the whole folder listing also catches a leftover temporary file or a stray
  // "named.xml". With a single entry expected, the unspecified order of directory_iterator does
  // not matter.
  EXPECT_EQ(names, std::vector<std::string>{"named.qvx5"});
}

TEST(XMLProjects, LayoutOfObjectsPropertiesAndValues)
{
  const auto project = NewProject();
  auto kinds = AddKinds(MainRoot(project));
  // The blanks send this text into CDATA, where the value's own escaping stays visible: "<" is
  // stored as "&lt;" and each quote as "&quot;", although CDATA itself would need neither.
  kinds->Text = "a<b & \"c\"";
  kinds->Code = "x";
  kinds->Keyed = "";
  kinds->Count = 0;
  kinds->Lines.SetText("one\r\ntwo\r\n");
  const std::string xml = XMLOf(InterfaceCast<ISerializable>(project));
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\"?>\n<quenvale><project><projectid>")) << xml;
  // A blank-free text is a text node, escaped once before the document
  // escapes it again; scripts and lists are always CDATA.
  EXPECT_NE(xml.find("<text><![CDATA[a&lt;b &amp; &quot;c&quot;]]></text>"), std::string::npos) << xml;
  // "x" has no blank and would be a plain text node in the Text property; as a script it still
  // gets CDATA.
  EXPECT_NE(xml.find("<code><![CDATA[x]]></code>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<lines><![CDATA[one\r\ntwo\r\n]]></lines>"), std::string::npos) << xml;
  // Empty texts and ordinals at their default are left out; floats never are.
  EXPECT_EQ(xml.find("<keyed>"), std::string::npos);
  EXPECT_EQ(xml.find("<big>"), std::string::npos);
  EXPECT_NE(xml.find("<ratio>0</ratio>"), std::string::npos);
  // Without a blank the value is escaped twice: "a<b" becomes "a&lt;b", and the document then
  // turns its ampersand into "&amp;", giving "a&amp;lt;b".
  kinds->Text = "a<b";
  EXPECT_NE(XMLOf(InterfaceCast<ISerializable>(project)).find("<text>a&amp;lt;b</text>"), std::string::npos);
}

// The first read of a reader takes its project, whose algorithm decrypts
// the values; under anything else the reader reads nothing at all.
TEST(XMLProjects, TheReaderReadsOnlyUnderAProject)
{
  RegisterTypes();
  const auto project = NewProject();
  const auto written = AddKinds(MainRoot(project));
  written->Text = "plain";
  written->Secret = "hidden";
  const auto writer = std::make_shared<TXMLWriter>();
  // The action is written as the root object, so the document holds a "test.kinds" element
  // directly and no project. The project has to come from the caller.
  ASSERT_TRUE(writer->WriteRootObject(written));
  const struct
  {
    const char* What;
    ISerializablePtr Root;
    // When set, the object being read is passed as its own root and the Root field is ignored. The
    // object is created inside the loop, so the table cannot hold it.
    bool Itself;
    // The expected message. An empty one means that the read must succeed and fill in both texts.
    std::string Raised;
  } cases[] = {
    {"no root", nullptr, false, "The objects of an XML document are read under a project, and none was given"},
    {"the object itself", nullptr, true, "The document holds a \"test.kinds\" object, not a project"},
    {"another object", std::make_shared<TKindsAction>(), false,
     "The objects of an XML document are read under a project, not under a \"test.kinds\" object"},
    {"the project", InterfaceCast<ISerializable>(project), false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    const auto read = std::make_shared<TKindsAction>();
    // Each case needs a new reader, because a reader takes its project at its first read.
    const auto reader =
      std::make_shared<TXMLReader>(writer->GetXMLDocument(), writer->GetXMLDocument()->DocumentElement());
    std::string raised;
    try {
      reader->ReadObject(read, c.Itself ? read : c.Root);
    } catch (const Exception& error) {
      raised = error.Message();
    }
    EXPECT_EQ(raised, c.Raised);
    // After a refusal both fields must still be empty, which shows that the root is checked before
    // any value is set.
    EXPECT_EQ(read->Text, c.Raised.empty() ? "plain" : "");
    EXPECT_EQ(read->Secret, c.Raised.empty() ? "hidden" : "");
  }
}

TEST(XMLProjects, ValuesSurviveEscapingAndBareLineFeedsComeBackAsPairs)
{
  const auto project = NewProject();
  auto kinds = AddKinds(MainRoot(project));
  // The literal already contains "&amp;". Unescaping once too often would turn it into "&", so the
  // test catches an uneven number of escapes and unescapes.
  kinds->Text = "<&amp;>'\"";
  kinds->Code = "first\nsecond";
  const auto read = KindsIn(ReadXML(XMLOf(InterfaceCast<ISerializable>(project))));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Text, "<&amp;>'\"");
  // The "\n" written above comes back as "\r\n", so a script saved with bare line feeds does not
  // return byte for byte.
  EXPECT_EQ(read->Code, "first\r\nsecond");
}

TEST(XMLProjects, ReaderToleratesCaseCustomPrefixesAndUnknownNames)
{
  // Mixes the cases to tolerate: names in other letter case, "as.count" with a prefix that is
  // dropped to reach the count property, an element no property matches, and a second project
  // after the first.
  const std::string text = "<QUENVALE><Project><Target><Name>Default</Name><RootAction><Test.Kinds>"
                           "<TEXT>shout</TEXT><as.count>5</as.count><unknown>x</unknown>"
                           "</Test.Kinds></RootAction></Target></Project><project><name>second</name></project>"
                           "</QUENVALE>";
  const ISerializablePtr read = ReadXML(text);
  ASSERT_TRUE(read);
  const auto kinds = KindsIn(read);
  ASSERT_TRUE(kinds);
  EXPECT_EQ(kinds->Text, "shout");
  EXPECT_EQ(kinds->Count, 5);
  // The name "second" belongs to the second project. An empty name shows that the first one was
  // returned and took nothing from its neighbour.
  EXPECT_EQ(std::dynamic_pointer_cast<IZBProject>(read)->GetName(), "");
}

TEST(XMLProjects, UnreadableDocumentsFailNamingTheFault)
{
  // A wrong document element raises an error, while a right one with nothing known inside, as in
  // the next two checks, quietly gives null.
  EXPECT_EQ(XMLReadError("<other><project/></other>"), "Invalid project file");
  EXPECT_EQ(ReadXML("<quenvale><unknown/></quenvale>"), nullptr);
  EXPECT_EQ(ReadXML("<quenvale/>"), nullptr);
  // An unregistered dotted name raises only when the hook asks for it.
  const std::string dotted = "<quenvale><project><no.such/></project></quenvale>";
  // With no hook set, the unknown class is passed over and the project around it is still
  // returned.
  EXPECT_TRUE(ReadXML(dotted));
  // The hook belongs to the registry, not to a reader, so it also affects later tests until it is
  // reset. XMLReadError catches the exception, so the reset below is reached before the message is
  // compared.
  TSerializationRegistry::SetClassNotFoundProc([](const std::string&, bool& raise) { raise = true; });
  const std::string error = XMLReadError(dotted);
  TSerializationRegistry::SetClassNotFoundProc(nullptr);
  EXPECT_EQ(error, "class : no.such not registered");

  const auto reader = TProjectReaderFactory::CreateReader("p.qvx5");
  try {
    // The project reader raises on malformed text, where TXMLReader returns false and keeps an
    // error string. The position of the fault has to be part of the message.
    reader->LoadFromStream(*Testing::MemoryStreamOf("<quenvale><project>"));
    ADD_FAILURE();
  } catch (const Exception& failure) {
    EXPECT_NE(std::string(failure.what()).find("Line : 1"), std::string::npos) << failure.what();
  }
  try {
    // "target" is a type the reader knows, so this document does yield an object. It is refused
    // for not being a project, which is a different case from the unknown element above.
    reader->LoadFromStream(*Testing::MemoryStreamOf("<quenvale><target/></quenvale>"));
    ADD_FAILURE();
  } catch (const Exception& failure) {
    EXPECT_STREQ(failure.what(), "The document holds a \"target\" object, not a project");
  }
}

TEST(XMLProjects, AValueThatCannotBeSetIsSkippedAndTheRestIsRead)
{
  // The bad value stands before the good one on purpose: Ratio keeps its 0, and Text can only be
  // "kept" if reading goes on after the failure.
  const ISerializablePtr read = ReadXML("<quenvale><project><target><name>Default</name><rootaction><test.kinds>"
                                        "<ratio>not a number</ratio><text>kept</text>"
                                        "</test.kinds></rootaction></target></project></quenvale>");
  const auto kinds = KindsIn(read);
  ASSERT_TRUE(kinds);
  EXPECT_EQ(kinds->Ratio, 0);
  EXPECT_EQ(kinds->Text, "kept");
}

TEST(XMLProjects, CopyXMLObjectMakesAnIndependentCopyUnderTheRoot)
{
  const auto project = ProjectWithEveryKind();
  const auto source = std::dynamic_pointer_cast<TKindsAction>(MainRoot(project)->GetChildAction(0));
  const auto copy =
    std::dynamic_pointer_cast<TKindsAction>(CopyXMLObject(source, InterfaceCast<ISerializable>(project)));
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, source);
  EXPECT_EQ(RecordTree(copy), RecordTree(source));
  // The root passed to CopyXMLObject becomes the copy's root object, so the copy belongs to the
  // project without being its source.
  EXPECT_EQ(copy->GetRootObject(), InterfaceCast<ISerializable>(project));
}

// KVXML

std::string KVXMLOf(const ISerializablePtr& object)
{
  // Uses the writer as it is created, with no file name involved. In this state it masks secrets,
  // unlike a project saved through the ".kvxml" project writer.
  const auto writer = std::make_shared<TKVXMLWriter>();
  EXPECT_TRUE(writer->WriteRootObject(object)) << writer->LastError();
  return writer->SaveAsXMLString();
}

// Returns the reader and not an object, so that a caller can go on to read the objects after the
// root one by one.
std::shared_ptr<TKVXMLReader> KVXMLReaderOf(const std::string& text)
{
  RegisterTypes();
  const auto reader = std::make_shared<TKVXMLReader>();
  EXPECT_TRUE(reader->LoadFromXMLString(text)) << reader->GetErrorString();
  return reader;
}

// A project saved as ".kvxml" keeps its secrets as the format holds every
// value, in clear, and loads back as it was saved: of the current
// generation, not modified, its lists and object IDs as they were.
TEST(KVXMLObjects, AProjectSavedAsKVXMLKeepsItsSecretsAndLoadsBackAsSaved)
{
  Testing::TTempFolder folder;
  const auto project = ProjectWithEveryKind();
  const std::string fileName = folder.File("saved.kvxml");
  ASSERT_TRUE(TProjectWriterFactory::CreateWriter(fileName)->WriteToFile(project, fileName, nullptr));
  const std::string bytes = Platform::ReadFileBytes(fileName);
  // The length is given because the literal contains zero bytes, at which a plain C string would
  // end: 12 characters of 2 bytes each make 24.
  EXPECT_NE(bytes.find(std::string("k\0e\0y\0e\0d\0 \0s\0e\0c\0r\0e\0t\0", 24)), std::string::npos)
    << "the secret is kept in clear (UTF-16)";
  // Five asterisks in UTF-16, 10 bytes, must not occur, since a saved project may not lose its
  // secrets to a mask.
  EXPECT_EQ(bytes.find(std::string("*\0*\0*\0*\0*\0", 10)), std::string::npos);

  const IProjectReaderPtr reader = TProjectReaderFactory::CreateReader(fileName);
  const IZBProjectPtr read = reader->LoadFromFile(fileName);
  ASSERT_TRUE(read);
  EXPECT_FALSE(reader->GetIsModified());
  EXPECT_EQ(reader->GetProjectVersion(), TProjectFileVersion::qv5);
  const auto kinds = KindsIn(InterfaceCast<ISerializable>(read));
  ASSERT_TRUE(kinds);
  // The two bytes C3 A4 are one non-ASCII letter in UTF-8, so the value also has to survive the
  // conversion to UTF-16 and back.
  EXPECT_EQ(kinds->Secret, "p\xC3\xA4ss word");
  EXPECT_EQ(kinds->Keyed, "keyed secret");
  EXPECT_EQ(kinds->GetObjectID(), MainRoot(project)->GetChildAction(0)->GetObjectID());
  EXPECT_EQ(RecordProject(read), RecordProject(project));
}

// An export is meant for reading elsewhere: its secrets are masked, and
// everything else reads back as written, object IDs included.
TEST(KVXMLObjects, AnExportMasksSecretsAndKeepsTheRest)
{
  const auto project = ProjectWithEveryKind();
  const std::string text = KVXMLOf(InterfaceCast<ISerializable>(project));
  EXPECT_EQ(text.find("keyed secret"), std::string::npos);
  const auto read = std::dynamic_pointer_cast<TZBProject>(KVXMLReaderOf(text)->ReadRootObject(nullptr, nullptr));
  ASSERT_TRUE(read);
  const auto source = std::dynamic_pointer_cast<TKindsAction>(MainRoot(project)->GetChildAction(0));
  const auto kinds = KindsIn(read);
  EXPECT_EQ(kinds->GetObjectID(), source->GetObjectID());
  EXPECT_EQ(read->GetActionLists()->GetListByIndex(0)->GetRootAction()->GetObjectID(),
            MainRoot(project)->GetObjectID());
  EXPECT_EQ(kinds->Secret, TKVXMLWriter::MaskedValue);
  EXPECT_EQ(kinds->Keyed, TKVXMLWriter::MaskedValue);
  // Putting the two masked values back from the source leaves nothing that may differ, so the full
  // records can be compared for everything else.
  kinds->Secret = source->Secret;
  kinds->Keyed = source->Keyed;
  EXPECT_EQ(RecordProject(read), RecordProject(project));
}

TEST(KVXMLObjects, LayoutOfObjectsAndProperties)
{
  const auto project = NewProject();
  auto kinds = AddKinds(MainRoot(project));
  // An object without an ID gets one while it is written. The writer stores it in the source
  // object too, which is why the ID can be read from kinds afterwards and looked up in the text.
  kinds->SetObjectID("");
  kinds->Text = "two words";
  kinds->Code = "one";
  kinds->Shade = TShade::shDark;
  const std::string xml = KVXMLOf(InterfaceCast<ISerializable>(project));
  EXPECT_FALSE(kinds->GetObjectID().empty());
  EXPECT_NE(xml.find("<Object Class=\"TKindsAction\" XMLID=\"" + kinds->GetObjectID() + "\">"), std::string::npos)
    << xml;
  // MultiValue tells the reader how the value is held: "1" goes with CDATA, here for a text with a
  // blank, and "0" with a plain text node, as for "one" below. The enumeration has no such
  // attribute.
  EXPECT_NE(xml.find("<Property MultiValue=\"1\" name=\"Text\" type=\"string\"><![CDATA[two words]]></Property>"),
            std::string::npos);
  EXPECT_NE(xml.find("<Property MultiValue=\"0\" name=\"Code\" type=\"TScriptProperty\">one</Property>"),
            std::string::npos);
  EXPECT_NE(xml.find("<Property name=\"Shade\" type=\"TShade\">shDark</Property>"), std::string::npos) << xml;
}

TEST(KVXMLObjects, StoredTypesConvertOnlyWhereCompatibleOrAConversionIsRegistered)
{
  // Maps a stored type name to the property's present type and translates the value on the way:
  // "1" stored as TOldShade arrives as "shDark".
  TSerializationRegistry::RegisterTypeConversion("TOldShade", "TShade", [](const std::string& value) {
    return value == "1" ? std::string("shDark") : std::string("shNone");
  });
  // UnicodeString, Cardinal and WordBool suit their properties and are taken as they are. "2.5" is
  // a fine number, but TUnknown has no conversion, so Ratio stays 0. Text claims MultiValue "1"
  // without holding CDATA and stays empty, and "Missing" matches no property and is passed over.
  const auto reader = KVXMLReaderOf("<KV><Object Class=\"TKindsAction\" XMLID=\"{1}\">"
                                    "<Property MultiValue=\"0\" name=\"Code\" type=\"UnicodeString\">script</Property>"
                                    "<Property name=\"Count\" type=\"Cardinal\">9</Property>"
                                    "<Property name=\"Flag\" type=\"WordBool\">true</Property>"
                                    "<Property name=\"Shade\" type=\"TOldShade\">1</Property>"
                                    "<Property name=\"Ratio\" type=\"TUnknown\">2.5</Property>"
                                    "<Property MultiValue=\"1\" name=\"Text\" type=\"string\">no cdata</Property>"
                                    "<Property name=\"Lines\" type=\"TStrings\"><![CDATA[a\nb]]></Property>"
                                    "<Property name=\"Missing\" type=\"string\">x</Property>"
                                    "</Object><Object Class=\"TKindsAction\" XMLID=\"{2}\"/></KV>");
  const auto kinds = std::dynamic_pointer_cast<TKindsAction>(reader->ReadRootObject(nullptr, nullptr));
  ASSERT_TRUE(kinds);
  EXPECT_EQ(kinds->GetObjectID(), "{1}");
  EXPECT_EQ(kinds->Code, "script");
  EXPECT_EQ(kinds->Count, 9);
  EXPECT_TRUE(kinds->Flag);
  EXPECT_EQ(kinds->Shade, TShade::shDark);
  EXPECT_EQ(kinds->Ratio, 0);
  EXPECT_EQ(kinds->Text, "");
  // The bare line feed of the stored list becomes a CR LF pair, and the last line gets one as
  // well.
  EXPECT_EQ(kinds->Lines.Text(), "a\r\nb\r\n");
  // The objects after the root are read one after another.
  const auto second = reader->ReadObject(nullptr, nullptr);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->GetObjectID(), "{2}");
  // A null result marks the end of the objects, which is how a caller's loop can stop.
  EXPECT_FALSE(reader->ReadObject(nullptr, nullptr));
}

TEST(KVXMLObjects, CopyKeepsObjectIDsAndSecrets)
{
  const auto project = ProjectWithEveryKind();
  const auto source = std::dynamic_pointer_cast<TKindsAction>(MainRoot(project)->GetChildAction(0));
  const auto copy =
    std::dynamic_pointer_cast<TKindsAction>(CopyKVXMLObject(source, InterfaceCast<ISerializable>(project)));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetObjectID(), source->GetObjectID());
  // The secret must arrive unmasked, so the copy cannot work like the plain export, which would
  // replace it.
  EXPECT_EQ(copy->Secret, source->Secret);
  EXPECT_EQ(RecordTree(copy), RecordTree(source));
  EXPECT_EQ(copy->GetRootObject(), InterfaceCast<ISerializable>(project));
}

TEST(KVXMLObjects, UnregisteredClassesAreSkippedUnlessTheHookAsks)
{
  const std::string text = "<KVXML><Object Class=\"TKindsAction\"><Object Class=\"TNoSuch\"/></Object></KVXML>";
  // The unknown class is nested inside a known one, and skipping it must not lose the object
  // around it.
  EXPECT_TRUE(KVXMLReaderOf(text)->ReadRootObject(nullptr, nullptr));
  TSerializationRegistry::SetClassNotFoundProc([](const std::string&, bool& raise) { raise = true; });
  std::string error = "no error";
  try {
    KVXMLReaderOf(text)->ReadRootObject(nullptr, nullptr);
  } catch (const ESerializableClassNotFound& failure) {
    // The type of the exception counts here as well as its text: anything else would leave this
    // handler and fail the test.
    error = failure.what();
  }
  TSerializationRegistry::SetClassNotFoundProc(nullptr);
  EXPECT_EQ(error, "class : TNoSuch not registered");
}

} // namespace

namespace {

// A host's document: <host><objects/><empty/><spaced> </spaced></host>.
struct THostDocument
{
  // Initialized before the constructor body runs, which needs it to create the elements. The nodes
  // below belong to this document and are refused by filers made for another one.
  Platform::TXmlDocumentPtr Document = Platform::TXmlDocument::Create();
  Platform::TXmlNode Objects;
  Platform::TXmlNode Empty;
  Platform::TXmlNode Spaced;

  THostDocument()
  {
    Platform::TXmlNode host = Document->CreateElement("host");
    Document->SetDocumentElement(host);
    Objects = host.AppendChild(Document->CreateElement("objects"));
    Empty = host.AppendChild(Document->CreateElement("empty"));
    Spaced = host.AppendChild(Document->CreateElement("spaced"));
    // A single blank makes this element non-empty for the document, yet it still offers a reader
    // no object to start from.
    Spaced.AppendChild(Document->CreateTextNode(" "));
  }
};

// Makes an action with no parent and no project, enough for writers that are placed on an element.
std::shared_ptr<TKindsAction> KindsNamed(const std::string& text)
{
  auto kinds = std::make_shared<TKindsAction>();
  kinds->Text = text;
  return kinds;
}

} // namespace

// Writers made inside a document add their objects under the element given;
// readers made there read from its first child on.
TEST(PositionedFilers, WriteAndReadInsideADocumentMadeElsewhere)
{
  RegisterTypes();
  {
    THostDocument host;
    const auto writer = std::make_shared<TXMLWriter>(host.Document, host.Objects);
    writer->WriteObject(KindsNamed("first"));
    writer->WriteObject(KindsNamed("second"));
    // The second object must stand beside the first, not inside it or in its place.
    EXPECT_EQ(host.Objects.ChildNodes().size(), 2u) << host.Document->Xml();
    const auto reader = std::make_shared<TXMLReader>(host.Document, host.Objects);
    const auto read = std::make_shared<TKindsAction>();
    // The XML reader needs a project as root even for a lone action, so an empty new one is
    // passed. The KVXML reader below does without.
    reader->ReadObject(read, InterfaceCast<ISerializable>(NewProject()));
    EXPECT_EQ(read->Text, "first");
  }
  {
    THostDocument host;
    // White space before the first object is not where it starts.
    host.Objects.AppendChild(host.Document->CreateTextNode("\n  "));
    const auto writer = std::make_shared<TKVXMLWriter>(host.Document, host.Objects);
    // Both objects go after the white space already in the element, so the reader has to step over
    // that text node to find "first".
    writer->WriteObject(KindsNamed("first"));
    writer->WriteObject(KindsNamed("second"));
    const auto reader = std::make_shared<TKVXMLReader>(host.Document, host.Objects);
    const auto first = std::dynamic_pointer_cast<TKindsAction>(reader->ReadObject(nullptr, nullptr));
    ASSERT_TRUE(first) << host.Document->Xml();
    EXPECT_EQ(first->Text, "first");
    const auto second = std::dynamic_pointer_cast<TKindsAction>(reader->ReadObject(nullptr, nullptr));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Text, "second");
    EXPECT_FALSE(reader->ReadObject(nullptr, nullptr));
  }
}

TEST(PositionedFilers, AnElementTheyCannotWorkInIsRefused)
{
  THostDocument host;
  THostDocument other;
  // The first two elements are in the right document but hold no object. The last two, one from
  // another document and one null node, share a message because neither is an element of the
  // document given.
  const std::pair<const char*, Platform::TXmlNode> elements[] = {
    {"has zero child nodes!", host.Empty},
    {"has zero child nodes!", host.Spaced},
    {"is not an element of ADocument", other.Objects},
    {"is not an element of ADocument", {}},
  };
  const std::pair<const char*, std::function<void(const Platform::TXmlNode&)>> filers[] = {
    {"TXMLReader", [&](const Platform::TXmlNode& element) { std::make_shared<TXMLReader>(host.Document, element); }},
    {"TKVXMLReader",
     [&](const Platform::TXmlNode& element) { std::make_shared<TKVXMLReader>(host.Document, element); }},
    {"TXMLWriter", [&](const Platform::TXmlNode& element) { std::make_shared<TXMLWriter>(host.Document, element); }},
    {"TKVXMLWriter",
     [&](const Platform::TXmlNode& element) { std::make_shared<TKVXMLWriter>(host.Document, element); }},
  };
  // Four filers times four elements make 16 combinations. The two writers accept the two elements
  // without objects, which leaves 12 that must raise.
  for (const auto& [filer, make] : filers)
    for (const auto& [error, element] : elements) {
      const bool writer = std::string_view(filer).ends_with("Writer");
      if (writer && std::string_view(error).starts_with("has zero"))
        EXPECT_NO_THROW(make(element)) << filer << " " << error; // a writer fills an empty element
      else
        try {
          make(element);
          ADD_FAILURE() << filer << " took an element that " << error;
        } catch (const Exception& e) {
          // The message is put together from the class name and the reason, for example
          // "TXMLReader.Create - AParentElement has zero child nodes!".
          EXPECT_EQ(e.Message(), std::string(filer) + ".Create - AParentElement " + error);
        }
    }
}

// What hosts are given: the filers behind their interfaces, made by the
// published factories, carry a project through a stream and back.
TEST(PublishedFilers, AProjectRoundTripsThroughAStreamInEitherFormat)
{
  RegisterTypes();
  const auto project = ProjectWithEveryKind();
  // The reader below is told nothing of the algorithm, so the document has to carry it for the
  // secrets to be decrypted.
  project->SetCryptoAlgorithm(TCryptoAlgorithm::AES256);
  {
    Platform::TMemoryStream stream;
    const IXMLWriterPtr writer = NewXMLWriter();
    ASSERT_TRUE(writer->WriteProject(project));
    ASSERT_TRUE(writer->WriteToStream(stream));
    EXPECT_EQ(writer->GetXMLDocument()->DocumentElement().NodeName(), "quenvale");
    const IXMLReaderPtr reader = NewXMLReader();
    // Nothing rewinds the stream between writing and loading, so loading has to work with the
    // stream just as the writer left it.
    ASSERT_TRUE(reader->LoadFromStream(stream)) << reader->GetErrorString();
    const auto read = std::dynamic_pointer_cast<IZBProject>(reader->Deserialize(nullptr));
    ASSERT_TRUE(read);
    EXPECT_EQ(RecordProject(read), RecordProject(project));
    EXPECT_TRUE(reader->GetWarnings().empty());
  }
  {
    Platform::TMemoryStream stream;
    const IKVXMLWriterPtr writer = NewKVXMLWriter();
    ASSERT_TRUE(writer->WriteRootObject(std::dynamic_pointer_cast<ISerializable>(project)));
    ASSERT_TRUE(writer->SaveToStream(stream));
    const IKVXMLReaderPtr reader = NewKVXMLReader();
    ASSERT_TRUE(reader->LoadFromStream(stream)) << reader->GetErrorString();
    const auto read = std::dynamic_pointer_cast<IZBProject>(reader->ReadRootObject(nullptr, nullptr));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetActionLists()->GetListByIndex(0)->GetRootAction()->GetObjectID(),
              MainRoot(project)->GetObjectID());
  }
  const IXMLReaderPtr broken = NewXMLReader();
  // Malformed text makes the load return false without raising, and the position is then found in
  // the error string.
  EXPECT_FALSE(broken->LoadFromXMLString("<quenvale><project>"));
  EXPECT_NE(broken->GetErrorString().find("\r\nLine : 1\r\nChar : "), std::string::npos) << broken->GetErrorString();
}

// The positioning factories make the filer they name: its class names the
// element it cannot work in.
TEST(PublishedFilers, PositioningFactoriesRefuseAnElementNamingTheirClass)
{
  THostDocument host;
  const std::pair<const char*, std::function<void()>> filers[] = {
    {"TXMLReader.Create - AParentElement has zero child nodes!", [&] { NewXMLReader(host.Document, host.Empty); }},
    {"TKVXMLReader.Create - AParentElement has zero child nodes!", [&] { NewKVXMLReader(host.Document, host.Spaced); }},
    {"TXMLWriter.Create - AParentElement is not an element of ADocument", [&] { NewXMLWriter(host.Document, {}); }},
    {"TKVXMLWriter.Create - AParentElement is not an element of ADocument",
     [&] { NewKVXMLWriter(Platform::TXmlDocument::Create(), host.Objects); }},
  };
  for (const auto& [error, make] : filers)
    try {
      make();
      ADD_FAILURE() << "no error: " << error;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), error);
    }
  RegisterTypes();
  // The order matters: the writer accepts the still empty element, while a reader made before
  // anything was written would be refused.
  const IKVXMLWriterPtr writer = NewKVXMLWriter(host.Document, host.Objects);
  writer->WriteObject(KindsNamed("inside"));
  const IKVXMLReaderPtr reader = NewKVXMLReader(host.Document, host.Objects);
  const auto read = std::dynamic_pointer_cast<TKindsAction>(reader->ReadObject(nullptr, nullptr));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->Text, "inside");
  // After a read the current element is that of the object just read, so its parent is the element
  // the reader was placed on.
  EXPECT_EQ(reader->GetCurrentElement().ParentNode(), host.Objects);
}
