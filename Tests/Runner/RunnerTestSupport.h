/*
 * Lets a test read back what a TConsole prints, through a stdio stream that writes to a growing
 * buffer in memory.
 */
#pragma once

#include "Runner/Kavlo.Runner.Console.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace RunnerTest {

// A console that prints into memory.
class TCapturedConsole
{
public:
  explicit TCapturedConsole(const Kavlo::Runner::TConsoleSettings& settings)
    : FStream(open_memstream(&FBuffer, &FSize)), Console(FStream, settings)
  {}
  ~TCapturedConsole()
  {
    // Closing flushes and may still move the buffer, so it is freed only afterwards.
    std::fclose(FStream);
    std::free(FBuffer);
  }
  TCapturedConsole(const TCapturedConsole&) = delete;
  TCapturedConsole& operator=(const TCapturedConsole&) = delete;

  // Everything printed so far.
  std::string Text()
  {
    // FBuffer and FSize are up to date only after a flush.
    std::fflush(FStream);
    return std::string(FBuffer, FSize);
  }

private:
  char* FBuffer = nullptr;
  std::size_t FSize = 0;
  std::FILE* FStream;

public:
  // Declared after FStream, so the stream is open when the console receives it.
  Kavlo::Runner::TConsole Console;
};

} // namespace RunnerTest
