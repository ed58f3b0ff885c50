#include "platform/output_lock_detail.h"

// What locking outputs does the same on every platform.

#include <algorithm>

namespace quillet::platform::detail {

// `outputs` sorted by path, each path once, "-" left out.
std::vector<LockedOutput> LockOrder(std::vector<LockedOutput> outputs) {
  std::erase_if(outputs, [](const LockedOutput& o) { return o.shown == "-" || o.path.empty(); });
  std::sort(outputs.begin(), outputs.end(),
            [](const LockedOutput& a, const LockedOutput& b) { return a.path < b.path; });
  outputs.erase(
      std::unique(outputs.begin(), outputs.end(),
                  [](const LockedOutput& a, const LockedOutput& b) { return a.path == b.path; }),
      outputs.end());
  return outputs;
}

namespace {

// "10 minutes", "90 seconds", "300 milliseconds": the largest unit that
// tells `span` whole.
std::string Span(std::chrono::milliseconds span) {
  const auto count = [](long long n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
  };
  if (span.count() % 60000 == 0 && span.count() > 0) return count(span.count() / 60000, "minute");
  if (span.count() % 1000 == 0 && span.count() > 0) return count(span.count() / 1000, "second");
  return count(span.count(), "millisecond");
}

}  // namespace

std::string HeldTooLong(const LockedOutput& output, std::chrono::milliseconds bound) {
  return "another run has held the lock " + output.shown + std::string(kLockSuffix) +
         " for more than " + Span(bound);
}

}  // namespace quillet::platform::detail
