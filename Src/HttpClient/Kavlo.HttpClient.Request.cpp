/*
 * Collects what a request will send and makes its body on demand. Setters and chained calls fill
 * the header, parameter, segment and file lists; GetBody turns the parameters and files into a
 * form body the first time it is asked, unless a body was given. That body is kept and rewound for
 * later calls, so lists changed after it was made no longer affect it. Making a form body also
 * sets the Content-Type header.
 */
#include "HttpClient/Kavlo.HttpClient.Request.h"

#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "HttpClient/Kavlo.HttpClient.Headers.h"
#include "HttpClient/Kavlo.HttpClient.MultipartFormData.h"
#include "HttpClient/Kavlo.HttpClient.Streams.h"
#include "Platform/Kavlo.Platform.Hex.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.Utf8.h"

#include <filesystem>
#include <sstream>

namespace Kavlo::Http {

namespace {

constexpr std::string_view Utf8Name = "utf-8";

std::string JoinResource(const std::string& base, std::string_view resource)
{
  if (base.empty())
    return std::string(resource);
  const bool baseSlash = base.ends_with('/');
  const bool resourceSlash = resource.starts_with('/');
  if (!baseSlash && !resourceSlash)
    return base + "/" + std::string(resource);
  if (baseSlash && resourceSlash)
    return base.substr(0, base.size() - 1) + std::string(resource);
  return base + std::string(resource);
}

std::shared_ptr<std::istream> BytesStream(std::string bytes)
{
  return std::make_shared<std::istringstream>(std::move(bytes), std::ios::in | std::ios::binary);
}

// The bytes of UTF-8 text in the named encoding, without a byte-order mark.
std::string EncodeText(std::string_view text, std::string_view encoding)
{
  if (Platform::SameName(encoding, Utf8Name))
    return std::string(text);
  if (Platform::SameName(encoding, "utf-16le") || Platform::SameName(encoding, "utf-16")) {
    std::string bytes;
    // The low byte goes first, for "utf-16" as well: U+20AC becomes AC 20.
    for (const char16_t unit : Platform::Utf8ToUtf16(text)) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
  }
  throw EArgumentException("Unsupported body encoding: " + std::string(encoding));
}

// A name holding "=" would be split there when the name=value list is read:
// the rest of the name would join the value.
void CheckListName(std::string_view kind, std::string_view name)
{
  if (name.find('=') != std::string_view::npos)
    throw EArgumentException("The " + std::string(kind) + " name \"" + std::string(name) + "\" holds \"=\"");
}

// A URI's query text as the plain text a parameter holds: "+" is a blank
// and "%XX" the byte it encodes ("%" before anything else stays), so the
// send encodes it once rather than a second time.
std::string QueryText(std::string_view encoded)
{
  std::string text;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // Both digits must lie inside the text, so a "%4" at the end gets -1 and is copied as it
    // stands. For "%41" the digits 4 and 1 give 65, the letter A.
    const int high = i + 2 < encoded.size() ? Platform::HexDigitValue(encoded[i + 1]) : -1;
    const int low = i + 2 < encoded.size() ? Platform::HexDigitValue(encoded[i + 2]) : -1;
    if (encoded[i] == '+') {
      text += ' ';
    } else if (encoded[i] == '%' && high >= 0 && low >= 0) {
      text += static_cast<char>(high * 16 + low);
      // Steps over the two digits; the loop's own step passes the "%".
      i += 2;
    } else {
      text += encoded[i];
    }
  }
  return text;
}

} // namespace

IHttpRequestPtr TRequest::Create(const IHttpClientPtr& client, std::string_view resource)
{
  const auto internal = Platform::Supports<IHttpClientInternal>(client);
  if (!internal)
    throw Exception("Client does not implement interface!");
  IUriPtr uri;
  std::string error;
  if (!TUriFactory::TryParseWithError(JoinResource(internal->GetBaseUri(), resource), true, uri, error))
    throw EArgumentException("Invalid Uri : " + error);
  return Create(client, uri);
}

// The request has to be owned by a shared_ptr, as it is here, because the chained calls return
// shared_from_this, which throws bad_weak_ptr otherwise.
IHttpRequestPtr TRequest::Create(const IHttpClientPtr& client, const IUriPtr& uri)
{
  return std::make_shared<TRequest>(*client, uri);
}

// The time-outs are copied, so changing them on the client later doesn't reach this request. The
// URI is shared, so SetResource alters the caller's object too.
TRequest::TRequest(const IHttpClient& client, IUriPtr uri)
  : FConnectionTimeout(client.GetConnectionTimeout()),
    FSendTimeout(client.GetSendTimeout()),
    FResponseTimeout(client.GetResponseTimeout()),
    FUri(std::move(uri))
{
  for (const TQueryParam& param : FUri->GetQueryParams()) {
    // A name whose text holds "=" stays as written: the list would split it.
    const std::string name = QueryText(param.Name);
    FParameters.SetValue(name.find('=') == std::string::npos ? name : param.Name, QueryText(param.Value));
  }
}

// Asking for the length may make the body, with all that entails: files are read and the
// Content-Type header is set. GET gives 0.
std::int64_t TRequest::GetContentLength()
{
  const std::shared_ptr<std::istream> body = GetBody();
  return body ? StreamSize(*body) : 0;
}

