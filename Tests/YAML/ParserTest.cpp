/*
 * Parses short texts and checks the resulting nodes, or the exact error message with its line and
 * column. The early tests cover how scalars, collections, comments, anchors, tags and directives
 * are read. The later ones cover streams, several documents in one text, limits on nesting and
 * alias expansion, and how long nodes live. Tables of cases pass each text through the same call
 * and print the text on failure, so a new rule usually needs only one more row.
 */
#include "YAMLTestSupport.h"

#include "YAML/Kavlo.YAML.Classes.Mapping.h"

#include "Platform/Kavlo.Platform.StringList.h"

#include <gtest/gtest.h>

#include <cmath>

#include <sstream>
#include <thread>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

TEST(YAMLParser, EmptyInputAndBareMarkersGiveNullDocuments)
{
  EXPECT_TRUE(ParseRoot("")->IsNull());
  EXPECT_TRUE(ParseRoot("\n# only a comment\n")->IsNull());
  const auto all = ParseAllText("");
  // Empty text still counts as one document, whose root is null; it does not give an empty list.
  // Asserting the size first keeps the index below in range.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_TRUE(all[0]->GetIsNull());
  // The start and end markers enclose one empty document. Neither marker opens another one.
  const auto markers = ParseAllText("---\n...\n");
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_TRUE(markers[0]->GetIsNull());
}

TEST(YAMLParser, TypesPlainScalarsOfABlockMapping)
{
  // Types come from the text of plain scalars: "yes" reads as a boolean, "~" as null and a date as
  // a timestamp. Quotes switch this off, so "42" in quotes stays a string. Keys are looked up by
  // their text, even one spelled "null".
  const IYAMLMappingPtr map = ParseRoot("int: 42\n"
                                        "float: 1.5\n"
                                        "bool: yes\n"
                                        "null: ~\n"
                                        "date: 2001-12-14\n"
                                        "text: hello world\n"
                                        "quoted: \"42\"\n"
                                        "hex: 0x1F\n")
                                ->AsMapping();
  ASSERT_EQ(map->GetCount(), 8);
  EXPECT_EQ(map->GetValue("int")->AsInteger(), 42);
  EXPECT_DOUBLE_EQ(map->GetValue("float")->AsFloat(), 1.5);
  EXPECT_TRUE(map->GetValue("bool")->AsBoolean());
  EXPECT_TRUE(map->GetValue("null")->IsNull());
  EXPECT_TRUE(map->GetValue("date")->IsTimeStamp());
  EXPECT_EQ(map->GetValue("text")->AsString(), "hello world");
  EXPECT_TRUE(map->GetValue("quoted")->IsString());
  // 0x1F is 1 * 16 + 15 = 31.
  EXPECT_EQ(map->GetValue("hex")->AsInteger(), 31);
  EXPECT_EQ(map->GetKey(0), "int");
  EXPECT_EQ(map->GetKey(7), "hex");
  EXPECT_EQ(map->GetValue("int")->GetParent(), map);
}

TEST(YAMLParser, PlainScalarsKeepTheirText)
{
  const IYAMLMappingPtr map = ParseRoot("phone: 555-1234\n"
                                        "code: 12abc\n"
                                        "street: 123 main st\n"
                                        "url: http://x/#f\n"
                                        "name: Smith, John\n"
                                        "version: 1.2.3\n"
                                        "rule: ----------\n"
                                        "count: 1_000\n")
                                ->AsMapping();
  EXPECT_EQ(map->GetValue("phone")->AsString(), "555-1234");
  EXPECT_TRUE(map->GetValue("phone")->IsString());
  EXPECT_EQ(map->GetValue("code")->AsString(), "12abc");
  EXPECT_EQ(map->GetValue("street")->AsString(), "123 main st");
  EXPECT_EQ(map->GetValue("url")->AsString(), "http://x/#f");
  EXPECT_EQ(map->GetValue("name")->AsString(), "Smith, John");
  EXPECT_EQ(map->GetValue("version")->AsString(), "1.2.3");
  EXPECT_EQ(map->GetValue("rule")->AsString(), "----------");
  EXPECT_EQ(map->GetValue("count")->AsInteger(), 1000);

  // A comma is plain text in a block mapping, as in "Smith, John" above, but separates items
  // within brackets, so the same words give two items here and the address a third.
  const IYAMLSequencePtr items = ParseRoot("[Smith, John, http://x]")->AsSequence();
  ASSERT_EQ(items->GetCount(), 3);
  EXPECT_EQ(items->GetString(1), "John");
  EXPECT_EQ(items->GetString(2), "http://x");

  const IYAMLSequencePtr urls = ParseRoot("- http://example.com/a\n- b\n")->AsSequence();
  EXPECT_EQ(urls->GetString(0), "http://example.com/a");
}

