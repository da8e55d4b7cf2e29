/*
 * Tests two buffered file streams and the text file builder on real files in temporary folders.
 * The streams run random operations side by side with a plain string that serves as the model, and
 * smaller tests pin down single rules with fixed numbers. Many checks read the file or its size by
 * path while the stream is still open, which shows what has reached the file and what is still
 * buffered. Inner scopes end the life of a stream or builder early, so that the effect of its
 * destructor can be checked too.
 */
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.BufferedStreams.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.TextFileBuilder.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Kavlo;
using Platform::fmCreate;
using Platform::fmOpenReadWrite;
using Testing::TTempFolder;

namespace {

// Asks the file system by path, so bytes still held in a stream's buffer are not counted. Gives -1
// when the file cannot be examined, which no real size can equal.
std::int64_t SizeOnDisk(const std::string& file)
{
  struct stat info;
  return ::stat(file.c_str(), &info) == 0 ? info.st_size : -1;
}

// Runs the same random reads, writes and seeks on the stream and on a string,
// checking every read, and returns the string the file must then hold.
std::string RunAgainstModel(Platform::TStream& stream, std::string model, unsigned seed, std::size_t largest)
{
  // A fixed seed repeats the same steps on every run, so a reported step number can be reproduced.
  // The stream must start at position 0 with the same content as the model.
  std::mt19937 random(seed);
  std::size_t position = 0;
  for (int step = 0; step < 400; ++step) {
    // Between 1 and largest, never 0.
    const std::size_t count = random() % largest + 1;
    switch (random() % 3) {
    case 0: { // read
      std::string got(count, '\0');
      // Cut to the number of bytes really read, so a short read at the end is compared by length
      // as well. With 5000 bytes, a read of 300 at 4900 must give 100 and leave the position at
      // 5000.
      got.resize(stream.Read(got.data(), count));
      const std::string expected = position < model.size() ? model.substr(position, count) : "";
      EXPECT_EQ(got, expected) << "step " << step << " at " << position;
      position += expected.size();
      break;
    }
    case 1: { // write
      std::string data(count, '\0');
      for (char& c : data)
        c = static_cast<char>('a' + random() % 26);
      EXPECT_EQ(stream.Write(data.data(), count), count);
      // A write may run past the end: 300 bytes at 4900 in a model of 5000 make it 5200 long.
      if (model.size() < position + count)
        model.resize(position + count);
      model.replace(position, count, data);
      position += count;
      break;
    }
    default: // seek
      // The + 1 lets a seek land exactly on the end but not beyond it. Reads and writes keep to
      // this too, so position never exceeds the model's size.
      position = random() % (model.size() + 1);
      EXPECT_EQ(stream.Seek(static_cast<std::int64_t>(position), TSeekOrigin::soBeginning),
                static_cast<std::int64_t>(position));
    }
    EXPECT_EQ(stream.GetPosition(), static_cast<std::int64_t>(position));
  }
  // The size has to include written data that is still in the buffer.
  EXPECT_EQ(stream.GetSize(), static_cast<std::int64_t>(model.size()));
  return model;
}

} // namespace

TEST(BufferedStreams, PageSizes)
{
  TTempFolder folder;
  const std::string file = folder.Write("p.bin", "");
  struct TCase
  {
    int Requested, PageSize;
  };
  // The expected sizes are the request rounded up to a multiple of 1024 and kept between 1024 and
  // 32768: 3000 becomes 3 * 1024 = 3072, 0 is raised to 1024 and 40000 is cut to 32768.
  for (const TCase& c : {TCase{40000, 32768}, TCase{1000, 1024}, TCase{1024, 1024}, TCase{3000, 3072},
                         TCase{4096, 4096}, TCase{0, 1024}}) {
    TpsBufferedFileStream stream(file, fmOpenReadWrite, c.Requested);
    EXPECT_EQ(stream.PageSize(), c.PageSize) << c.Requested;
  }
}

