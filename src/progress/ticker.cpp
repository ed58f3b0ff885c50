#include "progress/ticker.h"

#include <new>
#include <system_error>
#include <utility>

namespace quillet::progress {

Ticker::Ticker(std::chrono::milliseconds period, std::function<void()> tick)
    : period_(period), tick_(std::move(tick)) {
  try {
    thread_ = std::thread([this] { Beat(); });
  } catch (const std::system_error&) {
    // No beat: the line still moves whenever a file is done.
  }
}

Ticker::~Ticker() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  stopped_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void Ticker::Beat() {
  std::unique_lock lock(mu_);
  while (!stopped_.wait_for(lock, period_, [this] { return stop_; })) {
    lock.unlock();
    try {
      tick_();
    } catch (const std::bad_alloc&) {
      // No memory for this redraw: skip it. The run reports the shortage
      // where it needs memory for its own work.
    }
    lock.lock();
  }
}

}  // namespace quillet::progress
