#pragma once

#include "HttpClient/Kavlo.HttpClient.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <cstddef>
#include <iosfwd>

namespace Kavlo::Http {

class TPartFile;

// What the client fills in while an exchange runs.
class IHttpResponseInternal : public virtual IHttpResponse
{
public:
  static constexpr Platform::TGUID IID = Platform::TGUID::FromLiteral("{CD23F38C-69E8-40F5-99B6-6308B57C2F34}");

  // Replaces the body by a copy of the stream.
  virtual void SetContent(std::istream& stream) = 0;
  // Takes the raw header block of an answer (status line included).
  virtual void SetHeaders(std::string_view text) = 0;
  virtual void SetStatusCode(std::int32_t value) = 0;
  virtual void SetMaxResponseSize(std::int64_t value) = 0;
  // Appends body bytes; raises EHttpClientException (code 122) past the maximum size.
  virtual void WriteBuffer(const char* bytes, std::size_t count) = 0;
  // Ends the body: a file is closed and put in place, memory is rewound.
  virtual void FinalizeContent() = 0;
};

// A response whose body lives in memory or, with a save-as file name, in that
// file. The file is written beside its target and renamed over it only when
// the body is complete, so a failed exchange never replaces a good file.
class THttpResponse : public IHttpResponseInternal
{
public:
  THttpResponse(std::int32_t statusCode, std::string errorMessage, std::string_view headers, std::string fileName);
  ~THttpResponse() override;
  THttpResponse(const THttpResponse&) = delete;
  THttpResponse& operator=(const THttpResponse&) = delete;

  static bool IsSuccess(std::int32_t statusCode) { return statusCode >= 200 && statusCode <= 299; }
  // The reason phrase of a status.
  static std::string HttpResultString(std::int32_t statusCode);

  std::string GetContentType() const override;
  std::shared_ptr<std::istream> GetResponseStream() const override;
  std::string GetResponse() const override;
  std::int32_t GetStatusCode() const override { return FStatusCode; }
  const TStringList& GetHeaders() const override { return FHeaders; }
  bool GetIsStringResponse() const override;
  std::string GetFileName() override;
  std::int64_t GetContentLength() const override;
  std::shared_ptr<IContentDisposition> GetContentDisposition() const override { return FContentDisposition; }
  std::string GetErrorMessage() const override;
  void SaveTo(const std::string& directory, const std::string& fileName) override;

  void SetContent(std::istream& stream) override;
  void SetHeaders(std::string_view text) override;
  void SetStatusCode(std::int32_t value) override { FStatusCode = value; }
  void SetMaxResponseSize(std::int64_t value) override { FMaxResponseSize = value; }
  void WriteBuffer(const char* bytes, std::size_t count) override;
  void FinalizeContent() override;

private:
  TStringList FHeaders;
  std::shared_ptr<std::iostream> FContent;
  std::int32_t FStatusCode;
  std::string FFileName;
  std::string FErrorMessage;
  std::shared_ptr<IContentDisposition> FContentDisposition;
  std::int64_t FMaxResponseSize = 0;
  std::int64_t FBytesReceived = 0;
  std::unique_ptr<TPartFile> FPartFile; // the save-as file, until it is put in place
};

} // namespace Kavlo::Http
