#pragma once

// Shared by the XML modules of the platform layer. It includes libxml2 and
// libxslt, so nothing outside Src/Platform/Kavlo.Platform.Xml*.cpp includes it.

#include "Platform/Kavlo.Platform.Api.h"
#include "Platform/Services/Kavlo.Platform.Services.Xml.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#include <libxml/xmlstring.h>
#include <libxslt/security.h>

#include <cstdarg>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace Kavlo::Platform::XmlLibrary {

// Prepares libxml2 and libxslt once per process: libxslt reports to the
// capture of the calling thread, and style sheets get SecurityPrefs even
// while they are compiled.
KAVLO_API void Init();
// Style sheets may read, write and create nothing, at compile time (imports)
// and while they run.
KAVLO_API xsltSecurityPrefsPtr SecurityPrefs();

// The text as libxml2 takes it, and libxml2's text back ("" for null).
inline const xmlChar* X(const char* text)
{
  return reinterpret_cast<const xmlChar*>(text);
}

inline const xmlChar* X(const std::string& text)
{
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

inline std::string FromXml(const xmlChar* text)
{
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

// Takes a string libxml2 allocated.
inline std::string TakeXml(xmlChar* text)
{
  std::string result = FromXml(text);
  xmlFree(text);
  return result;
}

// Without the line breaks at its end.
inline std::string TrimLineEnd(std::string text)
{
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// Collects what libxml2 and libxslt report on this thread while alive; they
// print nothing. libxslt's generic handler is process-wide, so it forwards to
// the capture of the calling thread.
class KAVLO_API TErrorCapture
{
public:
  // Installs itself as this thread's capture, until its end.
  TErrorCapture()
    : FPreviousStructured(xmlStructuredError),
      FPreviousStructuredContext(xmlStructuredErrorContext),
      FPreviousGeneric(xmlGenericError),
      FPreviousGenericContext(xmlGenericErrorContext),
      FPreviousCurrent(Current)
  {
    xmlSetStructuredErrorFunc(this, &OnStructured);
    xmlSetGenericErrorFunc(this, &OnGeneric);
    Current = this;
  }
  ~TErrorCapture()
  {
    Current = FPreviousCurrent;
    xmlSetGenericErrorFunc(FPreviousGenericContext, FPreviousGeneric);
    xmlSetStructuredErrorFunc(FPreviousStructuredContext, FPreviousStructured);
  }
  TErrorCapture(const TErrorCapture&) = delete;
  TErrorCapture& operator=(const TErrorCapture&) = delete;

  // What was reported, one message a line.
  const std::string& Messages() const { return FMessages; }
  // The first error (not warning) with its position.
  const std::optional<TXmlParseError>& FirstError() const { return FFirstError; }

  // libxslt's generic handler: forwards to the calling thread's capture.
  static void OnXsltGeneric(void*, const char* format, ...)
  {
    va_list args;
    va_start(args, format);
    if (Current)
      Current->Append(format, args);
    va_end(args);
  }

private:
  static void OnStructured(void* context, xmlErrorPtr error)
  {
    auto* self = static_cast<TErrorCapture*>(context);
    if (!error || error->level < XML_ERR_ERROR)
      return;
    std::string message = TrimLineEnd(error->message ? error->message : "");
    if (!self->FFirstError)
      self->FFirstError = TXmlParseError{message, {}, error->line, error->int2};
    self->AddMessage(message);
  }
  static void OnGeneric(void* context, const char* format, ...)
  {
    va_list args;
    va_start(args, format);
    static_cast<TErrorCapture*>(context)->Append(format, args);
    va_end(args);
  }

  void Append(const char* format, va_list args)
  {
    char buffer[1024];
    std::vsnprintf(buffer, sizeof buffer, format, args);
    FPending += buffer;
    // Generic messages arrive in pieces; a line break ends one.
    std::size_t end;
    while ((end = FPending.find('\n')) != std::string::npos) {
      AddMessage(FPending.substr(0, end));
      FPending.erase(0, end + 1);
    }
  }
  void AddMessage(const std::string& message)
  {
    if (message.empty())
      return;
    if (!FMessages.empty())
      FMessages += '\n';
    FMessages += message;
  }

  static thread_local TErrorCapture* Current;

  xmlStructuredErrorFunc FPreviousStructured;
  void* FPreviousStructuredContext;
  xmlGenericErrorFunc FPreviousGeneric;
  void* FPreviousGenericContext;
  TErrorCapture* FPreviousCurrent;
  std::string FMessages;
  std::string FPending;
  std::optional<TXmlParseError> FFirstError;
};

} // namespace Kavlo::Platform::XmlLibrary
