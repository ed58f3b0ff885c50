#include "app/sign_notes.h"

#include <string>
#include <string_view>

#include "inclusionexclusion/inclusion_exclusion.h"
#include "sigio/vocabulary.h"
#include "treesign/walk_paths.h"
#include "util/unicode.h"

namespace quillet::app {
namespace {

// Whether a filter entry holds a wildcard other than its leading "*.".
bool LooksLikeAPattern(std::string_view entry) {
  if (entry.starts_with("*.")) entry.remove_prefix(2);
  return entry.find_first_of("*?") != std::string_view::npos;
}

void NoteWildcards(std::string_view option, std::string_view list, const runenv::Environment& env) {
  if (list.empty()) return;
  for (const std::string& raw : inclusionexclusion::SplitAtCommas(list)) {
    const std::string_view entry = unicode::TrimSpace(raw);
    if (LooksLikeAPattern(entry)) {
      env.Note("the " + std::string(option) + " entry \"" + std::string(entry) +
               "\" is taken as a name: \"*\" and \"?\" mean nothing there, only a leading \"*.\" "
               "names an extension");
    }
  }
}

// The option the key came with.
std::string_view KeyOption(const cli::SignCmd& sign) {
  return sign.HashSecretFile.empty() ? "--hashSecret" : "--hashSecretFile";
}

bool SignsWithCrc(const cli::SignCmd& sign) {
  return !sign.CRC.empty() && sign.HASH == "none";
}

}  // namespace

void NoteSignOptions(const cli::SignCmd& sign, const runenv::Environment& env) {
  NoteWildcards("--include", sign.Include, env);
  NoteWildcards("--exclude", sign.Exclude, env);
  if (sign.HashSecret.empty()) return;
  if (SignsWithCrc(sign)) {
    env.Note(std::string(KeyOption(sign)) +
             " does not key a CRC's signatures: it authenticates the manifest as a whole");
  } else if (sign.SortType == "ZIR") {
    env.Note(
        "with --sorttype=ZIR the file signatures are not keyed, only the folder signatures and "
        "the manifest as a whole");
  }
}

void NoteNothingIncluded(const cli::SignCmd& sign, const sigio::SignInfo& crawled,
                         const runenv::Environment& env) {
  if (sign.Include.empty() || sigio::TargetOf(crawled.SignType) != sigio::Target::Directory) return;
  if (treesign::CountFiles(crawled.Dir) == 0) env.Note("the --include list selected no file");
}

void NoteNoAlgorithm(const cli::SignCmd& sign, const runenv::Environment& env) {
  if ((sign.CRC.empty() || sign.CRC == "none") && sign.HASH == "none") {
    env.Note("no algorithm was chosen: name one with --crc=NAME or --hash=NAME");
  }
}

}  // namespace quillet::app
