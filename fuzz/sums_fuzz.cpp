// Fuzzes the checksum-list reader. Any input may be refused, but only with a
// message that names its line (or says the list names no file); every file
// an accepted list names has a path and a lower-case digest of its digest's
// length, in rising line order; and each such file, written back as a line
// in either form, reads back as the same file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "sums/algorithms.h"
#include "sums/line.h"
#include "sums/list_reader.h"

namespace {

using quillet::fuzz::Check;
using quillet::sums::Format;
using quillet::sums::ListedFile;

// The digest named with --hash, chosen by the input's first byte.
constexpr std::string_view kNamed[] = {"", "", "", "SHA256", "MD5", "SHA3-256", "SHA512-256"};

bool IsLowerHex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// `file` written as one line in `format` reads back as itself.
void CheckReadsBack(const ListedFile& file, Format format) {
  const std::string line = quillet::sums::Line(format, file.digest, file.hex, file.path);
  const quillet::Result<std::vector<ListedFile>> again =
      quillet::sums::ReadList(line, format == Format::Gnu ? file.digest : std::string_view());
  Check(again.ok(), "a written line is accepted");
  Check(again.value().size() == 1, "a written line names one file");
  ListedFile expected = file;
  expected.line = 1;
  Check(again.value().front() == expected, "a written line reads back as the same file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view named = kNamed[data[0] % std::size(kNamed)];
  const std::string_view text = quillet::fuzz::AsText(data + 1, size - 1);

  const quillet::Result<std::vector<ListedFile>> listed = quillet::sums::ReadList(text, named);
  if (!listed.ok()) {
    const std::string& message = listed.error().message;
    Check(message.rfind("line ", 0) == 0 || message == "the list names no file",
          "a refusal names its line");
    return 0;
  }
  Check(!listed.value().empty(), "an accepted list names a file");
  std::size_t previous = 0;
  for (const ListedFile& file : listed.value()) {
    Check(file.line > previous, "files come in rising line order");
    previous = file.line;
    Check(!file.path.empty(), "every file has a path");
    Check(IsLowerHex(file.hex), "digests are lower-case hexadecimal");
    Check(file.hex.size() == quillet::sums::HexDigitsOf(file.digest),
          "a digest has its name's length");
    CheckReadsBack(file, Format::Bsd);
    if (quillet::sums::GnuLinesCarry(file.digest)) CheckReadsBack(file, Format::Gnu);
  }
  return 0;
}
