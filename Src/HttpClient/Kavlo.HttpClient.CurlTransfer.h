#pragma once

#include "HttpClient/Kavlo.HttpClient.h"

#include <memory>

namespace Kavlo::Http {

// What a send takes from its client, copied when the send starts.
struct TClientSettings
{
  std::string BaseUri; // scheme, host and non-default port
  std::string UserAgent;
  THttpAuthType AuthType = THttpAuthType::None;
  bool UseHttp2 = false;
  bool EnableTLS1_3 = false;
  bool EnableCertificateRevocationCheck = false;
  bool AllowSelfSignedCertificates = false;
  std::string UserName;
  std::string Password;
  std::string ProxyUserName;
  std::string ProxyPassword;
  std::string ProxyUrl;
  std::string ProxyBypass;
  std::int64_t MaxResponseSize = 0;
};

// A libcurl multi handle: the connections a client keeps between sends.
class TCurlSession
{
public:
  TCurlSession();
  ~TCurlSession();
  TCurlSession(const TCurlSession&) = delete;
  TCurlSession& operator=(const TCurlSession&) = delete;

  // One exchange on the calling thread: it runs until the answer is complete,
  // the token is cancelled or the request's response time-out runs out.
  IHttpResponsePtr Exchange(const TClientSettings& settings, const IHttpRequestPtr& request,
                            const ICancellationTokenPtr& token);

private:
  void* FMulti;
};

} // namespace Kavlo::Http
