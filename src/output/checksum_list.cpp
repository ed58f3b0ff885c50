/*
 * Builds checksum-list text from a signed record through a Writer that adds one line per file with
 * a digest and counts files written and left out. A single-file record gives at most one line. A
 * folder record is walked in pre-order with an explicit stack, each folder's own files before its
 * sub-folders.
 */
#include "output/checksum_list.h"

#include "sigio/vocabulary.h"
#include "util/paths.h"

namespace quillet::output {
namespace {

struct Writer {
  std::string_view listFolder;
  sums::Format format;
  const std::string& digest;
  WrittenList list;

  void Add(const std::string& location, std::string_view hex) {
    // An empty digest writes no line and is only counted in leftOut.
    if (hex.empty()) {
      ++list.leftOut;
      return;
    }
    // Where no relative path can be made, the absolute location is written instead.
    Result<std::string> relative = paths::Rel(listFolder, location);
    list.text += sums::Line(format, digest, hex, relative.ok() ? relative.value() : location);
    ++list.files;
  }

  void AddDir(const sigio::SignDir& dir, const std::string& location) {
    for (const sigio::SignFile& file : sigio::ListOf(dir.Files)) {
      Add(paths::Join(location, file.Path), file.Signature.Signature);
    }
  }
};

}  // namespace

WrittenList ChecksumList(const sigio::SignInfo& info, std::string_view listFolder,
                         sums::Format format) {
  Writer writer{listFolder, format, info.Algorithm.Algorithm, {}};
  if (sigio::TargetOf(info.SignType) == sigio::Target::File) {
    writer.Add(info.File.Path, info.File.Signature.Signature);
    return std::move(writer.list);
  }
  // Folders below the top hold their path relative to it; files their bare name.
  const std::string& root = info.Dir.Path;
  struct Pending {
    const sigio::SignDir* dir;
    std::string location;
  };
  std::vector<Pending> stack{{&info.Dir, root}};
  while (!stack.empty()) {
    Pending next = std::move(stack.back());
    stack.pop_back();
    writer.AddDir(*next.dir, next.location);
    const auto& dirs = sigio::ListOf(next.dir->Dirs);
    // Pushed in reverse so the first stored sub-folder is popped, and written, first.
    for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
      stack.push_back({&*it, paths::Join(root, it->Path)});
    }
  }
  return std::move(writer.list);
}

}  // namespace quillet::output
