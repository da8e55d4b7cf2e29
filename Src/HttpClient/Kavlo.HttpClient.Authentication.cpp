#include "HttpClient/Kavlo.HttpClient.Authentication.h"

#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.StringList.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Kavlo::Http {

namespace {

// The few GSS-API declarations the probe needs, as RFC 2744 gives them, so
// that no development files of a Kerberos library are needed to build.
struct TGssOid
{
  std::uint32_t Length;
  void* Elements;
};

struct TGssOidSet
{
  std::size_t Count;
  TGssOid* Elements;
};

using TGssAcquireCred = std::uint32_t (*)(std::uint32_t* minor, void* desiredName, std::uint32_t timeRequested,
                                          TGssOidSet* desiredMechs, int usage, void** credential,
                                          TGssOidSet** actualMechs, std::uint32_t* timeReceived);
using TGssReleaseCred = std::uint32_t (*)(std::uint32_t* minor, void** credential);

constexpr int GssInitiate = 1;
constexpr std::uint32_t GssErrorMask = 0xFFFF0000;

// The GSS-API routine of the library libcurl loaded for Negotiate; none when
// it loaded none.
void* GssRoutine(const char* name)
{
  if (void* routine = dlsym(RTLD_DEFAULT, name))
    return routine;
  for (const char* library : {"libgssapi_krb5.so.2", "libgssapi.so.3"})
    if (void* handle = dlopen(library, RTLD_LAZY | RTLD_NOLOAD)) {
      void* routine = dlsym(handle, name);
      dlclose(handle);
      if (routine)
        return routine;
    }
  return nullptr;
}

} // namespace

// Whether libcurl can answer Negotiate and the Kerberos mechanism has
// credentials to start a context with: a ticket in the user's cache (or a
// client key table). Looks at the cache only; no KDC is asked.
bool HasDefaultKerberosTicket()
{
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  if (!info || !(info->features & CURL_VERSION_SPNEGO) || !(info->features & CURL_VERSION_GSSAPI))
    return false;
  const auto acquire = reinterpret_cast<TGssAcquireCred>(GssRoutine("gss_acquire_cred"));
  const auto release = reinterpret_cast<TGssReleaseCred>(GssRoutine("gss_release_cred"));
  if (!acquire || !release)
    return false;
  static char KerberosOid[] = "\x2a\x86\x48\x86\xf7\x12\x01\x02\x02"; // 1.2.840.113554.1.2.2
  TGssOid kerberos{sizeof KerberosOid - 1, KerberosOid};
  TGssOidSet mechanisms{1, &kerberos};
  std::uint32_t minor = 0;
  std::uint32_t lifetime = 0;
  void* credential = nullptr;
  const std::uint32_t major =
    acquire(&minor, nullptr, 0xFFFFFFFF, &mechanisms, GssInitiate, &credential, nullptr, &lifetime);
  if (credential)
    release(&minor, &credential);
  return (major & GssErrorMask) == 0 && lifetime > 0;
}

namespace {

std::atomic<TKerberosTicketProbe> KerberosTicketProbe{&HasDefaultKerberosTicket};

// Negotiate logs in only with a ticket: libcurl's Negotiate takes no user
// name or password.
bool NegotiateCanLogIn()
{
  return KerberosTicketProbe.load()();
}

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
    if ((supported & AuthNegotiate) && (!(supported & AuthNtlm) || NegotiateCanLogIn()))
      return AuthNegotiate;
    return supported & AuthNtlm;
  case THttpAuthType::None:
    break;
  }
  return 0;
}

unsigned ChooseProxyAuth(unsigned supported)
{
  if ((supported & AuthNegotiate) && (!(supported & (AuthNtlm | AuthBasic)) || NegotiateCanLogIn()))
    return AuthNegotiate;
  for (const unsigned scheme : {AuthNtlm, AuthBasic})
    if (supported & scheme)
      return scheme;
  return 0;
}

void SetKerberosTicketProbe(TKerberosTicketProbe probe)
{
  KerberosTicketProbe = probe ? probe : &HasDefaultKerberosTicket;
}

} // namespace Kavlo::Http
