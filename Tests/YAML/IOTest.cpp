/*
 * Drives the YAML input readers over strings, streams and files, checking what they return and
 * where they say they are. Tests that loop over two readers hold the string and the stream reader
 * to the same results. A reader stands on a current character: the peeks look from there without
 * moving, while Read and Skip consume and return what they consumed. Stream tests go further, into
 * encoding detection and characters or saved positions that cross the 8192-byte blocks.
 */
#include "YAML/Kavlo.YAML.IO.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Kavlo::YAML;

namespace {

// The reader works on the caller's stream through its address, so each test keeps the stream in a
// local that lives as long as the reader.
IInputReaderPtr StreamReader(std::istringstream& stream)
{
  return TInputReaderFactory::CreateFromStream(&stream);
}

// The loop stops on IsAtEnd and not on a returned U'\0', which is what Read gives once the input
// is used up.
std::u32string ReadAll(IInputReader& reader)
{
  std::u32string text;
  while (!reader.IsAtEnd())
    text += reader.Read();
  return text;
}

} // namespace

TEST(YAMLInputReader, EmptyInputIsAtTheEnd)
{
  std::istringstream stream("");
  for (const IInputReaderPtr& reader : {TInputReaderFactory::CreateFromString(""), StreamReader(stream)}) {
    // With no character to stand on, position, line and column are all -1. Non-empty input starts
    // counting at 1.
    EXPECT_TRUE(reader->IsAtEnd());
    EXPECT_EQ(reader->GetCurrent(), U'\0');
    EXPECT_EQ(reader->GetPosition(), -1);
    EXPECT_EQ(reader->GetLine(), -1);
    EXPECT_EQ(reader->GetColumn(), -1);
    EXPECT_EQ(reader->Read(), U'\0');
  }
}

TEST(YAMLInputReader, StreamsChooseTheirEncodingByByteOrderMark)
{
  struct TCase
  {
    std::string Bytes;
    TYAMLEncoding Encoding;
  };
  // The mark literals are split before "a" because a is a hex digit and would be taken into the
  // escape before it. The UTF-16 cases give their length, 6 bytes for the mark and two units,
  // since a plain literal would end at its first zero byte.
  const TCase cases[] = {
    {"a\xC3\xA4", TYAMLEncoding::yeUTF8},
    {"\xEF\xBB\xBF"
     "a\xC3\xA4",
     TYAMLEncoding::yeUTF8},
    {std::string("\xFF\xFE"
                 "a\0\xE4\0",
                 6),
     TYAMLEncoding::yeUTF16LE},
    {std::string("\xFE\xFF\0a\0\xE4", 6), TYAMLEncoding::yeUTF16BE},
  };
  for (const TCase& c : cases) {
    std::istringstream stream(c.Bytes);
    TStreamInputReader reader(&stream);
    EXPECT_EQ(reader.GetEncoding(), c.Encoding);
    // The byte order mark is not counted: the first real character is in column 1.
    EXPECT_EQ(reader.GetColumn(), 1);
    EXPECT_EQ(ReadAll(reader), U"a\u00E4");
  }
}

TEST(YAMLInputReader, CharactersAcrossTheBlockBoundaryReadWhole)
{
  // A three-byte character and a surrogate pair straddling the 8192-byte block end.
  const std::string utf8 = std::string(8191, 'x') +
    "\xE2\x82\xAC"
    "y";
  // The 8191 x's fill offsets 0 to 8190, so the first byte of U+20AC is the last of the block and
  // its other two come with the next. 8191 + 1 + 1 gives 8193 characters.
  std::istringstream utf8Stream(utf8);
  const std::u32string utf8Text = ReadAll(*StreamReader(utf8Stream));
  ASSERT_EQ(utf8Text.size(), 8193u);
  EXPECT_EQ(utf8Text[8191], U'\u20AC');
  EXPECT_EQ(utf8Text[8192], U'y');

  std::string utf16("\xFF\xFE", 2);
  for (int i = 0; i < 4094; ++i)
    utf16 += std::string("x\0", 2);
  utf16 += std::string("\x3D\xD8\x00\xDE", 4); // U+1F600 as a surrogate pair
  // The mark and 4094 units take 2 + 8188 = 8190 bytes. The high surrogate fills offsets 8190 and
  // 8191, and the low one starts the next block. The pair reads as one character, hence 4094 + 1 =
  // 4095.
  std::istringstream utf16Stream(utf16);
  const std::u32string utf16Text = ReadAll(*StreamReader(utf16Stream));
  ASSERT_EQ(utf16Text.size(), 4095u);
  EXPECT_EQ(utf16Text.back(), U'\U0001F600');
}

TEST(YAMLInputReader, LinesAndColumnsCountCodePoints)
{
  {
    // The two-byte character takes one column. "\r\n" is one break whose "\n" still belongs to the
    // old line, at {1, 4}; a lone "\r" or "\n" also ends a line. The literal is split because b
    // would extend the hex escape.
    const char* text = "\xC3\xA4"
                       "b\r\nc\rd\ne";
    std::istringstream stream(text);
    for (const IInputReaderPtr& reader : {TInputReaderFactory::CreateFromString(text), StreamReader(stream)}) {
      std::vector<std::pair<int, int>> positions;
      while (!reader->IsAtEnd()) {
        positions.emplace_back(reader->GetLine(), reader->GetColumn());
        reader->Read();
      }
      const std::vector<std::pair<int, int>> expected = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 1},
                                                         {2, 2}, {3, 1}, {3, 2}, {4, 1}};
      EXPECT_EQ(positions, expected);
    }
  }
}

