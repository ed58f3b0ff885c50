/*
 * Decides which digest the untagged lines of a checksum list carry. DigestOfListName reads it from
 * the list's file name. ChooseListDigest works from the text: first it checks whether any choice
 * is needed at all. Then it finds the hex length that several digests share. Finally it hashes a
 * listed file that exists with each candidate until one matches the listed value. Quiet silences
 * each family's console output during that trial.
 */
#include "app/sums_digest.h"

#include <vector>

#include "app/family_choice.h"
#include "diagnostics/output.h"
#include "family/family.h"
#include "sums/algorithms.h"
#include "sums/list_reader.h"
#include "util/paths.h"

namespace quillet::app {
namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  // Only ASCII letters change: "sha256sums" becomes "SHA256SUMS".
  for (char& c : out) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return out;
}

// Keeps a family's lines from reaching the console.
class Quiet final : public diagnostics::Output {
 public:
  void Write(std::initializer_list<std::string_view>) override {}
};

}  // namespace

std::optional<std::string> DigestOfListName(std::string_view listPath) {
  const std::string name = Upper(paths::Base(listPath));
  std::string said;
  // "SHA256SUMS" gives "SHA256". A bare "SUMS" is longer than nothing only by its suffix, so it
  // says nothing.
  if (name.size() > 4 && name.ends_with("SUMS")) {
    said = name.substr(0, name.size() - 4);
  } else if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
    said = name.substr(dot + 1);
  }
  if (said.empty()) return std::nullopt;
  const std::optional<std::string_view> digest = sums::DigestOfTag(said);
  if (!digest) return std::nullopt;
  return std::string(*digest);
}

Result<std::string> ChooseListDigest(std::string_view text, const std::string& folder,
                                     const runenv::Environment& env) {
  // A list that reads with no default digest has nothing untagged left to decide, so the empty
  // text says there is no choice to make.
  if (sums::ReadList(text, "").ok()) return std::string();
  // Read with each candidate in turn: the lines that need one have the same
  // length, so any candidate that reads the list gives the same files.
  std::vector<std::string_view> candidates;
  std::vector<sums::ListedFile> listed;
  // Each hex digit is four bits, so 64 digits is a 256-bit value; only lengths shared by two or
  // more digests are ambiguous.
  for (std::size_t digits : {56, 64, 96, 128}) {
    const std::vector<std::string_view> named = sums::DigestsWithHexDigits(digits);
    if (named.size() < 2) continue;
    // The list is read with the first candidate as the default, which fixes the listed files and
    // their lines.
    Result<std::vector<sums::ListedFile>> read = sums::ReadList(text, named.front());
    if (!read.ok()) continue;
    candidates = named;
    listed = std::move(read).value();
    break;
  }
  if (candidates.empty()) return std::string();  // the reader's own error will say why
  std::string names;
  for (std::string_view name : candidates) names += (names.empty() ? "" : ", ") + std::string(name);
  for (const sums::ListedFile& file : listed) {
    // Skips lines whose digest differs from the default it was read with, leaving the lines that
    // took that default.
    if (file.digest != candidates.front()) continue;  // a tagged line
    const std::string path = folder.empty() ? file.path : paths::Join(folder, file.path);
    const Result<platform::FileStatus> status = env.fs.Stat(path);
    // A missing or non-regular file cannot be hashed, so the next listed file is tried.
    if (!status.ok() || status.value().type != platform::FileType::Regular) continue;
    for (std::string_view candidate : candidates) {
      const std::unique_ptr<family::Family> family =
          FamilyForDigest(std::string(candidate), env.fs);
      Quiet quiet;
      const family::FileSignature sig = family->SignFile(path, quiet);
      if (sig.error) {
        // A fatal error must reach the driver unchanged.
        if (sig.error->IsFatal()) return *sig.error;
        break;  // cannot be read: try the next file
      }
      if (sums::LowerHex(sig.text) == file.hex) {
        env.Note("the list does not name its digest: " + std::string(candidate) +
                 " was chosen, the one of " + names + " that gives the listed value of " + path);
        return std::string(candidate);
      }
    }
    return Error::Failure("line " + std::to_string(file.line) + ": none of " + names +
                          " gives the listed digest of " + path +
                          ": name the list's digest with --hash");
  }
  // Reached when no untagged listed file exists as a regular file.
  return Error::Failure("the digests may be " + names +
                        " and no listed file could be read to tell which: name it with --hash");
}

}  // namespace quillet::app
