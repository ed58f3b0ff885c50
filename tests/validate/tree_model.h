#pragma once

// The tree the validation tests sign and change, as paths relative to its
// top, with the CRC-32 folder signatures it should get, computed here.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/flags.h"
#include "sigio/records.h"
#include "support/capturing_output.h"
#include "support/crawl.h"
#include "support/environment.h"
#include "support/fake_files.h"
#include "support/fake_fs.h"
#include "treesign/tree_signer.h"
#include "validate/variants.h"

namespace quillet::validate::fixture {

using quillet::testing::Content;
using quillet::testing::FakeFileSystem;

// Every manifest leaves out *.log files.
inline constexpr const char* kExclude = "*.log";

inline bool Excluded(const std::string& path) {
  return path.ends_with(".log");
}

inline std::string Parent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

inline std::string Name(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// Files (with how they read) and folders by relative path, and the top
// folder itself.
struct Tree {
  FakeFileSystem::Dir top;
  std::map<std::string, FakeFileSystem::File> files;
  std::set<std::string> folders;

  void AddFolder(const std::string& path) {
    for (std::string p = path; !p.empty(); p = Parent(p)) folders.insert(p);
  }
  void AddFile(const std::string& path, FakeFileSystem::File file) {
    AddFolder(Parent(path));
    files[path] = std::move(file);
  }
  // Removes a file, or a folder with everything below it.
  void Remove(const std::string& path) {
    const auto below = [&](const std::string& p) { return p == path || p.starts_with(path + "/"); };
    std::erase_if(files, [&](const auto& entry) { return below(entry.first); });
    std::erase_if(folders, below);
  }
  // Moves a file, or a folder with everything below it.
  void Move(const std::string& from, const std::string& to) {
    const auto moved = [&](const std::string& p) { return to + p.substr(from.size()); };
    std::map<std::string, FakeFileSystem::File> newFiles;
    for (auto& [path, file] : files) {
      const bool below = path == from || path.starts_with(from + "/");
      newFiles[below ? moved(path) : path] = file;
    }
    std::set<std::string> newFolders;
    for (const std::string& path : folders) {
      newFolders.insert(path == from || path.starts_with(from + "/") ? moved(path) : path);
    }
    files = std::move(newFiles);
    folders = std::move(newFolders);
    AddFolder(Parent(to));
  }

  // Puts the tree on `fs` with its top at `root`.
  void Materialize(const std::string& root, FakeFileSystem& fs) const {
    fs.AddDir(root, top);
    for (const std::string& folder : folders) fs.AddDir(root + "/" + folder);
    for (const auto& [path, file] : files) fs.AddFile(root + "/" + path, file);
  }

  // The files directly in `folder` that take part, in walk order: by
  // upper-case name (every name here is ASCII).
  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> children;
    for (const auto& [path, file] : files) {
      if (Parent(path) == folder && !Excluded(path)) children.push_back(path);
    }
    return InWalkOrder(std::move(children));
  }
  // The folders directly in `folder`, in walk order.
  std::vector<std::string> FoldersIn(const std::string& folder) const {
    std::vector<std::string> children;
    for (const std::string& path : folders) {
      if (Parent(path) == folder) children.push_back(path);
    }
    return InWalkOrder(std::move(children));
  }
  static std::vector<std::string> InWalkOrder(std::vector<std::string> paths) {
    const auto key = [](const std::string& path) {
      return std::make_pair(testing::Upper(Name(path)), Name(path));
    };
    std::sort(paths.begin(), paths.end(),
              [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    return paths;
  }

  // The signature of the file at `path` signed as `v`: empty for a file
  // that cannot be opened or whose first read fails (a hash tree keeps such
  // a file with an empty signature).
  std::string SignatureOf(const std::string& path, const Variant& v) const {
    const FakeFileSystem::File& file = files.at(path);
    const bool unreadable = file.openError || (file.failAt && *file.failAt == 0 && !file.failWithData);
    return unreadable ? std::string() : v.FileSignature(file.content);
  }

  // Every file signature of the subtree in walk order: a folder's own files,
  // then each subfolder's.
  std::string DefaultConcat(const std::string& folder, const Variant& v) const {
    std::string concat;
    for (const std::string& f : FilesIn(folder)) concat += SignatureOf(f, v);
    for (const std::string& d : FoldersIn(folder)) concat += DefaultConcat(d, v);
    return concat;
  }

  // The folder signature of `folder` ("" for the top) signed as `v` signs:
  // over the subtree's file signatures in walk order, or in the ZIR order
  // over the sorted signatures of the folder's own files and subfolders.
  std::string FolderSignature(const std::string& folder, const Variant& v) const {
    if (v.order == SortOrder::Default) return v.FolderSignatureOver(DefaultConcat(folder, v));
    std::vector<std::string> children;
    for (const std::string& f : FilesIn(folder)) children.push_back(SignatureOf(f, v));
    for (const std::string& d : FoldersIn(folder)) children.push_back(FolderSignature(d, v));
    std::sort(children.begin(), children.end());
    std::string concat;
    for (const std::string& s : children) concat += s;
    return v.FolderSignatureOver(concat);
  }
};

// The tree every case starts from, signed at /v.
inline constexpr const char* kRoot = "/v";
inline Tree Original() {
  Tree tree;
  tree.AddFile("a.txt", Content("alpha"));
  tree.AddFile("b.txt", Content("bravo"));
  tree.AddFile("c.txt", Content("charlie"));
  tree.AddFile("x.log", Content("xray"));
  tree.AddFile("D/d.txt", Content("delta"));
  tree.AddFile("D/E/e.txt", Content("echo"));
  tree.AddFile("F/f.txt", Content("foxtrot"));
  return tree;
}

// A change to the tree on disk, made after signing.
using Change = std::function<void(Tree&)>;

// `path` now holds `content` (created with its folders if need be).
inline Change Write(std::string path, std::string content) {
  return [=](Tree& t) { t.AddFile(path, Content(content)); };
}
// `path` is now `file`, which may fail to open or to read.
inline Change Put(std::string path, FakeFileSystem::File file) {
  return [=](Tree& t) { t.AddFile(path, file); };
}
// A file, or a folder with everything below it, is gone.
inline Change Remove(std::string path) {
  return [=](Tree& t) { t.Remove(path); };
}
// A file, or a folder with everything below it, moved or renamed.
inline Change Move(std::string from, std::string to) {
  return [=](Tree& t) { t.Move(from, to); };
}
// An empty folder (with its parents) appeared.
inline Change AddFolder(std::string path) {
  return [=](Tree& t) { t.AddFolder(path); };
}
// The top folder itself now reads as `top` says (status or listing errors).
inline Change TopFolder(FakeFileSystem::Dir top) {
  return [=](Tree& t) { t.top = top; };
}

// Signs `tree` at /v as a directory manifest.
inline sigio::SignInfo SignedTree(const Tree& tree, const Variant& v) {
  FakeFileSystem fs;
  tree.Materialize(kRoot, fs);
  sigio::SignInfo manifest = testing::Crawled(kRoot, fs, v.order, "", kExclude);
  testing::CapturingOutput out;
  const std::unique_ptr<family::Family> family = v.Family(v.algorithm, fs);
  EXPECT_EQ(
      treesign::SignRecord(manifest, *family,
                           testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, fs)),
      std::nullopt);
  EXPECT_EQ(out.lines, std::vector<std::string>{});
  return manifest;
}

}  // namespace quillet::validate::fixture
