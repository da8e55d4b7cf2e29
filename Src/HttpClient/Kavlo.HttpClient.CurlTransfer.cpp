/*
 * Runs one HTTP exchange over a libcurl multi handle that outlives it, so connections can be
 * reused by the next exchange. Exchange builds a TTransfer on the stack; its Run prepares the easy
 * handle, then loops over perform, completion, cancellation, deadlines and poll. The callbacks run
 * inside perform and leave headers, errors and authentication choices in the fields, which
 * Finished and Result read afterwards. A 401 or 407 that can be answered sends the same request
 * again on the same easy handle, with credentials added by Configure. Failures leave as
 * exceptions, and the destructor then detaches and frees the handles.
 */
#include "HttpClient/Kavlo.HttpClient.CurlTransfer.h"

#include "HttpClient/Kavlo.HttpClient.Authentication.h"
#include "HttpClient/Kavlo.HttpClient.CurlErrors.h"
#include "HttpClient/Kavlo.HttpClient.Headers.h"
#include "HttpClient/Kavlo.HttpClient.Response.h"
#include "HttpClient/Kavlo.HttpClient.Streams.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <istream>
#include <mutex>
#include <optional>
#include <utility>

namespace Kavlo::Http {

namespace {

using Clock = std::chrono::steady_clock;

// Three of these texts also stand in the libcurl result table, so a change of wording belongs in
// both places.
constexpr std::string_view StepSecureProtocols = "Error setting secure protocol options";
constexpr std::string_view StepParsingUri = "Error parsing Uri";
constexpr std::string_view StepHttpOptions = "Error setting http options";
constexpr std::string_view StepOpeningRequest = "Error opening request";
constexpr std::string_view StepSendingRequest = "Error sending request";

// The bodies of requests are passed whole, with a 32-bit length.
constexpr std::int64_t MaxBodyLength = 0xFFFFFFFF;
// Redirects followed in one send before it fails.
constexpr long MaxRedirects = 10;
// The longest single poll, so that a wait without limit still loops.
constexpr int MaxPollMs = 1000;

constexpr std::int32_t StatusUnauthorized = 401;
constexpr std::int32_t StatusProxyAuthRequired = 407;

// Being noreturn, it lets callers use what they have just checked without a further branch.
[[noreturn]] void RaiseStep(std::string_view step, std::uint32_t code)
{
  throw EHttpClientException(ClientErrorToString(step, static_cast<std::int32_t>(code)), code);
}

// curl_easy_setopt is variadic and converts nothing, so T must be the type the option reads: a
// long option takes 1L, not 1.
template <class T>
void SetOption(CURL* easy, CURLoption option, T value, std::string_view step)
{
  const CURLcode result = curl_easy_setopt(easy, option, value);
  if (result != CURLE_OK)
    RaiseStep(step, MapCurlResult(result).Code);
}

// Every occurrence of pattern replaced without regard to (ASCII) case.
std::string ReplaceNoCase(std::string text, std::string_view pattern, std::string_view replacement)
{
  // Changes only A to Z, one byte for one byte, so a position found in the lowered copy is valid
  // in the original text.
  const auto lower = [](std::string_view s) {
    std::string result(s);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return result;
  };
  const std::string lowerPattern = lower(pattern);
  std::size_t pos = 0;
  // The text is lowered again in each round because the replacement has changed it. The pattern
  // must not be empty, or it would match at every position without end; the caller's braces make
  // it at least two characters long.
  while ((pos = lower(text).find(lowerPattern, pos)) != std::string::npos) {
    text.replace(pos, pattern.size(), replacement);
    // Steps over the inserted text, so a value that contains its own placeholder is not replaced
    // again.
    pos += replacement.size();
  }
  return text;
}

// Characters that may not stand in a URL as they are become %XX; "%" stays,
// so text that is already encoded is left alone.
std::string EscapeUnsafe(std::string_view text)
{
  static constexpr char Hex[] = "0123456789ABCDEF";
  static constexpr std::string_view Unsafe = "\"<>\\^`{|}";
  std::string result;
  for (const char ch : text) {
    // Without the unsigned type a byte from 0x80 up could be negative and index outside Hex.
    const auto c = static_cast<unsigned char>(ch);
    // A space (0x20) becomes "%20", and the UTF-8 bytes C3 A9 become "%C3%A9".
    if (c <= 0x20 || c >= 0x7F || Unsafe.find(ch) != std::string_view::npos) {
      result += '%';
      result += Hex[c >> 4];
      result += Hex[c & 0x0F];
    } else {
      result += ch;
    }
  }
  return result;
}

// The path and, for GET, the URL segments and the query.
std::string ResourceText(IHttpRequest& request)
{
  std::string resource = request.GetResource();
  // For the other methods the resource is used as it stands, without segments or parameters.
  if (request.GetHttpMethod() != THttpMethod::GET)
    return resource;
  // With the segment id=7, "/users/{ID}" becomes "/users/7".
  const TStringList& segments = request.GetUrlSegments();
  for (int i = 0; i < segments.Count(); ++i)
    resource = ReplaceNoCase(std::move(resource), "{" + segments.Names(i) + "}",
                             UrlEncodePathSegment(segments.ValueFromIndex(i)));
  const TStringList& parameters = request.GetParameters();
  for (int i = 0; i < parameters.Count(); ++i) {
    // The parameters a=1 and b=2 append "?a=1&b=2".
    resource += i == 0 ? '?' : '&';
    resource += UrlEncode(parameters.Names(i)) + "=" + UrlEncode(parameters.ValueFromIndex(i));
  }
  return resource;
}

// Maps a single scheme, not a set of them; a value that matches no case, 0 included, gives Basic.
unsigned long CurlAuth(unsigned scheme)
{
  switch (scheme) {
  case AuthNegotiate:
    return CURLAUTH_NEGOTIATE;
  case AuthNtlm:
    return CURLAUTH_NTLM;
  case AuthDigest:
    return CURLAUTH_DIGEST;
  default:
    return CURLAUTH_BASIC;
  }
}

// Accepts a certificate whose chain ends in an unknown or self-signed root;
// every other check (dates, usage, revocation) still counts, and libcurl
// checks the host name on its own.
int AcceptUntrustedChain(int preverified, X509_STORE_CTX* store)
{
  // OpenSSL calls this for the certificates of the chain, with preverified at 0 where it found an
  // error. Returning 0 ends the handshake, so an expired certificate is still refused here.
  if (preverified)
    return 1;
  if (!IsUntrustedRootError(X509_STORE_CTX_get_error(store)))
    return 0;
  // libcurl reads the verify result again after the handshake; an error left in the store would
  // fail the connection although it was accepted here.
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

CURLcode InstallSelfSignedCheck(CURL*, void* sslContext, void*)
{
  // Keeps peer verification on and only replaces the callback that judges each finding.
  SSL_CTX_set_verify(static_cast<SSL_CTX*>(sslContext), SSL_VERIFY_PEER, AcceptUntrustedChain);
  return CURLE_OK;
}

void InitCurl()
{
  static std::once_flag once;
  // Global initialisation must happen once per process. If the lambda throws, the flag stays unset
  // and the next session tries again.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw Exception("Could not initialise libcurl");
  });
}

// One exchange: the easy handle, its options and what its callbacks collect.
class TTransfer
{
public:
  // Stores its arguments and does nothing else. The settings are held by reference and must
  // outlive the transfer.
  TTransfer(CURLM* multi, const TClientSettings& settings, IHttpRequestPtr request, ICancellationTokenPtr token)
    : FMulti(multi), FSettings(settings), FRequest(std::move(request)), FToken(std::move(token))
  {}
  ~TTransfer();
  // libcurl holds this object's address as callback data, so it must stay where it is.
  TTransfer(const TTransfer&) = delete;
  TTransfer& operator=(const TTransfer&) = delete;

