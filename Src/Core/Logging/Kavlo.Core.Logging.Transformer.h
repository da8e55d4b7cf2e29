#pragma once

#include "Core/Classes/Kavlo.Core.Classes.Base.h"
#include "Core/Kavlo.Core.Types.h"

#include <memory>
#include <string>

namespace Kavlo::Platform {
class TStringList;
}

namespace Kavlo {

class IStringExpand;
class IZBApplicationInstance;

// Turns a log exported as XML into HTML with an XSL style sheet.
class IZBLogTransformer : public virtual IInterface
{
public:
  // Only efHTML is transformed. The style sheet is styleSheetFile when
  // given, else the one of the style from the "Stylesheets" folder. Extra
  // parameters are "name=value" lines (expanded with the expander when one
  // is given; a line without a name is skipped); every value reaches the
  // style sheet as a string. Raises ExportIOException for file problems;
  // true once the output is written.
  virtual bool Transform(const std::shared_ptr<IStringExpand>& expander, const std::string& outputFileName,
                         const std::string& xmlFileName, TExportFormat exportFormat, TLogExportHTMLStyle style,
                         TLogExportHtmlTheme theme, TZBLogExportOptions options,
                         const Platform::TStringList* extraParameters, const std::string& styleSheetFile) = 0;
};

using IZBLogTransformerPtr = std::shared_ptr<IZBLogTransformer>;

IZBLogTransformerPtr CreateLogTransformer(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance);

// The folder of the style sheets that come with the engine, with a trailing
// "/": "Stylesheets" where the product's data files are found.
std::string StyleSheetFolder();

} // namespace Kavlo
