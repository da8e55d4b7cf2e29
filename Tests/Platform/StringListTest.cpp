/*
 * Checks TStringList through its public calls, along with the type names that TypeShortName
 * builds. Items are added or read from text, then looked up by whole item or by the name before
 * the equals sign, and both lookups ignore case. The delimited text tests write a list, read the
 * text into a second list and compare the two, so a change to the quoting has to be made in writer
 * and reader alike.
 */
#include "Platform/Kavlo.Platform.Interface.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <gtest/gtest.h>

using namespace Kavlo::Platform;

namespace Other {
template <class T>
struct Holder
{};
} // namespace Other

TEST(TypeShortName, DropsNamespacesEverywhere)
{
  EXPECT_EQ(TypeShortName<IInterface>(), "IInterface");
  // The template argument loses its namespace as well as the outer type.
  EXPECT_EQ(TypeShortName<Other::Holder<IInterface>>(), "Holder<IInterface>");
}

TEST(StringList, NameValueItemsAndCaseInsensitiveLookup)
{
  TStringList list;
  list.Add("Alpha=1");
  list.Add("beta=2");
  list.Add("plain");
  EXPECT_EQ(list.IndexOf("PLAIN"), 2);
  EXPECT_EQ(list.IndexOfName("BETA"), 1);
  EXPECT_EQ(list.Values("alpha"), "1");
  list.SetValue("gamma", "3");
  EXPECT_EQ(list.Strings(3), "gamma=3");
  // An empty value removes the item, so beta moves up to index 0.
  list.SetValue("alpha", "");
  EXPECT_EQ(list.IndexOfName("alpha"), -1);
  EXPECT_EQ(list.Names(0), "beta");
}

TEST(StringList, HashedListAnswersLikePlainAfterChanges)
{
  TStringList hashed(true);
  // Each of the three line ends, CR LF, LF and CR, closes one item.
  hashed.SetText("a=1\r\nB=2\nc\rB=3");
  EXPECT_EQ(hashed.Count(), 4);
  EXPECT_EQ(hashed.IndexOfName("b"), 1);
  hashed.Delete(1);
  // With B=2 gone the name leads to the second B, itself moved from index 3 to 2, so a position
  // remembered from the earlier lookup would be wrong.
  EXPECT_EQ(hashed.IndexOfName("b"), 2);
  EXPECT_EQ(hashed.IndexOf("C"), 1);
  EXPECT_EQ(hashed.IndexOf("missing"), -1);
}

TEST(StringList, SortedListsHonourDuplicates)
{
  TStringList list;
  list.SetSorted(true);
  list.Add("b");
  list.Add("A");
  list.Add("c");
  EXPECT_EQ(list.Text(), "A\r\nb\r\nc\r\n");
  EXPECT_EQ(list.Add("B"), 1); // ignored duplicate
  EXPECT_EQ(list.Count(), 3);
  list.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(list.Add("a"), EStringListError);
  list.SetDuplicates(TDuplicates::dupAccept);
  list.Add("a");
  EXPECT_EQ(list.Count(), 4);
  int index = -1;
  EXPECT_FALSE(list.Find("bb", index));
  // The list now holds two a's, b and c, so bb would go in at 3 although it was not found.
  EXPECT_EQ(index, 3);
  // A sorted list picks the place itself and refuses a given one.
  EXPECT_THROW(list.Insert(0, "x"), EStringListError);
}

TEST(StringList, IndexErrorsNameTheIndex)
{
  TStringList list;
  list.Add("x");
  try {
    list.Strings(5);
    FAIL();
  } catch (const EStringListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (5)");
  }
  EXPECT_THROW(list.Move(0, 1), EStringListError);
  EXPECT_THROW(list.Exchange(-1, 0), EStringListError);
}

TEST(StringListTest, CommaTextQuotesWhatWouldSplitAndReadsBack)
{
  TStringList list;
  for (const char* item : {"{A}", "two words", "a,b", "say \"hi\"", ""})
    list.Add(item);
  EXPECT_EQ(list.CommaText(), "{A},\"two words\",\"a,b\",\"say \"\"hi\"\"\",");
  TStringList read;
  read.SetCommaText(list.CommaText());
  ASSERT_EQ(read.Count(), 5); // the final comma ends the empty item
  EXPECT_EQ(read.Strings(1), "two words");
  EXPECT_EQ(read.Strings(3), "say \"hi\"");
  EXPECT_EQ(read.Strings(4), "");

  // Blanks split like a comma, but blanks next to a comma add no item; the empty one comes from
  // the two commas.
  read.SetCommaText("  x  y,z ,, \"w\" ");
  ASSERT_EQ(read.Count(), 5);
  EXPECT_EQ(read.Strings(0), "x");
  EXPECT_EQ(read.Strings(1), "y");
  EXPECT_EQ(read.Strings(2), "z");
  EXPECT_EQ(read.Strings(3), "");
  EXPECT_EQ(read.Strings(4), "w");
}

// Comma text that reads as some items is written so that it reads back as
// the same items.
TEST(StringListTest, CommaTextOfReadItemsReadsBackTheSame)
{
  // A lone empty item needs its quotes, because empty text reads as no items; with two empty items
  // the comma is enough.
  const struct
  {
    const char* Text;
    const char* Written;
    int Count;
  } cases[] = {
    {",", ",", 2},         {"a,,", "a,,", 3},     {"a, ", "a,", 2}, {"\"\"", "\"\"", 1},
    {" \"\" ", "\"\"", 1}, {"\"\",\"\"", ",", 2}, {"", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TStringList list;
    list.SetCommaText(c.Text);
    EXPECT_EQ(list.Count(), c.Count);
    EXPECT_EQ(list.CommaText(), c.Written);
    TStringList read;
    read.SetCommaText(list.CommaText());
    ASSERT_EQ(read.Count(), list.Count());
    for (int i = 0; i < read.Count(); ++i)
      EXPECT_EQ(read.Strings(i), list.Strings(i)) << i;
  }
}

// With a tab as delimiter, blanks still split unquoted items and tabs never
// collapse: every item, empty ones too, comes back.
TEST(StringListTest, TabDelimitedTextSplitsAtTabsAndBlanksAndReadsBack)
{
  TStringList list;
  for (const char* item : {"Title=My Build", "", "tab\there", "plain", "say \"hi\""})
    list.Add(item);
  // Nothing at the end that a store trimming values would drop.
  list.Add("");
  EXPECT_EQ(list.DelimitedText('\t').back(), '"');
  list.Delete(list.Count() - 1);
  const std::string written = list.DelimitedText('\t');
  EXPECT_EQ(written, "\"Title=My Build\"\t\"\"\t\"tab\there\"\tplain\t\"say \"\"hi\"\"\"");
  TStringList read;
  read.SetDelimitedText(written, '\t');
  EXPECT_EQ(read.Text(), list.Text());

  // The blank splits a from b, the double tab holds an empty item and the final tab opens another;
  // the blank after c adds none.
  read.SetDelimitedText("a b\t\tc \t", '\t');
  ASSERT_EQ(read.Count(), 5);
  EXPECT_EQ(read.Strings(0), "a");
  EXPECT_EQ(read.Strings(1), "b");
  EXPECT_EQ(read.Strings(2), "");
  EXPECT_EQ(read.Strings(3), "c");
  EXPECT_EQ(read.Strings(4), "");
}
