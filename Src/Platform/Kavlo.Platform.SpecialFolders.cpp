/*
 * Finds a folder by trying sources in order: an environment variable that holds an absolute path,
 * then for some folders the account database or user-dirs.dirs, then mostly a fixed default.
 * Between the helpers an empty string means that a source gave nothing and the next one is due.
 * The folders below the home folder rest on Home, which raises when it finds none, while Runtime
 * has no fallback and returns the empty string.
 */
#include "Platform/Kavlo.Platform.SpecialFolders.h"

#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace Kavlo::Platform {

namespace {

std::string WithoutTrailingSlashes(std::string path)
{
  // Stops at one character so that "/" survives; "/a//" becomes "/a".
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

// The variable's value when it is an absolute path.
std::string AbsoluteVariable(const char* name)
{
  std::string value = TEnvironment::GetVariable(name);
  return value.starts_with('/') ? WithoutTrailingSlashes(std::move(value)) : std::string();
}

// The first absolute folder of a ":"-separated list variable.
std::string FirstOfListVariable(const char* name, std::string_view fallback)
{
  if (std::string value; TEnvironment::TryGetVariable(name, value)) {
    std::string_view rest = value;
    // Empty and relative entries are passed over: ":rel:/etc/a/:/b" gives "/etc/a".
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      const std::string_view entry = rest.substr(0, colon);
      if (!entry.empty() && entry.front() == '/')
        return WithoutTrailingSlashes(std::string(entry));
      // After the last entry the rest must become empty: npos + 1 wraps to 0, and the same text
      // would be searched for ever.
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  return std::string(fallback);
}

std::string AccountHome()
{
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no size to suggest, hence the fixed one.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r also returns 0 when the user has no entry and then leaves found null. pw_dir points
  // into buffer, so the result is a copy.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return WithoutTrailingSlashes(found->pw_dir);
  return {};
}

std::string BaseFolder(const char* variable, std::string_view belowHome)
{
  std::string folder = AbsoluteVariable(variable);
  if (folder.empty())
    folder = TSpecialFolders::Home() + "/" + std::string(belowHome);
  return folder;
}

// The entry of user-dirs.dirs: a line NAME="$HOME/rest" or NAME="/path".
std::string UserDirsEntry(std::string_view name)
{
  std::ifstream file(TSpecialFolders::UserConfig() + "/user-dirs.dirs");
  std::string line;
  while (std::getline(file, line)) {
    std::string_view text = line;
    // The 3 stands for "=" and the two quotes, which also keeps text[name.size()] in range. The
    // "=" must follow at once, so a longer name with the same start does not match.
    if (text.size() < name.size() + 3 || text.substr(0, name.size()) != name || text[name.size()] != '=')
      continue;
    text.remove_prefix(name.size() + 1);
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
      continue;
    text = text.substr(1, text.size() - 2);
    constexpr std::string_view HomePrefix = "$HOME";
    // "$HOME" counts only when it is the whole value or "/" follows; "$HOMER/x" is no match, and
    // being relative it is skipped below too.
    if (text.substr(0, HomePrefix.size()) == HomePrefix &&
        (text.size() == HomePrefix.size() || text[HomePrefix.size()] == '/'))
      return WithoutTrailingSlashes(TSpecialFolders::Home() + std::string(text.substr(HomePrefix.size())));
    if (!text.empty() && text.front() == '/')
      return WithoutTrailingSlashes(std::string(text));
  }
  return {};
}

std::string UserDirectory(const char* variable, std::string_view fallbackBelowHome)
{
  std::string folder = AbsoluteVariable(variable);
  // The variable's name is also the key of the entry in user-dirs.dirs, so one argument serves
  // both lookups.
  if (folder.empty())
    folder = UserDirsEntry(variable);
  if (folder.empty())
    folder = TSpecialFolders::Home() + "/" + std::string(fallbackBelowHome);
  return folder;
}

} // namespace

std::string TSpecialFolders::Home()
{
  std::string home = AbsoluteVariable("HOME");
  if (home.empty())
    home = AccountHome();
  if (home.empty())
    throw Exception("The home folder of the current user is not known: HOME is not set and the user account "
                    "names none");
  return home;
}

std::string TSpecialFolders::UserConfig()
{
  return BaseFolder("XDG_CONFIG_HOME", ".config");
}

std::string TSpecialFolders::UserData()
{
  return BaseFolder("XDG_DATA_HOME", ".local/share");
}

std::string TSpecialFolders::UserState()
{
  return BaseFolder("XDG_STATE_HOME", ".local/state");
}

std::string TSpecialFolders::Runtime()
{
  return AbsoluteVariable("XDG_RUNTIME_DIR");
}

std::string TSpecialFolders::Temporary()
{
  const std::string folder = AbsoluteVariable("TMPDIR");
  return folder.empty() ? "/tmp" : folder;
}

std::string TSpecialFolders::MachineConfig()
{
  return FirstOfListVariable("XDG_CONFIG_DIRS", "/etc/xdg");
}

std::string TSpecialFolders::MachineData()
{
  return FirstOfListVariable("XDG_DATA_DIRS", "/usr/local/share");
}

std::string TSpecialFolders::Documents()
{
  return UserDirectory("XDG_DOCUMENTS_DIR", "Documents");
}

std::string TSpecialFolders::PublicShare()
{
  return UserDirectory("XDG_PUBLICSHARE_DIR", "Public");
}

} // namespace Kavlo::Platform