TEST(YAMLParser, CommentsStartAfterWhiteSpaceAndAttachToValues)
{
  const IYAMLValuePtr root = ParseRoot("# header\n"
                                       "list:\n"
                                       "  - a # first\n"
                                       "  - b#c\n");
  const IYAMLSequencePtr list = root->AsMapping()->GetArray("list");
  // The comment text comes without its "#" and the blank after it. In the next item "#" follows
  // "b" directly, so it belongs to the scalar.
  EXPECT_EQ(list->GetItem(0)->GetComment(), "first");
  EXPECT_EQ(list->GetString(1), "b#c");
  // Comments before the root go to the first nested collection.
  ASSERT_TRUE(list->GetHasComments());
  EXPECT_EQ(list->GetComments().Strings(0), "header");
  EXPECT_FALSE(root->AsMapping()->GetHasComments());
}

TEST(YAMLParser, KeysWithoutValuesReadAsNull)
{
  // A key has no value when the next line is not indented deeper, or when the text ends. "key:"
  // must therefore not take "other: 1" as its value, and "last:" is complete without a line break.
  const IYAMLMappingPtr map = ParseRoot("key:\nother: 1\nnested:\n  inner:\nlast:")->AsMapping();
  EXPECT_TRUE(map->GetValue("key")->IsNull());
  EXPECT_EQ(map->GetValue("other")->AsInteger(), 1);
  EXPECT_TRUE(map->GetObj("nested")->GetValue("inner")->IsNull());
  EXPECT_TRUE(map->GetValue("last")->IsNull());
  EXPECT_EQ(map->GetCount(), 4);
}

TEST(YAMLParser, BlockSequencesNestAndEmptyItemsAreNull)
{
  // Items may stand at the same indentation as the key that owns them, as under "key" and "items",
  // and a following key at that level ends the sequence. An item is null if the next line is a
  // sibling, but a dash alone on its line takes deeper lines as its value, which makes the third
  // item under "other" a sequence.
  const IYAMLMappingPtr map = ParseRoot("key:\n"
                                        "- a\n"
                                        "- b\n"
                                        "other:\n"
                                        "  - \n"
                                        "  - x\n"
                                        "  -\n"
                                        "    - nested\n"
                                        "pairs:\n"
                                        "  - name: a\n"
                                        "    size: 1\n"
                                        "  - name: b\n"
                                        "    size: 2\n"
                                        "items:\n"
                                        "- a:\n"
                                        "- b\n")
                                ->AsMapping();
  EXPECT_EQ(map->GetArray("key")->GetCount(), 2);
  const IYAMLSequencePtr other = map->GetArray("other");
  ASSERT_EQ(other->GetCount(), 3);
  EXPECT_TRUE(other->GetItem(0)->IsNull());
  EXPECT_EQ(other->GetString(1), "x");
  EXPECT_EQ(other->GetArray(2)->GetString(0), "nested");
  const IYAMLSequencePtr pairs = map->GetArray("pairs");
  ASSERT_EQ(pairs->GetCount(), 2);
  EXPECT_EQ(pairs->GetObj(1)->GetObjectString("name"), "b");
  EXPECT_EQ(pairs->GetObj(1)->GetObjectInt("size"), 2);
  const IYAMLSequencePtr items = map->GetArray("items");
  ASSERT_EQ(items->GetCount(), 2);
  EXPECT_TRUE(items->GetObj(0)->GetValue("a")->IsNull());
  EXPECT_EQ(items->GetString(1), "b");
}

TEST(YAMLParser, BlankLinesDeeperThanTheItemsKeepCollectionsWhole)
{
  // The lines of only blanks are indented deeper than the items around them. Treated as
  // indentation, they would open a new level and cut "seq" and "map" in two.
  const IYAMLMappingPtr map = ParseRoot("seq:\n  - a\n        \n  - b\nmap:\n  x: 1\n      \n  y: 2\n")->AsMapping();
  EXPECT_EQ(map->GetArray("seq")->GetCount(), 2);
  EXPECT_EQ(map->GetObj("map")->GetCount(), 2);
  EXPECT_EQ(map->GetCount(), 2);
}

