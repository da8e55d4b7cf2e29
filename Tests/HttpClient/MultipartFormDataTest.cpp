/*
 * Pins down the exact bytes of generated multipart bodies and the file-extension lookup that
 * supplies content types. The body tests add parts to a generator, drain its stream through Body
 * and compare text built around that generator's own boundary, since boundaries differ between
 * generators. The lookup tests use type files in a temporary folder, so their results do not
 * depend on the machine's own list.
 */
#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "HttpClient/Kavlo.HttpClient.MimeTypes.h"
#include "HttpClient/Kavlo.HttpClient.MultipartFormData.h"
#include "HttpClient/Kavlo.HttpClient.Streams.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace Kavlo::Http;
using Kavlo::Testing::TTempFolder;

namespace {

// Calls Generate, after which the generator accepts no more parts, so add everything before
// calling this.
std::string Body(IMultipartFormDataGenerator& generator)
{
  return ReadAll(*generator.Generate());
}

} // namespace

TEST(MultipartFormData, BoundaryIsAGuidBetweenHyphensAndNamesTheContentType)
{
  const auto first = TMultipartFormDataFactory::Create();
  const auto second = TMultipartFormDataFactory::Create();
  EXPECT_NE(first->GetBoundary(), second->GetBoundary());
  EXPECT_TRUE(std::regex_match(first->GetBoundary(), std::regex("-{11}[0-9A-F]{32}-{11}")));
  // 11 hyphens, 32 hex digits and 11 hyphens make 54 characters.
  EXPECT_EQ(first->GetBoundary().size(), 54u);
  EXPECT_EQ(first->GetContentType(), "multipart/form-data; boundary=" + first->GetBoundary());
}

TEST(MultipartFormData, BodyLayoutByteForByte)
{
  const auto generator = TMultipartFormDataFactory::Create();
  const std::string b = generator->GetBoundary();
  generator->AddField("a", "1");
  std::istringstream first("\x01\x02");
  std::istringstream second("xyz");
  // Leaves the read position at "z", yet the expected part below holds all of "xyz": the generator
  // must send a stream from its start, not from where the caller left it.
  second.seekg(2);
  generator->AddStream("f1", first, "application/x-one", "one.bin");
  // An empty content type falls back to application/octet-stream, and an empty file name drops the
  // filename attribute altogether.
  generator->AddStream("f2", second, "", "");
  // The first delimiter has no line break before it; each later one starts with CRLF, which ends
  // the preceding part's data and is not part of it.
  EXPECT_EQ(Body(*generator),
            "--" + b +
              "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1"
              "\r\n--" +
              b +
              "\r\nContent-Disposition: form-data; name=\"f1\"; filename=\"one.bin\"\r\n"
              "Content-Type: application/x-one\r\n\r\n\x01\x02"
              "\r\n--" +
              b +
              "\r\nContent-Disposition: form-data; name=\"f2\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\nxyz"
              "\r\n--" +
              b + "--\r\n");
  EXPECT_THROW(generator->AddField("late", "x"), Kavlo::Exception);
}

TEST(MultipartFormData, EmptyGeneratorWritesOnlyTheClosingDelimiter)
{
  const auto generator = TMultipartFormDataFactory::Create();
  // With no parts the closing delimiter still carries its leading CRLF, so the body starts with an
  // empty line.
  EXPECT_EQ(Body(*generator), "\r\n--" + generator->GetBoundary() + "--\r\n");
}

TEST(MultipartFormData, QuotesAndLineBreaksInNamesCannotEndTheHeaderLine)
{
  const auto generator = TMultipartFormDataFactory::Create();
  std::istringstream data("x");
  generator->AddStream("n\"a\r\nme", data, "text/plain", "evil\".txt\r\nX-Injected: 1");
  const std::string body = Body(*generator);
  // A quote becomes %22, CR %0D and LF %0A, so the X-Injected text stays inside the quoted file
  // name instead of starting a header of its own.
  EXPECT_NE(body.find("name=\"n%22a%0D%0Ame\"; filename=\"evil%22.txt%0D%0AX-Injected: 1\"\r\n"), std::string::npos);
}

