#pragma once

#include "HttpClient/Kavlo.HttpClient.h"

#include <string_view>

// Choosing how to answer a 401 or 407 challenge.
namespace Kavlo::Http {

// Scheme bits, as servers offer them.
inline constexpr unsigned AuthBasic = 0x1;
inline constexpr unsigned AuthNtlm = 0x2;
inline constexpr unsigned AuthDigest = 0x8;
inline constexpr unsigned AuthNegotiate = 0x10;

// The schemes offered by the headers of that name (WWW-Authenticate or
// Proxy-Authenticate) in a raw header block.
unsigned OfferedSchemes(std::string_view headerBlock, std::string_view headerName);
// A challenge that carries a token ("NTLM TlRMTVNT...") is a step of a
// handshake under way, not a refusal.
bool HasHandshakeToken(std::string_view headerBlock, std::string_view headerName);
// The server scheme for the client's authentication type; 0 when none fits.
// NegotiateOrNtlm answers Negotiate only when it can log in (a Kerberos
// ticket is at hand) or NTLM is not offered; else NTLM, which takes the
// user name and password.
unsigned ChooseAuth(THttpAuthType authType, unsigned supported);
// The proxy scheme: Negotiate (by the same rule), else NTLM, else Basic; 0
// when none is offered.
unsigned ChooseProxyAuth(unsigned supported);

// Tells whether Negotiate can log in.
using TKerberosTicketProbe = bool (*)();
// Replaces how the choice finds out whether a Kerberos ticket is at hand
// (tests); nullptr restores the default, which asks GSS-API for the
// default initiator credentials of the Kerberos mechanism.
void SetKerberosTicketProbe(TKerberosTicketProbe probe);
// The default answer: libcurl answers Negotiate and the user's credential
// cache holds a ticket (no KDC is asked).
bool HasDefaultKerberosTicket();

} // namespace Kavlo::Http
