// Fuzzes the check of a manifest's authentication member. The verdict does
// not depend on the pieces the bytes come in; a manifest sealed with a key
// checks as Good with that key only, and any input without the member is
// Absent.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "seal/manifest_seal.h"

namespace {

quillet::seal::SealVerdict CheckIn(std::string_view bytes, std::string_view key, std::size_t piece) {
  quillet::seal::SealChecker checker(key);
  for (std::size_t i = 0; i < bytes.size(); i += piece) checker.Feed(bytes.substr(i, piece));
  return checker.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using quillet::fuzz::Check;
  using quillet::seal::SealVerdict;
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 17;
  const std::string_view text = quillet::fuzz::AsText(data + 1, size - 1);

  const SealVerdict whole = CheckIn(text, "K", text.size() + 1);
  Check(CheckIn(text, "K", piece) == whole, "the verdict does not depend on the pieces");
  if (text.find("\n  \"Authentication\": \"") == std::string_view::npos &&
      !text.starts_with("  \"Authentication\": \"")) {
    Check(whole == SealVerdict::Absent, "no member, no authentication");
  }

  const quillet::Result<std::string> sealed = quillet::seal::SealBytes(text, "K");
  if (sealed.ok() && whole == SealVerdict::Absent) {
    Check(CheckIn(sealed.value(), "K", piece) == SealVerdict::Good, "a sealed manifest checks");
    Check(CheckIn(sealed.value(), "L", piece) == SealVerdict::Mismatch,
          "another key does not check");
  }
  return 0;
}
