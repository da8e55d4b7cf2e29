/*
 * Runs path queries against small parsed YAML documents and compares the outcome with literal
 * tables. Successful queries are checked as compact JSON of the matches, while malformed paths are
 * checked by the message raised when a path processor is built from them. Node identity, early
 * stopping and cyclic data need live objects, so those tests call the query functions directly.
 * Each table row prints its path on failure, because a whole table shares one assertion line.
 */
#include "YAMLTestSupport.h"

#include "YAML/Kavlo.YAML.Classes.Mapping.h"
#include "YAML/Kavlo.YAML.Path.h"
#include "YAML/Kavlo.YAML.Writer.JSON.h"

#include <gtest/gtest.h>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

namespace {

// The matches as compact JSON, for comparing with a table.
std::string Matches(const IYAMLValuePtr& root, const std::string& path)
{
  auto options = std::make_shared<TYAMLEmitOptions>();
  // The expected strings contain no layout whitespace, so indented output would fail each
  // comparison that has matches. A query returns a sequence, so even a single hit appears as an
  // array and no hit as "[]".
  options->SetPrettyPrint(false);
  return TJSONWriterImpl(options).WriteToString(TYAMLPathProcessor::Query(root, path));
}

// Only builds the processor, so the message comes from parsing the path and no document is needed.
// An accepted path gives an empty string, which differs from each expected message in the error
// table. Other exception types pass through and fail the test.
std::string PathError(const std::string& path)
{
  try {
    TYAMLPathProcessor processor(path);
  } catch (const EYAMLPathError& error) {
    return error.Message();
  }
  return {};
}

// The third book has no price, so a price query over three books gives two values. Under "nested",
// a "name" holds another "name", which shows whether a recursive search goes on inside a value it
// has already matched.
const char* const Store = "store:\n"
                          "  book:\n"
                          "    - title: A\n"
                          "      price: 8\n"
                          "    - title: B\n"
                          "      price: 12.5\n"
                          "    - title: C\n"
                          "  bicycle:\n"
                          "    color: red\n"
                          "    price: 19.95\n"
                          "name: outer\n"
                          "nested:\n"
                          "  name:\n"
                          "    name: inner\n";

// The items differ on purpose: "tags" is a filled sequence, an empty one, a plain string and a
// mapping, and Ann has no price. "Tom" and "tom" differ only in case, and n holds both 2 and 2.0.
const char* const People = "- {name: Tom, price: 8, tags: [x, y], n: -5, a: 1, b: 0}\n"
                           "- {name: tom, price: 12.5, tags: [], n: 2, a: 1, b: 1}\n"
                           "- {name: Ann, tags: ab, n: 2.0, a: 0}\n"
                           "- {name: Bob, price: 10, tags: {k: v}, n: 3}\n";

struct TCase
{
  const char* Path;
  const char* Expected;
};

} // namespace

