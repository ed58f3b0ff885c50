// Fuzzes the manifest decoder. Any input may be refused, but only with a
// short, well-formed message; any input that is accepted must survive a
// round trip: the encoded record decodes to an equal record, and encoding
// that record again gives the same bytes. Read from a file in small pieces
// (cut where a character, a keyword or a number may be split), the input
// gives exactly what it gives decoded whole.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "fuzz_check.h"
#include "platform/fs.h"
#include "sigio/manifest.h"
#include "util/unicode.h"

namespace {

using quillet::fuzz::Check;
using quillet::fuzz::Fail;

// Refusals quote at most a few short pieces of the document.
constexpr std::size_t kLongestMessage = 2048;

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = 0;
    const char32_t c = quillet::unicode::DecodeAt(text, pos, length);
    if (c == 0xFFFD && length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80) return false;
    pos += length;
  }
  return true;
}

// A file that holds `text` and hands it out as the reads ask.
class TextFile final : public quillet::platform::InputFile {
 public:
  explicit TextFile(std::string_view text) : text_(text) {}
  quillet::platform::ReadResult Read(std::span<std::byte> buffer) override {
    const std::size_t count = std::min(buffer.size(), text_.size() - at_);
    std::memcpy(buffer.data(), text_.data() + at_, count);
    at_ += count;
    using Status = quillet::platform::ReadResult::Status;
    return {count, at_ == text_.size() ? Status::EndOfFile : Status::Ok, {}};
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// Reading the document in pieces of 1 to 7 bytes gives the same record, or
// the same refusal, as decoding it whole.
void CheckReadInPieces(std::string_view json,
                       const quillet::Result<quillet::sigio::SignInfo>& whole) {
  TextFile file(json);
  const std::size_t piece = 1 + json.size() % 7;
  const quillet::Result<quillet::sigio::SignInfo> read = quillet::sigio::ReadManifest(file, piece);
  Check(read.ok() == whole.ok(), "read in pieces, accepted exactly when decoded whole");
  if (!whole.ok()) {
    Check(read.error().message == whole.error().message, "the same refusal in pieces");
  } else {
    Check(read.value() == whole.value(), "the same record in pieces");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json = quillet::fuzz::AsText(data, size);
  const quillet::Result<quillet::sigio::SignInfo> decoded = quillet::sigio::DecodeManifest(json);
  CheckReadInPieces(json, decoded);
  if (!decoded.ok()) {
    const std::string& message = decoded.error().message;
    Check(message.rfind("decoding manifest: ", 0) == 0, "message starts with its prefix");
    Check(message.size() <= kLongestMessage, "message is short");
    Check(IsValidUtf8(message), "message is valid UTF-8");
    return 0;
  }

  const std::string encoded = quillet::sigio::EncodeManifest(decoded.value());
  const quillet::Result<quillet::sigio::SignInfo> again = quillet::sigio::DecodeManifest(encoded);
  if (!again.ok()) Fail("an encoded manifest does not decode: " + again.error().message);
  Check(again.value() == decoded.value(), "decode(encode(record)) equals the record");
  Check(quillet::sigio::EncodeManifest(again.value()) == encoded,
        "encoding the re-decoded record gives the same bytes");
  return 0;
}
