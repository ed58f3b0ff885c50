/*
 * Adapts one CRC catalogue row to the family interface. The constructor looks the name up and
 * builds its lookup table once; SignFile, SignConcat and RecomputeFile then all feed bytes through
 * that table. CanSign reports an unknown name. The SAS seed is passed into every signFile call but
 * enters the algorithm record only for "CRC-16/SAS".
 */
#include "crc/family.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "crc/catalogue.h"
#include "crc/engine.h"
#include "crc/signer.h"

namespace quillet::crc {
namespace {

// The only name whose algorithm record carries the seed.
constexpr std::string_view kSasName = "CRC-16/SAS";

class CrcFamily final : public family::Family {
 public:
  // row_ is declared after name_, so findAlgorithm sees the name already moved in. Reordering
  // these members would make it search a moved-from string.
  CrcFamily(std::string name, std::string sasSeed, sigio::SortOrder order,
            const platform::FileSystem& fs, unsigned jobs)
      : Family(family::kCrcRules, order),
        name_(std::move(name)),
        sasSeed_(std::move(sasSeed)),
        row_(findAlgorithm(name_)),
        fs_(fs),
        jobs_(jobs) {
    // With an unknown name, table_ stays empty alongside row_.
    if (row_) table_.emplace(Table::NewTable(*row_));
  }

  MaybeError CanSign() const override {
    if (!row_) return Error::Failure("could not find crc algorithm");
    return std::nullopt;
  }

  sigio::Algorithm AlgorithmRecord(std::string sigRef) const override {
    return sigio::Algorithm{std::move(sigRef), name_,
                            std::string(sigio::FamilyKindText(sigio::FamilyKind::Crc)), false,
                            name_ == kSasName ? sasSeed_ : std::string()};
  }

  void AnnounceSigning(Verbosity verbosity, diagnostics::Output& out) const override {
    if (IsVerbose(verbosity)) out.Write({"Starting sign on CRC Alg", name_});
  }

  // The SAS seed line goes to the file's own lines, so that it keeps its
  // place when files are signed ahead of the walk.
  family::FileSignature SignFile(const std::string& path, diagnostics::Output& fileLines) override {
    // row_ and table_ are dereferenced unchecked, so this call presumes CanSign succeeded.
    return signFile(path, *row_, sasSeed_, fileLines, *table_, fs_, jobs_);
  }

  Result<std::string> SignConcat(std::string_view concat) override {
    // A fresh Hash per call, so successive concatenations never share register state.
    Hash hash = Hash::NewHashWithTable(*table_);
    hash.Update(std::span(reinterpret_cast<const std::uint8_t*>(concat.data()), concat.size()));
    return SignatureText(hash.CRC());
  }

  family::Recomputation RecomputeFile(const std::string& path, Verbosity verbosity,
                                      diagnostics::Output& out) override {
    // Unlike the signing paths, this path checks for the row itself and returns an empty
    // recomputation.
    if (!row_) {
      out.Write({"Could not find algorithm: ", name_});
      return {};
    }
    if (IsVerbose(verbosity)) out.Write({"Checking with CRC algorithm:", name_});
    family::FileSignature sig = signFile(path, *row_, sasSeed_, out, *table_, fs_, jobs_);
    // Either the error with no text, or the text with no error.
    if (sig.error) return {std::nullopt, std::move(sig.error)};
    return {std::move(sig.text), std::nullopt};
  }

 private:
  std::string name_;
  std::string sasSeed_;
  std::optional<CRCAlgorithm> row_;
  std::optional<Table> table_;
  // Held by reference, so the file system must outlive this family.
  const platform::FileSystem& fs_;
  unsigned jobs_;
};

}  // namespace

std::unique_ptr<family::Family> MakeFamily(const std::string& name, const std::string& sasSeed,
                                           sigio::SortOrder order, const platform::FileSystem& fs,
                                           unsigned jobs) {
  return std::make_unique<CrcFamily>(name, sasSeed, order, fs, jobs);
}

}  // namespace quillet::crc
