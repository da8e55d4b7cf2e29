/*
 * Checks the YAML writer in two ways: against exact expected text, which pins layout, quoting,
 * tags and comments, and by parsing the output again and comparing the trees. Most inputs come
 * from ParseRoot, the others are built by hand where a value or structure is easier to state in
 * code. Options and Write are the short path from a tree to text, and ExpectSameTree or RoundTrip
 * judges what is read back. Expected texts end their lines with CR LF even when the parsed input
 * used LF alone.
 */
#include "YAMLCompare.h"
#include "YAMLRoundTrip.h"
#include "YAMLTestSupport.h"

#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.Utils.h"
#include "YAML/Kavlo.YAML.Writer.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

namespace {

// Each call makes a new options object, so a test can change what it gets without affecting
// another.
IYAMLEmitOptionsPtr Options(TYAMLOutputFormat format = TYAMLOutputFormat::yofBlock)
{
  auto options = std::make_shared<TYAMLEmitOptions>();
  options->SetFormat(format);
  return options;
}

// Without options this writes in block format with the remaining settings at their defaults.
std::string Write(const IYAMLValuePtr& value, const IYAMLEmitOptionsPtr& options = Options())
{
  return TYAMLWriterImpl(options).WriteToString(value);
}

// Texts whose plain reading would be something else: other types, other
// text, structure, or text the parser refuses.
const char* const TrickyStrings[] = {
  "true",
  "True",
  "FALSE",
  "yes",
  "Yes",
  "No",
  "on",
  "Off",
  "null",
  "Null",
  "~",
  "123",
  "-5",
  "+7",
  "1.5",
  "1e3",
  ".5",
  "1.",
  "0x1F",
  "0o17",
  "0b101",
  ".inf",
  "-.Inf",
  ".NaN",
  "2024-01-15",
  "2024-01-15T10:20:30Z",
  "",
  " lead",
  "trail ",
  "a: b",
  "a #b",
  "#c",
  "it's",
  "say \"hi\"",
  "back\\slash",
  "tab\there",
  "line\nbreak",
  "cr\rlf\r\n",
  "bell\a\x01\x1F\x7F",
  "nbsp\xC2\xA0",
  "next\xC2\x85",
  "ls\xE2\x80\xA8ps\xE2\x80\xA9",
  "- item",
  "-",
  "?",
  "? q",
  "---",
  "...",
  "--- x",
  "%TAG",
  "!tag",
  "&anchor",
  "*alias",
  "@home",
  "`cmd`",
  "[1, 2]",
  "{a: 1}",
  "a, b",
  "|",
  ">",
  "$$((",
  "<<>>",
  "<<",
  "caf\xC3\xA9",
  "plain words",
  "-x",
  "a-b",
};

} // namespace

// Pins where dashes, nested items and indentation go in block format.
TEST(YAMLWriter, BlockLayoutOfMappingsAndSequences)
{
  const IYAMLValuePtr root = ParseRoot("a: 1\nb:\n  - x\n  - y\n");
  EXPECT_EQ(Write(root), "a: 1\r\nb:\r\n  - x\r\n  - y\r\n");

  const IYAMLValuePtr items = ParseRoot("- a: 1\n  b: 2\n- c: 3\n  d:\n    e: 4\n");
  EXPECT_EQ(Write(items), "- a: 1\r\n  b: 2\r\n- c: 3\r\n  d:\r\n    e: 4\r\n");

  const IYAMLValuePtr nested = ParseRoot("- - a\n  - b\n- []\n- {}\n");
  // A sequence inside a sequence starts on the line below its dash, even when it is empty, while
  // an empty mapping stays on the dash line.
  EXPECT_EQ(Write(nested), "-\r\n  - a\r\n  - b\r\n-\r\n  []\r\n- {}\r\n");
  ExpectSameTree(nested, ParseRoot(Write(nested)));

  auto options = Options();
  options->SetIndentSize(4);
  // The indent size applies per level, so only the items below b move, from two spaces to four.
  EXPECT_EQ(Write(root, options), "a: 1\r\nb:\r\n    - x\r\n    - y\r\n");
}

