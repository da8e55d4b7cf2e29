#include "HttpClient/Kavlo.HttpClient.Authentication.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <algorithm>

namespace Kavlo::Http {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
  return text.size() >= prefix.size() && Platform::SameName(text.substr(0, prefix.size()), prefix);
}

// Calls take(value) for every header of that name in a header block.
template <class Take>
void ForEachHeader(std::string_view headerBlock, std::string_view headerName, Take take)
{
  TStringList lines;
  lines.SetText(headerBlock);
  for (int i = 0; i < lines.Count(); ++i) {
    std::string_view line = lines.Strings(i);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !Platform::SameName(line.substr(0, colon), headerName))
      continue;
    line.remove_prefix(colon + 1);
    line.remove_prefix(std::min(line.find_first_not_of(' '), line.size()));
    take(line);
  }
}

} // namespace

unsigned OfferedSchemes(std::string_view headerBlock, std::string_view headerName)
{
  unsigned schemes = 0;
  ForEachHeader(headerBlock, headerName, [&schemes](std::string_view value) {
    if (StartsWithNoCase(value, "Basic"))
      schemes |= AuthBasic;
    else if (StartsWithNoCase(value, "NTLM"))
      schemes |= AuthNtlm;
    else if (StartsWithNoCase(value, "Digest"))
      schemes |= AuthDigest;
    else if (StartsWithNoCase(value, "Negotiate"))
      schemes |= AuthNegotiate;
  });
  return schemes;
}

bool HasHandshakeToken(std::string_view headerBlock, std::string_view headerName)
{
  bool token = false;
  ForEachHeader(headerBlock, headerName, [&token](std::string_view value) {
    if (StartsWithNoCase(value, "NTLM ") || StartsWithNoCase(value, "Negotiate "))
      token = token || value.find_first_not_of(' ', value.find(' ')) != std::string_view::npos;
  });
  return token;
}

unsigned ChooseAuth(THttpAuthType authType, unsigned supported)
{
  switch (authType) {
  case THttpAuthType::Basic:
    return supported & AuthBasic;
  case THttpAuthType::NegotiateOrNtlm:
    if (supported & AuthNegotiate)
      return AuthNegotiate;
    return supported & AuthNtlm;
  case THttpAuthType::None:
    break;
  }
  return 0;
}

unsigned ChooseProxyAuth(unsigned supported)
{
  for (const unsigned scheme : {AuthNegotiate, AuthNtlm, AuthBasic})
    if (supported & scheme)
      return scheme;
  return 0;
}

} // namespace Kavlo::Http