TEST(YAMLParser, MergeKeyAddsMissingKeysOfAnAnchoredMapping)
{
  // The merge stands after "a: 1" in the child, and the child's own value still wins over the 0
  // from the base. The value 5 under "odd" is no mapping, so there is nothing to merge.
  const IYAMLMappingPtr map = ParseRoot("base: &base\n"
                                        "  x: 1\n"
                                        "  a: 0\n"
                                        "  list: [1, 2]\n"
                                        "child:\n"
                                        "  a: 1\n"
                                        "  <<: *base\n"
                                        "odd:\n"
                                        "  <<: 5\n"
                                        "  b: 2\n")
                                ->AsMapping();
  const IYAMLMappingPtr child = map->GetObj("child");
  EXPECT_EQ(child->GetObjectInt("a"), 1);
  EXPECT_EQ(child->GetObjectInt("x"), 1);
  // The merge key is consumed by the merge and not stored. For the same reason "odd" ends up with
  // one key, "b".
  EXPECT_FALSE(child->ContainsKey("<<"));
  // The list is the same node under both mappings, so a change to it through one shows in the
  // other.
  EXPECT_EQ(child->GetArray("list"), map->GetObj("base")->GetArray("list"));
  EXPECT_EQ(map->GetObj("odd")->GetCount(), 1);
  // In quotes "<<" is an ordinary key and keeps its value.
  EXPECT_EQ(ParseRoot("'<<': 5\n")->AsMapping()->GetObjectInt("<<"), 5);
}

TEST(YAMLParser, AliasesShareTheAnchoredNode)
{
  const IYAMLMappingPtr map = ParseRoot("a: &shared {x: 1}\nb: *shared\n")->AsMapping();
  EXPECT_EQ(map->GetValue("a"), map->GetValue("b"));
  // Alias and anchor give one node, not a copy: "y" written through "b" can be read through "a".
  map->GetObj("b")->SetObjectInt("y", 2);
  EXPECT_EQ(map->GetObj("a")->GetObjectInt("y"), 2);
}

TEST(YAMLParser, DuplicateKeysFollowTheOptions)
{
  const std::string text = "a: 1\na: 2\n";
  // Without options the later value replaces the earlier one.
  EXPECT_EQ(ParseText(text)->GetRoot()->AsMapping()->GetObjectInt("a"), 2);
  try {
    ParseText(text, MakeOptions(false, TYAMLDuplicateKeyBehavior::dkError));
    FAIL() << "duplicate key accepted";
  } catch (const EYAMLParseException& error) {
    // The position is that of the second key, the one that repeats, and what() carries it in the
    // text as well as in Line() and Column().
    EXPECT_STREQ(error.what(), "duplicated mapping key : \"a\" at line 2, column 1");
    EXPECT_EQ(error.Line(), 2);
    EXPECT_EQ(error.Column(), 1);
  }
  const auto flow = ParseText("{a: 1, a: 2}", MakeOptions(false, TYAMLDuplicateKeyBehavior::dkError));
  EXPECT_EQ(flow->GetRoot()->AsMapping()->GetObjectInt("a"), 2);
}

TEST(YAMLParser, SetTagAndSetItems)
{
  // A mapping tagged as a set gives its keys as the items, in order; the values 1, 2 and 3 are
  // dropped.
  const IYAMLValuePtr fromMap = ParseRoot("!!set {a: 1, b: 2, c: 3}");
  ASSERT_TRUE(fromMap->IsSet());
  EXPECT_EQ(fromMap->GetCount(), 3);
  EXPECT_EQ(fromMap->AsSet()->GetString(2), "c");
  EXPECT_EQ(ParseError("!!set 5"), "Cannot apply !!set tag to scalar value at line 1, column 8");
  const IYAMLValuePtr items = ParseRoot("? a\n? b\n? A\n");
  ASSERT_TRUE(items->IsSet());
  // Three entries give two items because "a" and "A" count as the same one: sets compare strings
  // without regard to case, unlike the keys of a mapping.
  EXPECT_EQ(items->GetCount(), 2);
}

TEST(YAMLParser, TagsConvertOrRejectScalars)
{
  // A tag overrides what the text alone would give: 42 becomes a string, and the quoted "7"
  // becomes an integer.
  const IYAMLMappingPtr map = ParseRoot("a: !!str 42\nb: !!int \"7\"\nc: !local x\nd: !e!foo y\n")->AsMapping();
  EXPECT_TRUE(map->GetValue("a")->IsString());
  EXPECT_EQ(map->GetValue("a")->ToString(), "!!str 42");
  EXPECT_EQ(map->GetValue("b")->AsInteger(), 7);
  EXPECT_EQ(map->GetValue("c")->GetTag(), "!local");
  EXPECT_TRUE(map->GetValue("c")->GetTagInfo()->IsLocalTag());
  EXPECT_TRUE(map->GetValue("d")->GetTagInfo()->IsCustomTag());
  // The error is raised once the scalar was read, so its column is one past the twelve characters
  // of the line.
  EXPECT_EQ(ParseError("a: !!int abc\n"), "Invalid integer value \"abc\" for !!int tag at line 1, column 13");
}