TEST(YAMLWriter, FlowAndMixedLayouts)
{
  const IYAMLValuePtr three = ParseRoot("a: 1\nb: 2\nc: 3\n");
  // In mixed format a mapping of three plain values fits on one line; the fourth entry in the next
  // case turns it into a block.
  EXPECT_EQ(Write(three, Options(TYAMLOutputFormat::yofMixed)), "{a: 1, b: 2, c: 3}\r\n");
  const IYAMLValuePtr four = ParseRoot("a: 1\nb: 2\nc: 3\nd: 4\n");
  EXPECT_EQ(Write(four, Options(TYAMLOutputFormat::yofMixed)), "a: 1\r\nb: 2\r\nc: 3\r\nd: 4\r\n");

  const IYAMLValuePtr tree = ParseRoot("name: x\nlist: [1, 2]\nset: !!set {p: 1, q: 2}\nsub: {k: [a, {z: 1}]}\n");
  // A set is written as a tagged list of its members, so the values 1 and 2 given to p and q do
  // not appear.
  EXPECT_EQ(Write(tree, Options(TYAMLOutputFormat::yofFlow)),
            "{name: x, list: [1, 2], set: !!set [p, q], sub: {k: [a, {z: 1}]}}\r\n");
  // Mixed format decides for each collection: list and set hold only scalars and stay on one line,
  // while sub and k hold other collections and open as blocks.
  EXPECT_EQ(Write(tree, Options(TYAMLOutputFormat::yofMixed)),
            "name: x\r\nlist: [1, 2]\r\nset: !!set [p, q]\r\nsub:\r\n  k:\r\n    - a\r\n    - z: 1\r\n");
}

// Shows which quotes are chosen. Single quotes serve where the text merely looks like something
// else, with an apostrophe doubled; control characters, backslashes and special Unicode breaks
// need double quotes, where escapes exist.
TEST(YAMLWriter, QuotesStringsThatWouldReadOtherwise)
{
  struct TCase
  {
    const char* Text;
    const char* Written;
  };
  const TCase cases[] = {
    {"true", "'true'"},
    {"123", "'123'"},
    {"a: b", "'a: b'"},
    {"a\tb", "\"a\\tb\""},
    {"it's", "'it''s'"},
    {"hello world", "hello world"},
    {"True", "'True'"},
    {"Yes", "'Yes'"},
    {"2024-01-15", "'2024-01-15'"},
    {".inf", "'.inf'"},
    {"", "''"},
    {"- a", "'- a'"},
    {"---", "'---'"},
    {"$$((", "'$$(('"},
    {"back\\slash", "\"back\\\\slash\""},
    {"\x01\x7F", "\"\\x01\\x7F\""},
    {"\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9", "\"\\N\\_\\L\\P\""},
    {"\a\b\v\f\r\x1B\"", "\"\\a\\b\\v\\f\\r\\e\\\"\""},
  };
  for (const TCase& c : cases) {
    auto map = NewMapping();
    map->AddOrSetValue("k", std::string(c.Text));
    // The original text is added to the message, as the written form alone may not show which case
    // failed.
    EXPECT_EQ(Write(map), std::string("k: ") + c.Written + "\r\n") << c.Text;
  }
  auto options = Options();
  options->SetQuoteStrings(true);
  auto map = NewMapping();
  map->AddOrSetValue("k", std::string("plain"));
  // The option quotes keys as well as values, even where plain text would do.
  EXPECT_EQ(Write(map, options), "'k': 'plain'\r\n");
}

// Puts each tricky text in the three places where the writer must decide on quoting: as a value,
// as a key and as a sequence item.
TEST(YAMLWriter, StringsReadBackUnchangedAsValuesKeysAndItems)
{
  auto map = NewMapping();
  auto keys = map->AddOrSetMapping("keys", "");
  auto items = map->AddOrSetSequence("items", "");
  for (const char* text : TrickyStrings) {
    // The prefix keeps these keys apart from the entries "keys" and "items" and makes each an
    // ordinary name, so here the value is what is tested.
    map->AddOrSetValue(std::string("v") + text, std::string(text));
    // The bare text is the key, so the empty string is tried as a key too.
    keys->AddOrSetValue(text, std::string("x"), std::string());
    items->AddValue(std::string(text), "");
  }
  for (const TYAMLOutputFormat format :
       {TYAMLOutputFormat::yofBlock, TYAMLOutputFormat::yofFlow, TYAMLOutputFormat::yofMixed}) {
    const std::string text = Write(map, Options(format));
    // Any failure below, also one deep inside the comparison, is reported with the whole written
    // text.
    SCOPED_TRACE(text);
    ExpectSameTree(map, ParseRoot(text));
  }
}

