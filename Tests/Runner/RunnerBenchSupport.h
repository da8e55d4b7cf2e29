#pragma once

#include "Platform/Kavlo.Platform.ChildProcess.h"
#include "Support/TempFolder.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Kavlo::Testing {

// A fresh kavlo-run with the arguments, its home and temporary folders in the
// folder, its output read through a pipe; killed when the object goes unless
// it has ended.
class TKavloRun
{
public:
  TKavloRun(const TTempFolder& folder, std::vector<std::string> arguments)
  {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
      environment.emplace_back(*entry);
    for (const char* key : {"HOME", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
      environment.push_back(std::string(key) + "=" + folder.Path());
    arguments.insert(arguments.begin(), KAVLO_RUN_PROGRAM);
    const std::vector<char*> argv = Platform::SpawnVector(arguments);
    const std::vector<char*> envp = Platform::SpawnVector(environment);

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
      throw std::runtime_error("no pipe");
    Platform::TSpawnActions actions;
    ::posix_spawn_file_actions_adddup2(actions.Get(), output[1], STDOUT_FILENO);
    const int error = ::posix_spawn(&FProcess, argv[0], actions.Get(), nullptr, argv.data(), envp.data());
    ::close(output[1]);
    FOutput = output[0];
    if (error != 0)
      throw std::runtime_error("kavlo-run did not start");
  }
  ~TKavloRun()
  {
    if (FProcess > 0) {
      ::kill(FProcess, SIGKILL);
      ::waitpid(FProcess, nullptr, 0);
    }
    ::close(FOutput);
  }
  TKavloRun(const TKavloRun&) = delete;
  TKavloRun& operator=(const TKavloRun&) = delete;

  pid_t Process() const { return FProcess; }

  // Reads the output until it holds the text (a minute at most); raises
  // when kavlo-run ends first.
  void WaitFor(const std::string& text)
  {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (FPrinted.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("kavlo-run never printed \"" + text + "\": " + FPrinted);
      if (!ReadSome())
        throw std::runtime_error("kavlo-run ended: " + FPrinted);
    }
  }

  // Reads the output to its end and reaps kavlo-run; its exit code.
  int Finish()
  {
    while (ReadSome()) {
    }
    const int status = Platform::ReapChild(FProcess);
    FProcess = 0;
    return static_cast<int>(Platform::ExitCodeOfStatus(status));
  }

  const std::string& Printed() const { return FPrinted; }

private:
  // False once the output has ended.
  bool ReadSome()
  {
    pollfd ready{FOutput, POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0)
      return true;
    char buffer[4096];
    const ssize_t count = ::read(FOutput, buffer, sizeof buffer);
    if (count <= 0)
      return false;
    FPrinted.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  pid_t FProcess = 0;
  int FOutput = -1;
  std::string FPrinted;
};

} // namespace Kavlo::Testing
