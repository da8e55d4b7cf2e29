#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Kavlo::Testing {

// Runs every task on a thread of its own at the same time and waits for
// all of them; the first exception of a task is raised again here. Threads
// that lock each other out can never be joined, so when the tasks have not
// all ended within a generous safety limit the failure is reported and the
// test process ends.
inline void RunConcurrently(const std::vector<std::function<void()>>& tasks)
{
  std::mutex lock;
  std::condition_variable ended;
  std::size_t running = tasks.size();
  std::exception_ptr failure;
  std::vector<std::thread> threads;
  for (const std::function<void()>& task : tasks)
    threads.emplace_back([&, task] {
      std::exception_ptr raised;
      try {
        task();
      } catch (...) {
        raised = std::current_exception();
      }
      std::lock_guard guard(lock);
      if (raised && !failure)
        failure = raised;
      --running;
      ended.notify_all();
    });
  {
    std::unique_lock guard(lock);
    if (!ended.wait_for(guard, std::chrono::seconds(30), [&] { return running == 0; })) {
      ADD_FAILURE() << "the threads did not end: they lock each other out";
      std::_Exit(EXIT_FAILURE);
    }
  }
  for (std::thread& thread : threads)
    thread.join();
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace Kavlo::Testing
