/*
 * Turns HTTP methods and transport error codes into text, percent-encodes strings and builds
 * ready-to-use clients. Both public encoders run through one byte-wise helper and differ just in
 * what a blank becomes. Error codes are looked up in a fixed table, with a hexadecimal text for
 * those it lacks. The factory parses a text into a URI object, then hands it to the overload that
 * creates the client and applies the shared default time-outs.
 */
#include "HttpClient/Kavlo.HttpClient.h"

#include "HttpClient/Kavlo.HttpClient.CurlClient.h"
#include "HttpClient/Kavlo.HttpClient.Errors.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace Kavlo::Http {

std::string HttpMethodToString(THttpMethod method)
{
  // There is no default label, so a value outside the enumeration falls through to the empty
  // string after the switch.
  switch (method) {
  case THttpMethod::GET:
    return "GET";
  case THttpMethod::POST:
    return "POST";
  case THttpMethod::PUT:
    return "PUT";
  case THttpMethod::PATCH:
    return "PATCH";
  case THttpMethod::DELETE:
    return "DELETE";
  }
  return {};
}

namespace {

// Plain ASCII ranges keep the answer independent of the locale; bytes of 0x80 and above fail each
// test and so get encoded.
bool IsUnreserved(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
    c == '.' || c == '~';
}

// Works byte by byte, so a multi-byte UTF-8 character becomes one "%XX" group per byte: "é" (C3
// A9) gives "%C3%A9". The blank argument is appended as given, without being encoded itself.
std::string PercentEncode(std::string_view text, std::string_view blank)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (const char ch : text) {
    // char may be signed; without the cast a byte such as 0xC3 would be negative and c >> 4 would
    // index outside Hex.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      result += ch;
    } else if (c == ' ') {
      result += blank;
    } else {
      result += '%';
      // High half first: "/" is 0x2F, which gives "2" and then "F".
      result += Hex[c >> 4];
      result += Hex[c & 0x0F];
    }
  }
  return result;
}

// The array size must follow the number of entries: too many do not compile, while too few would
// leave entries with code 0 and no text that a lookup of 0 would find. Codes are compared as
// signed numbers, so the last entry's key is negative.
constexpr std::array<std::pair<std::int32_t, std::string_view>, 48> ErrorTexts{{
  {12001, "Out of handles."},
  {12002, "Timeout."},
  {12004, "Internal error."},
  {12005, "Invalid url."},
  {12006, "Unrecognized scheme."},
  {12007, "Name not resolved."},
  {12009, "Invalid option."},
  {12011, "Option not settable."},
  {12012, "Shutdown."},
  {12015, "Login failure."},
  {12017, "Operation cancelled."},
  {12018, "Incorrect handle type."},
  {12019, "Incorrect handle state."},
  {12029, "Cannot connect."},
  {12030, "Connection error."},
  {12032, "Resend Request."},
  {12037, "A required certificate is not within its validity period."},
  {12038, "A certificate CN name does not match the passed value."},
  {12044, "The server requires SSL client Authentication."},
  {12045,
   "A certificate chain was processed, but terminated in a root certificate that is not trusted by the trust "
   "provider."},
  {12057, "Certificate revocation cannot be checked because the revocation server was offline."},
  {12100, "Cannot call before open."},
  {12101, "Cannot call before send."},
  {12102, "Cannot call after send."},
  {12103, "Cannot call after open."},
  {12150, "Header not found."},
  {12152, "Invalid server response."},
  {12153, "Invalid header"},
  {12154, "Invalid query request."},
  {12155, "Header already exists"},
  {12156, "Redirect failed."},
  {12157, "An error occurred with a secure channel."},
  {12166, "An error occurred executing the script code in the Proxy Auto-Configuration (PAC) file."},
  {12167, "The PAC file cannot be downloaded."},
  {12169, "Invalid certificate."},
  {12170, "A certificate has been revoked"},
  {12172, "Not Initialized."},
  {12175, "One or more errors were found in the Secure Sockets Layer (SSL) certificate sent by the server."},
  {12178, "A proxy for the specified URL cannot be located."},
  {12179, "A certificate is not valid for the requested usage"},
  {12180, "a proxy for the specified URL cannot be located."},
  {12181, "A larger number of headers were present in a response than WinHTTP could receive."},
  {12182, "The size of headers received exceeds the limit for the request handle"},
  {12183, "An overflow condition is encountered in the course of parsing chunked encoding."},
  {12184, "An incoming response exceeds an internal WinHTTP size limit."},
  {12185,
   "The context for the SSL client certificate does not have a private key associated with it. The client certificate "
   "may have been imported to the computer without the private key."},
  {12186,
   "The application does not have the required privileges to access the private key associated with the client "
   "certificate."},
  {static_cast<std::int32_t>(0x8000FFFF), "Unexpected value"},
}};

} // namespace

// A code missing from the table still yields a usable text: 87 gives "Unknown Error 0x00000057".
std::string ClientErrorText(std::int32_t code)
{
  const auto found =
    std::find_if(ErrorTexts.begin(), ErrorTexts.end(), [code](const auto& entry) { return entry.first == code; });
  if (found != ErrorTexts.end())
    return std::string(found->second);
  // Eight digits and the terminating null. The unsigned cast below makes a negative code print as
  // its 32-bit pattern, so -1 gives FFFFFFFF.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<std::uint32_t>(code));
  return std::string("Unknown Error 0x") + hex;
}

std::string UrlEncode(std::string_view text)
{
  return PercentEncode(text, "+");
}

std::string UrlEncodePathSegment(std::string_view text)
{
  return PercentEncode(text, "%20");
}

std::string ClientErrorToString(std::string_view prefix, std::int32_t code)
{
  return std::string(prefix) + ": " + ClientErrorText(code);
}

// Parsing happens before a client exists, so a bad text raises with the parser's reason appended
// and creates nothing.
IHttpClientPtr THttpClientFactory::CreateClient(std::string_view uri)
{
  IUriPtr parsed;
  std::string error;
  if (!TUriFactory::TryParseWithError(uri, true, parsed, error))
    throw EArgumentOutOfRangeException("Invalid Uri : " + error);
  return CreateClient(parsed);
}

// The defaults are read at the time of the call: changing them later affects clients created
// afterwards, not this one. The caller may still override each time-out on the returned client.
IHttpClientPtr THttpClientFactory::CreateClient(const IUriPtr& uri)
{
  const auto client = std::make_shared<THttpClient>(uri);
  client->SetConnectionTimeout(FDefaultConnectionTimeout);
  client->SetSendTimeout(FDefaultSendTimeout);
  client->SetResponseTimeout(FDefaultResponseTimeout);
  return client;
}

} // namespace Kavlo::Http
