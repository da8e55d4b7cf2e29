/*
 * Tests the global logger slot, the shared engine timer and the stopwatch. The logger test swaps
 * in a recorder and afterwards sets the slot back to null, because the slot is shared by the whole
 * process and would otherwise affect later tests.
 */
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.Debug.h"
#include "Core/Utils/Xml/Kavlo.Core.Utils.Xml.Diagnostics.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

using namespace Kavlo;

namespace {

// Keeps Info and Error lines as text; calls it does not override, such as Debug, fall through to
// the null logger. The using declarations keep the base overloads visible, which the overrides
// would otherwise hide.
class TRecordingLogger : public TNullLogger
{
public:
  using TNullLogger::Error;
  using TNullLogger::Info;

  ILogger& Info(std::string_view message) override
  {
    Lines.emplace_back(message);
    return *this;
  }
  ILogger& Error(std::string_view message, const std::exception& error) override
  {
    Lines.push_back(std::string(message) + ": " + error.what());
    return *this;
  }
  std::vector<std::string> Lines;
};

} // namespace

TEST(Diagnostics, LoggerSlotStartsSilentAndTakesAHostLogger)
{
  ILoggerPtr initial = TDiagnostics::Log();
  ASSERT_NE(std::dynamic_pointer_cast<TNullLogger>(initial), nullptr);
  // Comparing addresses shows that each call in the chain returns the same logger.
  EXPECT_EQ(&initial->Debug("a").Warn("b").Error("c", std::runtime_error("d")), initial.get());

  auto recorder = std::make_shared<TRecordingLogger>();
  TDiagnostics::SetLog(recorder);
  // Info and Error return the recorder itself, so the chain stays on it; the Debug line leaves no
  // trace.
  TDiagnostics::Log()->Info("one").Error("two", std::runtime_error("failed")).Debug("dropped");
  EXPECT_EQ(recorder->Lines, (std::vector<std::string>{"one", "two: failed"}));

  TDiagnostics::SetLog(nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<TNullLogger>(TDiagnostics::Log()), nullptr);
  // The recorder is a TNullLogger too, so the cast above would succeed even if it were still
  // installed. This check rules that out.
  EXPECT_NE(TDiagnostics::Log(), recorder);
}

TEST(Diagnostics, EngineTimersAreOneSwitchedOffStopwatch)
{
  TAccumilativeStopWatch& first = KVDebug().GetAccumilativeTimer("load");
  TAccumilativeStopWatch& second = KVDebug().GetAccumilativeTimer("save");
  // Different names give the same object, and starting and stopping it leaves both the time and
  // the count at zero.
  EXPECT_EQ(&first, &second);
  first.Start();
  first.Stop();
  EXPECT_EQ(first.GetAccumilativeElapsedMilliseconds(), 0);
  EXPECT_EQ(first.SectionsCounted(), 0);
  EXPECT_EQ(KVDebug().AccumilativeResult(), "");
}

TEST(Diagnostics, StopwatchCountsOnlyStartedSections)
{
  TAccumilativeStopWatch watch(3);
  watch.Stop(); // nothing running
  EXPECT_EQ(watch.SectionsCounted(), 0);
  for (int i = 0; i < 2; ++i) {
    watch.Start();
    watch.Stop();
  }
  // The second stop in a row finds nothing running, so the count stays at two.
  watch.Stop();
  EXPECT_EQ(watch.SectionsCounted(), 2);
  // Such short sections may well take less than a millisecond, so zero has to be accepted.
  EXPECT_GE(watch.GetAccumilativeElapsedMilliseconds(), 0);
  watch.Reset();
  EXPECT_EQ(watch.SectionsCounted(), 0);
  EXPECT_EQ(watch.GetAccumilativeElapsedMilliseconds(), 0);
  // Reset clears the count and the time but keeps the index given at construction.
  EXPECT_EQ(watch.Index(), 3);
}
