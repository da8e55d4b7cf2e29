/*
 * Reads and changes the process environment through the C library, with one mutex held around each
 * access. Names are checked first, then copied into strings of their own, since a string_view need
 * not end in a NUL, and only then is the lock taken. Values are copied out while it is held,
 * because getenv and environ give pointers into storage that a later change may replace.
 */
#include "Platform/Kavlo.Platform.Environment.h"

#include "Platform/Kavlo.Platform.Exception.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>

extern char** environ;

namespace Kavlo::Platform {

namespace {

std::mutex& EnvironmentLock()
{
  static std::mutex lock;
  return lock;
}

bool ValidName(std::string_view name)
{
  // The length 2 keeps the NUL in the search set. Without this check a name such as "A\0B" would
  // be cut to "A" by c_str().
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos;
}

} // namespace

bool TEnvironment::TryGetVariable(std::string_view name, std::string& value)
{
  if (!ValidName(name))
    return false;
  const std::string key(name);
  std::lock_guard lock(EnvironmentLock());
  const char* found = std::getenv(key.c_str());
  if (!found)
    return false;
  value = found;
  return true;
}

std::string TEnvironment::GetVariable(std::string_view name)
{
  std::string value;
  TryGetVariable(name, value);
  return value;
}

void TEnvironment::SetVariable(std::string_view name, std::string_view value)
{
  if (!ValidName(name) || value.find('\0') != std::string_view::npos)
    RaiseOSError(EINVAL, "the environment variable " + std::string(name));
  const std::string key(name);
  const std::string text(value);
  std::lock_guard lock(EnvironmentLock());
  if (setenv(key.c_str(), text.c_str(), 1) != 0)
    RaiseLastOSError("the environment variable " + key);
}

void TEnvironment::DeleteVariable(std::string_view name)
{
  if (!ValidName(name))
    return;
  const std::string key(name);
  std::lock_guard lock(EnvironmentLock());
  unsetenv(key.c_str());
}

std::vector<std::string> TEnvironment::Strings()
{
  std::vector<std::string> entries;
  std::lock_guard lock(EnvironmentLock());
  for (char** entry = environ; entry && *entry; ++entry)
    entries.emplace_back(*entry);
  return entries;
}

} // namespace Kavlo::Platform
