/*
 * Collects one HTTP answer and gives it back as headers, status, text, stream or file. The
 * constructor picks where the body lives, and both choices are used through the same stream,
 * FContent. WriteBuffer appends to it while bytes arrive; FinalizeContent then rewinds a memory
 * body, or drops the stream and commits a save-as file. From then on a null FContent means that
 * the body is in the file FFileName, and the getters and SaveTo branch on that. SetHeaders also
 * fills FContentDisposition, which decides whether the body counts as text and which file name is
 * offered.
 */
#include "HttpClient/Kavlo.HttpClient.Response.h"

#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "HttpClient/Kavlo.HttpClient.Headers.h"
#include "HttpClient/Kavlo.HttpClient.PartFile.h"
#include "HttpClient/Kavlo.HttpClient.Streams.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Text.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace Kavlo::Http {

namespace fs = std::filesystem;

namespace {

using Platform::Trim;

// Calls take(name, value) for each "name: value" line of a header block.
template <class Take>
void ForEachHeaderLine(std::string_view text, Take take)
{
  TStringList lines;
  lines.SetText(text);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string_view line = lines.Strings(i);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos)
      take(line, Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
}

// A request line ("GET /path HTTP/1.1") or a status line ("HTTP/1.1 200 OK"):
// a method name followed by a blank, or "HTTP/". A header whose name merely
// begins with a method name ("Getaway", "Delete-After") is neither.
bool IsStartLine(std::string_view line)
{
  if (line.starts_with("HTTP/"))
    return true;
  for (const THttpMethod method :
       {THttpMethod::GET, THttpMethod::POST, THttpMethod::PUT, THttpMethod::PATCH, THttpMethod::DELETE}) {
    const std::string name = HttpMethodToString(method) + " ";
    if (line.size() >= name.size() && Platform::SameName(line.substr(0, name.size()), name))
      return true;
  }
  return false;
}

// Returns well-formed text unchanged. Other input is decoded and encoded again one character at a
// time; the loop ends because DecodeUtf8 moves pos forward.
std::string ValidUtf8(std::string bytes)
{
  if (Platform::IsValidUtf8(bytes))
    return bytes;
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();)
    Platform::AppendUtf8(text, Platform::DecodeUtf8(bytes, pos));
  return text;
}

// The row count is part of the type: a further row needs a bigger number, and a number too big
// leaves blank rows with code 0 that a lookup of status 0 would match. The search is linear, so
// the order of rows does not matter.
constexpr std::array<std::pair<std::int32_t, std::string_view>, 51> ReasonPhrases{{
  {100, "Continue"},
  {101, "Switching Protocols"},
  {200, "OK"},
  {201, "Created"},
  {202, "Accepted"},
  {203, "Non-Authoritative Information"},
  {204, "No Content"},
  {205, "Reset Content"},
  {206, "Partial Content"},
  {300, "Multiple Choices"},
  {301, "Moved Permanently"},
  {302, "Moved Temporarily"},
  {303, "See Other"},
  {304, "Not Modified"},
  {305, "Use Proxy"},
  {400, "Bad Request"},
  {401, "Unauthorized"},
  {402, "Payment Required"},
  {403, "Forbidden"},
  {404, "Not Found"},
  {405, "Method Not Allowed"},
  {406, "Not Acceptable"},
  {407, "Proxy Authentication Required"},
  {408, "Request Time-out"},
  {409, "Conflict"},
  {410, "Gone"},
  {411, "Length Required"},
  {412, "Precondition Failed"},
  {413, "Request Entity Too Large"},
  {414, "Request-URI Too Large"},
  {415, "Unsupported Media Type"},
  {416, "Range Not Satisfiaable"},
  {417, "Expectation Failed"},
  {418, "I'm a teapot"},
  {422, "Unprocessable Entity"},
  {425, "Too Early"},
  {426, "Upgrade Required"},
  {429, "Too Many Requests"},
  {431, "Request Header Fields Too Large"},
  {451, "Unavailable for Legal Reasons"},
  {500, "Internal Server Error"},
  {501, "Not Implemented"},
  {502, "Bad Gateway"},
  {503, "Service Unavailable"},
  {504, "Gateway Time-out"},
  {505, "HTTP Version not supported"},
  {506, "Variant Also Negotiates"},
  {507, "Insuffcient Storage"},
  {508, "Loop Detected"},
  {510, "Not Extended"},
  {511, "Network Authentication Required"},
}};

} // namespace

// The header text given here goes into FHeaders without the start line test of SetHeaders, and
// FContentDisposition stays null until SetHeaders finds such a header.
THttpResponse::THttpResponse(std::int32_t statusCode, std::string errorMessage, std::string_view headers,
                             std::string fileName)
  : FStatusCode(statusCode), FFileName(std::move(fileName)), FErrorMessage(std::move(errorMessage))
{
  ForEachHeaderLine(headers, [this](std::string_view, std::string_view name, std::string_view value) {
    FHeaders.Add(std::string(name) + "=" + std::string(value));
  });
  if (FFileName.empty()) {
    FContent = std::make_shared<std::stringstream>(std::ios::in | std::ios::out | std::ios::binary);
  } else {
    // FContent shares the part file's stream, so WriteBuffer and SetContent need not know which
    // kind of body they fill.
    FPartFile = std::make_unique<TPartFile>(FFileName);
    FContent = FPartFile->Stream();
  }
}

// Defined here because the header only forward-declares TPartFile, and destroying the unique_ptr
// needs the complete type.
THttpResponse::~THttpResponse() = default;

