#include "crc/signer.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "crc/catalogue.h"
#include "crc/sas.h"

namespace quillet::crc {
namespace {

constexpr std::string_view kSasName = "CRC-16/SAS";
constexpr std::size_t kChunkSize = 1 << 20;  // 1 MiB per read request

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
  auto opened = fs.OpenRead(theFile);
  if (!opened.ok()) return Failed(opened.error());
  platform::InputFile& file = *opened.value();

  std::vector<std::uint8_t> content;
  std::vector<std::byte> chunk(kChunkSize);
  while (true) {
    const platform::ReadResult r = file.Read(chunk);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(chunk.data());
    content.insert(content.end(), bytes, bytes + r.count);
    if (r.status == platform::ReadResult::Status::Failed) return Failed(Error::Failure(r.error));
    if (r.status == platform::ReadResult::Status::EndOfFile) break;
  }

  std::optional<std::uint16_t> seed = ParseSasSeed(sasSeed);
  if (!seed) {
    diagOutput.Write({"The Sas seed was incorrect, using 0000"});
    seed = 0;
  }
  // The register starts from the seed with its bytes swapped: written high
  // byte first, read back low byte first.
  std::uint8_t swapped[2];
  CONVERT_UINT16_TO_BYTE_ARRAY(*seed, swapped);
  const auto start = static_cast<std::uint16_t>(swapped[0] | (swapped[1] << 8));

  treesign::FileSignature sig;
  sig.text = SignatureText(CREATE_CRC16(content, start, true));
  sig.bytes = static_cast<std::int64_t>(content.size());
  return sig;
}

// Signs files with signFile and concatenations with the run's table.
class CrcSigner final : public treesign::Signer {
 public:
  CrcSigner(const sigio::CRCAlgorithm& row, const Table& table, const std::string& sasSeed,
            diagnostics::Output& diagOutput, const platform::FileSystem& fs)
      : row_(row), table_(table), sasSeed_(sasSeed), diagOutput_(diagOutput), fs_(fs) {}

  treesign::FileSignature SignFile(const std::string& path) override {
    return signFile(path, row_, sasSeed_, diagOutput_, table_, fs_);
  }

  Result<std::string> SignConcat(std::string_view concat) override {
    Hash hash = Hash::NewHashWithTable(table_);
    hash.Update(std::span(reinterpret_cast<const std::uint8_t*>(concat.data()), concat.size()));
    return SignatureText(hash.CRC());
  }

 private:
  const sigio::CRCAlgorithm& row_;
  const Table& table_;
  const std::string& sasSeed_;
  diagnostics::Output& diagOutput_;
  const platform::FileSystem& fs_;
};

}  // namespace

std::string SignatureText(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%08" PRIX64, value);
  return text;
}

treesign::FileSignature signFile(const std::string& theFile, const sigio::CRCAlgorithm& algorithm,
                                 const std::string& sasSeed, diagnostics::Output& diagOutput,
                                 const Table& crcTable, const platform::FileSystem& fs) {
  if (algorithm.Name == kSasName) return SignSasFile(theFile, sasSeed, diagOutput, fs);

  Hash hash = Hash::NewHashWithTable(crcTable);
  auto opened = fs.OpenRead(theFile);
  if (!opened.ok()) return Failed(opened.error());
  platform::InputFile& file = *opened.value();

  std::vector<std::byte> chunk(kChunkSize);
  std::int64_t count = 0;
  while (true) {
    const platform::ReadResult r = file.Read(chunk);
    if (r.count > 0) {
      hash.Update(std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), r.count));
      count += static_cast<std::int64_t>(r.count);
      // Data that came with a failure cannot be trusted to be all there is.
      if (r.status == platform::ReadResult::Status::Failed) return Failed(Error::Fatal(r.error));
    } else if (r.status == platform::ReadResult::Status::Failed) {
      return Failed(Error::Failure(r.error));
    }
    if (r.status == platform::ReadResult::Status::EndOfFile) break;
  }

  treesign::FileSignature sig;
  sig.text = SignatureText(hash.CRC());
  sig.bytes = count;
  return sig;
}

MaybeError SignList(sigio::SignInfo& signingList, const std::string& crc, Verbosity verbose,
                    const std::string& sasSeed, diagnostics::Output& diagOutput,
                    const platform::FileSystem& fs) {
  const std::optional<sigio::CRCAlgorithm> row = findAlgorithm(crc);
  if (!row) return Error::Failure("could not find crc algorithm");
  const Table table = Table::NewTable(*row);

  sigio::Algorithm& algorithm = signingList.Algorithm;
  algorithm.SigRef = treesign::NewSigRef();
  algorithm.Algorithm = crc;
  algorithm.Type = "CRC";
  algorithm.UsedSecret = false;
  algorithm.SASSeed = crc == kSasName ? sasSeed : std::string();

  if (IsVerbose(verbose)) diagOutput.Write({"Starting sign on CRC Alg", crc});

  CrcSigner signer(*row, table, sasSeed, diagOutput, fs);
  return treesign::SignRecord(signingList, verbose, signingList.Sort, diagOutput, signer,
                              treesign::CrcRules());
}

}  // namespace quillet::crc
