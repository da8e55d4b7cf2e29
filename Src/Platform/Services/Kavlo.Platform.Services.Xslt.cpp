/*
 * Compiles a style sheet with libxslt and applies it to XML documents, giving the output as a
 * string or a file. SetStyleSheet must have succeeded before Transform, which reads the compiled
 * sheet in FStyleSheet and leaves it in place for the next call. Both work on copies of the
 * caller's documents and open a TErrorCapture of their own, whose messages become the text of the
 * EXmlError they raise.
 */
#include "Platform/Services/Kavlo.Platform.Services.Xslt.h"

#include "Platform/Kavlo.Platform.Files.h"
#include "Platform/Services/Kavlo.Platform.Services.XmlLibrary.h"

#include <libxml/tree.h>
#include <libxslt/transform.h>
#include <libxslt/variables.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

namespace Kavlo::Platform {

using namespace XmlLibrary;

TXslTemplate::~TXslTemplate()
{
  if (FStyleSheet)
    xsltFreeStylesheet(FStyleSheet);
}

void TXslTemplate::SetStyleSheet(const TXmlDocument& styleSheet)
{
  Init();
  TErrorCapture capture;
  xmlDocPtr copy = xmlCopyDoc(styleSheet.FDoc, 1);
  if (!copy)
    throw EXmlError("Cannot copy the style sheet");
  // On success the compiled sheet owns copy and frees it along with itself; on failure copy is
  // still ours to free.
  xsltStylesheetPtr compiled = xsltParseStylesheetDoc(copy);
  if (!compiled) {
    xmlFreeDoc(copy);
    throw EXmlError(capture.Messages().empty() ? std::string("The document is not a valid style sheet")
                                               : capture.Messages());
  }
  // The old sheet goes only now, so one that fails to compile leaves the previous one in use.
  if (FStyleSheet)
    xsltFreeStylesheet(FStyleSheet);
  FStyleSheet = compiled;
}

std::string TXslTemplate::Transform(const TXmlDocument& input, const TXslParameters& parameters) const
{
  if (!FStyleSheet)
    throw EXmlError("No style sheet has been set");
  TErrorCapture capture;
  // A copy: a style sheet may strip white space from its input in place.
  xmlDocPtr source = xmlCopyDoc(input.FDoc, 1);
  xsltTransformContextPtr context = source ? xsltNewTransformContext(FStyleSheet, source) : nullptr;
  // Also reached when the copy failed; source is then null, which xmlFreeDoc accepts.
  if (!context) {
    xmlFreeDoc(source);
    throw EXmlError(capture.Messages());
  }
  xsltSetCtxtSecurityPrefs(SecurityPrefs(), context);
  for (const auto& [name, value] : parameters)
    if (xsltQuoteOneUserParam(context, X(name), X(value)) != 0) {
      xsltFreeTransformContext(context);
      xmlFreeDoc(source);
      throw EXmlError("The style-sheet parameter \"" + name + "\" cannot be set: " + capture.Messages());
    }
  xmlDocPtr result = xsltApplyStylesheetUser(FStyleSheet, source, nullptr, nullptr, nullptr, context);
  // A sheet that ends itself with a terminating xsl:message can still leave a result tree, so the
  // state counts too. It must be read before the context is freed.
  const bool failed = !result || context->state != XSLT_STATE_OK;
  xsltFreeTransformContext(context);
  xmlFreeDoc(source);
  if (failed) {
    xmlFreeDoc(result);
    throw EXmlError(capture.Messages());
  }
  // An empty result leaves text null without an error, and the output is then "".
  xmlChar* text = nullptr;
  int length = 0;
  const int saved = xsltSaveResultToString(&text, &length, result, FStyleSheet);
  xmlFreeDoc(result);
  std::string output;
  if (text)
    output.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
  xmlFree(text);
  if (saved < 0)
    throw EXmlError("The result of the transformation cannot be written: " + capture.Messages());
  return output;
}

void TXslTemplate::TransformToFile(const TXmlDocument& input, const std::string& fileName,
                                   const TXslParameters& parameters) const
{
  // Transform returns or raises before the file is touched.
  WriteFileAtomically(fileName, Transform(input, parameters));
}

} // namespace Kavlo::Platform
