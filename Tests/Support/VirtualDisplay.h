#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace Kavlo::Testing {

// A virtual X server (Xvfb) for one test: it picks a free display itself
// (-displayfd) and is stopped when this goes. Not Available when Xvfb is
// not installed or does not start within ten seconds; tests then skip.
class TVirtualDisplay
{
public:
  TVirtualDisplay()
  {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
      return;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    // The number arrives on descriptor 3; the server's chatter goes nowhere.
    ::posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* const arguments[] = {"Xvfb",    "-displayfd", "3",          "-nolisten", "tcp",
                                     "-screen", "0",          "320x240x24", nullptr};
    if (::posix_spawnp(&FServer, "Xvfb", &actions, nullptr, const_cast<char* const*>(arguments), environ) != 0)
      FServer = 0;
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (FServer != 0)
      FName = ReadNumber(ends[0]);
    ::close(ends[0]);
  }
  ~TVirtualDisplay()
  {
    if (FServer == 0)
      return;
    ::kill(FServer, SIGTERM);
    while (::waitpid(FServer, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  TVirtualDisplay(const TVirtualDisplay&) = delete;
  TVirtualDisplay& operator=(const TVirtualDisplay&) = delete;

  bool Available() const { return !FName.empty(); }
  // The display's name for DISPLAY (":N").
  const std::string& Name() const { return FName; }
  // The server's process, which a test may stop to freeze the display.
  pid_t Server() const { return FServer; }

private:
  // ":N" from the server's line "N\n"; "" when none comes.
  static std::string ReadNumber(int handle)
  {
    std::string number;
    for (;;) {
      pollfd ready{handle, POLLIN, 0};
      char digit = 0;
      if (::poll(&ready, 1, 10000) <= 0 || ::read(handle, &digit, 1) != 1)
        return {};
      if (digit == '\n')
        return number.empty() ? std::string() : ":" + number;
      number += digit;
    }
  }

  pid_t FServer = 0;
  std::string FName;
};

} // namespace Kavlo::Testing
