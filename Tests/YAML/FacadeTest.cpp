/*
 * Runs the static calls of TYAML from end to end: creating documents and options, loading from
 * strings, streams and files, and writing YAML and JSON. Most tests load a short text and compare
 * the output, often as compact JSON, because that shows the tree that was read in one line.
 * Options belong to a document or are passed to a call, and several tests check whose options take
 * effect and that a call leaves them unchanged. Tests that need files use the fixture's temporary
 * folder.
 */
#include "YAMLCompare.h"

#include "YAML/Kavlo.YAML.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

namespace {

// GoogleTest builds a new fixture object for every test, so no FFolder object is shared between
// tests. Bytes returns a file's content for exact comparison, including byte order marks and \r\n
// line ends.
class YAMLFacade : public ::testing::Test
{
protected:
  std::string File(const std::string& name) const { return FFolder.File(name); }
  static std::string Bytes(const std::string& fileName) { return Kavlo::Testing::TTempFolder::Read(fileName); }

  Kavlo::Testing::TTempFolder FFolder;
};

} // namespace

TEST_F(YAMLFacade, CreatesDocumentsAndOptions)
{
  struct TCase
  {
    IYAMLDocumentPtr Document;
    TYAMLValueType Type;
  };
  const TCase cases[] = {{TYAML::CreateMapping(), TYAMLValueType::vtMapping},
                         {TYAML::CreateSequence(), TYAMLValueType::vtSequence},
                         {TYAML::CreateSet(), TYAMLValueType::vtSet}};
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Document->GetRoot()->GetValueType(), c.Type);
    EXPECT_EQ(c.Document->GetRoot()->GetCount(), 0);
    EXPECT_FALSE(c.Document->GetRoot()->GetParent());
    EXPECT_TRUE(c.Document->GetTagDirectives().empty());
    EXPECT_EQ(c.Document->GetVersion()->ToString(), "1.2");
  }
  // The defaults are one shared object, so changing them would affect later callers.
  // CreateParserOptions returns a separate object that a test may alter freely.
  EXPECT_EQ(TYAML::DefaultParserOptions(), TYAML::DefaultParserOptions());
  EXPECT_NE(TYAML::CreateParserOptions(), TYAML::DefaultParserOptions());
  EXPECT_TRUE(TYAML::CreateWriterOptions()->GetPrettyPrint());

  const EYAMLParseException error("Bad", 3, 7);
  EXPECT_EQ(error.Message(), "Bad at line 3, column 7");
  EXPECT_EQ(error.Line(), 3);
  EXPECT_EQ(error.Column(), 7);
}

TEST_F(YAMLFacade, LoadsFromStringsStreamsAndFiles)
{
  EXPECT_TRUE(TYAML::LoadFromString("")->GetIsNull());
  const TYAMLDocuments none = TYAML::LoadAllFromString("");
  // An empty text yields one null document rather than an empty list, so callers may use the first
  // element.
  ASSERT_EQ(none.size(), 1u);
  EXPECT_TRUE(none[0]->GetIsNull());
  EXPECT_EQ(TYAML::LoadAllFromString("a: 1\n---\nb: 2\n").size(), 2u);

  // The text starts with a UTF-8 byte order mark. The lookup of "key" succeeds only if the mark is
  // not taken as part of the key.
  std::istringstream stream("\xEF\xBB\xBFkey: value\n");
  EXPECT_EQ(TYAML::LoadFromStream(stream)->AsMapping()->GetObjectString("key"), "value");

  // JSON mode for a ".json" file leaves the options given, and the defaults, as they were.
  const std::string text = "{\"a\": 0x1F}";
  // 0x1F is the integer 31 in YAML mode but not a valid JSON number, so the same text reveals
  // which mode was used. The upper-case extension shows that the choice of mode ignores case.
  const std::string json = FFolder.Write("data.JSON", text);
  EXPECT_THROW(TYAML::LoadFromFile(json), EYAMLParseException);
  const IYAMLParserOptionsPtr options = TYAML::CreateParserOptions();
  EXPECT_THROW(TYAML::LoadAllFromFile(json, options), EYAMLParseException);
  EXPECT_FALSE(options->GetJSONMode());
  EXPECT_FALSE(TYAML::DefaultParserOptions()->GetJSONMode());
  EXPECT_EQ(TYAML::LoadFromString(text)->AsMapping()->GetObjectInt("a"), 31);

  const std::string yaml = FFolder.Write("data.yaml", text);
  EXPECT_EQ(TYAML::LoadFromFile(yaml)->AsMapping()->GetObjectInt("a"), 31);
  EXPECT_THROW(TYAML::LoadFromFile(File("missing.yaml")), Kavlo::Exception);
}