  IHttpResponsePtr Run();

private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static size_t OnData(char* data, size_t size, size_t count, void* self);

  void Prepare();
  void SetUrl();
  void CheckTimeouts();
  void Configure();
  void PrepareBody();
  void Start();
  bool Finished();
  std::optional<Clock::time_point> SendDeadline();
  void Wait(std::optional<Clock::time_point> deadline);
  void Result(CURLcode result);

  void OnHeadersComplete();
  std::uint32_t HandleAccessDenied(std::int32_t previousStatus);
  std::uint32_t HandleProxyAuth(std::int32_t previousStatus);

  // Borrowed from the session, which cleans it up.
  CURLM* const FMulti;
  const TClientSettings& FSettings;
  const IHttpRequestPtr FRequest;
  const ICancellationTokenPtr FToken;
  CURL* FEasy = nullptr;
  CURLU* FUrl = nullptr;
  bool FSecure = false; // the base URI is https
  curl_slist* FHeaderList = nullptr;
  // Whether FEasy is attached to FMulti now; it tells the destructor if there is something to
  // detach.
  bool FAdded = false;
  // libcurl reads the body from here without a copy, so it must not change or move while the
  // transfer or a re-send can still run.
  std::string FBody;
  std::int64_t FBodyLength = 0;
  std::shared_ptr<THttpResponse> FResponse;

