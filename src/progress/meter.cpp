#include "progress/meter.h"

#include <algorithm>
#include <string>

namespace quillet::progress {

Meter::Meter(Clock& clock, Terminal& terminal, std::chrono::milliseconds interval)
    : clock_(clock), terminal_(terminal), interval_(interval) {}

void Meter::Start(std::int64_t files, std::int64_t bytes) {
  std::lock_guard lock(mu_);
  EraseLine();
  running_ = true;
  done_ = Snapshot{};
  done_.filesTotal = files;
  done_.bytesTotal = bytes;
  read_.store(0, std::memory_order_relaxed);
  finished_.store(0, std::memory_order_relaxed);
  start_ = clock_.Now();
  lastDrawn_ = start_;
}

void Meter::Advance(std::int64_t bytes) {
  std::lock_guard lock(mu_);
  if (!running_) return;
  ++done_.filesDone;
  done_.bytesDone += bytes;
  const auto now = clock_.Now();
  done_.lastDoneAt = now - start_;
  DrawIfDue(now);
}

void Meter::Tick() {
  std::lock_guard lock(mu_);
  DrawIfDue(clock_.Now());
}

void Meter::End() {
  std::lock_guard lock(mu_);
  EraseLine();
  running_ = false;
}

void Meter::Print(const std::function<void()>& print) {
  std::lock_guard lock(mu_);
  EraseLine();
  print();
}

void Meter::DrawIfDue(std::chrono::steady_clock::time_point now) {
  if (!running_) return;
  if (now - lastDrawn_ < interval_) return;
  lastDrawn_ = now;
  done_.elapsed = now - start_;

  const int columns = terminal_.Columns();
  const int usable = (columns > 0 ? columns : kAssumedColumns) - 1;
  // Bytes read and files finished ahead of the files done count as done, at
  // the time of drawing.
  Snapshot shown = done_;
  const std::int64_t finished =
      std::min(finished_.load(std::memory_order_relaxed), shown.filesTotal);
  if (finished > shown.filesDone) shown.filesDone = finished;
  const std::int64_t read = read_.load(std::memory_order_relaxed);
  if (read > shown.bytesDone) {
    shown.bytesDone = read;
    shown.lastDoneAt = shown.elapsed;
  }
  const std::string line = ProgressLine(shown, static_cast<std::size_t>(std::max(usable, 0)));
  if (shown_ > 0 && line == drawn_) return;  // the screen already shows it
  // One write from column 0: the new line over the old one, and blanks over
  // whatever of the old one sticks out.
  std::string bytes = "\r" + line;
  if (shown_ > line.size()) bytes.append(shown_ - line.size(), ' ');
  // Told before the line goes out, so that it is never on the terminal
  // unannounced.
  terminal_.Showing(std::max(shown_, line.size()));
  terminal_.Write(bytes);
  shown_ = line.size();
  drawn_ = line;
}

void Meter::EraseLine() {
  if (shown_ == 0) return;
  std::string bytes = "\r";
  bytes.append(shown_, ' ');
  bytes += '\r';
  terminal_.Write(bytes);
  shown_ = 0;
  terminal_.Showing(0);
}

}  // namespace quillet::progress
