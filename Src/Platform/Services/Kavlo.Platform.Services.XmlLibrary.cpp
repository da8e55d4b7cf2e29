/*
 * Prepares libxml2 and libxslt once per process, making one shared set of preferences that denies
 * style sheets file and network access the libxslt default.
 */
#include "Platform/Services/Kavlo.Platform.Services.XmlLibrary.h"

#include <libxml/parser.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltutils.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace Kavlo::Platform::XmlLibrary {

thread_local TErrorCapture* TErrorCapture::Current = nullptr;

xsltSecurityPrefsPtr SecurityPrefs()
{
  // The static initializer runs once even when threads race here, so all callers share one object.
  static xsltSecurityPrefsPtr prefs = [] {
    xsltSecurityPrefsPtr result = xsltNewSecurityPrefs();
    for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                      XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
      xsltSetSecurityPrefs(result, option, xsltSecurityForbid);
    return result;
  }();
  return prefs;
}

void Init()
{
  static std::once_flag once;
  // Concurrent callers wait here until the setup has finished; later calls skip it.
  std::call_once(once, [] {
    xmlInitParser();
    xsltInit();
    xsltSetGenericErrorFunc(nullptr, &TErrorCapture::OnXsltGeneric);
    // Transform contexts created afterwards start with these preferences.
    xsltSetDefaultSecurityPrefs(SecurityPrefs());
  });
}

} // namespace Kavlo::Platform::XmlLibrary