  // Filled by the callbacks.
  std::string FHeaderBlock;
  // Headers of the latest answer that was not an authentication round. After a redirect, those of
  // the target replace those of the 302.
  std::string FFinalHeaderBlock;
  std::int32_t FStatus = 0;
  // Status before the current one, by which a second 401 or 407 in a row is recognised as refused
  // credentials.
  std::int32_t FPreviousStatus = 0;
  bool FResend = false;
  bool FDiscardBody = false;
  // The schemes stay 0 until an answer has asked for authentication and one was chosen.
  unsigned FServerScheme = 0;
  unsigned FProxyScheme = 0;
  std::uint32_t FClientError = 0;
  // An exception must not pass through libcurl's C frames, so the callbacks park it here and
  // Result throws it again.
  std::exception_ptr FHandlerError;

  // Upload progress, for the send time-out.
  curl_off_t FUploaded = -1;
  Clock::time_point FUploadedAt;
};

TTransfer::~TTransfer()
{
  // The easy handle leaves the multi handle before its cleanup, and the header list and URL go
  // last because the easy handle refers to them.
  if (FAdded)
    curl_multi_remove_handle(FMulti, FEasy);
  if (FEasy)
    curl_easy_cleanup(FEasy);
  curl_slist_free_all(FHeaderList);
  curl_url_cleanup(FUrl);
}

IHttpResponsePtr TTransfer::Run()
{
  Prepare();
  Start();
  const std::int32_t responseTimeout = FRequest->GetResponseTimeout();
  std::optional<Clock::time_point> deadline;
  // Set once, outside the loop, so redirects and authentication re-sends share one limit.
  // Preparing the request is not counted, and 0 means no limit.
  if (responseTimeout > 0)
    deadline = Clock::now() + std::chrono::milliseconds(responseTimeout);
  for (;;) {
    int running = 0;
    const CURLMcode performed = curl_multi_perform(FMulti, &running);
    if (performed != CURLM_OK)
      throw EHttpClientException(std::string("Error waiting for the response: ") + curl_multi_strerror(performed),
                                 ERROR_HTTP_INTERNAL_ERROR);
    // Asked before cancellation and time-outs, so an exchange that has just completed is returned
    // even if the token was signalled meanwhile.
    if (Finished())
      break;
    if (FToken && FToken->WaitFor(0) == TWaitResult::wrSignaled)
      throw EHttpClientException("Request cancelled", ERROR_HTTP_OPERATION_CANCELLED);
    const std::optional<Clock::time_point> sendDeadline = SendDeadline();
    // The earlier of the two limits counts; with one of them unset the other stands alone.
    const std::optional<Clock::time_point> next = !sendDeadline ? deadline
      : !deadline                                               ? sendDeadline
                                                                : std::min(*deadline, *sendDeadline);
    if (next && Clock::now() >= *next)
      throw EHttpClientException(ClientErrorToString("Timed out", ERROR_HTTP_TIMEOUT), ERROR_HTTP_TIMEOUT);
    Wait(next);
  }
  return FResponse;
}

// While the body is going out, the send time-out after its last progress;
// none before the connection is up (the connection time-out covers that),
// once the whole body is out, or when the send time-out is 0 (no limit).
std::optional<Clock::time_point> TTransfer::SendDeadline()
{
  const std::int32_t sendTimeout = FRequest->GetSendTimeout();
  curl_off_t connected = 0;
  curl_off_t uploaded = 0;
  curl_easy_getinfo(FEasy, CURLINFO_PRETRANSFER_TIME_T, &connected);
  curl_easy_getinfo(FEasy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
  if (sendTimeout <= 0 || connected == 0 || uploaded >= static_cast<curl_off_t>(FBody.size())) {
    // A real count is never -1, so the next upload starts with a fresh time stamp.
    FUploaded = -1;
    return std::nullopt;
  }
  // Only progress moves the limit. With a send time-out of 5000 ms, bytes that went out at second
  // 2 give second 7; more bytes at second 3 move it to second 8.
  if (uploaded != FUploaded) {
    FUploaded = uploaded;
    FUploadedAt = Clock::now();
  }
  return FUploadedAt + std::chrono::milliseconds(sendTimeout);
}

void TTransfer::Prepare()
{
  FEasy = curl_easy_init();
  if (!FEasy)
    RaiseStep(StepOpeningRequest, ERROR_HTTP_OUT_OF_HANDLES);
  // The lowest and highest version share one long: TLS 1.2 is the floor, and the setting decides
  // whether the ceiling is 1.2 or 1.3.
  SetOption(FEasy, CURLOPT_SSLVERSION,
            static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
              static_cast<long>(FSettings.EnableTLS1_3 ? CURL_SSLVERSION_MAX_TLSv1_3 : CURL_SSLVERSION_MAX_TLSv1_2),
            StepSecureProtocols);
  // Must come before FUrl is handed to the easy handle and before Configure, which reads FSecure
  // for the redirect rule.
  SetUrl();
  SetOption(FEasy, CURLOPT_HTTP_VERSION, FSettings.UseHttp2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1,
            StepHttpOptions);

  SetOption(FEasy, CURLOPT_CURLU, FUrl, StepOpeningRequest);
  SetOption(FEasy, CURLOPT_USERAGENT, FSettings.UserAgent.c_str(), StepOpeningRequest);
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  SetOption(FEasy, CURLOPT_NOSIGNAL, 1L, StepOpeningRequest);
  SetOption(FEasy, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader, StepOpeningRequest);
  SetOption(FEasy, CURLOPT_HEADERDATA, this, StepOpeningRequest);
  SetOption(FEasy, CURLOPT_WRITEFUNCTION, &TTransfer::OnData, StepOpeningRequest);
  SetOption(FEasy, CURLOPT_WRITEDATA, this, StepOpeningRequest);
  const THttpMethod method = FRequest->GetHttpMethod();
  if (method == THttpMethod::GET) {
    SetOption(FEasy, CURLOPT_HTTPGET, 1L, StepOpeningRequest);
  } else {
    // POST mode makes libcurl send a body; for the other methods the custom request then changes
    // just the method word, as in PUT or DELETE.
    SetOption(FEasy, CURLOPT_POST, 1L, StepOpeningRequest);
    if (method != THttpMethod::POST)
      SetOption(FEasy, CURLOPT_CUSTOMREQUEST, HttpMethodToString(method).c_str(), StepOpeningRequest);
  }

  CheckTimeouts();
  FBodyLength = FRequest->GetContentLength();
  // Checked before PrepareBody allocates a buffer of this length.
  if (FBodyLength > MaxBodyLength)
    throw EHttpClientException("The request body is larger than 4 GiB", ERROR_INVALID_PARAMETER);
  Configure();
  PrepareBody();
}

void TTransfer::SetUrl()
{
  FUrl = curl_url();
  if (!FUrl)
    RaiseStep(StepParsingUri, ERROR_HTTP_OUT_OF_HANDLES);
  // The base is parsed alone first, so a bad base is reported as a parsing error and a bad
  // resource as an error of opening the request.
  const CURLUcode parsed = curl_url_set(FUrl, CURLUPART_URL, FSettings.BaseUri.c_str(), 0);
  if (parsed != CURLUE_OK)
    RaiseStep(StepParsingUri, MapCurlUrlResult(parsed));
  char* scheme = nullptr;
  if (curl_url_get(FUrl, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
    RaiseStep(StepParsingUri, ERROR_HTTP_UNRECOGNIZED_SCHEME);
  FSecure = Platform::SameName(scheme, "https");
  const bool known = FSecure || Platform::SameName(scheme, "http");
  // Released before the check below, which may throw.
  curl_free(scheme);
  if (!known)
    RaiseStep(StepParsingUri, ERROR_HTTP_UNRECOGNIZED_SCHEME);

  // Plain concatenation: no slash is put between the base and the resource. The result is a full
  // URL and replaces the one parsed above.
  const std::string url = FSettings.BaseUri + EscapeUnsafe(ResourceText(*FRequest));
  const CURLUcode resource = curl_url_set(FUrl, CURLUPART_URL, url.c_str(), 0);
  if (resource != CURLUE_OK)
    RaiseStep(StepOpeningRequest, MapCurlUrlResult(resource));
}

void TTransfer::CheckTimeouts()
{
  // A connection time-out of 0 is accepted, but libcurl then applies its own default of 300
  // seconds instead of no limit.
  const std::int32_t connection = FRequest->GetConnectionTimeout();
  if (connection < 0 || FRequest->GetSendTimeout() < 0 || FRequest->GetResponseTimeout() < 0)
    throw EHttpClientException("Timeout values must be non-negative", ERROR_INVALID_PARAMETER);
  // Name resolution and connecting share the connection time-out; the
  // send time-out bounds a stall of the body's upload and the response
  // time-out the whole exchange (see Run).
  const CURLcode result = curl_easy_setopt(FEasy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connection));
  if (result != CURLE_OK) {
    const std::uint32_t code = MapCurlResult(result).Code;
    throw EHttpClientException(ClientErrorText(static_cast<std::int32_t>(code)), code);
  }
}

// The options that a re-send after an authentication answer sets again.
void TTransfer::Configure()
{
  const auto configure = [this](CURLoption option, auto value) {
    const CURLcode result = curl_easy_setopt(FEasy, option, value);
    if (result != CURLE_OK) {
      throw Exception("Could not configure request : " +
                      ClientErrorText(static_cast<std::int32_t>(MapCurlResult(result).Code)));
    }
  };

  // The easy handle still points to the freed list on a re-send, until CURLOPT_HTTPHEADER is set
  // again below. Configure must therefore run only while the handle is detached from the multi
  // handle.
  curl_slist_free_all(FHeaderList);
  FHeaderList = nullptr;
  TStringList& headers = FRequest->GetHeaders();
  const std::string charSet = FRequest->GetCharSet();
  // No header the request does not name: libcurl's own defaults are removed.
  std::vector<std::string> lines{"Expect:"};
  if (headers.IndexOfName("Accept") < 0)
    lines.emplace_back("Accept:");
  // A name with nothing after the colon removes the header; otherwise libcurl would add a form
  // content type to a POST.
  if (headers.IndexOfName("Content-Type") < 0)
    lines.emplace_back("Content-Type:");
  for (int i = 0; i < headers.Count(); ++i) {
    // The list may have been written directly: checked again as sent.
    const std::string name = headers.Names(i);
    std::string value = headers.ValueFromIndex(i);
    if (name == "Content-Type" && !charSet.empty())
      value += "; charset=" + charSet;
    // Runs after the charset was appended, so that text is checked as well.
    CheckRequestHeader(name, value);
    lines.push_back(name + ": " + value);
  }
  for (const std::string& line : lines) {
    // The line is copied into the list. On failure the old list stays in FHeaderList, where the
    // destructor frees it.
    curl_slist* appended = curl_slist_append(FHeaderList, line.c_str());
    if (!appended)
      throw Exception("Could not configure request : " + std::string(std::strerror(ENOMEM)));
    FHeaderList = appended;
  }
  configure(CURLOPT_HTTPHEADER, FHeaderList);

  // Cookies stay off: libcurl keeps none unless a cookie file is named.
  if (FRequest->GetFollowRedirects()) {
    configure(CURLOPT_FOLLOWLOCATION, 1L);
    configure(CURLOPT_MAXREDIRS, MaxRedirects);
    // From an https base a redirect may lead to http only if the request allows the downgrade;
    // from an http base both are open.
    configure(CURLOPT_REDIR_PROTOCOLS_STR, FRequest->GetAllowHttpDowngrade() || !FSecure ? "http,https" : "https");
  } else {
    configure(CURLOPT_FOLLOWLOCATION, 0L);
  }

  // libcurl looks at the OCSP status that the server staples to the handshake, so a server that
  // sends none fails the check.
  if (FSettings.EnableCertificateRevocationCheck)
    configure(CURLOPT_SSL_VERIFYSTATUS, 1L);
  if (FSettings.AllowSelfSignedCertificates)
    configure(CURLOPT_SSL_CTX_FUNCTION, &InstallSelfSignedCheck);

  // An empty proxy URL means a direct connection, whatever the environment says.
  configure(CURLOPT_PROXY, FSettings.ProxyUrl.c_str());
  if (!FSettings.ProxyUrl.empty()) {
    std::string bypass = FSettings.ProxyBypass;
    // libcurl separates the entries by commas: "hosta;hostb" becomes "hosta,hostb".
    std::replace(bypass.begin(), bypass.end(), ';', ',');
    configure(CURLOPT_NOPROXY, bypass.empty() ? nullptr : bypass.c_str());
    if (!FSettings.ProxyUserName.empty()) {
      // The first round offers Basic; after a 407 the scheme chosen from the proxy's offer is
      // used.
      configure(CURLOPT_PROXYAUTH, CurlAuth(FProxyScheme != 0 ? FProxyScheme : AuthBasic));
      configure(CURLOPT_PROXYUSERNAME, FSettings.ProxyUserName.c_str());
      configure(CURLOPT_PROXYPASSWORD, FSettings.ProxyPassword.c_str());
    }
  }

  // The first round carries no server credentials from the settings. They are set once a 401 has
  // led to a scheme.
  if (FServerScheme != 0) {
    configure(CURLOPT_HTTPAUTH, CurlAuth(FServerScheme));
    configure(CURLOPT_USERNAME, FSettings.UserName.c_str());
    configure(CURLOPT_PASSWORD, FSettings.Password.c_str());
  }
}

void TTransfer::PrepareBody()
{
  if (FRequest->GetHttpMethod() == THttpMethod::GET)
    return;
  if (FBodyLength > 0) {
    const std::shared_ptr<std::istream> body = FRequest->GetBody();
    FBody.assign(static_cast<std::size_t>(FBodyLength), '\0');
    body->read(FBody.data(), static_cast<std::streamsize>(FBody.size()));
    // Reading may have set the end-of-file flag, which would make the seek fail. Rewinding lets
    // the same request be sent again.
    body->clear();
    body->seekg(0);
  }
  // The explicit size lets the body contain zero bytes and makes an empty body go out with length
  // 0.
  SetOption(FEasy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(FBody.size()), StepSendingRequest);
  SetOption(FEasy, CURLOPT_POSTFIELDS, FBody.data(), StepSendingRequest);
}

void TTransfer::Start()
{
  // Must exist before the first perform, as the callbacks write status and content into it.
  FResponse = std::make_shared<THttpResponse>(0, std::string(), std::string_view(), FRequest->GetSaveAsFile());
  FResponse->SetMaxResponseSize(FSettings.MaxResponseSize);
  if (curl_multi_add_handle(FMulti, FEasy) != CURLM_OK)
    RaiseStep(StepSendingRequest, ERROR_HTTP_INTERNAL_ERROR);
  FAdded = true;
}

// True once the exchange is over; a re-send after an authentication answer
// starts the next round instead.
bool TTransfer::Finished()
{
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(FMulti, &queued)) {
    if (message->msg != CURLMSG_DONE || message->easy_handle != FEasy)
      continue;
    // Copied out first, because the message is no longer valid once the handle is removed.
    const CURLcode result = message->data.result;
    if (result == CURLE_OK && FResend && !FHandlerError && FClientError == 0) {
      // Options are changed while the handle is detached; adding it again starts a new round with
      // the same URL and body.
      curl_multi_remove_handle(FMulti, FEasy);
      FAdded = false;
      FResend = false;
      FDiscardBody = false;
      Configure();
      if (curl_multi_add_handle(FMulti, FEasy) != CURLM_OK)
        RaiseStep(StepSendingRequest, ERROR_HTTP_INTERNAL_ERROR);
      FAdded = true;
      return false;
    }
    Result(result);
    return true;
  }
  return false;
}

void TTransfer::Result(CURLcode result)
{
  // Looked at before the libcurl result: a callback that stops the transfer shows up there as a
  // mere write error, which would hide the real cause.
  if (FHandlerError) {
    try {
      std::rethrow_exception(FHandlerError);
    } catch (const EHttpClientException&) {
      throw;
    } catch (const Exception& error) {
      throw EHttpClientException(error.Message(), ERROR_HANDLER_FAILED);
    } catch (...) {
      throw EHttpClientException(ClientErrorToString({}, ERROR_HANDLER_FAILED), ERROR_HANDLER_FAILED);
    }
  }
  // Set by a refused authentication, which also stopped the transfer from within OnHeader.
  if (FClientError != 0)
    RaiseStep({}, FClientError);
  if (result != CURLE_OK) {
    long verifyResult = 0;
    curl_easy_getinfo(FEasy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    const TTransportError error = MapCurlResult(result, verifyResult);
    RaiseStep(error.Step, error.Code);
  }
  long status = 0;
  curl_easy_getinfo(FEasy, CURLINFO_RESPONSE_CODE, &status);
  FResponse->SetStatusCode(static_cast<std::int32_t>(status));
  // The block saved in OnHeadersComplete, so headers of authentication rounds do not reach the
  // caller.
  FResponse->SetHeaders(FFinalHeaderBlock);
  FResponse->FinalizeContent();
}

void TTransfer::Wait(std::optional<Clock::time_point> deadline)
{
  int waitMs = MaxPollMs;
  if (deadline) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning with a wait of 0; a deadline
    // already past is clamped to 0.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    waitMs = static_cast<int>(std::clamp<long long>(left, 0, MaxPollMs));
  }
  curl_waitfd cancelled{};
  unsigned extraCount = 0;
  if (FToken) {
    // The token's handle wakes the poll as soon as it is readable, so a cancel need not wait out
    // the interval. Run then sees the signal in its next round.
    cancelled.fd = FToken->GetHandle();
    cancelled.events = CURL_WAIT_POLLIN;
    extraCount = 1;
  }
  // Cleared so that a value left by an earlier call is not reported as the cause of a failed poll.
  errno = 0;
  const CURLMcode waited = curl_multi_poll(FMulti, extraCount ? &cancelled : nullptr, extraCount, waitMs, nullptr);
  if (waited != CURLM_OK) {
    const int systemError = errno;
    if (systemError != 0)
      throw EHttpClientException(std::string("Error waiting for the response: ") + std::strerror(systemError),
                                 static_cast<std::uint32_t>(systemError));
    throw EHttpClientException(std::string("Error waiting for the response: ") + curl_multi_strerror(waited),
                               ERROR_HTTP_INTERNAL_ERROR);
  }
}

size_t TTransfer::OnHeader(char* data, size_t size, size_t count, void* self)
{
  auto& transfer = *static_cast<TTransfer*>(self);
  const std::string_view line(data, size * count);
  try {
    // A status line starts a new answer and drops the block before it, so redirects and interim
    // answers do not mix.
    if (line.starts_with("HTTP/")) {
      transfer.FHeaderBlock.assign(line);
      const std::size_t blank = line.find(' ');
      // In "HTTP/1.1 401 Unauthorized" the blank is at 8 and the three characters from 9 give 401.
      // A line without a blank gives 0, which is then passed over like an interim answer.
      transfer.FStatus =
        blank == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(blank + 1, 3)).c_str());
    } else {
      transfer.FHeaderBlock.append(line);
      // An empty line ends the header block, so the status and all headers of this answer are
      // known now.
      if (line == "\r\n" || line == "\n")
        transfer.OnHeadersComplete();
    }
  } catch (...) {
    transfer.FHandlerError = std::current_exception();
    return 0;
  }
  // Any count other than the line's size makes libcurl stop the transfer.
  return transfer.FClientError == 0 ? line.size() : 0;
}

