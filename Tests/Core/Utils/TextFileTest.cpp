/*
 * Checks how bytes become text and text becomes bytes: recognising an encoding, decoding streams
 * and files, writing them with or without a byte order mark, and a string list that remembers the
 * encoding it was loaded with. Decoded text is UTF-8. The encoding argument of the reader works
 * both ways: nullptr asks for detection and receives the result, while a given encoding is used as
 * it is. File cases work in a temporary folder of their own and compare raw bytes, so a wrong mark
 * or line break shows.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.KavloStringList.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFile.h"

#include "Support/MemoryStream.h"
#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

using namespace Kavlo;
using Testing::MemoryStreamOf;
using Testing::TTempFolder;

namespace {

const std::string EAcute = "\xC3\xA9"; // é in UTF-8

} // namespace

TEST(TextFile, DetectUTF8Encoding)
{
  struct TCase
  {
    std::string Bytes;
    int Expected;
  };
  // The result is 0 when all bytes are below 0x80, a zero byte included, 1 for valid UTF-8 with
  // longer sequences, and 2 once anything is invalid. Several cases sit on either side of a limit:
  // ED 9F BF is the last character before the surrogates, and ED A0 80 is the first surrogate.
  const TCase cases[] = {
    {"", 0},
    {"plain", 0},
    {std::string("a\0b", 3), 0},
    {"a" + EAcute, 1},
    {"\xED\xA0\x80", 2}, // an encoded surrogate, which the decoder would replace
    {"\xED\x9F\xBF", 1},
    {"\xE0\xA0\x80", 1},
    {"\xE0\x80\x80", 2}, // overlong
    {"\xF0\x90\x80\x80", 1},
    {"\xF0\x80\x80\x80", 2},
    {"\xF4\x8F\xBF\xBF", 1},
    {"\xF4\x90\x80\x80", 2}, // beyond U+10FFFF
    {"\xC1\xBF", 2},
    {"\xE9", 2},
    {"a" + EAcute + "\xE2\x82", 2}, // cut at the end
    {"\xF5\x80\x80\x80", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    EXPECT_EQ(TByteInfo::DetectUTF8Encoding(c.Bytes), c.Expected);
  }
}

TEST(TextFile, LoadDetectsTheEncoding)
{
  struct TCase
  {
    std::string Bytes;
    TEncodingPtr Encoding;
    bool HasMark;
    std::string Text;
  };
  // A mark settles the encoding. Without one, zero bytes can show UTF-16 and its byte order, but
  // only if the length is even and the units form valid text; otherwise the bytes are read as
  // ASCII, UTF-8 or, failing these, ANSI. A lone surrogate therefore has two outcomes: behind a
  // mark it becomes U+FFFD, and without a mark it rules out UTF-16. Only the first mark is
  // removed.
  const TCase cases[] = {
    {"", TEncoding::ASCII(), false, ""},
    {"abc", TEncoding::ASCII(), false, "abc"},
    {"\xC3\xA9", TEncoding::UTF8(), false, EAcute},
    {"\xE9", TEncoding::ANSI(), false, EAcute},
    {"a\xED\xA0\x80", TEncoding::ANSI(), false, "a\xC3\xAD\xC2\xA0\xE2\x82\xAC"}, // not UTF-8: no byte lost
    {"\x80\x81", TEncoding::ANSI(), false, "\xE2\x82\xAC\xC2\x81"},               // € and the undefined 0x81
    {"ok\xE2\x82", TEncoding::ANSI(), false, "ok\xC3\xA2\xE2\x80\x9A"},           // cut UTF-8: read as ANSI
    {"\xEF\xBB\xBF"
     "a\xC3\xA9",
     TEncoding::UTF8(), true, "a" + EAcute},
    {std::string("\xFF\xFE"
                 "a\0\xE9\0",
                 6),
     TEncoding::Unicode(), true, "a" + EAcute},
    {std::string("\xFE\xFF\0a\0\xE9", 6), TEncoding::BigEndianUnicode(), true, "a" + EAcute},
    {std::string("a\0b\0", 4), TEncoding::Unicode(), false, "ab"}, // UTF-16 without a mark
    {std::string("a\0\xE9\0\r\0\n\0", 8), TEncoding::Unicode(), false, "a" + EAcute + "\r\n"},
    {std::string("\0a\0\xE9", 4), TEncoding::BigEndianUnicode(), false, "a" + EAcute},
    {std::string("a\0b", 3), TEncoding::ASCII(), false, std::string("a\0b", 3)}, // odd length: not UTF-16
    {std::string("ab\0\0", 4), TEncoding::ASCII(), false, std::string("ab\0\0", 4)},
    {std::string("\0\0\0\0", 4), TEncoding::ASCII(), false, std::string(4, '\0')},
    {std::string("a\0\x00\xDC", 4), TEncoding::ANSI(), false, std::string("a\0\0\xC3\x9C", 5)}, // lone surrogate
    {"\xEF\xBB\xBF\xEF\xBB\xBF"
     "a",
     TEncoding::UTF8(), true,
     "\xEF\xBB\xBF"
     "a"}, // U+FEFF after the mark stays
    {std::string("\xFF\xFE\xFF\xFE"
                 "a\0",
                 6),
     TEncoding::Unicode(), true,
     "\xEF\xBB\xBF"
     "a"},
    {std::string("\xFF\xFE\x00\xD8"
                 "a\0",
                 6),
     TEncoding::Unicode(), true,
     "\xEF\xBF\xBD"
     "a"}, // lone surrogate
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    auto stream = MemoryStreamOf(c.Bytes);
    TEncodingPtr encoding = nullptr;
    // Starts at the opposite of the expected value, so the test fails if the reader does not set
    // it.
    bool hasMark = !c.HasMark;
    EXPECT_EQ(TFileReader::LoadFromStream(*stream, encoding, hasMark), c.Text);
    EXPECT_EQ(encoding, c.Encoding);
    EXPECT_EQ(hasMark, c.HasMark);
  }
}

namespace {

// A stream that does not tell its size and hands out a few bytes per read,
// as a pipe does.
class TTrickleStream : public Platform::TStream
{
public:
  explicit TTrickleStream(std::string bytes) : FBytes(std::move(bytes)) {}

  std::size_t Read(void* buffer, std::size_t count) override
  {
    // Gives the smallest of the request, the bytes left and 1000. FPosition cannot pass the end,
    // so the subtraction does not wrap, and at the end the result is 0. A reader has to loop until
    // then, as a short read does not mean the end.
    count = std::min({count, FBytes.size() - FPosition, std::size_t{1000}});
    std::memcpy(buffer, FBytes.data() + FPosition, count);
    FPosition += count;
    return count;
  }
  std::size_t Write(const void*, std::size_t) override { return 0; }
  // A reader that tries to seek, for instance to learn the size, fails here instead of getting a
  // wrong answer.
  std::int64_t Seek(std::int64_t, Platform::TSeekOrigin) override { throw Exception("no seeking"); }
  void SetSize(std::int64_t) override {}

private:
  std::string FBytes;
  std::size_t FPosition = 0;
};

} // namespace

// Text larger than the blocks it is decoded in reads as if decoded at once,
// whatever character a block's end cuts (the unit repeats every ten bytes
// in each encoding, so block ends fall at every place in it).
TEST(TextFile, LargeMarkedTextDecodesAsAWhole)
{
  // One, two, three and four bytes in UTF-8, and two, two, two and four in UTF-16: ten either way.
  // The 150000 repeats make 1.5 million bytes in each encoding.
  std::string unit = "a" + EAcute + "\xE2\x82\xAC\xF0\x9F\x98\x80"; // a, é, €, and a character past U+FFFF
  std::string text;
  for (int i = 0; i < 150000; ++i)
    text += unit;
  TTempFolder folder;
  for (const TEncodingPtr encoding : {TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()}) {
    for (const bool loneEnd : {false, true}) {
      SCOPED_TRACE(std::string(encoding->Name()) + (loneEnd ? " ending in a cut character" : ""));
      std::string bytes = std::string(encoding->Preamble()) + encoding->GetBytes(text);
      // F0 9F begins a four-byte UTF-8 character. D8 D8 reads the same in both byte orders, as the
      // first half of a surrogate pair, so one string serves both UTF-16 encodings.
      if (loneEnd)
        bytes += encoding == TEncoding::UTF8() ? std::string("\xF0\x9F") : std::string("\xD8\xD8", 2);
      TEncodingPtr expectedEncoding = nullptr;
      bool expectedMark = false;
      // Decoding everything in one call gives the expected text, including whatever stands for the
      // cut character, so the block-wise reader is held to the same result.
      const std::string expected = Platform::DecodeText(bytes, expectedEncoding, expectedMark);
      TFileWriter::SaveBytesToFile(folder.File("large.txt"), bytes);
      Platform::TFileStream file(folder.File("large.txt"), Platform::fmOpenRead);
      const auto memory = MemoryStreamOf(bytes);
      TTrickleStream trickle(bytes);
      // The same bytes come from memory, from a file and from a stream that cannot seek. The
      // encoding is reset to nullptr for each, or the result of the previous stream would count as
      // given.
      for (TStream* stream : std::initializer_list<TStream*>{memory.get(), &file, &trickle}) {
        TEncodingPtr found = nullptr;
        bool hasMark = false;
        // Comparing inside EXPECT_TRUE keeps a failure from printing two texts of more than a
        // megabyte.
        EXPECT_TRUE(TFileReader::LoadFromStream(*stream, found, hasMark) == expected);
        EXPECT_EQ(found, encoding);
        EXPECT_TRUE(hasMark);
      }
    }
  }
}

TEST(TextFile, LoadWithAGivenEncoding)
{
  // A given encoding wins over the mark in the bytes: the UTF-8 mark is reported, yet E9 is
  // decoded as ANSI. As UTF-8 that single byte would be invalid.
  auto ansi = MemoryStreamOf("\xEF\xBB\xBF\xE9");
  TEncodingPtr encoding = TEncoding::ANSI();
  bool hasMark = false;
  EXPECT_EQ(TFileReader::LoadFromStream(*ansi, encoding, hasMark), EAcute); // the mark is skipped
  EXPECT_TRUE(hasMark);
  EXPECT_EQ(encoding, TEncoding::ANSI());

  auto utf8 = MemoryStreamOf("x\xC3\xA9");
  utf8->SetPosition(1); // from the current position
  encoding = TEncoding::UTF8();
  EXPECT_EQ(TFileReader::LoadFromStream(*utf8, encoding), EAcute);
}

TEST(TextFile, SaveWritesTheMarkOfEachEncoding)
{
  TTempFolder folder;
  struct TCase
  {
    TEncodingPtr Encoding;
    bool WriteBOM;
    std::string Bytes;
  };
  // No encoding means little-endian UTF-16, as the FF FE in front shows. ANSI and ASCII have no
  // mark, so asking for one changes nothing in the file.
  const TCase cases[] = {
    {TEncoding::UTF8(), true,
     "\xEF\xBB\xBF"
     "abc"},
    {TEncoding::UTF8(), false, "abc"},
    {nullptr, true,
     std::string("\xFF\xFE"
                 "a\0b\0c\0",
                 8)},
    {TEncoding::Unicode(), false, std::string("a\0b\0c\0", 6)},
    {TEncoding::BigEndianUnicode(), true, std::string("\xFE\xFF\0a\0b\0c", 8)},
    {TEncoding::ANSI(), true, "abc"},
    {TEncoding::ASCII(), true, "abc"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Encoding ? c.Encoding->Name() : "none");
    TFileWriter::SaveToFile(folder.File("out.txt"), "abc", c.WriteBOM, c.Encoding);
    EXPECT_EQ(TTempFolder::Read(folder.File("out.txt")), c.Bytes);
  }
}

TEST(TextFile, TextSurvivesARoundTripInEveryEncoding)
{
  TTempFolder folder;
  // Mixes characters of two, three and four UTF-8 bytes with a \r\n break; the last one needs two
  // UTF-16 units.
  const std::string text = "Gr\xC3\xBC\xC3\x9F"
                           "e \xE2\x82\xAC 5\r\nline \xF0\x9F\x98\x80";
  for (TEncodingPtr encoding : {TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()}) {
    SCOPED_TRACE(encoding->Name());
    TFileWriter::SaveToFile(folder.File("round.txt"), text, true, encoding);
    // With nullptr, the encoding has to be recognised from the saved file, not passed on from the
    // save.
    TEncodingPtr found = nullptr;
    EXPECT_EQ(TFileReader::LoadFromFile(folder.File("round.txt"), found), text);
    EXPECT_EQ(found, encoding);
  }
  // Windows-1252 keeps what it can hold and writes "?" for the rest.
  TFileWriter::SaveToFile(folder.File("ansi.txt"), "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", false, TEncoding::ANSI());
  // The four bytes of the last character become one "?", not one for each byte, while € has a
  // place of its own at 80.
  EXPECT_EQ(TTempFolder::Read(folder.File("ansi.txt")), "\xFC\x80?");
}

TEST(TextFile, SaveReplacesTheFileWholeAndKeepsItsPermissions)
{
  TTempFolder folder;
  // The old content is longer than the new, so writing over it without shortening the file would
  // leave a visible rest.
  const std::string target = folder.Write("keep.txt", "old content that is longer");
  ::chmod(target.c_str(), 0640);
  TFileWriter::SaveToFile(target, "new", false, TEncoding::UTF8());
  EXPECT_EQ(TTempFolder::Read(folder.File("keep.txt")), "new");
  struct stat info;
  // Ends the test if stat fails, because info would then hold no values to compare.
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

  // A missing parent folder is not created for the caller: saving raises EFCreateError, while
  // loading a missing file raises EFOpenError.
  EXPECT_THROW(TFileWriter::SaveToFile(folder.File("missing/x.txt"), "x", false), Platform::EFCreateError);
  EXPECT_THROW(TFileReader::LoadFromFile(folder.File("missing.txt")), Platform::EFOpenError);
  // Caught by hand because the message is checked too: it must name the path. ADD_FAILURE is
  // reached only if loading a folder raised nothing.
  try {
    TFileReader::LoadFromFile(folder.Path());
    ADD_FAILURE() << "a folder was read as a file";
  } catch (const Platform::EOSError& error) {
    EXPECT_NE(error.Message().find(folder.Path()), std::string::npos) << error.Message();
  }
}

TEST(TextFile, SaveStreamWritesFromItsPosition)
{
  TTempFolder folder;
  auto stream = MemoryStreamOf("skip-data");
  // Position 5 is just behind "skip-". The mark goes in front of what is left, so the file holds
  // the mark and "data".
  stream->SetPosition(5);
  TFileWriter::SaveToFile(folder.File("s.bin"), *stream, true, TEncoding::UTF8());
  EXPECT_EQ(TTempFolder::Read(folder.File("s.bin")),
            "\xEF\xBB\xBF"
            "data");
}

TEST(TextFile, MemoryStreamCopyKeepsTheSourcePosition)
{
  auto source = MemoryStreamOf("abcdef");
  source->SetPosition(4);
  // The copy takes the whole content, not just the part from the source's position, and starts at
  // 0 itself.
  TKavloMemoryStream copy(*source);
  EXPECT_EQ(copy.Memory(), "abcdef");
  EXPECT_EQ(copy.GetPosition(), 0);
  EXPECT_EQ(source->GetPosition(), 4);
}

TEST(KavloStringList, TextSplittingAndJoining)
{
  struct TCase
  {
    std::string Text;
    std::vector<std::string> Lines;
  };
  // These rules differ from those of SplitStr: a final \r leaves an empty last line here, as \r\n
  // does, and empty text gives no line at all. A final \n still adds none.
  const TCase cases[] = {
    {"a\r\n", {"a", ""}},       {"a\n", {"a"}}, {"a\r", {"a", ""}}, {"a\rb\nc\r\nd", {"a", "b", "c", "d"}}, {"", {}},
    {"\r\n\r\n", {"", "", ""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    TKavloStringList list;
    list.SetTextStr(c.Text);
    std::vector<std::string> lines;
    for (int i = 0; i < list.Count(); ++i)
      lines.push_back(list.Strings(i));
    EXPECT_EQ(lines, c.Lines);
    // Getting and setting the text again restores the list.
    TKavloStringList again;
    // An empty last line must survive joining: {"a", ""} has to come back as two lines, and the
    // count would show its loss.
    again.SetTextStr(list.GetTextStr());
    EXPECT_EQ(again.GetTextStr(), list.GetTextStr());
    EXPECT_EQ(again.Count(), list.Count());
  }

  TKavloStringList custom;
  // With a line break of its own, the list splits at "|" only and treats \r\n as ordinary text.
  // The final "|" leaves an empty third line, which is what brings it back when the lines are
  // joined.
  custom.SetLineBreak("|");
  custom.SetTextStr("a|b\r\nc|");
  ASSERT_EQ(custom.Count(), 3);
  EXPECT_EQ(custom.Strings(1), "b\r\nc");
  EXPECT_EQ(custom.Strings(2), "");
  EXPECT_EQ(custom.GetTextStr(), "a|b\r\nc|");
}

TEST(KavloStringList, SavesInTheEncodingItWasLoadedWith)
{
  TTempFolder folder;
  const std::string unicode = folder.Write("u.txt",
                                           std::string("\xFF\xFE"
                                                       "a\0\r\0\n\0b\0",
                                                       10));
  TKavloStringList list;
  list.LoadFromFile(unicode);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Encoding(), TEncoding::Unicode());
  EXPECT_TRUE(list.HasByteOrderMark());
  list.Add("\xC3\xA9");
  // No encoding is passed, so the one remembered from loading is used, mark included. The added é
  // is written as E9 00, and no break follows the last line.
  list.SaveToFile(unicode);
  EXPECT_EQ(TTempFolder::Read(folder.File("u.txt")),
            std::string("\xFF\xFE"
                        "a\0\r\0\n\0b\0\r\0\n\0\xE9\0",
                        16));

  // A plain ASCII file stays without a mark and takes new characters as UTF-8.
  const std::string ascii = folder.Write("a.txt", "x\r\ny");
  TKavloStringList plain;
  plain.LoadFromFile(ascii);
  // The reader reports ASCII for such bytes, but the list holds UTF-8 instead; with ASCII the €
  // added below could not be saved.
  EXPECT_EQ(plain.Encoding(), TEncoding::UTF8());
  EXPECT_FALSE(plain.HasByteOrderMark());
  plain.Add("\xE2\x82\xAC");
  plain.SaveToFile(ascii);
  EXPECT_EQ(TTempFolder::Read(folder.File("a.txt")), "x\r\ny\r\n\xE2\x82\xAC");

  // An encoding given to SaveToFile also replaces the remembered one, so a later save without an
  // argument would use ANSI.
  plain.SaveToFile(folder.File("b.txt"), TEncoding::ANSI());
  EXPECT_EQ(plain.Encoding(), TEncoding::ANSI());
  EXPECT_EQ(TTempFolder::Read(folder.File("b.txt")), "x\r\ny\r\n\x80");

  auto stream = MemoryStreamOf("\xE9");
  plain.LoadFromStream(*stream, TEncoding::UTF8()); // a wrong encoding given: invalid bytes become U+FFFD
  // Loading replaces the earlier lines, so the first line is the decoded byte and no longer "x".
  EXPECT_EQ(plain.Strings(0), "\xEF\xBF\xBD");
}
