// URI texts parsed, written back and parsed again: the parts must not change.
#include "Fuzz/FuzzSupport.h"
#include "HttpClient/Kavlo.HttpClient.URI.h"

#include <algorithm>
#include <cctype>
#include <string>

using namespace Kavlo::Http;

namespace {

// The scheme is written in lower case, as schemes compare without case.
std::string Parts(const IUriPtr& uri)
{
  std::string scheme = uri->GetScheme();
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // The bars keep neighbouring parts apart: text that moves from one part to the next, such as
  // user "ab" with password "" turning into "a" and "b", gives "ab||" against "a|b|" and is
  // noticed.
  std::string parts = scheme + "|" + uri->GetUsername() + "|" + uri->GetPassword() + "|" + uri->GetHost() + "|" +
    std::to_string(uri->GetPort()) + "|" + uri->GetPath() + "|" + uri->GetFragment() + "|";
  for (const TQueryParam& param : uri->GetQueryParams())
    parts += param.Name + "=" + param.Value + "&";
  return parts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using Kavlo::Fuzzing::Check;
  IUriPtr uri;
  std::string error;
  // Text the factory refuses is no finding; the checks below need a first parse that succeeded.
  if (!TUriFactory::TryParseWithError(Kavlo::Fuzzing::TextOf(data, size), false, uri, error))
    return 0;
  const std::string written = uri->ToString();
  IUriPtr again;
  Check(TUriFactory::TryParseWithError(written, false, again, error), "written URI does not parse: " + error, written);
  Check(Parts(again) == Parts(uri), "written URI parses to other parts", Parts(uri) + "\n" + Parts(again));
  // Parts folds the case of the scheme, so equal parts do not yet prove equal texts; this
  // comparison catches a writer whose output changes again.
  Check(again->ToString() == written, "URI written twice differs", written + "\n" + again->ToString());
  return 0;
}
