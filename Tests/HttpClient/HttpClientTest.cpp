/*
 * Sends requests from a client to a local test server and checks both the answer and what reached
 * the server. One server lives for the whole suite and counts requests by path, while each test
 * gets a new client; tests that check a count therefore use paths of their own. Echo splits the
 * server's echo into its parts, and Seen asks for a count. THugeStream, TDeafServer and ClosedPort
 * provide situations the test server does not: an oversized body, a stalled upload and a refused
 * connection.
 */
#include "HttpClient/Kavlo.HttpClient.Authentication.h"
#include "HttpClient/Kavlo.HttpClient.Streams.h"
#include "HttpClient/Kavlo.HttpClient.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include "SendFailure.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

using namespace Kavlo::Http;
using Kavlo::Testing::TTempFolder;

namespace {

// Generous, so that a loaded machine never runs into them by accident.
constexpr std::int32_t GenerousTimeoutMs = 60000;

class HttpClientTest : public testing::Test
{
protected:
  // Runs once before the first test of the suite. The pointer is static because the tests are
  // separate objects that share this server.
  static void SetUpTestSuite() { FServer = new TTestServer(); }
  static void TearDownTestSuite()
  {
    delete FServer;
    FServer = nullptr;
  }

  void SetUp() override
  {
    // A new client for each test keeps settings such as the authentication type or the response
    // size limit from reaching the next one.
    FClient = THttpClientFactory::CreateClient(FServer->BaseUri());
    FClient->SetResponseTimeout(GenerousTimeoutMs);
  }

  // How many requests the server has seen on a path.
  int Seen(const std::string& path)
  {
    // The count is asked for through a client of its own, so it works while FClient is busy and
    // does not depend on the credentials or limits a test has set. The path starts with a slash:
    // "/echo/x" is asked for as "count/echo/x".
    const IHttpClientPtr counter = THttpClientFactory::CreateClient(FServer->BaseUri());
    return std::stoi(counter->Get(counter->CreateRequest("count" + path))->GetResponse());
  }

  // The server's echo: method, path and query, name=value headers, a blank line, the body.
  struct TEcho
  {
    std::string Method;
    std::string Target;
    std::string Headers;
    std::string Body;

    // The marker "<absent>" tells a header that was not sent from one sent with an empty value.
    std::string Header(const std::string& name) const
    {
      Kavlo::Platform::TStringList lines;
      lines.SetText(Headers);
      const int index = lines.IndexOfName(name);
      return index < 0 ? "<absent>" : lines.ValueFromIndex(index);
    }
  };

  static TEcho Echo(const IHttpResponsePtr& response)
  {
    // EXPECT rather than ASSERT, because the fatal form can only be used in a function returning
    // void.
    EXPECT_EQ(response->GetStatusCode(), 200);
    const std::string text = response->GetResponse();
    TEcho echo;
    // For "GET\n/echo/m\nHost=x\n\nbody" the three positions are 3, 11 and 18. The target is then
    // 7 characters from 4, the headers 6 from 12, and the body starts at 20. Only the first blank
    // line divides, so a body may hold blank lines itself.
    const std::size_t method = text.find('\n');
    const std::size_t target = text.find('\n', method + 1);
    const std::size_t headers = text.find("\n\n", target);
    echo.Method = text.substr(0, method);
    echo.Target = text.substr(method + 1, target - method - 1);
    echo.Headers = text.substr(target + 1, headers - target - 1);
    echo.Body = text.substr(headers + 2);
    return echo;
  }

  static TTestServer* FServer;
  IHttpClientPtr FClient;
};

TTestServer* HttpClientTest::FServer = nullptr;

// A stream that reports a size of 4 GiB and one byte without holding any of it.
class THugeStream : public std::istream
{
public:
  // The base class only keeps the address of FBuffer, which is constructed after it.
  THugeStream() : std::istream(&FBuffer) {}

private:
  class TBuffer : public std::streambuf
  {
  protected:
    // Seeking is plain arithmetic on a position, which is enough for a caller that seeks to the
    // end to learn the size. No read function is overridden, so an actual read would meet the end
    // of the stream at once.
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode) override
    {
      const off_type base = direction == std::ios_base::beg ? 0 : direction == std::ios_base::end ? Size : FPosition;
      FPosition = base + offset;
      return FPosition;
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode) override
    {
      FPosition = position;
      return FPosition;
    }

  private:
    // One more than 2 to the power of 32. Cut to 32 bits it would be 1, so a size test made after
    // such a cut would let this body through.
    static constexpr off_type Size = 0x100000001LL;
    off_type FPosition = 0;
  };

  TBuffer FBuffer;
};

