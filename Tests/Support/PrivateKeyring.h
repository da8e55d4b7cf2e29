#pragma once

#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Platform/Kavlo.Platform.Environment.h"
#include "Support/ScopedEnvironment.h"
#include "Support/TempFolder.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace Kavlo::Testing {

// A private session bus with an unlocked keyring for this test process,
// its files in a temporary home; the process's environment points at them
// until the object goes. The daemons are started directly, never through a
// shell. Why they could not start is kept for a test's skip message.
class TPrivateKeyring
{
public:
  TPrivateKeyring()
  {
    std::filesystem::permissions(FHome.Path(), std::filesystem::perms::owner_all);
    FEnvironment.Set("HOME", FHome.Path());
    FEnvironment.Set("XDG_DATA_HOME", FHome.File("data"));
    FEnvironment.Set("XDG_CONFIG_HOME", FHome.File("config"));
    FEnvironment.Set("XDG_CACHE_HOME", FHome.File("cache"));
    FEnvironment.Set("XDG_RUNTIME_DIR", FHome.Path());
    std::string output;
    if (Run({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"}, {}, &output) != 0) {
      Problem = "dbus-daemon could not start a private session bus";
      return;
    }
    const std::size_t end = output.find('\n');
    const std::string address = output.substr(0, end);
    if (address.empty() || end == std::string::npos) {
      Problem = "dbus-daemon gave no bus address";
      return;
    }
    FBusPid = std::atoi(output.c_str() + end + 1);
    FEnvironment.Set("DBUS_SESSION_BUS_ADDRESS", address);
    // An empty password line on standard input creates the login keyring unlocked.
    if (Run({"gnome-keyring-daemon", "--daemonize", "--unlock", "--components=secrets"}, "\n", nullptr) != 0)
      Problem = "gnome-keyring-daemon could not start on the private bus";
  }
  ~TPrivateKeyring()
  {
    // The keyring daemon leaves when its bus goes.
    if (FBusPid > 0)
      ::kill(FBusPid, SIGTERM);
  }
  TPrivateKeyring(const TPrivateKeyring&) = delete;
  TPrivateKeyring& operator=(const TPrivateKeyring&) = delete;

  std::string Problem;

private:
  // Runs a program found on PATH with the given input, collecting the first
  // two lines it prints when output is given; its exit code, or -1 when it
  // could not start. The daemons hand their output to the background
  // process they leave, so nothing past those lines is awaited.
  static int Run(std::vector<std::string> arguments, const std::string& input, std::string* output)
  {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
      return -1;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return -1;
    }
    const std::vector<char*> argv = Platform::SpawnVector(arguments);
    std::vector<std::string> environment = Platform::TEnvironment::Strings();
    const std::vector<char*> envp = Platform::SpawnVector(environment);
    Platform::TSpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.Get(), in[0], 0);
    if (output)
      ::posix_spawn_file_actions_adddup2(actions.Get(), out[1], 1);
    else
      ::posix_spawn_file_actions_addopen(actions.Get(), 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(actions.Get(), 2, "/dev/null", O_WRONLY, 0);
    const Platform::TSpawnAttributes attributes;
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], actions.Get(), attributes.Get(), argv.data(), envp.data());
    ::close(in[0]);
    ::close(out[1]);
    if (error == 0 && !input.empty()) [[maybe_unused]]
      const ssize_t written = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    char buffer[512];
    ssize_t count = 0;
    while (error == 0 && output && output->find('\n', output->find('\n') + 1) == std::string::npos &&
           (count = ::read(out[0], buffer, sizeof buffer)) > 0)
      output->append(buffer, static_cast<std::size_t>(count));
    ::close(out[0]);
    if (error != 0)
      return -1;
    return static_cast<int>(Platform::ExitCodeOfStatus(Platform::ReapChild(pid)));
  }

  TTempFolder FHome;
  TScopedEnvironment FEnvironment;
  int FBusPid = 0;
};

// The process's one private keyring, started on first use: the store keeps
// its connection to the first bus it reached, so every test of a process
// shares it.
inline TPrivateKeyring& SharedPrivateKeyring()
{
  static TPrivateKeyring keyring;
  return keyring;
}

} // namespace Kavlo::Testing