// Covers how each scalar type is spelled, first for values set in code and then for values that
// carry the text they were parsed from.
TEST(YAMLWriter, ScalarsOfEveryType)
{
  auto map = NewMapping();
  map->AddOrSetValue("int", std::int64_t{-42});
  // Written as 3.0, because a bare 3 would read back as an integer and fail the type comparison.
  map->AddOrSetValue("whole", 3.0);
  map->AddOrSetValue("frac", 0.1);
  map->AddOrSetValue("big", 1e20);
  map->AddOrSetValue("inf", std::numeric_limits<double>::infinity());
  map->AddOrSetValue("ninf", -std::numeric_limits<double>::infinity());
  map->AddOrSetValue("nan", std::numeric_limits<double>::quiet_NaN());
  map->AddOrSetValue("flag", true);
  // An empty text passed with an empty tag is written as nothing after the colon, unlike the call
  // without a tag in QuotesStringsThatWouldReadOtherwise, which gives ''.
  map->AddOrSetValue("none", std::string(), std::string());
  map->AddOrSetValue("when", Kavlo::Platform::EncodeDate(2024, 1, 15), true);
  const std::string written = Write(map);
  EXPECT_EQ(written,
            "int: -42\r\nwhole: 3.0\r\nfrac: 0.1\r\nbig: 1E20\r\ninf: .inf\r\nninf: -.inf\r\nnan: .nan\r\n"
            "flag: true\r\nnone: \r\nwhen: !!timestamp 2024-01-15T00:00:00Z\r\n");
  ExpectSameTree(map, ParseRoot(written));

  auto options = Options();
  options->SetEmitExplicitNull(true);
  options->SetEmitTags(false);
  const IYAMLValuePtr parsed = ParseRoot("none: ~\nwhen: !!timestamp 2024-01-15\nhex: 0x1F\nwide: 0x1FFFFFFFF\n");
  // A parsed date keeps its short form, whereas the one built above gets a full time. 0x1F turns
  // into 31, but 0x1FFFFFFFF, which needs 33 bits, keeps its hexadecimal text.
  EXPECT_EQ(Write(parsed, options), "none: null\r\nwhen: 2024-01-15\r\nhex: 31\r\nwide: 0x1FFFFFFFF\r\n");
  EXPECT_EQ(ParseRoot(Write(parsed, options))->AsMapping()->GetValue("wide")->GetRawValue(), "0x1FFFFFFFF");
}

// Pins the header, indentation and blank lines of literal and folded scalars.
TEST(YAMLWriter, BlockScalars)
{
  auto map = NewMapping();
  map->AddOrSetValue("key", std::string("line1\nline2\r\n\r\nline4\n"));
  auto options = Options();
  options->SetBlockScalarStyle(TYAMLBlockScalarStyle::bssLiteral);
  options->SetBlockChompingIndicator(TYAMLBlockChompingIndicator::bciStrip);
  // LF and CR LF each count as one line break, so the four lines come out alike. The blank third
  // line still gets the indentation, and strip chomping adds the minus sign.
  EXPECT_EQ(Write(map, options), "key: |-\r\n  line1\r\n  line2\r\n  \r\n  line4\r\n");

  auto items = std::make_shared<TYAMLSequence>(nullptr, "");
  items->AddValue(std::string("a\nb"), "");
  items->AddMapping("")->AddOrSetValue("k", std::string("c\nd"), std::string());
  options->SetBlockScalarStyle(TYAMLBlockScalarStyle::bssFolded);
  options->SetBlockChompingIndicator(TYAMLBlockChompingIndicator::bciKeep);
  // Folding reads a single line break as a space, so the break between a and b is written as a
  // blank line. Below "- k" the text is indented by four, two for the item and two for the key.
  EXPECT_EQ(Write(items, options), "- >+\r\n  a\r\n  \r\n  b\r\n- k: >+\r\n    c\r\n    \r\n    d\r\n");
  const IYAMLValuePtr read = ParseRoot(Write(items, options));
  // Keep chomping retains the break that ends the last written line, so "a\nb" returns as
  // "a\r\nb\r\n": with a final break it did not have, and with CR LF inside.
  EXPECT_EQ(read->AsSequence()->GetString(0), "a\r\nb\r\n");
  EXPECT_EQ(read->AsSequence()->GetObj(1)->GetObjectString("k"), "c\r\nd\r\n");
}

