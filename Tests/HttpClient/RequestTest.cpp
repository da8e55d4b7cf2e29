#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "HttpClient/Kavlo.HttpClient.Request.h"
#include "HttpClient/Kavlo.HttpClient.Streams.h"

#include "Support/TempFolder.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace Kavlo::Http;
using Kavlo::Testing::TTempFolder;

namespace {

std::string BodyText(IHttpRequest& request)
{
  const std::shared_ptr<std::istream> body = request.GetBody();
  return body ? ReadAll(*body) : std::string("<none>");
}

} // namespace

TEST(HttpClientSettings, NewClientDefaults)
{
  const IHttpClientPtr client = THttpClientFactory::CreateClient("http://example.com");
  EXPECT_EQ(client->GetConnectionTimeout(), 60000);
  EXPECT_EQ(client->GetSendTimeout(), 60000);
  EXPECT_EQ(client->GetResponseTimeout(), 60000);
  EXPECT_EQ(client->GetUserAgent(), "Kavlo.HttpClient");
  EXPECT_EQ(client->GetAuthType(), THttpAuthType::None);
  EXPECT_FALSE(client->GetUseHttp2() || client->GetEnableTLS1_3() || client->GetEnableCertificateRevocationCheck() ||
               client->GetAllowSelfSignedCertificates());
  EXPECT_EQ(client->GetMaxResponseSize(), 0);

  try {
    THttpClientFactory::CreateClient("http://u:secret@host:x");
    ADD_FAILURE() << "no error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), "Invalid Uri : Invalid url, found : but no port");
  }
  try {
    client->SetBaseUri("no uri");
    ADD_FAILURE() << "no error";
  } catch (const EArgumentOutOfRangeException& e) {
    EXPECT_EQ(e.Message(), "Invalid baseuri : Non scheme characters found in scheme.");
  }
}

TEST(Request, ResourceJoinsTheBaseWithoutItsPath)
{
  const IHttpClientPtr client = THttpClientFactory::CreateClient("https://example.com:8443/api");
  for (const char* resource : {"items", "/items"})
    EXPECT_EQ(client->CreateRequest(resource)->GetResource(), "/items") << resource;

  const auto internal = Kavlo::Platform::Supports<IHttpClientInternal>(client);
  ASSERT_NE(internal, nullptr);
  EXPECT_EQ(internal->GetBaseUri(), "https://example.com:8443");
}

TEST(Request, AnEmptyResourceSharesTheClientsUri)
{
  const IHttpClientPtr client = THttpClientFactory::CreateClient("http://example.com/start");
  const IHttpRequestPtr request = client->CreateRequest("");
  request->SetResource("changed");
  EXPECT_EQ(Kavlo::Platform::Supports<IHttpClientInternal>(client)->GetUri()->GetPath(), "changed");
}

TEST(Request, QueryOfTheUriBecomesParametersLastValueWinning)
{
  const IHttpClientPtr client = THttpClientFactory::CreateClient("http://example.com");
  EXPECT_EQ(client->CreateRequest("p?a=1&b=2")->GetParameters().Text(), "a=1\r\nb=2\r\n");
  EXPECT_EQ(client->CreateRequest(TUriFactory::Parse("http://h/p?a=1&a=2&c=", true))->GetParameters().Text(),
            "a=2\r\n");
}

