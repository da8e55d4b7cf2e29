#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Kavlo.Platform.Interface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// URIs: parsed into their parts and written back. Windows drive and UNC paths
// become "file" URIs. Nothing is percent-decoded or -encoded here.
//
// What a URI written back gives when parsed again is what was parsed, so
// the parser differs from a plain split in these points:
// - the user information runs to the last "@" of the authority, and a
//   password without a user name is kept ("http://:pw@host");
// - only "/", "?" and "#" end the authority (a "," belongs to it);
// - a port is 1 to 65535 and nothing else: "0", more than five digits or a
//   bigger number raise "Invalid url, port out of range", characters after
//   the digits "Invalid url, found : but the port is not a number";
// - a host holding ":" outside brackets, a blank or a control character
//   raises ("Invalid url, \":\" found in the host outside brackets",
//   "Invalid url, blank or control character in the host");
// - after the authority the first "?" starts the query and the first "#"
//   the fragment, also right where the path would begin;
// - a query value keeps every "=" after the first (Base64 padding);
// - the default ports 80 and 443 go with "http" and "https" in any letter
//   case, and a port is written (also by GetBaseUriString) whenever it is
//   above 0 and not its scheme's default, whatever the scheme;
// - a written URI that would end in a blank or control character gets an
//   empty fragment ("#") after it, since TryParse trims both ends.
namespace Kavlo::Http {

struct KAVLO_API TQueryParam
{
  std::string Name;
  std::string Value;

  friend bool operator==(const TQueryParam&, const TQueryParam&) = default;
};

class KAVLO_API IUri : public virtual Platform::IInterface
{
public:
  // The parts and the forms made of them; none raises.
  virtual std::string GetOriginal() const = 0;
  virtual std::string GetScheme() const = 0;
  virtual std::string GetUsername() const = 0;
  virtual std::string GetPassword() const = 0;
  virtual std::string GetHost() const = 0;
  virtual std::int32_t GetPort() const = 0;
  virtual std::string GetFragment() const = 0;
  virtual std::vector<TQueryParam> GetQueryParams() const = 0;
  virtual bool GetHasAuthority() const = 0;
  virtual bool GetIsEmpty() const = 0;
  virtual bool GetIsUnc() const = 0;
  virtual bool GetIsFile() const = 0;
  virtual std::string GetAbsoluteUri() const = 0;
  virtual std::string GetLocalPath() const = 0;
  virtual std::string GetAbsolutePath() const = 0;
  virtual std::string GetQueryString() const = 0;
  virtual std::string GetBaseUriString() const = 0;
  virtual std::string GetPath() const = 0;
  virtual std::string GetPathAndQuery() const = 0;
  // Takes over scheme, host and port of the parsed text; raises
  // EArgumentOutOfRangeException naming what is wrong with it.
  virtual void SetBaseUriString(std::string_view text) = 0;
  virtual std::string ToString() const = 0;
  // Replace one part as it is; none raises.
  virtual void SetScheme(std::string value) = 0;
  virtual void SetUsername(std::string value) = 0;
  virtual void SetPassword(std::string value) = 0;
  virtual void SetHost(std::string value) = 0;
  virtual void SetPort(std::int32_t value) = 0;
  virtual void SetPath(std::string value) = 0;
  virtual void SetFragment(std::string value) = 0;
  virtual void SetQueryParams(std::vector<TQueryParam> value) = 0;
  virtual void SetQueryString(std::string_view text) = 0;
  // Takes over scheme, host, port, path, query and fragment of the base URI
  // followed by "/" and text; raises as SetBaseUriString.
  virtual void SetPathAndQuery(std::string_view text) = 0;
};

using IUriPtr = std::shared_ptr<IUri>;

class KAVLO_API TUriFactory
{
public:
  // Raises EArgumentException or Kavlo::Exception naming what is wrong. The
  // decoded flag is only kept. Text is not trimmed.
  static IUriPtr Parse(std::string_view text, bool decoded);
  // Trims blanks and control characters first; false (and no URI) on any failure.
  static bool TryParse(std::string_view text, bool decoded, IUriPtr& uri);
  // As TryParse, with the failure's message in error.
  static bool TryParseWithError(std::string_view text, bool decoded, IUriPtr& uri, std::string& error);
  // A blank URI: every text empty, port 0, no query, no authority.
  static IUriPtr Create();
  static IUriPtr Empty() { return Create(); }
};

} // namespace Kavlo::Http
