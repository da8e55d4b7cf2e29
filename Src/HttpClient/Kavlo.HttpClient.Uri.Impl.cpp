/*
 * Holds the splitting helpers of the parser and the code that writes URI parts back as text. The
 * getters build their strings from FParts on each call, so a changed part shows at once.
 * SetBaseUriString and SetPathAndQuery go the other way: they have the factory parse a full text
 * and copy chosen parts from the result. Writing and parsing depend on each other, so a change to
 * one form here must still read back to the same parts.
 */
#include "HttpClient/Kavlo.HttpClient.Uri.Impl.h"

#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>
#include <cctype>

namespace Kavlo::Http {

// Each character of separators splits on its own. Pieces beyond count are dropped, not joined to
// the last: "a:b:c" with count 2 gives "a" and "b". An empty piece after a final separator is not
// returned under either option, so "a&" gives just "a".
std::vector<std::string> Split(std::string_view text, std::string_view separators, int count,
                               TStringSplitOptions options)
{
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t separator = text.find_first_of(separators, start);
  while (separator != std::string_view::npos && static_cast<int>(pieces.size()) < count) {
    const std::string_view piece = text.substr(start, separator - start);
    if (!piece.empty() || options != TStringSplitOptions::ExcludeEmpty)
      pieces.emplace_back(piece);
    start = separator + 1;
    separator = text.find_first_of(separators, start);
  }
  if (start < text.size() && static_cast<int>(pieces.size()) < count)
    pieces.emplace_back(text.substr(start));
  return pieces;
}

// "a=b==&c" gives a with "b==" and c with an empty value; JoinQuery later writes the second as
// "c=".
std::vector<TQueryParam> SplitQueryString(std::string_view text)
{
  std::vector<TQueryParam> params;
  if (text.empty())
    return params;
  for (const std::string& piece : Split(text, "&")) {
    // The value keeps every "=" after the first (Base64 padding).
    const std::size_t equals = piece.find('=');
    TQueryParam param;
    param.Name = piece.substr(0, equals);
    if (equals != std::string::npos)
      param.Value = piece.substr(equals + 1);
    params.push_back(std::move(param));
  }
  return params;
}

// The names compared against must be in lower case, since only the scheme's letters are lowered.
// -1 means that the scheme has no default port here.
std::int32_t DefaultPort(std::string_view scheme)
{
  const auto same = [scheme](std::string_view name) {
    return std::ranges::equal(scheme, name,
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  };
  if (same("http"))
    return 80;
  if (same("https"))
    return 443;
  return -1;
}

namespace {

std::string JoinQuery(const std::vector<TQueryParam>& params)
{
  std::string query;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (i > 0)
      query += '&';
    query += params[i].Name;
    query += '=';
    query += params[i].Value;
  }
  return query;
}

// Changes A to Z alone, whatever the locale; bytes of multi-byte characters stay as they are.
std::string LowerAscii(std::string text)
{
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

// Gives both setters one error type: the parser's message is kept behind "Invalid baseuri : ".
IUriPtr ParseBase(std::string_view text)
{
  IUriPtr parsed;
  std::string error;
  if (!TUriFactory::TryParseWithError(text, true, parsed, error))
    throw EArgumentOutOfRangeException("Invalid baseuri : " + error);
  return parsed;
}

} // namespace

// Port 443 gives nothing for "https" but ":443" for "http"; 0 and -1, which stand for no port,
// give nothing.
std::string TUriImpl::PortSuffix() const
{
  if (FParts.Port <= 0 || FParts.Port == DefaultPort(FParts.Scheme))
    return {};
  return ":" + std::to_string(FParts.Port);
}

std::string TUriImpl::GetQueryString() const
{
  return JoinQuery(FParts.QueryParams);
}

std::string TUriImpl::GetAbsoluteUri() const
{
  std::string uri;
  if (!FParts.Scheme.empty())
    uri = FParts.HasAuthority ? LowerAscii(FParts.Scheme) + "://" : FParts.Scheme + ":";
  // A password alone is enough to write this part, as ":pw@"; the parser reads that back as an
  // empty name and a password.
  if (!FParts.Username.empty() || !FParts.Password.empty()) {
    uri += FParts.Username;
    if (!FParts.Password.empty())
      uri += ":" + FParts.Password;
    uri += "@";
  }
  uri += FParts.Host;
  uri += PortSuffix();
  if (!FParts.Path.empty())
    uri += FParts.HasAuthority ? "/" + FParts.Path : FParts.Path;
  if (!FParts.QueryParams.empty())
    uri += "?" + GetQueryString();
  if (!FParts.Fragment.empty())
    uri += "#" + FParts.Fragment;
  // Reading trims blanks and control characters off both ends: an empty
  // fragment keeps a last one in its part.
  if (!uri.empty() && Platform::IsBlankOrControl(uri.back()))
    uri += '#';
  return uri;
}

// For a file, host "server" and path "share/f" give "\\server\share\f", and path "C:/dir/f"
// without a host gives "C:\dir\f". Other URIs get their path behind a "/".
std::string TUriImpl::GetLocalPath() const
{
  if (!GetIsFile())
    return "/" + FParts.Path;
  std::string path = FParts.Path;
  std::replace(path.begin(), path.end(), '/', '\\');
  if (FParts.Host.empty())
    return path;
  return "\\\\" + FParts.Host + "\\" + path;
}

// The fragment is part of the result too, in spite of the name.
std::string TUriImpl::GetPathAndQuery() const
{
  std::string result = GetAbsolutePath();
  const std::string query = GetQueryString();
  if (!query.empty())
    result += "?" + query;
  if (!FParts.Fragment.empty())
    result += "#" + FParts.Fragment;
  return result;
}

// User information is left out, and the scheme keeps its letter case.
std::string TUriImpl::GetBaseUriString() const
{
  return FParts.Scheme + "://" + FParts.Host + PortSuffix();
}

void TUriImpl::SetBaseUriString(std::string_view text)
{
  // Parsed before the first assignment, so text that raises leaves the URI unchanged. Path, query,
  // fragment and user information are kept.
  const IUriPtr parsed = ParseBase(text);
  FParts.Scheme = parsed->GetScheme();
  FParts.Host = parsed->GetHost();
  FParts.Port = parsed->GetPort();
}

void TUriImpl::SetPathAndQuery(std::string_view text)
{
  std::string full = GetBaseUriString();
  if (!text.empty())
    full += "/" + std::string(text);
  const IUriPtr parsed = ParseBase(full);
  FParts.Scheme = parsed->GetScheme();
  FParts.Host = parsed->GetHost();
  FParts.Port = parsed->GetPort();
  FParts.Path = parsed->GetPath();
  FParts.Fragment = parsed->GetFragment();
  FParts.QueryParams = parsed->GetQueryParams();
}

} // namespace Kavlo::Http
