/*
 * Checks a text reader that walks UTF-8 text by code point. Offsets count from 1, so the offset
 * just past the text is its length plus one, and 0 is what is reached by reading backwards over
 * the first character. Reading, jumping, peeking and saving positions share one state: the offset,
 * the matching byte position and a line number that reading adjusts but jumps leave alone. The
 * tests trace that state after each kind of move, then cover construction from text or a stream
 * and the replacement of the content.
 */
#include "Core/Parsing/Kavlo.Core.Parsing.Lexing.TextReader.h"

#include "Platform/Kavlo.Platform.Utf8.h"
#include "Support/MemoryStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Kavlo;

namespace {

// The code points of a text as the forward decoder reads them (an invalid
// byte is one U+FFFD).
std::vector<char32_t> CodePoints(std::string_view text)
{
  std::vector<char32_t> result;
  std::size_t pos = 0;
  // DecodeUtf8 advances pos past what it decoded, and that is what ends the loop.
  while (pos < text.size())
    result.push_back(Platform::DecodeUtf8(text, pos));
  return result;
}

} // namespace

TEST(TextReader, EmptyTextHasNoCharacterAndIsNotAtItsEnd)
{
  // An empty text has offset -1 rather than 0 or 1, so a loop that waits for GetIsAtEnd would not
  // finish on it. Reads and peeks give 0.
  TTextReader reader("");
  EXPECT_EQ(reader.GetOffset(), -1);
  EXPECT_EQ(reader.GetLength(), 0);
  EXPECT_FALSE(reader.GetIsAtEnd());
  EXPECT_TRUE(reader.GetIsAtStart());
  EXPECT_EQ(reader.Read(), 0U);
  EXPECT_EQ(reader.Current(), 0U);
  EXPECT_EQ(reader.Peek(1), 0U);
  EXPECT_EQ(reader.ReadReverse(), 0U);
  EXPECT_EQ(reader.PeekReverse(), 0U);
  EXPECT_EQ(reader.SubString(1, 5), "");
}

TEST(TextReader, ReadsCodePointsAndCountsALinePerCarriageReturn)
{
  // Seven code points in eleven bytes: a, CR, LF, é, CR, LF and the emoji. The line rises as the
  // CR is read, so the CR already reports the new line and the LF after it adds nothing.
  TTextReader reader("a\r\n\xC3\xA9\r\n\xF0\x9F\x98\x80");
  EXPECT_EQ(reader.GetLength(), 7);
  const std::vector<std::pair<char32_t, int>> expected = {{U'a', 1},  {U'\r', 2}, {U'\n', 2},        {U'\u00E9', 2},
                                                          {U'\r', 3}, {U'\n', 3}, {U'\U0001F600', 3}};
  for (const auto& [ch, line] : expected) {
    EXPECT_EQ(reader.Read(), ch);
    EXPECT_EQ(reader.GetLine(), line);
  }
  EXPECT_TRUE(reader.GetIsAtEnd());
  // The end is offset 8, one past the seventh code point. A further Read returns 0 and stays
  // there, so reading on at the end cannot push the offset out of range.
  EXPECT_EQ(reader.GetOffset(), 8);
  EXPECT_EQ(reader.Read(), 0U);
  EXPECT_EQ(reader.GetOffset(), 8);
  EXPECT_EQ(reader.GetByteOffset(), reader.GetContent().size());
}

