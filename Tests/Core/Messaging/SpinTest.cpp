/*
 * Runs a table of cases through the bounded spin and through the spinning mutex. The first test
 * counts how often the predicate is asked; the second lets two threads contend for one mutex and
 * looks for overlapping holders or lost entries.
 */
#include "Core/Messaging/Kavlo.Core.Messaging.Spin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

using namespace Kavlo;
using namespace std::chrono_literals;

TEST(Spin, UntilStopsAtTheFirstTrueAnswerOrAtItsBound)
{
  struct TCase
  {
    const char* Name;
    int TrueFrom; // the check that first answers true; 0: none does
    std::chrono::nanoseconds Bound;
    bool Expected;
  };
  for (const TCase& c : {
         TCase{"true at once", 1, 0ns, true},
         TCase{"true after many checks", 1000, 1s, true},
         TCase{"never true", 0, 0ns, false},
         TCase{"never true within a bound", 0, 50us, false},
       }) {
    int checks = 0;
    // The count starts at 1, so TrueFrom 0 never matches, while TrueFrom 1 with a zero bound still
    // needs one check.
    const bool answer = TSpin::Until(c.Bound, [&] { return ++checks == c.TrueFrom; });
    EXPECT_EQ(answer, c.Expected) << c.Name;
    if (c.Expected) {
      EXPECT_EQ(checks, c.TrueFrom) << c.Name;
    }
  }
}

// Two threads take turns at the mutex; a holder that keeps it longer than
// the spin makes the other block instead.
TEST(SpinningMutex, KeepsHoldersApartWhetherTheWaiterSpinsOrBlocks)
{
  struct TCase
  {
    const char* Name;
    std::chrono::microseconds Hold;
    int Rounds;
  };
  for (const TCase& c : {TCase{"brief holds", 0us, 20000}, TCase{"holds past the spin", 200us, 100}}) {
    TSpinningMutex mutex;
    // Plain ints on purpose: only the mutex orders access to them.
    int inside = 0;
    int entries = 0;
    bool overlapped = false;
    const auto work = [&] {
      for (int i = 0; i < c.Rounds; ++i) {
        std::lock_guard lock(mutex);
        if (++inside != 1)
          overlapped = true;
        ++entries;
        // Busy-waits with the lock held; a Hold of 0us ends it at once.
        for (const auto until = std::chrono::steady_clock::now() + c.Hold; std::chrono::steady_clock::now() < until;) {
        }
        --inside;
      }
    };
    std::thread other(work);
    work();
    other.join();
    EXPECT_FALSE(overlapped) << c.Name;
    EXPECT_EQ(entries, 2 * c.Rounds) << c.Name;
  }
}