TEST(BufferedStreams, PageBufferedStreamMatchesAModel)
{
  TTempFolder folder;
  for (int pageSize : {1024, 4096}) {
    // Not a multiple of either page size: both leave a last page of 904 bytes.
    std::string initial(5000, 'x');
    const std::string file = folder.Write("model.bin", initial);
    std::string expected;
    {
      TpsBufferedFileStream stream(file, fmOpenReadWrite, pageSize);
      // Transfers of up to 3000 bytes can span several pages of 1024, but are smaller than one
      // page of 4096.
      expected = RunAgainstModel(stream, initial, 7u + static_cast<unsigned>(pageSize), 3000);
      stream.Commit();
      EXPECT_EQ(TTempFolder::Read(folder.File("model.bin")), expected);
    }
    // Checked again after destruction, which must not change what Commit wrote.
    EXPECT_EQ(TTempFolder::Read(folder.File("model.bin")), expected);
  }
}

TEST(BufferedStreams, AFullPageIsWrittenAtOnce)
{
  TTempFolder folder;
  const std::string file = folder.File("full.bin");
  TpsBufferedFileStream stream(file, fmCreate, 32768);
  // Exactly one page, so the write fills it with nothing left over.
  const std::string page(32768, 'p');
  stream.WriteBuffer(page);
  EXPECT_EQ(stream.GetPosition(), 32768);
  EXPECT_EQ(SizeOnDisk(file), 32768); // before any commit
  stream.WriteBuffer("tail");
  EXPECT_EQ(SizeOnDisk(file), 32768); // still in the page
  stream.Commit();
  EXPECT_EQ(SizeOnDisk(file), 32772);
  EXPECT_EQ(stream.FileName(), file);
}

TEST(BufferedStreams, PageBufferedSeekAndSize)
{
  TTempFolder folder;
  const std::string file = folder.Write("s.bin", std::string(3000, 'a'));
  TpsBufferedFileStream stream(file, fmOpenReadWrite, 1024);
  // One byte past the end of the 3000 is already refused.
  EXPECT_THROW(stream.Seek(3001, TSeekOrigin::soBeginning), Platform::EOSError);
  EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), Platform::EOSError);
  EXPECT_EQ(stream.Seek(-10, TSeekOrigin::soEnd), 2990);
  // Covers 2990 to 2994 and leaves the position at 2995, all of it beyond the size set next.
  stream.WriteBuffer("bbbbb");
  stream.SetSize(2000); // the position lay beyond the new end
  EXPECT_EQ(stream.GetPosition(), 2000);
  EXPECT_EQ(SizeOnDisk(file), 2000);
  stream.WriteBuffer("c");
  stream.Commit();
  // No trace of the b's: the cut must also drop the changed data that was waiting in the page.
  EXPECT_EQ(TTempFolder::Read(folder.File("s.bin")), std::string(2000, 'a') + "c");
  // This mode opens an existing file and does not create a missing one.
  EXPECT_THROW(TpsBufferedFileStream(folder.File("missing.bin"), fmOpenReadWrite, 1024), Platform::EFOpenError);
}

TEST(BufferedStreams, WindowedStreamMatchesAModel)
{
  TTempFolder folder;
  // With 64, the transfers of up to 200 bytes fall on both sides of the buffer size; with 1024
  // they all stay below it.
  for (int bufferSize : {64, 1024}) {
    const std::string initial(3000, 'x');
    const std::string file = folder.Write("window.bin", initial);
    std::string expected;
    {
      TBufferedFileStream stream(file, fmOpenReadWrite, bufferSize);
      // Sizes on both sides of the buffer size: windowed and direct transfers.
      expected = RunAgainstModel(stream, initial, 11u + static_cast<unsigned>(bufferSize), 200);
      stream.FlushBuffer();
      EXPECT_EQ(TTempFolder::Read(folder.File("window.bin")), expected);
    }
    EXPECT_EQ(TTempFolder::Read(folder.File("window.bin")), expected);
  }
}

