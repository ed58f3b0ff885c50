// Fuzzes the readers of minisign key files. Any input may be refused, but
// an accepted public key has an 8-byte id and a 32-byte key and reads back
// from the text written for it; an accepted secret key has a 32-byte salt
// and a 104-byte box, and an unencrypted one opens or is refused without
// harm (an encrypted one is not opened: its derivation may take a GiB).

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "minisign/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = quillet::fuzz::AsText(data, size);
  using quillet::fuzz::Check;

  const quillet::Result<quillet::minisign::PublicKey> pub = quillet::minisign::ParsePublicKey(text);
  if (pub.ok()) {
    Check(pub.value().keyId.size() == 8 && pub.value().key.size() == 32, "a public key's sizes");
    const auto again =
        quillet::minisign::ParsePublicKey(quillet::minisign::FormatPublicKey(pub.value()));
    Check(again.ok() && again.value().keyId == pub.value().keyId &&
              again.value().key == pub.value().key,
          "a written public key reads back");
    Check(quillet::minisign::KeyIdText(pub.value().keyId).size() == 16, "a key id's text");
  } else {
    Check(!pub.error().message.empty(), "a refusal says why");
  }

  const auto sealed = quillet::minisign::ParseSecretKey(text);
  if (sealed.ok()) {
    Check(sealed.value().salt.size() == 32 && sealed.value().box.size() == 104,
          "a secret key's sizes");
    if (!sealed.value().encrypted) {
      auto key = quillet::minisign::OpenSecretKey(sealed.value(), "");
      if (key.ok()) {
        Check(key.value().seed.size() == 32 && key.value().publicKey.size() == 32,
              "an opened key's sizes");
        quillet::minisign::Wipe(key.value());
      }
    }
  } else {
    Check(!sealed.error().message.empty(), "a refusal says why");
  }
  return 0;
}
