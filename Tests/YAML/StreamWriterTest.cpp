/*
 * Checks the bytes that the stream writer leaves behind, both in a caller's stream and in a file.
 * Most tests put the writer in an inner scope, because its text is only complete once its
 * destructor has run. For a file, the text first goes to a temporary file beside the target, which
 * takes the target's place when the writer ends normally. The string writer at the end collects
 * the same CRLF lines in memory.
 */
#include "YAML/Kavlo.YAML.StreamWriter.h"

#include "Support/TempFolder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace Kavlo::YAML;
using Kavlo::Testing::TTempFolder;

TEST(YAMLStreamWriter, WritesAByteOrderMarkOnlyAtTheStartOfAStream)
{
  std::ostringstream empty;
  {
    TYAMLStreamWriter writer(empty, 8192, TYAMLEncoding::yeUTF8, true);
    writer.WriteLine("a");
  }
  EXPECT_EQ(empty.str(),
            "\xEF\xBB\xBF"
            "a\r\n");

  std::ostringstream filled;
  // The stream already holds text, so a mark would land in the middle of it. None is written
  // although the last argument asks for one.
  filled << "xy";
  {
    TYAMLStreamWriter writer(filled, 8192, TYAMLEncoding::yeUTF8, true);
    writer.Write("a");
  }
  EXPECT_EQ(filled.str(), "xya");
}

TEST(YAMLStreamWriter, EncodesUTF16AndTextLongerThanTheBuffer)
{
  std::ostringstream utf16;
  {
    TYAMLStreamWriter writer(utf16, 16, TYAMLEncoding::yeUTF16BE, true);
    writer.WriteLine("\xC3\xA4");
  }
  // The length is given because the expected text contains zero bytes, and a string built from the
  // bare literal would stop at the first: two bytes of mark, then two each for U+00E4, CR and LF.
  EXPECT_EQ(utf16.str(), std::string("\xFE\xFF\x00\xE4\x00\r\x00\n", 8));

  std::string longText;
  // Gives 2890 digits and 1000 commas, 3890 bytes in all, so a single Write has to pass through a
  // 128-byte buffer many times over.
  for (int i = 0; i < 1000; ++i)
    longText += std::to_string(i) + ",";
  std::ostringstream stream;
  {
    TYAMLStreamWriter writer(stream, 1, TYAMLEncoding::yeUTF8, false); // raised to 128 bytes
    writer.Write(longText);
    writer.Write("!");
  }
  EXPECT_EQ(stream.str(), longText + "!");
}

TEST(YAMLStreamWriter, FileReplacesItsTargetOnlyWhenComplete)
{
  const TTempFolder folder;
  const std::string target = folder.Write("out.yaml", "old");
  {
    TYAMLStreamWriter writer(target);
    writer.WriteLine("new");
    // While the writer lives, readers of the target still see the old content.
    EXPECT_EQ(TTempFolder::Read(target), "old");
  }
  EXPECT_EQ(TTempFolder::Read(target), "new\r\n");

  try {
    TYAMLStreamWriter writer(target);
    writer.WriteLine("half");
    // Unwinding runs the writer's destructor with an exception in flight, which must drop the
    // half-written text and not rename it over the target.
    throw std::runtime_error("failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(TTempFolder::Read(target), "new\r\n");
  // One entry means that only the target is left and the abandoned temporary file is gone.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

// A writer killed before its rename leaves its temporary file; the next
// write of the same file removes it.
TEST(YAMLStreamWriter, AWriteRemovesTheTemporaryFileADeadWriterLeft)
{
  const TTempFolder folder;
  const std::string target = folder.Write("out.yaml", "old");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TYAMLStreamWriter writer(target);
    writer.WriteLine("never renamed");
    // Pushes the buffered text out first, since _exit skips the destructor that would otherwise do
    // so.
    writer.Flush();
    _exit(0); // no destructor runs: the temporary file stays
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The target and the leftover make two entries. If the leftover were missing, the final count of
  // one would prove nothing, hence an assertion that stops the test.
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
  {
    TYAMLStreamWriter writer(target);
    writer.WriteLine("new");
  }
  EXPECT_EQ(TTempFolder::Read(target), "new\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST(YAMLStringWriter, CollectsLinesWithCRLF)
{
  TYAMLStringWriter writer;
  writer.WriteLine("a");
  writer.Write("b");
  // An empty WriteLine only ends the line that Write began, giving "b" and one CRLF.
  writer.WriteLine("");
  EXPECT_EQ(writer.ToString(), "a\r\nb\r\n");
}
