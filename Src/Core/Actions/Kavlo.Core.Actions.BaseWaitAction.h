#pragma once

#include "Core/Actions/Kavlo.Core.Actions.Base.h"
#include "Platform/Kavlo.Platform.Api.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Kavlo {

// Raised by a wait action to fail with exactly its message.
class KAVLO_API EWaitException : public Exception
{
public:
  using Exception::Exception;
};

// The base of actions that wait for a condition: it tests WaitFunction every
// PollInterval seconds until it holds, the time-out passes or the action is
// stopped or terminated, reports progress and elapsed time and runs the
// OnSucceeded and OnTimedOut scripts.
//
// Lock order: FPollLock guards the poll event of the current pause, which
// stop and terminate requests signal from other threads; nothing else is
// taken under it.
class KAVLO_API TBaseWaitAction : public TZBAction, public virtual IZBWaitAction
{
public:
  // The shortest pause between two tests, whatever PollInterval says.
  static constexpr std::uint32_t MinPollPauseMs = 100;

  TBaseWaitAction();
  static const TClassMeta& ClassMeta();

  bool Execute() override;
  void StopSignalled() override;
  void TerminateAction() override;
  void GetNextActionSource(TZBNextActionSourceState state, TZBNextAction& next) override;
  bool Validate(const IZBActionValidationErrorPtr& errors) override;
  bool GetTimedOut() override;
  void AddActionScripts() override;
  void InitialiseScriptParams(const IZBActionScriptPtr& script) override;

  // IZBWaitAction
  bool GetEnableTimeout() override { return FEnableTimeout; }
  bool GetFailTimeout() override { return FFailIfTimedOut; }
  std::uint32_t GetPollFreq() override { return FPollInterval; }
  std::uint32_t GetTimeout() override { return FTimeout; }
  void SetEnableTimeout(bool value) override { FEnableTimeout = value; }
  void SetFailTimeout(bool value) override { FFailIfTimedOut = value; }
  void SetPollFreq(std::uint32_t value) override { FPollInterval = value; }
  void SetTimeout(std::uint32_t value) override { FTimeout = value; }

  // "1 second", "119 seconds", "2 minutes", "2 hours", "1 day".
  static std::string ElapsedTimeText(std::uint64_t seconds);

protected:
  virtual void FinalizeWaitFunction();
  // True when the awaited condition holds.
  virtual bool WaitFunction() = 0;
  virtual void InitialiseWaitFunction();

  // Whole seconds since the wait started, and as a text.
  std::uint64_t ElapsedSeconds() const;
  std::string ElapsedTime() const { return ElapsedTimeText(ElapsedSeconds()); }

private:
  bool Wait();
  // Pauses until the next test, or until a stop or terminate request.
  void Pause(std::uint64_t elapsed);
  bool TimedOutResult(std::uint64_t elapsed);
  // Sets the parameters both scripts have and runs the script; false when
  // it did not run.
  bool RunWaitScript(const std::string& name, std::uint64_t elapsed, const Platform::Variant* fail);

  std::uint32_t FPollInterval = 2;
  bool FEnableTimeout = false;
  std::uint32_t FTimeout = 90;
  bool FFailIfTimedOut = true;
  std::chrono::steady_clock::time_point FStart;
  std::atomic<bool> FStopped = false;
  std::atomic<bool> FTimedOut = false;
  std::mutex FPollLock;
  std::shared_ptr<Platform::TEvent> FPollEvent;
};

} // namespace Kavlo
