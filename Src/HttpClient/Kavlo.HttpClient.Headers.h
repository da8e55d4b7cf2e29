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

// Whether the text may stand as a header's value: no control character but
// the tab.
bool IsFieldValueText(std::string_view text);

// Raises EArgumentException naming the header when its name is not an HTTP
// token (a CR, LF or NUL in either would end its line early or add a header
// of its own; other characters reshape the name on the wire) or its value
// holds a control character other than the tab.
void CheckRequestHeader(std::string_view name, std::string_view value);

} // namespace Kavlo::Http