TEST_F(YAMLFacade, LoadAllStartsADocumentWhereTheRootEnds)
{
  struct TCase
  {
    const char* Text;
    bool Json;
    const char* Documents; // the roots as one JSON array
  };
  // A flow collection that opens a line after a finished flow root begins a new document, even
  // without "---" and whatever its indentation: in the last case four lines give four documents.
  // Comments and blank lines between them do not matter, and a set is written to JSON as an array
  // of its keys.
  const TCase cases[] = {
    {"[1]\n[2]", false, R"([[1],[2]])"},
    {"{\"a\":1}\n{\"b\":[2]}\n", true, R"([{"a":1},{"b":[2]}])"},
    {"{\"a\":1}\r\n\r\n{\"b\":2}", false, R"([{"a":1},{"b":2}])"},
    {"[1] # a comment\n# another\n\n{k: v}\n---\n[3]\n", false, R"([[1],{"k":"v"},[3]])"},
    {"--- !!set {a}\n[2]\n", false, R"([["a"],[2]])"},
    {"[1]\n...\n[2]\n", false, R"([[1],[2]])"},
    {"[1]\n  [2]\n    {a: 3}\n[4]\n", false, R"([[1],[2],{"a":3},[4]])"},
  };
  for (const TCase& c : cases) {
    const IYAMLParserOptionsPtr options = TYAML::CreateParserOptions();
    options->SetJSONMode(c.Json);
    const TYAMLDocuments documents = TYAML::LoadAllFromString(c.Text, options);
    std::istringstream stream(c.Text);
    EXPECT_EQ(TYAML::LoadAllFromStream(stream, options).size(), documents.size()) << c.Text;
    // Setting this on the first document is enough to make the whole array compact, because its
    // options govern the output of the list.
    documents[0]->GetOptions()->SetPrettyPrint(false);
    EXPECT_EQ(TYAML::WriteToJSONString(documents), c.Documents) << c.Text;
  }

  // Only a flow collection opening a line starts a document after a flow
  // root; each error names its document.
  const struct
  {
    const char* Text;
    bool Json;
    const char* Message;
  } errors[] = {
    {"[1] [2]\n", false, "Error in document 1: Unexpected token after closing bracket: LBracket at line 1, column 5"},
    {"\"a\" \"b\"\n", false,
     "Error in document 1: Unexpected QuotedString after the end of the document's root node "
     "at line 1, column 5"},
    {"[1]\ninvalid item\n", false,
     "Error in document 1: Unexpected Value after the end of the document's root node "
     "at line 2, column 1"},
    {"- item1\n- item2\n[3]\n", false,
     "Error in document 1: Unexpected LBracket after the end of the document's "
     "root node at line 3, column 1"},
    {"{\"a\":1}\n{\"b\":}\n", true,
     "Error in document 2: Unexpected closing brace \"}\" - no matching opening brace at line 2, column 6"},
    {"&x [1]\n[*x]\n", false, "Error in document 2: Undefined alias \"x\" at line 2, column 2"},
  };
  for (const auto& e : errors) {
    const IYAMLParserOptionsPtr options = TYAML::CreateParserOptions();
    options->SetJSONMode(e.Json);
    try {
      TYAML::LoadAllFromString(e.Text, options);
      ADD_FAILURE() << "no error for " << e.Text;
    } catch (const EYAMLParseException& error) {
      EXPECT_EQ(error.Message(), e.Message) << e.Text;
    }
  }

  // One document read alone refuses the rest rather than dropping it.
  for (const bool json : {false, true}) {
    const IYAMLParserOptionsPtr options = TYAML::CreateParserOptions();
    options->SetJSONMode(json);
    EXPECT_THROW(TYAML::LoadFromString("{\"a\":1}\n{\"b\":2}\n", options), EYAMLParseException) << json;
  }
}

