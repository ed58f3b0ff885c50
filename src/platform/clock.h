#pragma once

// The wall clock and the calendar: the current time, and seconds since the
// epoch broken down into local time or UTC.

#include <cstdint>

namespace quillet::platform {

// A calendar time broken down into fields.
struct CivilTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  long nanosecond = 0;
};

// Seconds since the epoch to local time / UTC.
CivilTime ToLocal(std::int64_t seconds);
CivilTime ToUtc(std::int64_t seconds);

// The current time, in whole seconds since the epoch plus nanoseconds.
struct Instant {
  std::int64_t seconds = 0;
  long nanoseconds = 0;
};
Instant Now();

}  // namespace quillet::platform