TEST(MultipartFormData, AddFileReadsTheFileAndTakesItsTypeFromTheExtension)
{
  TTempFolder folder;
  folder.Write("report.PDF", "%PDF");
  folder.Write("noextension", "raw");
  const auto generator = TMultipartFormDataFactory::Create();
  generator->AddFile("doc", folder.File("report.PDF"), "");
  generator->AddFile("other", folder.File("noextension"), "");
  const std::string body = Body(*generator);
  // The expected type is looked up rather than written out because the system's list may override
  // the built-in entry for .pdf. The upper-case extension of the file must find the same entry.
  EXPECT_NE(body.find("name=\"doc\"; filename=\"report.PDF\"\r\nContent-Type: " +
                      TMimeTypes::System().MimeTypeOf(".pdf") + "\r\n\r\n%PDF\r\n"),
            std::string::npos);
  EXPECT_NE(body.find("filename=\"noextension\"\r\nContent-Type: application/octet-stream\r\n\r\nraw\r\n"),
            std::string::npos);

  const auto missing = TMultipartFormDataFactory::Create();
  try {
    missing->AddFile("f", folder.File("absent.txt"), "");
    // Without this line the test would pass even if AddFile accepted the missing file.
    ADD_FAILURE() << "no error";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "File not found: " + folder.File("absent.txt"));
  }
  // The failed AddFile must leave no half-added part behind, so the body equals that of an empty
  // generator.
  EXPECT_EQ(Body(*missing), "\r\n--" + missing->GetBoundary() + "--\r\n");
}

TEST(MimeTypes, BuiltInListThenTheSystemFileLaterEntriesWin)
{
  TTempFolder folder;
  // The file does not exist, which is not an error: only the built-in list applies.
  const TMimeTypes builtIn(folder.File("absent.types"));
  // The last rows cover the edges: A.JPG matches regardless of case, an unlisted extension gets
  // the octet-stream default, and a dot in a directory name does not count as an extension.
  const std::pair<std::string, std::string> builtInRows[] = {
    {"a.txt", "text/plain"},
    {"a.htm", "text/html"},
    {"a.xml", "text/xml"},
    {"a.rtf", "text/richtext"},
    {"a.pdf", "application/pdf"},
    {"a.xls", "application/x-msexcel"},
    {"a.zip", "multipart/x-zip"},
    {"A.JPG", "image/pjpeg"},
    {"a.bmp", "image/x-windows-bmp"},
    {"a.mp3", "video/x-mpeg"},
    {"a.avi", "video/x-msvideo"},
    {"a.json", "application/octet-stream"},
    {"dir.txt/file", "application/octet-stream"},
  };
  for (const auto& [name, type] : builtInRows)
    EXPECT_EQ(builtIn.MimeTypeOf(name), type) << name;

  folder.Write("mime.types",
               "# comment\napplication/json json\nimage/jpeg jpeg JPG jpe # trailing\n\ntext/x-a dup\ntext/x-b dup\n");
  const TMimeTypes system(folder.File("mime.types"));
  EXPECT_EQ(system.MimeTypeOf("x.json"), "application/json");
  // The file's entry replaces the built-in image/pjpeg, and its upper-case JPG still matches a
  // lower-case name.
  EXPECT_EQ(system.MimeTypeOf("x.jpg"), "image/jpeg");
  // Both lines for dup are read and the later one wins.
  EXPECT_EQ(system.MimeTypeOf("x.dup"), "text/x-b");
  // The file does not mention txt, so the built-in entry survives: loading adds to the list rather
  // than replacing it.
  EXPECT_EQ(system.MimeTypeOf("x.txt"), "text/plain");
}
