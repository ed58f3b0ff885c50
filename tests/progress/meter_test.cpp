// When the progress line is drawn, and that it is wiped out completely
// before any other line and at the end.

#include "progress/meter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace quillet::progress {
namespace {

using std::chrono::milliseconds;

// Time moves only when a test calls Pass. It starts one hour past the steady clock's epoch, not at
// the zero time point.
class FakeClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now; }
  void Pass(milliseconds d) { now += d; }
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

// Keeps every write apart, and also plays them on a one-row screen.
class FakeTerminal final : public Terminal {
 public:
  // Each call is kept whole in writes, then played onto row: '\r' puts the cursor back in column
  // 0, and each other byte overwrites the cell under the cursor. A failed ASSERT here returns from
  // Write only, so the test goes on and reports the failure.
  void Write(std::string_view bytes) override {
    writes.emplace_back(bytes);
    for (char c : bytes) {
      if (c == '\r') {
        cursor = 0;
        continue;
      }
      ASSERT_NE(c, '\n') << "the progress line must never move to a new row";
      // A byte may land in any cell from 0 to columns - 1. When columns is 0 the bound is
      // kAssumedColumns instead.
      ASSERT_LT(cursor, static_cast<std::size_t>(columns > 0 ? columns : kAssumedColumns))
          << "the progress line must never wrap";
      // A write past the end pads the row with blanks, which Shown trims off again.
      if (cursor >= row.size()) row.resize(cursor + 1, ' ');
      row[cursor++] = c;
    }
  }
  int Columns() override { return columns; }
  // Only the latest count is kept, so a test sees what was announced before the most recent draw
  // or erase.
  void Showing(std::size_t n) override { announced = n; }

  // What the row shows, without the blanks at its end.
  std::string Shown() const { return row.substr(0, row.find_last_not_of(' ') + 1); }
  // All bytes written, in order, for checks that nothing at all reached the terminal.
  std::string All() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }

  int columns = 100;
  std::size_t announced = 0;  // the columns last announced as showing
  std::vector<std::string> writes;
  // The row never shrinks; an erase overwrites it with blanks. Shown turns an all-blank row into
  // an empty string, because find_last_not_of gives npos and npos + 1 wraps to 0.
  std::string row;
  std::size_t cursor = 0;
};

// meter is declared last, so clock and terminal, which it is built on, are constructed before it.
// Its interval is 200 ms.
class MeterTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FakeTerminal terminal;
  Meter meter{clock, terminal, milliseconds(200)};
};

// The expected rates equal the bytes over the time of the last Advance: 100 B / 0.199 s ≈ 502 B/s,
// and later 200 B / 0.350 s ≈ 571 B/s.
TEST_F(MeterTest, DrawsOnlyOnceTheIntervalHasPassedAndAtMostOncePerInterval) {
  meter.Start(3, 300);
  meter.Tick();
  clock.Pass(milliseconds(199));
  meter.Tick();
  meter.Advance(100);
  EXPECT_TRUE(terminal.writes.empty()) << "short work shows nothing";

  clock.Pass(milliseconds(1));
  meter.Tick();
  ASSERT_EQ(terminal.writes.size(), 1u);
  EXPECT_EQ(terminal.Shown(), "1/3 files  100/300 B  502 B/s  0:00 elapsed  0:01 left");

  // The interval now counts from the draw at 200 ms, so neither the Advance at 350 ms nor the Tick
  // at 399 ms draws; the Tick at 400 ms does.
  clock.Pass(milliseconds(150));
  meter.Advance(100);
  meter.Tick();
  clock.Pass(milliseconds(49));
  meter.Tick();
  EXPECT_EQ(terminal.writes.size(), 1u) << "redrawn within the interval";

  clock.Pass(milliseconds(1));
  meter.Tick();
  ASSERT_EQ(terminal.writes.size(), 2u);
  EXPECT_EQ(terminal.Shown(), "2/3 files  200/300 B  571 B/s  0:00 elapsed  0:01 left");
}

TEST_F(MeterTest, ErasesTheWholeLineBeforeAnotherLineAndDrawsItAgainLater) {
  meter.Start(2, 0);
  clock.Pass(milliseconds(300));
  meter.Tick();
  const std::string drawn = terminal.Shown();
  ASSERT_FALSE(drawn.empty());

  std::string shownWhenPrinting = "not printed";
  meter.Print([&] { shownWhenPrinting = terminal.Shown(); });
  EXPECT_EQ(shownWhenPrinting, "");
  EXPECT_EQ(terminal.cursor, 0u) << "the other line must start in the first column";
  // The erase is a single write: '\r', as many blanks as the drawn text has characters, then '\r'
  // again.
  EXPECT_EQ(terminal.writes.back(), "\r" + std::string(drawn.size(), ' ') + "\r");

  const std::size_t writes = terminal.writes.size();
  meter.Print([] {});
  EXPECT_EQ(terminal.writes.size(), writes) << "nothing to erase the second time";
  clock.Pass(milliseconds(300));
  meter.Tick();
  EXPECT_EQ(terminal.Shown(), drawn);
}

TEST_F(MeterTest, ALongerLineIsWipedOutByTheShorterOneThatFollows) {
  meter.Start(2, 0);
  clock.Pass(milliseconds(300));
  meter.Tick();
  const std::string before = "0/2 files  0/0 B  0 B/s  0:00 elapsed  --:-- left";
  ASSERT_EQ(terminal.Shown(), before);
  clock.Pass(std::chrono::seconds(10));
  // Advance draws at once here because the interval has passed; it needs no Tick.
  meter.Advance(0);
  const std::string after = "1/2 files  0/0 B  0 B/s  0:10 elapsed  0:11 left";
  // Only "--:--" against "0:11" differs in length, by one character, so a character left over from
  // the longer line would stay at the end of Shown.
  ASSERT_LT(after.size(), before.size());
  EXPECT_EQ(terminal.Shown(), after) << "no character of the longer line may stay";
}

