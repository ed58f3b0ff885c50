/*
 * Builds the notes a signing run prints when its options or results do less than they seem to.
 * NoteSignOptions and NoteNoAlgorithm look only at the options. NoteNothingIncluded looks at the
 * crawled tree, and the other two notes walk the signed tree with treesign::ForEachFile. Each note
 * goes out through env.Note; only NotePartialSigning reports back, returning whether it wrote its
 * note. Long lists are cut to kNamed names, and FirstFew adds a count of the rest.
 */
#include "app/sign_notes.h"

#include <string>
#include <string_view>
#include <vector>

#include "inclusionexclusion/inclusion_exclusion.h"
#include "sigio/vocabulary.h"
#include "treesign/walk_paths.h"
#include "util/unicode.h"

namespace quillet::app {
namespace {

// Whether a filter entry holds a wildcard other than its leading "*.".
bool LooksLikeAPattern(std::string_view entry) {
  // For example, "*.txt" leaves "txt" and is not a pattern; "*.t?t" leaves "t?t" and "a*b" stays
  // as it is, and both are.
  if (entry.starts_with("*.")) entry.remove_prefix(2);
  return entry.find_first_of("*?") != std::string_view::npos;
}

void NoteWildcards(std::string_view option, std::string_view list, const runenv::Environment& env) {
  // An empty list means the option was not given.
  if (list.empty()) return;
  for (const std::string& raw : inclusionexclusion::SplitAtCommas(list)) {
    // Spaces around commas are dropped, so "a, *b" yields the entry "*b".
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
  // The key's text sits in HashSecret either way, so the note names --hashSecretFile whenever that
  // option was given.
  return sign.HashSecretFile.empty() ? "--hashSecret" : "--hashSecretFile";
}

bool SignsWithCrc(const cli::SignCmd& sign) {
  return !sign.CRC.empty() && sign.HASH == "none";
}

// How many names a note lists before it says how many more there are.
constexpr std::size_t kNamed = 3;

// "a, b, c and 4 more".
std::string FirstFew(const std::vector<std::string>& names, std::size_t total) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += names[i];
  }
  // With names {a, b, c} and total 7, this gives "a, b, c and 4 more"; when total equals the count
  // of names, no tail is added.
  if (total > names.size()) text += " and " + std::to_string(total - names.size()) + " more";
  return text;
}

std::string Plural(std::size_t n, std::string_view one, std::string_view many) {
  // Plural(1, "entry", "entries") gives "1 entry"; Plural(0, ...) takes the plural form.
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

void NoteEntriesWithoutContent(const sigio::SignInfo& signed_, const runenv::Environment& env) {
  // Only a directory target has a tree of entries to walk.
  if (sigio::TargetOf(signed_.SignType) != sigio::Target::Directory) return;
  std::size_t count = 0;
  std::vector<std::string> first;
  treesign::ForEachFile(signed_.Dir, signed_.Dir.Path,
                        [&](const std::string& path, const sigio::SignFile& file) {
                          if (!file.NoContent) return;
                          // Every entry is counted, but only the first three are kept for naming.
                          if (++count <= kNamed) {
                            first.push_back(path + " (" + sigio::Describe(*file.NoContent) + ")");
                          }
                        });
  if (count == 0) return;
  env.Note(Plural(count, "entry", "entries") +
           " without content (links to folders, dangling links, FIFOs, sockets, devices) recorded "
           "with empty signatures and what they are; first: " +
           FirstFew(first, count));
}

bool NotePartialSigning(const sigio::SignInfo& signed_,
                        const std::set<std::string>& unreadableFolders,
                        const runenv::Environment& env) {
  std::size_t unread = 0;
  std::vector<std::string> first;
  const auto look = [&](const std::string& path, const sigio::SignFile& file) {
    // Entries without content are meant to have empty signatures; only a content entry with an
    // empty signature marks a file that could not be read.
    if (file.NoContent || !file.Signature.Signature.empty()) return;
    if (++unread <= kNamed) first.push_back(path);
  };
  if (sigio::TargetOf(signed_.SignType) == sigio::Target::Directory) {
    treesign::ForEachFile(signed_.Dir, signed_.Dir.Path, look);
  }
  std::vector<std::string> folders;
  for (const std::string& folder : unreadableFolders) {
    // A std::set iterates in sorted order, so the folders named are the alphabetically first ones.
    if (folders.size() == kNamed) break;
    folders.push_back(folder);
  }
  if (unread == 0 && unreadableFolders.empty()) return false;
  std::string text = "the signing is not complete: ";
  if (unread > 0) {
    // With five unread files this gives "5 files could not be read (a, b, c and 2 more) and have
    // an empty signature".
    text += Plural(unread, "file", "files") + " could not be read (" + FirstFew(first, unread) +
            ") and " + (unread == 1 ? "has" : "have") + " an empty signature";
  }
  if (!unreadableFolders.empty()) {
    if (unread > 0) text += "; ";
    text += Plural(unreadableFolders.size(), "folder", "folders") + " could not be listed (" +
            FirstFew(folders, unreadableFolders.size()) + ")";
  }
  text += "; this manifest will fail validation until they can be read";
  env.Note(text);
  return true;
}

void NoteSignOptions(const cli::SignCmd& sign, const runenv::Environment& env) {
  NoteWildcards("--include", sign.Include, env);
  NoteWildcards("--exclude", sign.Exclude, env);
  if (sign.HashSecret.empty()) return;
  // The branches exclude each other, so at most one note about the key is printed, and the CRC
  // case wins.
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
  // Nothing is noted without an include list, or for a target that is not a directory.
  if (sign.Include.empty() || sigio::TargetOf(crawled.SignType) != sigio::Target::Directory) return;
  if (treesign::CountFiles(crawled.Dir) == 0) env.Note("the --include list selected no file");
}

void NoteNoAlgorithm(const cli::SignCmd& sign, const runenv::Environment& env) {
  // An empty CRC and "none" both count as no CRC.
  if ((sign.CRC.empty() || sign.CRC == "none") && sign.HASH == "none") {
    env.Note("no algorithm was chosen: name one with --crc=NAME or --hash=NAME");
  }
}

}  // namespace quillet::app
