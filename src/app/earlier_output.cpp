#include "app/earlier_output.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "platform/fs.h"
#include "sums/list_reader.h"

namespace quillet::app {
namespace {

// How much of a file is looked at.
constexpr std::size_t kHead = 4096;

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A diff file: empty, or entries of a location line ended by CR LF and a
// value or folder line.
bool LooksLikeADiffFile(std::string_view head) {
  if (head.empty()) return true;
  const std::size_t end = head.find("\r\n");
  if (end == std::string_view::npos) return false;
  const std::string_view next = head.substr(end + 2);
  return StartsWith(next, "Expected  ") || StartsWith(next, "missing folder\r\n") ||
         StartsWith(next, "unexpected folder\r\n") || StartsWith(next, "unreadable folder\r\n") ||
         StartsWith(next, "replaced folder\r\n");
}

// A checksum list: empty, or complete lines that read as one.
bool LooksLikeAChecksumList(std::string_view head, bool whole) {
  if (head.empty()) return true;
  if (!whole) {
    const std::size_t end = head.rfind('\n');
    if (end == std::string_view::npos) return false;
    head = head.substr(0, end + 1);
  }
  // Any digest's name will do: only the form of the lines matters here.
  return sums::ReadList(head, "SHA256").ok();
}

bool Is(std::string_view head, bool whole, OutputKind kind) {
  switch (kind) {
    case OutputKind::Manifest:
      return StartsWith(head, "{\n  \"SignType\": ");
    case OutputKind::Report:
      return StartsWith(head, "Brevant:");
    case OutputKind::ChecksumList:
      return LooksLikeAChecksumList(head, whole);
    case OutputKind::Diff:
      return LooksLikeADiffFile(head);
    case OutputKind::JsonVerdict:
      return StartsWith(head, "{\n  \"verdict\": ");
    case OutputKind::Signature:
      return StartsWith(head, "untrusted comment: ");
  }
  return false;
}

}  // namespace

bool IsEarlierOutput(const std::string& path, std::optional<OutputKind> kind) {
  auto opened = platform::RealFileSystem().OpenRead(path);
  if (!opened.ok()) return false;
  std::array<std::byte, kHead> buffer;
  std::size_t filled = 0;
  bool whole = false;
  while (filled < buffer.size()) {
    const platform::ReadResult r = opened.value()->Read(std::span(buffer).subspan(filled));
    filled += r.count;
    if (r.status == platform::ReadResult::Status::Failed) return false;
    if (r.status == platform::ReadResult::Status::EndOfFile) {
      whole = true;
      break;
    }
  }
  const std::string_view head(reinterpret_cast<const char*>(buffer.data()), filled);
  if (kind) return Is(head, whole, *kind);
  for (OutputKind any : {OutputKind::Manifest, OutputKind::Report, OutputKind::ChecksumList,
                         OutputKind::Diff, OutputKind::JsonVerdict, OutputKind::Signature}) {
    if (Is(head, whole, any)) return true;
  }
  return false;
}

}  // namespace quillet::app
