#ifndef _WIN32  // the Windows implementation is clock_windows.cpp
#include "platform/clock.h"

#include <time.h>

#include <ctime>

namespace quillet::platform {
namespace {

// The fields of a broken-down C time as a CivilTime.
CivilTime FromTm(const std::tm& tm) {
  CivilTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

}  // namespace

CivilTime ToLocal(std::int64_t seconds) {
  std::time_t s = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::localtime_r(&s, &tm);
  return FromTm(tm);
}

CivilTime ToUtc(std::int64_t seconds) {
  std::time_t s = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&s, &tm);
  return FromTm(tm);
}

Instant Now() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return Instant{static_cast<std::int64_t>(ts.tv_sec), ts.tv_nsec};
}

}  // namespace quillet::platform
#endif  // _WIN32
