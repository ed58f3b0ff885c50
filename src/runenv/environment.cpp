/*
 * Jobs default to the hardware thread count; an unknown count of 0 becomes 1.
 */
#include "runenv/environment.h"

#include <algorithm>
#include <thread>

namespace quillet::runenv {

Jobs HardwareJobs() {
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace quillet::runenv