TEST(YAMLParser, ARedefinedPrimaryHandlePrefixesOnlyItsOwnTags)
{
  // The first directive gives the handle "!" a prefix, so "!shape" becomes that prefix followed by
  // "shape". "!!seq" begins with another handle and must keep its meaning, or "b" would not be
  // read as a sequence. A tag with a named handle and a verbatim one are reported as written.
  const IYAMLMappingPtr map = ParseRoot("%TAG ! tag:x.com,2002:\n%TAG !e! tag:e.com,2000:\n---\n"
                                        "a: !shape 1\nb: !!seq\n - 2\nc: !e!foo 3\nd: !<tag:v.com:z> 4\n")
                                ->AsMapping();
  EXPECT_EQ(map->GetValue("a")->GetTag(), "tag:x.com,2002:shape");
  EXPECT_EQ(map->GetValue("b")->GetTag(), "!!seq");
  EXPECT_TRUE(map->GetValue("b")->IsSequence());
  EXPECT_EQ(map->GetValue("c")->GetTag(), "!e!foo");
  EXPECT_EQ(map->GetValue("d")->GetTag(), "!<tag:v.com:z>");
}

TEST(YAMLParser, Directives)
{
  EXPECT_EQ(ParseText("%YAML 1.1\n---\na: 1\n")->GetVersion()->ToString(), "1.1");
  EXPECT_EQ(ParseText("%YAML 1.3\n---\na: 1\n")->GetVersion()->ToString(), "1.3");
  // Without a directive the document reports version 1.2.
  EXPECT_EQ(ParseText("a: 1")->GetVersion()->ToString(), "1.2");
  const IYAMLDocumentPtr tagged = ParseText("%TAG !e! tag:example.com,2000:\n---\na: 1\n");
  // The document's own directive comes third, after two entries that are present without being
  // declared in the text.
  ASSERT_EQ(tagged->GetTagDirectives().size(), 3u);
  EXPECT_EQ(tagged->GetTagDirectives()[2]->ToString(), "!e! tag:example.com,2000:");

  struct TCase
  {
    const char* Text;
    const char* Message;
  };
  // Minor versions above 1.2 are accepted, as 1.3 shows above, while 1.0 and a major version of 2
  // are refused. For tags the handle must begin with "!", and a named one must end with it too.
  const TCase cases[] = {
    {"%YAML 1.0\n---\na", "Incompatible YAML version 1.0"},
    {"%YAML 2.0\n---\na", "Unsupported YAML version 2.0 - major version 2 not supported"},
    {"%YAML 1\n---\na", "Invalid YAML directive format, expected \"major.minor\""},
    {"%YAML 1.x\n---\na", "Invalid YAML version numbers"},
    {"%YAML 1.1\n%YAML 1.2\n---\na", "Multiple YAML directives are not allowed in the same document"},
    {"%TAG\n---\na", "TAG directive requires handle and prefix"},
    {"%TAG !e!\n---\na", "TAG directive requires both handle and prefix"},
    {"%TAG e! x:\n---\na", "TAG handle must start with \"!\""},
    {"%TAG !e x:\n---\na", "Named TAG handle must end with \"!\""},
  };
  for (const TCase& c : cases) {
    const std::string message = ParseError(c.Text);
    // Cuts off the position, so that the table compares only the wording. A message without a
    // position is compared whole, because substr takes npos as "to the end".
    EXPECT_EQ(message.substr(0, message.find(" at line")), c.Message) << c.Text;
  }
}

