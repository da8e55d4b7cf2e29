#pragma once

#include "HttpClient/Kavlo.HttpClient.CancellationToken.h"
#include "HttpClient/Kavlo.HttpClient.URI.h"
#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace Kavlo::Platform {
class TStringList;
class Variant;
} // namespace Kavlo::Platform

// What every piece of the HTTP client shares: methods, authentication kinds,
// the client's exception, error texts, URL encoding and the interfaces.
namespace Kavlo::Http {

using Platform::TStringList;

enum class THttpMethod { GET, POST, PUT, PATCH, DELETE };
// NegotiateOrNtlm answers Negotiate only when the user holds a Kerberos
// ticket (Negotiate takes no user name or password), else NTLM.
enum class THttpAuthType { None, Basic, NegotiateOrNtlm };

// Codes the client assigns itself; the others are transport error codes.
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_HANDLER_FAILED = 1;
inline constexpr std::uint32_t ERROR_HTTP_OUT_OF_HANDLES = 12001;
inline constexpr std::uint32_t ERROR_HTTP_TIMEOUT = 12002;
inline constexpr std::uint32_t ERROR_HTTP_INTERNAL_ERROR = 12004;
inline constexpr std::uint32_t ERROR_HTTP_UNRECOGNIZED_SCHEME = 12006;
inline constexpr std::uint32_t ERROR_HTTP_LOGIN_FAILURE = 12015;
inline constexpr std::uint32_t ERROR_HTTP_OPERATION_CANCELLED = 12017;

class KAVLO_API EHttpClientException : public Exception
{
public:
  EHttpClientException(std::string message, std::uint32_t errorCode)
    : Exception(std::move(message)), FErrorCode(errorCode)
  {}
  std::uint32_t ErrorCode() const { return FErrorCode; }

private:
  std::uint32_t FErrorCode;
};

// "GET", "POST", "PUT", "PATCH" or "DELETE": the method sent on the wire.
KAVLO_API std::string HttpMethodToString(THttpMethod method);
// Form and query encoding of the UTF-8 bytes: letters, digits and "-_.~" stay,
// a blank becomes "+", every other byte "%XX".
KAVLO_API std::string UrlEncode(std::string_view text);
// Encoding for one path segment: as UrlEncode, but a blank becomes "%20".
KAVLO_API std::string UrlEncodePathSegment(std::string_view text);
// The text of a transport error code ("Cannot connect.").
KAVLO_API std::string ClientErrorText(std::int32_t code);
// prefix + ": " + the text of the transport error code.
KAVLO_API std::string ClientErrorToString(std::string_view prefix, std::int32_t code);

class KAVLO_API IContentDisposition : public virtual Platform::IInterface
{
public:
  static constexpr Platform::TGUID IID = Platform::TGUID::FromLiteral("{BC849CF0-F39F-4258-9964-C6A48FC9F0C2}");

  virtual std::string GetDispositionType() const = 0;
  // The file name reduced to its base name, so it names no other folder;
  // none for "", "." and "..".
  virtual std::string GetFileName() const = 0;
};

class KAVLO_API IHttpResponse : public virtual Platform::IInterface
{
public:
  static constexpr Platform::TGUID IID = Platform::TGUID::FromLiteral("{CAF07179-6432-4AFA-8157-CC8DE8600EA9}");

  virtual std::string GetContentType() const = 0;
  // The body, or none once it went to a file.
  virtual std::shared_ptr<std::istream> GetResponseStream() const = 0;
  // The body as UTF-8 text; empty when the server offered it as a file.
  virtual std::string GetResponse() const = 0;
  virtual std::int32_t GetStatusCode() const = 0;
  virtual const TStringList& GetHeaders() const = 0;
  virtual bool GetIsStringResponse() const = 0;
  virtual std::string GetFileName() = 0;
  virtual std::int64_t GetContentLength() const = 0;
  virtual std::shared_ptr<IContentDisposition> GetContentDisposition() const = 0;
  virtual std::string GetErrorMessage() const = 0;
  // Writes the body to directory/fileName (the server's file name when empty).
  virtual void SaveTo(const std::string& directory, const std::string& fileName) = 0;
};

using IHttpResponsePtr = std::shared_ptr<IHttpResponse>;

class KAVLO_API IHttpRequest : public virtual Platform::IInterface
{
public:
  static constexpr Platform::TGUID IID = Platform::TGUID::FromLiteral("{6F143FFA-3F48-44C5-8462-4D8DF5B041BB}");
  using IHttpRequestPtr = std::shared_ptr<IHttpRequest>;