TEST(TextReader, ReadReverseReturnsTheCurrentCharacterAndCountsLinesBackOverLineFeeds)
{
  TTextReader reader("x\r\ny");
  // Length is 4, so 5 is the end position. The first ReadReverse finds no character there and
  // returns 0, yet it still steps back to 4, where y is.
  reader.SetOffset(5); // past the end
  EXPECT_EQ(reader.ReadReverse(), 0U);
  EXPECT_EQ(reader.GetOffset(), 4);
  // SetOffset does not work out a line, so the test supplies the one that y is on. Going back, the
  // LF lowers the count and the CR does not, the mirror image of forward reading.
  reader.SetLine(2);
  EXPECT_EQ(reader.ReadReverse(), U'y');
  EXPECT_EQ(reader.ReadReverse(), U'\n');
  EXPECT_EQ(reader.GetLine(), 1);
  EXPECT_EQ(reader.ReadReverse(), U'\r');
  EXPECT_EQ(reader.GetLine(), 1);
  EXPECT_EQ(reader.ReadReverse(), U'x');
  EXPECT_EQ(reader.GetOffset(), 0);
  // Below the first character there is nothing to read and nowhere to move.
  EXPECT_EQ(reader.ReadReverse(), 0U);
  // Offset 0 is not left by reading: Read returns 0 and stays put instead of moving on to x. An
  // explicit SetOffset(1) is needed before reading can resume.
  EXPECT_EQ(reader.Read(), 0U);
  EXPECT_EQ(reader.Current(), 0U);
  EXPECT_EQ(reader.GetOffset(), 0);
  reader.SetOffset(1);
  EXPECT_EQ(reader.Read(), U'x');
}

TEST(TextReader, PeeksAheadAndBehindWithoutMoving)
{
  // The literal is split because c and d are hex digits and would otherwise be taken into the \xAC
  // escape.
  TTextReader reader("ab\xE2\x82\xAC"
                     "cd"); // a b € c d
  // Two reads leave the offset at 3, on the euro sign. From there Peek(n) looks at offset + n - 1,
  // so Peek(3) is offset 5, the d, and Peek(4) runs past the end. PeekReverse(n) looks at offset -
  // n - 1, so PeekReverse(0) is offset 2, the b, and PeekReverse(2) falls on 0. Without an
  // argument both behave as with 1.
  reader.Read();
  reader.Read();
  struct Case
  {
    std::function<char32_t()> peek;
    char32_t expected;
  };
  const Case cases[] = {
    {[&] { return reader.Peek(); }, U'\u20AC'},
    {[&] { return reader.Peek(0); }, 0},
    {[&] { return reader.Peek(1); }, U'\u20AC'},
    {[&] { return reader.Peek(3); }, U'd'},
    {[&] { return reader.Peek(4); }, 0},
    {[&] { return reader.PeekReverse(); }, U'a'}, // the one before the character read last
    {[&] { return reader.PeekReverse(0); }, U'b'},
    {[&] { return reader.PeekReverse(2); }, 0},
    {[&] { return reader.Current(); }, U'\u20AC'},
  };
  // The cases share one reader, so the offset and line are checked again after each call; a peek
  // that moved would also spoil the cases after it.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].peek(), cases[i].expected);
    EXPECT_EQ(reader.GetOffset(), 3);
    EXPECT_EQ(reader.GetLine(), 1);
  }
}

TEST(TextReader, SavedPositionsRestoreOffsetAndLine)
{
  TTextReader reader("1\r2\r3");
  // With nothing saved, both calls report false instead of raising.
  EXPECT_FALSE(reader.Pop());
  EXPECT_FALSE(reader.PopAll());
  reader.Push(); // offset 1, line 1
  reader.Read();
  reader.Read();
  reader.Push(); // offset 3, line 2
  reader.Read();
  reader.Read();
  EXPECT_EQ(reader.GetLine(), 3);
  EXPECT_TRUE(reader.Pop());
  EXPECT_EQ(reader.GetOffset(), 3);
  EXPECT_EQ(reader.GetLine(), 2);
  EXPECT_EQ(reader.Read(), U'2');
  reader.Push();
  reader.Drop(); // forgets without moving
  EXPECT_EQ(reader.GetOffset(), 4);
  EXPECT_TRUE(reader.GetHasStackEntries());
  EXPECT_TRUE(reader.PopAll());
  EXPECT_EQ(reader.GetOffset(), 1);
  EXPECT_EQ(reader.GetLine(), 1);
  EXPECT_FALSE(reader.GetHasStackEntries());
}

