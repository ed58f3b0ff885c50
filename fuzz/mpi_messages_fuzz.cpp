// Fuzzes the decoders of the messages quillet-mpi's ranks exchange. Any
// input may be refused; one that is accepted, encoded again, decodes to a
// message that encodes to the same bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "mpi/messages.h"

namespace {

using quillet::fuzz::Check;
namespace m = quillet::mpi;

template <class Message>
void RoundTrip(std::string_view bytes, std::optional<Message> (*decode)(std::string_view)) {
  const std::optional<Message> decoded = decode(bytes);
  if (!decoded) return;
  const std::string encoded = m::Encode(*decoded);
  const std::optional<Message> again = decode(encoded);
  Check(again.has_value(), "an encoded message decodes");
  Check(m::Encode(*again) == encoded, "a decoded message encodes to the same bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 9) {
    case 0: RoundTrip(bytes, &m::DecodeCrawlStart); break;
    case 1: RoundTrip(bytes, &m::DecodeListRequest); break;
    case 2: RoundTrip(bytes, &m::DecodeListed); break;
    case 3: RoundTrip(bytes, &m::DecodeFamilyRequest); break;
    case 4: RoundTrip(bytes, &m::DecodeFamilyReady); break;
    case 5: RoundTrip(bytes, &m::DecodeSignRequest); break;
    case 6: RoundTrip(bytes, &m::DecodeSigned); break;
    case 7: RoundTrip(bytes, &m::DecodeFailed); break;
    default: RoundTrip(bytes, &m::DecodeEnd); break;
  }
  return 0;
}
