#pragma once

// A long text handed on in pieces as it is made, so that it is never held
// whole: the manifest, the report's file table and the diff file.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillet {

// Gathers bytes and hands them to a sink whenever a piece of about
// `piece` bytes is ready. After the sink refuses a piece, the rest is
// dropped and that first error is what Finish returns.
class PieceBuffer {
 public:
  // What takes each piece; an error stops the hand-on.
  using Sink = std::function<MaybeError(std::string_view piece)>;

  // `piece` 0 counts as 1.
  PieceBuffer(std::size_t piece, Sink sink)
      : piece_(piece == 0 ? 1 : piece), sink_(std::move(sink)) {}

  // Where the next bytes go; call Spill after adding them.
  std::string& text() { return buffer_; }
  // Adds `bytes` and hands them on if a piece is ready.
  void Append(std::string_view bytes) {
    buffer_ += bytes;
    Spill();
  }
  // Hands the bytes gathered on once they make a whole piece.
  void Spill() {
    if (buffer_.size() >= piece_) HandOn();
  }
  // Hands on what is left; the first error a piece met, if any.
  MaybeError Finish() {
    if (!buffer_.empty()) HandOn();
    return error_;
  }

 private:
  void HandOn() {
    if (!error_) error_ = sink_(buffer_);
    buffer_.clear();
  }

  std::size_t piece_;
  Sink sink_;
  std::string buffer_;
  MaybeError error_;
};

}  // namespace quillet
