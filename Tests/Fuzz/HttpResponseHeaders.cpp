// A response's raw header block read into its header list: every line that
// is kept is a "name: value" line and never the status line.
#include "Fuzz/FuzzSupport.h"
#include "HttpClient/Kavlo.HttpClient.Response.h"

#include <string>

using namespace Kavlo::Http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  using Kavlo::Fuzzing::Check;
  const std::string block(Kavlo::Fuzzing::TextOf(data, size));
  THttpResponse response(0, {}, {}, {});
  response.SetHeaders(block);
  const Kavlo::Platform::TStringList& headers = response.GetHeaders();
  for (int i = 0; i < headers.Count(); ++i) {
    const std::string entry = headers.Strings(i);
    Check(entry.find('=') != std::string::npos, "a header entry without '='", entry);
    Check(!entry.starts_with("HTTP/"), "the status line is kept as a header", entry);
  }
  if (const auto disposition = response.GetContentDisposition())
    Check(disposition->GetFileName().find('/') == std::string::npos, "a file name with a folder",
          disposition->GetFileName());
  return 0;
}