// Returns a port of the loopback address on which nothing listens: the system picks a free one for
// the probe socket, which is then closed. Use the number soon, as the system may hand it out
// again.
int ClosedPort()
{
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in address is still 0, which asks the system to choose; getsockname then overwrites
  // address with the port chosen.
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

// A server that takes connections into its backlog but never reads from
// them, with a small receive buffer so that a sender stalls early.
class TDeafServer
{
public:
  TDeafServer() : FSocket(socket(AF_INET, SOCK_STREAM, 0))
  {
    const int small = 4096;
    // Set before listen, so that the connections taken in on this socket start with the small
    // buffer too.
    setsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FSocket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The system completes connections into the backlog without an accept call. The client
    // therefore connects normally, and it is the sending that stalls.
    listen(FSocket, 4);
    socklen_t length = sizeof address;
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
    FPort = ntohs(address.sin_port);
  }
  ~TDeafServer() { close(FSocket); }
  // A copy would close the same descriptor a second time.
  TDeafServer(const TDeafServer&) = delete;
  TDeafServer& operator=(const TDeafServer&) = delete;

  std::string BaseUri() const { return "http://127.0.0.1:" + std::to_string(FPort); }

private:
  int FSocket;
  int FPort = 0;
};

} // namespace

TEST_F(HttpClientTest, GetSubstitutesSegmentsAndAppendsParametersOtherMethodsSendThemInTheBody)
{
  const IHttpRequestPtr request = FClient->CreateRequest("echo/items/{ID}");
  // The segment name is matched without case: "id" fills "{ID}".
  request->AddUrlSegement("id", "7 x/y")->WithParameter("a", "1")->WithParameter("b", "x y");

  const TEcho get = Echo(FClient->Get(request));
  EXPECT_EQ(get.Method, "GET");
  // The same blank is "%20" in the path and "+" in the query, and the slash in the segment's value
  // is encoded so that it starts no new segment.
  EXPECT_EQ(get.Target, "/echo/items/7%20x%2Fy?a=1&b=x+y");
  EXPECT_EQ(get.Header("User-Agent"), "Kavlo.HttpClient");
  EXPECT_EQ(get.Header("Content-Length"), "<absent>");

  const TEcho post = Echo(FClient->Post(request));
  EXPECT_EQ(post.Method, "POST");
  // Segments are filled in for GET only. The POST of the same request sends the placeholder as
  // written, with its braces encoded.
  EXPECT_EQ(post.Target, "/echo/items/%7BID%7D");
  EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
  EXPECT_EQ(post.Body, "a=1&b=x+y");
  // Sending through Post stores the method in the request, so a request used again carries the
  // method of its last send.
  EXPECT_EQ(request->GetHttpMethod(), THttpMethod::POST);

  // A query written in the resource goes out encoded once.
  EXPECT_EQ(Echo(FClient->Get(FClient->CreateRequest("echo/q?b=x%20y&c=%2F"))).Target, "/echo/q?b=x+y&c=%2F");
}

TEST_F(HttpClientTest, EveryMethodGoesOutByItsName)
{
  // One request object serves all the sends below; each call sets its own method and leaves the
  // body in place.
  const IHttpRequestPtr request = FClient->CreateRequest("echo/m")->WithBody("payload");
  EXPECT_EQ(Echo(FClient->Put(request)).Method, "PUT");
  EXPECT_EQ(Echo(FClient->Patch(request)).Body, "payload");
  EXPECT_EQ(Echo(FClient->Delete(request)).Method, "DELETE");
  // A GET never carries a body.
  const TEcho get = Echo(FClient->Get(request));
  EXPECT_EQ(get.Body, "");
  // The content type describes the body and is left out together with it.
  EXPECT_EQ(get.Header("Content-Type"), "<absent>");
}

TEST_F(HttpClientTest, ContentTypeHeaderGetsTheCharsetOnlyWhenNamedExactly)
{
  const IHttpRequestPtr exact =
    FClient->CreateRequest("echo/ct")->WithBody("text")->WithHeader("Content-Type", "text/plain");
  EXPECT_EQ(Echo(FClient->Post(exact)).Header("Content-Type"), "text/plain; charset=utf-8");
  // The lower-case spelling still reaches the server as the content type, but no charset is added
  // to its value.
  const IHttpRequestPtr lower =
    FClient->CreateRequest("echo/ct")->WithBody("text")->WithHeader("content-type", "text/plain");
  EXPECT_EQ(Echo(FClient->Post(lower)).Header("Content-Type"), "text/plain");
}