TEST(BufferedStreams, WindowedStreamWindows)
{
  TTempFolder folder;
  const std::string file = folder.Write("w.bin", "0123456789");
  TBufferedFileStream stream(file, fmOpenReadWrite, 4);
  char buffer[8] = {};
  // The first window holds 0123 from the start.
  stream.ReadBuffer(buffer, 3);
  EXPECT_EQ(std::string(buffer, 3), "012");
  // A read that leaves the window reloads it at the position.
  stream.ReadBuffer(buffer, 2);
  EXPECT_EQ(std::string(buffer, 2), "34");
  // A write stays in the window until it is flushed.
  stream.WriteBuffer("ab");
  // The write replaced bytes 5 and 6, yet the file read by path still shows the old ones.
  EXPECT_EQ(TTempFolder::Read(folder.File("w.bin")), "0123456789");
  EXPECT_EQ(stream.GetSize(), 10);
  // Seeking from the end writes the window first.
  EXPECT_EQ(stream.Seek(0, TSeekOrigin::soEnd), 10);
  EXPECT_EQ(TTempFolder::Read(folder.File("w.bin")), "01234ab789");
  stream.WriteBuffer("XY"); // beyond the end: the size counts the window
  EXPECT_EQ(stream.GetSize(), 12);
  // Keeps the X at offset 10 and drops the Y at 11. The X was still in the window, so the cut has
  // to write it out as well.
  stream.SetSize(11);
  EXPECT_EQ(TTempFolder::Read(folder.File("w.bin")), "01234ab789X");
  // A read of the buffer size or more goes straight to the file.
  stream.SetPosition(0);
  EXPECT_EQ(stream.Read(buffer, 8), 8u);
  EXPECT_EQ(std::string(buffer, 8), "01234ab7");
}

TEST(TextFileBuilder, WritesEncodedTextAndReportsItsState)
{
  TTempFolder folder;
  const std::string file = folder.File("out.txt");
  IBufferedTextFileBuilderPtr builder =
    CreateBufferedTextFileBuilder(file, fmCreate, 16, false, Platform::TEncoding::UTF8());
  EXPECT_TRUE(builder->IsEmpty()); // although the mark is written
  EXPECT_EQ(builder->GetPosition(), 3);
  // The literal is split because the e would otherwise be read as another hex digit of \x9F.
  builder->Append("Gr\xC3\xBC\xC3\x9F"
                  "e");
  builder->AppendLine(" und");
  builder->AppendChar(U'\u20AC');
  EXPECT_FALSE(builder->IsEmpty());
  EXPECT_EQ(builder->GetFileName(), file);
  builder->Flush();
  // The mark takes 3 bytes, the first word 7 because two of its five letters need two bytes each,
  // " und" with its line end 6, and the euro sign 3.
  EXPECT_EQ(builder->GetFileSize(), 3 + 7 + 6 + 3);
  builder->Close();
  EXPECT_EQ(TTempFolder::Read(folder.File("out.txt")),
            "\xEF\xBB\xBF"
            "Gr\xC3\xBC\xC3\x9F"
            "e und\r\n\xE2\x82\xAC");
  // The size can still be asked for after closing, unlike the calls below.
  EXPECT_EQ(builder->GetFileSize(), 19);
  // The plus turns each lambda into a plain function pointer. Without it every lambda has a type
  // of its own and the list has no common element type.
  for (auto call :
       {+[](IBufferedTextFileBuilder& b) { b.GetPosition(); }, +[](IBufferedTextFileBuilder& b) { b.SetPosition(0); },
        +[](IBufferedTextFileBuilder& b) { b.Append("x"); }}) {
    try {
      call(*builder);
      ADD_FAILURE() << "no error";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), "File is Closed!");
    }
  }
}