// Here the texts already have the form a block scalar yields, so the tree must return exactly.
TEST(YAMLWriter, BlockScalarsReadBackInEitherStyle)
{
  // Texts as a block scalar reads them, each with the chomping that keeps
  // its final line breaks.
  struct TCase
  {
    const char* Text;
    TYAMLBlockChompingIndicator Chomping;
  };
  // Clip fits a text ending in one break, keep one ending in several and strip one ending in none.
  // Leading blank lines and lines with extra indentation are included because folding treats them
  // differently from ordinary lines.
  const TCase cases[] = {
    {"a\r\nb\r\n", TYAMLBlockChompingIndicator::bciClip},
    {"\r\na\r\n", TYAMLBlockChompingIndicator::bciClip},
    {"\r\n\r\na b\r\n\r\nc\r\n", TYAMLBlockChompingIndicator::bciClip},
    {"a\r\n\r\n\r\nb\r\n", TYAMLBlockChompingIndicator::bciClip},
    {"a\r\n  more\r\nb\r\n", TYAMLBlockChompingIndicator::bciClip},
    {"a\r\n\r\n  more\r\n\r\nb\r\n", TYAMLBlockChompingIndicator::bciClip},
    {"\r\n\r\na\r\n\r\n", TYAMLBlockChompingIndicator::bciKeep},
    {"\r\na\r\nb", TYAMLBlockChompingIndicator::bciStrip},
    {"\r\n  lead\r\nb\r\n", TYAMLBlockChompingIndicator::bciClip},
  };
  // Two styles times nine texts give 18 documents, each holding its text in four places.
  for (const TYAMLBlockScalarStyle style : {TYAMLBlockScalarStyle::bssLiteral, TYAMLBlockScalarStyle::bssFolded}) {
    for (const TCase& c : cases) {
      auto options = Options();
      options->SetBlockScalarStyle(style);
      options->SetBlockChompingIndicator(c.Chomping);
      auto map = NewMapping();
      map->AddOrSetValue("key", std::string(c.Text), std::string());
      const IYAMLSequencePtr items = map->AddOrSetSequence("items", std::string());
      items->AddValue(std::string(c.Text), std::string());
      // The first key shares the line of the dash and the later one has its own line, so the two
      // reach their indentation by different routes.
      const IYAMLMappingPtr itemMap = items->AddMapping(std::string());
      itemMap->AddOrSetValue("first", std::string(c.Text), std::string());
      itemMap->AddOrSetValue("later", std::string(c.Text), std::string());
      const std::string written = Write(map, options);
      SCOPED_TRACE(written);
      ExpectSameTree(map, ParseRoot(written));
    }
  }
}

// Covers comments before and beside values, and tags that are kept, dropped or written in full.
TEST(YAMLWriter, CommentsAndTags)
{
  const IYAMLValuePtr root = ParseRoot("# top\nouter:\n  # inside\n  a: !!str 5 # note\n  b: !custom x\n");
  auto options = Options();
  // The comment above outer comes out inside it, before the first nested entry. The 5 tagged as a
  // string is quoted, since plain it would look like a number.
  EXPECT_EQ(Write(root, options), "outer:\r\n  # top\r\n  # inside\r\n  a: !!str '5' # note\r\n  b: !custom x\r\n");
  options->SetEmitTags(false);
  // Without the tag the quotes alone keep '5' a string, while the custom tag on x is lost.
  EXPECT_EQ(Write(root, options), "outer:\r\n  # top\r\n  # inside\r\n  a: '5' # note\r\n  b: x\r\n");

  auto map = NewMapping();
  map->AddComment("one\r\ntwo\nthree");
  // A comment beside a value must stay on its line, so its line break becomes a space; the comment
  // of the mapping above gets one "#" line for each of its lines.
  map->AddOrSetValue("k", std::string("v"))->SetComment("four\nfive");
  EXPECT_EQ(Write(map), "# one\r\n# two\r\n# three\r\nk: v # four five\r\n");

  // A tag that a "%TAG" handle resolved to a whole URI is written verbatim,
  // so the value keeps its tag and its type.
  const IYAMLValuePtr resolved = ParseRoot("%TAG ! tag:x.com,2002:\n---\nn: !102\ns: !p q\n");
  // The value of n is empty, so the line ends with the space after the tag.
  EXPECT_EQ(Write(resolved), "n: !<tag:x.com,2002:102> \r\ns: !<tag:x.com,2002:p> q\r\n");
  ExpectSameTree(resolved, ParseRoot(Write(resolved)));

  const IYAMLValuePtr set = ParseRoot("s: !!set\n  ? a\n  ? b\n");
  // In block format a set uses one "?" line per member instead of the bracketed list of flow
  // format.
  EXPECT_EQ(Write(set), "s: !!set\r\n  ? a\r\n  ? b\r\n");
  ExpectSameTree(set, ParseRoot(Write(set)));
}