TEST(YAMLPath, SelectsMembersIndexesSlicesAndWildcards)
{
  const IYAMLValuePtr ten = ParseRoot("[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]");
  // With ten items, "$[-3:-2]" runs from position 7 up to but not including 8, giving [7], yet an
  // end of -1 reaches the last item. An end before the start, as in "$[4:2]", runs to the end too.
  // A step of 0 acts as 1, repeated indexes repeat their item, and an index past the end is
  // skipped, however large.
  const TCase slices[] = {
    {"$[-1:]", "[9]"},
    {"$[2:4]", "[2,3]"},
    {"$[4:2]", "[4,5,6,7,8,9]"},
    {"$[0:-2]", "[0,1,2,3,4,5,6,7,8,9]"},
    {"$[-3:-1]", "[7,8,9]"},
    {"$[-3:-2]", "[7]"},
    {"$[::3]", "[0,3,6,9]"},
    {"$[1,1,0]", "[1,1,0]"},
    {"$[ 3 ]", "[3]"},
    {"$[10]", "[]"},
    {"$[1:8:0]", "[1,2,3,4,5,6,7]"},
    {"$[:2]", "[0,1]"},
    {"$[99999999999]", "[]"},
    {"$[*]", "[0,1,2,3,4,5,6,7,8,9]"},
    {"$[8,99,9]", "[8,9]"},
  };
  for (const TCase& c : slices)
    EXPECT_EQ(Matches(ten, c.Path), c.Expected) << c.Path;

  const IYAMLValuePtr store = ParseRoot(Store);
  // A quoted star is still a wildcard, not a member called "*". "$..name" returns the mapping
  // under nested.name whole and does not report "inner" separately. A name applied to a sequence,
  // or an index applied to a mapping, matches nothing and raises no error.
  const TCase members[] = {
    {"$.store.book[*].title", R"(["A","B","C"])"},
    {"$['store']['bicycle'].color", R"(["red"])"},
    {"$[\"store\"].*",
     R"([[{"title":"A","price":8},{"title":"B","price":12.5},{"title":"C"}],{"color":"red","price":19.95}])"},
    {"$.store.book['*'].price", "[8,12.5]"},
    {"$..price", "[8,12.5,19.95]"},
    {"$..name", R"(["outer",{"name":"inner"}])"},
    {"$..book[0].title", R"(["A"])"},
    {"$..*.color", R"(["red"])"},
    {"$.store.book.title", "[]"},
    {"$.store[0]", "[]"},
    {"$.missing", "[]"},
  };
  for (const TCase& c : members)
    EXPECT_EQ(Matches(store, c.Path), c.Expected) << c.Path;

  EXPECT_EQ(Matches(ParseRoot("a: [1]"), "$.a.b"), "[]");
  EXPECT_EQ(Matches(ParseRoot("first name: 1"), "$['first name']"), "[1]");
  EXPECT_EQ(Matches(ParseRoot("first name: 1"), "$.first name"), "[1]");
  EXPECT_EQ(Matches(ParseRoot("!!set {a: 1}"), "$[0]"), "[]");
  EXPECT_EQ(Matches(ParseRoot("!!set {a: 1}"), "$[*]"), "[]");
  // A filter on a mapping tests its values, not its keys. Here q drops out because its a is 0, and
  // r because it has no a.
  EXPECT_EQ(Matches(ParseRoot("{p: {a: 1}, q: {a: 0}, r: {b: 1}, s: {a: x}}"), "$[?(@.a)]"), R"([{"a":1},{"a":"x"}])");
  EXPECT_EQ(Matches(ParseRoot("5"), "  $"), "[5]");
}

TEST(YAMLPath, ResultsAreTheNodesThemselves)
{
  const IYAMLDocumentPtr document = ParseText(Store);
  const IYAMLSequencePtr matches = document->Query("$.store.book[1]");
  ASSERT_EQ(matches->GetCount(), 1);
  const IYAMLValuePtr book = document->AsMapping()->GetObj("store")->GetArray("book")->GetItem(1);
  EXPECT_EQ(matches->GetItem(0), book);
  // The result sequence hangs under the queried root, but the matched node must keep its own
  // parent, the book sequence. Changing that parent would alter the document just by querying it.
  EXPECT_EQ(matches->GetParent(), document->GetRoot());
  EXPECT_EQ(book->GetParent(), document->AsMapping()->GetObj("store")->GetArray("book"));
  EXPECT_EQ(document->Query("$")->GetItem(0), document->GetRoot());

  // Starts with a real node, so the later failed queries show that they overwrite the output with
  // a null value instead of leaving the old match.
  IYAMLValuePtr match = book;
  EXPECT_TRUE(document->AsMapping()->QuerySingle("$.store..price", match));
  EXPECT_EQ(match->AsInteger(), 8);
  EXPECT_FALSE(document->QuerySingle("$.nothing", match));
  EXPECT_TRUE(match->IsNull());
  EXPECT_FALSE(match->GetParent());
  // An empty path given to the document simply finds nothing, whereas building a processor from
  // the same empty path raises an error.
  EXPECT_FALSE(document->QuerySingle("", match));
  EXPECT_TRUE(match->IsNull());
  EXPECT_EQ(document->Query("")->GetCount(), 0);
}

