#pragma once

// Texts of dates, times and durations as the tool prints them.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace quillet::timefmt {

// Month/day/year without leading zeros, four-digit year: "3/7/2024".
std::string FileDate(const platform::CivilTime& t);

// Hours:minutes:seconds, 24-hour, two digits each: "09:05:00".
std::string FileTime(const platform::CivilTime& t);

// Sets `date` and `time` to FileDate and FileTime of the local time
// `modifiedSeconds` (seconds since the Unix epoch) falls on: an entry's
// modification stamp as the records keep it.
void StampEntry(std::int64_t modifiedSeconds, std::string& date, std::string& time);

// "2024/03/07 09:05:00": the prefix of a fatal-log line.
std::string LogStamp(const platform::CivilTime& t);

// "03-07-2024 09:05:00": the report's date lines.
std::string ReportStamp(const platform::CivilTime& t);

// A duration as "1h2m3.5s", "1m2.5s", "1.5ms", "812.3µs", "40ns" or "0s":
// leading zero units left out, fractions without trailing zeros.
std::string Duration(std::chrono::nanoseconds d);

}  // namespace quillet::timefmt
