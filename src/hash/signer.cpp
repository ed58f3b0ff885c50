#include "hash/signer.h"

#include <utility>

#include "hash/digest.h"
#include "crypto/sigref.h"
#include "treesign/file_stream.h"
#include "treesign/tree_signer.h"

namespace quillet::hash {
namespace {

// Signs files with CalcHash (digest objects reused from file to file) and
// directory concatenations with CalcHashBytes.
class HashSigner final : public treesign::Signer {
 public:
  HashSigner(const std::string& hash, const std::string& secret, const std::string& sortType,
             const platform::FileSystem& fs)
      : hash_(hash),
        secret_(secret),
        sortType_(sortType),
        fs_(fs),
        // In the ZIR order files are digested unkeyed; only directories are keyed.
        files_(hash_, sortType == "ZIR" ? std::string_view() : std::string_view(secret_)) {}

  treesign::FileSignature SignFile(const std::string& path, diagnostics::Output&) override {
    return CalcHash(files_, path, sortType_, fs_);
  }

  Result<std::string> SignConcat(std::string_view concat) override {
    treesign::FileSignature sig = CalcHashBytes(hash_, secret_, concat);
    if (sig.error) return std::move(*sig.error);
    return std::move(sig.text);
  }

  std::optional<std::int64_t> SizeOf(const std::string& path) override {
    return treesign::FileSizeOf(fs_, path);
  }

 private:
  const std::string& hash_;
  const std::string& secret_;
  const std::string& sortType_;
  const platform::FileSystem& fs_;
  HashObjectPool files_;  // the file digests, shared by the signing threads
};

}  // namespace

MaybeError HashList(sigio::SignInfo& hashingList, const std::string& hash,
                    const std::string& hmacSecret, Verbosity verbose, const std::string& sortType,
                    diagnostics::Output& diagOutput, const platform::FileSystem& fs,
                    treesign::Jobs jobs) {
  // Nothing to sign with: leave the record as it came.
  if (!GetHashAlg(hash, {})) return Error::Failure(UnknownAlgorithmMessage(hash));

  hashingList.Algorithm = sigio::Algorithm{crypto::NewSigRef(), hash, "HASH",
                                           !hmacSecret.empty(), ""};
  HashSigner signer(hash, hmacSecret, sortType, fs);
  return treesign::SignRecord(hashingList, verbose, sortType, diagOutput, signer,
                              treesign::HashRules(), jobs);
}

}  // namespace quillet::hash
