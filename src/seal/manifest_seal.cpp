/*
 * Adds and checks a manifest's authentication member while its bytes stream past. Sealer passes
 * bytes to its sink and its HMAC once they can no longer be the start of the "Validated" line. At
 * Finish it writes the member, whose HMAC covers the line with an empty value, and then the held
 * tail. SealChecker feeds its own HMAC every byte except the member's value, which it captures
 * instead, so both sides hash the same text.
 */
#include "seal/manifest_seal.h"

#include <gcrypt.h>

#include "base/wipe.h"
#include "crypto/gcrypt_ready.h"

namespace quillet::seal {
namespace {

constexpr std::string_view kLabel = "quillet manifest authentication";
constexpr std::string_view kPrefix = "HMAC-SHA256:";
constexpr std::size_t kMacSize = 32;
// The start of the line the member goes before.
constexpr std::string_view kValidatedLine = "\n  \"Validated\"";
// The member's line up to its value.
constexpr std::string_view kMemberStart = "  \"Authentication\": \"";

// An HMAC-SHA-256 with the key derived from the run's key; without a key
// it does no work and matches nothing.
class Mac {
 public:
  explicit Mac(std::string_view key) {
    // With no key, md_ stays null, so Write does nothing and Value gives the bare prefix, which no
    // well-formed member value equals.
    if (key.empty()) return;
    crypto::EnsureGcryptReady();
    std::string derived(kMacSize, '\0');
    gcry_md_hd_t labelled = nullptr;
    if (gcry_md_open(&labelled, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC) == 0) {
      gcry_md_setkey(labelled, kLabel.data(), kLabel.size());
      gcry_md_write(labelled, key.data(), key.size());
      derived.assign(reinterpret_cast<const char*>(gcry_md_read(labelled, GCRY_MD_SHA256)),
                     kMacSize);
      gcry_md_close(labelled);
    }
    if (gcry_md_open(&md_, GCRY_MD_SHA256, GCRY_MD_FLAG_HMAC) == 0) {
      gcry_md_setkey(md_, derived.data(), derived.size());
    } else {
      md_ = nullptr;
    }
    Wipe(derived);
  }
  ~Mac() {
    if (md_ != nullptr) gcry_md_close(md_);
  }
  Mac(const Mac&) = delete;
  Mac& operator=(const Mac&) = delete;
  void Write(std::string_view bytes) {
    if (md_ != nullptr && !bytes.empty()) gcry_md_write(md_, bytes.data(), bytes.size());
  }
  // The member's value: the prefix and the HMAC in lower-case hexadecimal.
  std::string Value() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(kPrefix);
    if (md_ == nullptr) return out;
    // Each of the 32 bytes becomes two digits, high nibble first (0x3c gives "3c"), so the value
    // has 12 + 64 = 76 characters.
    const unsigned char* mac = gcry_md_read(md_, GCRY_MD_SHA256);
    for (std::size_t i = 0; i < kMacSize; ++i) {
      out += kHex[mac[i] >> 4];
      out += kHex[mac[i] & 15];
    }
    return out;
  }

 private:
  gcry_md_hd_t md_ = nullptr;
};

// Whether two texts are equal, in a time that does not depend on where they differ.
bool SameText(std::string_view a, std::string_view b) {
  // Only the length returns early; every byte pair is XORed into diff, so the loop runs the full
  // length wherever the texts differ.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

}  // namespace

// held is the tail not yet emitted; once found is set, every later byte is held until Finish.
struct Sealer::State {
  State(std::string_view key, ByteSink sink) : mac(key), next(std::move(sink)) {}
  Mac mac;
  ByteSink next;
  std::string held;
  bool found = false;