  // Name=value pairs sent as headers. A name that is not an HTTP token, or a
  // value holding a control character other than the tab (a CR or LF would
  // end the header's line early or add a header of its own), is refused
  // with EArgumentException naming the header: by WithHeader, the
  // Set.../With... calls of the named headers and WithContentType as they
  // write it, and by the send for one written into this list directly (or a
  // body charset that would end up in Content-Type); nothing is sent then.
  virtual TStringList& GetHeaders() = 0;
  // Name=value pairs; WithParameter refuses a name holding "=", which the
  // list would split there.
  virtual TStringList& GetParameters() = 0;
  // Name=value pairs a GET request puts into its resource: each "{name}"
  // (any case) becomes the value percent-encoded as one path segment
  // (UrlEncodePathSegment), so a value holding "/", "?" or "#" stays inside
  // its segment. Other methods leave the resource as it is. AddUrlSegement
  // refuses a name holding "=".
  virtual TStringList& GetUrlSegments() = 0;
  virtual std::string GetContentType() const = 0;
  virtual std::string GetAccept() const = 0;
  virtual std::string GetAcceptCharSet() const = 0;
  virtual std::string GetAcceptEncoding() const = 0;
  virtual std::string GetAcceptLanguage() const = 0;
  virtual bool GetFollowRedirects() const = 0;
  virtual bool GetAllowHttpDowngrade() const = 0;
  virtual THttpMethod GetHttpMethod() const = 0;
  virtual std::string GetSaveAsFile() const = 0;
  virtual std::string GetResource() const = 0;
  virtual std::int32_t GetConnectionTimeout() const = 0;
  virtual std::int32_t GetSendTimeout() const = 0;
  virtual std::int32_t GetResponseTimeout() const = 0;
  virtual void SetAccept(std::string_view value) = 0;
  virtual void SetAcceptCharSet(std::string_view value) = 0;
  virtual void SetAcceptEncoding(std::string_view value) = 0;
  virtual void SetAcceptLanguage(std::string_view value) = 0;
  virtual void SetContentType(std::string_view value) = 0;
  virtual void SetFollowRedirects(bool value) = 0;
  virtual void SetAllowHttpDowngrade(bool value) = 0;
  virtual void SetHttpMethod(THttpMethod value) = 0;
  virtual void SetSaveAsFile(std::string value) = 0;
  // The path without its leading "/"; changes the URI object for every holder.
  virtual void SetResource(std::string value) = 0;
  virtual void SetConnectionTimeout(std::int32_t value) = 0;
  virtual void SetSendTimeout(std::int32_t value) = 0;
  virtual void SetResponseTimeout(std::int32_t value) = 0;
  virtual std::int64_t GetContentLength() = 0;
  // The body positioned at its start, made from the parameters and files on
  // first use; none for GET.
  virtual std::shared_ptr<std::istream> GetBody() = 0;
  virtual std::string GetCharSet() const = 0;
  virtual IHttpRequestPtr WithAccept(std::string_view value) = 0;
  virtual IHttpRequestPtr WithAcceptEncoding(std::string_view value) = 0;
  virtual IHttpRequestPtr WithAcceptCharSet(std::string_view value) = 0;
  virtual IHttpRequestPtr WithAcceptLanguage(std::string_view value) = 0;
  virtual IHttpRequestPtr WithContentType(std::string_view contentType, std::string_view charSet = {}) = 0;
  virtual IHttpRequestPtr WithHeader(std::string_view name, std::string_view value) = 0;
  // The text in the given encoding ("utf-8" when empty; "utf-16le" also known).
  virtual IHttpRequestPtr WithBody(std::string_view text, std::string_view encoding = {}) = 0;
  // The stream as body, read from its start; encoding names its charset, if any.
  virtual IHttpRequestPtr WithBody(std::shared_ptr<std::istream> stream, std::string_view encoding = {}) = 0;
  virtual IHttpRequestPtr AddUrlSegement(std::string_view name, std::string_view value) = 0;
  virtual IHttpRequestPtr WithParameter(std::string_view name, std::string_view value) = 0;
  virtual IHttpRequestPtr WithFile(std::string_view filePath, std::string_view fieldName = {},
                                   std::string_view contentType = {}) = 0;
  // The body goes to the file: written beside it and put in place once
  // complete, so a failed exchange leaves an existing file as it was.
  virtual IHttpRequestPtr WillSaveAsFile(std::string fileName) = 0;
  virtual IHttpRequestPtr WillFollowRedirects() = 0;
  virtual IHttpRequestPtr WillNotFollowRedirects() = 0;
  virtual IHttpRequestPtr ForceFormData(bool value = true) = 0;
};

using IHttpRequestPtr = std::shared_ptr<IHttpRequest>;

// Turns values into request bodies and response bodies into values, for a
// client that is given one. Declared for hosts; the library has none, and
// its clients refuse every one (IHttpClient::UseSerializer).
class KAVLO_API IRestSerializer : public virtual Platform::IInterface
{
public:
  // The media type of the bodies it writes, such as "application/json".
  virtual std::string GetContentType() const = 0;
  virtual std::string Serialize(const Platform::Variant& value) const = 0;
  virtual Platform::Variant Deserialize(std::string_view body) const = 0;
};

using IRestSerializerPtr = std::shared_ptr<IRestSerializer>;
// Gives the serializer a client is to use.
using TUseSerializerFunc = std::function<IRestSerializerPtr()>;

class KAVLO_API IHttpClient : public virtual Platform::IInterface
{
public:
  static constexpr Platform::TGUID IID = Platform::TGUID::FromLiteral("{27ED69B0-7294-45F8-9DE8-DD0648B2EA80}");

