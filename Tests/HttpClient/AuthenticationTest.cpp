/*
 * Checks how authentication offers are read from header blocks and which scheme is then chosen for
 * a server or a proxy. Schemes are bit flags, so a set of offers is their OR and 0 means no
 * scheme. The ticket probe set through SetKerberosTicketProbe is shared state: the tests that
 * choose a scheme install their own, so the machine's credentials play no part, and put nullptr
 * back at the end.
 */
#include "HttpClient/Kavlo.HttpClient.Authentication.h"

#include <gtest/gtest.h>

using namespace Kavlo::Http;

TEST(Authentication, OfferedSchemesComeFromTheNamedHeadersOnly)
{
  const std::string block = "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Negotiate\r\n"
                            "www-authenticate: NTLM\r\nProxy-Authenticate: Basic realm=\"p\"\r\n\r\n";
  // Both spellings of the header name count, and their offers are combined; the proxy's Basic
  // stays out.
  EXPECT_EQ(OfferedSchemes(block, "WWW-Authenticate"), AuthNegotiate | AuthNtlm);
  EXPECT_EQ(OfferedSchemes(block, "Proxy-Authenticate"), AuthBasic);
  EXPECT_EQ(OfferedSchemes("HTTP/1.1 401 x\r\n\r\n", "WWW-Authenticate"), 0u);
  EXPECT_FALSE(HasHandshakeToken(block, "WWW-Authenticate"));
  // Data after the scheme name marks a handshake under way, while the bare names in block are only
  // offers.
  EXPECT_TRUE(HasHandshakeToken("WWW-Authenticate: NTLM TlRMTVNTUAACAAAA\r\n", "WWW-Authenticate"));
}

TEST(Authentication, ChoosingASchemeFollowsTheClientsAuthenticationType)
{
  SetKerberosTicketProbe([] { return true; });
  EXPECT_EQ(ChooseAuth(THttpAuthType::NegotiateOrNtlm, AuthNegotiate | AuthNtlm), AuthNegotiate);
  EXPECT_EQ(ChooseAuth(THttpAuthType::NegotiateOrNtlm, AuthNtlm | AuthBasic), AuthNtlm);
  EXPECT_EQ(ChooseAuth(THttpAuthType::NegotiateOrNtlm, AuthBasic), 0u);
  EXPECT_EQ(ChooseAuth(THttpAuthType::Basic, AuthNtlm), 0u);
  EXPECT_EQ(ChooseAuth(THttpAuthType::Basic, AuthNtlm | AuthBasic), AuthBasic);
  EXPECT_EQ(ChooseAuth(THttpAuthType::None, AuthBasic), 0u);
  // The proxy choice takes no authentication type. It prefers NTLM to Basic, and Digest alone
  // yields nothing.
  EXPECT_EQ(ChooseProxyAuth(AuthBasic | AuthNtlm), AuthNtlm);
  EXPECT_EQ(ChooseProxyAuth(AuthDigest), 0u);
  SetKerberosTicketProbe(nullptr);
}

// Negotiate takes only a Kerberos ticket: without one, NTLM (or for a proxy
// Basic) is answered where offered, and Negotiate only where nothing else is.
TEST(Authentication, NegotiateIsChosenOnlyWhenItCanLogIn)
{
  struct TCase
  {
    unsigned Offered;
    bool Ticket;
    unsigned Server; // for NegotiateOrNtlm
    unsigned Proxy;
  };
  // The fourth row shows where the two part: without a ticket the proxy falls back to Basic, but
  // NegotiateOrNtlm does not allow Basic for a server, so Negotiate stays.
  const TCase cases[] = {
    {AuthNegotiate | AuthNtlm, true, AuthNegotiate, AuthNegotiate},
    {AuthNegotiate | AuthNtlm, false, AuthNtlm, AuthNtlm},
    {AuthNegotiate | AuthNtlm | AuthBasic, false, AuthNtlm, AuthNtlm},
    {AuthNegotiate | AuthBasic, false, AuthNegotiate, AuthBasic},
    {AuthNegotiate | AuthBasic, true, AuthNegotiate, AuthNegotiate},
    {AuthNegotiate, false, AuthNegotiate, AuthNegotiate},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "offered " << c.Offered << (c.Ticket ? " with" : " without") << " a ticket");
    // The unary plus turns each lambda into a function pointer; the two closure types have no
    // common type for the conditional.
    SetKerberosTicketProbe(c.Ticket ? +[] { return true; } : +[] { return false; });
    EXPECT_EQ(ChooseAuth(THttpAuthType::NegotiateOrNtlm, c.Offered), c.Server);
    EXPECT_EQ(ChooseProxyAuth(c.Offered), c.Proxy);
  }
  SetKerberosTicketProbe(nullptr);
}
