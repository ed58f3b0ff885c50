#pragma once

// A background beat that keeps a progress line moving while a long file is
// being signed and nothing else happens.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quillet::progress {

// Calls `tick` on a thread of its own every `period` until destroyed; the
// destructor returns only after the last call has returned. When the system
// refuses a thread, nothing is called.
class Ticker {
 public:
  Ticker(std::chrono::milliseconds period, std::function<void()> tick);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

 private:
  void Beat();

  const std::chrono::milliseconds period_;
  const std::function<void()> tick_;
  std::mutex mu_;
  std::condition_variable stopped_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace quillet::progress
