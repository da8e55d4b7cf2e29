#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace Kavlo::Testing {

// Waits (at most a generous while) until the condition holds.
inline bool Eventually(const std::function<bool()>& condition)
{
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > giveUp)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

} // namespace Kavlo::Testing
