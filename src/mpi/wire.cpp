/*
 * Lays out the bytes of rank messages. Writer appends 8-byte little-endian integers, texts after
 * their length, and errors as a kind byte (0 none, 1 failure, 2 fatal) followed by the message.
 * Reader reads them back in the same order and turns bad on any short read or unknown kind.
 */
#include "mpi/wire.h"

namespace quillet::mpi {

void Writer::U64(std::uint64_t value) {
  // Least significant byte first: 258 becomes 02 01 followed by six zero bytes.
  for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void Writer::Text(std::string_view text) {
  U64(text.size());
  bytes_.append(text);
}

void Writer::Err(const MaybeError& error) {
  if (!error) {
    U8(0);
    return;
  }
  U8(error->IsFatal() ? 2 : 1);
  Text(error->message);
}

bool Reader::Have(std::size_t n) {
  // Written as a subtraction, so a huge length read from a message cannot wrap the sum around.
  if (!ok_ || bytes_.size() - at_ < n) {
    ok_ = false;
    return false;
  }
  return true;
}

std::uint8_t Reader::U8() {
  if (!Have(1)) return 0;
  return static_cast<std::uint8_t>(bytes_[at_++]);
}

std::uint64_t Reader::U64() {
  if (!Have(8)) return 0;
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) {
    // The cast to unsigned char keeps bytes of 0x80 and above from sign-extending.
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
  }
  at_ += 8;
  return value;
}

std::string Reader::Text() {
  const std::uint64_t size = U64();
  if (!Have(size)) return std::string();
  std::string text(bytes_.substr(at_, size));
  at_ += size;
  return text;
}

MaybeError Reader::Err() {
  const std::uint8_t kind = U8();
  if (kind == 0) return std::nullopt;
  std::string message = Text();
  if (kind == 1) return Error::Failure(std::move(message));
  if (kind == 2) return Error::Fatal(std::move(message));
  // Any other kind byte makes the reader bad.
  ok_ = false;
  return std::nullopt;
}

}  // namespace quillet::mpi
