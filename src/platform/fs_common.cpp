#include "platform/fs.h"

// What the file system offers on top of the platform's own calls, the same on
// every platform.

namespace quillet::platform {

MaybeError WriteWholeFile(const std::string& path, std::string_view bytes, unsigned mode) {
  auto file = CreateFile(path, mode);
  if (!file.ok()) return file.error();
  if (auto err = file.value()->Write(bytes)) return err;
  return file.value()->Close();
}

Result<std::string> ReadWholeFile(const std::string& path) {
  auto opened = RealFileSystem().OpenRead(path);
  if (!opened.ok()) return opened.error();
  std::string content;
  std::string chunk(1 << 16, '\0');
  while (true) {
    ReadResult r = opened.value()->Read(std::as_writable_bytes(std::span(chunk)));
    content.append(chunk.data(), r.count);
    if (r.status == ReadResult::Status::Failed) return Error::Failure(r.error);
    if (r.status == ReadResult::Status::EndOfFile) return content;
  }
}

}  // namespace quillet::platform
