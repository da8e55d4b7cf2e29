#pragma once

#include <cstdint>
#include <string_view>

// The one table that maps libcurl results onto the client's step texts and
// transport error codes.
namespace Kavlo::Http {

struct TTransportError
{
  std::string_view Step; // empty for errors after the request went out
  std::uint32_t Code;
};

// A CURLcode of a transfer. verifyResult is the certificate check's result
// (CURLINFO_SSL_VERIFYRESULT), which tells certificate failures apart.
TTransportError MapCurlResult(int curlCode, long verifyResult = 0);
// A CURLUcode of URL parsing.
std::uint32_t MapCurlUrlResult(int urlCode);
// Whether a certificate check (an X509_V_ERR_* code) failed only because the
// chain ends in an unknown or self-signed root.
bool IsUntrustedRootError(long verifyResult);

} // namespace Kavlo::Http
