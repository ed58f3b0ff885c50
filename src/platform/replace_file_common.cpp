/*
 * Sends each output name either to a standard stream or to a replacement on disk, and builds the
 * one-call whole-file replacement on top of that. OutputStreamOf classifies the name;
 * StartReplacement hands non-file names to StreamReplacement and every other name to the
 * platform's StartReplacementOnDisk. ReplaceWholeFile then runs start, one write and commit, in
 * that order.
 */
#include "platform/replace_file.h"

#include "platform/std_streams.h"

// What replacing a file offers on top of the platform's own calls, the same
// on every platform.

namespace quillet::platform {
namespace {

// An output that is not a file: a standard stream, or nothing at all.
class StreamReplacement final : public ReplacementFile {
 public:
  StreamReplacement(OutputStream stream, std::string path)
      : stream_(stream), path_(std::move(path)) {}
  MaybeError Write(std::string_view bytes) override {
    // Discard accepts every write and keeps nothing, so writing to the null device never fails
    // here.
    if (stream_ == OutputStream::Discard) return std::nullopt;
    const bool written = stream_ == OutputStream::StandardOutput ? WriteStdoutDocument(bytes)
                                                                 : WriteStderrDocument(bytes);
    if (!written) return Error::Failure("write " + path_ + ": the stream is closed or full");
    return std::nullopt;
  }
  // Each Write has already reached the stream, so committing has nothing left to move.
  MaybeError Commit() override { return std::nullopt; }

 private:
  OutputStream stream_;
  std::string path_;
};

}  // namespace

OutputStream OutputStreamOf(const std::string& path) {
#ifdef _WIN32
  if (path == "NUL" || path == "nul") return OutputStream::Discard;
#endif
  if (path == "/dev/null") return OutputStream::Discard;
  if (path == "/dev/stdout" || path == "/dev/fd/1") return OutputStream::StandardOutput;
  if (path == "/dev/stderr" || path == "/dev/fd/2") return OutputStream::StandardError;
  return OutputStream::File;
}

Result<std::unique_ptr<ReplacementFile>> StartReplacement(const std::string& path, unsigned mode) {
  const OutputStream stream = OutputStreamOf(path);
  if (stream != OutputStream::File) {
    return std::unique_ptr<ReplacementFile>(new StreamReplacement(stream, path));
  }
  return StartReplacementOnDisk(path, mode);
}

MaybeError ReplaceWholeFile(const std::string& path, std::string_view bytes, unsigned mode) {
  Result<std::unique_ptr<ReplacementFile>> file = StartReplacement(path, mode);
  if (!file.ok()) return file.error();
  // A failed write returns before Commit, and destroying the uncommitted replacement removes the
  // temporary, so the final name keeps what it had.
  if (MaybeError err = file.value()->Write(bytes)) return err;
  return file.value()->Commit();
}

}  // namespace quillet::platform
