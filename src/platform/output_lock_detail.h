#pragma once

// What the POSIX and Windows locks of outputs share; for platform/ only.

#include <chrono>
#include <string>
#include <vector>

#include "platform/output_lock.h"

namespace quillet::platform::detail {

// How long a lock that another process holds is looked at again.
inline constexpr std::chrono::milliseconds kLockRetry{50};

// `outputs` in the order they are locked (by path), each path once, "-"
// left out.
std::vector<LockedOutput> LockOrder(std::vector<LockedOutput> outputs);

// The error text of a lock held longer than `bound`.
std::string HeldTooLong(const LockedOutput& output, std::chrono::milliseconds bound);

}  // namespace quillet::platform::detail
