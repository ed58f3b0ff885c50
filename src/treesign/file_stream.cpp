/*
 * Streams a file through a callback chunk by chunk and counts the bytes fed. Each kind of read
 * failure becomes an error result, and a run of empty successful reads is bounded so a reader that
 * makes no progress ends in an error.
 */
#include "treesign/file_stream.h"

#include <vector>

namespace quillet::treesign {
namespace {
// A reader that keeps answering with nothing would otherwise be asked forever.
constexpr int kMaxEmptyReads = 100;
}  // namespace

Result<std::int64_t> StreamFile(const platform::FileSystem& fs, const std::string& path,
                                const std::function<void(std::span<const std::uint8_t>)>& consume,
                                FailureWithData failureWithData) {
  auto opened = fs.OpenRead(path);
  if (!opened.ok()) return opened.error();
  platform::InputFile& file = *opened.value();

  // One buffer serves every read. The span given to consume points into it, and the next read
  // overwrites it.
  std::vector<std::byte> buffer(kReadChunk);
  std::int64_t count = 0;
  int emptyReads = 0;
  while (true) {
    const platform::ReadResult r = file.Read(buffer);
    if (r.count > 0) {
      emptyReads = 0;
      consume(std::span(reinterpret_cast<const std::uint8_t*>(buffer.data()), r.count));
      count += static_cast<std::int64_t>(r.count);
      // The bytes were fed before the failure is reported, which is why the caller chooses whether
      // this is fatal.
      if (r.status == platform::ReadResult::Status::Failed) {
        return failureWithData == FailureWithData::Fatal ? Error::Fatal(r.error)
                                                         : Error::Failure(r.error);
      }
    } else if (r.status == platform::ReadResult::Status::Failed) {
      return Error::Failure(r.error);
    } else if (r.status == platform::ReadResult::Status::Ok && ++emptyReads >= kMaxEmptyReads) {
      return Error::Failure("read " + path + ": no progress after " +
                            std::to_string(kMaxEmptyReads) + " empty reads");
    }
    // Checked after feeding, so a last read that brings both bytes and end of file still counts
    // them.
    if (r.status == platform::ReadResult::Status::EndOfFile) return count;
  }
}

}  // namespace quillet::treesign
