/*
 * Checks that a Ticker calls its callback again and again on its own thread of time while it
 * lives, never once it is destroyed, and that destroying one with an hour-long period returns at
 * once without a single beat.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "progress/ticker.h"

namespace quillet::progress {
namespace {

TEST(Ticker, BeatsUntilDestroyedAndNeverAfter) {
  std::atomic<int> beats{0};
  {
    const Ticker ticker(std::chrono::milliseconds(5), [&beats] { ++beats; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (beats.load() < 3 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(beats.load(), 3) << "no beat within 20 s";
  }
  const int atEnd = beats.load();
  // Fifty milliseconds is ten periods of 5 ms, so a beat that went on after the destructor would
  // show up as a changed count.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(beats.load(), atEnd);
}

TEST(Ticker, ALongPeriodDoesNotDelayTheEnd) {
  std::atomic<int> beats{0};
  const auto start = std::chrono::steady_clock::now();
  { const Ticker ticker(std::chrono::hours(1), [&beats] { ++beats; }); }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
  EXPECT_EQ(beats.load(), 0);
}

}  // namespace
}  // namespace quillet::progress
