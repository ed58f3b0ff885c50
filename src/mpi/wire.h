#pragma once

// The bytes of the messages between the ranks: whole numbers in a fixed
// order and width, texts with their length first. Nothing here knows MPI.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillet::mpi {

// Builds one message.
class Writer {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(static_cast<char>(value)); }
  void U64(std::uint64_t value);
  void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
  void Text(std::string_view text);
  // An error or its absence: the kind and the message.
  void Err(const MaybeError& error);

  // The message so far, handed over.
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reads one message. A read past its end, or a length larger than what is
// left, makes the reader bad: every later read gives zero or an empty text,
// and ok() says false.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::uint8_t U8();
  std::uint64_t U64();
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  std::string Text();
  MaybeError Err();

  // Makes the reader bad: what was read is not a valid message.
  void Fail() { ok_ = false; }
  // Whether every read so far was whole.
  bool ok() const { return ok_; }
  // Whether the whole message was read, and every read was whole.
  bool Finished() const { return ok_ && at_ == bytes_.size(); }

 private:
  bool Have(std::size_t n);

  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace quillet::mpi