TEST(TextReader, SubStringCountsCodePoints)
{
  // Five code points in nine bytes, so an index taken as a byte position would cut a character in
  // two. The index counts from 1; a start outside the text or a count below 1 gives an empty
  // string, and a count that is too large stops at the end. With 2147483647, computing index +
  // count in an int would overflow.
  TTextReader reader("\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"); // été €
  struct Case
  {
    int index, count;
    std::string expected;
  };
  const Case cases[] = {
    {1, 3, "\xC3\xA9t\xC3\xA9"},
    {3, 1, "\xC3\xA9"},
    {4, 10, " \xE2\x82\xAC"},
    {5, 1, "\xE2\x82\xAC"},
    {0, 2, ""},
    {6, 1, ""},
    {2, 0, ""},
    {2, -1, ""},
    {1, 2147483647, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + "," + std::to_string(c.count));
    EXPECT_EQ(reader.SubString(c.index, c.count), c.expected);
  }
}

TEST(TextReader, EveryOffsetFindsItsCodePointInMixedAndInvalidText)
{
  // Valid sequences of each length mixed with a truncated sequence, a stray
  // continuation byte and a lead byte without continuation.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82"
                           "b\xA9\xC3"
                           "c\xC3\xA9\xA9";
  const std::vector<char32_t> expected = CodePoints(text);
  TTextReader reader(text);
  // Fatal on purpose: the loops below index expected by the reader's length, so a mismatch would
  // read outside the vector.
  ASSERT_EQ(reader.GetLength(), static_cast<int>(expected.size()));

  // Jumps in every direction, each from where the one before left off.
  const int length = reader.GetLength();
  // Offsets count from 1 and the vector from 0, hence offset - 1.
  for (int offset = length; offset >= 1; --offset) {
    reader.SetOffset(offset);
    EXPECT_EQ(reader.Current(), expected[offset - 1]) << "offset " << offset;
  }
  // The loop before ended at offset 1, so this starts with a leap to the last character and then
  // goes back three at a time.
  for (int offset = 1; offset <= length; offset += 3) {
    reader.SetOffset(length + 1 - offset);
    EXPECT_EQ(reader.Current(), expected[length - offset]) << "offset " << length + 1 - offset;
  }

  reader.SetOffset(length);
  for (int i = length - 1; i >= 0; --i)
    EXPECT_EQ(reader.ReadReverse(), expected[i]) << "index " << i;

  std::string joined;
  reader.SetOffset(1);
  while (!reader.GetIsAtEnd())
    Platform::AppendUtf8(joined, reader.Read());
  // Joined is compared by code points, not bytes, because an invalid byte was read as U+FFFD and
  // is written back as that character's three bytes. SubString, by contrast, hands back the
  // original bytes, invalid ones included.
  EXPECT_EQ(CodePoints(joined), expected);
  EXPECT_EQ(reader.SubString(1, length), text);
}

// A move to a known offset and byte leaves the reader as SetOffset to that
// offset does, so reading, peeking back and later jumps go on from there.
TEST(TextReader, MoveToAKnownByteMatchesSetOffset)
{
  const std::string text = "a\xC3\xA9\r\n\xF0\x9F\x98\x80"
                           "bc";
  TTextReader moved(text);
  TTextReader set(text);
  // Byte offset of the code point at the loop's offset. Decoding at the foot of the loop advances
  // it through 0, 1, 3, 4, 5, 9, 10 and 11, the last being the end position, where nothing is left
  // to decode.
  std::size_t byte = 0;
  for (int offset = 1; offset <= moved.GetLength() + 1; ++offset) {
    SCOPED_TRACE("offset " + std::to_string(offset));
    moved.MoveTo(offset, byte);
    set.SetOffset(offset);
    EXPECT_EQ(moved.GetOffset(), set.GetOffset());
    EXPECT_EQ(moved.GetByteOffset(), set.GetByteOffset());
    EXPECT_EQ(moved.Current(), set.Current());
    EXPECT_EQ(moved.PeekReverse(1), set.PeekReverse(1));
    EXPECT_EQ(moved.GetLine(), 1) << "a move counts no line";
    if (byte < text.size())
      Platform::DecodeUtf8(text, byte);
  }
  // The é starts at byte 1. The jump to 6 has to count on from that pair, so a wrong byte kept by
  // MoveTo would show up as a character other than b.
  moved.MoveTo(2, 1);
  moved.SetOffset(6);
  EXPECT_EQ(moved.Current(), U'b');
  EXPECT_EQ(moved.ReadReverse(), U'b');
  EXPECT_EQ(moved.Current(), U'\U0001F600');
}

