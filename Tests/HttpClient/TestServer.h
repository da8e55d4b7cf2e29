#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The Python test server as a child process on a free port of 127.0.0.1.
// It ends when its standard input closes, so it never outlives the tests.
class TTestServer
{
public:
  // With a certificate and its key the server speaks HTTPS.
  explicit TTestServer(const std::string& certificateFile = {}, const std::string& keyFile = {});
  ~TTestServer();
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;

  int Port() const { return FPort; }
  std::string BaseUri() const { return FScheme + "://127.0.0.1:" + std::to_string(FPort); }

private:
  pid_t FPid = -1;
  int FInput = -1;
  int FPort = 0;
  std::string FScheme;
};
