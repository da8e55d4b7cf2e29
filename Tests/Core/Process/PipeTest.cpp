/*
 * Exercises the way from a child's raw output bytes to text lines, and the pipe underneath. A
 * reader takes bytes from the pipe on its own thread, a line decoder cuts and converts them to
 * UTF-8, and a receiver gets the finished lines; a writer feeds a pipe in the other direction. The
 * decoder is tested alone with hand-made chunks, then the reader and writer with real pipes inside
 * this process. In the reader tests the write end is closed before ShutDown where data must arrive
 * in full.
 */
#include "Core/Process/Kavlo.Core.Process.Pipe.h"
#include "Core/Utils/Text/Kavlo.Core.Utils.Text.ErrorReporting.h"
#include "Platform/Kavlo.Platform.Encoding.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Kavlo;

namespace {

struct TDecoderCase
{
  const char* Name;
  // One element stands for one read, so the places where the strings are split are the point of a
  // case.
  std::vector<std::string> Chunks;
  std::vector<std::string> Lines;
};

std::vector<std::string> Decode(const std::vector<std::string>& chunks,
                                const Platform::TEncoding* encoding = Platform::TEncoding::UTF8())
{
  std::vector<std::string> lines;
  TZBLineDecoder decoder([&lines](const std::string& line) { lines.push_back(line); }, encoding);
  for (const std::string& chunk : chunks)
    decoder.Add(chunk);
  // Must follow the last chunk: it hands over a last line that has no line end, such as "two" from
  // the chunks "one\ntw" and "o".
  decoder.Finish();
  return lines;
}

// Collects the lines a reader hands over, from its thread.
class TLines
{
public:
  // The returned function holds a pointer to this object, so the TLines must outlive the reader it
  // is given to; the tests declare it before the reader for that reason.
  TProcessReadProc Proc()
  {
    return [this](const std::string& line) {
      std::lock_guard lock(FLock);
      FLines.push_back(line);
    };
  }
  std::vector<std::string> Get()
  {
    std::lock_guard lock(FLock);
    // The copy is made while the lock is held, so the caller can compare it without the reader
    // thread changing it.
    return FLines;
  }

private:
  std::mutex FLock;
  std::vector<std::string> FLines;
};

} // namespace

TEST(LineDecoderTest, CutsLinesWhateverTheReadBoundaries)
{
  using namespace std::string_literals;
  // For a character split between reads, the decoder has to hold the byte C3 back until A9
  // arrives. If the input ends first, the lone C3 comes out as EF BF BD, the UTF-8 form of the
  // replacement character U+FFFD. The s suffix keeps the NUL inside its literal, which would
  // otherwise end there.
  const TDecoderCase cases[] = {
    {"CR LF and LF", {"a\r\nb\n"}, {"a", "b"}},
    {"CR LF split between reads", {"a\r", "\nb\n"}, {"a", "b"}},
    {"control characters dropped", {"x\x01y\x1Fz\n"}, {"xyz"}},
    {"control characters across reads", {"x\x01", "y", "\x02z\n"}, {"xyz"}},
    {"empty lines kept", {"\n\n"}, {"", ""}},
    {"NUL becomes a blank, TAB stays", {"a\0b\tc\n"s}, {"a b\tc"}},
    {"unfinished last line", {"one\ntw", "o"}, {"one", "two"}},
    {"lone CR dropped, text kept", {"ab\rcd\n"}, {"abcd"}},
    {"CR at the very end", {"ab\r"}, {"ab"}},
    {"character split between reads", {"\xC3", "\xA9t\xC3", "\xA9\n"}, {"\xC3\xA9t\xC3\xA9"}},
    {"unfinished character at the end", {"a\xC3"}, {"a\xEF\xBF\xBD"}},
    {"nothing", {}, {}},
  };
  for (const TDecoderCase& c : cases)
    EXPECT_EQ(Decode(c.Chunks), c.Lines) << c.Name;
}