TEST(TextFileBuilder, CreateReplacesTheTargetOnlyWhenClosed)
{
  TTempFolder folder;
  const std::string file = folder.Write("report.txt", "previous report");
  {
    IBufferedTextFileBuilderPtr builder = CreateBufferedTextFileBuilder(file, fmCreate, 1024, false, nullptr);
    builder->Append("caf\xC3\xA9"); // ANSI when no encoding is given
    builder->Flush();
    // Even flushed text stays out of the target until the builder closes, so the previous report
    // remains readable while a new one is written.
    EXPECT_EQ(TTempFolder::Read(folder.File("report.txt")), "previous report");
  } // destruction closes
  EXPECT_EQ(TTempFolder::Read(folder.File("report.txt")), "caf\xE9");
  // One entry means that nothing but the report is left in the folder. The empty braces stand for
  // the end iterator.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);

  // An existing file opened for writing is written in place.
  {
    auto builder = CreateBufferedTextFileBuilder(file, fmOpenReadWrite, 1024, false, Platform::TEncoding::ASCII());
    // Offset 3 is the last byte of the four in the file, so the E replaces it and the length stays
    // the same.
    builder->SetPosition(3);
    builder->Append("E");
  }
  EXPECT_EQ(TTempFolder::Read(folder.File("report.txt")), "cafE");
}

TEST(TextFileBuilder, DeleteOnCloseRemovesTheFileWithTheBuilder)
{
  TTempFolder folder;
  const std::string file = folder.File("scratch.txt");
  {
    auto builder = CreateBufferedTextFileBuilder(file, fmCreate, 1024, true, Platform::TEncoding::Unicode());
    builder->AppendLine("x");
    builder->Close();
    // Closing alone leaves the file there; it goes with the builder. The length 8 is given because
    // the text contains zero bytes: 2 for the mark and 2 each for x, CR and LF.
    EXPECT_EQ(TTempFolder::Read(folder.File("scratch.txt")), std::string("\xFF\xFEx\0\r\0\n\0", 8));
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(TextFileBuilder, FailuresOnDestructionGoToTheErrorReport)
{
  TTempFolder folder;
  const std::string file = folder.File("out.txt");
  std::vector<std::string> reported;
  // The folder's address serves as the key under which the procedure is registered and later
  // removed. The lambda refers to a local vector, so it has to be removed before the test ends.
  AssignGlobalErrorReportingProcedure([&](const std::string& text) { reported.push_back(text); }, &folder);
  {
    auto builder = CreateBufferedTextFileBuilder(file, fmCreate, 1024, true, Platform::TEncoding::UTF8());
    builder->Append("text");
    // A folder in the way: neither the rename over it nor the deletion works.
    std::filesystem::create_directory(file);
    // The file inside keeps the folder from being empty, so it cannot be removed by a plain
    // delete.
    folder.Write("out.txt/inside", "x");
  }
  RemoveGlobalErrorReportingProcedure(&folder);
  // Fatal on purpose, since the next lines index both entries. The order shows that a failed close
  // does not keep the deletion from being tried.
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_TRUE(reported[0].starts_with("Closing the text file \"" + file + "\" failed: ")) << reported[0];
  EXPECT_TRUE(reported[1].starts_with("Deleting the text file \"" + file + "\" failed: ")) << reported[1];
  // The temporary file is gone and the folder in the way is untouched.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
  EXPECT_EQ(TTempFolder::Read(folder.File("out.txt/inside")), "x");

  // Without anybody receiving reports the destructor stays silent.
  {
    // The close fails again, now with no procedure registered. An exception leaving the destructor
    // would end the whole test program.
    auto builder = CreateBufferedTextFileBuilder(folder.File("other.txt"), fmCreate, 1024, false, nullptr);
    std::filesystem::create_directory(folder.File("other.txt"));
    folder.Write("other.txt/inside", "x");
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("other.txt")));
}