TEST_F(HttpClientTest, LineBreaksInHeadersAreRefusedAndNothingIsSent)
{
  using namespace std::string_literals;
  // Each case puts a line break or NUL into a header by another route. Path is unique to the case,
  // so that the server's count shows whether this very request went out.
  struct TCase
  {
    std::string Path;
    std::function<void(IHttpRequest&)> Fill;
    std::string Error;
  };
  // The common end of the messages; it begins with the quote that closes the header name opened in
  // each case.
  const std::string valueError = "\" holds a CR, LF or NUL character";
  // The s suffix in the "nul" case keeps the bytes after the NUL. As a plain literal the value
  // would end after "a" and there would be nothing to refuse.
  const std::vector<TCase> cases{
    {"header", [](IHttpRequest& r) { r.WithHeader("X-Test", "a\r\nX-Injected: 1"); },
     "The value of the header \"X-Test" + valueError},
    {"lf", [](IHttpRequest& r) { r.WithHeader("X-Test", "a\nX-Injected: 1"); },
     "The value of the header \"X-Test" + valueError},
    {"nul", [](IHttpRequest& r) { r.WithHeader("X-Test", "a\0X-Cut"s); },
     "The value of the header \"X-Test" + valueError},
    {"name", [](IHttpRequest& r) { r.WithHeader("X-Injected: 1\r\nX-Test", "a"); },
     "The header name \"X-Injected: 1\\r\\nX-Test\" holds a CR, LF or NUL character"},
    {"accept", [](IHttpRequest& r) { r.SetAccept("text/plain\rX-Injected: 1"); },
     "The value of the header \"Accept" + valueError},
    {"charset", [](IHttpRequest& r) { r.WithContentType("text/plain", "utf-8\r\nX-Injected: 1"); },
     "The value of the header \"Content-Type" + valueError},
    {"list", [](IHttpRequest& r) { r.GetHeaders().SetValue("X-Test", "a\r\nX-Injected: 1"); },
     "The value of the header \"X-Test" + valueError},
    {"body-charset",
     [](IHttpRequest& r) {
       // Here the charset comes with the body and is joined to a content type set earlier as a
       // header, so the message names Content-Type.
       r.WithHeader("Content-Type", "text/plain")
         ->WithBody(std::make_shared<std::istringstream>("text"), "utf-8\r\nX-Injected: 1");
     },
     "The value of the header \"Content-Type" + valueError},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Path);
    const IHttpRequestPtr request = FClient->CreateRequest("echo/refused/" + test.Path);
    // Fill stands inside the try because the refusal may come while the request is being filled or
    // only when it is sent; both count.
    try {
      test.Fill(*request);
      FClient->Post(request);
      ADD_FAILURE() << "the request was sent";
    } catch (const Kavlo::Platform::EArgumentException& error) {
      EXPECT_EQ(error.Message(), test.Error);
    }
    EXPECT_EQ(Seen("/echo/refused/" + test.Path), 0);
  }
  // The same client still sends after all the refusals, and an ordinary blank in a value is
  // allowed.
  const TEcho clean =
    Echo(FClient->Post(FClient->CreateRequest("echo/clean")->WithBody("x")->WithHeader("X-Test", "a b")));
  EXPECT_EQ(clean.Header("X-Test"), "a b");
}

TEST_F(HttpClientTest, HeaderNamesAreTokensAndValuesHoldNoControlCharacters)
{
  struct TCase
  {
    std::string Path;
    std::string Name;
    std::string Value;
    std::string Error;
  };
  const std::string notToken = "\" is not an HTTP token";
  const std::vector<TCase> cases{
    {"host", "Host: evil.example\tX", "v", "The header name \"Host: evil.example\\tX" + notToken},
    {"equals", "X-A=B", "v", "The header name \"X-A=B" + notToken},
    {"empty", "", "v", "The header name \"" + notToken},
    {"blank", "X A", "v", "The header name \"X A" + notToken},
    {"quote", "X\"A", "v", "The header name \"X\"A" + notToken},
    {"escape", "X-Test", "a\x1b[2Jb", "The value of the header \"X-Test\" holds the control character \\x1B"},
    {"delete", "X-Test", "a\x7f", "The value of the header \"X-Test\" holds the control character \\x7F"},
    {"vertical-tab", "X-Test", "a\vb", "The value of the header \"X-Test\" holds the control character \\x0B"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Path);
    // Each header is tried twice: through WithHeader, and as a "name=value" line added straight to
    // the list, which must not get round the checks.
    for (const bool direct : {false, true}) {
      if (direct && test.Name.find('=') != std::string::npos)
        continue; // written into the list, it is the name and value it splits into
      // The suffix gives the two ways separate paths and so separate counts.
      const std::string path = "echo/token/" + test.Path + (direct ? "/list" : "/with");
      const IHttpRequestPtr request = FClient->CreateRequest(path);
      try {
        if (direct)
          request->GetHeaders().Add(test.Name + "=" + test.Value);
        else
          request->WithHeader(test.Name, test.Value);
        FClient->Get(request);
        ADD_FAILURE() << "the request was sent";
      } catch (const Kavlo::Platform::EArgumentException& error) {
        EXPECT_EQ(error.Message(), test.Error);
      }
      EXPECT_EQ(Seen("/" + path), 0);
    }
  }
  // Every token character names a header, and a tab stands in a value.
  const std::string name = "X-!#$%&'*+.^_`|~09";
  const TEcho clean = Echo(FClient->Get(FClient->CreateRequest("echo/token")->WithHeader(name, "a\tb")));
  EXPECT_EQ(clean.Header(name), "a\tb");
  // The first case tried to pass a Host header off as part of a name; the one that arrives is
  // still the client's own.
  EXPECT_EQ(clean.Header("Host"), "127.0.0.1:" + std::to_string(FServer->Port()));
}

