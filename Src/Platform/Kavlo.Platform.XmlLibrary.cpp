/*
 * Sets up libxml2 and libxslt for the process and moves whole files between disk and memory. Init
 * installs the shared security preferences, which forbid file and network access, as libxslt's
 * default. Reading reports failure through its result and an error text, while writing throws
 * EXmlError.
 */
#include "Platform/Kavlo.Platform.XmlLibrary.h"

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
  // Concurrent callers wait here until the first has finished, so none returns with the libraries
  // half set up.
  std::call_once(once, [] {
    xmlInitParser();
    xsltInit();
    xsltSetGenericErrorFunc(nullptr, &TErrorCapture::OnXsltGeneric);
    xsltSetDefaultSecurityPrefs(SecurityPrefs());
  });
}

namespace {

std::string ErrnoText(const std::string& action, const std::string& fileName)
{
  return action + " \"" + fileName + "\": " + std::strerror(errno);
}

} // namespace

bool ReadFileBytes(const std::string& fileName, std::string& bytes, std::string& error)
{
  std::FILE* file = std::fopen(fileName.c_str(), "rb");
  if (!file) {
    error = ErrnoText("Cannot open", fileName);
    return false;
  }
  char buffer[65536];
  std::size_t count;
  // Appends to whatever the string already holds; after a read error the part read so far stays in
  // it.
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    bytes.append(buffer, count);
  const bool failed = std::ferror(file);
  std::fclose(file);
  if (failed)
    error = "Cannot read \"" + fileName + "\"";
  return !failed;
}

void WriteFileReplacing(const std::string& fileName, std::string_view bytes)
{
  static std::atomic<unsigned> counter{0};
  std::string tempName;
  int fd = -1;
  // O_EXCL refuses a name already taken, and the next counter value is tried; any other error ends
  // the loop. The temporary file sits beside the target because rename cannot cross file systems.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    tempName = fileName + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd = ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0)
    throw EXmlError(ErrnoText("Cannot create a file beside", fileName));
  struct stat existing;
  if (::stat(fileName.c_str(), &existing) == 0)
    ::fchmod(fd, existing.st_mode & 07777);
  std::size_t written = 0;
  bool ok = true;
  // A write may take fewer bytes than asked: with 4 of 10 written, the next starts at offset 4 for
  // 6.
  while (ok && written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      written += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(tempName.c_str(), fileName.c_str()) == 0)
    return;
  errno = ok ? errno : savedErrno;
  // Built before the unlink, which may change errno.
  const std::string message = ErrnoText("Cannot write", fileName);
  ::unlink(tempName.c_str());
  throw EXmlError(message);
}

} // namespace Kavlo::Platform::XmlLibrary