TEST(YAMLParser, ErrorsNameWhatAndWhere)
{
  struct TCase
  {
    const char* Text;
    bool Json;
    const char* Message;
  };
  // Columns count code points: in the case with two non-ASCII letters "x" stands in column 11,
  // though it is byte 13. Errors raised from a token's position name its start, as "*x" in column
  // 4. Checks made after a scalar was read name the place behind it: "[True]" reports column 6,
  // since the word fills columns 2 to 5. A change in the order of reading and checking therefore
  // shows up here as a shifted column.
  const TCase cases[] = {
    {"[1, 2] x", false, "Unexpected text after closing bracket at line 1, column 8"},
    {"[1, 2],", false, "Unexpected comma after closing bracket at line 1, column 7"},
    {"{a: 1} b", false, "Unexpected text after closing brace at line 1, column 8"},
    {"[1, 2", false, "Unexpected end of file in flow sequence (missing \"]\") at line 1, column 6"},
    {"[1 2 }", false, "Expected \",\" or \"]\" in flow sequence at line 1, column 6"},
    {"{a: 1 [x]}", false, "Expected \",\" or \"}\" in flow mapping at line 1, column 7"},
    {"{\"a\" \"b\"}", true, "Expected Colon but got QuotedString at line 1, column 6"},
    {"{a: 1, ", false, "Unexpected end of file in flow mapping (expected key) at line 1, column 7"},
    {"]", false, "Unexpected closing bracket \"]\" - no matching opening bracket at line 1, column 1"},
    {"key: ,", false, "Unexpected token in value context : Comma at line 1, column 6"},
    {"a: *x", false, "Undefined alias \"x\" at line 1, column 4"},
    {"a: &x 1\nb: &x 2", false, "Anchor \"x\" already defined at line 2, column 8"},
    {"a: @home", false, "Invalid characters in unquoted string: \"@home\" at line 1, column 9"},
    {"a: $%^&", false, "Invalid characters in unquoted string: \"$%^&\" at line 1, column 8"},
    {"a:\n\tb: 1", false, "Tabs are not allowed for indentation in YAML at line 2, column 1"},
    {"a: \"open", false, "Unterminated quoted string at line 1, column 9"},
    {"[\"\xC3\xA4\xC3\xA9\", 1] x", false, "Unexpected text after closing bracket at line 1, column 11"},
    {"?\n  a\n", false, "complex keys in non flow format are not currently supported at line 1, column 1"},
    {"[1,,2]", true, "Missing array element: consecutive commas are not allowed in JSON at line 1, column 4"},
    {"[,1]", true, "Missing array element: array cannot start with comma in JSON at line 1, column 2"},
    {"[1,]", true, "Missing array element: trailing comma is not allowed in JSON at line 1, column 4"},
    {"{a: 1}", true, "Object keys must be quoted strings in JSON at line 1, column 2"},
    {"['a']", true, "Single-quoted strings are not valid in JSON at line 1, column 2"},
    {"[0x10]", true,
     "Invalid number format in JSON: \"0x10\". JSON does not support hex, octal, or binary number literals. "
     "at line 1, column 6"},
    {"[True]", true,
     "Invalid literal value in JSON: \"True\". JSON only supports true, false, null, numbers, and quoted strings. "
     "at line 1, column 6"},
    {"[yes]", true,
     "Invalid literal value in JSON: \"yes\". JSON only supports true, false, null, numbers, and quoted strings. "
     "at line 1, column 5"},
    {"[01]", true, "Numbers with leading zeros are not valid in JSON at line 1, column 2"},
    {"[.5]", true, "Decimal numbers must have a leading digit before the dot in JSON at line 1, column 2"},
    {"[1e]", true,
     "Invalid number format in JSON: exponent must have at least one digit after e/E at line 1, column 2"},
    {"[\"a\": 1]", true, "Invalid syntax: object key-value pairs are not allowed in JSON arrays at line 1, column 2"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ParseError(c.Text, c.Json), c.Message) << c.Text;
}

TEST(YAMLParser, ReadsJSONDocuments)
{
  // The list mixes each kind of JSON value, and an empty mapping comes last to check that it still
  // counts as an item. The "#" in the address stands inside quotes, so it starts no comment.
  const IYAMLMappingPtr map = ParseRoot("{\n"
                                        "  \"name\": \"x\\ty\",\n"
                                        "  \"list\": [1, -2.5e3, true, false, null, {}],\n"
                                        "  \"nested\": {\"a\": {\"b\": []}},\n"
                                        "  \"url\": \"http://x/#f\"\n"
                                        "}\n",
                                        true)
                                ->AsMapping();
  EXPECT_EQ(map->GetObjectString("name"), "x\ty");
  const IYAMLSequencePtr list = map->GetArray("list");
  ASSERT_EQ(list->GetCount(), 6);
  EXPECT_EQ(list->GetLong(0), 1);
  // -2.5e3 is -2.5 * 1000 = -2500.
  EXPECT_DOUBLE_EQ(list->GetFloat(1), -2500);
  EXPECT_TRUE(list->GetBool(2));
  EXPECT_FALSE(list->GetBool(3));
  EXPECT_TRUE(list->GetItem(4)->IsNull());
  EXPECT_TRUE(list->GetObj(5)->GetCount() == 0);
  EXPECT_EQ(map->GetObj("nested")->GetObj("a")->GetArray("b")->GetCount(), 0);
  EXPECT_EQ(map->GetObjectString("url"), "http://x/#f");
  // Quoted text keeps its string type in JSON mode too, even a word that plain YAML reads as a
  // boolean.
  EXPECT_TRUE(ParseRoot("\"yes\"", true)->IsString());
}

TEST(YAMLParser, ParseAllSplitsDocumentsAndNumbersItsErrors)
{
  // An end marker followed by a start marker leaves no empty document between them, so the count
  // is three. The last document has its scalar on the marker's own line.
  const auto documents = ParseAllText("---\na: 1\n...\n---\n- x\n--- plain\n");
  ASSERT_EQ(documents.size(), 3u);
  EXPECT_TRUE(documents[0]->GetIsMapping());
  EXPECT_TRUE(documents[1]->GetIsSequence());
  EXPECT_EQ(documents[2]->GetRoot()->AsString(), "plain");

  // One document read alone refuses what its root did not take, never drops it.
  EXPECT_EQ(ParseError("[1]\n[2]\n"),
            "Unexpected LBracket after the end of the document's root node at line 2, column 1");
  EXPECT_EQ(ParseError("foo:\n  bar\ninvalid\n"), "Missing colon after key \"invalid\" at line 3, column 1");
  // Three blanks are deeper than the two of "ok", whose value is already complete, so the dash in
  // column 4 fits no open collection.
  EXPECT_EQ(ParseError("key:\n  ok: [1]\n   - wrong\n"), "Bad indentation of a mapping entry at line 3, column 4");

  try {
    ParseAllText("a: 1\n---\n[1, 2] x\n");
    FAIL() << "error not raised";
  } catch (const EYAMLParseException& error) {
    EXPECT_STREQ(error.what(), "Error in document 2: Unexpected text after closing bracket at line 3, column 8");
    EXPECT_EQ(error.Line(), 3);
  }
}

TEST(YAMLParser, RefusesHostileNestingAndAliasExpansion)
{
  const int limit = TYAMLParser::MaxNestingDepth;
  // Exactly the allowed number of brackets must parse; one more, below, must fail. Building both
  // from the constant keeps the test valid if the limit changes.
  const std::string deepest = std::string(limit, '[') + std::string(limit, ']');
  EXPECT_TRUE(ParseRoot(deepest)->IsSequence());
  const std::string tooDeep = std::string(limit + 1, '[') + std::string(limit + 1, ']');
  const std::string message = ParseError(tooDeep);
  EXPECT_EQ(message.substr(0, message.find(" at line")), "Maximum nesting depth exceeded");
  std::string dashes;
  // The comparison includes the limit, so this writes one dash more than allowed. Block sequences
  // are held to a depth limit like the brackets above.
  for (int i = 0; i <= limit; ++i)
    dashes += "- ";
  EXPECT_NE(ParseError(dashes + "x").find("Maximum nesting depth exceeded"), std::string::npos);

  // Each line is a list of ten aliases to the line before: "a" holds 10 scalars, "b" stands for
  // 100, and "j", the tenth, for 10 to the power of 10. The text stays short, so only a limit on
  // expansion can stop it, not one on input size.
  std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  for (char name = 'b'; name <= 'j'; ++name) {
    const char previous = static_cast<char>(name - 1);
    laughs += std::string(1, name) + ": &" + name + " [";
    for (int i = 0; i < 10; ++i)
      laughs += std::string(i ? ", *" : "*") + previous;
    laughs += "]\n";
  }
  EXPECT_NE(ParseError(laughs).find("Alias expansion limit exceeded"), std::string::npos);
}

TEST(YAMLParser, BlockScalarsInsideMappings)
{
  // The first line sets a block's indentation to two blanks. The four before "echo b" thus leave
  // two in the value, while ">" joins "one" and "two" with a blank.
  const IYAMLMappingPtr map = ParseRoot("script: |\n"
                                        "  echo a\n"
                                        "    echo b\n"
                                        "folded: >\n"
                                        "  one\n"
                                        "  two\n"
                                        "empty: |\n"
                                        "\n"
                                        "after: 1\n")
                                ->AsMapping();
  // Line breaks in block scalars come out as CR LF, though the input has LF alone.
  EXPECT_EQ(map->GetObjectString("script"), "echo a\r\n  echo b\r\n");
  EXPECT_EQ(map->GetObjectString("folded"), "one two\r\n");
  EXPECT_EQ(map->GetObjectString("empty"), "");
  EXPECT_EQ(map->GetObjectInt("after"), 1);
}

TEST(YAMLParser, StreamInputGivesTheSameDocumentAsText)
{
  // Long enough that block scalars and keys cross the reader's block boundaries.
  std::string text = "\xEF\xBB\xBF"
                     "items:\n";
  for (int i = 0; i < 400; ++i)
    text += "  - name: \"n\xC3\xA4me " + std::to_string(i) + "\"\n    text: |\n      line one\n      line two\n";
  // The stream begins with a byte order mark, which the reader has to skip for "items" to be found
  // as a key. It must outlive the lexer, which reads from it while parsing.
  std::istringstream stream(text);
  TYAMLLexer lexer(TInputReaderFactory::CreateFromStream(&stream), nullptr);
  TYAMLParser parser(lexer, nullptr);
  const IYAMLSequencePtr fromStream = parser.Parse()->AsMapping()->GetArray("items");
  // Drops the three bytes of the byte order mark, so the text reader gets the same document
  // without it.
  const IYAMLSequencePtr fromText = ParseRoot(text.substr(3))->AsMapping()->GetArray("items");
  // Both counts are asserted before the loop, so a lost item stops the test here and the loop
  // indexes only existing ones.
  ASSERT_EQ(fromStream->GetCount(), 400);
  ASSERT_EQ(fromText->GetCount(), 400);
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(fromStream->GetObj(i)->GetObjectString("name"), fromText->GetObj(i)->GetObjectString("name"));
    EXPECT_EQ(fromStream->GetObj(i)->GetObjectString("text"), "line one\r\nline two\r\n");
  }
}

