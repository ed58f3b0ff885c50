/*
 * Prepares libgcrypt at most once per process through std::call_once. A log handler decides which
 * library messages reach standard error.
 */
#include "crypto/gcrypt_ready.h"

#include <gcrypt.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace quillet::crypto {
namespace {

void LogHandler(void*, int level, const char* format, va_list args) {
  if (level < GCRY_LOG_WARN) return;
  std::vfprintf(stderr, format, args);
}

}  // namespace

void EnsureGcryptReady() {
  static std::once_flag once;
  std::call_once(once, [] {
    gcry_set_log_handler(LogHandler, nullptr);
    // The handler is installed before this check, so it takes effect even when other code finished
    // initialisation first.
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) return;
    gcry_check_version(nullptr);
    // Options like this must come after gcry_check_version and before INITIALIZATION_FINISHED.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  });
}

}  // namespace quillet::crypto