TEST_F(HttpClientTest, TheUserAgentAndAPartsContentTypeCannotAddHeaders)
{
  try {
    // The setter itself refuses the text, and the agent set before stays in force, as the checks
    // after the catch show.
    FClient->SetUserAgent("UA\r\nEvil: 3");
    ADD_FAILURE() << "the user agent was taken";
  } catch (const Kavlo::Platform::EArgumentException& error) {
    EXPECT_EQ(error.Message(), "The value of the header \"User-Agent\" holds a CR, LF or NUL character");
  }
  EXPECT_EQ(FClient->GetUserAgent(), "Kavlo.HttpClient");
  const TEcho agent = Echo(FClient->Get(FClient->CreateRequest("echo/agent")));
  EXPECT_EQ(agent.Header("User-Agent"), "Kavlo.HttpClient");
  EXPECT_EQ(agent.Header("Evil"), "<absent>");

  TTempFolder folder;
  folder.Write("upload.txt", "uploaded bytes");
  try {
    // The content type of a file is written into the head of its part inside the body, where a
    // line break would start another header line. The message names the part by its field, "doc".
    FClient->Post(FClient->CreateRequest("echo/part")
                    ->WithParameter("name", "value")
                    ->WithFile(folder.File("upload.txt"), "doc", "text/plain\r\nEvil: 3"));
    ADD_FAILURE() << "the request was sent";
  } catch (const Kavlo::Platform::EArgumentException& error) {
    EXPECT_EQ(error.Message(), "The content type of the form part \"doc\" holds a control character");
  }
  EXPECT_EQ(Seen("/echo/part"), 0);
}

TEST_F(HttpClientTest, ParameterAndSegmentNamesHoldingEqualsAreRefused)
{
  const std::string error = "\" holds \"=\"";
  const std::pair<std::function<void(IHttpRequest&)>, std::string> cases[] = {
    {[](IHttpRequest& r) { r.WithParameter("a=b", "c"); }, "The parameter name \"a=b" + error},
    {[](IHttpRequest& r) { r.AddUrlSegement("id=x", "7"); }, "The URL segment name \"id=x" + error},
  };
  for (const auto& [fill, message] : cases) {
    SCOPED_TRACE(message);
    // Both methods are tried, as GET carries parameters in the URL and POST in the body.
    for (const THttpMethod method : {THttpMethod::GET, THttpMethod::POST}) {
      const IHttpRequestPtr request = FClient->CreateRequest("echo/equals/{id}");
      request->SetHttpMethod(method);
      try {
        fill(*request);
        FClient->Send(request);
        ADD_FAILURE() << "the request was sent";
      } catch (const Kavlo::Platform::EArgumentException& refused) {
        EXPECT_EQ(refused.Message(), message);
      }
    }
  }
  // A request that slipped out could have used either target, with the placeholder left in place
  // or with it filled, so both counts are added and must give 0.
  EXPECT_EQ(Seen("/echo/equals/%7Bid%7D") + Seen("/echo/equals/7"), 0);
  // A value keeps its "=", encoded.
  const IHttpRequestPtr request = FClient->CreateRequest("echo/equals/{id}");
  request->WithParameter("a", "b=c")->AddUrlSegement("id", "x=y");
  // The equals sign of a value becomes "%3D" in the path as well as in the query, so the only
  // plain one separates name and value.
  EXPECT_EQ(Echo(FClient->Get(request)).Target, "/echo/equals/x%3Dy?a=b%3Dc");
  EXPECT_EQ(Echo(FClient->Post(request)).Body, "a=b%3Dc");
}

TEST_F(HttpClientTest, MultipartPostCarriesFieldsAndFiles)
{
  TTempFolder folder;
  folder.Write("upload.txt", "uploaded bytes");
  const IHttpRequestPtr request = FClient->CreateRequest("echo/upload")
                                    ->WithParameter("name", "value")
                                    ->WithFile(folder.File("upload.txt"), "doc", "text/plain");
  const TEcho echo = Echo(FClient->Post(request));
  // After the send, the request holds the content type with the boundary that was generated for
  // it.
  EXPECT_EQ(echo.Header("Content-Type"), request->GetContentType());
  EXPECT_TRUE(echo.Header("Content-Type").starts_with("multipart/form-data; boundary=-----------"));
  // The multipart body stays with the request and can still be read in full after it was sent.
  EXPECT_EQ(echo.Body, ReadAll(*request->GetBody()));
  // Searched as one piece, so the part's head, the blank line and the file's bytes must follow
  // each other directly.
  EXPECT_NE(
    echo.Body.find("name=\"doc\"; filename=\"upload.txt\"\r\nContent-Type: text/plain\r\n\r\nuploaded bytes\r\n"),
    std::string::npos);
}

