/*
 * Declares an HTTP client that keeps its settings in plain fields and hands out requests for its
 * base URI. The inline accessors only touch their field or the URI object, so changing a setting
 * opens no connection. Get, Post, Patch, Put, Delete and Send take a request and a cancellation
 * token and give back a response. The session pointer and the lock are the state that sends share.
 */
#pragma once

#include "HttpClient/Kavlo.HttpClient.h"

#include <memory>
#include <mutex>

namespace Kavlo::Http {

class TCurlSession;

// Sends one request at a time to the host of its base URI over libcurl. The
// session (with its connection cache) opens at the first send.
class THttpClient : public IHttpClient, public IHttpClientInternal, public std::enable_shared_from_this<THttpClient>
{
public:
  // The uri must not be null, as GetBaseUri and SetBaseUri call through it without a check.
  explicit THttpClient(IUriPtr uri);
  // Defined out of line because TCurlSession is incomplete here, and the unique_ptr that owns it
  // needs the full type to delete it.
  ~THttpClient() override;

  bool GetAllowSelfSignedCertificates() const override { return FAllowSelfSignedCertificates; }
  void SetAllowSelfSignedCertificates(bool value) override { FAllowSelfSignedCertificates = value; }
  std::string GetBaseUri() const override { return FUri->GetBaseUriString(); }
  // Changes the object FUri points to, not the pointer, so code that works on the object from
  // GetUri sees the new base as well.
  void SetBaseUri(std::string_view value) override { FUri->SetBaseUriString(value); }
  std::string GetUserAgent() const override { return FUserAgent; }
  // Refuses a text that is no header value (a CR LF would add a header).
  void SetUserAgent(std::string value) override;
  void SetAuthType(THttpAuthType value) override { FAuthType = value; }
  THttpAuthType GetAuthType() const override { return FAuthType; }
  bool GetUseHttp2() const override { return FUseHttp2; }
  void SetUseHttp2(bool value) override { FUseHttp2 = value; }
  bool GetEnableTLS1_3() const override { return FEnableTLS1_3; }
  void SetEnableTLS1_3(bool value) override { FEnableTLS1_3 = value; }
  bool GetEnableCertificateRevocationCheck() const override { return FEnableCertificateRevocationCheck; }
  void SetEnableCertificateRevocationCheck(bool value) override { FEnableCertificateRevocationCheck = value; }
  std::string GetUserName() const override { return FUserName; }
  void SetUserName(std::string value) override { FUserName = std::move(value); }
  std::string GetPassword() const override { return FPassword; }
  void SetPassword(std::string value) override { FPassword = std::move(value); }
  std::string GetProxyUserName() const override { return FProxyUserName; }
  void SetProxyUserName(std::string value) override { FProxyUserName = std::move(value); }
  std::string GetProxyPassword() const override { return FProxyPassword; }
  void SetProxyPassword(std::string value) override { FProxyPassword = std::move(value); }
  std::string GetProxyUrl() const override { return FProxyUrl; }
  void SetProxyUrl(std::string value) override { FProxyUrl = std::move(value); }
  std::string GetProxyBypass() const override { return FProxyBypass; }
  void SetProxyBypass(std::string value) override { FProxyBypass = std::move(value); }
  std::int32_t GetConnectionTimeout() const override { return FConnectionTimeout; }
  // Negative values are stored as they come; a request whose time-out is below 0 is refused when
  // it is sent.
  void SetConnectionTimeout(std::int32_t value) override { FConnectionTimeout = value; }
  std::int32_t GetSendTimeout() const override { return FSendTimeout; }
  void SetSendTimeout(std::int32_t value) override { FSendTimeout = value; }
  std::int32_t GetResponseTimeout() const override { return FResponseTimeout; }
  void SetResponseTimeout(std::int32_t value) override { FResponseTimeout = value; }
  std::int64_t GetMaxResponseSize() const override { return FMaxResponseSize; }
  void SetMaxResponseSize(std::int64_t value) override { FMaxResponseSize = value; }
  // An empty resource makes a request on the client's own URI object.
  IHttpRequestPtr CreateRequest(std::string_view resource) override;
  IHttpRequestPtr CreateRequest(const IUriPtr& uri) override;
  void UseSerializer(TUseSerializerFunc func) override;
  void UseSerializer(IRestSerializerPtr serializer) override;
  IHttpResponsePtr Get(const IHttpRequestPtr& request, const ICancellationTokenPtr& token) override;
  IHttpResponsePtr Post(const IHttpRequestPtr& request, const ICancellationTokenPtr& token) override;
  IHttpResponsePtr Patch(const IHttpRequestPtr& request, const ICancellationTokenPtr& token) override;
  IHttpResponsePtr Put(const IHttpRequestPtr& request, const ICancellationTokenPtr& token) override;
  IHttpResponsePtr Delete(const IHttpRequestPtr& request, const ICancellationTokenPtr& token) override;
  // One send at a time: a send while another runs fails at once.
  IHttpResponsePtr Send(const IHttpRequestPtr& request, const ICancellationTokenPtr& token) override;
  IUriPtr GetUri() const override { return FUri; }

private:
  IHttpResponsePtr SendAs(THttpMethod method, const IHttpRequestPtr& request, const ICancellationTokenPtr& token);

  const IUriPtr FUri;
  std::int32_t FConnectionTimeout = 0;
  std::int32_t FSendTimeout = 0;
  std::int32_t FResponseTimeout = 0;
  std::int64_t FMaxResponseSize = 0;
  std::unique_ptr<TCurlSession> FSession;
  std::string FUserAgent = "Kavlo.HttpClient";
  // With None a 401 answer goes back to the caller as an ordinary response; another type makes the
  // transfer answer the challenge with the user name and password.
  THttpAuthType FAuthType = THttpAuthType::None;
  std::string FUserName;
  std::string FPassword;
  std::string FProxyUserName;
  std::string FProxyPassword;
  // Empty means a direct connection, with the proxy environment variables ignored.
  std::string FProxyUrl;
  // Hosts to reach without the proxy, separated by semicolons, such as "hosta;hostb".
  std::string FProxyBypass;
  bool FUseHttp2 = false;
  // Off caps the connection at TLS 1.2; on allows 1.2 and 1.3.
  bool FEnableTLS1_3 = false;
  bool FEnableCertificateRevocationCheck = false;
  // Lets through a chain with an unknown or self-signed root, while dates, usage and host name are
  // still checked.
  bool FAllowSelfSignedCertificates = false;
  // Guards the single running send. The inline setters do not take it, so change settings between
  // sends.
  std::mutex FRequestLock;
};

} // namespace Kavlo::Http