TEST(YAMLInputReader, PeekSkipAndSavedPositions)
{
  std::istringstream stream("abc\ndef");
  for (const IInputReaderPtr& reader : {TInputReaderFactory::CreateFromString("abc\ndef"), StreamReader(stream)}) {
    EXPECT_EQ(reader->PeekAt(0), U'a');
    EXPECT_EQ(reader->Peek(), U'b');
    // Offsets count from the current character, line breaks included: a is 0, the break is 3 and d
    // is 4. Past the end a peek gives U'\0' and does not throw.
    EXPECT_EQ(reader->PeekAt(4), U'd');
    EXPECT_EQ(reader->PeekAt(99), U'\0');
    // Skip returns the last character it consumed, here b, and leaves c as the current one.
    EXPECT_EQ(reader->Skip(2), U'b');
    EXPECT_EQ(reader->GetPrevious(), U'b');
    reader->SavePosition();
    reader->Skip(3);
    EXPECT_EQ(reader->GetCurrent(), U'e');
    EXPECT_EQ(reader->GetLine(), 2);
    reader->RestorePosition();
    EXPECT_EQ(reader->GetCurrent(), U'c');
    EXPECT_EQ(reader->GetLine(), 1);
    EXPECT_EQ(reader->GetColumn(), 3);
    EXPECT_EQ(reader->GetPosition(), 3);
    try {
      // A restore uses up its saved position, so a second one without a new save throws.
      reader->RestorePosition();
      FAIL() << "restored twice";
    } catch (const Kavlo::Exception& error) {
      EXPECT_EQ(error.Message(), "No saved position");
    }
    EXPECT_THROW(reader->Skip(-1), Kavlo::Platform::EArgumentException);
    EXPECT_EQ(reader->Skip(99), U'\0');
    EXPECT_TRUE(reader->IsAtEnd());
  }
}

TEST(YAMLInputReader, SavedPositionSurvivesRefills)
{
  const std::string text = "start" + std::string(20000, 'x') + "end";
  std::istringstream stream(text);
  const IInputReaderPtr reader = StreamReader(stream);
  reader->Skip(2);
  reader->SavePosition();
  // From offset 2 this lands on 20005, past 5 + 20000 characters, at the e of "end". The way there
  // crosses the block ends at 8192 and 16384, so the restore must reach text from a block left
  // long before.
  reader->Skip(20003);
  EXPECT_EQ(reader->GetCurrent(), U'e');
  reader->RestorePosition();
  EXPECT_EQ(reader->GetCurrent(), U'a');
  EXPECT_EQ(reader->GetPosition(), 3);
}

TEST(YAMLInputReader, FilesAndMissingStreams)
{
  const Kavlo::Testing::TTempFolder folder;
  const std::string fileName = folder.Write("input.yaml", "\xEF\xBB\xBFkey: v");
  const IInputReaderPtr reader = TInputReaderFactory::CreateFromFile(fileName);
  EXPECT_EQ(ReadAll(*reader), U"key: v");
  EXPECT_THROW(TInputReaderFactory::CreateFromFile(folder.File("missing.yaml")), Kavlo::Exception);
  EXPECT_THROW(TInputReaderFactory::CreateFromStream(nullptr), Kavlo::Platform::EArgumentNilException);
}

// Skipping a run of ASCII at once leaves the reader where reading it
// character by character would: position, line, column, previous character.
TEST(YAMLInputReader, SkippingASCIIRunsMatchesReadingThem)
{
  const std::string text = "ab\ncdef\xC3\xA4g\r\nh";
  TStringInputReader skipping(text);
  TStringInputReader reading(text);
  const auto expectSame = [&](const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(skipping.GetCurrent(), reading.GetCurrent());
    EXPECT_EQ(skipping.GetPrevious(), reading.GetPrevious());
    EXPECT_EQ(skipping.GetPosition(), reading.GetPosition());
    EXPECT_EQ(skipping.GetLine(), reading.GetLine());
    EXPECT_EQ(skipping.GetColumn(), reading.GetColumn());
    EXPECT_EQ(skipping.IsAtEnd(), reading.IsAtEnd());
  };
  // At the start the bytes ahead are the whole text, but they are empty when the current character
  // is not ASCII, as checked below, and at the end.
  EXPECT_EQ(skipping.GetBytesAhead(), text);
  skipping.SkipASCII(2);
  reading.Skip(2);
  expectSame("before the line break");
  skipping.Read();
  reading.Read();
  skipping.SkipASCII(1);
  reading.Skip(1);
  expectSame("one character");
  EXPECT_EQ(skipping.GetBytesAhead().substr(0, 3), "def");
  skipping.SkipASCII(3);
  reading.Skip(3);
  expectSame("before a non-ASCII character");
  EXPECT_TRUE(skipping.GetBytesAhead().empty());
  // Skip carries both readers over the non-ASCII character, g and the "\r\n" to h. SkipASCII is
  // used here just for runs with neither line breaks nor non-ASCII characters.
  skipping.Skip(4);
  reading.Skip(4);
  skipping.SkipASCII(1);
  reading.Skip(1);
  expectSame("the last character");
  EXPECT_TRUE(skipping.IsAtEnd());
  EXPECT_TRUE(skipping.GetBytesAhead().empty());
}