// Texts read line by line: a plain text after a key runs to the end of its
// line, a key belongs to the mapping its column reaches, directives need no
// "---" after them, and plain texts are judged by their characters.
TEST_F(YAMLFacade, LoadsKeysByTheirColumnAndPlainTextsToTheLineEnd)
{
  // A key joins the innermost open mapping that does not start to the right of it. In the case
  // with keys a to f, b starts at column 5 and c at column 7, so d at column 6 closes c's mapping
  // and joins b's. Then e at column 4 lies left of b and goes to the outer mapping beside a. A
  // deeper key after a finished value, as in "a: 1" followed by an indented "b: 2", stays in the
  // same mapping.
  const struct
  {
    const char* Text;
    const char* Json;
  } cases[] = {
    {"v: \xC3\xA9(", "{\"v\":\"\xC3\xA9(\"}"},
    {"v: \xC3\xBC|\n", "{\"v\":\"\xC3\xBC|\"}"},
    {"title: Note: x\n", R"({"title":"Note: x"})"},
    {"- a: b: c: d # note\n  e: 1\n", R"([{"a":"b: c: d","e":1}])"},
    {"a: b: c\n  more\nn: 1\n", R"({"a":"b: c more","n":1})"},
    {"%YAML 1.2\nfoo\n", R"("foo")"},
    {"%YAML 1.2\n", "null"},
    {"key:\n  ok: 1\n wrong: 2\n", R"({"key":{"ok":1},"wrong":2})"},
    {"a: 1\n  b: 2\n", R"({"a":1,"b":2})"},
    {"a:\n    b:\n      c: 1\n     d: 2\n   e: 3\nf: 4\n", R"({"a":{"b":{"c":1},"d":2},"e":3,"f":4})"},
    {"key:\n  word1 word2\n  no: key\n", R"({"key":"word1 word2","no":"key"})"},
  };
  for (const auto& c : cases) {
    IYAMLDocumentPtr document;
    try {
      document = TYAML::LoadFromString(c.Text);
    } catch (const EYAMLParseException& error) {
      ADD_FAILURE() << c.Text << ": " << error.Message();
      // The load threw before document was assigned, so the rest of the loop would use a null
      // pointer.
      continue;
    }
    document->GetOptions()->SetPrettyPrint(false);
    EXPECT_EQ(TYAML::WriteToJSONString(document), c.Json) << c.Text;
    // What was read is written as YAML that reads back the same.
    const IYAMLDocumentPtr again = TYAML::LoadFromString(TYAML::WriteToString(document));
    // Options are not part of the YAML text, so the document read back starts with pretty printing
    // on.
    again->GetOptions()->SetPrettyPrint(false);
    EXPECT_EQ(TYAML::WriteToJSONString(again), c.Json) << c.Text;
  }

  // Unlike plain text, a quoted text after a key does not run on to the line end. In the last case
  // the second colon therefore makes "b" a key, which is refused at column 4 where it starts.
  const struct
  {
    const char* Text;
    const char* Message;
  } errors[] = {
    {"v: \xC3\xA9((", "Invalid characters in unquoted string: \"\xC3\xA9((\" at line 1, column 7"},
    {"a:\n  b: [1]\n   - x\n", "Bad indentation of a mapping entry at line 3, column 4"},
    {"a: \"b\": c\n", "A block mapping cannot start on this line at line 1, column 4"},
  };
  for (const auto& e : errors) {
    try {
      TYAML::LoadFromString(e.Text);
      ADD_FAILURE() << e.Text << ": read";
    } catch (const EYAMLParseException& error) {
      EXPECT_EQ(error.Message(), e.Message) << e.Text;
    }
  }
}

TEST_F(YAMLFacade, WritesValuesAndDocumentsAsYAML)
{
  const IYAMLDocumentPtr document = TYAML::LoadFromString("a: 1\nb: [x, 'y z']\n");
  // Lines are written with \r\n although the input used \n. The flow sequence comes out in block
  // form, and 'y z' loses its quotes because it reads back the same without them.
  EXPECT_EQ(document->ToYAMLString(), "a: 1\r\nb:\r\n  - x\r\n  - y z\r\n");
  EXPECT_EQ(TYAML::WriteToString(document->GetRoot()), document->ToYAMLString());

  const std::string fileName = File("out.yaml");
  document->GetOptions()->SetEncoding(TYAMLEncoding::yeUTF16LE);
  document->GetOptions()->SetWriteBOM(true);
  document->WriteToFile(fileName);
  const std::string bytes = Bytes(fileName);
  // The length 6 is needed because the expected bytes contain zeros, at which a plain C string
  // would end. The literal is split after \xFE because the hex escape would otherwise take in the
  // following "a" as another digit.
  EXPECT_EQ(bytes.substr(0, 6),
            std::string("\xFF\xFE"
                        "a\0:\0",
                        6));
  ExpectSameTree(document->GetRoot(), TYAML::LoadFromFile(fileName)->GetRoot());

  std::ostringstream stream;
  // A bare value does not know its document's options, so the UTF-16 encoding and the byte order
  // mark set above have no effect here.
  TYAML::WriteToStream(document->GetRoot(), stream);
  EXPECT_EQ(stream.str(), "a: 1\r\nb:\r\n  - x\r\n  - y z\r\n");
  TYAML::WriteToFile(document->GetRoot(), fileName, TYAML::CreateWriterOptions());
  EXPECT_EQ(Bytes(fileName), stream.str());
}