  MaybeError Emit(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    mac.Write(bytes);
    return next(bytes);
  }
};

Sealer::Sealer(std::string_view key, ByteSink next)
    : state_(std::make_unique<State>(key, std::move(next))) {}
Sealer::~Sealer() = default;

MaybeError Sealer::Put(std::string_view piece) {
  State& s = *state_;
  s.held += piece;
  if (s.found) return std::nullopt;
  const std::size_t at = s.held.find(kValidatedLine);
  // kValidatedLine is 14 bytes, so 13 are kept: with 100 bytes held and no match, 87 go out; with
  // a match at 40, bytes 0 to 39 go out and the line feed before "Validated" stays held.
  std::size_t emit = 0;
  if (at != std::string::npos) {
    s.found = true;
    emit = at;
  } else if (s.held.size() >= kValidatedLine.size()) {
    // Keep what may be the start of the line, should the next piece end it.
    emit = s.held.size() - (kValidatedLine.size() - 1);
  }
  MaybeError err = s.Emit(std::string_view(s.held).substr(0, emit));
  s.held.erase(0, emit);
  return err;
}

MaybeError Sealer::Finish() {
  State& s = *state_;
  if (!s.found) {
    return Error::Failure(
        "the manifest has no top-level \"Validated\" member to authenticate it before");
  }
  // The HMAC takes the member's line with an empty value and then the held tail, the same bytes
  // SealChecker hashes; only then is the real value written.
  const std::string line = "\n" + std::string(kMemberStart);
  s.mac.Write(line);
  s.mac.Write("\",");
  s.mac.Write(s.held);
  const std::string member = line + s.mac.Value() + "\",";
  if (MaybeError err = s.next(member)) return err;
  return s.next(s.held);
}

// Matching compares a line's start with kMemberStart, with matched counting agreed bytes across
// Feed calls; Value captures the value; Passing skips to the next line feed.
struct SealChecker::State {
  explicit State(std::string_view key) : mac(key) {}
  enum class Mode { Matching, Value, Passing };
  Mac mac;
  Mode mode = Mode::Matching;  // the file begins at a line start
  std::size_t matched = 0;
  std::string value;
  int members = 0;
  bool malformed = false;
};

SealChecker::SealChecker(std::string_view key) : state_(std::make_unique<State>(key)) {}
SealChecker::~SealChecker() = default;

void SealChecker::Feed(std::string_view bytes) {
  State& s = *state_;
  std::size_t run = 0;  // bytes from here on go into the HMAC as they are
  std::size_t i = 0;
  while (i < bytes.size()) {
    switch (s.mode) {
      case State::Mode::Passing: {
        const std::size_t end = bytes.find('\n', i);
        if (end == std::string_view::npos) {
          i = bytes.size();
        } else {
          i = end + 1;
          s.mode = State::Mode::Matching;
          s.matched = 0;
        }
        break;
      }
      case State::Mode::Matching:
        if (bytes[i] == kMemberStart[s.matched]) {
          ++i;
          if (++s.matched == kMemberStart.size()) {
            ++s.members;
            // The bytes up to the opening quote go into the HMAC now, because the value's bytes
            // are kept out of it.
            s.mac.Write(bytes.substr(run, i - run));
            run = i;
            s.value.clear();
            s.mode = State::Mode::Value;
          }
        } else {
          s.mode = State::Mode::Passing;  // this byte is looked at again there
        }
        break;
      case State::Mode::Value:
        if (bytes[i] == '"') {
          s.mode = State::Mode::Passing;  // the closing quote goes into the HMAC
          run = i;
        } else if (bytes[i] == '\n' || bytes[i] == '\\' || s.value.size() > 128) {
          s.malformed = true;
          s.mode = State::Mode::Passing;
          run = i;
        } else {
          s.value += bytes[i];
          ++i;
          run = i;
        }
        break;
    }
  }
  if (s.mode != State::Mode::Value) s.mac.Write(bytes.substr(run));
}

bool SealChecker::Present() const {
  return state_->members > 0;
}

SealVerdict SealChecker::Finish() {
  State& s = *state_;
  if (s.members == 0) return SealVerdict::Absent;
  // A value still open at the end counts as malformed.
  if (s.members > 1 || s.malformed || s.mode == State::Mode::Value) return SealVerdict::Malformed;
  // With no key, Mac::Value is the bare prefix, so a well-formed value gives Mismatch.
  if (!s.value.starts_with(kPrefix) || s.value.size() != kPrefix.size() + 2 * kMacSize) {
    return SealVerdict::Malformed;
  }
  return SameText(s.value, s.mac.Value()) ? SealVerdict::Good : SealVerdict::Mismatch;
}

// The whole manifest goes through one Put.
Result<std::string> SealBytes(std::string_view manifest, std::string_view key) {
  std::string out;
  Sealer sealer(key, [&out](std::string_view bytes) -> MaybeError {
    out += bytes;
    return std::nullopt;
  });
  if (MaybeError err = sealer.Put(manifest)) return *err;
  if (MaybeError err = sealer.Finish()) return *err;
  return out;
}

}  // namespace quillet::seal
