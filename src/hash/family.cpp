#include "hash/family.h"

#include <utility>

#include "base/wipe.h"
#include "hash/digest.h"

namespace quillet::hash {
namespace {

// With a key, validation also compares every folder signature (keyed in
// both orders), so that a wrong key, or any edit of the manifest, shows.
constexpr family::Rules kKeyedHashRules = [] {
  family::Rules rules = family::kHashRules;
  rules.folderSignatures = family::Rules::FolderSignatures::Compare;
  return rules;
}();

// Signs files with CalcHash (digest objects reused from file to file) and
// directory concatenations with CalcHashBytes.
class HashFamily final : public family::Family {
 public:
  HashFamily(std::string name, std::string secret, sigio::SortOrder order,
             const platform::FileSystem& fs)
      : Family(secret.empty() ? family::kHashRules : kKeyedHashRules, order),
        name_(std::move(name)),
        secret_(std::move(secret)),
        fs_(fs),
        // In the ZIR order files are digested unkeyed; only directories are keyed.
        files_(name_,
               order == sigio::SortOrder::Zir ? std::string_view() : std::string_view(secret_)) {}

  // The family's copy of the key is wiped; its digest objects wipe theirs
  // when they close.
  ~HashFamily() override { Wipe(secret_); }
  HashFamily(const HashFamily&) = delete;
  HashFamily& operator=(const HashFamily&) = delete;

  MaybeError CanSign() const override {
    if (!GetHashAlg(name_, {})) return Error::Failure(UnknownAlgorithmMessage(name_));
    return std::nullopt;
  }

  sigio::Algorithm AlgorithmRecord(std::string sigRef) const override {
    return sigio::Algorithm{std::move(sigRef), name_,
                            std::string(sigio::FamilyKindText(sigio::FamilyKind::Hash)),
                            !secret_.empty(), ""};
  }

  family::FileSignature SignFile(const std::string& path, diagnostics::Output&) override {
    return CalcHash(files_, path, order(), fs_);
  }

  Result<std::string> SignConcat(std::string_view concat) override {
    family::FileSignature sig = CalcHashBytes(name_, secret_, concat);
    if (sig.error) return std::move(*sig.error);
    return std::move(sig.text);
  }

  family::Recomputation RecomputeFile(const std::string& path, Verbosity,
                                      diagnostics::Output&) override {
    family::FileSignature sig = CalcHash(files_, path, order(), fs_);
    if (sig.error) return {std::nullopt, std::move(sig.error)};
    return {std::move(sig.text), std::nullopt};
  }

 private:
  std::string name_;
  std::string secret_;
  const platform::FileSystem& fs_;
  HashObjectPool files_;  // the file digests, shared by the signing threads
};

}  // namespace

std::unique_ptr<family::Family> MakeFamily(const std::string& name, const std::string& hmacSecret,
                                           sigio::SortOrder order, const platform::FileSystem& fs) {
  return std::make_unique<HashFamily>(name, hmacSecret, order, fs);
}

}  // namespace quillet::hash
