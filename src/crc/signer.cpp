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

// Runs `table`'s register over the file from `first`, in byte ranges on up
// to `jobs` threads when the file is large: range 0 from `first`, the
// others from 0, joined by Table::Shift. Gives the register over the whole
// file and the bytes read.
struct Register {
  std::uint64_t value = 0;
  std::int64_t bytes = 0;
};
Result<Register> RunRegister(const Table& table, std::uint64_t first, const std::string& path,
                             const platform::FileSystem& fs, unsigned jobs,
                             family::FailureWithData failureWithData) {
  // One cache line per range, so that the threads do not share one.
  struct alignas(64) Range {
    std::uint64_t value = 0;
    std::uint64_t length = 0;
  };
  std::vector<Range> ranges;
  Result<std::int64_t> read = family::StreamFileInRanges(
      fs, path, jobs,
      [&](std::size_t count) {
        ranges.assign(count, Range{});
        ranges[0].value = first;
      },
      [&](std::size_t i, std::span<const std::uint8_t> piece) {
        ranges[i].value = table.UpdateCrc(ranges[i].value, piece);
        ranges[i].length += piece.size();
      },
      failureWithData);
  if (!read.ok()) return read.error();
  std::uint64_t value = ranges[0].value;
  for (std::size_t i = 1; i < ranges.size(); ++i) {
    value = table.Shift(value, ranges[i].length) ^ ranges[i].value;
  }
  return Register{value, read.value()};
}

// The seeded SAS routine over the whole file. Every read failure, with or
// without data, is this branch's error; the seed is looked at only once the
// file has been read.
family::FileSignature SignSasFile(const std::string& theFile, const std::string& sasSeed,
                                  diagnostics::Output& diagOutput, const platform::FileSystem& fs,
                                  unsigned jobs) {
  // The register starts from the seed with its bytes swapped: written high
  // byte first, read back low byte first. A seed that does not parse counts
  // as 0000, and says so once the file has been read.
  const std::optional<std::uint16_t> seed = ParseSasSeed(sasSeed);
  std::uint8_t swapped[2];
  CONVERT_UINT16_TO_BYTE_ARRAY(seed.value_or(0), swapped);
  const std::uint16_t start = static_cast<std::uint16_t>(swapped[0] | (swapped[1] << 8));

  // The register runs over the file as it streams in, so memory does not grow
  // with the file. It is a plain reflected CRC-16 register with no final
  // XOR, so ranges of a large file are run apart and joined like any row's.
  Result<Register> read =
      RunRegister(SasRegisterTable(), start, theFile, fs, jobs, family::FailureWithData::Failure);
  if (!read.ok()) return Failed(read.error());
  if (!seed) diagOutput.Write({"The Sas seed was incorrect, using 0000"});

  const auto crc = static_cast<std::uint16_t>(read.value().value);
  family::FileSignature sig;
  sig.text = SignatureText(static_cast<std::uint16_t>((crc << 8) | (crc >> 8)));
  sig.bytes = read.value().bytes;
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
                               const Table& crcTable, const platform::FileSystem& fs,
                               unsigned jobs) {
  if (algorithm.Name == kSasName) return SignSasFile(theFile, sasSeed, diagOutput, fs, jobs);

  Result<Register> read =
      RunRegister(crcTable, crcTable.InitCrc(), theFile, fs, jobs, family::FailureWithData::Fatal);
  if (!read.ok()) return Failed(read.error());

  family::FileSignature sig;
  sig.text = SignatureText(crcTable.CRC(read.value().value));
  sig.bytes = read.value().bytes;
  return sig;
}

MaybeError SignList(sigio::SignInfo& signingList, const std::string& crc,
                    const std::string& sasSeed, const runenv::Environment& env) {
  const std::unique_ptr<family::Family> family =
      MakeFamily(crc, sasSeed, sigio::SortOrderOf(signingList.Sort), env.fs, env.jobs);
  return treesign::SignRecord(signingList, *family, env);
}

}  // namespace quillet::crc
