// Fuzzes the reader of minisign signature files. Any input may be refused,
// but an accepted one has an 8-byte key id, two 64-byte signatures and a
// trusted comment without a line end, and checking it against a key never
// passes: it was made with no key the fuzzer has.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "minisign/signature.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quillet::fuzz::Check;
  const std::string_view text = quillet::fuzz::AsText(data, size);
  const auto signature = quillet::minisign::ParseSignature(text);
  if (!signature.ok()) {
    Check(!signature.error().message.empty(), "a refusal says why");
    return 0;
  }
  const quillet::minisign::SignatureFile& s = signature.value();
  Check(s.keyId.size() == 8, "a key id has 8 bytes");
  Check(s.signature.size() == 64 && s.globalSignature.size() == 64, "signatures have 64 bytes");
  Check(s.trustedComment.find('\n') == std::string::npos, "a trusted comment is one line");
  // RFC 8032's first test key: no input signs with it by chance.
  const quillet::minisign::PublicKey key{
      s.keyId,
      std::string("\xd7\x5a\x98\x01\x82\xb1\x0a\xb7\xd5\x4b\xfe\xd3\xc9\x64\x07\x3a"
                  "\x0e\xe1\x72\xf3\xda\xa6\x23\x25\xaf\x02\x1a\x68\xf7\x07\x51\x1a",
                  32)};
  const std::string digest(64, '\0');
  const std::string contents = "contents";
  Check(quillet::minisign::Verify(key, s, digest, &contents) != quillet::minisign::Verdict::Good,
        "a made-up signature never verifies");
  return 0;
}
