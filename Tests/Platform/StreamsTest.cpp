#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Streams.h"
#include "Platform/Kavlo.Platform.Transfer.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

using namespace Kavlo::Platform;

TEST(Streams, MemoryStreamReadsWritesAndSeeks)
{
  TMemoryStream stream;
  stream.WriteBuffer("hello world");
  EXPECT_EQ(stream.GetSize(), 11);
  EXPECT_EQ(stream.Seek(-5, TSeekOrigin::soEnd), 6);
  stream.WriteBuffer("there!"); // overwrites and grows
  EXPECT_EQ(stream.Memory(), "hello there!");
  stream.SetPosition(6);
  EXPECT_EQ(stream.ReadToEnd(), "there!");
  EXPECT_EQ(stream.GetPosition(), 12);
  stream.SetPosition(20); // past the end: nothing to read, and the position stays
  EXPECT_EQ(stream.ReadToEnd(), "");
  EXPECT_EQ(stream.GetPosition(), 20);
  stream.SetPosition(12);
  char buffer[4];
  EXPECT_EQ(stream.Read(buffer, 4), 0u);
  EXPECT_THROW(stream.ReadBuffer(buffer, 1), EReadError);
  EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  stream.SetSize(5);
  EXPECT_EQ(stream.GetPosition(), 5);
  EXPECT_EQ(stream.Memory(), "hello");

  TMemoryStream copy;
  stream.SetPosition(1);
  EXPECT_EQ(copy.CopyFrom(stream, 3), 3);
  EXPECT_EQ(copy.Memory(), "ell");
  EXPECT_EQ(copy.CopyFrom(stream, 0), 5); // 0: the whole source from its start
  EXPECT_EQ(copy.Memory(), "ellhello");
  EXPECT_THROW(copy.CopyFrom(stream, 1), EReadError);
}

