#pragma once

// Reading a file to sign it: one loop for every family.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"
#include "platform/fs.h"

namespace quillet::family {

// The size of each read request.
inline constexpr std::size_t kReadChunk = 1 << 20;

// What a read failure that arrives together with data means: the fatal stop
// (the data already went into the signature, so no signature can be right),
// or an ordinary error result.
enum class FailureWithData { Fatal, Failure };

// Whether reads run on a reader thread ahead of the digest, so that reading
// and digesting overlap: when digesting the first pieces of a long file took
// longer than reading them (handing pieces between threads costs more than it
// hides for a digest faster than reading), always, or never.
enum class Overlap { WhenDigestIsSlower, Always, Never };

// The size of the file at `path` as its status tells it now, or nothing
// when the status cannot be read.
std::optional<std::int64_t> FileSizeOf(const platform::FileSystem& fs, const std::string& path);

// Opens `path` and feeds its bytes, in order and in pieces of at most
// kReadChunk, to `consume` (always on the calling thread). Returns the number
// of bytes fed, or: the open error; a read failure that delivered no data as
// an ordinary error; a read failure that delivered data as `failureWithData`
// says. Reading ahead (`overlap`) changes neither results nor errors; a file
// that fits in one read is always read on the calling thread. The read
// buffers belong to the calling thread: `consume` must not stream another
// file itself.
Result<std::int64_t> StreamFile(const platform::FileSystem& fs, const std::string& path,
                                const std::function<void(std::span<const std::uint8_t>)>& consume,
                                FailureWithData failureWithData,
                                Overlap overlap = Overlap::WhenDigestIsSlower);

// While one of these lives on a thread, StreamFile calls on that thread add
// the bytes they read to `counter` (when not null) as they go, so that the
// progress line can advance within a long file. Scopes nest; the innermost
// counts.
class ReadCountScope {
 public:
  explicit ReadCountScope(std::atomic<std::int64_t>* counter);
  ~ReadCountScope();
  ReadCountScope(const ReadCountScope&) = delete;
  ReadCountScope& operator=(const ReadCountScope&) = delete;

  // The counter of the innermost scope on this thread; null when there is none.
  static std::atomic<std::int64_t>* Current();

 private:
  std::atomic<std::int64_t>* previous_;
};

// While one of these lives on a thread, StreamFile calls on that thread open
// their path as a file a listing or a status read already showed to be a
// regular file (FileSystem::OpenRegular: no status read before the open),
// and keep here the status the file had when it was opened. Scopes nest;
// the innermost holds.
class KnownFileScope {
 public:
  KnownFileScope();
  ~KnownFileScope();
  KnownFileScope(const KnownFileScope&) = delete;
  KnownFileScope& operator=(const KnownFileScope&) = delete;

  // The status of the file the last StreamFile call in this scope opened;
  // none when it could not be opened or the platform did not read it.
  const std::optional<platform::FileStatus>& Opened() const { return opened_; }

  // The innermost scope on this thread; null when there is none.
  static KnownFileScope* Current();
  // Keeps `status` as the status of the file just opened.
  void SetOpened(std::optional<platform::FileStatus> status) { opened_ = status; }

 private:
  KnownFileScope* previous_;
  std::optional<platform::FileStatus> opened_;
};

// While one of these lives on a thread, StreamFile calls on that thread give
// up between reads, with an ordinary error, as soon as `abandon` reads true.
// The signing pool uses it to drop files it started ahead of a walk that has
// stopped; their results are never looked at.
class AbandonScope {
 public:
  explicit AbandonScope(const std::atomic<bool>& abandon);
  ~AbandonScope();
  AbandonScope(const AbandonScope&) = delete;
  AbandonScope& operator=(const AbandonScope&) = delete;

 private:
  const std::atomic<bool>* previous_;
};

}  // namespace quillet::family
