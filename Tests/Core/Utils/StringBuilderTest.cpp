/*
 * Covers three text helpers: a reference-counted string builder with a visible buffer, a builder
 * that replaces text regardless of case, and a tokeniser that walks a string. All of them count in
 * characters, so a euro sign is one, but the tokeniser counts positions from 1 and the replacing
 * builder from 0. Several tests use one object throughout, so their steps depend on the state left
 * by earlier ones and cannot be reordered freely.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.StringBuilder.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.StringTokeniser.h"

#include "UtilsTestSupport.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

using namespace Kavlo;
using namespace UtilsTest;
using Testing::TTempFolder;

TEST(StringBuilder, GrowsByDoublingOrToWhatIsNeeded)
{
  struct TCase
  {
    int Added, BufferLength;
  };
  // The buffer starts at 1024. 1000 characters fit, 1500 double it to 2048, and 3000 would not fit
  // in the doubled size either, so it grows to just that length.
  for (const TCase& c : {TCase{1000, 1024}, TCase{1500, 2048}, TCase{3000, 3000}}) {
    IZBStringBuilderPtr builder = CreateStringBuilder();
    builder->AddString(std::string(static_cast<std::size_t>(c.Added), 'x'));
    EXPECT_EQ(builder->GetBufferLength(), c.BufferLength) << c.Added;
    EXPECT_EQ(builder->GetActualLength(), c.Added);
  }
}

TEST(StringBuilder, BuildsTextInCharacters)
{
  IZBStringBuilderPtr builder = CreateStringBuilder();
  EXPECT_TRUE(builder->IsEmptyString());
  builder->AddString("");
  EXPECT_TRUE(builder->IsEmptyString());
  builder->AddLine("a" + Euro);
  builder->AddChar(U'\u00E9');
  // The euro sign and "a" make two, the line break CR LF two more and the last character one.
  EXPECT_EQ(builder->GetActualLength(), 5);
  EXPECT_EQ(builder->AsString(), "a" + Euro + "\r\n\xC3\xA9");
  EXPECT_EQ(builder->GetBufferLength(), 5); // cut to the text
  builder->SetActualLength(2);
  EXPECT_EQ(builder->AsString(), "a" + Euro);
  // The AsString call just before cut the buffer to 2, so 100 is brought down to 2. Without that
  // call the buffer would still have 5 places.
  builder->SetActualLength(100); // clamped to the buffer
  EXPECT_EQ(builder->GetActualLength(), 2);
  // Making the buffer smaller than the text cuts the text as well.
  builder->SetBufferLength(1);
  EXPECT_EQ(builder->AsString(), "a");
  builder->Reset();
  EXPECT_EQ(builder->GetBufferLength(), 1024);
  EXPECT_EQ(builder->AsString(), "");
  EXPECT_EQ(builder->GetMyRefCount(), 1);
  // Copying the pointer shares the builder and adds a reference; the text is not copied.
  IZBStringBuilderPtr second = builder;
  EXPECT_EQ(builder->GetMyRefCount(), 2);
}

TEST(StringBuilder, SavesItsText)
{
  TTempFolder folder;
  IZBStringBuilderPtr builder = CreateStringBuilder();
  builder->AddString("ab");
  // A null encoding writes little-endian UTF-16 with its mark: two bytes for the mark and two for
  // each letter make six.
  builder->SaveToFile(folder.File("u16.txt"), nullptr);
  EXPECT_EQ(TTempFolder::Read(folder.File("u16.txt")),
            std::string("\xFF\xFE"
                        "a\0b\0",
                        6));
  // With false as the second argument no mark is written, so the file holds just the two letters.
  builder->SaveToFile(folder.File("u8.txt"), false, Platform::TEncoding::UTF8());
  EXPECT_EQ(TTempFolder::Read(folder.File("u8.txt")), "ab");
}

TEST(KavloStringBuilder, ReplaceNoCase)
{
  struct TCase
  {
    std::string Text, Old, New;
    int Start, Count;
    std::string Expected;
  };
  // Start and Count mark a range of characters in the original text, and a match must lie wholly
  // inside it. In "AbcaB" the second match covers indexes 3 and 4, so a count of 4 from 0 misses
  // it. The "abab" row shows the end of the range moving with the inserted text: the second match
  // has shifted by two and is still replaced.
  const TCase cases[] = {
    {"AbcaB", "ab", "x", 0, 5, "xcx"},
    {"AbcaB", "ab", "abab", 0, 5, "ababcabab"}, // resumes behind the inserted text
    {"AbcaB", "ab", "x", 1, 4, "Abcx"},
    {"AbcaB", "ab", "x", 0, 4, "xcaB"}, // the last one reaches outside the range
    {"AbcaB", "ab", "x", 2, 0, "AbcaB"},
    {Euro + "AB" + Euro + "ab", "ab", "-", 1, 5, Euro + "-" + Euro + "-"},
    {Euro + "AB" + Euro + "ab", "ab", "-", 1, 4, Euro + "-" + Euro + "ab"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text + " " + std::to_string(c.Start) + "," + std::to_string(c.Count));
    TKavloStringBuilder builder(c.Text);
    EXPECT_EQ(builder.ReplaceNoCase(c.Old, c.New, c.Start, c.Count).ToString(), c.Expected);
  }
  TKavloStringBuilder whole("AbcaB");
  EXPECT_EQ(whole.ReplaceNoCase("AB", "x").ToString(), "xcx");

  struct TError
  {
    int Start, Count;
    std::string Message;
  };
  // The last row fails because 3 + 4 is 7 and the text has five characters. A negative start or
  // count has its own message.
  for (const TError& e : {TError{-1, 1, "Parameter StartIndex cannot be a negative value"},
                          TError{0, -1, "Parameter Count cannot be a negative value"},
                          TError{3, 4, "Input buffer exceeded for StartIndex = 3, Count = 4"}}) {
    TKavloStringBuilder builder("abcde");
    try {
      builder.ReplaceNoCase("a", "b", e.Start, e.Count);
      // ADD_FAILURE records the failure and carries on, so the remaining rows are still checked.
      ADD_FAILURE() << "no error for " << e.Message;
    } catch (const Platform::ERangeError& error) {
      EXPECT_EQ(error.Message(), e.Message);
    }
  }
}

TEST(StringTokeniser, WalksCharacters)
{
  IStringTokeniserPtr tokeniser = CreateStringTokeniser("a" + Euro + "c");
  EXPECT_EQ(tokeniser->Token(), U'a');
  EXPECT_EQ(tokeniser->PeekNextToken(), U'\u20AC');
  // Peeking left the position alone, so NextToken moves to the same character that was just seen.
  EXPECT_EQ(tokeniser->NextToken(), U'\u20AC');
  EXPECT_EQ(tokeniser->GetPosition(), 2);
  // The remaining text includes the current character.
  EXPECT_EQ(tokeniser->RemainingString(), Euro + "c");
  EXPECT_EQ(tokeniser->NextToken(), U'c');
  EXPECT_EQ(tokeniser->PeekNextToken(), U'\0');
  // Past the end the token is a null character and the position is the length plus one, here 4.
  EXPECT_EQ(tokeniser->NextToken(), U'\0');
  EXPECT_TRUE(tokeniser->EOL());
  EXPECT_EQ(tokeniser->GetPosition(), 4);
  tokeniser->SetTheString("  x");
  // Setting a new string puts the position back to 1. Blanks are not skipped until asked for.
  EXPECT_EQ(tokeniser->GetPosition(), 1);
  tokeniser->SkipBlanks();
  EXPECT_EQ(tokeniser->Token(), U'x');
  EXPECT_EQ(tokeniser->GetTheString(), "  x");
}

TEST(StringTokeniser, SkipsToTokens)
{
  struct TCase
  {
    std::string Text;
    std::function<std::string(IStringTokeniser&)> Call;
    std::string Result;
    int Position;
  };
  // SkipToToken returns the text before the token and stops on it: in "key=value;" that is "key"
  // and position 4. SkipToString stops behind the string, so "-->" at 2 to 4 leaves position 5.
  // They also differ when nothing is found: SkipToToken returns the whole text and SkipToString an
  // empty one, both ending past the last character.
  const TCase cases[] = {
    {"a b", [](IStringTokeniser& t) { return t.SkipToToken(U'b'); }, "a ", 3},
    {"  a b", [](IStringTokeniser& t) { return t.SkipToToken(U'b'); }, "a ", 5},
    {"  a b", [](IStringTokeniser& t) { return t.SkipToTokenEx(U'b', true); }, "  a ", 5},
    {"b", [](IStringTokeniser& t) { return t.SkipToToken(U'b'); }, "", 1},
    {"abc", [](IStringTokeniser& t) { return t.SkipToToken(U'x'); }, "abc", 4},
    {"key=value;", [](IStringTokeniser& t) { return t.SkipToToken(std::string_view("=;")); }, "key", 4},
    {"=x", [](IStringTokeniser& t) { return t.SkipToToken(std::string_view("=;")); }, "", 1},
    // The first character after the blanks is taken whatever it is.
    {" =x;", [](IStringTokeniser& t) { return t.SkipToToken(std::string_view("=;")); }, "=x", 4},
    {"a" + Euro + "b", [](IStringTokeniser& t) { return t.SkipToToken(std::string_view(Euro)); }, "a", 2},
    {"  rest of it ", [](IStringTokeniser& t) { return t.SkipToEOL(); }, "rest of it ", 14},
    {"a-->b", [](IStringTokeniser& t) { return t.SkipToString("-->", false); }, "a", 5},
    {"a-->b", [](IStringTokeniser& t) { return t.SkipToString("-->", true); }, "a-->", 5},
    {"a-->b", [](IStringTokeniser& t) { return t.SkipToString("<--", true); }, "", 6},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    IStringTokeniserPtr tokeniser = CreateStringTokeniser(c.Text);
    EXPECT_EQ(c.Call(*tokeniser), c.Result);
    EXPECT_EQ(tokeniser->GetPosition(), c.Position);
  }
}

TEST(StringTokeniser, CheckToken)
{
  IStringTokeniserPtr tokeniser = CreateStringTokeniser("ab");
  try {
    // CheckToken moves on before it compares, so it finds "b" and not the "a" it stood on.
    tokeniser->CheckToken(U'x');
    FAIL() << "no error";
  } catch (const EStringTokeniserError& error) {
    EXPECT_EQ(error.Message(), "Expected: x but found : b");
  }
  // The failed check has already moved to "b". Reset goes back to the start, so that the next
  // check moves onto "b" again and ends at position 2.
  tokeniser->Reset();
  EXPECT_NO_THROW(tokeniser->CheckToken(U'b'));
  EXPECT_EQ(tokeniser->GetPosition(), 2);
}