TEST(LineDecoderTest, DecodesWithItsEncoding)
{
  // The single byte E9 is one character in this encoding and comes out as the two UTF-8 bytes C3
  // A9. In the UTF-16 case below, the first read has 5 bytes and so ends halfway through the CR;
  // the explicit lengths keep the zero bytes.
  EXPECT_EQ(Decode({"caf\xE9\r\n"}, Platform::TEncoding::ANSI()), (std::vector<std::string>{"caf\xC3\xA9"}));
  // UTF-16: a character and the line end split between reads.
  EXPECT_EQ(Decode({std::string("h\0i\0\r", 5), std::string("\0\n\0", 3)}, Platform::TEncoding::Unicode()),
            (std::vector<std::string>{"hi"}));
}

TEST(LineDecoderTest, AnOverLongLineArrivesInBoundedPiecesCutBetweenCharacters)
{
  constexpr std::size_t Max = TZBLineDecoder::MaxLineLength;
  const struct
  {
    const char* Name;
    std::string Character;
    std::size_t ReadSize; // the line arrives in reads of this size
  } cases[] = {
    {"one byte, one read", "x", 0},
    {"two bytes, pipe-sized reads", "\xC3\xA9", TZBPipeReader::BufferSize},
    {"three bytes, odd reads", "\xE2\x82\xAC", 1001},
    {"four bytes, one read", "\xF0\x9F\x98\x80", 0},
  };
  for (const auto& c : cases) {
    // A leading "a" puts the multi-byte characters across every cut.
    std::string line = "a";
    // At 3 * Max + 7 bytes or more, the line cannot fit into three pieces of at most Max bytes, so
    // at least four must come.
    while (line.size() < 3 * Max + 7)
      line += c.Character;
    const std::string output = line + "\nnext";
    std::vector<std::string> chunks;
    // A ReadSize of 0 stands for one read of the whole text; used as the step itself, it would
    // keep the loop at the start for good.
    for (std::size_t at = 0; at < output.size(); at += c.ReadSize ? c.ReadSize : output.size())
      chunks.push_back(output.substr(at, c.ReadSize ? c.ReadSize : output.size()));

    std::vector<std::string> pieces = Decode(chunks);
    // An assertion that stops the test, because back() and pop_back() below need a filled vector.
    ASSERT_GE(pieces.size(), 5u) << c.Name; // four pieces of the line, then "next"
    EXPECT_EQ(pieces.back(), "next") << c.Name;
    pieces.pop_back();
    std::string joined;
    for (const std::string& piece : pieces) {
      EXPECT_LE(piece.size(), Max) << c.Name;
      EXPECT_TRUE(Platform::IsValidUtf8(piece)) << c.Name << ": a piece ends inside a character";
      joined += piece;
    }
    // Compared inside EXPECT_TRUE, so a failure prints the short message and not two very long
    // strings.
    EXPECT_TRUE(joined == line) << c.Name << ": the pieces do not join back to the line";
  }
}

TEST(PipeReaderTest, HandsOverEverythingWrittenBeforeShutDown)
{
  TZBPipe pipe;
  pipe.SetNonBlocking(true);
  TLines lines;
  TZBPipeReader reader(&pipe, lines.Proc(), Platform::TEncoding::UTF8());
  std::string big(3 * TZBPipeReader::BufferSize, 'x');
  // The 24 bytes besides big are "first\r\n" with 7, "\n" with 1 and "last without end" with 16.
  ASSERT_EQ(pipe.WriteString("first\r\n" + big + "\nlast without end"), static_cast<int>(big.size()) + 24);
  pipe.CloseWrite();
  reader.ShutDown();
  EXPECT_TRUE(reader.Done());
  EXPECT_EQ(lines.Get(), (std::vector<std::string>{"first", big, "last without end"}));
}

