/*
 * Checks the UTF-8 helpers, which count and copy by code point instead of by byte, and the name
 * comparison that ignores case. Characters outside ASCII are written as byte escapes, and literals
 * are split where a following letter such as e would be read as part of the escape. Equality,
 * order, hash and folded form of names have to agree, and the last two tests check them side by
 * side.
 */
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <gtest/gtest.h>

#include <unordered_map>

using namespace Kavlo::Platform;

TEST(Utf8, LengthCountsCodePoints)
{
  EXPECT_EQ(Utf8Length(""), 0u);
  EXPECT_EQ(Utf8Length("abc"), 3u);
  EXPECT_EQ(Utf8Length("Gr\xC3\xBC\xC3\x9F"
                       "e"),
            5u); // Grüße
  EXPECT_EQ(Utf8Length("\xF0\x9F\x98\x80"
                       "a"),
            2u); // emoji + a
  EXPECT_EQ(Utf8Length("\xFF"
                       "a\xC3"),
            3u); // invalid bytes count one each
}

TEST(Utf8, CopyFollowsOneBasedRules)
{
  const std::string text = "\xC3\xA4"
                           "bc\xE2\x82\xAC"
                           "d"; // äbc€d
  EXPECT_EQ(Utf8Copy(text, 1, 2),
            "\xC3\xA4"
            "b");
  EXPECT_EQ(Utf8Copy(text, 4, 1), "\xE2\x82\xAC");
  EXPECT_EQ(Utf8Copy(text, 0, 1), "\xC3\xA4"); // below 1 reads from the start
  EXPECT_EQ(Utf8Copy(text, 4, 100),
            "\xE2\x82\xAC"
            "d");
  // The text has five code points, so position 6 is past its end and gives nothing.
  EXPECT_EQ(Utf8Copy(text, 6, 1), "");
  EXPECT_EQ(Utf8Copy(text, 2, 0), "");
  EXPECT_EQ(Utf8Copy(text, 2, -1), "");
}

TEST(Utf8, PosReturnsCodePointPositions)
{
  const std::string text = "\xC3\xA4"
                           "b\xC3\xA4"
                           "b"; // äbäb
  EXPECT_EQ(Utf8Pos("b", text), 2u);
  // Start and result both count code points from the beginning of the text: from position 3 the
  // next b is 4. Counted in bytes, 3 would already be the first b.
  EXPECT_EQ(Utf8Pos("b", text, 3), 4u);
  EXPECT_EQ(Utf8Pos("x", text), 0u);
  EXPECT_EQ(Utf8Pos("", text), 0u);
  EXPECT_EQ(Utf8Pos("b", text, 5), 0u);
}

TEST(Utf8, CaseMappingKeepsLengthAndInvalidBytes)
{
  EXPECT_EQ(Utf8UpperCase("abc \xC3\xA4\xC3\xB6"), "ABC \xC3\x84\xC3\x96");
  EXPECT_EQ(Utf8LowerCase("ABC \xC3\x84\xC3\x96"), "abc \xC3\xA4\xC3\xB6");
  EXPECT_EQ(Utf8UpperCase("\xC3\x9F"), "\xC3\x9F"); // ß has no one-to-one upper case
  EXPECT_EQ(Utf8UpperCase("a\xFF"
                          "b"),
            "A\xFF"
            "B");
}

TEST(Utf8, Utf16RoundTripAndLoneSurrogates)
{
  const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80";
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
  // Three characters take one unit each and the emoji takes two, hence 5.
  EXPECT_EQ(Utf8ToUtf16(text).size(), 5u);
  // Neither surrogate has its partner beside it, so each becomes U+FFFD.
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00};
  EXPECT_EQ(Utf16ToUtf8(std::u16string_view(lone, 4)),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(Utf8, Validity)
{
  EXPECT_TRUE(IsValidUtf8("plain \xC3\xA4 \xEF\xBF\xBD"));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));     // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80")); // encoded surrogate
  EXPECT_FALSE(IsValidUtf8("caf\xE9"));      // Windows-1252 é
}

TEST(NameCompare, FoldsCaseBeyondAscii)
{
  EXPECT_TRUE(SameName("ProjectDir", "PROJECTDIR"));
  EXPECT_TRUE(SameName("\xC3\x84rger", "\xC3\xA4RGER")); // Ärger
  EXPECT_FALSE(SameName("abc", "abcd"));
  EXPECT_LT(CompareNames("abc", "ABD"), 0);
  EXPECT_GT(CompareNames("b", "A"), 0);
  // When one name is the start of the other, the shorter comes first.
  EXPECT_LT(CompareNames("ab", "AB_"), 0);
  EXPECT_EQ(NameHash("Main"), NameHash("mAIN"));
  EXPECT_EQ(FoldName("MAIN_Name"), "main_name");
  EXPECT_EQ(FoldName("Big_\xC3\x84rger_X"), "big_\xC3\xA4rger_x"); // ASCII, then Ä, then ASCII again
}

TEST(NameCompare, WorksAsContainerKey)
{
  // Hash and equality must ignore case alike, or VERSION could be looked for in the wrong bucket.
  std::unordered_map<std::string, int, TNameHash, TNameEqual> table;
  table["Version"] = 1;
  EXPECT_EQ(table.count("VERSION"), 1u);
  EXPECT_EQ(table.find(std::string("version"))->second, 1);
}
