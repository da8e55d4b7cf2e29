#pragma once

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <string>
#include <utility>
#include <vector>

struct _xsltStylesheet;

namespace Kavlo::Platform {

// Named style-sheet parameters; each value is passed as a string, never
// evaluated as an expression.
using TXslParameters = std::vector<std::pair<std::string, std::string>>;

// A compiled XSLT 1.0 style sheet. Transformations may read no file and no
// network resource, and may write or create nothing.
class KAVLO_API TXslTemplate
{
public:
  TXslTemplate() = default;
  // Frees the compiled style sheet. Never raises.
  ~TXslTemplate();
  TXslTemplate(const TXslTemplate&) = delete;
  TXslTemplate& operator=(const TXslTemplate&) = delete;

  // Compiles a copy of the style sheet; raises EXmlError with the processor's
  // messages when it is not a valid style sheet.
  void SetStyleSheet(const TXmlDocument& styleSheet);
  // A style sheet was compiled. Never raises.
  bool HasStyleSheet() const { return FStyleSheet != nullptr; }

  // The output as the style sheet's xsl:output asks (encoding included).
  // Raises EXmlError with the processor's messages, "" when it gave none.
  std::string Transform(const TXmlDocument& input, const TXslParameters& parameters = {}) const;
  // Transform written to a temporary file beside fileName and renamed over
  // it; a failure leaves an existing file as it was. Raises as Transform,
  // and EFCreateError naming the file when it cannot be written.
  void TransformToFile(const TXmlDocument& input, const std::string& fileName,
                       const TXslParameters& parameters = {}) const;

private:
  _xsltStylesheet* FStyleSheet = nullptr;
};

} // namespace Kavlo::Platform
