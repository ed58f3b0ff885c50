#include "util/timefmt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace quillet::timefmt {
namespace {

using std::chrono::nanoseconds;

TEST(Duration, LeadsWithTheFirstNonZeroUnitAndDropsTrailingZeros) {
  constexpr std::int64_t kUs = 1000;
  constexpr std::int64_t kMs = 1000 * kUs;
  constexpr std::int64_t kS = 1000 * kMs;
  constexpr std::int64_t kMin = 60 * kS;
  constexpr std::int64_t kH = 60 * kMin;
  struct Case {
    std::int64_t ns;
    std::string want;
  };
  const std::vector<Case> cases = {
      {0, "0s"},
      // Below a microsecond: whole nanoseconds.
      {1, "1ns"},
      {40, "40ns"},
      {999, "999ns"},
      // Below a millisecond: microseconds with up to three decimals.
      {kUs, "1\xC2\xB5s"},
      {1500, "1.5\xC2\xB5s"},
      {812300, "812.3\xC2\xB5s"},
      {1001, "1.001\xC2\xB5s"},
      {999999, "999.999\xC2\xB5s"},
      // Below a second: milliseconds with up to six decimals.
      {kMs, "1ms"},
      {1500000, "1.5ms"},
      {kMs + 1, "1.000001ms"},
      {10 * kMs + 20 * kUs, "10.02ms"},
      {999999999, "999.999999ms"},
      // From a second on: seconds with up to nine decimals, and minutes and
      // hours in front once there are any, with their zero units inside.
      {kS, "1s"},
      {3 * kS + 500 * kMs, "3.5s"},
      {kS + 1, "1.000000001s"},
      {59 * kS + 999999999, "59.999999999s"},
      {kMin, "1m0s"},
      {kMin + 2 * kS + 500 * kMs, "1m2.5s"},
      {59 * kMin + 59 * kS, "59m59s"},
      {kH, "1h0m0s"},
      {kH + 2 * kMin + 3 * kS + 500 * kMs, "1h2m3.5s"},
      {kH + 30 * kS, "1h0m30s"},
      {100 * kH + 1, "100h0m0.000000001s"},
      // Hours are not folded into days.
      {std::numeric_limits<std::int64_t>::max(), "2562047h47m16.854775807s"},
      // Negative durations: the same text behind a minus sign, down to the
      // one whose size has no positive counterpart.
      {-40, "-40ns"},
      {-1500000, "-1.5ms"},
      {-(kMin + 2 * kS + 500 * kMs), "-1m2.5s"},
      {std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    EXPECT_EQ(Duration(nanoseconds(c.ns)), c.want);
  }
}

}  // namespace
}  // namespace quillet::timefmt
