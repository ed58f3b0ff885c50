#ifdef _WIN32  // the POSIX implementation is clock.cpp
// The clock and calendar on Windows: local time follows a TZ variable when
// one is set (as the C runtime does), else the system's zone with the
// daylight-saving rules of the instant's own year.

#include "platform/clock.h"
#include "platform/civil_from_tm.h"
#include "platform/windows_detail.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace quillet::platform {
namespace {

// 100-nanosecond intervals between 1601-01-01 (FILETIME's epoch) and 1970-01-01.
constexpr std::int64_t kEpochDifferenceTicks = 116444736000000000LL;
constexpr std::int64_t kTicksPerSecond = 10000000LL;

// Days since 1970-01-01 to a proleptic Gregorian date (any range).
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  month = static_cast<int>(m);
  day = static_cast<int>(d);
}

CivilTime FromSystemTime(const SYSTEMTIME& st) {
  CivilTime t;
  t.year = st.wYear;
  t.month = st.wMonth;
  t.day = st.wDay;
  t.hour = st.wHour;
  t.minute = st.wMinute;
  t.second = st.wSecond;
  return t;
}

// UTC to the system's local time, with the daylight-saving rules of the
// instant's own year where the system keeps them, else the current rules.
bool UtcToLocal(const SYSTEMTIME& utc, SYSTEMTIME& local) {
  TIME_ZONE_INFORMATION zone;
  if (::GetTimeZoneInformationForYear(utc.wYear, nullptr, &zone) &&
      ::SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) {
    return true;
  }
  return ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local) != 0;
}

}  // namespace

CivilTime ToUtc(std::int64_t seconds) {
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  CivilTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

CivilTime ToLocal(std::int64_t seconds) {
  // A TZ variable overrides the system's zone, as it does for the C
  // runtime's own localtime.
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    _tzset();
    const __time64_t s = static_cast<__time64_t>(seconds);
    std::tm tm{};
    if (_localtime64_s(&tm, &s) == 0) return detail::FromTm(tm);
  }
  // The system's zone, with the daylight-saving rules of the instant's year.
  const std::int64_t ticks = seconds * kTicksPerSecond + kEpochDifferenceTicks;
  if (seconds > -11644473600LL && seconds < 900000000000LL) {
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    SYSTEMTIME utc;
    SYSTEMTIME local;
    if (::FileTimeToSystemTime(&ft, &utc) && UtcToLocal(utc, local)) return FromSystemTime(local);
  }
  return ToUtc(seconds);
}

Instant Now() {
  FILETIME ft;
  ::GetSystemTimePreciseAsFileTime(&ft);
  const std::int64_t ticks =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) |
                                ft.dwLowDateTime) -
      kEpochDifferenceTicks;
  return Instant{ticks / kTicksPerSecond, static_cast<long>(ticks % kTicksPerSecond) * 100};
}

}  // namespace quillet::platform
#endif  // _WIN32
