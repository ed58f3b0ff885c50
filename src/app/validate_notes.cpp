/*
 * Explains a validation that stopped because its manifest is missing. It prints the absolute place
 * it looked and how to sign a tree or name a manifest. It then suggests a file of the same name
 * found inside the target folder or beside the target.
 */
#include "app/validate_notes.h"

#include <vector>

#include "platform/fs.h"
#include "util/paths.h"

namespace quillet::app {
namespace {

std::string Absolute(const std::string& name) {
  const Result<std::string> cwd = platform::CurrentDirectory();
  // Without a current directory, the name is only cleaned and may stay relative.
  return cwd.ok() ? paths::Abs(name, cwd.value()) : paths::Clean(name);
}

// The folder `path` lies in.
std::string Parent(const std::string& path) {
  // Lexical, not a disk lookup: "/a/b" gives "/a", and "/" gives "/" itself.
  return paths::Clean(paths::Join(path, ".."));
}

}  // namespace

void NoteMissingManifest(const std::string& manifestName, const std::string& target,
                         bool targetIsDirectory, const runenv::Environment& env) {
  // Nothing is noted when something exists there; the stop's own message covers that case.
  if (!platform::StatPath(manifestName).notExist) return;
  const std::string lookedAt = Absolute(manifestName);
  env.Note("no manifest at " + lookedAt +
           ": validate compares a tree with the manifest that signing it wrote");
  env.Note(
      "sign the tree first (quillet sign --hash=SHA256 PATH writes manifest.txt in the "
      "current folder), or name the manifest with --manifest=FILE");

  // The same name inside the tree or beside it.
  const std::string name = paths::Base(manifestName);
  std::vector<std::string> folders;
  if (targetIsDirectory) folders.push_back(target);
  // The parent is always tried for a file target, but skipped for a directory that is its own
  // parent, such as "/", to avoid listing it twice.
  if (folders.empty() || Parent(target) != target) folders.push_back(Parent(target));
  for (const std::string& folder : folders) {
    const std::string candidate = paths::Join(folder, name);
    // Skips the place already reported as empty.
    if (paths::Clean(candidate) == paths::Clean(lookedAt)) continue;
    const platform::PathStatus found = platform::StatPath(candidate);
    // Only regular files are suggested; folders, devices and unreadable entries are passed over.
    if (!found.status || found.status->type != platform::FileType::Regular) continue;
    env.Note("a " + name + " lies at " + candidate +
             ": to validate against it, add --manifest=" + candidate);
  }
}

}  // namespace quillet::app