std::shared_ptr<std::istream> TRequest::GetBody()
{
  // A GET has no body, even when one was set; it is kept and used if the method changes later.
  if (FHttpMethod == THttpMethod::GET)
    return nullptr;
  if (!FBody) {
    // Files need multipart, since the URL-encoded form has no place for them; a body given by the
    // caller never gets here.
    if (!FFiles.empty() || FForceFormData)
      FBody = MakeMultipartBody();
    else if (FParameters.Count() > 0)
      FBody = MakeFormBody();
    else
      return nullptr;
  }
  // A stream read to its end may hold the fail flag, which makes seekg do nothing, so the flags
  // are cleared first. The rewind lets a repeated send read the whole body again.
  FBody->clear();
  FBody->seekg(0);
  return FBody;
}

std::shared_ptr<std::istream> TRequest::MakeMultipartBody()
{
  const IMultipartFormDataGeneratorPtr generator = TMultipartFormDataFactory::Create();
  for (int i = 0; i < FParameters.Count(); ++i)
    generator->AddField(FParameters.Names(i), FParameters.ValueFromIndex(i));
  // Files are opened only now, so one that has vanished since WithFile raises here.
  for (const TFilePart& file : FFiles)
    generator->AddFile(file.FieldName, file.Path, file.ContentType);
  // The header must carry this generator's boundary, or the receiver could not split the body; it
  // replaces a content type set earlier.
  SetContentType(generator->GetContentType());
  return generator->Generate();
}

std::shared_ptr<std::istream> TRequest::MakeFormBody()
{
  // Replaces the charset name that GetCharSet reports, as the parameters are encoded as UTF-8.
  FEncoding = Utf8Name;
  SetContentType("application/x-www-form-urlencoded");
  std::string text;
  for (int i = 0; i < FParameters.Count(); ++i) {
    if (i > 0)
      text += '&';
    // Names and values are encoded separately, so an "&" or "=" inside them can't be taken for a
    // separator.
    text += UrlEncode(FParameters.Names(i)) + "=" + UrlEncode(FParameters.ValueFromIndex(i));
  }
  return BytesStream(std::move(text));
}

IHttpRequestPtr TRequest::WithAccept(std::string_view value)
{
  SetAccept(value);
  return shared_from_this();
}

IHttpRequestPtr TRequest::WithAcceptEncoding(std::string_view value)
{
  SetAcceptEncoding(value);
  return shared_from_this();
}

IHttpRequestPtr TRequest::WithAcceptCharSet(std::string_view value)
{
  SetAcceptCharSet(value);
  return shared_from_this();
}

IHttpRequestPtr TRequest::WithAcceptLanguage(std::string_view value)
{
  SetAcceptLanguage(value);
  return shared_from_this();
}

IHttpRequestPtr TRequest::WithContentType(std::string_view contentType, std::string_view charSet)
{
  std::string value(contentType);
  // "text/plain" with "utf-8" becomes "text/plain; charset=utf-8"; an empty charset adds nothing.
  if (!charSet.empty())
    value += "; charset=" + std::string(charSet);
  SetContentType(value);
  return shared_from_this();
}

IHttpRequestPtr TRequest::WithHeader(std::string_view name, std::string_view value)
{
  WriteHeader(name, value);
  return shared_from_this();
}

void TRequest::WriteHeader(std::string_view name, std::string_view value)
{
  // Checked before storing, so a refused header leaves the list unchanged.
  CheckRequestHeader(name, value);
  FHeaders.SetValue(name, value);
}

IHttpRequestPtr TRequest::WithBody(std::string_view text, std::string_view encoding)
{
  const std::string_view name = encoding.empty() ? Utf8Name : encoding;
  // An unsupported encoding raises before either field is assigned, so the earlier body and its
  // charset name stay together.
  FBody = BytesStream(EncodeText(text, name));
  FEncoding = name;
  return shared_from_this();
}

IHttpRequestPtr TRequest::WithBody(std::shared_ptr<std::istream> stream, std::string_view encoding)
{
  // The stream is kept, not copied, and GetBody rewinds it, so it must be seekable and its content
  // must last until the send. A null stream brings back the body made from parameters and files.
  FBody = std::move(stream);
  FEncoding = encoding;
  return shared_from_this();
}

IHttpRequestPtr TRequest::AddUrlSegement(std::string_view name, std::string_view value)
{
  CheckListName("URL segment", name);
  FUrlSegments.SetValue(name, value);
  return shared_from_this();
}

IHttpRequestPtr TRequest::WithParameter(std::string_view name, std::string_view value)
{
  CheckListName("parameter", name);
  FParameters.SetValue(name, value);
  return shared_from_this();
}

IHttpRequestPtr TRequest::WithFile(std::string_view filePath, std::string_view fieldName, std::string_view contentType)
{
  const std::string field =
    fieldName.empty() ? std::filesystem::path(filePath).filename().string() : std::string(fieldName);
  // A bad content type is refused here, at the call that gave it, rather than when the body is
  // made.
  CheckPartContentType(field, contentType);
  FFiles.push_back({field, std::string(filePath), std::string(contentType)});
  return shared_from_this();
}

IHttpRequestPtr TRequest::WillSaveAsFile(std::string fileName)
{
  FSaveAsFile = std::move(fileName);
  return shared_from_this();
}

IHttpRequestPtr TRequest::WillFollowRedirects()
{
  FFollowRedirects = true;
  return shared_from_this();
}

IHttpRequestPtr TRequest::WillNotFollowRedirects()
{
  FFollowRedirects = false;
  return shared_from_this();
}

IHttpRequestPtr TRequest::ForceFormData(bool value)
{
  // Makes GetBody choose multipart even without files; it has no effect once a body exists.
  FForceFormData = value;
  return shared_from_this();
}

} // namespace Kavlo::Http