TEST_F(HttpClientTest, AFilesPathAndFieldNameArriveWholeWhateverTheyHold)
{
  struct TCase
  {
    std::string FileName;
    std::string FieldName; // empty: the file name
  };
  // The names hold characters that also serve as separators in lists, "=" and ",". Neither the
  // path nor the field name may be cut at them.
  const TCase cases[] = {
    {"a=b.txt", "doc"},
    {"a,b.txt", ""},
    {"plain.txt", "first,second"},
    {"plain.txt", "key=value"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.FileName + " as " + test.FieldName);
    TTempFolder folder;
    folder.Write(test.FileName, "bytes of " + test.FileName);
    const IHttpRequestPtr request =
      FClient->CreateRequest("echo/upload")->WithFile(folder.File(test.FileName), test.FieldName, "text/plain");
    TEcho echo;
    // A throw is recorded as a failure of this case only, and the loop goes on with the next one.
    EXPECT_NO_THROW(echo = Echo(FClient->Post(request)));
    // An empty field name falls back to the file name: "a,b.txt" with "" is expected as
    // name="a,b.txt"; filename="a,b.txt".
    const std::string field = test.FieldName.empty() ? test.FileName : test.FieldName;
    EXPECT_NE(echo.Body.find("name=\"" + field + "\"; filename=\"" + test.FileName +
                             "\"\r\nContent-Type: text/plain\r\n\r\nbytes of " + test.FileName + "\r\n"),
              std::string::npos)
      << echo.Body;
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOrReturned)
{
  const TEcho followed = Echo(FClient->Get(FClient->CreateRequest("redirect/a")));
  EXPECT_EQ(followed.Target, "/echo/redirected");

  // With following switched off the 302 is an ordinary response, and its headers and body can be
  // read.
  const IHttpResponsePtr refused = FClient->Get(FClient->CreateRequest("redirect/b")->WillNotFollowRedirects());
  EXPECT_EQ(refused->GetStatusCode(), 302);
  EXPECT_EQ(refused->GetHeaders().Values("Location"), "/echo/redirected");
  EXPECT_EQ(refused->GetResponse(), "moved");
  EXPECT_EQ(refused->GetErrorMessage(), "Moved Temporarily");
}

TEST_F(HttpClientTest, BasicAuthenticationAnswersOneChallengeWithOneResend)
{
  struct TCase
  {
    std::string Path;
    THttpAuthType AuthType;
    std::string UserName;
    std::string Password;
    int Status; // 0: the send fails with a login failure
    int Requests;
  };
  // A first request goes out without credentials, so a right password takes two. A wrong one also
  // takes two, since it is not tried again. Without a user name, or with no offered scheme the
  // client may use, there is nothing to resend and the count stays 1. With type None the 401 is
  // handed back as a response instead of a failure.
  const TCase cases[] = {
    {"/auth/right", THttpAuthType::Basic, "user", "pass", 200, 2},
    {"/auth/wrong", THttpAuthType::Basic, "user", "nope", 0, 2},
    {"/auth/nouser", THttpAuthType::Basic, "", "pass", 0, 1},
    {"/auth/offered-ntlm-only", THttpAuthType::NegotiateOrNtlm, "user", "pass", 0, 1},
    {"/auth/none", THttpAuthType::None, "user", "pass", 401, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    // The client keeps these settings between rounds, so all three are set for every case.
    FClient->SetAuthType(c.AuthType);
    FClient->SetUserName(c.UserName);
    FClient->SetPassword(c.Password);
    const IHttpRequestPtr request = FClient->CreateRequest(c.Path);
    if (c.Status != 0) {
      const IHttpResponsePtr response = FClient->Get(request);
      EXPECT_EQ(response->GetStatusCode(), c.Status);
      EXPECT_EQ(response->GetResponse(), c.Status == 200 ? "welcome" : "denied");
    } else {
      const EHttpClientException error = SendFailure([&] { FClient->Get(request); });
      EXPECT_EQ(error.ErrorCode(), 12015u);
      EXPECT_EQ(error.Message(), ": Login failure.");
      // The password must not show up in an error text that may be displayed or logged.
      EXPECT_EQ(error.Message().find(c.Password), std::string::npos);
    }
    EXPECT_EQ(Seen(c.Path), c.Requests);
  }
}

// A server with Windows authentication offers Negotiate and NTLM. Without a
// Kerberos ticket Negotiate cannot log in, so the client answers NTLM with
// the user name and password; with one, it keeps to Negotiate.
TEST_F(HttpClientTest, NegotiateOrNtlmAnswersNtlmUnlessAKerberosTicketIsAtHand)
{
  struct TCase
  {
    std::string Path;
    bool Ticket;
    std::string Password;
    int Status;                 // 0: the send fails with a login failure
    std::string Authorizations; // what the server saw; empty: no NTLM message
  };
  // The list has an entry for each request: "-" for the first, without credentials, then NTLM
  // messages 1 and 3. Message 2 is the server's challenge and so does not appear. A wrong password
  // fails only after message 3, which is why the first two rows have the same list.
  const TCase cases[] = {
    {"/windows/right", false, "pass", 200, "-,NTLM1,NTLM3"},
    {"/windows/wrong", false, "nope", 0, "-,NTLM1,NTLM3"},
    {"/windows/ticket", true, "pass", 0, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    // In the ticket case the probe only claims that a ticket exists. Negotiate is chosen, the
    // login fails, and the client must not turn to NTLM afterwards.
    SetKerberosTicketProbe(c.Ticket ? +[] { return true; } : +[] { return false; });
    FClient->SetAuthType(THttpAuthType::NegotiateOrNtlm);
    FClient->SetUserName("user");
    FClient->SetPassword(c.Password);
    const IHttpRequestPtr request = FClient->CreateRequest(c.Path);
    if (c.Status != 0) {
      const IHttpResponsePtr response = FClient->Get(request);
      EXPECT_EQ(response->GetStatusCode(), c.Status);
      EXPECT_EQ(response->GetResponse(), "welcome");
    } else {
      EXPECT_EQ(SendFailure([&] { FClient->Get(request); }).ErrorCode(), 12015u);
    }
    const std::string seen = FClient->Get(FClient->CreateRequest("authorizations" + c.Path))->GetResponse();
    // Only the absence of NTLM is required here; whatever else was recorded for the path is left
    // open.
    if (c.Authorizations.empty())
      EXPECT_EQ(seen.find("NTLM"), std::string::npos) << seen;
    else
      EXPECT_EQ(seen, c.Authorizations);
  }
  // The probe outlives the test, so leaving it set would steer the choice in tests that run later.
  SetKerberosTicketProbe(nullptr);
}

namespace {

// A Kerberos credential cache file (format 4, big-endian) holding one ticket
// granting ticket of user@TESTS.INVALID that ends at the given time. The
// ticket's bytes are made up: only the cache is looked at, no KDC.
std::string CredentialCache(std::uint32_t endTime)
{
  std::string bytes;
  // High byte first: 0x0504 becomes the bytes 05 04.
  const auto u16 = [&bytes](std::uint16_t value) {
    bytes += static_cast<char>(value >> 8);
    bytes += static_cast<char>(value & 0xFF);
  };
  const auto u32 = [&u16](std::uint32_t value) {
    u16(static_cast<std::uint16_t>(value >> 16));
    u16(static_cast<std::uint16_t>(value & 0xFFFF));
  };
  // A counted string is a 32-bit length and the bytes, with no terminator: "ticket" is written as
  // 00 00 00 06 and six characters.
  const auto data = [&bytes, &u32](std::string_view text) {
    u32(static_cast<std::uint32_t>(text.size()));
    bytes += text;
  };
  // The realm is written before the components but is not part of the count: the user has the
  // count 1, the ticket's service the count 2.
  const auto principal = [&](std::initializer_list<std::string_view> components) {
    u32(1); // a principal name
    u32(static_cast<std::uint32_t>(components.size()));
    data("TESTS.INVALID");
    for (const std::string_view component : components)
      data(component);
  };
  u16(0x0504);
  u16(0); // no header fields
  // The first principal is the owner of the cache. The next two open the single credential: its
  // client, then its service, which marks it as a ticket granting ticket.
  principal({"user"});
  principal({"user"});
  principal({"krbtgt", "TESTS.INVALID"});
  u16(18); // an AES-256 session key
  data(std::string(32, '\0'));
  const auto now = static_cast<std::uint32_t>(std::time(nullptr));
  // The order is fixed: authentication, start, end, and the limit for renewal. The first two lie a
  // minute back, so the ticket has already begun.
  for (const std::uint32_t time : {now - 60, now - 60, endTime, endTime})
    u32(time);
  bytes += '\0';   // not a session-key ticket
  u32(0x40E10000); // forwardable, renewable, initial, pre-authenticated
  u32(0);          // no addresses
  u32(0);          // no authorization data
  data("ticket");
  // The second ticket field has to be present even when it is empty.
  data("");
  return bytes;
}

} // namespace

// The default probe asks GSS-API for the Kerberos credentials the user
// holds; only the credential cache is read.
TEST(KerberosTicket, TheDefaultProbeFindsATicketInTheCredentialCache)
{
  Kavlo::Testing::TTempFolder folder;
  Kavlo::Testing::TScopedEnvironment environment;
  // Both variables name files that do not exist in the test's folder. This keeps the machine's own
  // Kerberos settings out, and a client keytab from supplying credentials of its own.
  environment.Set("KRB5_CONFIG", folder.File("no-krb5.conf"));
  environment.Set("KRB5_CLIENT_KTNAME", "FILE:" + folder.File("no-keytab"));
  const auto now = static_cast<std::uint32_t>(std::time(nullptr));
  folder.Write("valid", CredentialCache(now + 3600));
  // Ended 30 seconds ago after starting 60 seconds ago, so its times are consistent and only the
  // end decides.
  folder.Write("expired", CredentialCache(now - 30));
  // No file is written for "missing": a cache that is not there must give false, not an error.
  const std::pair<std::string, bool> cases[] = {{"missing", false}, {"valid", true}, {"expired", false}};
  for (const auto& [cache, ticket] : cases) {
    SCOPED_TRACE(cache);
    environment.Set("KRB5CCNAME", "FILE:" + folder.File(cache));
    EXPECT_EQ(HasDefaultKerberosTicket(), ticket);
  }
}

TEST_F(HttpClientTest, CancellingEndsTheSendAndTheNextSendGetsItsOwnAnswer)
{
  const ICancellationTokenSourcePtr early = TCancellationTokenSourceFactory::Create();
  // Cancelled before the send begins, so the send must notice the state the token is already in,
  // not just a change.
  early->Cancel();
  const EHttpClientException before =
    SendFailure([&] { FClient->Get(FClient->CreateRequest("slow/before"), early->Token()); });
  EXPECT_EQ(before.Message(), "Request cancelled");
  EXPECT_EQ(before.ErrorCode(), 12017u);

  const ICancellationTokenSourcePtr source = TCancellationTokenSourceFactory::Create();
  std::thread canceller([&] {
    // The delay lets the request reach the slow path, so that this cancel meets a send under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    source->Cancel();
  });
  const EHttpClientException during =
    SendFailure([&] { FClient->Get(FClient->CreateRequest("slow/during"), source->Token()); });
  // The thread uses source by reference and must end before source goes out of scope.
  canceller.join();
  EXPECT_EQ(during.ErrorCode(), 12017u);

  // The client is used again straight after two cancelled sends; the target shows that the answer
  // belongs to this request and is no leftover.
  EXPECT_EQ(Echo(FClient->Get(FClient->CreateRequest("echo/after"))).Target, "/echo/after");
}

TEST_F(HttpClientTest, ResponseTimeoutEndsTheSend)
{
  const IHttpRequestPtr request = FClient->CreateRequest("slow/timeout");
  // The request's own limit of 300 ms takes the place of the 60000 ms that SetUp gave the client.
  request->SetResponseTimeout(300);
  const EHttpClientException error = SendFailure([&] { FClient->Get(request); });
  EXPECT_EQ(error.Message(), "Timed out: Timeout.");
  EXPECT_EQ(error.ErrorCode(), 12002u);

  const IHttpRequestPtr negative = FClient->CreateRequest("echo/negative");
  // The setter takes the value; the refusal comes when the request is sent, but before anything
  // reaches the server.
  negative->SetSendTimeout(-1);
  const EHttpClientException refused = SendFailure([&] { FClient->Get(negative); });
  EXPECT_EQ(refused.Message(), "Timeout values must be non-negative");
  EXPECT_EQ(refused.ErrorCode(), 87u);
  EXPECT_EQ(Seen("/echo/negative"), 0);
  EXPECT_EQ(Echo(FClient->Get(FClient->CreateRequest("echo/next"))).Target, "/echo/next");
}

TEST_F(HttpClientTest, SendTimeoutEndsAnUploadThatMakesNoProgress)
{
  // Larger than what the socket buffers of both ends take in.
  const std::string body(16 * 1024 * 1024, 'b');
  TDeafServer deaf;
  const IHttpClientPtr client = THttpClientFactory::CreateClient(deaf.BaseUri());
  client->SetResponseTimeout(0); // no limit: only the send time-out ends it
  client->SetSendTimeout(300);
  const IHttpRequestPtr request = client->CreateRequest("upload")->WithBody(body);
  // The safety net when the send time-out is not applied.
  const ICancellationTokenSourcePtr safety = TCancellationTokenSourceFactory::Create();
  // If the send time-out did not work, the upload would hang. This thread then cancels it after a
  // minute, and the test fails on the other error code instead of never ending.
  std::thread canceller([&] {
    if (safety->Token()->WaitFor(GenerousTimeoutMs) != Kavlo::Platform::TWaitResult::wrSignaled)
      safety->Cancel();
  });
  const EHttpClientException error = SendFailure([&] { client->Post(request, safety->Token()); });
  // Signals the waiting thread, so that join returns at once; without it the join would last the
  // full minute.
  safety->Cancel();
  canceller.join();
  EXPECT_EQ(error.Message(), "Timed out: Timeout.");
  EXPECT_EQ(error.ErrorCode(), 12002u);

  // A body that takes several writes goes out whole to a server that reads it.
  const std::string part = body.substr(0, 1024 * 1024);
  EXPECT_EQ(Echo(FClient->Post(FClient->CreateRequest("echo/upload")->WithBody(part))).Body, part);
}

TEST_F(HttpClientTest, BodiesOver4GiBAreRefusedBeforeAnythingIsSent)
{
  // The stream has no bytes to give, so the refusal can rest only on the size it reports.
  const IHttpRequestPtr request = FClient->CreateRequest("echo/huge")->WithBody(std::make_shared<THugeStream>());
  const EHttpClientException error = SendFailure([&] { FClient->Post(request); });
  EXPECT_EQ(error.ErrorCode(), 87u);
  EXPECT_EQ(error.Message(), "The request body is larger than 4 GiB");
  EXPECT_EQ(Seen("/echo/huge"), 0);
}

TEST_F(HttpClientTest, MaximumResponseSizeRefusesLargerBodies)
{
  // The limit is inclusive: 10 bytes pass and 11 are refused.
  FClient->SetMaxResponseSize(10);
  EXPECT_EQ(FClient->Get(FClient->CreateRequest("bytes/10"))->GetResponse(), "xxxxxxxxxx");
  const EHttpClientException error = SendFailure([&] { FClient->Get(FClient->CreateRequest("bytes/11")); });
  EXPECT_EQ(error.Message(), "Response size exceeds maximum allowed size");
  EXPECT_EQ(error.ErrorCode(), 122u);
}

TEST_F(HttpClientTest, ASecondSendWhileOneRunsIsRefusedWithoutDisturbingIt)
{
  const ICancellationTokenSourcePtr source = TCancellationTokenSourceFactory::Create();
  // The first send runs on its own thread and returns its error code, or 0 if it ended normally,
  // so the main thread can examine it later.
  auto first = std::async(std::launch::async, [&] {
    try {
      FClient->Get(FClient->CreateRequest("slow/first"), source->Token());
      return 0u;
    } catch (const EHttpClientException& e) {
      return e.ErrorCode();
    }
  });
  // Waits until the server has the first request; otherwise the second send might start first and
  // be the one that is accepted.
  while (Seen("/slow/first") == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  try {
    FClient->Get(FClient->CreateRequest("echo/second"));
    ADD_FAILURE() << "the second send was not refused";
  } catch (const Kavlo::Exception& e) {
    EXPECT_EQ(e.Message(), "A request is in progress.. winhttp is not reentrant!");
  }
  // A wait of zero only asks for the state: timeout means the first send is still running after
  // the refusal.
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  source->Cancel();
  // Only the cancel ended the first send.
  EXPECT_EQ(first.get(), 12017u);
  EXPECT_EQ(Seen("/echo/second"), 0);
}

TEST_F(HttpClientTest, BodiesAreSavedToFiles)
{
  TTempFolder folder;
  const std::string target = folder.File("downloads/out.txt");
  const IHttpResponsePtr saved = FClient->Get(FClient->CreateRequest("download")->WillSaveAsFile(target));
  EXPECT_EQ(TTempFolder::Read(target), "file content");
  EXPECT_EQ(saved->GetFileName(), target);
  // The body went to the file alone, so the response has no length and no stream to offer.
  EXPECT_EQ(saved->GetContentLength(), 0);
  EXPECT_EQ(saved->GetResponseStream(), nullptr);

  const IHttpResponsePtr offered = FClient->Get(FClient->CreateRequest("download"));
  EXPECT_FALSE(offered->GetIsStringResponse());
  EXPECT_EQ(offered->GetFileName(), "evil name.txt");
  // With no name given, the file is stored under the name the response carries, inside the folder
  // passed in.
  offered->SaveTo(folder.File("inbox"), "");
  EXPECT_EQ(TTempFolder::Read(folder.File("inbox/evil name.txt")), "file content");
  // The file must lie in the inbox only; a copy one level up would mean the name had led out of
  // the folder.
  EXPECT_FALSE(std::filesystem::exists(folder.File("evil name.txt")));
}

TEST_F(HttpClientTest, ErrorAnswersAreResponsesAndTransportFailuresAreErrors)
{
  // A 404 is an answer from the server and comes back as a response; only a send that gets no
  // answer raises.
  const IHttpResponsePtr missing = FClient->Get(FClient->CreateRequest("status/404"));
  EXPECT_EQ(missing->GetStatusCode(), 404);
  EXPECT_EQ(missing->GetErrorMessage(), "Not Found");

  const IHttpClientPtr nowhere = THttpClientFactory::CreateClient("http://127.0.0.1:" + std::to_string(ClosedPort()));
  const EHttpClientException refused = SendFailure([&] { nowhere->Get(nowhere->CreateRequest("x")); });
  EXPECT_EQ(refused.Message(), "Error connecting: Cannot connect.");
  EXPECT_EQ(refused.ErrorCode(), 12029u);

  // The client is created without complaint; the scheme is refused when a request is sent.
  const IHttpClientPtr ftp = THttpClientFactory::CreateClient("ftp://127.0.0.1");
  const EHttpClientException scheme = SendFailure([&] { ftp->Get(ftp->CreateRequest("x")); });
  EXPECT_EQ(scheme.Message(), "Error parsing Uri: Unrecognized scheme.");
  EXPECT_EQ(scheme.ErrorCode(), 12006u);
}
