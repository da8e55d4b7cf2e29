#pragma once

#include "HttpClient/Kavlo.HttpClient.URI.h"

#include <climits>

namespace Kavlo::Http {

enum class TStringSplitOptions { None, ExcludeEmpty };

// Pieces of text between any of the separator characters, at most count of
// them (the last piece then holds the rest). A separator as last character
// yields no empty last piece.
std::vector<std::string> Split(std::string_view text, std::string_view separators, int count = INT_MAX,
                               TStringSplitOptions options = TStringSplitOptions::None);

// "a=1&b&&c=2" gives a=1, b=, = and c=2; a value keeps every "=" after the
// first ("s=ab==" gives s and ab==); nothing is decoded.
std::vector<TQueryParam> SplitQueryString(std::string_view text);

// The default port of a scheme: 80 for "http", 443 for "https" (in any case), else -1.
std::int32_t DefaultPort(std::string_view scheme);

struct TUriParts
{
  std::string Scheme;
  std::string Username;
  std::string Password;
  std::string Host;
  std::int32_t Port = -1;
  std::string Path; // without the "/" that follows the authority
  std::string Fragment;
  std::vector<TQueryParam> QueryParams;
  bool HasAuthority = false;
};

class TUriImpl : public IUri
{
public:
  TUriImpl(std::string original, bool decoded, TUriParts parts)
    : FOriginal(std::move(original)), FDecoded(decoded), FParts(std::move(parts))
  {}

  bool GetDecoded() const { return FDecoded; }

  std::string GetOriginal() const override { return FOriginal; }
  std::string GetScheme() const override { return FParts.Scheme; }
  std::string GetUsername() const override { return FParts.Username; }
  std::string GetPassword() const override { return FParts.Password; }
  std::string GetHost() const override { return FParts.Host; }
  std::int32_t GetPort() const override { return FParts.Port; }
  std::string GetFragment() const override { return FParts.Fragment; }
  std::vector<TQueryParam> GetQueryParams() const override { return FParts.QueryParams; }
  bool GetHasAuthority() const override { return FParts.HasAuthority; }
  bool GetIsEmpty() const override { return FParts.Scheme.empty(); }
  bool GetIsUnc() const override { return GetIsFile() && !FParts.Host.empty(); }
  bool GetIsFile() const override { return FParts.Scheme == "file"; }
  std::string GetAbsoluteUri() const override;
  std::string GetLocalPath() const override;
  std::string GetAbsolutePath() const override { return "/" + FParts.Path; }
  std::string GetQueryString() const override;
  std::string GetBaseUriString() const override;
  std::string GetPath() const override { return FParts.Path; }
  std::string GetPathAndQuery() const override;
  void SetBaseUriString(std::string_view text) override;
  std::string ToString() const override { return GetAbsoluteUri(); }
  void SetScheme(std::string value) override { FParts.Scheme = std::move(value); }
  void SetUsername(std::string value) override { FParts.Username = std::move(value); }
  void SetPassword(std::string value) override { FParts.Password = std::move(value); }
  void SetHost(std::string value) override { FParts.Host = std::move(value); }
  void SetPort(std::int32_t value) override { FParts.Port = value; }
  void SetPath(std::string value) override { FParts.Path = std::move(value); }
  void SetFragment(std::string value) override { FParts.Fragment = std::move(value); }
  void SetQueryParams(std::vector<TQueryParam> value) override { FParts.QueryParams = std::move(value); }
  void SetQueryString(std::string_view text) override { FParts.QueryParams = SplitQueryString(text); }
  void SetPathAndQuery(std::string_view text) override;

private:
  // ":" and the port when it differs from the scheme's default.
  std::string PortSuffix() const;

  std::string FOriginal;
  bool FDecoded;
  TUriParts FParts;
};

} // namespace Kavlo::Http
