/*
 * Runs a client against local TLS servers that present freshly written self-signed certificates,
 * and checks which certificate and redirect problems are refused and which a setting lets through.
 * A test gets a server from Serve, binds a client to its address through Client, and either reads
 * the echoed request or captures the exception with SendFailure to compare its code and exact
 * message.
 */
#include "HttpClient/Kavlo.HttpClient.h"

#include "SendFailure.h"
#include "Support/TempFolder.h"
#include "TestCertificate.h"
#include "TestServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kavlo::Http;
using Kavlo::Testing::TTempFolder;

namespace {

class HttpsClientTest : public testing::Test
{
protected:
  // Day counts are offsets from now: -1 and 30 give a certificate that is currently valid, -30 and
  // -1 one that expired yesterday, 1 and 30 one that starts tomorrow.
  std::unique_ptr<TTestServer> Serve(const std::string& subjectAltName, long notBeforeDays, long notAfterDays)
  {
    // The counter advances only here, so the key below shares the number: the first call writes
    // 1.crt and 1.key, the next 2.crt and 2.key.
    const std::string certificate = FFolder.File(std::to_string(++FCount) + ".crt");
    const std::string key = FFolder.File(std::to_string(FCount) + ".key");
    WriteSelfSignedCertificate(certificate, key, subjectAltName, notBeforeDays, notAfterDays);
    return std::make_unique<TTestServer>(certificate, key);
  }

  static IHttpClientPtr Client(const TTestServer& server, bool allowSelfSigned)
  {
    const IHttpClientPtr client = THttpClientFactory::CreateClient(server.BaseUri());
    client->SetAllowSelfSignedCertificates(allowSelfSigned);
    return client;
  }

  TTempFolder FFolder;
  int FCount = 0;
};

} // namespace

TEST_F(HttpsClientTest, SelfSignedCertificatesPassOnlyWhenAllowed)
{
  const auto server = Serve("IP:127.0.0.1", -1, 30);
  const IHttpClientPtr strict = Client(*server, false);
  const EHttpClientException error = SendFailure([&] { strict->Get(strict->CreateRequest("echo/strict")); });
  EXPECT_EQ(error.ErrorCode(), 12045u);
  EXPECT_EQ(error.Message(),
            "Error connecting: A certificate chain was processed, but terminated in a root "
            "certificate that is not trusted by the trust provider.");

  const IHttpClientPtr lenient = Client(*server, true);
  const IHttpResponsePtr response = lenient->Get(lenient->CreateRequest("echo/lenient"));
  EXPECT_EQ(response->GetStatusCode(), 200);
  EXPECT_TRUE(response->GetResponse().starts_with("GET\n/echo/lenient\n"));
}

TEST_F(HttpsClientTest, AllowingSelfSignedCertificatesStillChecksHostNameAndDates)
{
  struct TCase
  {
    std::string SubjectAltName;
    long NotBeforeDays;
    long NotAfterDays;
    std::uint32_t Code;
  };
  // The first row fails on the host name alone, the other two on dates alone, so each code has one
  // cause.
  const TCase cases[] = {
    {"DNS:elsewhere.example", -1, 30, 12038},
    {"IP:127.0.0.1", -30, -1, 12037},
    {"IP:127.0.0.1", 1, 30, 12037},
  };
  for (const TCase& c : cases) {
    // Two rows share a name, so the start day is added to tell them apart in failure output.
    SCOPED_TRACE(c.SubjectAltName + " " + std::to_string(c.NotBeforeDays));
    const auto server = Serve(c.SubjectAltName, c.NotBeforeDays, c.NotAfterDays);
    const IHttpClientPtr client = Client(*server, true);
    const EHttpClientException error = SendFailure([&] { client->Get(client->CreateRequest("echo/x")); });
    EXPECT_EQ(error.ErrorCode(), c.Code);
    EXPECT_EQ(error.Message(), ClientErrorToString("Error connecting", static_cast<std::int32_t>(c.Code)));
  }
}

TEST_F(HttpsClientTest, RedirectFromHttpsToHttpNeedsTheDowngradeAllowed)
{
  const auto secure = Serve("IP:127.0.0.1", -1, 30);
  const TTestServer plain;
  const IHttpClientPtr client = Client(*secure, true);
  const IHttpRequestPtr request = client->CreateRequest("goto")->WithParameter("to", plain.BaseUri() + "/echo/down");

  const EHttpClientException refused = SendFailure([&] { client->Get(request); });
  EXPECT_EQ(refused.ErrorCode(), 12156u);
  EXPECT_EQ(refused.Message(), ": Redirect failed.");

  // Reusing the same request and client leaves this flag as the only difference between the
  // refused and the followed redirect.
  request->SetAllowHttpDowngrade(true);
  EXPECT_TRUE(client->Get(request)->GetResponse().starts_with("GET\n/echo/down\n"));
}
