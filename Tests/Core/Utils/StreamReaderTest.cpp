/*
 * Checks how the stream reader turns bytes into text, whether by line, by character, by block or
 * all at once. Small buffers and inputs of chosen length place characters and line breaks at the
 * edge of a fill, where decoding has to carry over. Other tests cover byte order marks, rewinding,
 * closing and bad arguments. Text is returned as UTF-8, whatever the encoding of the stream, and
 * single characters as code points.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.StreamReader.h"

#include "UtilsTestSupport.h"

#include "Support/MemoryStream.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Kavlo;
using namespace UtilsTest;
using Platform::TMemoryStream;
using Testing::MemoryStreamOf;
using Testing::TTempFolder;

namespace {

// EndOfStream has to be asked before each read, because ReadLine returns an empty string both for
// an empty line and at the end.
std::vector<std::string> AllLines(TStreamReader& reader)
{
  std::vector<std::string> lines;
  while (!reader.EndOfStream())
    lines.push_back(reader.ReadLine());
  return lines;
}

} // namespace

TEST(StreamReader, CharacterCutByAFillArrivesWhole)
{
  // The 4096-byte fill ends one byte into the euro sign.
  const std::string text = std::string(4095, 'a') + Euro + "b";
  auto stream = MemoryStreamOf(text);
  TStreamReader reader(stream.get());
  const std::string line = reader.ReadLine();
  EXPECT_EQ(line, text);
  EXPECT_TRUE(reader.EndOfStream());

  // A reader starts where the stream stands. From 4093, two of the 4095 "a" characters are left
  // before the euro sign.
  stream->SetPosition(4093);
  TStreamReader chars(stream.get(), TEncoding::UTF8(), false, 128);
  EXPECT_EQ(chars.Read(), 'a');
  EXPECT_EQ(chars.Read(), 'a');
  EXPECT_EQ(chars.Read(), 0x20AC);
  EXPECT_EQ(chars.Read(), 'b');
  EXPECT_EQ(chars.Read(), -1);
}

TEST(StreamReader, Utf16SurrogatePairCutByAFillArrivesWhole)
{
  // 127 units of "a", then U+1F600 as a pair that the 256-byte fill cuts.
  std::string bytes = "\xFF\xFE";
  for (int i = 0; i < 127; ++i)
    bytes += std::string("a\0", 2);
  // The explicit length is needed because the bytes contain a zero, which would otherwise end the
  // string.
  bytes += std::string("\x3D\xD8\x00\xDE", 4);
  auto stream = MemoryStreamOf(bytes);
  TStreamReader reader(stream.get(), TEncoding::UTF8(), true, 256);
  const std::string text = reader.ReadToEnd();
  // The reader was created with UTF-8; the mark FF FE made it switch to little-endian UTF-16.
  EXPECT_EQ(reader.CurrentEncoding(), TEncoding::Unicode());
  EXPECT_EQ(text, std::string(127, 'a') + "\xF0\x9F\x98\x80");
}

TEST(StreamReader, LineBreaks)
{
  struct TCase
  {
    std::string Text;
    std::vector<std::string> Lines;
  };
  // A break ends a line and does not open another, so "a\n\nb\n" gives three lines and no empty
  // fourth. Empty input gives no lines, while a lone break gives one empty line.
  const TCase cases[] = {
    {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
    {"a\n\nb\n", {"a", "", "b"}},
    {"", {}},
    {"\r\n", {""}},
    {std::string(127, 'x') + "\r\ny", {std::string(127, 'x'), "y"}}, // CR ends one fill, LF starts the next
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    auto stream = MemoryStreamOf(c.Text);
    TStreamReader reader(stream.get(), TEncoding::UTF8(), false, 128);
    EXPECT_EQ(AllLines(reader), c.Lines);
    EXPECT_EQ(reader.ReadLine(), "");
  }
}

TEST(StreamReader, MarksAndEncodings)
{
  struct TCase
  {
    std::string Bytes;
    TEncodingPtr Encoding;
    bool DetectBOM;
    std::string Text;
  };
  // With detection on, a mark overrides the given encoding, as in the row that passes UTF-8 for
  // big-endian bytes. A character cut off by the end of the stream becomes one U+FFFD.
  const TCase cases[] = {
    {"\xEF\xBB\xBF"
     "a" +
       Euro,
     TEncoding::UTF8(), true, "a" + Euro},
    {"\xEF\xBB\xBF"
     "a",
     TEncoding::UTF8(), false, "a"}, // the encoding's own mark is skipped
    {std::string("\xFE\xFF\0a", 4), TEncoding::UTF8(), true, "a"},
    {std::string("\xFE\xFF\0a", 4), TEncoding::BigEndianUnicode(), false, "a"},
    {"\xE9", TEncoding::ANSI(), true, "\xC3\xA9"},           // no mark: the given encoding stays
    {"a\xE2\x82", TEncoding::UTF8(), true, "a\xEF\xBF\xBD"}, // cut at the very end
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    auto stream = MemoryStreamOf(c.Bytes);
    TStreamReader reader(stream.get(), c.Encoding, c.DetectBOM);
    EXPECT_EQ(reader.ReadToEnd(), c.Text);
    EXPECT_TRUE(reader.EndOfStream());
    // Rewinding must also bring back the handling of the mark, or the second pass would return it
    // as text.
    reader.Rewind();
    EXPECT_EQ(reader.ReadToEnd(), c.Text);
  }
}

TEST(StreamReader, ReadPeekAndBlocks)
{
  auto stream = MemoryStreamOf("ab" + Euro + "cd");
  // This constructor takes ownership of the stream, so the local pointer must not be used
  // afterwards.
  TStreamReader reader(std::move(stream), TEncoding::UTF8(), true);
  EXPECT_EQ(reader.Peek(), 'a');
  EXPECT_EQ(reader.Read(), 'a');
  std::vector<char32_t> buffer(5, U'-');
  // The arguments are start index and count: slots 1 to 3 are filled, and the dashes in slots 0
  // and 4 show that nothing else was written.
  EXPECT_EQ(reader.Read(buffer, 1, 3), 3);
  EXPECT_EQ(std::u32string(buffer.begin(), buffer.end()), U"-b\u20ACc-");
  EXPECT_EQ(reader.ReadBlock(buffer, 0, 5), 1);
  EXPECT_EQ(buffer[0], U'd');
  // At the end a block read returns -1, not 0. The read before it returned 1 because one character
  // was left of the five asked for.
  EXPECT_EQ(reader.ReadBlock(buffer, 0, 5), -1);
  EXPECT_EQ(reader.Peek(), -1);
  // Index 3 plus count 3 needs six slots, but the buffer has five.
  EXPECT_THROW(reader.Read(buffer, 3, 3), Platform::EArgumentException);

  reader.Rewind();
  EXPECT_EQ(reader.ReadLine(), "ab" + Euro + "cd");
  reader.Close();
  // After Close the reader acts as if at the end of the stream and raises no error.
  EXPECT_EQ(reader.Read(), -1);
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.ReadToEnd(), "");
  EXPECT_TRUE(reader.EndOfStream());
}

TEST(StreamReader, FilesAndMissingArguments)
{
  TTempFolder folder;
  const std::string file = folder.Write("lines.txt",
                                        "\xEF\xBB\xBF"
                                        "one\r\ntwo");
  TStreamReader reader(file);
  EXPECT_EQ(AllLines(reader), (std::vector<std::string>{"one", "two"}));

  auto messageOf = [](auto create) -> std::string {
    try {
      create();
    } catch (const Platform::EArgumentNilException& error) {
      return error.Message();
    }
    return "no error";
  };
  EXPECT_EQ(messageOf([] { TStreamReader(static_cast<TStream*>(nullptr)); }), "Parameter Stream cannot be nil");
  TMemoryStream stream;
  EXPECT_EQ(messageOf([&stream] { TStreamReader(&stream, nullptr); }), "Parameter Encoding cannot be nil");
  EXPECT_THROW(TStreamReader(folder.File("missing.txt")), Platform::EFOpenError);
}