// The query of a URI is encoded text; a parameter holds the plain text,
// which the send encodes once.
TEST(Request, TheQueryOfTheUriIsDecodedIntoParameters)
{
  const IHttpClientPtr client = THttpClientFactory::CreateClient("http://example.com");
  const struct
  {
    const char* Query;
    const char* Parameters;
  } cases[] = {
    {"q=a%20b", "q=a b"},
    {"q=a+b&r=%2B%26%3D", "q=a b\r\nr=+&="},
    {"na%6De=%C3%A9", "name=\xC3\xA9"},
    {"q=100%&r=%zz&s=%4", "q=100%\r\nr=%zz\r\ns=%4"},
    {"a%3Db=c", "a%3Db=c"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(client->CreateRequest(std::string("p?") + c.Query)->GetParameters().Text(),
              std::string(c.Parameters) + "\r\n")
      << c.Query;
}

TEST(Request, ListEntriesAreReplacedByNameAndRemovedByAnEmptyValue)
{
  const IHttpRequestPtr request = THttpClientFactory::CreateClient("http://example.com")->CreateRequest("p");
  request->WithParameter("a", "1")->WithParameter("B", "2")->WithParameter("b", "3")->WithParameter("a", "");
  EXPECT_EQ(request->GetParameters().Text(), "b=3\r\n");
  request->WithHeader("X-One", "1")->WithAccept("text/plain")->WithContentType("text/csv", "utf-8");
  EXPECT_EQ(request->GetAccept(), "text/plain");
  EXPECT_EQ(request->GetContentType(), "text/csv; charset=utf-8");
  request->WithHeader("x-one", "")->WithAccept("");
  EXPECT_EQ(request->GetHeaders().Text(), "Content-Type=text/csv; charset=utf-8\r\n");
}

TEST(Request, TimeoutsAreCopiedFromTheClientWhenTheRequestIsMade)
{
  const IHttpClientPtr client = THttpClientFactory::CreateClient("http://example.com");
  client->SetResponseTimeout(5);
  const IHttpRequestPtr request = client->CreateRequest("p");
  client->SetResponseTimeout(7);
  EXPECT_EQ(request->GetResponseTimeout(), 5);
  EXPECT_EQ(client->CreateRequest("p")->GetResponseTimeout(), 7);
}

TEST(Request, FormBodyIsUrlEncodedUtf8)
{
  const IHttpRequestPtr request = THttpClientFactory::CreateClient("http://example.com")->CreateRequest("p");
  request->WithParameter("q", "red fox")->WithParameter("x", "a&b");
  EXPECT_EQ(request->GetContentLength(), 0); // a GET has no body
  request->SetHttpMethod(THttpMethod::POST);
  EXPECT_EQ(BodyText(*request), "q=red+fox&x=a%26b");
  EXPECT_EQ(request->GetContentType(), "application/x-www-form-urlencoded");
  EXPECT_EQ(request->GetCharSet(), "utf-8");
  // Once made, the body stays, positioned at its start.
  request->WithParameter("late", "1");
  const auto first = request->GetBody();
  first->get();
  EXPECT_EQ(request->GetBody(), first);
  EXPECT_EQ(first->tellg(), 0);
  EXPECT_EQ(request->GetContentLength(), 17);
}

TEST(Request, FilesOrForcedFormDataMakeAMultipartBodyFieldsFirst)
{
  TTempFolder folder;
  folder.Write("data.txt", "file bytes");
  const IHttpClientPtr client = THttpClientFactory::CreateClient("http://example.com");

  const IHttpRequestPtr request = client->CreateRequest("p");
  request->WithFile(folder.File("data.txt"), "", "text/x-mine")->WithParameter("field", "value");
  request->SetHttpMethod(THttpMethod::PUT);
  const std::string body = BodyText(*request);
  const std::string boundary = request->GetContentType().substr(std::string("multipart/form-data; boundary=").size());
  EXPECT_EQ(request->GetContentType(), "multipart/form-data; boundary=" + boundary);
  EXPECT_EQ(body,
            "--" + boundary +
              "\r\nContent-Disposition: form-data; name=\"field\"\r\n\r\nvalue"
              "\r\n--" +
              boundary +
              "\r\nContent-Disposition: form-data; name=\"data.txt\"; filename=\"data.txt\"\r\n"
              "Content-Type: text/x-mine\r\n\r\nfile bytes\r\n--" +
              boundary + "--\r\n");

  const IHttpRequestPtr forced = client->CreateRequest("p")->WithParameter("only", "1")->ForceFormData();
  forced->SetHttpMethod(THttpMethod::POST);
  EXPECT_NE(BodyText(*forced).find("name=\"only\"\r\n\r\n1\r\n"), std::string::npos);

  const IHttpRequestPtr missing = client->CreateRequest("p")->WithFile(folder.File("absent.txt"));
  missing->SetHttpMethod(THttpMethod::POST);
  EXPECT_THROW(missing->GetContentLength(), EArgumentException);
}

TEST(Request, BodiesGivenByTheCaller)
{
  const IHttpRequestPtr request = THttpClientFactory::CreateClient("http://example.com")->CreateRequest("p");
  request->SetHttpMethod(THttpMethod::POST);
  EXPECT_EQ(BodyText(*request), "<none>");
  request->WithBody("hello");
  EXPECT_EQ(request->GetContentLength(), 5);
  EXPECT_EQ(request->GetCharSet(), "utf-8");
  request->WithBody("h\xC3\xA9", "UTF-16LE");
  EXPECT_EQ(BodyText(*request), std::string("h\0\xE9\0", 4));
  EXPECT_THROW(request->WithBody("x", "klingon"), EArgumentException);

  request->WithBody(std::make_shared<std::istringstream>("stream body"), "");
  EXPECT_EQ(BodyText(*request), "stream body");
  EXPECT_EQ(request->GetCharSet(), "");
  EXPECT_EQ(request->GetContentType(), "");
  request->SetHttpMethod(THttpMethod::GET);
  EXPECT_EQ(request->GetContentLength(), 0);
}
