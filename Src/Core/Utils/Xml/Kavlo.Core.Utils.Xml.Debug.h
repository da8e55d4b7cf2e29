#pragma once

#include "Platform/Kavlo.Platform.Api.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Kavlo {

// Adds up the time of many timed sections; for one thread at a time.
class KAVLO_API TAccumilativeStopWatch
{
public:
  explicit TAccumilativeStopWatch(int index) : FIndex(index) {}
  virtual ~TAccumilativeStopWatch() = default;

  // Starts timing a section.
  virtual void Start();
  // Ends the running section and adds it; without a running section nothing
  // is counted.
  virtual void Stop();
  virtual void Reset();
  virtual std::int64_t GetAccumilativeElapsedMilliseconds() const;

  int Index() const { return FIndex; }
  std::int64_t SectionsCounted() const { return FSectionsCounted; }

private:
  using TClock = std::chrono::steady_clock;

  std::optional<TClock::time_point> FStarted;
  int FIndex;
  std::int64_t FSectionsCounted = 0;
  TClock::duration FAccumilativeElapsedTicks{0};
};

// The stopwatch the engine hands out: it never measures anything.
class KAVLO_API TDummyTAccumilativeStopWatch : public TAccumilativeStopWatch
{
public:
  using TAccumilativeStopWatch::TAccumilativeStopWatch;
  void Start() override {}
  void Stop() override {}
  void Reset() override {}
  std::int64_t GetAccumilativeElapsedMilliseconds() const override { return 0; }
};

// The engine's debug timers, switched off: every name gives the same dummy
// stopwatch. One per process, from KVDebug; safe from any thread.
class KAVLO_API TKavloDebug
{
public:
  // The shared dummy stopwatch, whatever the name. Never raises.
  TAccumilativeStopWatch& GetAccumilativeTimer(std::string_view ATimerName);
  std::string AccumilativeResult() const { return {}; }

private:
  TKavloDebug() = default;
  friend TKavloDebug& KVDebug();

  std::mutex FLock;
  std::map<std::string, std::unique_ptr<TAccumilativeStopWatch>> FAccumilativeTimer;
  int FNextIndex = 0;
};

// The process's debug timers. Never raises.
KAVLO_API TKavloDebug& KVDebug();

// Where the engine's debug output would go: nowhere.
class KAVLO_API TDebugLogger
{
public:
  static void OutputDebugString(std::string_view) {}
};

} // namespace Kavlo