// Follows one document through the options that control what surrounds its content.
TEST(YAMLWriter, DocumentsWithDirectivesAndMarkers)
{
  const IYAMLDocumentPtr document = ParseText("%TAG !e! tag:example.com,2000:\n---\na: 1\n");
  TYAMLWriterImpl plain(document->GetOptions());
  EXPECT_EQ(plain.WriteToString(document), "a: 1\r\n");

  // The clone can be changed without touching the options that belong to the document.
  IYAMLEmitOptionsPtr options = document->GetOptions()->Clone();
  options->SetEmitDocumentMarkers(true);
  EXPECT_EQ(TYAMLWriterImpl(options).WriteToString(document), "---\r\na: 1\r\n...\r\n");
  options->SetEmitDocumentMarkers(false);
  options->SetEmitYAMLDirective(true);
  options->SetEmitTagDirectives(true);
  // Markers are off, yet "---" appears, because directives must be separated from the content by
  // it. The closing "..." stays away.
  EXPECT_EQ(TYAMLWriterImpl(options).WriteToString(document),
            "%YAML 1.2\r\n%TAG !e! tag:example.com,2000:\r\n---\r\na: 1\r\n");

  // A document built by hand writes every directive it was given.
  TYAMLTagDirectives directives{std::make_shared<TYAMLTagDirective>("tag:x,2001:", "!x!")};
  // The options still ask for both directives, so the handle passed to the constructor must show
  // up in the output.
  const auto built = std::make_shared<TYAMLDocument>(ParseRoot("b: 2"), nullptr, &directives);
  EXPECT_EQ(TYAMLWriterImpl(options).WriteToString(built), "%YAML 1.2\r\n%TAG !x! tag:x,2001:\r\n---\r\nb: 2\r\n");
}

// A broad document mixing scalar types, quoting, nesting, sets and empty collections goes through
// every combination of format and indent.
TEST(YAMLWriter, ParseWriteAndParseAgainKeepsEveryValue)
{
  const std::string corpus = "# inventory\n"
                             "name: Widget Store\n"
                             "version: 1.0\n"
                             "count: 42\n"
                             "hex: 0x1F\n"
                             "ratio: 0.5\n"
                             "big: 1e20\n"
                             "tiny: 1.5e-6\n"
                             "inf: .inf\n"
                             "nan: .nan\n"
                             "enabled: yes\n"
                             "nothing: ~\n"
                             "empty:\n"
                             "when: 2024-01-15T10:20:30Z\n"
                             "day: 2001-12-14\n"
                             "quoted: \"123\"\n"
                             "url: http://x/#f\n"
                             "phone: 555-1234\n"
                             "multi: \"line1\\nline2\\n\"\n"
                             "text: \"caf\\u00e9 \\t x\"\n"
                             "list:\n"
                             "  - 1\n"
                             "  - two\n"
                             "  - [a, b]\n"
                             "  - {k: v}\n"
                             "  - - nested\n"
                             "    - deeper\n"
                             "  - !!set {p: 1, q: 2}\n"
                             "  - {m: !!set {r: 1}}\n"
                             "nested:\n"
                             "  inner:\n"
                             "    items:\n"
                             "      - x: 1\n"
                             "        y: [4, 5]\n"
                             "      - x: 3\n"
                             "        z:\n"
                             "          w: true\n"
                             "emptylist: []\n"
                             "emptymap: {}\n"
                             "set: !!set {a: 1, b: 2}\n"
                             "tagged: !!str 42\n"
                             "key with spaces: v\n"
                             "'123': numeric key\n";
  const IYAMLValuePtr original = ParseRoot(corpus);
  for (const TYAMLOutputFormat format :
       {TYAMLOutputFormat::yofBlock, TYAMLOutputFormat::yofFlow, TYAMLOutputFormat::yofMixed}) {
    // Three formats times five indents make 15 texts, all compared with the same original.
    for (const std::uint32_t indent : {1u, 2u, 3u, 4u, 8u}) {
      auto options = Options(format);
      // Quoting every string is tied to indent 3, so each format is tried once with it and four
      // times without.
      options->SetQuoteStrings(indent == 3);
      options->SetIndentSize(indent);
      const std::string text = Write(original, options);
      SCOPED_TRACE(text);
      ExpectSameTree(original, ParseRoot(text));
    }
  }
}