TEST(YAMLParser, ParsedNodesOutliveTheirDocumentWhereverTheyAreKept)
{
  // Enough nodes to fill several of the parse's storage blocks.
  std::string text = "items:\n";
  for (int i = 0; i < 3000; ++i)
    text += "  - {id: " + std::to_string(i) + ", name: \"item " + std::to_string(i) + "\", tags: [a, b]}\n";
  IYAMLDocumentPtr document = ParseText(text);
  const IYAMLMappingPtr first = document->AsMapping()->GetArray("items")->GetObj(0);
  // Not const, unlike the other nodes, because it is moved into the thread below.
  IYAMLMappingPtr last = document->AsMapping()->GetArray("items")->GetObj(2999);
  const IYAMLValuePtr tags = last->GetValue("tags");
  const IYAMLMappingPtr other = TYAML::CreateMapping()->AsMapping();
  // Keeps a parsed node in a mapping that was built by hand, so parsed nodes must also survive
  // inside a collection that did not come from the parse.
  other->SetObject("kept", first);
  // Lets go of the document while nodes from both ends of it are still held. What is read below
  // must not depend on the document being alive.
  document.reset();

  EXPECT_EQ(first->GetObjectString("name"), "item 0");
  EXPECT_EQ(other->GetObj("kept")->GetObjectInt("id"), 0);
  // The parent is still there because "last" holds it.
  EXPECT_EQ(tags->GetParent(), last);
  EXPECT_EQ(tags->AsSequence()->GetString(1), "b");
  // The last holders may let go on another thread.
  std::thread([held = std::move(last)] { EXPECT_EQ(held->GetObjectString("name"), "item 2999"); }).join();
  // A child does not keep its parent alive: the moved pointer was the last holder of that mapping,
  // so once the thread is done the sequence has no parent. Its own items remain.
  EXPECT_EQ(tags->GetParent(), nullptr);
  EXPECT_EQ(tags->AsSequence()->GetCount(), 2);
}

