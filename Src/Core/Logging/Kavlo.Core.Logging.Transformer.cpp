/*
 * Renders an exported XML log as an HTML file by running an XSL style sheet over it. Transform
 * first settles the format and the output file, then picks the style sheet, loads both documents,
 * collects the parameters and writes the result. The parameters are gathered in a fixed order: the
 * caller's own lines, the export options, then the theme. The input is loaded in full before the
 * output is written, so a missing or malformed input file raises while the output is still
 * untouched.
 */
#include "Core/Logging/Kavlo.Core.Logging.Transformer.h"

#include "Core/Classes/Kavlo.Core.Classes.WeakReference.h"
#include "Core/Kavlo.Core.Interfaces.h"
#include "Core/Kavlo.Core.LogExport.h"
#include "Core/Options/Kavlo.Core.Options.Logging.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.FileInfo.h"
#include "Core/Utils/Files/Kavlo.Core.Utils.Files.Paths.h"
#include "Core/Utils/System/Kavlo.Core.Utils.System.ProductFiles.h"
#include "Platform/Kavlo.Platform.NameCompare.h"
#include "Platform/Kavlo.Platform.SpecialFolders.h"
#include "Platform/Kavlo.Platform.StringList.h"
#include "Platform/Services/Kavlo.Platform.Services.Xslt.h"

#include <utility>

namespace Kavlo {

namespace {

// The instance is kept for the life of the transformer; the transformation
// itself keeps no state between calls.
class TZBLogTransformer : public TWeakReferencedObject, public IZBLogTransformer
{
public:
  explicit TZBLogTransformer(std::shared_ptr<IZBApplicationInstance> instance)
    : FApplicationInstance(std::move(instance))
  {}