TEST_F(YAMLFacade, WritesSeveralDocuments)
{
  const TYAMLDocuments documents = TYAML::LoadAllFromString("a: 1\n---\n- 2\n");
  // Several documents need markers to be told apart, so they are written even though the option is
  // off, and the option itself stays unchanged. A list of one is written without them.
  EXPECT_EQ(TYAML::WriteToString(documents), "---\r\na: 1\r\n...\r\n\r\n---\r\n- 2\r\n...\r\n");
  EXPECT_FALSE(documents[0]->GetOptions()->GetEmitDocumentMarkers());
  EXPECT_EQ(TYAML::WriteToString(TYAMLDocuments{documents[1]}), "- 2\r\n");
  ExpectSameTree(documents[1]->GetRoot(), TYAML::LoadAllFromString(TYAML::WriteToString(documents))[1]->GetRoot());

  documents[0]->GetOptions()->SetWriteBOM(true);
  std::ostringstream stream;
  TYAML::WriteToStream(documents, stream);
  // The mark requested by the first document appears once, ahead of everything. Unlike the string
  // form above, the stream has no blank line between documents.
  EXPECT_EQ(stream.str(), "\xEF\xBB\xBF---\r\na: 1\r\n...\r\n---\r\n- 2\r\n...\r\n");
  const std::string fileName = File("docs.yaml");
  TYAML::WriteToFile(documents, fileName);
  EXPECT_EQ(Bytes(fileName), stream.str());
  EXPECT_EQ(TYAML::LoadAllFromFile(fileName).size(), 2u);

  // An empty list gives an empty string, and the file calls create no file at all.
  EXPECT_EQ(TYAML::WriteToString(TYAMLDocuments{}), "");
  TYAML::WriteToFile(TYAMLDocuments{}, File("none.yaml"));
  TYAML::WriteToJSONFile(TYAMLDocuments{}, File("none.json"));
  EXPECT_FALSE(std::filesystem::exists(File("none.yaml")));
  EXPECT_FALSE(std::filesystem::exists(File("none.json")));
}

TEST_F(YAMLFacade, WritesJSON)
{
  const TYAMLDocuments documents = TYAML::LoadAllFromString("a: 1\n---\n- 2\n");
  documents[0]->GetOptions()->SetPrettyPrint(false);
  documents[0]->GetOptions()->SetWriteBOM(true);
  EXPECT_EQ(TYAML::WriteToJSONString(documents), R"([{"a":1},[2]])");
  EXPECT_EQ(TYAML::WriteToJSONString(TYAMLDocuments{}), "");
  std::ostringstream stream;
  TYAML::WriteToJSONStream(documents, stream);
  // The list goes out without a byte order mark although the first document asks for one. Written
  // alone, the same document does get it, as the file below shows.
  EXPECT_EQ(stream.str(), R"([{"a":1},[2]])");

  EXPECT_EQ(TYAML::WriteToJSONString(documents[0]), R"({"a":1})");
  // The second document's root is written with the defaults, so it is indented and uses \r\n.
  EXPECT_EQ(TYAML::WriteToJSONString(documents[1]->GetRoot()), "[\r\n  2\r\n]");
  const std::string fileName = File("out.json");
  TYAML::WriteToJSONFile(documents[0], fileName);
  EXPECT_EQ(Bytes(fileName), "\xEF\xBB\xBF{\"a\":1}");
  ExpectSameTree(documents[0]->GetRoot(), TYAML::LoadFromFile(fileName)->GetRoot());
  std::ostringstream valueStream;
  // Passing the document's options explicitly gives the bare value the same compact form and byte
  // order mark as the file.
  TYAML::WriteToJSONStream(documents[0]->GetRoot(), valueStream, documents[0]->GetOptions());
  EXPECT_EQ(valueStream.str(), "\xEF\xBB\xBF{\"a\":1}");
}
