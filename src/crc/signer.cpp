#include "crc/signer.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "crc/family.h"
#include "crc/fast/sas.h"
#include "crc/sas.h"
#include "family/file_stream.h"
#include "sigio/vocabulary.h"
#include "treesign/tree_signer.h"

namespace quillet::crc {
namespace {

constexpr std::string_view kSasName = "CRC-16/SAS";

family::FileSignature Failed(Error error) {
  family::FileSignature sig;
  sig.error = std::move(error);
  return sig;
}

// The seeded SAS routine over the whole file. Every read failure, with or
// without data, is this branch's error; the seed is looked at only once the
// file has been read.
family::FileSignature SignSasFile(const std::string& theFile, const std::string& sasSeed,
                                  diagnostics::Output& diagOutput, const platform::FileSystem& fs) {
  // The register starts from the seed with its bytes swapped: written high
  // byte first, read back low byte first. A seed that does not parse counts
  // as 0000, and says so once the file has been read.
  const std::optional<std::uint16_t> seed = ParseSasSeed(sasSeed);
  std::uint8_t swapped[2];
  CONVERT_UINT16_TO_BYTE_ARRAY(seed.value_or(0), swapped);
  std::uint16_t crc = static_cast<std::uint16_t>(swapped[0] | (swapped[1] << 8));

  // The register runs over the file as it streams in, so memory does not grow
  // with the file.
  Result<std::int64_t> read = family::StreamFile(
      fs, theFile,
      [&](std::span<const std::uint8_t> piece) { crc = AdvanceSasRegister(piece, crc); },
      family::FailureWithData::Failure);
  if (!read.ok()) return Failed(read.error());
  if (!seed) diagOutput.Write({"The Sas seed was incorrect, using 0000"});

  family::FileSignature sig;
  sig.text = SignatureText(static_cast<std::uint16_t>((crc << 8) | (crc >> 8)));
  sig.bytes = read.value();
  return sig;
}

}  // namespace

std::string SignatureText(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%08" PRIX64, value);
  return text;
}

family::FileSignature signFile(const std::string& theFile, const CRCAlgorithm& algorithm,
                               const std::string& sasSeed, diagnostics::Output& diagOutput,
                               const Table& crcTable, const platform::FileSystem& fs) {
  if (algorithm.Name == kSasName) return SignSasFile(theFile, sasSeed, diagOutput, fs);

  Hash hash = Hash::NewHashWithTable(crcTable);
  Result<std::int64_t> read = family::StreamFile(
      fs, theFile, [&](std::span<const std::uint8_t> piece) { hash.Update(piece); },
      family::FailureWithData::Fatal);
  if (!read.ok()) return Failed(read.error());

  family::FileSignature sig;
  sig.text = SignatureText(hash.CRC());
  sig.bytes = read.value();
  return sig;
}

MaybeError SignList(sigio::SignInfo& signingList, const std::string& crc,
                    const std::string& sasSeed, const runenv::Environment& env) {
  const std::unique_ptr<family::Family> family =
      MakeFamily(crc, sasSeed, sigio::SortOrderOf(signingList.Sort), env.fs);
  return treesign::SignRecord(signingList, *family, env);
}

}  // namespace quillet::crc