TEST(YAMLPath, QuerySingleStopsAtTheFirstMatch)
{
  // Filtering the second item raises: only a query that goes on meets it.
  const IYAMLValuePtr root = ParseRoot("- {n: x, m: 1}\n- {n: y, m: two}\n");
  // For the first item, "x" has length 1, which equals m, so it matches. For the second, m is
  // "two", which cannot be read as an integer.
  const std::string path = "$[?(@.n size @.m)]";
  IYAMLValuePtr match;
  EXPECT_TRUE(TYAMLPathProcessor::QuerySingle(root, path, match));
  EXPECT_EQ(match->AsMapping()->GetObjectString("n"), "x");
  try {
    TYAMLPathProcessor::Query(root, path);
    // Without this, a query that raised nothing would pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const Kavlo::Exception& error) {
    EXPECT_EQ(error.Message(), "Value is not an integer");
  }
}

TEST(YAMLPath, Filters)
{
  const IYAMLValuePtr people = ParseRoot(People);
  // A missing price passes "< 10" but fails ">= 10", so Ann appears only in the first. "size"
  // works on strings as well as sequences, so "ab" counts as 2. The number 1 is not equal to true,
  // though 2 equals 2.0. String order is case-sensitive, placing "tom" after "Z" but "Tom" before
  // it.
  const TCase cases[] = {
    {"$[?(@.price < 10)].name", R"(["Tom","Ann"])"},
    {"$[?(@.tags)].name", R"(["Tom","Ann","Bob"])"},
    {"$[?(@.tags empty)].name", R"(["tom"])"},
    {"$[?(@.tags empty false)].name", R"(["Tom","Ann","Bob"])"},
    {"$[?(@.name == 'Tom')].name", R"(["Tom"])"},
    {"$[?(@.n == -5)].name", R"(["Tom"])"},
    {"$[?(@.n == 2.0)].name", R"(["tom","Ann"])"},
    {"$[?(@.a && !@.b)].name", R"(["Tom"])"},
    {"$[?(@.tags size 2)].name", R"(["Tom","Ann"])"},
    {"$[?(@.price >= 10)].name", R"(["tom","Bob"])"},
    {"$[?(@.price <= 10 && @.price > 8)].name", R"(["Bob"])"},
    {"$[?(@.name contains \"o\")].name", R"(["Tom","tom","Bob"])"},
    {"$[?(@.name CONTAINS '')].name", "[]"},
    {"$[?(@.name != Ann || @.n == -5)].name", R"(["Tom","tom","Bob"])"},
    {"$[?(!(@.n > 2))].name", R"(["Tom","tom","Ann"])"},
    {"$[?(@.name == '')].name", "[]"},
    {"$[?(@.missing == '')].name", R"(["Tom","tom","Ann","Bob"])"},
    {"$[?(@.a == true)].name", "[]"},
    {"$[?(@.name =~ 'T.*')].name", "[]"},
    {"$[?(@.name in @.tags)].name", "[]"},
    {"$[?(@.missing.deep[0] == 'x')].name", "[]"},
    {"$[?(@.name > 'Z')].name", R"(["tom"])"},
    {"$[?(@ == @)]", "[]"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Matches(people, c.Path), c.Expected) << c.Path;

  const IYAMLValuePtr shop = ParseRoot("limit: 10\nitems: [{p: 5}, {p: 12}, {p: 10}]\n");
  // Inside a filter, $ is the document root and @ the item under test, so each p is compared with
  // the shared limit of 10.
  EXPECT_EQ(Matches(shop, "$.items[?(@.p >= $.limit)].p"), "[12,10]");
  EXPECT_EQ(Matches(shop, "$.items[?(@.p == $.limit || $.nothing)].p"), "[10]");
  EXPECT_EQ(Matches(shop, "$.items[?(@.p == $.limit[)].p"), "[]");

  const IYAMLValuePtr flags = ParseRoot("[{f: true}, {f: false}, {f: .nan}, {f: 0.0}, {f: ''}, {f: !!set {}}]");
  // False, NaN, zero and the empty string all count as false on their own. An empty set counts as
  // true, unlike the empty sequence in the table above, and is written as [].
  EXPECT_EQ(Matches(flags, "$[?(@.f)].f"), "[true,[]]");
  EXPECT_EQ(Matches(flags, "$[?(@.f == TRUE)].f"), "[true]");
  // Comparing with false is stricter than testing for truth: 0.0 and '' do not match.
  EXPECT_EQ(Matches(flags, "$[?(@.f == false)].f"), "[false]");
}

TEST(YAMLPath, SyntaxErrorsNameWhatIsWrong)
{
  // Blanks are rejected after the root or a closing bracket, although they are skipped before the
  // root. Negative numbers are refused as plain indexes but accepted in slices, so "$[-1]" fails
  // where "$[-1:]" works.
  const TCase cases[] = {
    {"", "A YAML path must start with a root ($) operator."},
    {"a.b", "A YAML path must start with a root ($) operator."},
    {"$$", "Multiple root operators ($) in YAML path."},
    {"$.a$", "Multiple root operators ($) in YAML path."},
    {"$a", "Operator in YAML path must start with dot (.) or bracket ([)."},
    {"$ ", "Operator in YAML path must start with dot (.) or bracket ([)."},
    {"$['a'] ", "Operator in YAML path must start with dot (.) or bracket ([)."},
    {"$.", "Child operator in YAML path is missing a member name."},
    {"$..", "Recursive descent operator (..) in YAML path must be followed by another operator."},
    {"$.a..", "Recursive descent operator (..) in YAML path must be followed by another operator."},
    {"$['']", "Child operator in YAML path is missing a member name."},
    {"$['a", "Missing end quote in YAML path."},
    {"$['*x']", "Missing end quote in YAML path."},
    {"$['a\"]", "Quote mismatch in YAML path."},
    {"$['*\"]", "Quote mismatch in YAML path."},
    {"$['a'", "Missing close bracket (]) in YAML path."},
    {"$[*", "Missing close bracket (]) in YAML path."},
    {"$[1:2", "Missing close bracket (]) in YAML path."},
    {"$[1:2:3:4]", "Too many slice arguments in YAML path."},
    {"$[1:x]", "Invalid slice end value in YAML path."},
    {"$[1:2:x]", "Invalid slice step value in YAML path."},
    {"$[x]", "Invalid text between brackets in YAML path."},
    {"$[1 x]", "Invalid text between brackets in YAML path."},
    {"$[1,x]", "Invalid index in YAML path."},
    {"$[1,2 x]", "Invalid index in YAML path."},
    {"$[-1]", "Negative array index in YAML path not allowed."},
    {"$[1,-2]", "Negative array index in YAML path not allowed."},
    {"$[?@.a]", "Invalid filter expression in YAML path."},
    {"$[?(@.a == 1]", "Missing closing parenthesis in filter expression."},
    {"$[?((@.a)]", "Missing closing parenthesis in filter expression."},
    {"$[?(@.a)", "Missing close bracket (]) in YAML path."},
    {"$[?(@.a ~~ 1)]", "Invalid filter operator in YAML path."},
    {"$[?(@.a = 1)]", "Invalid filter operator in YAML path."},
    {"$[?(@.a == )]", "Invalid operand in filter expression."},
    {"$[?(@.a ==", "Invalid operand in filter expression."},
    {"$[?(@.a == 1.2.3)]", "Invalid operand in filter expression."},
    {"$[?(@.a == -)]", "Invalid operand in filter expression."},
    {"$[?(@.name == Tom)]", "Invalid operand in filter expression."},
    {"$[?(@.a == #)]", "Invalid operand in filter expression."},
    {"$[?(@.a == 'x)]", "Missing end quote in YAML path."},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(PathError(c.Path), c.Expected) << c.Path;
}

TEST(YAMLPath, RecursiveDescentRefusesAStructureThatContainsItself)
{
  auto root = std::make_shared<TYAMLMapping>(nullptr, "");
  auto inner = std::make_shared<TYAMLSequence>(root.get(), "");
  root->StoreValue("list", inner);
  // Closes the loop: root holds the list, and the list now holds root.
  inner->AddChild(root);
  try {
    TYAMLPathProcessor::Query(root, "$..name");
    ADD_FAILURE() << "no error";
  } catch (const EYAMLPathError& error) {
    EXPECT_EQ(error.Message(), "Recursive descent (..) in YAML path cannot search a collection that contains itself.");
  }
  // A path with a fixed number of steps may pass through the loop, since it ends after its last
  // step. Only the unbounded descent is refused.
  EXPECT_EQ(TYAMLPathProcessor::Query(root, "$.list[0].list[0].list")->GetCount(), 1);
  // Removes the link back to root, so the two shared objects no longer keep each other alive after
  // the test.
  inner->Clear();
}
