#include "crc/signer.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "crc/catalogue.h"
#include "crc/fast/sas.h"
#include "crc/sas.h"
#include "crypto/sigref.h"
#include "treesign/file_stream.h"

namespace quillet::crc {
namespace {

constexpr std::string_view kSasName = "CRC-16/SAS";

treesign::FileSignature Failed(Error error) {
  treesign::FileSignature sig;
  sig.error = std::move(error);
  return sig;
}

// The seeded SAS routine over the whole file. Every read failure, with or
// without data, is this branch's error; the seed is looked at only once the
// file has been read.
treesign::FileSignature SignSasFile(const std::string& theFile, const std::string& sasSeed,
                                    diagnostics::Output& diagOutput,
                                    const platform::FileSystem& fs) {
  // The register starts from the seed with its bytes swapped: written high
  // byte first, read back low byte first. A seed that does not parse counts
  // as 0000, and says so once the file has been read.
  const std::optional<std::uint16_t> seed = ParseSasSeed(sasSeed);
  std::uint8_t swapped[2];
  CONVERT_UINT16_TO_BYTE_ARRAY(seed.value_or(0), swapped);
  std::uint16_t crc = static_cast<std::uint16_t>(swapped[0] | (swapped[1] << 8));

  // The register runs over the file as it streams in, so memory does not grow
  // with the file.
  Result<std::int64_t> read = treesign::StreamFile(
      fs, theFile,
      [&](std::span<const std::uint8_t> piece) { crc = AdvanceSasRegister(piece, crc); },
      treesign::FailureWithData::Failure);
  if (!read.ok()) return Failed(read.error());
  if (!seed) diagOutput.Write({"The Sas seed was incorrect, using 0000"});

  treesign::FileSignature sig;
  sig.text = SignatureText(static_cast<std::uint16_t>((crc << 8) | (crc >> 8)));
  sig.bytes = read.value();
  return sig;
}

// Signs files with signFile and concatenations with the run's table.
class CrcSigner final : public treesign::Signer {
 public:
  CrcSigner(const CRCAlgorithm& row, const Table& table, const std::string& sasSeed,
            const platform::FileSystem& fs)
      : row_(row), table_(table), sasSeed_(sasSeed), fs_(fs) {}

  // The SAS seed line goes to the file's own lines, so that it keeps its
  // place when files are signed ahead of the walk.
  treesign::FileSignature SignFile(const std::string& path,
                                   diagnostics::Output& fileLines) override {
    return signFile(path, row_, sasSeed_, fileLines, table_, fs_);
  }

  Result<std::string> SignConcat(std::string_view concat) override {
    Hash hash = Hash::NewHashWithTable(table_);
    hash.Update(std::span(reinterpret_cast<const std::uint8_t*>(concat.data()), concat.size()));
    return SignatureText(hash.CRC());
  }

  std::optional<std::int64_t> SizeOf(const std::string& path) override {
    return treesign::FileSizeOf(fs_, path);
  }

 private:
  const CRCAlgorithm& row_;
  const Table& table_;
  const std::string& sasSeed_;
  const platform::FileSystem& fs_;
};

}  // namespace

std::string SignatureText(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%08" PRIX64, value);
  return text;
}

treesign::FileSignature signFile(const std::string& theFile, const CRCAlgorithm& algorithm,
                                 const std::string& sasSeed, diagnostics::Output& diagOutput,
                                 const Table& crcTable, const platform::FileSystem& fs) {
  if (algorithm.Name == kSasName) return SignSasFile(theFile, sasSeed, diagOutput, fs);

  Hash hash = Hash::NewHashWithTable(crcTable);
  Result<std::int64_t> read = treesign::StreamFile(
      fs, theFile, [&](std::span<const std::uint8_t> piece) { hash.Update(piece); },
      treesign::FailureWithData::Fatal);
  if (!read.ok()) return Failed(read.error());

  treesign::FileSignature sig;
  sig.text = SignatureText(hash.CRC());
  sig.bytes = read.value();
  return sig;
}

MaybeError SignList(sigio::SignInfo& signingList, const std::string& crc, Verbosity verbose,
                    const std::string& sasSeed, diagnostics::Output& diagOutput,
                    const platform::FileSystem& fs, treesign::Jobs jobs) {
  const std::optional<CRCAlgorithm> row = findAlgorithm(crc);
  if (!row) return Error::Failure("could not find crc algorithm");
  const Table table = Table::NewTable(*row);

  sigio::Algorithm& algorithm = signingList.Algorithm;
  algorithm.SigRef = crypto::NewSigRef();
  algorithm.Algorithm = crc;
  algorithm.Type = "CRC";
  algorithm.UsedSecret = false;
  algorithm.SASSeed = crc == kSasName ? sasSeed : std::string();

  if (IsVerbose(verbose)) diagOutput.Write({"Starting sign on CRC Alg", crc});

  CrcSigner signer(*row, table, sasSeed, fs);
  return treesign::SignRecord(signingList, verbose, signingList.Sort, diagOutput, signer,
                              treesign::CrcRules(), jobs);
}

}  // namespace quillet::crc
