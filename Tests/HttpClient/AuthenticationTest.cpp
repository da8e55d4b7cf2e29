#include "HttpClient/Kavlo.HttpClient.Authentication.h"

#include <gtest/gtest.h>

using namespace Kavlo::Http;

TEST(Authentication, OfferedSchemesComeFromTheNamedHeadersOnly)
{
  const std::string block = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Negotiate\r\n"
                            "www-authenticate: NTLM\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n";
  EXPECT_EQ(OfferedSchemes(block, "WWW-Authenticate"), AuthNegotiate | AuthNtlm);
  EXPECT_EQ(OfferedSchemes(block, "Proxy-Authenticate"), AuthBasic);
  EXPECT_EQ(OfferedSchemes("HTTP/1.1 401 x\r\n\r\n", "WWW-Authenticate"), 0u);
  EXPECT_FALSE(HasHandshakeToken(block, "WWW-Authenticate"));
  EXPECT_TRUE(HasHandshakeToken("WWW-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n", "WWW-Authenticate"));
}

TEST(Authentication, ChoosingASchemeFollowsTheClientsAuthenticationType)
{
  EXPECT_EQ(ChooseAuth(THttpAuthType::NegotiateOrNtlm, AuthNegotiate | AuthNtlm), AuthNegotiate);
  EXPECT_EQ(ChooseAuth(THttpAuthType::NegotiateOrNtlm, AuthNtlm | AuthBasic), AuthNtlm);
  EXPECT_EQ(ChooseAuth(THttpAuthType::NegotiateOrNtlm, AuthBasic), 0u);
  EXPECT_EQ(ChooseAuth(THttpAuthType::Basic, AuthNtlm), 0u);
  EXPECT_EQ(ChooseAuth(THttpAuthType::Basic, AuthNtlm | AuthBasic), AuthBasic);
  EXPECT_EQ(ChooseAuth(THttpAuthType::None, AuthBasic), 0u);
  EXPECT_EQ(ChooseProxyAuth(AuthBasic | AuthNtlm), AuthNtlm);
  EXPECT_EQ(ChooseProxyAuth(AuthDigest), 0u);
}
