/*
 * Picks the algorithm family for a run from the parsed sign options, from a manifest's Algorithm
 * record, or from a digest name. Each case goes to either the CRC or the hash factory, along with
 * the file system the run reads through.
 */
#include "app/family_choice.h"

#include <optional>

#include "crc/family.h"
#include "hash/family.h"

namespace quillet::app {

std::unique_ptr<family::Family> FamilyForSigning(const cli::SignCmd& sign, sigio::SortOrder order,
                                                 const platform::FileSystem& fs, unsigned jobs) {
  // --crc counts only while --hash is exactly "none"; any other --hash value sends the run to the
  // hash factory.
  if (!sign.CRC.empty() && sign.HASH == "none") {
    return crc::MakeFamily(sign.CRC, sign.SasSeed, order, fs, jobs);
  }
  return hash::MakeFamily(sign.HASH, sign.HashSecret, order, fs);
}

std::unique_ptr<family::Family> FamilyForManifest(const sigio::SignInfo& manifest,
                                                  const std::string& hmacSecret,
                                                  const platform::FileSystem& fs, unsigned jobs) {
  const sigio::SortOrder order = sigio::SortOrderOf(manifest.Sort);
  const std::optional<sigio::FamilyKind> kind = sigio::FamilyKindOf(manifest.Algorithm.Type);
  if (!kind) return nullptr;
  if (*kind == sigio::FamilyKind::Crc) {
    return crc::MakeFamily(manifest.Algorithm.Algorithm, manifest.Algorithm.SASSeed, order, fs,
                           jobs);
  }
  // Every kind other than Crc reaches the hash factory with the caller's secret; the manifest's
  // seed is used only for CRC.
  return hash::MakeFamily(manifest.Algorithm.Algorithm, hmacSecret, order, fs);
}

std::unique_ptr<family::Family> FamilyForDigest(const std::string& digest,
                                                const platform::FileSystem& fs) {
  return hash::MakeFamily(digest, "", sigio::SortOrder::Default, fs);
}

}  // namespace quillet::app