  // Accepts a certificate whose chain ends in an unknown or self-signed root;
  // its host name and dates are still checked.
  virtual bool GetAllowSelfSignedCertificates() const = 0;
  virtual void SetAllowSelfSignedCertificates(bool value) = 0;
  virtual std::string GetBaseUri() const = 0;
  virtual void SetBaseUri(std::string_view value) = 0;
  // Sent from the next send on, also when set after the first.
  virtual std::string GetUserAgent() const = 0;
  // Refuses, with EArgumentException, a text holding a control character
  // other than the tab.
  virtual void SetUserAgent(std::string value) = 0;
  virtual void SetAuthType(THttpAuthType value) = 0;
  virtual THttpAuthType GetAuthType() const = 0;
  virtual bool GetUseHttp2() const = 0;
  virtual void SetUseHttp2(bool value) = 0;
  virtual bool GetEnableTLS1_3() const = 0;
  virtual void SetEnableTLS1_3(bool value) = 0;
  // The revocation check (off by default) rests on the OCSP answer the
  // server staples to its handshake; no revocation list or OCSP server is
  // asked. A server that staples none, or a revoked certificate, fails the
  // send with error 12057.
  virtual bool GetEnableCertificateRevocationCheck() const = 0;
  virtual void SetEnableCertificateRevocationCheck(bool value) = 0;
  virtual std::string GetUserName() const = 0;
  virtual void SetUserName(std::string value) = 0;
  virtual std::string GetPassword() const = 0;
  virtual void SetPassword(std::string value) = 0;
  virtual std::string GetProxyUserName() const = 0;
  virtual void SetProxyUserName(std::string value) = 0;
  virtual std::string GetProxyPassword() const = 0;
  virtual void SetProxyPassword(std::string value) = 0;
  virtual std::string GetProxyUrl() const = 0;
  virtual void SetProxyUrl(std::string value) = 0;
  virtual std::string GetProxyBypass() const = 0;
  virtual void SetProxyBypass(std::string value) = 0;
  virtual std::int32_t GetConnectionTimeout() const = 0;
  virtual void SetConnectionTimeout(std::int32_t value) = 0;
  virtual std::int32_t GetSendTimeout() const = 0;
  virtual void SetSendTimeout(std::int32_t value) = 0;
  virtual std::int32_t GetResponseTimeout() const = 0;
  virtual void SetResponseTimeout(std::int32_t value) = 0;
  virtual std::int64_t GetMaxResponseSize() const = 0;
  virtual void SetMaxResponseSize(std::int64_t value) = 0;
  virtual IHttpRequestPtr CreateRequest(std::string_view resource) = 0;
  virtual IHttpRequestPtr CreateRequest(const IUriPtr& uri) = 0;
  // Serialisation of bodies is not built: both raise Platform::ENotImplemented
  // "Serialization not implemented yet" and change nothing.
  virtual void UseSerializer(TUseSerializerFunc func) = 0;
  virtual void UseSerializer(IRestSerializerPtr serializer) = 0;
  virtual IHttpResponsePtr Get(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
  virtual IHttpResponsePtr Post(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
  virtual IHttpResponsePtr Patch(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
  virtual IHttpResponsePtr Put(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
  virtual IHttpResponsePtr Delete(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
  // Sends with the request's own method; blocks until the answer, the token
  // or the response time-out ends the exchange.
  virtual IHttpResponsePtr Send(const IHttpRequestPtr& request, const ICancellationTokenPtr& token = nullptr) = 0;
};

using IHttpClientPtr = std::shared_ptr<IHttpClient>;

class KAVLO_API IHttpClientInternal : public virtual Platform::IInterface
{
public:
  static constexpr Platform::TGUID IID = Platform::TGUID::FromLiteral("{1F09A9A8-A32E-41F3-811B-BA7D5B352185}");

  virtual IHttpResponsePtr Send(const IHttpRequestPtr& request, const ICancellationTokenPtr& token) = 0;
  virtual std::string GetBaseUri() const = 0;
  virtual IUriPtr GetUri() const = 0;
};

class KAVLO_API THttpClientFactory
{
public:
  static inline std::int32_t FDefaultConnectionTimeout = 60000;
  static inline std::int32_t FDefaultSendTimeout = 60000;
  static inline std::int32_t FDefaultResponseTimeout = 60000;

  // Raises EArgumentOutOfRangeException "Invalid Uri : " for a text that does not parse.
  static IHttpClientPtr CreateClient(std::string_view uri);
  // The client keeps this URI object itself.
  static IHttpClientPtr CreateClient(const IUriPtr& uri);
};

} // namespace Kavlo::Http
