/*
 * Checks whether two of the files a parsed run reads or writes are the same place, and returns the
 * first such clash as a message. FilesOf lists each file the chosen command touches, with defaults
 * filled in and signature paths derived, and Named resolves each to a cleaned absolute path plus,
 * when something exists there, a platform identity. SameFileNamedTwice then tries every pair in
 * listing order, so the listing order decides which option the message names first.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/quote.h"
#include "platform/file_identity.h"
#include "platform/replace_file.h"
#include "util/paths.h"

namespace quillet::cli {
namespace {

// One file a run reads or writes: the option that names it and its path.
struct NamedFile {
  std::string_view option;
  std::string path;
  std::string absolute;                            // cleaned, against the current folder
  std::optional<platform::FileIdentity> identity;  // when something exists there
};

NamedFile Named(std::string_view option, const std::string& given, std::string_view fallback,
                const PathEnvironment& env) {
  // An empty `given` means the option was not written, so the fallback stands in; the files
  // passing "" as fallback are listed only when given.
  NamedFile file{option, given.empty() ? std::string(fallback) : given, {}, {}};
  file.absolute = env.currentDir ? paths::Abs(file.path, *env.currentDir) : paths::Clean(file.path);
  // Taken from the path as written. Files that do not exist yet have no identity and can only
  // clash by absolute path.
  file.identity = platform::IdentityOf(file.path);
  return file;
}

std::vector<NamedFile> FilesOf(const Parsed& parsed, const PathEnvironment& env) {
  std::vector<NamedFile> files;
  if (parsed.command == Command::Sign) {
    const SignCmd& sign = parsed.cli.Sign;
    files.push_back(Named("--manifest", sign.Manifest, kDefaultManifest, env));
    files.push_back(Named("--output", sign.Output, kDefaultReport, env));
    if (!sign.HashSecretFile.empty()) {
      files.push_back(Named("--hashSecretFile", sign.HashSecretFile, "", env));
    }
    if (!sign.Sums.empty()) files.push_back(Named("--sums", sign.Sums, "", env));
    if (!sign.SigningKey.empty()) {
      files.push_back(Named("--signingKey", sign.SigningKey, "", env));
      // The signature files sit beside the manifest and the list: "--manifest=m.txt" gives
      // "m.txt.minisig". They are listed only with --signingKey.
      const std::string manifest = sign.Manifest.empty() ? kDefaultManifest : sign.Manifest;
      files.push_back(Named("the manifest's signature file", manifest + ".minisig", "", env));
      if (!sign.Sums.empty()) {
        files.push_back(Named("the list's signature file", sign.Sums + ".minisig", "", env));
      }
    }
    if (!sign.SigningKeyPasswordFile.empty()) {
      files.push_back(Named("--signingKeyPasswordFile", sign.SigningKeyPasswordFile, "", env));
    }
  } else {
    const ValidateCmd& validate = parsed.cli.Validate;
    // Validate reads either the list or the manifest, so only one of them is listed; --diff is
    // always listed, with its default.
    if (validate.Sums.empty()) {
      files.push_back(Named("--manifest", validate.Manifest, kDefaultManifest, env));
    } else {
      files.push_back(Named("--sums", validate.Sums, "", env));
    }
    if (!validate.HashSecretFile.empty()) {
      files.push_back(Named("--hashSecretFile", validate.HashSecretFile, "", env));
    }
    if (!validate.PublicKey.empty()) {
      files.push_back(Named("--publicKey", validate.PublicKey, "", env));
    }
    files.push_back(Named("--diff", validate.Diff, kDefaultDiff, env));
    if (!validate.Json.empty()) files.push_back(Named("--json", validate.Json, "", env));
  }
  return files;
}

}  // namespace

std::optional<std::string> SameFileNamedTwice(const Parsed& parsed, const PathEnvironment& env) {
  const std::vector<NamedFile> files = FilesOf(parsed, env);
  for (std::size_t i = 0; i < files.size(); ++i) {
    for (std::size_t j = i + 1; j < files.size(); ++j) {
      const NamedFile& a = files[i];
      const NamedFile& b = files[j];
      // Discarding twice loses nothing.
      if (platform::OutputStreamOf(a.path) == platform::OutputStream::Discard &&
          platform::OutputStreamOf(b.path) == platform::OutputStream::Discard) {
        continue;
      }
      // An identity counts only when the first file has one, so two files that both lack an
      // identity never match through it.
      const bool same = a.absolute == b.absolute || (a.identity && a.identity == b.identity);
      if (same) {
        return std::string(a.option) + " and " + std::string(b.option) + " name the same file " +
               Quote(a.path);
      }
    }
  }
  return std::nullopt;
}

}  // namespace quillet::cli
