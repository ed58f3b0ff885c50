// The text of the progress line: numbers people can read, an honest time
// left, and a line that always fits the width it is given.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "progress/line.h"

namespace quillet::progress {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Binary units, as the line shows them: 1500 bytes are 1500 / 1024 = 1.46 KiB, shown as 1.5.
constexpr std::int64_t KiB = 1024;
constexpr std::int64_t MiB = 1024 * KiB;
constexpr std::int64_t GiB = 1024 * MiB;
constexpr std::int64_t TiB = 1024 * GiB;

// lastDoneAt is the elapsed time the rate is taken over, not elapsed itself: 1288490188 bytes over
// 10 s give 128849019 B/s, about 123 MiB/s.
Snapshot At(std::int64_t filesDone, std::int64_t filesTotal, std::int64_t bytesDone,
            std::int64_t bytesTotal, std::chrono::nanoseconds elapsed,
            std::chrono::nanoseconds lastDoneAt) {
  return Snapshot{filesDone, filesTotal, bytesDone, bytesTotal, elapsed, lastDoneAt};
}

TEST(ProgressLine, ShowsCountsSizesRateAndTimes) {
  struct Case {
    const char* name;
    Snapshot snapshot;
    std::string want;
  };
  // In the gigabyte case, 2362232013 bytes remain at that rate, 18.3 s from the 10 s mark. Two
  // seconds have passed since then, which leaves 16.3 s, rounded up to 0:17.
  const std::vector<Case> cases = {
      {"nothing done yet: no rate, no estimate", At(0, 3, 0, 1500, milliseconds(400), {}),
       "0/3 files  0.0/1.5 KiB  0 B/s  0:00 elapsed  --:-- left"},
      {"a tree of no files", At(0, 0, 0, 0, seconds(1), {}),
       "0/0 files  0/0 B  0 B/s  0:01 elapsed  --:-- left"},
      // 200 B to go at 700 B/s: 0.29 s, shown rounded up.
      {"bytes below one KiB stay whole", At(1, 2, 700, 900, seconds(1), seconds(1)),
       "1/2 files  700/900 B  700 B/s  0:01 elapsed  0:01 left"},
      // 700 B in 1 s leaves 200 B for 0.29 s, already over 1 s ago.
      {"estimate counts down from the last file and stops at zero",
       At(1, 2, 700, 900, seconds(2), seconds(1)), "1/2 files  700/900 B  700 B/s  0:02 elapsed  0:00 left"},
      {"large counts are grouped, sizes share the total's unit",
       At(1234, 50000, 1288490188, 3650722201, seconds(12), seconds(10)),
       "1,234/50,000 files  1.2/3.4 GiB  123 MiB/s  0:12 elapsed  0:17 left"},
      {"whole numbers from ten on, in terabytes",
       At(999999, 1000000, 12 * TiB, 12 * TiB + 768 * GiB, seconds(3 * 3600 + 25),
          seconds(3 * 3600)),
       "999,999/1,000,000 files  12/13 TiB  1.1 GiB/s  3:00:25 elapsed  10:50 left"},
      {"estimate from files when the files hold no bytes",
       At(10, 40, 0, 0, seconds(5), seconds(5)), "10/40 files  0/0 B  0 B/s  0:05 elapsed  0:15 left"},
      {"everything done", At(2, 2, 512 * MiB, 512 * MiB, seconds(3), seconds(3)),
       "2/2 files  512/512 MiB  171 MiB/s  0:03 elapsed  0:00 left"},
      {"files that grew since the crawl: the unit follows the larger",
       At(1, 2, 3 * KiB, 1000, seconds(1), seconds(1)),
       "1/2 files  3.0/1.0 KiB  3.0 KiB/s  0:01 elapsed  0:00 left"},
      {"an estimate past all use is unknown", At(1, 100, 1, 100 * TiB, seconds(10), seconds(10)),
       "1/100 files  0.0/100 TiB  0 B/s  0:10 elapsed  --:-- left"},
  };
  // Width 200 fits every case, so no field is dropped here.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgressLine(c.snapshot, 200), c.want);
  }
}

TEST(ProgressLine, EstimateCountsDownBetweenFiles) {
  // Half of the bytes took 10 s: 10 s to go at that moment, then less.
  const Snapshot half = At(1, 2, 100 * MiB, 200 * MiB, seconds(10), seconds(10));
  // Only the elapsed time varies: 100 MiB remain at 10 MiB/s, so 10 s are counted from the 10 s
  // mark.
  const auto left = [&](std::chrono::nanoseconds elapsed) {
    Snapshot s = half;
    s.elapsed = elapsed;
    const std::string line = ProgressLine(s, 200);
    // The time-left field is the text after the last two-space separator.
    return line.substr(line.rfind("  ") + 2);
  };
  EXPECT_EQ(left(seconds(10)), "0:10 left");
  // 13.5 s leaves 6.5 s, shown rounded up as 0:07; at 25 s the estimate is 5 s past and stops at
  // zero.
  EXPECT_EQ(left(milliseconds(13500)), "0:07 left");
  EXPECT_EQ(left(seconds(19)), "0:01 left");
  EXPECT_EQ(left(seconds(25)), "0:00 left");
}

TEST(ProgressLine, DropsFieldsThatDoNotFitAndNeverExceedsTheWidth) {
  const Snapshot s = At(1234, 50000, 1288490188, 3650722201, seconds(12), seconds(10));
  const std::string full = "1,234/50,000 files  1.2/3.4 GiB  123 MiB/s  0:12 elapsed  0:17 left";
  struct Case {
    std::size_t width;
    std::string want;
  };
  // As the width shrinks, fields drop in a set order: the rate first, then elapsed, then the
  // sizes, then the time left. At 50, keeping elapsed would need 56 columns; at 29 the counts and
  // the time left fit exactly (18 + 11). When even the counts do not fit, they are cut to the
  // width.
  const std::vector<Case> cases = {
      {full.size(), full},
      {full.size() - 1, "1,234/50,000 files  1.2/3.4 GiB  0:12 elapsed  0:17 left"},
      {50, "1,234/50,000 files  1.2/3.4 GiB  0:17 left"},
      {40, "1,234/50,000 files  0:17 left"},
      {29, "1,234/50,000 files  0:17 left"},
      {28, "1,234/50,000 files"},
      {10, "1,234/50,0"},
      {0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    const std::string line = ProgressLine(s, c.width);
    EXPECT_EQ(line, c.want);
    EXPECT_LE(line.size(), c.width);
  }
}

}  // namespace
}  // namespace quillet::progress
