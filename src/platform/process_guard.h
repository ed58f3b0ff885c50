#pragma once

// Keeping a process that holds a secret from being looked into.

namespace quillet::platform {

// From now on the process writes no core file and cannot be attached to or
// read by other processes of the same user (on Linux: not dumpable, core
// size limit 0). Nothing happens where the platform offers no such switch.
void KeepOutOfDumps();

}  // namespace quillet::platform
