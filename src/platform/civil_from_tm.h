#pragma once

// The broken-down C time as the platform's calendar record; not for use
// outside platform/.

#include <ctime>

#include "platform/clock.h"

namespace quillet::platform::detail {

// The fields of a broken-down C time as a CivilTime.
inline CivilTime FromTm(const std::tm& tm) {
  CivilTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

}  // namespace quillet::platform::detail
