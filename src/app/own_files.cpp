#include "app/own_files.h"

#include <algorithm>
#include <optional>

#include "app/earlier_output.h"
#include "platform/fs.h"
#include "platform/replace_file.h"
#include "sigio/vocabulary.h"
#include "util/paths.h"

namespace quillet::app {
namespace {

// The lock file beside each output.
constexpr std::string_view kLockSuffix = ".quillet-lock";

std::string_view KindName(OutputKind kind) {
  switch (kind) {
    case OutputKind::Manifest:
      return "manifest";
    case OutputKind::Report:
      return "report";
    case OutputKind::ChecksumList:
      return "checksum list";
    case OutputKind::Diff:
      return "diff file";
    case OutputKind::JsonVerdict:
      return "JSON verdict";
    case OutputKind::Signature:
      return "signature file";
  }
  return "output";
}

// Where an output lies relative to the top of the tree at `root` (resolved as
// the system resolves it): its relative path inside the tree, "" when it is
// the top itself, none when it lies outside.
std::optional<std::string> Inside(const std::optional<std::string>& root,
                                  const std::string& output) {
  if (!root || platform::OutputStreamOf(output) != platform::OutputStream::File)
    return std::nullopt;
  const std::optional<std::string> place = platform::ResolvedPlace(output);
  if (!place) return std::nullopt;
  if (*place == *root) return std::string();
  const Result<std::string> relative = paths::Rel(*root, *place);
  if (!relative.ok()) return std::nullopt;
  const std::string& rel = relative.value();
  if (rel == ".." || rel.starts_with("../") || rel.starts_with("..\\") || paths::IsAbs(rel)) {
    return std::nullopt;
  }
  return rel;
}

// The top folder resolved as the system resolves it, links in its own name
// too; a single file's folder resolved, its name kept.
std::optional<std::string> ResolvedRoot(const std::string& root) {
  if (std::optional<std::string> folder = platform::ResolvedPlace(root + "/.")) return folder;
  return platform::ResolvedPlace(root);
}

bool ExistsAt(const std::string& path) {
  return platform::RealFileSystem().Inspect(path).ok();
}

void Leave(LeftOut& out, const std::string& root, const std::string& relative) {
  out.relative.push_back(relative);
  out.crawled.insert(paths::Join(root, relative));
  out.crawled.insert(paths::Join(root, relative + std::string(kLockSuffix)));
}

// The error for an output that would overwrite what the run reads.
std::string Overwrites(const RunOutput& output, std::string_view what) {
  return std::string(output.option) + " names " + output.path + ", which " + std::string(what) +
         "; it would be overwritten: name a place outside the tree";
}

// Leaves out each output inside the tree at `root` where nothing or an
// earlier output of its kind stands; the error for another file there.
MaybeError LeaveOutOutputs(const std::string& root, const std::optional<std::string>& resolved,
                           const std::vector<RunOutput>& outputs, std::string_view readVerb,
                           LeftOut& out) {
  for (const RunOutput& output : outputs) {
    const std::optional<std::string> relative = Inside(resolved, output.path);
    if (!relative) continue;
    if (relative->empty()) {
      return Error::Failure(Overwrites(output, "is the file the run " + std::string(readVerb)));
    }
    if (ExistsAt(output.path) && !IsEarlierOutput(output.path, output.kind)) {
      return Error::Failure(Overwrites(output, "lies in the tree the run " + std::string(readVerb) +
                                                   " and is no earlier " +
                                                   std::string(KindName(output.kind))));
    }
    Leave(out, root, *relative);
  }
  return std::nullopt;
}

// Whether the manifest's tree lists the file at `relative` (a path below its
// top folder) as a signed file.
bool Signs(const sigio::SignDir& top, const std::string& relative) {
  const std::string folder = paths::Clean(paths::Join(relative, ".."));
  const std::string name = paths::Base(relative);
  const sigio::SignDir* dir = &top;
  if (folder != ".") {
    // Folders are recorded by their path relative to the top.
    std::vector<const sigio::SignDir*> pending{&top};
    dir = nullptr;
    while (!pending.empty() && dir == nullptr) {
      const sigio::SignDir* at = pending.back();
      pending.pop_back();
      for (const sigio::SignDir& sub : sigio::ListOf(at->Dirs)) {
        if (paths::Clean(sub.Path) == folder) {
          dir = &sub;
          break;
        }
        if (folder.starts_with(paths::Clean(sub.Path))) pending.push_back(&sub);
      }
    }
    if (dir == nullptr) return false;
  }
  const auto& files = sigio::ListOf(dir->Files);
  return std::any_of(files.begin(), files.end(),
                     [&name](const sigio::SignFile& file) { return file.Path == name; });
}

}  // namespace

Result<LeftOut> LeaveOutForSigning(const std::string& target,
                                   const std::vector<RunOutput>& outputs) {
  LeftOut out;
  const std::optional<std::string> resolved = ResolvedRoot(target);
  if (MaybeError err = LeaveOutOutputs(target, resolved, outputs, "signs", out)) return *err;
  // The diff file a validation writes by default, when an earlier one lies
  // in the tree: signing again in place must not sign it, or the next
  // validation would find its own diff file among what it checks.
  const std::string diff = cli::kDefaultDiff;
  if (const std::optional<std::string> relative = Inside(resolved, diff);
      relative && !relative->empty() &&
      std::find(out.relative.begin(), out.relative.end(), *relative) == out.relative.end() &&
      (!ExistsAt(diff) || IsEarlierOutput(diff, OutputKind::Diff))) {
    Leave(out, target, *relative);
  }
  std::sort(out.relative.begin(), out.relative.end());
  return out;
}

bool IsEarlierVerdict(const std::string& path) {
  // Asked for every file a signing crawls: the name's extension is read off
  // the path's end (".json" holds no separator), without copying the name.
  if (path.size() < 5) return false;
  std::string extension = path.substr(path.size() - 5);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return extension == ".json" && IsEarlierOutput(path, OutputKind::JsonVerdict);
}

void AddEarlierVerdicts(std::vector<std::string> verdicts, LeftOut& leftOut) {
  if (verdicts.empty()) return;
  for (std::string& relative : verdicts) leftOut.relative.push_back(std::move(relative));
  std::sort(leftOut.relative.begin(), leftOut.relative.end());
}

Result<LeftOut> LeaveOutForValidation(const std::string& root, const sigio::SignInfo& manifest,
                                      const std::vector<RunOutput>& outputs) {
  LeftOut out;
  const std::optional<std::string> resolved = ResolvedRoot(root);
  const bool tree = sigio::TargetOf(manifest.SignType) != sigio::Target::File;
  for (const RunOutput& output : outputs) {
    const std::optional<std::string> relative = Inside(resolved, output.path);
    if (relative && !relative->empty() && tree && Signs(manifest.Dir, *relative)) {
      return Error::Failure(Overwrites(output, "is a file the manifest signs"));
    }
  }
  if (MaybeError err = LeaveOutOutputs(root, resolved, outputs, "validates", out)) return *err;
  if (!tree) return out;
  for (const std::string& relative : manifest.LeftOut) {
    const std::string path = paths::Join(root, relative);
    // A name the signing left out is left out again only while it holds
    // nothing or one of this program's outputs: anything else planted there
    // is read as part of the tree.
    if (ExistsAt(path) && !IsEarlierOutput(path, std::nullopt)) continue;
    out.crawled.insert(path);
    out.crawled.insert(path + std::string(kLockSuffix));
  }
  return out;
}

}  // namespace quillet::app
