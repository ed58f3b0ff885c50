#pragma once

// The text of the progress line.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillet::progress {

// How far a run has come: files and bytes done and in all, the time since
// the work began, and how much of it had passed when the last file was done.
struct Snapshot {
  std::int64_t filesDone = 0;
  std::int64_t filesTotal = 0;
  std::int64_t bytesDone = 0;
  std::int64_t bytesTotal = 0;
  std::chrono::nanoseconds elapsed{0};
  std::chrono::nanoseconds lastDoneAt{0};
};

// The progress line for `snapshot`, printable ASCII only and at most `width`
// characters long, e.g.
//   "1,234/50,000 files  1.2/3.4 GiB  180 MiB/s  0:12 elapsed  0:20 left".
// The rate is that of the files done so far. The time left is what that
// rate gives for the bytes still to do (for the files, when there are no
// bytes), counting down from the moment the last file was done and never
// below 0; it reads "--:-- left" until something is done. Fields that do
// not fit are left out: the rate first, then the elapsed time, the bytes and
// the time left; the file counts are cut short as a last resort.
std::string ProgressLine(const Snapshot& snapshot, std::size_t width);

}  // namespace quillet::progress
