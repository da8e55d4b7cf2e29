/*
 * Turns libcurl's numeric results into the step text and error code that the client reports.
 * MapCurlResult looks a transfer result up in a constant table, except that a failed peer
 * verification is split further by the certificate check's own result. MapCurlUrlResult covers URL
 * parsing with a single test. Nothing here keeps state, and the two mapping functions expect a
 * failure: a success code would also come out as an error.
 */
#include "HttpClient/Kavlo.HttpClient.CurlErrors.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>

namespace Kavlo::Http {

namespace {

constexpr std::string_view Connecting = "Error connecting";
constexpr std::string_view ParsingUri = "Error parsing Uri";
constexpr std::string_view HttpOptions = "Error setting http options";
constexpr std::string_view OpeningRequest = "Error opening request";

struct TCurlResultEntry
{
  CURLcode Result;
  TTransportError Error;
};

// The search takes the first row that matches, so a code listed twice would answer with the
// earlier one.
constexpr TCurlResultEntry CurlResults[] = {
  {CURLE_UNSUPPORTED_PROTOCOL, {{}, 12156}}, // the base scheme is checked first: only a redirect gets here
  {CURLE_FAILED_INIT, {OpeningRequest, 12004}},
  {CURLE_URL_MALFORMAT, {ParsingUri, 12005}},
  {CURLE_NOT_BUILT_IN, {HttpOptions, 12009}},
  {CURLE_COULDNT_RESOLVE_PROXY, {Connecting, 12178}},
  {CURLE_COULDNT_RESOLVE_HOST, {Connecting, 12007}},
  {CURLE_COULDNT_CONNECT, {Connecting, 12029}},
  {CURLE_INTERFACE_FAILED, {Connecting, 12029}},
  {CURLE_PROXY, {Connecting, 12030}},
  {CURLE_SSL_CONNECT_ERROR, {Connecting, 12157}},
  {CURLE_SSL_ENGINE_NOTFOUND, {Connecting, 12157}},
  {CURLE_SSL_ENGINE_SETFAILED, {Connecting, 12157}},
  {CURLE_SSL_CIPHER, {Connecting, 12157}},
  {CURLE_SSL_SHUTDOWN_FAILED, {{}, 12157}},
  {CURLE_SSL_CERTPROBLEM, {Connecting, 12044}},
  {CURLE_SSL_CLIENTCERT, {Connecting, 12044}},
  {CURLE_PEER_FAILED_VERIFICATION, {Connecting, 12175}},
  {CURLE_SSL_ISSUER_ERROR, {Connecting, 12045}},
  {CURLE_SSL_CRL_BADFILE, {Connecting, 12057}},
  {CURLE_SSL_INVALIDCERTSTATUS, {Connecting, 12057}},
  {CURLE_WEIRD_SERVER_REPLY, {{}, 12152}},
  {CURLE_GOT_NOTHING, {{}, 12152}},
  {CURLE_BAD_CONTENT_ENCODING, {{}, 12152}},
  {CURLE_HTTP2, {{}, 12030}},
  {CURLE_HTTP2_STREAM, {{}, 12030}},
  {CURLE_PARTIAL_FILE, {{}, 12030}},
  {CURLE_SEND_ERROR, {{}, 12030}},
  {CURLE_RECV_ERROR, {{}, 12030}},
  {CURLE_WRITE_ERROR, {{}, 1}},
  {CURLE_READ_ERROR, {{}, 1}},
  {CURLE_ABORTED_BY_CALLBACK, {{}, 1}},
  {CURLE_OPERATION_TIMEDOUT, {{}, 12002}},
  {CURLE_TOO_MANY_REDIRECTS, {{}, 12156}},
  {CURLE_LOGIN_DENIED, {{}, 12015}},
  {CURLE_AUTH_ERROR, {{}, 12015}},
  {CURLE_BAD_FUNCTION_ARGUMENT, {{}, 12009}},
  {CURLE_UNKNOWN_OPTION, {{}, 12009}},
  {CURLE_SETOPT_OPTION_SYNTAX, {{}, 12009}},
  {CURLE_OUT_OF_MEMORY, {{}, 12004}},
  {CURLE_UNRECOVERABLE_POLL, {{}, 12004}},
};

// Which certificate check failed.
std::uint32_t CertificateError(long verifyResult)
{
  // Asked first, so the six root and issuer codes share 12045 and need no case below.
  if (IsUntrustedRootError(verifyResult))
    return 12045;
  switch (verifyResult) {
  // libcurl checks the host name before it records the chain's result, so a
  // mismatch leaves that result unrecorded.
  case X509_V_OK:
  case X509_V_ERR_UNSPECIFIED:
  case X509_V_ERR_HOSTNAME_MISMATCH:
  case X509_V_ERR_IP_ADDRESS_MISMATCH:
    return 12038;
  case X509_V_ERR_CERT_NOT_YET_VALID:
  case X509_V_ERR_CERT_HAS_EXPIRED:
    return 12037;
  case X509_V_ERR_CERT_REVOKED:
    return 12170;
  case X509_V_ERR_INVALID_PURPOSE:
    return 12179;
  default:
    return 12175;
  }
}

} // namespace

// Has two users: CertificateError picks 12045 by it, and the verify callback of the self-signed
// mode accepts what it lists. A code added here is therefore no longer refused in that mode.
bool IsUntrustedRootError(long verifyResult)
{
  switch (verifyResult) {
  case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
  case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
  case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
  case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
  case X509_V_ERR_CERT_UNTRUSTED:
    return true;
  default:
    return false;
  }
}

TTransportError MapCurlResult(int curlCode, long verifyResult)
{
  // Handled ahead of the table because one libcurl code covers many causes: an expired certificate
  // gives 12037 and a revoked one 12170, both with the step "Error connecting".
  if (curlCode == CURLE_PEER_FAILED_VERIFICATION)
    return {Connecting, CertificateError(verifyResult)};
  const auto found = std::find_if(std::begin(CurlResults), std::end(CurlResults),
                                  [curlCode](const TCurlResultEntry& entry) { return entry.Result == curlCode; });
  // CURLE_OK would land here too, so callers test for success first.
  if (found == std::end(CurlResults))
    return {{}, 12004};
  return found->Error;
}

std::uint32_t MapCurlUrlResult(int urlCode)
{
  // A scheme that libcurl does not support or cannot read gives 12006, every other parse failure
  // 12005.
  return urlCode == CURLUE_UNSUPPORTED_SCHEME || urlCode == CURLUE_BAD_SCHEME ? 12006 : 12005;
}

} // namespace Kavlo::Http
