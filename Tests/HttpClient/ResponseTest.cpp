#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "HttpClient/Kavlo.HttpClient.Response.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <istream>
#include <sstream>

using namespace Kavlo::Http;
using Kavlo::Testing::TTempFolder;

namespace {

std::shared_ptr<THttpResponse> MemoryResponse(std::int32_t status = 200)
{
  return std::make_shared<THttpResponse>(status, std::string(), std::string_view(), std::string());
}

std::shared_ptr<THttpResponse> WithDisposition(const std::string& value)
{
  auto response = MemoryResponse();
  response->SetHeaders("HTTP/1.1 200 OK\r\nContent-Disposition: " + value + "\r\n\r\n");
  response->WriteBuffer("body", 4);
  response->FinalizeContent();
  return response;
}

} // namespace

TEST(Response, ErrorMessageFollowsTheStatus)
{
  const std::pair<std::int32_t, std::string> cases[] = {
    {200, ""},
    {404, "Not Found"},
    {299, ""},
    {599, "Unknown error."},
    {416, "Range Not Satisfiaable"},
    {507, "Insuffcient Storage"},
    {0, "Unknown error."},
  };
  for (const auto& [status, message] : cases)
    EXPECT_EQ(MemoryResponse(status)->GetErrorMessage(), message) << status;
  EXPECT_EQ(std::make_shared<THttpResponse>(200, "given", "", "")->GetErrorMessage(), "given");
}

TEST(Response, HeaderBlockKeepsRepeatedHeadersAndDropsTheStatusLine)
{
  auto response = std::make_shared<THttpResponse>(0, "", "X-Created :  yes \nOther: 1", "");
  response->SetHeaders("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nSet-Cookie: a=1\r\n"
                       "Set-Cookie: b=2\r\nPOST http://host:80/form HTTP/1.1\r\n\r\n");
  const TStringList& headers = response->GetHeaders();
  ASSERT_EQ(headers.Count(), 5);
  EXPECT_EQ(headers.Strings(0), "X-Created=yes");
  EXPECT_EQ(headers.Strings(2), "Content-Type=text/plain");
  EXPECT_EQ(headers.Strings(3), "Set-Cookie=a=1");
  EXPECT_EQ(headers.Strings(4), "Set-Cookie=b=2");
  EXPECT_EQ(response->GetContentType(), "text/plain");
  EXPECT_EQ(response->GetContentDisposition(), nullptr);
}

TEST(Response, OnlyRequestAndStatusLinesAreSkippedNotHeadersNamedLikeMethods)
{
  auto response = MemoryResponse();
  response->SetHeaders("HTTP/1.1 200 OK\r\nGetaway: 1\r\nDelete-After: 2\r\nPostal-Code: 3\r\nput-me: 4\r\n"
                       "Patch-Level: 5\r\nget http://host:80/x HTTP/1.1\r\nHTTP/1.1 100 Continue: x\r\n\r\n");
  EXPECT_EQ(response->GetHeaders().Text(),
            "Getaway=1\r\nDelete-After=2\r\nPostal-Code=3\r\nput-me=4\r\nPatch-Level=5\r\n");
}

TEST(Response, ContentDispositionNamesAFileAndTheBodyIsNoLongerText)
{
  const auto response = WithDisposition("attachment; filename=\"report 1.pdf\"");
  ASSERT_NE(response->GetContentDisposition(), nullptr);
  EXPECT_EQ(response->GetContentDisposition()->GetDispositionType(), "attachment");
  EXPECT_EQ(response->GetContentDisposition()->GetFileName(), "report 1.pdf");
  EXPECT_FALSE(response->GetIsStringResponse());
  EXPECT_EQ(response->GetResponse(), "");
  EXPECT_EQ(response->GetFileName(), "report 1.pdf");
  EXPECT_EQ(response->GetContentLength(), 4);
}

