/*
 * Turns text into a URI object by cutting it into parts from left to right. Parse rewrites Windows
 * paths as "file" text and starts again, reads the scheme, and hands what follows "//" to
 * ParseAuthority. That function peels user information off the front and the port off the end,
 * leaving the host, then splits path, query and fragment. Parse and its helpers raise on bad
 * input; the two Try methods trim the text first and turn such errors into false.
 */
#include "HttpClient/Kavlo.HttpClient.URI.h"

#include "HttpClient/Kavlo.HttpClient.Errors.h"
#include "HttpClient/Kavlo.HttpClient.Uri.Impl.h"
#include "Platform/Kavlo.Platform.Text.h"

#include <algorithm>

namespace Kavlo::Http {

namespace {

bool IsAlpha(char c)
{
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c)
{
  return c >= '0' && c <= '9';
}

bool IsSchemeChar(char c)
{
  return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
}

std::string Slashed(std::string_view text)
{
  std::string result(text);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

// Takes the user information off the front of the authority: up to the
// last "@", so that the host never holds one.
void TakeUserInfo(std::string& authority, TUriParts& parts)
{
  const std::size_t at = authority.rfind('@');
  if (at == std::string::npos)
    return;
  const std::string userInfo = authority.substr(0, at);
  // Only exactly two pieces are split into name and password. With "a:b:c@host" the whole "a:b:c"
  // becomes the user name, so writing the URI back gives the same text.
  std::vector<std::string> pieces = Split(userInfo, ":");
  if (pieces.size() == 2) {
    parts.Username = std::move(pieces[0]);
    parts.Password = std::move(pieces[1]);
  } else {
    parts.Username = userInfo;
  }
  authority.erase(0, at + 1);
}

// Takes ":" and the port digits off the end of what remains of the authority.
void TakePort(std::string& authority, TUriParts& parts)
{
  // Needs a bracketed IPv6 address to be removed already, or one of the address's own colons would
  // be taken for the port's.
  const std::size_t colon = authority.rfind(':');
  if (colon == std::string::npos)
    return;
  const std::string_view digits = std::string_view(authority).substr(colon + 1);
  if (digits.empty() || !IsDigit(digits.front()))
    throw Exception("Invalid url, found : but no port");
  if (!std::all_of(digits.begin(), digits.end(), IsDigit))
    throw Exception("Invalid url, found : but the port is not a number");
  // The length test comes first so that stoi cannot overflow. "00080" passes as 80, while "000080"
  // is refused for its six digits.
  if (digits.size() > 5 || std::stoi(std::string(digits)) > 65535 || std::stoi(std::string(digits)) == 0)
    throw Exception("Invalid url, port out of range");
  parts.Port = std::stoi(std::string(digits));
  authority.erase(colon);
}

void ParseAuthority(std::string_view text, std::size_t pos, TUriParts& parts)
{
  parts.HasAuthority = true;
  if (parts.Scheme == "file" && pos < text.size() && text[pos] == '/') {
    parts.Path = std::string(text.substr(pos + 1));
    return;
  }

  const std::size_t end = std::min(text.find_first_of("/?#", pos), text.size());
  std::string authority(text.substr(pos, end - pos));
  pos = end;
  if (!authority.empty()) {
    TakeUserInfo(authority, parts);
    bool ipv6 = false;
    if (authority.front() == '[') {
      const std::size_t close = authority.rfind(']');
      if (close == std::string::npos)
        throw Exception("Missing closing ] for ipv6 address");
      // The brackets stay in Host, so "[::1]:8080" gives the host "[::1]" and leaves ":8080" for
      // TakePort.
      parts.Host = authority.substr(0, close + 1);
      authority.erase(0, close + 1);
      ipv6 = true;
    }
    TakePort(authority, parts);
    if (!ipv6) {
      if (authority.empty())
        throw Exception("No host segment found");
      if (authority.find(':') != std::string::npos)
        throw Exception("Invalid url, \":\" found in the host outside brackets");
      parts.Host = std::move(authority);
    }
    // Blanks and control characters would be trimmed off a written URI's end.
    if (std::any_of(parts.Host.begin(), parts.Host.end(), Platform::IsBlankOrControl))
      throw Exception("Invalid url, blank or control character in the host");
  }

  if (pos < text.size()) {
    // After the authority: the path, then the first "?" starts the query and
    // the first "#" the fragment.
    const std::size_t start = text[pos] == '/' ? pos + 1 : pos;
    const std::size_t hash = std::min(text.find('#', start), text.size());
    const std::size_t question = std::min(text.substr(0, hash).find('?', start), hash);
    parts.Path = std::string(text.substr(start, question - start));
    if (question + 1 < hash)
      parts.QueryParams = SplitQueryString(text.substr(question + 1, hash - question - 1));
    if (hash < text.size())
      parts.Fragment = std::string(text.substr(hash + 1));
  }
  // -1 stands for no port in the text; it remains for schemes without a default.
  if (parts.Port == -1)
    parts.Port = DefaultPort(parts.Scheme);
}

} // namespace

IUriPtr TUriFactory::Parse(std::string_view text, bool decoded)
{
  if (text.empty())
    throw EArgumentException("Empty uri string");
  if (text.starts_with("\\\\"))
    return Parse("file:" + Slashed(text), decoded);
  if (text.size() >= 3 && (IsAlpha(text[0]) || text[0] == '_') && text[1] == ':' && text[2] == '\\')
    return Parse("file:///" + Slashed(text), decoded);
  if (!IsAlpha(text[0]) && text[0] != '_')
    throw EArgumentException("Uri must start with alpha character [a..z,A..Z]");

  std::size_t pos = 0;
  while (pos < text.size() && text[pos] != ':') {
    if (!IsSchemeChar(text[pos]))
      throw EArgumentException("Non scheme characters found in scheme.");
    ++pos;
  }
  // Only scheme characters were read, so the text holds no user information.
  if (pos == text.size())
    throw EArgumentException("Invalid Uri : " + std::string(text));

  TUriParts parts;
  parts.Scheme = std::string(text.substr(0, pos));
  ++pos;
  // Without "//" the rest is one path and is not split further: "mailto:a@b?c" gives the path
  // "a@b?c". When nothing follows the colon, pos equals the size, which substr still accepts.
  if (text.substr(pos, 2) == "//")
    ParseAuthority(text, pos + 2, parts);
  else
    parts.Path = std::string(text.substr(pos));
  return std::make_shared<TUriImpl>(std::string(text), decoded, std::move(parts));
}

bool TUriFactory::TryParse(std::string_view text, bool decoded, IUriPtr& uri)
{
  std::string error;
  return TryParseWithError(text, decoded, uri, error);
}

// On failure uri is reset, so a URI the caller held in it before is let go. Only exceptions of the
// type Exception are turned into false; others, such as a failed allocation, pass through.
bool TUriFactory::TryParseWithError(std::string_view text, bool decoded, IUriPtr& uri, std::string& error)
{
  error.clear();
  try {
    uri = Parse(Platform::Trim(text), decoded);
    return true;
  } catch (const Exception& e) {
    uri.reset();
    error = e.Message();
    return false;
  }
}

IUriPtr TUriFactory::Create()
{
  TUriParts parts;
  // PortSuffix writes no port for 0.
  parts.Port = 0;
  return std::make_shared<TUriImpl>(std::string(), false, std::move(parts));
}

} // namespace Kavlo::Http