size_t TTransfer::OnData(char* data, size_t size, size_t count, void* self)
{
  auto& transfer = *static_cast<TTransfer*>(self);
  const size_t length = size * count;
  // Claims the bytes as consumed, so libcurl reads on to the end of an answer whose body is not
  // wanted.
  if (transfer.FDiscardBody)
    return length;
  try {
    transfer.FResponse->WriteBuffer(data, length);
  } catch (...) {
    transfer.FHandlerError = std::current_exception();
    return 0;
  }
  return length;
}

void TTransfer::OnHeadersComplete()
{
  const std::int32_t status = FStatus;
  if (status < 200)
    return; // an interim answer: the real one follows
  FResponse->SetStatusCode(status);
  // A handshake in progress: libcurl answers the token itself within this transfer.
  // FPreviousStatus is left alone, so the step does not count as a refusal.
  if ((status == StatusUnauthorized && FServerScheme != 0 && HasHandshakeToken(FHeaderBlock, "WWW-Authenticate")) ||
      (status == StatusProxyAuthRequired && FProxyScheme != 0 &&
       HasHandshakeToken(FHeaderBlock, "Proxy-Authenticate"))) {
    FDiscardBody = true;
    return;
  }
  // The old status goes to the handlers. For 401 after 401 they see 401 and give up; for a first
  // 401 they see 0 and choose a scheme.
  const std::int32_t previous = std::exchange(FPreviousStatus, status);
  std::uint32_t error = 0;
  if (status == StatusProxyAuthRequired)
    error = HandleProxyAuth(previous);
  else if (status == StatusUnauthorized && FSettings.AuthType != THttpAuthType::None)
    error = HandleAccessDenied(previous);
  else {
    // Also reached by a 401 when the authentication type is None, which makes it an ordinary
    // answer with its body kept.
    FFinalHeaderBlock = FHeaderBlock;
    FDiscardBody = false;
    return;
  }
  if (error != 0) {
    FClientError = error;
  } else {
    // Only noted here: the handle cannot be set up again inside a callback, so Finished does it
    // once this answer has been read.
    FResend = true;
    FDiscardBody = true;
  }
}