TEST(Response, ServerFileNamesAreReducedToTheirBaseName)
{
  const std::pair<std::string, std::string> cases[] = {
    {"attachment; FILENAME=\"../../etc/passwd\"", "passwd"},
    {"attachment; filename=\"..\\\\..\\\\win.ini\"", "win.ini"},
    {"attachment; filename=\"..\"", ""},
    {"attachment; filename=.", ""},
    {"attachment; filename=\"dir/\"", ""},
    {"inline", ""},
  };
  for (const auto& [value, fileName] : cases) {
    const auto response = WithDisposition(value);
    EXPECT_EQ(response->GetContentDisposition()->GetFileName(), fileName) << value;
    EXPECT_EQ(response->GetIsStringResponse(), fileName.empty()) << value;
  }
  // An empty value is no disposition at all.
  EXPECT_EQ(WithDisposition("  ")->GetContentDisposition(), nullptr);
}

TEST(Response, BodyIsReadAsUtf8WhateverTheCharsetSays)
{
  auto response = MemoryResponse();
  response->SetHeaders("HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\n");
  const std::string text = "caf\xC3\xA9 \xFF!";
  response->WriteBuffer(text.data(), text.size());
  response->FinalizeContent();
  EXPECT_EQ(response->GetResponse(), "caf\xC3\xA9 \xEF\xBF\xBD!");
  EXPECT_EQ(response->GetContentLength(), static_cast<std::int64_t>(text.size()));
}

TEST(Response, MaximumSizeRefusesTheBlockThatWouldPassIt)
{
  auto response = MemoryResponse();
  response->SetMaxResponseSize(10);
  response->WriteBuffer("12345", 5);
  response->WriteBuffer("67890", 5);
  try {
    response->WriteBuffer("x", 1);
    ADD_FAILURE() << "no error";
  } catch (const EHttpClientException& e) {
    EXPECT_EQ(e.Message(), "Response size exceeds maximum allowed size");
    EXPECT_EQ(e.ErrorCode(), 122u);
  }
  response->FinalizeContent();
  EXPECT_EQ(response->GetResponse(), "1234567890");
}

TEST(Response, SetContentCopiesTheWholeStream)
{
  auto response = MemoryResponse();
  std::istringstream source("abcdef");
  source.seekg(3);
  response->SetContent(source);
  EXPECT_EQ(response->GetResponse(), "abcdef");
}

TEST(Response, SaveToNeedsAFileName)
{
  TTempFolder folder;
  auto response = MemoryResponse();
  response->WriteBuffer("data", 4);
  response->FinalizeContent();
  try {
    response->SaveTo(folder.Path(), "");
    ADD_FAILURE() << "no error";
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "Filename parameter is empty and content-disposition header did not provide a filename");
  }
  response->SaveTo(folder.File("sub"), "named.txt");
  EXPECT_EQ(TTempFolder::Read(folder.File("sub/named.txt")), "data");

  const auto offered = WithDisposition("attachment; filename=\"../offered.bin\"");
  offered->SaveTo(folder.File("in"), "");
  EXPECT_EQ(TTempFolder::Read(folder.File("in/offered.bin")), "body");
  EXPECT_FALSE(std::filesystem::exists(folder.File("offered.bin")));
}

TEST(Response, SaveAsFileCreatesItsFolderAndReplacesTheFileOnlyWhenComplete)
{
  TTempFolder folder;
  const std::string target = folder.File("new/deeper/out.bin");
  {
    auto response = std::make_shared<THttpResponse>(0, "", "", target);
    response->WriteBuffer("abc", 3);
    response->FinalizeContent();
    EXPECT_EQ(response->GetResponseStream(), nullptr);
    EXPECT_EQ(response->GetContentLength(), 0);
    EXPECT_EQ(response->GetFileName(), target);
    response->SaveTo(folder.Path(), "copy.bin");
  }
  EXPECT_EQ(TTempFolder::Read(target), "abc");
  EXPECT_EQ(TTempFolder::Read(folder.File("copy.bin")), "abc");

  {
    auto failed = std::make_shared<THttpResponse>(0, "", "", target);
    failed->WriteBuffer("partial", 7);
  }
  EXPECT_EQ(TTempFolder::Read(target), "abc");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("new/deeper")), {}), 1);
}
