#pragma once

// The self-updating progress line on an interactive terminal: when it is
// drawn, and how it is erased so that no trace of it is left.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "progress/line.h"

namespace quillet::progress {

// The time source of the line (a steady clock).
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
};

// The machine's steady clock.
class SteadyClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
};

// The terminal the line is drawn on.
class Terminal {
 public:
  virtual ~Terminal() = default;
  // Writes bytes to the terminal at once.
  virtual void Write(std::string_view bytes) = 0;
  // The terminal's width in columns; 0 when it cannot be told.
  virtual int Columns() = 0;
  // How many columns of the line are on the terminal after each drawing or
  // erasing (0: none), so that they can be blanked out should the process
  // be ended before the line is erased.
  virtual void Showing(std::size_t columns) { static_cast<void>(columns); }
};

// The least time between two drawings of the line.
inline constexpr std::chrono::milliseconds kRedrawInterval{200};

// The width assumed for a terminal that does not tell its own.
inline constexpr int kAssumedColumns = 80;

// Draws the progress of one piece of work on a terminal, at most once per
// interval, on one line that is one column narrower than the terminal (it
// never wraps). The line is first drawn one interval after the work starts,
// so short work shows nothing. Erasing overwrites the whole line with blanks
// and leaves the cursor at its start. All members may be called from any
// thread.
class Meter {
 public:
  Meter(Clock& clock, Terminal& terminal, std::chrono::milliseconds interval = kRedrawInterval);
  Meter(const Meter&) = delete;
  Meter& operator=(const Meter&) = delete;

  // Work of `files` files and `bytes` bytes begins now (any earlier work's
  // line is erased).
  void Start(std::int64_t files, std::int64_t bytes);
  // One more file is done, with `bytes` bytes; redraws if the interval is over.
  void Advance(std::int64_t bytes);
  // Where readers add the bytes read since the work began, from any thread;
  // the line shows these when they are ahead of the files done (within a
  // long file, or with files read ahead). Start sets it back to 0.
  std::atomic<std::int64_t>* BytesReadCounter() { return &read_; }
  // Where signers count the files whose signing ended, from any thread; the
  // line shows these when they are ahead of the files done (files finished
  // ahead of a slow one that the walk waits for). Start sets it back to 0.
  std::atomic<std::int64_t>* FilesFinishedCounter() { return &finished_; }
  // Redraws if work is under way and the interval is over.
  void Tick();
  // The work is over: erases the line and draws nothing until the next Start.
  void End();
  // Runs `print`, which writes a line of other output to the console, with
  // the progress line erased first. The line comes back at a later drawing.
  void Print(const std::function<void()>& print);

 private:
  void DrawIfDue(std::chrono::steady_clock::time_point now);  // with mu_ held
  void EraseLine();                                           // with mu_ held

  Clock& clock_;
  Terminal& terminal_;
  const std::chrono::milliseconds interval_;

  std::mutex mu_;
  bool running_ = false;
  Snapshot done_;
  std::chrono::steady_clock::time_point start_{};
  std::chrono::steady_clock::time_point lastDrawn_{};  // or the start, before the first drawing
  std::size_t shown_ = 0;                              // characters of the line now on the terminal
  std::string drawn_;                                  // the line last drawn
  std::atomic<std::int64_t> read_{0};                  // bytes read so far, files done or not
  std::atomic<std::int64_t> finished_{0};  // files whose signing ended, taken by the walk or not
};

}  // namespace quillet::progress