TEST(TextReader, ReadToStopsAfterTheCharacterOrAtTheEnd)
{
  TTextReader reader("key=value");
  // The sign is at offset 4 and is consumed, which leaves the offset at 5. The second search finds
  // none and has then used up the rest of the text.
  EXPECT_TRUE(reader.ReadTo(U'='));
  EXPECT_EQ(reader.GetOffset(), 5);
  EXPECT_FALSE(reader.ReadTo(U'='));
  EXPECT_TRUE(reader.GetIsAtEnd());
}

TEST(TextReader, ConstructedAtAnOffsetAndNewContentStartsOver)
{
  // Offset 5 is the t after the line feed. The line is taken from the caller, not counted from the
  // text before the offset.
  TTextReader reader("one\ntwo", 5, 2);
  EXPECT_EQ(reader.Read(), U't');
  EXPECT_EQ(reader.GetLine(), 2);
  // Leaves an entry on the stack, so that SetContent can be seen to discard it; a position saved
  // in the old text would mean nothing in the new one.
  reader.Push();
  reader.SetContent("x");
  EXPECT_EQ(reader.GetOffset(), 1);
  EXPECT_EQ(reader.GetLine(), 1);
  EXPECT_FALSE(reader.GetHasStackEntries());
  EXPECT_EQ(reader.Read(), U'x');
}

TEST(TextReader, OriginStaysValidAfterNewContent)
{
  TTextReader reader("first");
  // A shared pointer keeps the first text alive. SetContent therefore has to put a new string in
  // place, since changing the shared one would alter what earlier holders see.
  const std::shared_ptr<const std::string> origin = reader.GetOrigin();
  reader.SetContent("second");
  EXPECT_EQ(*origin, "first");
  EXPECT_EQ(*reader.GetOrigin(), "second");
}

TEST(TextReader, UnprovidedOperationsRaiseNotImplemented)
{
  TTextReader reader("abc");
  std::string text;
  const std::function<void()> calls[] = {
    [&] { reader.ReadTo(U'b', text); },
    [&] { reader.ReadReverseTo(U'b'); },
    [&] { reader.ReadReverseTo(U'b', text); },
  };
  for (const auto& call : calls) {
    try {
      call();
      // Not fatal, so the remaining calls are still tried after one that fails to raise.
      ADD_FAILURE() << "no exception";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "Not Implemented!");
    }
  }
}

TEST(TextReader, FromAStreamDetectsTheEncodingAndDropsTheMark)
{
  const std::string expected = "k=\xC3\xA9\r\nx"; // k=é CR LF x
  // The UTF-16 texts contain zero bytes, so their length is given: 2 for the mark plus 6 units of
  // 2 bytes is 14. In the last case E9 is followed by CR, which is not valid UTF-8, so the reader
  // has to fall back to the code page.
  const struct
  {
    std::string Bytes;
    std::string Text;
  } cases[] = {
    {"\xEF\xBB\xBF"
     "k=\xC3\xA9\r\nx",
     expected},
    {std::string("\xFF\xFEk\0=\0\xE9\0\r\0\n\0x\0", 14), expected},
    {std::string("\xFE\xFF\0k\0=\0\xE9\0\r\0\n\0x", 14), expected},
    {"k=\xC3\xA9\r\nx", expected}, // UTF-8 without a mark
    {"k=\xE9\r\nx", expected},     // the ANSI code page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    auto stream = Testing::MemoryStreamOf("ignored" + c.Bytes);
    // Skips the seven bytes of "ignored". The mark must be looked for here and not at the start of
    // the stream.
    stream->SetPosition(7); // from the stream's position
    TTextReader reader(*stream);
    EXPECT_EQ(reader.GetContent(), c.Text);
    EXPECT_EQ(reader.GetLength(), 6);
    EXPECT_EQ(reader.Read(), U'k');
  }
}
