#pragma once

#include "HttpClient/Kavlo.HttpClient.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <string>
#include <vector>

namespace Kavlo::Http {

// A request filled in before it is sent: URI, method, headers, parameters,
// URL segments, files, body, redirects, time-outs and a save-as file. Its
// With... and Will... calls return the request itself for chaining.
class TRequest : public IHttpRequest, public std::enable_shared_from_this<TRequest>
{
public:
  // The resource is joined to the client's base URI (scheme, host and port).
  // Raises when the client has no IHttpClientInternal or the result does not parse.
  static IHttpRequestPtr Create(const IHttpClientPtr& client, std::string_view resource);
  // Keeps the URI object itself; its query parameters become parameters.
  static IHttpRequestPtr Create(const IHttpClientPtr& client, const IUriPtr& uri);

  TRequest(const IHttpClient& client, IUriPtr uri);

  TStringList& GetHeaders() override { return FHeaders; }
  TStringList& GetParameters() override { return FParameters; }
  TStringList& GetUrlSegments() override { return FUrlSegments; }
  std::string GetContentType() const override { return FHeaders.Values("Content-Type"); }
  std::string GetAccept() const override { return FHeaders.Values("Accept"); }
  std::string GetAcceptCharSet() const override { return FHeaders.Values("Accept-Charset"); }
  std::string GetAcceptEncoding() const override { return FHeaders.Values("Accept-Encoding"); }
  std::string GetAcceptLanguage() const override { return FHeaders.Values("Accept-Language"); }
  bool GetFollowRedirects() const override { return FFollowRedirects; }
  bool GetAllowHttpDowngrade() const override { return FAllowHttpDowngrade; }
  THttpMethod GetHttpMethod() const override { return FHttpMethod; }
  std::string GetSaveAsFile() const override { return FSaveAsFile; }
  std::string GetResource() const override { return FUri->GetAbsolutePath(); }
  std::int32_t GetConnectionTimeout() const override { return FConnectionTimeout; }
  std::int32_t GetSendTimeout() const override { return FSendTimeout; }
  std::int32_t GetResponseTimeout() const override { return FResponseTimeout; }
  void SetAccept(std::string_view value) override { WriteHeader("Accept", value); }
  void SetAcceptCharSet(std::string_view value) override { WriteHeader("Accept-Charset", value); }
  void SetAcceptEncoding(std::string_view value) override { WriteHeader("Accept-Encoding", value); }
  void SetAcceptLanguage(std::string_view value) override { WriteHeader("Accept-Language", value); }
  void SetContentType(std::string_view value) override { WriteHeader("Content-Type", value); }
  void SetFollowRedirects(bool value) override { FFollowRedirects = value; }
  void SetAllowHttpDowngrade(bool value) override { FAllowHttpDowngrade = value; }
  void SetHttpMethod(THttpMethod value) override { FHttpMethod = value; }
  void SetSaveAsFile(std::string value) override { FSaveAsFile = std::move(value); }
  void SetResource(std::string value) override { FUri->SetPath(std::move(value)); }
  void SetConnectionTimeout(std::int32_t value) override { FConnectionTimeout = value; }
  void SetSendTimeout(std::int32_t value) override { FSendTimeout = value; }
  void SetResponseTimeout(std::int32_t value) override { FResponseTimeout = value; }
  std::int64_t GetContentLength() override;
  std::shared_ptr<std::istream> GetBody() override;
  std::string GetCharSet() const override { return FEncoding; }
  IHttpRequestPtr WithAccept(std::string_view value) override;
  IHttpRequestPtr WithAcceptEncoding(std::string_view value) override;
  IHttpRequestPtr WithAcceptCharSet(std::string_view value) override;
  IHttpRequestPtr WithAcceptLanguage(std::string_view value) override;
  IHttpRequestPtr WithContentType(std::string_view contentType, std::string_view charSet) override;
  IHttpRequestPtr WithHeader(std::string_view name, std::string_view value) override;
  IHttpRequestPtr WithBody(std::string_view text, std::string_view encoding) override;
  IHttpRequestPtr WithBody(std::shared_ptr<std::istream> stream, std::string_view encoding) override;
  IHttpRequestPtr AddUrlSegement(std::string_view name, std::string_view value) override;
  IHttpRequestPtr WithParameter(std::string_view name, std::string_view value) override;
  IHttpRequestPtr WithFile(std::string_view filePath, std::string_view fieldName,
                           std::string_view contentType) override;
  IHttpRequestPtr WillSaveAsFile(std::string fileName) override;
  IHttpRequestPtr WillFollowRedirects() override;
  IHttpRequestPtr WillNotFollowRedirects() override;
  IHttpRequestPtr ForceFormData(bool value) override;

private:
  // One file to send as a part of the form data, read when the body is made.
  struct TFilePart
  {
    std::string FieldName;
    std::string Path;
    std::string ContentType; // empty: found from the file name
  };

  // Writes the header by the list rule; refuses a CR, LF or NUL in it.
  void WriteHeader(std::string_view name, std::string_view value);
  std::shared_ptr<std::istream> MakeMultipartBody();
  std::shared_ptr<std::istream> MakeFormBody();

  THttpMethod FHttpMethod = THttpMethod::GET;
  TStringList FHeaders;
  TStringList FParameters;
  std::vector<TFilePart> FFiles;
  TStringList FUrlSegments;
  std::shared_ptr<std::istream> FBody;
  std::string FSaveAsFile;
  std::string FEncoding; // the body's charset name; empty when none
  bool FForceFormData = false;
  bool FFollowRedirects = true;
  bool FAllowHttpDowngrade = false;
  std::int32_t FConnectionTimeout;
  std::int32_t FSendTimeout;
  std::int32_t FResponseTimeout;
  IUriPtr FUri;
};

} // namespace Kavlo::Http
