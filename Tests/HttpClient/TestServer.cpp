#include "TestServer.h"
#include "Support/TestPaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// How long the server may take to start on a loaded machine.
constexpr int StartTimeoutMs = 60000;

std::string ReadPortLine(int output)
{
  std::string line;
  char c = 0;
  while (line.find('\n') == std::string::npos) {
    pollfd ready{output, POLLIN, 0};
    if (poll(&ready, 1, StartTimeoutMs) <= 0 || read(output, &c, 1) != 1)
      throw std::runtime_error("the test server did not start");
    line += c;
  }
  return line;
}

} // namespace

TTestServer::TTestServer(const std::string& certificateFile, const std::string& keyFile)
  : FScheme(certificateFile.empty() ? "http" : "https")
{
  int input[2];
  int output[2];
  if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  std::vector<std::string> arguments{"python3", Kavlo::Testing::SourcePath("Tests/HttpClient/http_test_server.py")};
  if (!certificateFile.empty())
    arguments.insert(arguments.end(), {"--tls", certificateFile, keyFile});
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int spawned = posix_spawnp(&FPid, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(input[0]);
  close(output[1]);
  FInput = input[1];
  if (spawned != 0) {
    close(output[0]);
    throw std::runtime_error("cannot start python3");
  }
  const std::string line = ReadPortLine(output[0]);
  close(output[0]);
  FPort = std::stoi(line);
}

TTestServer::~TTestServer()
{
  close(FInput);
  int status = 0;
  while (waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
  }
}