std::uint32_t TTransfer::HandleAccessDenied(std::int32_t previousStatus)
{
  // The same status twice in a row means the credentials just sent were refused.
  if (previousStatus == StatusUnauthorized)
    return ERROR_HTTP_LOGIN_FAILURE;
  const unsigned scheme = ChooseAuth(FSettings.AuthType, OfferedSchemes(FHeaderBlock, "WWW-Authenticate"));
  // Fails at once if no offered scheme fits the setting or there is no user name; an empty
  // password is passed on.
  if (scheme == 0 || FSettings.UserName.empty())
    return ERROR_HTTP_LOGIN_FAILURE;
  FServerScheme = scheme;
  return 0;
}

std::uint32_t TTransfer::HandleProxyAuth(std::int32_t previousStatus)
{
  if (previousStatus == StatusProxyAuthRequired)
    return ERROR_HTTP_LOGIN_FAILURE;
  const unsigned scheme = ChooseProxyAuth(OfferedSchemes(FHeaderBlock, "Proxy-Authenticate"));
  // No authentication type is consulted for the proxy; the choice rests on what it offers and on a
  // user name being set.
  if (scheme == 0 || FSettings.ProxyUserName.empty())
    return ERROR_HTTP_LOGIN_FAILURE;
  FProxyScheme = scheme;
  return 0;
}

} // namespace

TCurlSession::TCurlSession()
{
  // Has to come before any other libcurl call of the session.
  InitCurl();
  FMulti = curl_multi_init();
  if (!FMulti)
    throw Exception("Could not open the HTTP session");
}

TCurlSession::~TCurlSession()
{
  // No transfer may be attached any more; Exchange ensures this by keeping each one on its own
  // stack.
  curl_multi_cleanup(static_cast<CURLM*>(FMulti));
}

IHttpResponsePtr TCurlSession::Exchange(const TClientSettings& settings, const IHttpRequestPtr& request,
                                        const ICancellationTokenPtr& token)
{
  // Its destructor detaches the easy handle on return and on an exception alike, which leaves the
  // multi handle ready for the next exchange. Calls on one session must not overlap, as a multi
  // handle serves one thread at a time.
  TTransfer transfer(static_cast<CURLM*>(FMulti), settings, request, token);
  return transfer.Run();
}

} // namespace Kavlo::Http
