#pragma once

#include <string>
#include <sys/types.h>

// The Python test server as a child process on a free port of 127.0.0.1.
// It ends when its standard input closes, so it never outlives the tests.
class TTestServer
{
public:
  TTestServer();
  ~TTestServer();
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  int Port() const { return FPort; }
  std::string BaseUri() const { return "http://127.0.0.1:" + std::to_string(FPort); }

private:
  pid_t FPid = -1;
  int FInput = -1;
  int FPort = 0;
};
