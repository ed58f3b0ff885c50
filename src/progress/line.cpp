#include "progress/line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace quillet::progress {
namespace {

constexpr std::array<const char*, 7> kUnits = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
constexpr std::int64_t kLongestEstimate = 99 * 3600 + 59 * 60 + 59;  // 99:59:59

// A count with a comma between groups of three digits: "1,234,567".
std::string Grouped(std::int64_t n) {
  std::string digits = std::to_string(std::max<std::int64_t>(n, 0));
  for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, 1, ',');
  return digits;
}

// The largest binary unit that `bytes` reaches.
std::size_t UnitOf(std::int64_t bytes) {
  std::size_t unit = 0;
  for (std::int64_t rest = bytes; rest >= 1024 && unit + 1 < kUnits.size(); rest /= 1024) ++unit;
  return unit;
}

// `bytes` in `unit`, without the unit's name: whole bytes, else one decimal
// below 10 and none from 10 on.
std::string InUnit(std::int64_t bytes, std::size_t unit) {
  if (unit == 0) return std::to_string(std::max<std::int64_t>(bytes, 0));
  const double value = std::max<double>(static_cast<double>(bytes), 0) / std::pow(1024.0, unit);
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f" : "%.0f", value);
  return text;
}

// "h:mm:ss" from one hour on, else "m:ss".
std::string ClockText(std::int64_t seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

double Seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// Seconds still to go at the pace of the files done, counted down since the
// last of them and rounded up; none before anything is done or when the
// estimate is past all use.
std::optional<std::int64_t> SecondsLeft(const Snapshot& s) {
  if (s.filesTotal > 0 && s.filesDone >= s.filesTotal) return 0;
  const bool byBytes = s.bytesTotal > 0;
  const double done = static_cast<double>(byBytes ? s.bytesDone : s.filesDone);
  const double total = static_cast<double>(byBytes ? s.bytesTotal : s.filesTotal);
  if (done <= 0 || s.lastDoneAt.count() <= 0) return std::nullopt;
  const double atLastDone = std::max(total - done, 0.0) * Seconds(s.lastDoneAt) / done;
  if (atLastDone > static_cast<double>(kLongestEstimate)) return std::nullopt;
  const double left = std::max(atLastDone - Seconds(s.elapsed - s.lastDoneAt), 0.0);
  return static_cast<std::int64_t>(std::ceil(left));
}

// The bytes per second of the files done so far.
std::string RateText(const Snapshot& s) {
  const double seconds = Seconds(s.lastDoneAt);
  const std::int64_t perSecond =
      seconds > 0 ? static_cast<std::int64_t>(static_cast<double>(s.bytesDone) / seconds) : 0;
  const std::size_t unit = UnitOf(perSecond);
  return InUnit(perSecond, unit) + " " + kUnits[unit] + "/s";
}

}  // namespace

std::string ProgressLine(const Snapshot& s, std::size_t width) {
  const std::size_t bytesUnit = UnitOf(std::max(s.bytesDone, s.bytesTotal));
  const std::optional<std::int64_t> left = SecondsLeft(s);
  const std::int64_t elapsedSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(s.elapsed).count();

  // The fields in the order shown, each with the rank in which it gives way.
  struct Field {
    std::string text;
    int dropRank;  // lower gives way first; 0 never
  };
  std::vector<Field> fields = {
      {Grouped(s.filesDone) + "/" + Grouped(s.filesTotal) + " files", 0},
      {InUnit(s.bytesDone, bytesUnit) + "/" + InUnit(s.bytesTotal, bytesUnit) + " " +
           kUnits[bytesUnit],
       3},
      {RateText(s), 1},
      {ClockText(std::max<std::int64_t>(elapsedSeconds, 0)) + " elapsed", 2},
      {(left ? ClockText(*left) : std::string("--:--")) + " left", 4},
  };

  const auto joined = [&fields] {
    std::string line;
    for (const Field& field : fields) {
      if (!line.empty()) line += "  ";
      line += field.text;
    }
    return line;
  };
  std::string line = joined();
  while (line.size() > width && fields.size() > 1) {
    const auto first = std::min_element(
        fields.begin() + 1, fields.end(),
        [](const Field& a, const Field& b) { return a.dropRank < b.dropRank; });
    fields.erase(first);
    line = joined();
  }
  if (line.size() > width) line.resize(width);
  return line;
}

}  // namespace quillet::progress
