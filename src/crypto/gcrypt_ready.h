#pragma once

namespace quillet::crypto {

// Initialises libgcrypt once per process, thread-safely (it serves the
// digests and the run's random UUID). Leaves it alone when it was already
// initialised. libgcrypt's informational notes (its Windows random source
// prints one) are dropped: standard error carries only the tool's own lines;
// warnings and errors still pass.
void EnsureGcryptReady();

}  // namespace quillet::crypto