// 404 gives "Not Found"; a code without a row, such as 299, gives "Unknown error.".
std::string THttpResponse::HttpResultString(std::int32_t statusCode)
{
  const auto found = std::find_if(ReasonPhrases.begin(), ReasonPhrases.end(),
                                  [statusCode](const auto& entry) { return entry.first == statusCode; });
  return std::string(found == ReasonPhrases.end() ? "Unknown error." : found->second);
}

std::string THttpResponse::GetContentType() const
{
  return FHeaders.Values("Content-Type");
}

// Hands out the live stream, not a copy: reading it moves the position that the other methods see.
// Null once a save-as body has been finalized.
std::shared_ptr<std::istream> THttpResponse::GetResponseStream() const
{
  return FContent;
}

// A body counts as text unless a Content-Disposition names a file for it.
bool THttpResponse::GetIsStringResponse() const
{
  return !FContentDisposition || FContentDisposition->GetFileName().empty();
}

// Reads from the first byte wherever the stream stands and leaves it at the end, so a caller that
// also reads GetResponseStream has to rewind it. A body with a disposition file name, or one
// already moved to its file, gives an empty string.
std::string THttpResponse::GetResponse() const
{
  if (!FContent || !GetIsStringResponse())
    return {};
  return ValidUtf8(ReadAll(*FContent));
}

// The save-as name given to the constructor wins; otherwise the disposition's name is stored in
// FFileName on first use, which is why this getter is not const.
std::string THttpResponse::GetFileName()
{
  if (FFileName.empty() && FContentDisposition)
    FFileName = FContentDisposition->GetFileName();
  return FFileName;
}

// Measures the bytes held in the stream and does not look at a Content-Length header; 0 once the
// body has moved to its file.
std::int64_t THttpResponse::GetContentLength() const
{
  return FContent ? StreamSize(*FContent) : 0;
}

// An explicit message wins over the status. Without one, 200 gives an empty string and 404 gives
// "Not Found".
std::string THttpResponse::GetErrorMessage() const
{
  if (!FErrorMessage.empty())
    return FErrorMessage;
  return IsSuccess(FStatusCode) ? std::string() : HttpResultString(FStatusCode);
}

// The caller's name comes first, then the disposition's: directory "out", no fileName and a
// disposition naming "a.pdf" write out/a.pdf. The name must be settled before the part file is
// opened.
void THttpResponse::SaveTo(const std::string& directory, const std::string& fileName)
{
  std::string name = fileName;
  if (name.empty() && FContentDisposition)
    name = FContentDisposition->GetFileName();
  if (name.empty())
    throw EArgumentException("Filename parameter is empty and content-disposition header did not provide a filename");

  TPartFile target(fs::path(directory) / name);
  if (FContent) {
    CopyStream(*FContent, *target.Stream());
    // Rewinds the body so that it can be read or saved again.
    FContent->clear();
    FContent->seekg(0);
  } else {
    // The body went to the save-as file: copy that file.
    std::ifstream saved(FFileName, std::ios::binary);
    if (!saved)
      throw Exception("Cannot open file \"" + FFileName + "\"");
    CopyStream(saved, *target.Stream());
  }
  // Reached only when the copy succeeded; an exception above leaves the target uncommitted.
  target.Commit();
}

void THttpResponse::SetContent(std::istream& stream)
{
  CopyStream(stream, *FContent);
  // Lets the next reader start at the first byte. WriteBuffer seeks to the end itself, so this
  // does not disturb a later append.
  FContent->seekg(0);
}

// Adds to the headers already held, so calls accumulate. A block without a Content-Disposition
// leaves the current FContentDisposition as it is unless an earlier call had added that header.
void THttpResponse::SetHeaders(std::string_view text)
{
  ForEachHeaderLine(text, [this](std::string_view line, std::string_view name, std::string_view value) {
    if (!IsStartLine(line))
      FHeaders.Add(std::string(name) + "=" + std::string(value));
  });
  const int index = FHeaders.IndexOfName("Content-Disposition");
  if (index < 0)
    return;
  const std::string value = FHeaders.ValueFromIndex(index);
  // An empty value is no disposition at all.
  if (!Trim(value).empty())
    FContentDisposition = std::make_shared<TContentDisposition>(value);
}

// Bytes that come after a save-as body was finalized are dropped without an error.
void THttpResponse::WriteBuffer(const char* bytes, std::size_t count)
{
  if (!FContent)
    return;
  // Tested before writing, so a refused block leaves the body untouched. With a maximum of 10 and
  // 8 bytes received, 2 more pass and 3 raise; a maximum of 0 or less means no limit.
  if (FMaxResponseSize > 0 && FBytesReceived + static_cast<std::int64_t>(count) > FMaxResponseSize)
    throw EHttpClientException("Response size exceeds maximum allowed size", ERROR_INSUFFICIENT_BUFFER);
  // A reader may have moved the position, which a file stream shares between reading and writing.
  FContent->seekp(0, std::ios::end);
  FContent->write(bytes, static_cast<std::streamsize>(count));
  if (!*FContent)
    throw Exception("Cannot write the response body");
  FBytesReceived += static_cast<std::int64_t>(count);
}

// Call it after the last WriteBuffer. For a file, this object's hold on the stream is released
// before Commit puts the file in place; the null FPartFile then makes a second call do nothing.
void THttpResponse::FinalizeContent()
{
  if (FPartFile) {
    FContent.reset();
    FPartFile->Commit();
    FPartFile.reset();
  } else if (FContent) {
    FContent->clear();
    FContent->seekg(0);
  }
}

} // namespace Kavlo::Http