TEST(Streams, FileStreamOpensCreatesAndNamesTheFile)
{
  const Kavlo::Testing::TTempFolder folder;
  const std::string file = folder.File("data.bin");
  {
    TFileStream created(file, fmCreate | fmShareDenyWrite);
    created.WriteBuffer("abcdef");
    created.SetSize(4);
    EXPECT_EQ(created.GetSize(), 4);
  }
  {
    TFileStream reader(file, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(reader.ReadToEnd(), "abcd");
    EXPECT_THROW(reader.WriteBuffer("x"), EOSError);
  }
  try {
    TFileStream missing(folder.File("missing.bin"), fmOpenRead);
    ADD_FAILURE() << "opened a missing file";
  } catch (const EFOpenError& error) {
    const std::string name = folder.File("missing.bin");
    EXPECT_EQ(error.Message(), "Cannot open file \"" + name + "\". No such file or directory");
  }
  EXPECT_THROW(TFileStream(folder.File("no/such.bin"), fmCreate), EFCreateError);
}

// Files bigger than one read buffer, read from past their start, and pipes,
// whose size nobody knows, come back whole.
TEST(Streams, ReadToEndReadsTheWholeRestOfFilesAndPipes)
{
  std::string content(200000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>('a' + i % 26);
  const Kavlo::Testing::TTempFolder folder;
  const std::string file = folder.File("big.bin");
  {
    TFileStream writer(file, fmCreate);
    writer.WriteBuffer(content);
  }
  for (const std::int64_t start : {0, 1, 70000, 200000}) {
    TFileStream reader(file, fmOpenRead | fmShareDenyNone);
    reader.SetPosition(start);
    EXPECT_EQ(reader.ReadToEnd(), content.substr(static_cast<std::size_t>(start))) << start;
    EXPECT_EQ(reader.GetPosition(), 200000) << start;
  }

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string small = content.substr(0, 1000);
  ASSERT_EQ(::write(ends[1], small.data(), small.size()), static_cast<ssize_t>(small.size()));
  ::close(ends[1]);
  THandleStream pipe(ends[0], "a pipe");
  EXPECT_EQ(pipe.ReadToEnd(), small);
  ::close(ends[0]);
}

TEST(Encoding, CompleteLengthKeepsCutCharactersBack)
{
  struct TCase
  {
    TEncodingPtr Encoding;
    std::string Bytes;
    std::size_t Complete;
  };
  const TCase cases[] = {
    {TEncoding::UTF8(), "ab", 2},
    {TEncoding::UTF8(), "a\xE2\x82", 1},
    {TEncoding::UTF8(), "a\xE2\x82\xAC", 4},
    {TEncoding::UTF8(), "a\xF0\x9F\x98", 1},
    {TEncoding::UTF8(), "a\xC3", 1},
    {TEncoding::UTF8(), "a\x80\x80\x80\x80", 5}, // stray trail bytes wait for nothing
    {TEncoding::Unicode(), std::string("a\0b", 3), 2},
    {TEncoding::Unicode(), std::string("a\0\x3D\xD8", 4), 2}, // a high surrogate waits for its partner
    {TEncoding::BigEndianUnicode(), std::string("\xD8\x3D\xDE\x00", 4), 4},
    {TEncoding::BigEndianUnicode(), std::string("\0a\xD8\x3D", 4), 2},
    {TEncoding::ANSI(), "\xE9\xE2", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    EXPECT_EQ(c.Encoding->CompleteLength(c.Bytes), c.Complete);
  }
}

TEST(Encoding, AsciiReplacesWhatItCannotHold)
{
  EXPECT_EQ(TEncoding::ASCII()->GetBytes("a\xC3\xA9\xF0\x9F\x98\x80"
                                         "b"),
            "a??b");
  EXPECT_EQ(TEncoding::ASCII()->GetString("a\xE9"
                                          "b"),
            "a?b");
  std::size_t length = 9;
  EXPECT_EQ(EncodingOfPreamble("plain", length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(EncodingOfPreamble("\xFF\xFE", length), TEncoding::Unicode());
  EXPECT_EQ(length, 2u);
}

// Runs of ASCII are taken in blocks of four units: a character that is not
// ASCII, a unit with a high byte, a surrogate pair or an odd last byte at any
// place in or after a block must come out as itself.
TEST(Encoding, Utf16TextsSurviveARoundTripWhereverTheirOtherCharactersStand)
{
  const std::string others[] = {"\xC3\xA9", "\xC4\x80", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\x7F"};
  for (const TEncoding* encoding : {TEncoding::Unicode(), TEncoding::BigEndianUnicode()})
    for (const std::string& other : others)
      for (std::size_t place = 0; place < 12; ++place) {
        const std::string text = std::string(place, 'a') + other + std::string(13 - place, 'b');
        const std::string bytes = encoding->GetBytes(text);
        EXPECT_EQ(encoding->GetString(bytes), text) << encoding->Name() << " " << place;
        EXPECT_EQ(encoding->GetString(bytes + "x"), text + "\xEF\xBF\xBD") << encoding->Name() << " " << place;
      }
}

// Appending decodes as GetString does and leaves what the text held: for
// text valid or not, in every encoding.
TEST(Encoding, AppendingAddsTheDecodedTextAfterWhatIsThere)
{
  const std::string samples[] = {"", "plain", "caf\xC3\xA9 \xF0\x9F\x98\x80", "cut \xE2\x82", "lone \xED\xA0\x80 x"};
  for (const TEncoding* encoding :
       {TEncoding::ASCII(), TEncoding::ANSI(), TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()})
    for (const std::string& sample : samples) {
      // UTF-8 samples as bytes of the encoding, and the same bytes with an odd one more.
      const std::string encoded = encoding->Kind() == TEncoding::TKind::UTF8 ? sample : encoding->GetBytes(sample);
      for (const std::string& bytes : {encoded, encoded + "\xFF"}) {
        SCOPED_TRACE(std::string(encoding->Name()) + " " + testing::PrintToString(bytes));
        std::string text = "kept \xC3\xA9";
        encoding->AppendString(bytes, text);
        EXPECT_EQ(text, "kept \xC3\xA9" + encoding->GetString(bytes));
      }
    }
}

// The sequence check agrees with the decoder: what it passes as UTF-8
// decodes without a replacement.
TEST(Encoding, ClassifyingUtf8AgreesWithTheDecoderOnSurrogates)
{
  const struct
  {
    std::string Bytes;
    int Class; // 0 ASCII, 1 UTF-8, 2 neither
  } cases[] = {
    {"plain", 0},
    {"\xED\x9F\xBF", 1}, // U+D7FF
    {"\xED\xA0\x80", 2}, // U+D800, an encoded surrogate
    {"\xED\xBF\xBF", 2}, // U+DFFF
    {"\xEE\x80\x80", 1}, // U+E000
    {"a\xED\xB0\x80"
     "b",
     2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(ClassifyUtf8(c.Bytes), c.Class);
    EXPECT_EQ(IsValidUtf8(c.Bytes), c.Class != 2);
    TEncodingPtr encoding = nullptr;
    bool mark = false;
    const std::string text = DecodeText(c.Bytes, encoding, mark);
    EXPECT_EQ(text == c.Bytes, c.Class != 2) << encoding->Name();
  }
}

TEST(Encoding, AnsiBytesSurviveARoundTrip)
{
  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D are undefined in Windows-1252.
  const std::string bytes = "[W]\n\x8F=caf\xE9 \x80\x81\x8D\x90\x9D\x9F\xFF";
  const std::string text = TEncoding::ANSI()->GetString(bytes);
  EXPECT_EQ(TEncoding::ANSI()->GetBytes(text), bytes);
  EXPECT_EQ(TEncoding::ANSI()->GetBytes("\xE2\x82\xAC \xC2\x80 \xC4\x80"), "\x80 ? ?"); // C1 U+0080 is no byte
}

TEST(Transfer, RetriesInterruptedCallsAndStopsAtTheEndOrOnFailure)
{
  struct TCase
  {
    std::vector<ssize_t> Results; // what the calls return, in turn; -2 stands for EINTR
    ssize_t Expected;
    std::vector<std::size_t> Offsets; // where each call was asked to start
  };
  const TCase cases[] = {
    {{-2, 4, -2, 6}, 10, {0, 0, 4, 4}}, // interrupted calls run again from where they were
    {{3, 0, 7}, 3, {0, 3}},             // nothing moved: the end of the file
    {{5, -1, 5}, -1, {0, 5}},           // a failure ends the transfer
    {{10}, 10, {0}},
  };
  for (const TCase& c : cases) {
    std::vector<std::size_t> offsets;
    const ssize_t done = TransferAll(10, [&](std::size_t from) {
      const ssize_t result = c.Results[offsets.size()];
      offsets.push_back(from);
      errno = result == -2 ? EINTR : EIO;
      return result == -2 ? -1 : result;
    });
    EXPECT_EQ(done, c.Expected);
    EXPECT_EQ(offsets, c.Offsets);
  }
  EXPECT_EQ(TransferAll(0, [](std::size_t) -> ssize_t { throw std::logic_error("called for nothing"); }), 0);
}
