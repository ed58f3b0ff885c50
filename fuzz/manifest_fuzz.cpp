// Fuzzes the manifest decoder. Any input may be refused, but only with a
// short, well-formed message; any input that is accepted must survive a
// round trip: the encoded record decodes to an equal record, and encoding
// that record again gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json = quillet::fuzz::AsText(data, size);
  const quillet::Result<quillet::sigio::SignInfo> decoded = quillet::sigio::DecodeManifest(json);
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
