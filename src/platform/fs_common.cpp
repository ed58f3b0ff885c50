#include "platform/fs.h"

#include "base/wipe.h"

// What the file system offers on top of the platform's own calls, the same on
// every platform.

namespace quillet::platform {

Result<std::string> ReadWholeFile(const std::string& path) {
  auto opened = RealFileSystem().OpenRead(path);
  if (!opened.ok()) return opened.error();
  std::string content;
  std::string chunk(1 << 16, '\0');
  // What passed through the read buffer may be a key: it is wiped on the way out.
  struct WipeChunk {
    std::string& chunk;
    ~WipeChunk() { Wipe(chunk); }
  } wipe{chunk};
  while (true) {
    ReadResult r = opened.value()->Read(std::as_writable_bytes(std::span(chunk)));
    content.append(chunk.data(), r.count);
    if (r.status == ReadResult::Status::Failed) return Error::Failure(r.error);
    if (r.status == ReadResult::Status::EndOfFile) return content;
  }
}

}  // namespace quillet::platform
