#include "util/timefmt.h"

#include <cstdio>

namespace quillet::timefmt {

namespace {

// Appends `value` in decimal, at least `width` digits (zeros in front).
void AppendNumber(std::string& out, int value, int width) {
  if (value < 0) {
    out.push_back('-');
    value = -value;
  }
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (int pad = n; pad < width; ++pad) out.push_back('0');
  while (n > 0) out.push_back(digits[--n]);
}

// Three numbers joined by `separator`, each at least so many digits: made by
// hand rather than by printf, as one date and one time go with each file of
// a tree.
std::string ThreeNumbers(int a, int aWidth, int b, int bWidth, int c, int cWidth, char separator) {
  std::string out;
  out.reserve(12);
  AppendNumber(out, a, aWidth);
  out.push_back(separator);
  AppendNumber(out, b, bWidth);
  out.push_back(separator);
  AppendNumber(out, c, cWidth);
  return out;
}

}  // namespace

std::string FileDate(const platform::CivilTime& t) {
  return ThreeNumbers(t.month, 1, t.day, 1, t.year, 4, '/');
}

std::string FileTime(const platform::CivilTime& t) {
  return ThreeNumbers(t.hour, 2, t.minute, 2, t.second, 2, ':');
}

void StampEntry(std::int64_t modifiedSeconds, std::string& date, std::string& time) {
  const platform::CivilTime local = platform::ToLocal(modifiedSeconds);
  date = FileDate(local);
  time = FileTime(local);
}

std::string LogStamp(const platform::CivilTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

std::string ReportStamp(const platform::CivilTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d", t.month, t.day, t.year, t.hour,
                t.minute, t.second);
  return buf;
}

namespace {

// `v` with `prec` implied decimal places, trailing zeros (and a bare point)
// dropped.
std::string Fraction(std::uint64_t v, int prec) {
  std::string digits;
  bool print = false;
  std::string frac;
  for (int i = 0; i < prec; ++i) {
    unsigned digit = static_cast<unsigned>(v % 10);
    print = print || digit != 0;
    if (print) frac.insert(frac.begin(), static_cast<char>('0' + digit));
    v /= 10;
  }
  std::string whole = std::to_string(v);
  if (!frac.empty()) return whole + "." + frac;
  return whole;
}

}  // namespace

std::string Duration(std::chrono::nanoseconds d) {
  const std::int64_t ns = d.count();
  if (ns == 0) return "0s";
  const bool negative = ns < 0;
  std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  std::string out;
  if (u < 1000000000ULL) {
    if (u < 1000ULL) {
      out = std::to_string(u) + "ns";
    } else if (u < 1000000ULL) {
      out = Fraction(u, 3) + "\xC2\xB5s";
    } else {
      out = Fraction(u, 6) + "ms";
    }
  } else {
    std::uint64_t secondsPart = u % 60000000000ULL;  // nanoseconds within the minute
    std::uint64_t minutes = u / 60000000000ULL;
    out = Fraction(secondsPart, 9) + "s";
    if (minutes > 0) {
      std::uint64_t hours = minutes / 60;
      minutes %= 60;
      out = std::to_string(minutes) + "m" + out;
      if (hours > 0) out = std::to_string(hours) + "h" + out;
    }
  }
  return negative ? "-" + out : out;
}

}  // namespace quillet::timefmt
