#pragma once

// An entry of a tree that has no content to sign by its kind (a link that
// leads to no regular file, a FIFO, a socket, a device): what it is, so that
// a validation can tell it changed into something else.

#include <memory>
#include <string>
#include <string_view>

namespace quillet::sigio {

// The kind of an entry without content and what it points to: the text of a
// link, the number of a device ("8:1"), nothing for a FIFO or a socket.
struct NoContent {
  std::string Kind;
  std::string Target;
  bool operator==(const NoContent&) const = default;
};

// The kinds as the manifest writes them.
inline constexpr std::string_view kLinkKind = "link";
inline constexpr std::string_view kFifoKind = "fifo";
inline constexpr std::string_view kSocketKind = "socket";
inline constexpr std::string_view kCharDeviceKind = "character device";
inline constexpr std::string_view kBlockDeviceKind = "block device";
inline constexpr std::string_view kFolderKind = "folder";
inline constexpr std::string_view kOtherKind = "special file";

// How an entry without content reads for people: "link to /etc/ssl/certs",
// "fifo", "character device 1:3".
std::string Describe(const NoContent& entry);

// A NoContent kept on the heap, since few entries have one: one pointer in
// every file record. Copies are deep; two are equal when both are empty or
// both hold equal values.
class RareNoContent {
 public:
  RareNoContent() = default;
  RareNoContent(NoContent value) : value_(std::make_unique<NoContent>(std::move(value))) {}
  RareNoContent(const RareNoContent& other)
      : value_(other.value_ ? std::make_unique<NoContent>(*other.value_) : nullptr) {}
  RareNoContent(RareNoContent&&) noexcept = default;
  RareNoContent& operator=(const RareNoContent& other) {
    if (this != &other)
      value_ = other.value_ ? std::make_unique<NoContent>(*other.value_) : nullptr;
    return *this;
  }
  RareNoContent& operator=(RareNoContent&&) noexcept = default;

  // Whether the entry is one without content.
  explicit operator bool() const { return value_ != nullptr; }
  const NoContent& operator*() const { return *value_; }
  const NoContent* operator->() const { return value_.get(); }
  // Makes it no entry without content.
  void Reset() { value_.reset(); }
  // The value, made empty first when there was none.
  NoContent& Edit() {
    if (!value_) value_ = std::make_unique<NoContent>();
    return *value_;
  }

  friend bool operator==(const RareNoContent& a, const RareNoContent& b) {
    if (!a.value_ || !b.value_) return !a.value_ && !b.value_;
    return *a.value_ == *b.value_;
  }

 private:
  std::unique_ptr<NoContent> value_;
};

}  // namespace quillet::sigio