// The writer must raise an error for a cycle in each format instead of recursing without end.
TEST(YAMLWriter, RefusesAStructureThatContainsItself)
{
  auto sequence = std::make_shared<TYAMLSequence>(nullptr, "");
  sequence->AddValue(std::string("a"), "");
  auto inner = std::make_shared<TYAMLMapping>(sequence.get(), "");
  sequence->AddChild(inner);
  // Closes the loop: sequence holds inner, and inner holds sequence again under "loop".
  inner->StoreValue("loop", sequence);
  for (const TYAMLOutputFormat format :
       {TYAMLOutputFormat::yofBlock, TYAMLOutputFormat::yofFlow, TYAMLOutputFormat::yofMixed}) {
    try {
      Write(sequence, Options(format));
      // Reached only when Write returns normally, which means the cycle went unnoticed.
      ADD_FAILURE() << "written";
    } catch (const Kavlo::Exception& error) {
      EXPECT_EQ(error.Message(), "Cannot write a collection that contains itself");
    }
  }
  // Takes the reference back to sequence out again; as long as both hold each other through shared
  // pointers, neither can be freed.
  inner->StoreValue("loop", std::make_shared<TYAMLSequence>(nullptr, ""));

  // The same node twice side by side is no loop.
  auto shared = ParseRoot("a: &x [1, 2]\nb: *x\n");
  // An alias is written as a second full copy, without anchors, so the refusal must depend on a
  // node being inside itself and not on its having been met before.
  EXPECT_EQ(Write(shared), "a:\r\n  - 1\r\n  - 2\r\nb:\r\n  - 1\r\n  - 2\r\n");
}

// Documents whose output used to read back differently, or not at all.
TEST(YAMLWriter, OutputOfEveryFormatReadsBackTheSame)
{
  // 500 lists inside one another, to exercise deep recursion in both writing and parsing.
  const std::string deep = std::string(500, '[') + std::string(500, ']');
  // Among these, 1e400 exceeds the range of a double and 99999999999999999999 that of a 64-bit
  // integer, so numbers that do not fit are covered too.
  const std::string cases[] = {
    "- a: []\n  b: 1\n",
    "!!set [{a: 1}, null, [1]]\n",
    "- !!set [[1], 2]\n",
    "s: '1_000'\nt: '0b2'\n",
    "[1e400, -1e400, 99999999999999999999, 1.50]\n",
    "- 2001-12-14 21:59:43 , x\n",
    "{a: 2001-12-14 }\n",
    "- -0000000000000000000014347467612885206490\n",
    "foo: !x\n  ? ? : x\n",
    deep,
  };
  for (const std::string& text : cases) {
    // RoundTrip goes through the three YAML formats and then JSON, and returns a description
    // instead of raising an assertion, so one bad case does not stop the rest.
    const std::string failure = RoundTrip(ParseRoot(text));
    EXPECT_TRUE(failure.empty()) << text << failure;
  }
  // The quotes must stay, since the text is made of digits and an underscore and could be taken
  // for a number.
  EXPECT_EQ(Write(ParseRoot("s: '1_000'\n")), "s: '1_000'\r\n");
}
