/*
 * Converts seconds since the epoch to local or UTC calendar fields through the reentrant _r calls,
 * each filling a local tm, and reads the real-time clock.
 */
#ifndef _WIN32  // the Windows implementation is clock_windows.cpp
#include "platform/clock.h"
#include "platform/civil_from_tm.h"

#include <time.h>

#include <ctime>

namespace quillet::platform {

CivilTime ToLocal(std::int64_t seconds) {
  std::time_t s = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::localtime_r(&s, &tm);
  // The nanosecond field is left at 0.
  return detail::FromTm(tm);
}

CivilTime ToUtc(std::int64_t seconds) {
  std::time_t s = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&s, &tm);
  return detail::FromTm(tm);
}

Instant Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  // Nanoseconds are carried over from the timespec unchanged.
  return Instant{static_cast<std::int64_t>(ts.tv_sec), ts.tv_nsec};
}

}  // namespace quillet::platform
#endif  // _WIN32
