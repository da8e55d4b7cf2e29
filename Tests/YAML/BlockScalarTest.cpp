/*
 * Checks how block scalars, the texts after | and >, turn into string values: line joins, closing
 * breaks kept or cut by + and -, indentation, and the line that ends the scalar. Short inputs are
 * parsed, and the results are compared as text or, for refused inputs, as the full error message
 * with its line and column.
 */
#include "YAMLTestSupport.h"

#include <gtest/gtest.h>

using namespace Kavlo::YAML;
using namespace Kavlo::YAML::Testing;

TEST(YAMLBlockScalars, LiteralAndFoldedTexts)
{
  struct TCase
  {
    const char* Text;
    const char* Value;
  };
  // Lines come out joined with CR LF whichever break the input uses. Under > a single break
  // becomes a space and one empty line becomes one CR LF, so a, b, an empty line and c give "a b",
  // a break, then c. A more-indented line keeps its breaks and its extra spaces.
  const TCase cases[] = {
    {"k: |\n  a\n  b\n", "a\r\nb\r\n"},
    {"k: |-\n  a\n  b\n", "a\r\nb"},
    {"k: |+\n  a\n  b\n\n\n", "a\r\nb\r\n\r\n\r\n"},
    {"k: |\n  a\n  b", "a\r\nb\r\n"},
    {"k: |\n  a\n    b\n  c\n", "a\r\n  b\r\nc\r\n"},
    // Empty lines before the first text line are line breaks too.
    {"k: |\n\n\n  a\n\n  b\n", "\r\n\r\na\r\n\r\nb\r\n"},
    {"k: |\n  \n \n  a\n", "\r\n\r\na\r\n"},
    {"k: >\n\n  a\n  b\n\n\n  c\n", "\r\na b\r\n\r\nc\r\n"},
    {"k: |-\n\n  a\n", "\r\na"},
    {"k: |+\n\n  a\n\n", "\r\na\r\n\r\n"},
    {"k: |+\n\n\nnext: 1\n", "\r\n\r\n"},
    {"k: |\n\n\nnext: 1\n", ""},
    {"k: | # note\n  a\n", "a\r\n"},
    {"k: |\r\n  a\r\n  b\r\n", "a\r\nb\r\n"},
    {"k: >\n  a\n  b\n\n  c\n", "a b\r\nc\r\n"},
    {"k: >\n  a\n    more\n  b\n", "a\r\n  more\r\nb\r\n"},
    {"k: >-\n  a\n  b\n", "a b"},
    {"k: >2\n  a\n  b\nnext: 1\n", "a b\r\n"},
    {"k: |2\n    a\n", "  a\r\n"},
    {"k: |\nnext: 1\n", ""},
    // A tab after the indentation is text.
    {"k: |\n \t\nnext: 1\n", "\t\r\n"},
    {"k: |\n  a\n  \t\n  b\n", "a\r\n\t\r\nb\r\n"},
  };
  for (const TCase& c : cases) {
    const IYAMLValuePtr value = ParseRoot(c.Text)->AsMapping()->GetValue("k");
    EXPECT_TRUE(value->IsString()) << c.Text;
    EXPECT_EQ(value->AsString(), c.Value) << c.Text;
  }
}

TEST(YAMLBlockScalars, TheLineAfterTheScalarIsReadAgain)
{
  const IYAMLMappingPtr map = ParseRoot("a: |\n  text\nb: >2\n  folded\nc:\n  - |\n    item\n  - x\n")->AsMapping();
  EXPECT_EQ(map->GetObjectString("a"), "text\r\n");
  EXPECT_EQ(map->GetObjectString("b"), "folded\r\n");
  const IYAMLSequencePtr items = map->GetArray("c");
  ASSERT_EQ(items->GetCount(), 2);
  EXPECT_EQ(items->GetString(0), "item\r\n");
  EXPECT_EQ(items->GetString(1), "x");
  // A scalar can be the whole document, with its header on the --- line and its text at column 1.
  EXPECT_EQ(ParseRoot("--- |\ntop\n")->AsString(), "top\r\n");
}

TEST(YAMLBlockScalars, Errors)
{
  // With the indentation given as 2, the folded scalar stops at the deeper line, so b is read as
  // part of the mapping and refused at its column, 5.
  EXPECT_EQ(ParseError("k: >2\n  a\n    b\n"), "bad indentation of a mapping entry at line 3, column 5");
  EXPECT_EQ(ParseError("k: |x\n  a\n"), "Invalid block scalar header at line 1, column 5");
  // A blank line whose tab stands where the indentation is due.
  const char* tabbedBlankLines[][2] = {
    {"k: |\n\t\nnext: 1\n", "at line 2, column 1"},
    {"k: |\n  a\n \t \n  b\n", "at line 3, column 2"},
    {"k: |+\n  a\n\t\n", "at line 3, column 1"},
    {"- >\n  a\n\t\n- b\n", "at line 3, column 1"},
  };
  for (const auto& [text, where] : tabbedBlankLines)
    EXPECT_EQ(ParseError(text), std::string("Tabs are not allowed for indentation in YAML ") + where) << text;
}