TEST_F(MeterTest, TheSameTextIsNotWrittenAgainButIsAfterAnErase) {
  meter.Start(2, 0);
  clock.Pass(milliseconds(300));
  meter.Tick();
  ASSERT_EQ(terminal.writes.size(), 1u);
  clock.Pass(milliseconds(300));  // still 0:00 elapsed: the same text
  meter.Tick();
  EXPECT_EQ(terminal.writes.size(), 1u) << "an unchanged line costs no bytes";

  // Print with an empty callback is used here only for the erase it does first.
  meter.Print([] {});
  ASSERT_EQ(terminal.Shown(), "");
  clock.Pass(milliseconds(300));
  meter.Tick();
  EXPECT_EQ(terminal.Shown(), "0/2 files  0/0 B  0 B/s  0:00 elapsed  --:-- left")
      << "an erased line comes back even when its text did not change";
}

TEST_F(MeterTest, EndErasesAndNothingIsDrawnUntilTheNextStart) {
  // Before Start, neither Tick nor Advance draws, however much time has passed.
  meter.Tick();
  clock.Pass(milliseconds(500));
  meter.Tick();
  meter.Advance(5);
  EXPECT_TRUE(terminal.writes.empty()) << "no work started yet";

  meter.Start(1, 10);
  clock.Pass(milliseconds(500));
  meter.Advance(10);
  ASSERT_FALSE(terminal.Shown().empty());
  meter.End();
  EXPECT_EQ(terminal.Shown(), "");
  EXPECT_EQ(terminal.cursor, 0u);

  // After End the same calls, a second End among them, write nothing until Start is called again.
  const std::size_t writes = terminal.writes.size();
  clock.Pass(milliseconds(500));
  meter.Tick();
  meter.Advance(1);
  meter.End();
  EXPECT_EQ(terminal.writes.size(), writes);
}

TEST_F(MeterTest, PrintingWithoutAVisibleLineAddsNoBytes) {
  meter.Start(1, 1);
  int printed = 0;
  // No line has been drawn yet, so Print runs the callback without an erase and the terminal gets
  // no bytes at all.
  meter.Print([&] { ++printed; });
  meter.End();
  EXPECT_EQ(printed, 1);
  EXPECT_EQ(terminal.All(), "");
}

TEST_F(MeterTest, FitsTheLineToOneColumnLessThanTheTerminal) {
  struct Case {
    int columns;
    std::size_t longest;
  };
  // Each case pairs a width with the longest line allowed: one less than the width, 79 when the
  // terminal reports 0 columns, and nothing at a width of 1.
  for (const Case& c : std::vector<Case>{{40, 39}, {20, 19}, {0, 79}, {1, 0}}) {
    SCOPED_TRACE("columns " + std::to_string(c.columns));
    FakeTerminal narrow;
    narrow.columns = c.columns;
    Meter m(clock, narrow, milliseconds(200));
    m.Start(123456789, 987654321);
    clock.Pass(milliseconds(200));
    m.Advance(1);
    ASSERT_EQ(narrow.writes.size(), 1u);
    EXPECT_LE(narrow.Shown().size(), c.longest);
    // The first 18 characters are the file count with thousands separators; a narrower line may
    // cut them off, so they are checked only where 18 fit.
    if (c.longest >= 18) {
      EXPECT_EQ(narrow.Shown().substr(0, 18), "1/123,456,789 file");
    }
  }
}

}  // namespace
}  // namespace quillet::progress

namespace quillet::progress {
namespace {

TEST_F(MeterTest, FilesFinishedAheadOfTheWalkAreShownAsDone) {
  meter.Start(4, 400);
  // Three files finished on other threads while the walk waits for the first.
  meter.FilesFinishedCounter()->fetch_add(3);
  // The counters are atomics shared with other threads, so work counted there shows up without any
  // Advance.
  meter.BytesReadCounter()->fetch_add(300);
  clock.Pass(milliseconds(1000));
  meter.Tick();
  EXPECT_EQ(terminal.Shown().rfind("3/4 files  300/400 B", 0), 0u) << terminal.Shown();

  // The walk takes them in order: the count never goes back.
  meter.Advance(100);
  clock.Pass(milliseconds(1000));
  meter.Tick();
  EXPECT_EQ(terminal.Shown().rfind("3/4 files", 0), 0u) << terminal.Shown();

  // More finished than the work holds (a file signed again) is still all of it.
  meter.FilesFinishedCounter()->fetch_add(5);
  clock.Pass(milliseconds(1000));
  meter.Tick();
  // 3 + 5 = 8 finished against 4 in the work, and it is shown clamped to 4/4.
  EXPECT_EQ(terminal.Shown().rfind("4/4 files", 0), 0u) << terminal.Shown();

  meter.Start(2, 10);
  // Start sets the shared counter back to zero for the new work.
  EXPECT_EQ(meter.FilesFinishedCounter()->load(), 0);
}

TEST_F(MeterTest, TheTerminalKnowsHowMuchOfTheLineIsOnItBeforeItIsWritten) {
  meter.Start(1, 100);
  clock.Pass(milliseconds(200));
  meter.Tick();
  ASSERT_FALSE(terminal.writes.empty());
  // Showing is told the length of the line before that line is written, and 0 once End has erased
  // it.
  EXPECT_EQ(terminal.announced, terminal.Shown().size());
  EXPECT_GT(terminal.announced, 0u);
  meter.End();
  EXPECT_EQ(terminal.announced, 0u) << "nothing left to blank out";
}

}  // namespace
}  // namespace quillet::progress