TEST(YAMLParser, SequencesUnderKeysOfSequenceItems)
{
  // The dashes under "list" stand in the same column as the key. "after" in that column must end
  // the inner sequence and continue the mapping, and only the dash in the first column starts the
  // second outer item.
  const IYAMLSequencePtr items = ParseRoot("- name: x\n"
                                           "  list:\n"
                                           "  - 1\n"
                                           "  - 2\n"
                                           "  after: z\n"
                                           "- name: y\n")
                                   ->AsSequence();
  ASSERT_EQ(items->GetCount(), 2);
  const IYAMLMappingPtr first = items->GetObj(0);
  EXPECT_EQ(first->GetArray("list")->GetCount(), 2);
  EXPECT_EQ(first->GetObjectString("after"), "z");
  EXPECT_EQ(items->GetObj(1)->GetObjectString("name"), "y");
}

// Inputs that used to lose data silently, each with its whole value as JSON.
TEST(YAMLParser, LoadsEveryPartOfTheDocument)
{
  struct TCase
  {
    const char* Text;
    const char* JSON;
  };
  // In "|1" the content is indented by one blank, so the two before "two" leave one in the value.
  // "|+" keeps both blank lines at the end, and a line of four blanks in a block indented by two
  // keeps the other two. "[a: 1, b]" wraps its pair in a mapping of its own, and "a" in "{a, b:
  // c}" is a key with a null value. "0b2" has no valid binary digit and so stays a string, while
  // the oversized numbers are written back with their original digits.
  const TCase cases[] = {
    {"plain: a\n  b\nnext: 1\n", R"({"plain":"a b","next":1})"},
    {"- a\n\n  b\n- c\n", R"(["a\nb","c"])"},
    {"!!str a: b\nc: 42\n", R"({"a":"b","c":42})"},
    {"a: 1\n&k b: 2\nc: *k\n", R"({"a":1,"b":2,"c":"b"})"},
    {"a: &x\nb: *x\n", R"({"a":null,"b":null})"},
    {"e: !!str\nb: 1\n", R"({"e":"","b":1})"},
    {"- a:\n  c: 1\n", R"([{"a":null,"c":1}])"},
    {"k: |1\n  two\n next\nb: 1\n", "{\"k\":\" two\\r\\nnext\\r\\n\",\"b\":1}"},
    {"k: |+\n  a\n\n\nb: 1\n", "{\"k\":\"a\\r\\n\\r\\n\\r\\n\",\"b\":1}"},
    {"k: |\n  a\n    \n  b\n", "{\"k\":\"a\\r\\n  \\r\\nb\\r\\n\"}"},
    {"--- |\n  a\n...\n", "\"a\\r\\n\""},
    {"%YAML 1.1 # old\n---\nx: :y\n", R"({"x":":y"})"},
    {"- ::vector\n", R"(["::vector"])"},
    {"[a: 1, b]\n", R"([{"a":1},"b"])"},
    {"{a, b: c}\n", R"({"a":null,"b":"c"})"},
    {"!!set [a, [1], [2], null]\n", R"(["a",[1],[2],null])"},
    {"- 0b2\n- 1e400\n- 99999999999999999999\n", R"(["0b2",1e400,99999999999999999999])"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const IYAMLValuePtr root = ParseRoot(c.Text);
    const IYAMLEmitOptionsPtr options = TYAML::CreateWriterOptions();
    // Keeps the JSON on one line without added blanks, so it can be compared with the table as
    // text.
    options->SetPrettyPrint(false);
    EXPECT_EQ(TYAML::WriteToJSONString(root, options), c.JSON);
  }
  // Items of a flow set keep their types; out-of-range numbers read as floats.
  const IYAMLValuePtr set = ParseRoot("!!set [1, [2]]");
  EXPECT_TRUE(set->AsSet()->GetItem(0)->IsInteger());
  EXPECT_TRUE(set->AsSet()->GetItem(1)->IsSequence());
  // The value lies beyond the range of a double, which ends near 1.8e308, so it reads as an
  // infinity; isinf accepts either sign.
  EXPECT_TRUE(std::isinf(ParseRoot("[-1e400]")->AsSequence()->GetItem(0)->AsFloat()));
  // Twenty nines exceed the largest 64-bit integer, about 9.2e18, so the number falls back to a
  // float instead of wrapping round.
  EXPECT_TRUE(ParseRoot("99999999999999999999")->IsFloat());
}

TEST(YAMLParser, RefusesWhatCannotAttachToTheDocument)
{
  struct TCase
  {
    const char* Text;
    bool Json;
    const char* Message;
  };
  const TCase cases[] = {
    {"\"\"x", true, "Unexpected Value after the end of the document's root node at line 1, column 3"},
    {"[1:2]", true, "Invalid syntax: object key-value pairs are not allowed in JSON arrays at line 1, column 2"},
    {"[1 000.0]", true, "Numbers with leading zeros are not valid in JSON at line 1, column 4"},
    {"[1 true]", true, "Expected \",\" or \"]\" in flow sequence at line 1, column 4"},
    {"[\"a\tb\"]", true, "Control characters must be escaped in JSON strings at line 1, column 4"},
    {"a: \"b\": c\n", false, "A block mapping cannot start on this line at line 1, column 4"},
    {"- a\n  - b: c\n", false, "Bad indentation of a sequence entry at line 2, column 3"},
    {"--- a: b\n", false, "A block mapping cannot start on this line at line 1, column 5"},
    {"&a &b x\n", false, "A node can have only one anchor at line 1, column 4"},
    {"x: &a *b\n", false, "An alias cannot have an anchor or a tag at line 1, column 7"},
    {"k: \"a\nb\"\n", false,
     "The lines of a quoted scalar must be indented more than the block it belongs to at line 2, column 1"},
    {"k: [a,\nb]\n", false, "Flow content must be indented more than the block it belongs to at line 2, column 1"},
    {"--- x\n... y\n", false, "Unexpected Value after \"...\" at line 2, column 5"},
    {"\"a\"# c\n", false, "A comment must be separated from what precedes it by a blank at line 1, column 4"},
    {"\"k\nx\": 1\n", false, "A mapping key must stand on one line at line 2, column 3"},
    {"key:\n  - a\n - b\n", false, "Bad indentation of a mapping entry at line 3, column 2"},
    {"- - a\n - b\n", false, "Bad indentation of a sequence entry at line 2, column 2"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(ParseError(c.Text, c.Json), c.Message) << c.Text;
}