  bool Transform(const IStringExpandPtr& expander, const std::string& outputFileName, const std::string& xmlFileName,
                 TExportFormat exportFormat, TLogExportHTMLStyle style, TLogExportHtmlTheme theme,
                 TZBLogExportOptions options, const Platform::TStringList* extraParameters,
                 const std::string& styleSheetFile) override;

private:
  std::shared_ptr<IZBApplicationInstance> FApplicationInstance;
};

// The style sheet of a style, when no file was given.
std::string StyleSheetOf(TLogExportHTMLStyle style)
{
  // Flat and Tree name their sheet directly; Custom leaves the switch and is settled by the log
  // options below.
  switch (style) {
  case TLogExportHTMLStyle::Flat:
    return StyleSheetFolder() + cFlatHTMLStyleSheet;
  case TLogExportHTMLStyle::Tree:
    return StyleSheetFolder() + cTreeHTMLStyleSheet;
  case TLogExportHTMLStyle::Custom:
    break;
  }
  // With no log options, or with an empty template in them, the custom style falls back to the
  // tree sheet.
  const IZBLogOptionsPtr logOptions = LogOptions();
  const std::string custom = logOptions ? logOptions->GetDefaultHTMLExportTemplate() : std::string();
  if (custom.empty())
    return StyleSheetFolder() + cTreeHTMLStyleSheet;
  // The option may hold just the name of the flat sheet, which then gets the folder put in front.
  if (Platform::SameName(custom, cFlatHTMLStyleSheet))
    return StyleSheetFolder() + cFlatHTMLStyleSheet;
  return custom;
}

std::string Expanded(const IStringExpandPtr& expander, const std::string& text)
{
  // A null expander leaves the text as it is, so callers need not test for one.
  return expander ? expander->ExpandString(text, false) : text;
}

Platform::TXmlDocumentPtr LoadDocument(const std::string& fileName, bool preserveWhiteSpace, const std::string& what)
{
  const Platform::TXmlDocumentPtr document = Platform::TXmlDocument::Create();
  // Set before Load so that it applies to this parse.
  document->SetPreserveWhiteSpace(preserveWhiteSpace);
  if (!document->Load(fileName))
    throw ExportIOException("Failed to load " + what + "  : " + document->ParseError().Reason + "\r\n" +
                            " File : " + fileName);
  return document;
}

bool TZBLogTransformer::Transform(const IStringExpandPtr& expander, const std::string& outputFileName,
                                  const std::string& xmlFileName, TExportFormat exportFormat, TLogExportHTMLStyle style,
                                  TLogExportHtmlTheme theme, TZBLogExportOptions options,
                                  const Platform::TStringList* extraParameters, const std::string& styleSheetFile)
{
  // The format is settled before any file is touched, so an unsupported one leaves an existing
  // output as it was.
  switch (exportFormat) {
  case TExportFormat::efHTML:
    break;
  case TExportFormat::efXML:
    throw Exception("XML is no longer transformed!");
  case TExportFormat::efText:
    throw Exception("Text is no longer transformed!");
  default:
    throw Exception("Invalid Export format in TZBLogTransformer.Transform : " +
                    std::to_string(static_cast<int>(exportFormat)));
  }
  TFileInfo::RefuseReadOnly(outputFileName);
  const std::string styleSheetName = styleSheetFile.empty() ? StyleSheetOf(style) : styleSheetFile;

  // A missing file gets its own message here; LoadDocument then reports one that exists but does
  // not load.
  if (!TPathUtils::FileExists(xmlFileName))
    throw ExportIOException("XML file not found: " + xmlFileName);
  const Platform::TXmlDocumentPtr document = LoadDocument(xmlFileName, false, "XML file");
  if (!TPathUtils::FileExists(styleSheetName))
    throw ExportIOException("Stylesheet not found: " + styleSheetName);
  // White space inside xsl:text belongs to the output.
  const Platform::TXmlDocumentPtr styleSheet = LoadDocument(styleSheetName, true, "stylesheet");
  Platform::TXslTemplate xslTemplate;
  xslTemplate.SetStyleSheet(*styleSheet);

  Platform::TXslParameters parameters;
  if (extraParameters)
    for (int i = 0; i < extraParameters->Count(); ++i) {
      const std::string& line = extraParameters->Strings(i);
      // The split is at the first "=": "Title=a=b" gives the name "Title" and the value "a=b",
      // while "Title" alone gives an empty value. Both parts are expanded after the split, so an
      // "=" that comes in through expansion does not move the boundary.
      const std::size_t equals = line.find('=');
      const std::string name = Expanded(expander, line.substr(0, equals));
      // Tested after the expansion, so a name that expands to nothing is skipped too.
      if (name.empty())
        continue;
      parameters.emplace_back(
        name, equals == std::string::npos ? std::string() : Expanded(expander, line.substr(equals + 1)));
    }
  // These are passed whether set or not, so the style sheet's own defaults for the names do not
  // come into play.
  const std::pair<const char*, TZBLogExportOption> flags[] = {
    {"ErrorsOnly", TZBLogExportOption::eoErrorActionsOnly},
    {"IncludeOutput", TZBLogExportOption::eoIncludeActionOutput},
    {"IncludeActionRunTime", TZBLogExportOption::eoIncludeActionRunTime},
    {"IncludeActionStartTime", TZBLogExportOption::eoIncludeActionStartTime},
    {"IncludeActionEndTime", TZBLogExportOption::eoIncludeActionEndTime},
    {"IncludeActionType", TZBLogExportOption::eoIncludeActionType},
    {"IncludeHeading", TZBLogExportOption::eoIncludeHeading},
    {"IncludeSummary", TZBLogExportOption::eoIncludeSummary},
    {"LineNumbers", TZBLogExportOption::eoIncludeLineNumbers},
    {"IncludeSearch", TZBLogExportOption::eoIncludeSearch},
  };
  for (const auto& [name, option] : flags)
    parameters.emplace_back(name, options.Contains(option) ? "1" : "0");
  // An unset theme adds no parameter, which leaves the choice to the style sheet's default.
  if (theme != TLogExportHtmlTheme::Unset)
    parameters.emplace_back("Theme", theme == TLogExportHtmlTheme::Dark ? "Dark" : "Light");

  try {
    // Both documents are loaded by now, so an error caught here comes from the transformation or
    // the writing. It is rethrown as the type used for the input files, and callers can handle
    // both alike.
    xslTemplate.TransformToFile(*document, outputFileName, parameters);
  } catch (const std::exception& error) {
    throw ExportIOException(std::string("Error createing output file : ") + error.what());
  }
  return true;
}

} // namespace

std::string StyleSheetFolder()
{
  // The slash at the end is needed because StyleSheetOf appends the file name directly.
  return FindProductDataFile("Stylesheets/");
}

IZBLogTransformerPtr CreateLogTransformer(const std::shared_ptr<IZBApplicationInstance>& AApplicationInstance)
{
  return std::make_shared<TZBLogTransformer>(AApplicationInstance);
}

} // namespace Kavlo
