// Fuzzes the include/exclude filter. The input is split at NUL bytes into
// the include text, the exclude text, one more exclude entry, and up to
// eight paths; each path is asked as a file and as a directory.
//
// Properties:
// - letter case does not matter: swapping the case of ASCII letters in the
//   filter texts or in a path never changes an answer;
// - excluding more never selects more: with the extra entry appended to the
//   exclude text, a path that was left out stays left out.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "inclusionexclusion/inclusion_exclusion.h"

namespace {

using quillet::fuzz::Check;
using quillet::inclusionexclusion::InclusionExclusion;
using quillet::inclusionexclusion::NewInclusionExclusion;

constexpr std::size_t kMaxPaths = 8;

std::string SwapAsciiCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words = quillet::fuzz::SplitAtNul(quillet::fuzz::AsText(data, size));
  words.resize(std::max<std::size_t>(words.size(), 3));
  const std::string& include = words[0];
  const std::string& exclude = words[1];
  const std::string moreExcluded = exclude + "," + words[2];

  const InclusionExclusion filter = NewInclusionExclusion(include, exclude, false);
  const InclusionExclusion swapped =
      NewInclusionExclusion(SwapAsciiCase(include), SwapAsciiCase(exclude), false);
  const InclusionExclusion stricter = NewInclusionExclusion(include, moreExcluded, false);

  const std::size_t end = std::min(words.size(), 3 + kMaxPaths);
  for (std::size_t i = 3; i < end; ++i) {
    const std::string& path = words[i];
    const std::string swappedPath = SwapAsciiCase(path);
    const bool file = filter.IncludeFile(path);
    const bool dir = filter.IncludeDir(path);

    Check(filter.IncludeFile(swappedPath) == file, "file answer ignores the path's case");
    Check(filter.IncludeDir(swappedPath) == dir, "directory answer ignores the path's case");
    Check(swapped.IncludeFile(path) == file, "file answer ignores the filter's case");
    Check(swapped.IncludeDir(path) == dir, "directory answer ignores the filter's case");
    Check(file || !stricter.IncludeFile(path), "a longer exclude list selects no more files");
    Check(dir || !stricter.IncludeDir(path), "a longer exclude list selects no more directories");
  }
  return 0;
}
