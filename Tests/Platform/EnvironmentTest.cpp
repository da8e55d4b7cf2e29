/*
 * Checks TEnvironment in the running test process: a variable that is set can be read by name and
 * found in the full listing, and names or values the system cannot hold raise EOSError. The last
 * test lets two writing and two reading threads work at once and counts values that are neither of
 * the two written. Variables belong to the whole process, so tests delete what they set.
 */
#include "Platform/Kavlo.Platform.Environment.h"
#include "Platform/Kavlo.Platform.Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace Kavlo::Platform;

TEST(Environment, SetsReadsListsAndDeletes)
{
  TEnvironment::SetVariable("QV_ENV_TEST", "a=b");
  std::string value;
  EXPECT_TRUE(TEnvironment::TryGetVariable("QV_ENV_TEST", value));
  EXPECT_EQ(value, "a=b");
  const std::vector<std::string> entries = TEnvironment::Strings();
  // The value holds "=" itself, so an entry divides at its first "=".
  EXPECT_NE(std::ranges::find(entries, "QV_ENV_TEST=a=b"), entries.end());

  TEnvironment::SetVariable("QV_ENV_TEST", "");
  EXPECT_TRUE(TEnvironment::TryGetVariable("QV_ENV_TEST", value)) << "an empty value is still a variable";
  EXPECT_EQ(value, "");

  TEnvironment::DeleteVariable("QV_ENV_TEST");
  // Deleting a name that is already gone must not raise.
  TEnvironment::DeleteVariable("QV_ENV_TEST");
  // The marker shows that a failed read leaves the output alone.
  value = "untouched";
  EXPECT_FALSE(TEnvironment::TryGetVariable("QV_ENV_TEST", value));
  EXPECT_EQ(value, "untouched");
  EXPECT_EQ(TEnvironment::GetVariable("QV_ENV_TEST"), "");
}

TEST(Environment, RefusesNamesTheSystemCannotHold)
{
  // The length 3 keeps the null character inside the string; without it the name would end at "A".
  for (const std::string& name : {std::string(), std::string("A=B"), std::string("A\0B", 3)}) {
    EXPECT_THROW(TEnvironment::SetVariable(name, "x"), EOSError) << name;
    EXPECT_EQ(TEnvironment::GetVariable(name), "") << name;
  }
  EXPECT_THROW(TEnvironment::SetVariable("QV_ENV_TEST", std::string("a\0b", 3)), EOSError);
}

TEST(Environment, WritersAndReadersOnManyThreadsSeeWholeValues)
{
  // The lengths differ so that a mix of both values matches neither.
  const std::string values[] = {std::string(300, 'a'), std::string(5, 'b')};
  std::vector<std::thread> threads;
  std::atomic<int> torn{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (t % 2 == 0) {
          TEnvironment::SetVariable("QV_ENV_SHARED", values[i % 2]);
          TEnvironment::SetVariable("QV_ENV_OWN_" + std::to_string(t) + "_" + std::to_string(i % 7), "x");
        } else {
          const std::string value = TEnvironment::GetVariable("QV_ENV_SHARED");
          // Empty is allowed, since a reader may run before the first write.
          if (!value.empty() && value != values[0] && value != values[1])
            ++torn;
          TEnvironment::Strings();
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(torn, 0);
  TEnvironment::DeleteVariable("QV_ENV_SHARED");
  // Only threads 0 and 2 wrote, each under seven names.
  for (int t = 0; t < 4; t += 2)
    for (int i = 0; i < 7; ++i)
      TEnvironment::DeleteVariable("QV_ENV_OWN_" + std::to_string(t) + "_" + std::to_string(i));
}