// A receiver that fails loses that line only, and the failure is reported,
// whether the reader meets it while running or as it drains at shut-down.
TEST(PipeReaderTest, AReceiversFailureIsReportedAndTheLinesAfterItArrive)
{
  std::vector<std::string> reported;
  std::mutex reportLock;
  // Only the address matters: it is the key under which the procedure is registered and later
  // removed.
  const int owner = 0;
  AssignGlobalErrorReportingProcedure(
    [&](const std::string& text) {
      std::lock_guard lock(reportLock);
      reported.push_back(text);
    },
    &owner);
  TZBPipe pipe;
  pipe.SetNonBlocking(true);
  TLines lines;
  const TProcessReadProc keep = lines.Proc();
  {
    TZBPipeReader reader(
      &pipe,
      [&keep](const std::string& line) {
        if (line.starts_with("bad"))
          throw Exception("cannot take " + line);
        keep(line);
      },
      Platform::TEncoding::UTF8());
    // "bad 2" has no line end, so it can reach the receiver only once the input has ended, while
    // "bad 1" is complete at its line feed.
    pipe.WriteString("one\nbad 1\ntwo\nbad 2");
    pipe.CloseWrite();
    reader.ShutDown();
  }
  // Has to happen before the test ends, because the registered procedure refers to the local
  // reported and reportLock.
  RemoveGlobalErrorReportingProcedure(&owner);
  EXPECT_EQ(lines.Get(), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(reported,
            (std::vector<std::string>{"A line of a child process's output was lost: cannot take bad 1",
                                      "A line of a child process's output was lost: cannot take bad 2"}));
}

TEST(PipeReaderTest, IdleReaderAndWaitingWriterStopAtShutDown)
{
  TZBPipe pipe;
  pipe.SetNonBlocking(true);
  TLines lines;
  {
    TZBPipeReader reader(&pipe, lines.Proc(), nullptr);
    // The pipe's write end is still open, so no end of input will wake the reader; ShutDown itself
    // must end the wait.
    reader.ShutDown();
    EXPECT_TRUE(reader.Done());
  }
  {
    TZBPipeWriter writer(&pipe);
    writer.ShutDown();
    EXPECT_TRUE(writer.Done());
  }
  EXPECT_TRUE(lines.Get().empty());
  EXPECT_EQ(pipe.BytesAvailable(), 0);
}

TEST(PipeWriterTest, WritesEveryByteThroughAFullPipe)
{
  TZBPipe pipe;
  pipe.SetNonBlocking(false); // this process's write end
  // 1 << 20 is 1,048,576 bytes, far above the usual Linux pipe capacity of 65,536, so the text
  // cannot fit in the pipe at once.
  const std::string text(1 << 20, 'y');
  std::atomic<std::size_t> received{0};
  std::thread consumer([&] {
    char buffer[4096];
    int count = 0;
    // The loop ends when a read gives 0, which needs the write end closed; therefore CloseWrite
    // comes before join below.
    while ((count = pipe.ReadBuffer(buffer, sizeof buffer)) > 0)
      received += static_cast<std::size_t>(count);
  });
  {
    TZBPipeWriter writer(&pipe);
    writer.Write(text.substr(0, 1000));
    writer.Write(text.substr(1000));
    // The deadline turns a stalled transfer into a failed count at the end instead of an endless
    // wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (received < text.size() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::yield();
  }
  pipe.CloseWrite();
  consumer.join();
  EXPECT_EQ(received, text.size());
}

TEST(PipeTest, WriteWithoutReaderFailsWithoutASignal)
{
  TZBPipe pipe;
  pipe.CloseRead();
  // Writing to a pipe without a reader normally raises SIGPIPE, which by default ends the process.
  // Getting -1 with EPIPE shows that the signal was held off.
  EXPECT_EQ(pipe.WriteLn("nobody listens"), -1);
  EXPECT_EQ(pipe.LastError(), static_cast<std::uint32_t>(EPIPE));
  pipe.CloseWrite();
  EXPECT_FALSE(pipe.CanWrite());
  EXPECT_EQ(pipe.WriteString("x"), -1);
  EXPECT_EQ(pipe.BytesAvailable(), 0);
}

TEST(PipeTest, ReadStringGivesWhatIsWaiting)
{
  TZBPipe pipe;
  // The write end is open and nothing was written, so a plain blocking read would hang here;
  // ReadString has to return empty instead.
  EXPECT_EQ(pipe.ReadString(), "");
  pipe.WriteString("abc");
  EXPECT_EQ(pipe.BytesAvailable(), 3);
  EXPECT_EQ(pipe.LastBytes(), 3u);
  EXPECT_EQ(pipe.ReadString(), "abc");
}
