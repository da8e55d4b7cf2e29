#pragma once

#include "HttpClient/Kavlo.HttpClient.h"

namespace Kavlo::Http {

// A Content-Disposition value such as: attachment; filename="report 1.pdf".
// The file name is reduced to its base name; "", "." and ".." give none.
class TContentDisposition : public IContentDisposition
{
public:
  explicit TContentDisposition(std::string_view value);

  std::string GetDispositionType() const override { return FDispositionType; }
  std::string GetFileName() const override { return FFileName; }

private:
  std::string FDispositionType;
  std::string FFileName;
};

// Raises EArgumentException naming the header when its name or value holds
// a CR, LF or NUL, which would end its line early or add a header of its own.
void CheckRequestHeader(std::string_view name, std::string_view value);

} // namespace Kavlo::Http
