/*
 * Creates requests and sends them one at a time through a single session that the client owns. The
 * verb methods go through SendAs, which stamps the method on the request, to Send, which gathers
 * the current settings and passes them to the session with the request and the token.
 */
#include "HttpClient/Kavlo.HttpClient.CurlClient.h"

#include "HttpClient/Kavlo.HttpClient.CurlTransfer.h"
#include "HttpClient/Kavlo.HttpClient.Headers.h"
#include "HttpClient/Kavlo.HttpClient.Request.h"

namespace Kavlo::Http {

THttpClient::THttpClient(IUriPtr uri) : FUri(std::move(uri)) {}

THttpClient::~THttpClient() = default;

void THttpClient::SetUserAgent(std::string value)
{
  // The check comes before the assignment, so a value it throws on leaves the earlier user agent
  // in place.
  CheckRequestHeader("User-Agent", value);
  FUserAgent = std::move(value);
}

IHttpRequestPtr THttpClient::CreateRequest(std::string_view resource)
{
  // An empty resource stands for the client's own URI. Both branches need the client to be owned
  // by a shared_ptr already, since shared_from_this throws std::bad_weak_ptr otherwise.
  if (resource.empty())
    return TRequest::Create(shared_from_this(), FUri);
  return TRequest::Create(shared_from_this(), resource);
}

IHttpRequestPtr THttpClient::CreateRequest(const IUriPtr& uri)
{
  return TRequest::Create(shared_from_this(), uri);
}

void THttpClient::UseSerializer(TUseSerializerFunc /*func*/)
{
  throw Platform::ENotImplemented("Serialization not implemented yet");
}

void THttpClient::UseSerializer(IRestSerializerPtr /*serializer*/)
{
  throw Platform::ENotImplemented("Serialization not implemented yet");
}

IHttpResponsePtr THttpClient::SendAs(THttpMethod method, const IHttpRequestPtr& request,
                                     const ICancellationTokenPtr& token)
{
  request->SetHttpMethod(method);
  return Send(request, token);
}

IHttpResponsePtr THttpClient::Get(const IHttpRequestPtr& request, const ICancellationTokenPtr& token)
{
  return SendAs(THttpMethod::GET, request, token);
}

IHttpResponsePtr THttpClient::Post(const IHttpRequestPtr& request, const ICancellationTokenPtr& token)
{
  return SendAs(THttpMethod::POST, request, token);
}

IHttpResponsePtr THttpClient::Patch(const IHttpRequestPtr& request, const ICancellationTokenPtr& token)
{
  return SendAs(THttpMethod::PATCH, request, token);
}

IHttpResponsePtr THttpClient::Put(const IHttpRequestPtr& request, const ICancellationTokenPtr& token)
{
  return SendAs(THttpMethod::PUT, request, token);
}

IHttpResponsePtr THttpClient::Delete(const IHttpRequestPtr& request, const ICancellationTokenPtr& token)
{
  return SendAs(THttpMethod::DELETE, request, token);
}

IHttpResponsePtr THttpClient::Send(const IHttpRequestPtr& request, const ICancellationTokenPtr& token)
{
  // With try_to_lock, a call that arrives while another thread is sending fails at once instead of
  // queueing. The lock is held until Exchange has returned or thrown.
  std::unique_lock lock(FRequestLock, std::try_to_lock);
  if (!lock.owns_lock())
    throw Exception("A request is in progress.. winhttp is not reentrant!");
  // Made at the first send and kept for later ones; doing this under the lock stops two threads
  // from both creating a session.
  if (!FSession)
    FSession = std::make_unique<TCurlSession>();

  // Filled anew for each send, so a property changed between two sends applies from the next one.
  TClientSettings settings;
  settings.BaseUri = GetBaseUri();
  settings.UserAgent = FUserAgent;
  settings.AuthType = FAuthType;
  settings.UseHttp2 = FUseHttp2;
  settings.EnableTLS1_3 = FEnableTLS1_3;
  settings.EnableCertificateRevocationCheck = FEnableCertificateRevocationCheck;
  settings.AllowSelfSignedCertificates = FAllowSelfSignedCertificates;
  settings.UserName = FUserName;
  settings.Password = FPassword;
  settings.ProxyUserName = FProxyUserName;
  settings.ProxyPassword = FProxyPassword;
  settings.ProxyUrl = FProxyUrl;
  settings.ProxyBypass = FProxyBypass;
  settings.MaxResponseSize = FMaxResponseSize;
  return FSession->Exchange(settings, request, token);
}

} // namespace Kavlo::Http
